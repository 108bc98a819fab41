// Print processor removal. Nothing is removed yet; no printer is switched, so
// no processor counts as free.
#include "removal/PrintProcessorRemoval.h"

#include "removal/RemovalContext.h"

void RemovePrintProcessors(CRemovalContext&, const char*)
{
}

int SwitchPrintersOffProcessor(CRemovalContext&, const char*, const char*)
{
    return 0;
}
