// Printer removal. Nothing is removed yet: every printer stays as listed.
#include "removal/PrinterRemoval.h"

#include "removal/RemovalContext.h"

void RemovePrinters(CRemovalContext&)
{
}

int MakeDefaultPrinter(CRemovalContext&, const char*)
{
    return 0;
}
