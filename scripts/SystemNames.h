// What Windows owns, by name: the registry keys Windows' own structure is made
// of, the start-up values it reads, its class keys, the services, monitors and
// print processors it brings, the program groups it creates and the file kinds
// that are no INI text. One table per kind, in SystemNames.cpp, each entry with
// where it comes from. Plain C++ on byte texts (no windows.h), so that lint and
// the plan preview read the same tables as the removal.
//
// Every function returns the rule that refuses the item (a constant text,
// recorded as the detail of a "refused" outcome), or nullptr when the name is
// not Windows' own by its table. What only the machine can tell (a file's
// version resource, its protection, its owner, a service's image file, a
// monitor's library) is asked at run time by removal/SystemOwned.cpp.
#pragma once

#include <string>

// Rule texts shared by the tables and the run-time checks.
extern const char* const RULE_BELOW_ROOT;        // a key directly below a root
extern const char* const RULE_WINDOWS_KEY;       // a key of Windows' own structure
extern const char* const RULE_ABOVE_WINDOWS_KEY; // a key that holds one of them
extern const char* const RULE_STARTUP_VALUE;     // a value Windows reads at start-up
extern const char* const RULE_CLASS_KEY;         // a structural class key below HKCR
extern const char* const RULE_EXTENSION_KEY;     // a file-extension key (".txt")
extern const char* const RULE_SPOOLER_SERVICE;   // the spooler or a service it depends on
extern const char* const RULE_WINDOWS_MONITOR;   // a monitor Windows ships
extern const char* const RULE_WINDOWS_PROCESSOR; // a print processor Windows ships
extern const char* const RULE_WINDOWS_GROUP;     // a program group Windows creates
extern const char* const RULE_PROGRAM_INI;       // an "INI" file with a program or library extension
extern const char* const RULE_WINDOWS_FILE_NAME; // a file name Windows ships (lint and plan)
extern const char* const RULE_WINDOWS_SERVICE;   // a service Windows or Wine ships
extern const char* const RULE_WINDOWS_FOLDER;    // a folder Windows makes in the Windows folder
extern const char* const RULE_WINDOWS_VALUE;     // a value of a key of Windows' own
extern const char* const RULE_WINDOWS_STARTUP;   // a start-up program Windows brings
extern const char* const RULE_STAYING_PRINTER;   // a value of a printer that stays
extern const char* const RULE_STAYING_DEFAULT;   // the default printer entry naming a printer that stays
extern const char* const RULE_WINDOWS_INI_LINE;  // a line of an INI section Windows owns

// A key deletion, a key-tree deletion or a take-over of the key. root is the
// short name ("HKLM", "HKCR", "HKCU", "HKU", any case); subKey as parsed
// (no quotes, no outer backslashes). A key directly below HKLM, HKCU or HKU,
// a key of the tables, every key of a whole tree of the tables (the hives
// and SYSTEM's keys only Windows writes) and every key above one are
// refused; a key below one of them is not (the maker's own Uninstall entry,
// its class under CLSID, its printer key under Printers). A key directly
// below HKCR is judged as a class (SystemClassNameRule): the maker's own
// class or extension may go. A key below a WOW6432Node is also judged as
// the key it mirrors. The rule reads the path as written: a link on the way
// is the run-time check's (removal/SystemOwned.h).
const char* SystemKeyRule(const char* root, const char* subKey);

// What a value is to the removal, judged with its key: the value of a key of
// Windows' own is Windows' own, except the kinds of values a maker's
// installation adds there, which only the machine can judge further.
enum SystemValueKind {
    VALUE_MAKERS,          // not a value of a key of Windows': removable
    VALUE_WINDOWS,         // Windows' own: refused with the rule
    VALUE_STARTUP,         // a program a Run key starts: the maker's unless the program is Windows' own
    VALUE_PRINTER,         // named like a printer (Devices, PrinterPorts, ...): only of a printer that goes
    VALUE_DEFAULT_PRINTER, // the default printer ("Device" of the Windows key): only one naming a printer that goes
};
struct CSystemValue {
    SystemValueKind kind = VALUE_MAKERS;
    const char* rule = nullptr; // the rule of VALUE_WINDOWS
};
CSystemValue SystemValueKindOf(const char* root, const char* subKey, const char* valueName);

