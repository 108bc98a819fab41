// What Windows owns, asked of the machine: the checks every executor makes
// before it deletes, defers, takes over or schedules an item a script, the
// registry or the spooler names. The tables by name are in
// scripts/SystemNames.h; these checks add what only the machine can tell (a
// file's version resource, its protection and owner, a service's image file
// and dependencies, a monitor's or print processor's library, the classes
// that file extensions name, the shell's folders).
//
// Each check returns the rule that refuses the item (the detail of its
// "refused" outcome), or an empty text when the item is not Windows' own.
#pragma once

#include "env/OSVersion.h"

#include <windows.h>

#include <string>

// A file: its version resource names Microsoft as its company (every
// family, Wine's own libraries included); its name is one Windows ships
// (the table lint reads); SfcIsFileProtected, looked up at run time, calls
// it protected (2000 and later); its owner is TrustedInstaller (Vista and
// later). A file that does not exist is no one's.
std::string SystemOwnedFileRule(const COSVersion& platform, const char* path);

// The key that root\subKey names in the registry, as the registry itself
// reads it: HKCR, HKCU and the WOW6432Node forms read as the keys they are,
// and every link on the way followed (a key created with
// REG_OPTION_CREATE_LINK, whose "SymbolicLinkValue" names another key).
struct CResolvedKey {
    bool resolved = false; // the key is there and the registry told its place
    std::string root;      // "HKLM" or "HKU": the branch it lies in
    std::string subKey;    // its path below that root, the last component not followed
    bool isLink = false;   // the key itself is a link
    std::string target;    // a link's target as root and path ("HKLM\SOFTWARE\Classes\TypeLib")
    std::string targetRoot, targetSubKey; // the same taken apart; empty when it leads nowhere known
};
// Asks the registry (NtQueryKey for the key's own name, the key opened with
// REG_OPTION_OPEN_LINK, its "SymbolicLinkValue"). Not resolved when the key
// is not there or the system has no links (9x).
CResolvedKey ResolveRegistryKey(HKEY root, const char* subKey);
// Whether root\subKey is itself a link (its target is not asked).
bool IsRegistryLink(HKEY root, const char* subKey);

// A key deletion, a key-tree deletion or a take-over of root\subKey: the
// key tables applied to the key as written and to the key it resolves to
// (ResolveRegistryKey), to a link's target too; a class below HKCR that
// Windows owns by what the machine says (SystemOwnedClassKeyRule's run-time
// part); and a key below Services of a service that is Windows' own. The
// rule the executors of every kind call for a key.
std::string SystemOwnedKeyRule(const COSVersion& platform, HKEY root, const char* subKey);
// A take-over also needs a key whose owner is not TrustedInstaller.
std::string TakeOverRule(const COSVersion& platform, HKEY root, const char* subKey);
// The deletion of one value of a key.
std::string SystemOwnedValueRule(HKEY root, const char* subKey, const char* valueName);

// The class key below HKCR that a printer's "UniqueID" names, a path of any
// depth: a key inside one of Windows' classes by name (SystemClassKeyRule),
// inside a class Windows' own extension names, inside a class whose handler
// (shell\open\command, its CLSID's InprocServer32 or LocalServer32) is a
// Windows file, inside an extension whose class is one of those; and every
// key rule of SystemOwnedKeyRule (links followed). A maker's extension and
// the class it names are the maker's.
std::string SystemOwnedClassKeyRule(const char* classKey);

// A service: the spooler and every service it depends on, a service hosted
// in svchost, a service whose image file is Windows' own. manager is an open
// service manager handle (connect right).
std::string SystemOwnedServiceRule(const COSVersion& platform, SC_HANDLE manager, const char* name);

// A port monitor or a print processor whose library is Windows' own (and
// those of the name tables).
std::string SystemOwnedMonitorRule(const COSVersion& platform, const char* name);
std::string SystemOwnedProcessorRule(const COSVersion& platform, const char* environment,
                                     const char* name);

// A folder to search or remove (an OEMPaths folder): the Windows directory,
// a folder inside or above it, or a shell root (Program Files and its x86
// twin, ProgramData, the users' folder, a profile folder, the Programs menu)
// or a folder above one.
std::string SystemOwnedFolderRule(const char* folder);

// The file of a DeleteIni entry: only a text INI file is edited, not a file
// with a program or library extension, not a file that is not text.
std::string SystemOwnedIniFileRule(const char* path);

// Seams for the signals Wine cannot give: its SfcIsFileProtected answers no
// for every file, and no file or key has TrustedInstaller as its owner. A
// test may answer them instead of the system; a member left nullptr (or no
// signals at all) asks the system.
struct CProtectionSignals {
    bool (*fileProtected)(const char* path) = nullptr;
    bool (*fileOwnedByInstaller)(const char* path) = nullptr;
    bool (*keyOwnedByInstaller)(HKEY root, const char* subKey) = nullptr;
};
void SetProtectionSignalsForTest(const CProtectionSignals* signals);
