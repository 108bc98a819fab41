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

#include <functional>
#include <string>

class CRemovalContext;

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
// Whether a printer of that name goes in this removal (compared without
// regard to case).
using PrinterGoesTest = std::function<bool(const std::string& printer)>;
// The printers that go in a removal pass: deleted by its printer step
// (isRemoved) and no longer among the printers that stay.
PrinterGoesTest PrintersThatGo(const CRemovalContext& context);

// The deletion of one value of a key, judged with its key (SystemValueKindOf):
// a value of Windows' own key, or of a key the machine calls Windows' own
// (SystemOwnedKeyRule), stays; a Run value stays when its program is Windows'
// own (SystemOwnedStartupRule on its data); a value named like a printer
// stays unless that printer goes, and the default printer entry unless the
// printer it names goes. Without printerGoes a printer goes when the spooler
// no longer lists it. A value that passes is judged once more in the key its
// deletion opens (ResolveRegistryKey: the resolved key, a link's target).
std::string SystemOwnedValueRule(const COSVersion& platform, HKEY root, const char* subKey, const char* valueName,
                                 const PrinterGoesTest& printerGoes);
std::string SystemOwnedValueRule(const CRemovalContext& context, HKEY root, const char* subKey,
                                 const char* valueName);
// The same with the machine's platform, printers judged by the spooler.
std::string SystemOwnedValueRule(HKEY root, const char* subKey, const char* valueName);

// A start-up entry by its value name and its program (the entry's file name,
// or the command line a Run value holds; either may be nullptr): one of the
// start-up programs Windows brings (SystemStartupProgramRule), or a program
// whose file is Windows' own (SystemOwnedFileRule on the file the command
// line names, environment variables expanded, a bare name looked for as
// Windows would start it).
std::string SystemOwnedStartupRule(const COSVersion& platform, const char* valueName, const char* program);

// A line of an INI file of the Windows directory (name and extension),
// judged as the value it is: a line of a section Windows owns
// (SystemIniLineKind) or of a section the machine keeps in a key of Windows'
// own (IniFileMapping) stays, except a printer's [devices] or [PrinterPorts]
// line of a printer that goes and [windows] device= naming a printer that goes.
std::string SystemOwnedIniLineRule(const COSVersion& platform, const char* nameAndExtension, const char* section,
                                   const char* key, const PrinterGoesTest& printerGoes);

// Where the machine keeps a line of an INI file (IniFileMapping below
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion): the root and the key;
// false when the machine does not map it.
bool MachineIniMapping(const char* nameAndExtension, const char* section, const char* key, HKEY& root,
                       std::string& subKey);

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

// A folder to search or remove (an OEMPaths folder, a folder a search would
// empty), judged by the folder the file system means, whatever the spelling
// ("/" or "\", case, 8.3 names, trailing dots and blanks, links): the
// Windows directory, a folder Windows makes in it and every folder below one
// (SystemWindowsFolderRule), a folder above it, a shell root (Program Files
// and its x86 twin, ProgramData, the users' folder, a profile folder, the
// Programs menu) or a folder above one. A maker's folder in the Windows
// directory ("C:\WINDOWS\<maker>") is not refused.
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
