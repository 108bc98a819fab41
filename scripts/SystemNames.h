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

// The deletion of the value valueName (not empty) of the key.
const char* SystemValueRule(const char* root, const char* subKey, const char* valueName);

// The same two rules the plain way: every pattern of the tables compared with
// every view of the key. SystemKeyRule walks a tree of the patterns built
// once, and SystemValueRule looks at the key only for a start-up value's
// name; the tests and the fuzz target hold both to the answers given here.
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

// A service by name: the spooler and the services it depends on.
const char* SystemServiceNameRule(const char* name);

// A port monitor or a print processor by name, as Windows ships them.
const char* SystemMonitorNameRule(const char* name);
const char* SystemPrintProcessorNameRule(const char* name);

// A program group of the Shortcuts list (quotes stripped; "\" or "/"
// separate sub-groups): a group Windows creates below the Programs folder.
const char* SystemProgramGroupRule(const char* group);

// The file of a DeleteIni entry (name and extension): a program or library
// extension is no INI text.
const char* SystemIniFileRule(const char* nameAndExtension);

// The driver sub-folder a Directorys entry names below the printer driver
// directory: one of the spooler's own version and colour folders.
const char* SystemDriverFolderRule(const char* folder);
extern const char* const RULE_SPOOLER_FOLDER;

// A Files name (name and extension) that Windows ships in the system or the
// spooler folders. The removal never needs it (it asks each copy), lint and
// the plan preview use it where no machine answers.
const char* SystemFileNameRule(const char* nameAndExtension);
