// Start-up entry removal. Nothing is removed or added yet.
#include "removal/StartupEntryRemoval.h"

#include "removal/RemovalContext.h"

void RemoveLoadRunEntries(CRemovalContext&)
{
}

int RemoveLoadRunEntry(const char*, const char*)
{
    return 0;
}

int AddToLoadLine(const char*)
{
    return 0;
}
