// Registry removal. Nothing is removed yet: no key is deleted or taken over.
#include "removal/RegistryRemoval.h"

#include "removal/RemoveDlg.h"

void RemoveRegistryEntries(CRemoveDlg&)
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
