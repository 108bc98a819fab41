// INI entry removal. Nothing is removed yet: no entry is found, no file is
// rewritten.
#include "removal/IniEntryRemoval.h"

#include "removal/RemovalContext.h"

void RemoveIniEntries(CRemovalContext&)
{
}

long FindIniEntry(const char*, const char*, const char*)
{
    return 0;
}

int RemoveIniEntryLine(const char*, const char*, const char*)
{
    return 0;
}
