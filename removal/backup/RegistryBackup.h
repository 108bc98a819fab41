// The backup of registry keys and values: a key tree is walked with the wide
// functions into one data file (RegSaveKeyA writes a format of the system's
// own, and RegRestoreKeyA cannot be relied on), every key with its class
// name, its security and its values with their types and raw bytes, a key
// that is a registry link as a link. The same walk serves the services'
// keys and the comparison of a restored tree with its backup.
#pragma once

#include "removal/backup/Backup.h"

#include <windows.h>

#include <string>

class CRemovalContext;

// The tree below root\subKey (the key itself included) as one blob; false
// with the error when the key cannot be opened or read. A key that refuses
// reading is opened for the walk by giving it, for the moment of the read,
// an access list for the Administrators group, and its own list goes back at
// once; what is saved is the list it had.
bool ReadRegistryTree(HKEY root, const std::wstring& subKey, std::string& blob, DWORD& error);
// One value of root\subKey as a blob of the same form.
bool ReadRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::string& blob,
                       DWORD& error);
// Writes a blob back below root\subKey: keys created (links as links), class
// names, values, and last each key's security, deepest first. ERROR_SUCCESS
// or the first failure.
LONG WriteRegistryTree(HKEY root, const std::wstring& subKey, const std::string& blob);

// Whether every value of the blob is in the tree below root\subKey with the
// same type and bytes, and every key of it is there (more may be).
bool RegistryTreeHolds(HKEY root, const std::wstring& subKey, const std::string& blob);

// Saves what a RegistryKeys entry removes, just before the removal: the
// value (valueName not empty) or the key tree, under the entry's text as
// identity. True when saved or when no backup is kept; false when it could
// not be saved (the entry is then refused, "not saved to the backup").
bool SaveRegistryEntry(CRemovalContext& context, const std::string& item, int rootName, const std::string& subKey,
                       const std::string& valueName);

CRestoreResult RestoreRegistry(CRestoreRequest& request);
