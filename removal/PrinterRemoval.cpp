// Printer removal. Nothing is removed yet: every printer stays as listed.
#include "removal/PrinterRemoval.h"

#include "removal/RemoveDlg.h"

void RemovePrinters(CRemoveDlg&)
{
}

int MakeDefaultPrinter(CRemoveDlg&, const char*)
{
    return 0;
}
