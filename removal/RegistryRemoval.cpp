// Registry removal. Nothing is removed yet: no key is deleted or taken over.
#include "removal/RegistryRemoval.h"

#include "removal/RemovalContext.h"

void RemoveRegistryEntries(CRemovalContext&)
{
}

int DeleteKeyTree(HKEY, const char*)
{
    return 0;
}

int OpenKeyForDeletion(HKEY, const char*)
{
    return 0;
}
