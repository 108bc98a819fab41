// A RegistryKeys entry taken apart into its fields, and the order in which
// the entries are processed. Plain C++ on byte texts (double-byte aware
// through IsLeadByte), no windows.h, so the parsing also builds natively.
//
// Entry form: base key, sub key, value name, deltree, separated by commas;
// the sub key and the value name are usually in double quotes.
#pragma once

#include "scripts/TextUtil.h"

#include <string>

// The four roots an entry may name, by their short names.
enum RegistryRootName {
    REG_ROOT_NONE = 0,
    REG_ROOT_HKLM = 1, // "HKLM"
    REG_ROOT_HKCR = 2, // "HKCR"
    REG_ROOT_HKCU = 3, // "HKCU"
    REG_ROOT_HKU = 4,  // "HKU"
};

// The root of a short name, without regard to case; REG_ROOT_NONE for any
// other text (a full name such as "HKEY_LOCAL_MACHINE" included).
int RegistryRootFromName(const char* name);

// What parsing made of an entry.
enum RegistryEntryStatus {
    REG_ENTRY_OK = 0,
    REG_ENTRY_TOO_FEW_FIELDS = 1, // fewer than two commas
    REG_ENTRY_UNKNOWN_ROOT = 2,   // not one of the four short names
    REG_ENTRY_EMPTY_SUBKEY = 3,   // nothing left of the sub key
};

struct CRegistryEntry {
    int status = REG_ENTRY_TOO_FEW_FIELDS;
    int root = REG_ROOT_NONE;
    std::string rootName;  // as written, blanks and quotes removed
    std::string subKey;    // quotes, blanks and outer backslashes removed
    std::string valueName; // outer blanks, then quotes at both ends removed
    bool deltree = false;  // a fourth field that begins with "1"
    bool hasDeltreeField = false; // a third comma was there
    std::string deltreeField;     // the fourth field as written (lint names it)
};

// Takes an entry apart. The text is split at its first three commas (quotes
// do not protect a comma); the base key and the value name lose their outer
// blanks and the double quotes at both ends; the sub key also loses outer
// backslashes (and blanks inside the quotes), so that "\SOFTWARE\X\" names
// SOFTWARE\X and "\" names nothing.
CRegistryEntry ParseRegistryEntry(const char* text);

// The text an entry is ordered and compared by: its fields as parsed, joined
// by commas (quotes removed). An entry that does not parse keys by its text
// with every double quote removed.
std::string RegistryEntrySortKey(const char* text);

// Sorts the entries by their sort keys without regard to case (stable),
// drops each entry whose key equals its predecessor's, then reverses the
// list, so that a sub key comes before its parent however either is quoted.
void OrderRegistryEntries(TextList& entries);
