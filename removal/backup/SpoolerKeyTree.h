// A registry key's whole tree as bytes, for the backup of the spooler's
// items: every value with its type and raw bytes, class names, the access
// list of each key, the sub-keys in their order. It is read and written with
// the wide registry functions (Wine's RegSaveKeyA writes its own text format
// and RegRestoreKeyA restores nothing), so that a tree read again after it
// was written back gives the same bytes.
//
// Layout, little-endian, one key:
//   u32 name length (UTF-16 units), name; u32 class length, class;
//   u32 security size, self-relative security descriptor (owner, group, DACL);
//   u32 values; each: u32 name length, name, u32 type, u32 size, bytes;
//   u32 sub-keys; each: a key as above.
// The root key's name is empty.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace spoolerbackup {

// Reads root\subKey whole. ERROR_SUCCESS with bytes; ERROR_FILE_NOT_FOUND
// when the key is not there; else the registry's error. A sub-key that is a
// registry link is not followed: the tree is refused (ERROR_CANT_RESOLVE_FILENAME),
// since what it leads to is no part of the item.
LONG ReadKeyTree(HKEY root, const std::wstring& subKey, std::string& bytes);

// Writes a tree read by ReadKeyTree to root\subKey: keys created (with their
// class names), values set, each key's access list set once its values and
// sub-keys are written. What the key holds besides is left as it is. A key
// of the tree that exists as a link is not written through:
// ERROR_CANT_RESOLVE_FILENAME. ERROR_INVALID_DATA for bytes that are no tree.
LONG WriteKeyTree(HKEY root, const std::wstring& subKey, const std::string& bytes);

// Whether bytes hold one whole tree and nothing after it.
bool IsKeyTree(const std::string& bytes);

// One value of a tree, for the restorers that put values back through the
// spooler rather than the registry: its key path relative to the tree's root
// ("" for the root), name, type and bytes.
struct CTreeValue {
    std::wstring keyPath;
    std::wstring name;
    DWORD type = 0;
    std::string data;
};
bool ListTreeValues(const std::string& bytes, std::vector<CTreeValue>& values);

// Whether every value of the saved tree is in the present one with the same
// type and bytes, and every key of it there (a key restored over one that
// holds more keeps the rest).
bool TreeHolds(const std::string& present, const std::string& saved);

// "HKLM", "HKCU", "HKCR" and back (nullptr for any other name).
const char* RootKeyName(HKEY root);
HKEY RootKeyNamed(const std::string& name);

// Text conversions of the restorers: the ANSI code page, in which the
// store takes an item's fields (it writes them to the manifest as UTF-8).
std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromWide(const std::wstring& text);
std::string FieldFromWide(const wchar_t* text);
std::wstring WideFromField(const std::string& text);

} // namespace spoolerbackup
