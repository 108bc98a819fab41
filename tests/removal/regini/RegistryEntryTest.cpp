// RegistryKeys entries taken apart and put in processing order: tables of
// cases for the portable parsing (no registry involved).
#include "removal/RegistryEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
    const char* text;
    int status;
    int root;
    const char* subKey;
    const char* valueName;
    bool deltree;
};

const ParseCase kParseCases[] = {
    // The uninstaller's own form.
    {"HKLM,\"SOFTWARE\\ORVANTA\\OEM02\",\"\",1", REG_ENTRY_OK, REG_ROOT_HKLM, "SOFTWARE\\ORVANTA\\OEM02", "", true},
    {"hkcu,\"Software\\X\",\"Val\",0", REG_ENTRY_OK, REG_ROOT_HKCU, "Software\\X", "Val", false},
    {"Hkcr,\"CLSID\\{0}\",\"\",1", REG_ENTRY_OK, REG_ROOT_HKCR, "CLSID\\{0}", "", true},
    {"HKU,\".DEFAULT\\Software\\X\",\"\"", REG_ENTRY_OK, REG_ROOT_HKU, ".DEFAULT\\Software\\X", "", false},
    // The 9x printer entries have no deltree field.
    {"HKLM,\"System\\P\\PrinterDriverData\",", REG_ENTRY_OK, REG_ROOT_HKLM, "System\\P\\PrinterDriverData", "", false},
    // Blanks and quotes around every field; outer backslashes of the sub key.
    {" \"HKLM\" , \" \\SOFTWARE\\X\\ \" , \"v\" ,1", REG_ENTRY_OK, REG_ROOT_HKLM, "SOFTWARE\\X", "v", true},
    {"HKLM,SOFTWARE\\X\\\\,,0", REG_ENTRY_OK, REG_ROOT_HKLM, "SOFTWARE\\X", "", false},
    // Blanks inside a quoted value name stay.
    {"HKLM,\"K\\L\",\" a b \",0", REG_ENTRY_OK, REG_ROOT_HKLM, "K\\L", " a b ", false},
    // Quotes do not protect a comma: the value ends at it.
    {"HKLM,\"K\\L\",\"a,b\",1", REG_ENTRY_OK, REG_ROOT_HKLM, "K\\L", "a", false},
    // The deltree field must begin with "1".
    {"HKLM,\"K\\L\",\"\",10", REG_ENTRY_OK, REG_ROOT_HKLM, "K\\L", "", true},
    {"HKLM,\"K\\L\",\"\", 1", REG_ENTRY_OK, REG_ROOT_HKLM, "K\\L", "", false},
    // A double-byte character whose trail byte is 0x5C ends the sub key.
    {"HKLM,\"SOFTWARE\\\x95\x5c\",\"\",0", REG_ENTRY_OK, REG_ROOT_HKLM, "SOFTWARE\\\x95\x5c", "", false},
    // Refused forms.
    {"HKLM,\"SOFTWARE\\X\"", REG_ENTRY_TOO_FEW_FIELDS, REG_ROOT_NONE, "", "", false},
    {"HKLM", REG_ENTRY_TOO_FEW_FIELDS, REG_ROOT_NONE, "", "", false},
    {"", REG_ENTRY_TOO_FEW_FIELDS, REG_ROOT_NONE, "", "", false},
    {"HKEY_LOCAL_MACHINE,\"SOFTWARE\\X\",\"\",1", REG_ENTRY_UNKNOWN_ROOT, REG_ROOT_NONE, "SOFTWARE\\X", "", true},
    {"HKCC,\"X\",\"\",1", REG_ENTRY_UNKNOWN_ROOT, REG_ROOT_NONE, "X", "", true},
    {"HKLM,\"\",\"\",1", REG_ENTRY_EMPTY_SUBKEY, REG_ROOT_HKLM, "", "", true},
    {"HKLM,\"\\\",\"\",1", REG_ENTRY_EMPTY_SUBKEY, REG_ROOT_HKLM, "", "", true},
    {"HKLM, \" \\\\ \" ,\"\",1", REG_ENTRY_EMPTY_SUBKEY, REG_ROOT_HKLM, "", "", true},
    {"HKCU,,\"Value\",0", REG_ENTRY_EMPTY_SUBKEY, REG_ROOT_HKCU, "", "Value", false},
};

