// Registry links for tests: a key made with REG_OPTION_CREATE_LINK whose
// "SymbolicLinkValue" (REG_LINK) names the native path of the key it leads
// to. The world's journal cannot undo one (an ordinary open follows the link,
// so its deletion would take the key it leads to): a test deletes the links
// it made with DeleteRegistryLink.
#pragma once

#include <windows.h>

#include <string>

namespace testworld {

// A volatile link key at root\subKey leading to the native path target
// ("\Registry\Machine\Software\..."); the key above it must exist.
bool MakeRegistryLink(HKEY root, const std::string& subKey, const std::wstring& target);

// Whether the key is there as a link (opened as itself, its
// "SymbolicLinkValue" of type REG_LINK).
bool RegistryLinkThere(HKEY root, const std::string& subKey);

// Deletes the link itself (NtDeleteKey on the key opened as itself), never
// the key it leads to; nothing when no link is there.
void DeleteRegistryLink(HKEY root, const std::string& subKey);

} // namespace testworld
