// AddRegistryEntry for a root given as a predefined registry key.
#include "scripts/RemovalPlan.h"

// Maps the handle to its short name; the overload taking that name checks the texts and appends
// the entry.
int AddRegistryEntry(CUninstallProfile& profile, HKEY root, const char* subKey, const char* valueName,
                     int deltree)
{
    const char* rootName = nullptr;
    if (root == HKEY_LOCAL_MACHINE)
        rootName = "HKLM";
    else if (root == HKEY_CLASSES_ROOT)
        rootName = "HKCR";
    else if (root == HKEY_CURRENT_USER)
        rootName = "HKCU";
    else if (root == HKEY_USERS)
        rootName = "HKU";
    // Any other handle, even an opened key under these roots, leaves profile unchanged.
    if (!rootName)
        return 0;
    return AddRegistryEntry(profile, rootName, subKey, valueName, deltree);
}