TEST(RegistryEntryParse, TableOfEntries)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        CRegistryEntry entry = ParseRegistryEntry(c.text);
        EXPECT_EQ(entry.status, c.status);
        if (c.status == REG_ENTRY_TOO_FEW_FIELDS)
            continue;
        EXPECT_EQ(entry.root, c.root);
        EXPECT_EQ(entry.subKey, c.subKey);
        EXPECT_EQ(entry.valueName, c.valueName);
        EXPECT_EQ(entry.deltree, c.deltree);
    }
}

TEST(RegistryEntryParse, RootNamesWithoutRegardToCase)
{
    EXPECT_EQ(RegistryRootFromName("hklm"), REG_ROOT_HKLM);
    EXPECT_EQ(RegistryRootFromName("HkCr"), REG_ROOT_HKCR);
    EXPECT_EQ(RegistryRootFromName("hkcu"), REG_ROOT_HKCU);
    EXPECT_EQ(RegistryRootFromName("hku"), REG_ROOT_HKU);
    EXPECT_EQ(RegistryRootFromName("HKEY_USERS"), REG_ROOT_NONE);
    EXPECT_EQ(RegistryRootFromName("HKLM "), REG_ROOT_NONE);
    EXPECT_EQ(RegistryRootFromName(nullptr), REG_ROOT_NONE);
}

struct OrderCase {
    const char* name;
    TextList entries;
    TextList expected;
};

TEST(RegistryEntryOrder, SubKeysFirstDuplicatesOnce)
{
    const OrderCase cases[] = {
        {"a quoted sub key goes before its unquoted parent",
         {"HKLM,SOFTWARE\\ORVANTA-TEST,,0", "HKLM,\"SOFTWARE\\ORVANTA-TEST\\Sub\",\"\",0"},
         {"HKLM,\"SOFTWARE\\ORVANTA-TEST\\Sub\",\"\",0", "HKLM,SOFTWARE\\ORVANTA-TEST,,0"}},
        {"an unquoted sub key goes before its quoted parent",
         {"HKLM,\"SOFTWARE\\ORVANTA-TEST\",\"\",0", "HKLM,SOFTWARE\\ORVANTA-TEST\\Sub,,0"},
         {"HKLM,SOFTWARE\\ORVANTA-TEST\\Sub,,0", "HKLM,\"SOFTWARE\\ORVANTA-TEST\",\"\",0"}},
        {"entries equal but for case, quotes or a missing deltree field are processed once, "
         "in their first form",
         {"HKLM,\"SOFTWARE\\T\\Sub\",\"\",0", "HKLM,\"SOFTWARE\\T\",\"Value\",0",
          "hklm,\"software\\t\\sub\",\"\",0", "HKLM,\"SOFTWARE\\T\",\"\",0", "HKLM,SOFTWARE\\T\\Sub,"},
         {"HKLM,\"SOFTWARE\\T\\Sub\",\"\",0", "HKLM,\"SOFTWARE\\T\",\"Value\",0",
          "HKLM,\"SOFTWARE\\T\",\"\",0"}},
        {"highest text first, without regard to case",
         {"HKLM,\"SOFTWARE\\A\",\"\",0", "HKLM,\"SOFTWARE\\b\",\"\",0", "HKCU,\"Z\",\"\",0"},
         {"HKLM,\"SOFTWARE\\b\",\"\",0", "HKLM,\"SOFTWARE\\A\",\"\",0", "HKCU,\"Z\",\"\",0"}},
        {"a deltree entry and a key-alone entry of one key both stay, the tree first",
         {"HKLM,\"K\\L\",\"\",0", "HKLM,\"K\\L\",\"\",1"},
         {"HKLM,\"K\\L\",\"\",1", "HKLM,\"K\\L\",\"\",0"}},
        {"an empty list stays empty", {}, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextList entries = c.entries;
        OrderRegistryEntries(entries);
        EXPECT_EQ(entries, c.expected);
    }
}

} // namespace
