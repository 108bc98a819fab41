// Removing the registry values and keys of the plan.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CRemovalContext;

// The key the removal deletes first, under HKEY_LOCAL_MACHINE.
extern const char* const PROGRAM_GROUPS_KEY; // "SOFTWARE\ORVANTA\OEM02\ProgramGroups"

void RemoveRegistryEntries(CRemovalContext& context);
// The same in slices: with next 0 the removal begins (the program groups key
// and the order of the entries); then entries from next on are removed until
// all are (true) or GetTickCount64 reaches until, after at least one entry
// (false; next says where the next slice goes on).
bool RemoveRegistryEntriesUntil(CRemovalContext& context, std::size_t& next, ULONGLONG until);

// The plan's HKCU entries in the hive of every user of the pass but the
// running one (removal/UserHives.h), recorded in each user's items. Called
// by RemoveRegistryEntriesUntil once every entry is done.
void RemoveUsersRegistryEntries(CRemovalContext& context);

// 1 when the key is gone, 0 otherwise. A key directly below HKLM, HKCU or HKU
// (one component) and a key Windows owns (SystemOwnedKeyRule) are never
// deleted with their tree: 0. A link met in the tree (the key itself
// included) is deleted as itself: the tree it leads to stays.
int DeleteKeyTree(HKEY root, const char* subKey);

// Deletes root\subKey when it is a link (REG_OPTION_CREATE_LINK): the link
// key itself, opened with REG_OPTION_OPEN_LINK, never the key it leads to.
// ERROR_SUCCESS when the link is gone, ERROR_INVALID_FUNCTION when the key
// is no link, else the failure.
LONG DeleteRegistryLink(HKEY root, const char* subKey);

// The predefined key of a root an entry names (RegistryRootName); nullptr
// for REG_ROOT_NONE.
HKEY RegistryRootKey(int root);

// The access control list a key had before it was taken over, so that a key
// that survives its deletion gets it back.
class CSavedKeySecurity {
public:
    // Reads the key's DACL; false when it cannot be read.
    bool Save(HKEY key, HKEY root, const char* subKey);
    // Writes the saved DACL back when the key still exists; true when written.
    bool Restore();
    bool IsSaved() const { return !descriptor.empty(); }

private:
    HKEY root = nullptr;
    std::string subKey;
    std::vector<BYTE> descriptor; // self-relative security descriptor
};

// Replaces the key's access control list with one that grants the built-in
// Administrators group GENERIC_ALL; 1 when it was replaced. When saved is
// given, the old list is read into it first, and the key is not taken over
// when that fails. A key directly below HKLM, HKCU or HKU and a key Windows
// owns (TakeOverRule: its structure, or TrustedInstaller as its owner) are
// never taken over.
int OpenKeyForDeletion(HKEY root, const char* subKey, CSavedKeySecurity* saved = nullptr);
