// Print processor removal. Nothing is removed yet; no printer is switched, so
// no processor counts as free.
#include "removal/PrintProcessorRemoval.h"

#include "removal/RemoveDlg.h"

void RemovePrintProcessors(CRemoveDlg&, const char*)
{
}

int SwitchPrintersOffProcessor(CRemoveDlg&, const char*, const char*)
{
    return 0;
}
