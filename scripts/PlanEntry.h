// One reading of each kind of plan entry: what the entry's executor acts on
// once it has read the entry's fields, so that the plan, lint, the details
// view, unmdump and the runner all say that two entries name the same item
// exactly when the removal would act on the same item for both. Plain C++ on
// byte texts (double-byte aware through IsLeadByte), no windows.h, so the
// reading also builds natively for the fuzzers.
//
// What an entry names, by list (CUninstallProfile's order):
// - Files: the name and extension before an "=", as the files step deletes it
//   in every folder (blanks at both ends, trailing dots dropped).
// - RegistryKeys: the key as ParseRegistryEntry reads it (root, sub key), with
//   HKCR read as HKLM\SOFTWARE\Classes, and the value name; a key deletion
//   takes the key's values, a tree deletion everything below the key.
// - Shortcuts: the program group and the item without its extension (the
//   shortcut step deletes the item's ".LNK" and ".PIF" forms), each path as
//   the file system reads it (FileSystemPathForm); the STARTUP field only
//   widens where the item is looked for.
// - DeleteIni: the file's name and extension, the section and the key.
// - DeleteLoadRun: the value name and the file name, blanks and quotes gone.
// - Hooks: the library's name and extension and the function.
// - UnSelfRegister, OEMPaths, Directorys: the path as the file system reads it.
// - PrintProcessors, Monitors, Services, Drivers: the name, blanks at both ends
//   dropped.
// Case never counts (A to Z folded, as everywhere).
#pragma once

#include "scripts/TextUtil.h"

#include <string>
#include <unordered_set>
#include <vector>

// The list numbers of CUninstallProfile::List.
enum PlanList {
    PLAN_DELETE_INI = 0,
    PLAN_DELETE_LOAD_RUN = 1,
    PLAN_UN_SELF_REGISTER = 2,
    PLAN_PRINT_PROCESSORS = 3,
    PLAN_MONITORS = 4,
    PLAN_SERVICES = 5,
    PLAN_HOOKS = 6,
    PLAN_FILES = 7,
    PLAN_DRIVERS = 8,
    PLAN_SHORTCUTS = 9,
    PLAN_OEM_PATHS = 10,
    PLAN_REGISTRY_KEYS = 11,
    PLAN_DIRECTORYS = 12,
};

// A path as the file system reads it: "/" is "\", separators in a row are
// one, separators at both ends go, and each component loses its trailing
// dots and blanks ("StartUp." and "StartUp " name StartUp). A component made
// only of dots and blanks is kept as written (the name rules refuse it).
// Case is kept; a trail byte 0x5C or 0x2F of a double-byte character is no
// separator.
std::string FileSystemPathForm(const std::string& path);

// What an entry of the list names, folded without regard to case: two
// entries of one list with the same identity make their executor act on the
// same item. An entry the executor cannot read keys by its folded text.
std::string PlanEntryIdentity(int listIndex, const std::string& entry);

// The file a Files entry deletes, read as the files step reads it (name and
// extension, no folder), not folded; empty when the entry names none.
std::string PlanFileName(const std::string& entry);

// The entries of one list that stay, read once, so that each entry of the
// plan is judged against all of them: an entry is kept when its executor
// would act on an item that a staying entry names, or, for a registry key
// or key tree, on a key that holds one (a tree deletion of a key while a key
// below it stays is kept whole: nothing of the tree is deleted).
class CStayingEntries {
public:
    CStayingEntries(int listIndex, const TextList& staying);

    // Whether removing entry would take something that stays.
    bool Keeps(const std::string& entry) const;

private:
    int list;
    std::unordered_set<std::string> identities;
    // Registry keys, folded, as "root\sub key":
    std::unordered_set<std::string> keysNamed;     // every key a staying entry lies in
    std::vector<std::string> keysSorted;           // the same, sorted, for "below"
    std::unordered_set<std::string> wholeKeys;     // key deletions: the key and its values
    std::unordered_set<std::string> trees;         // tree deletions: the key and all below
};