// The deletion of the value valueName (not empty) of the key: the rule of a
// value Windows owns, of a start-up value whose name is one of Windows'
// start-up programs; nullptr for a value only the machine can judge (a
// printer's, the default printer, a Run value by its program).
const char* SystemValueRule(const char* root, const char* subKey, const char* valueName);

// A start-up entry (a Run value, a program of the Load line) by its value
// name and its program (a file name, a path or a command line; either may be
// nullptr): one of the start-up programs Windows brings, or a program of a
// file name Windows ships.
const char* SystemStartupProgramRule(const char* valueName, const char* program);

// The file name (with extension, no folder) of the program a command line
// starts: the quoted path, else the text up to the first blank after a
// program extension, else up to the first blank. Empty when there is none.
std::string StartupProgramName(const char* commandLine);

// A line of an INI file of the Windows directory that belongs to a section
// Windows owns: the sections of WIN.INI and SYSTEM.INI that Windows reads
// (and on NT keeps in the registry through IniFileMapping). root ("HKCU",
// "HKLM") and subKey name where NT keeps the section; false when the table
// does not name it.
bool SystemIniSectionKey(const char* nameAndExtension, const char* section, const char*& root,
                         const char*& subKey);
// What such a line is: the kind of the value it maps to, VALUE_WINDOWS with
// RULE_WINDOWS_INI_LINE for a line of Windows' own, VALUE_MAKERS for a line
// of a section the table does not name.
CSystemValue SystemIniLineKind(const char* nameAndExtension, const char* section, const char* key);
// The rule of such a line as far as the name tables tell (nullptr for the
// kinds only the machine can judge).
const char* SystemIniLineRule(const char* nameAndExtension, const char* section, const char* key);

// The same two rules the plain way: every pattern of the tables compared with
// every view of the key. SystemKeyRule walks a tree of the patterns built
// once, and SystemValueRule looks at the start-up values' table only for a
// start-up value's name and asks SystemKeyRule of the key; the tests and the
// fuzz target hold both to the answers given here.
const char* SystemKeyRuleByScan(const char* root, const char* subKey);
const char* SystemValueRuleByScan(const char* root, const char* subKey, const char* valueName);

// A class directly below HKCR by its name: one of Windows' structural trees,
// shell classes, protocols and program classes (RULE_CLASS_KEY), or an
// extension Windows registers (RULE_EXTENSION_KEY). A maker's own class or
// extension (".orvh", "ORVHOLE.Printer") is none of them.
const char* SystemClassNameRule(const char* name);

// The class key below HKCR that a printer's "UniqueID" names, a path of any
// depth: every key inside one of Windows' classes (SystemClassNameRule of its
// first component) is refused. What a class's handler is and which classes
// Windows' extensions name is asked at run time.
const char* SystemClassKeyRule(const char* classKey);

// A service by name: the spooler and the services it depends on, then the
// services Windows (and Wine) bring besides.
const char* SystemServiceNameRule(const char* name);

// A port monitor or a print processor by name, as Windows ships them.
const char* SystemMonitorNameRule(const char* name);
const char* SystemPrintProcessorNameRule(const char* name);

// A program group of the Shortcuts list (quotes stripped): a group Windows
// creates below the Programs folder, the name read as the file system reads
// it (FileSystemPathForm: "\" or "/" separate sub-groups, separators in a
// row are one, trailing dots and blanks of each part go, no case).
const char* SystemProgramGroupRule(const char* group);

// The file of a DeleteIni entry (name and extension): a program or library
// extension is no INI text.
const char* SystemIniFileRule(const char* nameAndExtension);

// The driver sub-folder a Directorys entry names below the printer driver
// directory: one of the spooler's own version and colour folders.
const char* SystemDriverFolderRule(const char* folder);
extern const char* const RULE_SPOOLER_FOLDER;

// A Files name (name and extension) that Windows ships in its own folders,
// compared as the file system compares names (any case, trailing dots and
// blanks dropped). The removal asks it for each copy beside the copy's
// version resource, so that it holds for files that carry none (Wine's
// programs and data files); lint and the plan preview use it where no
// machine answers.
const char* SystemFileNameRule(const char* nameAndExtension);

// A folder below the Windows folder, given by its path below it ("System32",
// "system32\spool\PRINTERS", "/" separating too): a folder Windows makes,
// or one below such a folder. A folder of another name directly in the
// Windows folder is a maker's, and so is everything below it.
const char* SystemWindowsFolderRule(const char* pathBelowWindows);
