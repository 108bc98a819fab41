// Every spelling of a key Windows owns is refused by the rule the executors
// call (SystemOwnedKeyRule on the entry as the removal parses it), asked of
// Wine's real registry: letter case, doubled and outer backslashes, blanks
// and quotes around the fields, HKCR against HKLM\SOFTWARE\Classes, the
// WOW6432Node forms of the classes, HKCU against the user's own key below
// HKU and HKU\.DEFAULT, Wine's own links and links made here. The maker's
// keys, spelt the same ways, stay removable.
#include "removal/RegistryEntry.h"
#include "removal/RegistryRemoval.h"
#include "removal/SystemOwned.h"

#include "RegistryLinks.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Key {
    const char* root;
    std::string subKey;
};

// The user's own key below HKU, as the registry names HKCU.
std::string UserKeyName()
{
    const CResolvedKey user = ResolveRegistryKey(HKEY_CURRENT_USER, "Software");
    if (!user.resolved || user.root != "HKU")
        return "";
    return user.subKey.substr(0, user.subKey.find('\\'));
}

// One spelling of a key as a RegistryKeys entry: the root's letter case,
// each letter's case, a backslash doubled here and there, backslashes and
// blanks at the sub key's ends, blanks and quotes around the fields.
std::string Spelling(const Key& key, std::mt19937& random, bool deltree)
{
    auto coin = [&random](int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; };
    std::string root = key.root;
    for (char& c : root)
        if (coin(2))
            c = static_cast<char>(c ^ 0x20);
    std::string subKey;
    for (char c : key.subKey) {
        if (c >= 'A' && c <= 'Z' && coin(2))
            c = static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z' && coin(2))
            c = static_cast<char>(c - 'a' + 'A');
        subKey += c;
        if (c == '\\' && coin(3))
            subKey += '\\';
    }
    if (coin(3))
        subKey = "\\" + subKey;
    if (coin(3))
        subKey += "\\";
    if (coin(4))
        subKey = " " + subKey + " ";
    const std::string blank = coin(3) ? " " : "";
    const std::string quote = coin(4) ? "\"" : "";
    return quote + root + quote + blank + "," + blank + "\"" + subKey + "\"" + blank + ",\"\"," +
           (deltree ? "1" : "0");
}

// The rule the registry step applies to an entry's key.
std::string RuleOf(const std::string& entryText, std::string& failure)
{
    const CRegistryEntry entry = ParseRegistryEntry(entryText.c_str());
    if (entry.status != REG_ENTRY_OK) {
        failure = "does not parse";
        return "";
    }
    static const COSVersion platform;
    return SystemOwnedKeyRule(platform, RegistryRootKey(entry.root), entry.subKey.c_str());
}

class KeySpellingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        user = UserKeyName();
        ASSERT_FALSE(user.empty()) << "HKCU does not resolve to a key below HKU";
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CURRENT_USER, "Software\\ORVSPELL")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Settings")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, "ORVSPELL.Printer\\shell\\open")) << Error();
        // Links into Windows' trees, made the way Wine makes its own.
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_CURRENT_USER, "Software\\ORVSPELL\\Hardware",
                             L"\\Registry\\Machine\\Hardware\\DESCRIPTION"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_CURRENT_USER, "Software\\ORVSPELL\\Classes",
                             L"\\Registry\\Machine\\Software\\Classes"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Services",
                             L"\\Registry\\Machine\\System\\CurrentControlSet\\Services"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Bits",
                             L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\BITS"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Own",
                             L"\\Registry\\Machine\\Software\\ORVSPELL\\Settings"));
    }
    void TearDown() override
    {
        for (const Key& link : {Key{"HKCU", "Software\\ORVSPELL\\Hardware"}, Key{"HKCU", "Software\\ORVSPELL\\Classes"},
                                Key{"HKLM", "SOFTWARE\\ORVSPELL\\Services"}, Key{"HKLM", "SOFTWARE\\ORVSPELL\\Own"},
                                Key{"HKLM", "SOFTWARE\\ORVSPELL\\Bits"}})
            DeleteRegistryLink(link.root[2] == 'C' ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, link.subKey.c_str());
        EXPECT_TRUE(world.Remove()) << Error();
    }
    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    testworld::TestWorld world{"keyspell"};
    std::string user;
};

TEST_F(KeySpellingsTest, EverySpellingOfAProtectedKeyIsRefusedAndTheMakersKeysAreNot)
{
    const std::string timeZones = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
    const std::vector<Key> protectedKeys = {
        // Windows' class trees, each through HKCR, the machine's classes and
        // the 32-bit views (Wine's own links among them).
        {"HKCR", "TypeLib"},
        {"HKCR", "Wow6432Node\\TypeLib"},
        {"HKCR", "Wow6432Node\\AppId"},
        {"HKLM", "SOFTWARE\\Classes\\TypeLib"},
        {"HKLM", "SOFTWARE\\Classes\\Wow6432Node\\TypeLib"},
        {"HKLM", "SOFTWARE\\WOW6432Node\\Classes\\TypeLib"},
        {"HKLM", "SOFTWARE\\WOW6432Node\\Classes\\Wow6432Node\\CLSID"},
        {"HKCR", "txtfile"},
        {"HKCR", ".txt"},
        {"HKCR", "*\\shellex\\ContextMenuHandlers"},
        {"HKCR", "http\\shell\\open\\command"},
        {"HKLM", "SOFTWARE\\Classes\\Wow6432Node\\http\\shell\\open"},
        // Whole trees, and the link Wine keeps for the 9x time zones.
        {"HKLM", timeZones},
        {"HKLM", timeZones + "\\Tokyo Standard Time"},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\\Tokyo Standard Time"},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current"},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"},
        {"HKLM", "HARDWARE\\DESCRIPTION\\System"},
        {"HKLM", "SAM\\SAM\\Domains"},
        {"HKLM", "SECURITY\\Policy"},
        {"HKLM", "BCD00000000\\Objects"},
        {"HKLM", "SYSTEM\\Select"},
        {"HKLM", "SYSTEM\\MountedDevices"},
        {"HKLM", "SYSTEM\\WPA\\Key"},
        // The user's branch through HKCU, the user's key below HKU, .DEFAULT.
        {"HKCU", "Software\\Microsoft\\Windows"},
        {"HKU", user + "\\Software\\Microsoft\\Windows"},
        {"HKU", ".DEFAULT\\Software\\Microsoft\\Windows"},
        {"HKU", user + "\\Software\\Classes\\Wow6432Node\\CLSID"},
        // Links made here: the key itself and a key reached through it.
        {"HKCU", "Software\\ORVSPELL\\Hardware"},
        {"HKCU", "Software\\ORVSPELL\\Hardware\\System"},
        {"HKCU", "Software\\ORVSPELL\\Classes\\TypeLib"},
        {"HKLM", "SOFTWARE\\ORVSPELL\\Services\\Spooler"},
        // A service Windows owns by what the machine says (hosted in
        // svchost), through a link on the way and as a link's target.
        {"HKLM", "SOFTWARE\\ORVSPELL\\Services\\BITS"},
        {"HKLM", "SOFTWARE\\ORVSPELL\\Bits"},
    };
    const std::vector<Key> makerKeys = {
        {"HKLM", "SOFTWARE\\ORVSPELL\\Settings"},
        {"HKLM", "SOFTWARE\\ORVSPELL\\Own"}, // a link to the maker's own key
        {"HKCU", "Software\\ORVSPELL"},
        {"HKU", user + "\\Software\\ORVSPELL"},
        {"HKCR", "ORVSPELL.Printer"},
        {"HKCR", "ORVSPELL.Printer\\shell\\open"},
        {"HKCR", "Wow6432Node\\ORVSPELL.Printer"},
        {"HKCR", ".orvspell"},
        {"HKLM", "SOFTWARE\\Classes\\ORVSPELL.Printer"},
        {"HKCR", "CLSID\\{0F0E0D0C-0000-0000-0000-00000000AB5E}"},
    };
    std::mt19937 random(20270104);
    for (int round = 0; round < 12; ++round) {
        for (const Key& key : protectedKeys) {
            const std::string entry = Spelling(key, random, round % 2 == 0);
            std::string failure;
            const std::string rule = RuleOf(entry, failure);
            EXPECT_EQ(failure, "") << entry;
            EXPECT_NE(rule, "") << "not refused: " << entry;
        }
        for (const Key& key : makerKeys) {
            const std::string entry = Spelling(key, random, round % 2 == 0);
            std::string failure;
            const std::string rule = RuleOf(entry, failure);
            EXPECT_EQ(failure, "") << entry;
            EXPECT_EQ(rule, "") << "the maker's key refused: " << entry;
        }
    }
    // The links are the registry's, not a spelling: the rule names where
    // each leads.
    static const COSVersion platform;
    const std::string hardware = SystemOwnedKeyRule(platform, HKEY_CURRENT_USER, "Software\\ORVSPELL\\Hardware");
    EXPECT_NE(hardware.find("registry link to HKLM\\"), std::string::npos) << hardware;
    const CResolvedKey typeLib = ResolveRegistryKey(HKEY_CLASSES_ROOT, "Wow6432Node\\TypeLib");
    EXPECT_TRUE(typeLib.isLink);
    EXPECT_EQ(typeLib.targetRoot, "HKLM");
    EXPECT_STRCASEEQ(typeLib.targetSubKey.c_str(), "Software\\Classes\\TypeLib");
}

} // namespace

namespace {

int SubKeyCount(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD count = 0;
    const LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

TEST_F(KeySpellingsTest, ALinkGoesAsItselfAndTheKeysItLeadsToStay)
{
    // A maker's tree with a link inside it to another key of the maker that
    // has sub-keys, and a link on its own leading to Windows' TypeLib.
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Kept\\A")) << Error();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Kept\\B")) << Error();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Tree\\Sub")) << Error();
    ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Tree\\ToKept",
                         L"\\Registry\\Machine\\Software\\ORVSPELL\\Kept"));
    ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\ToLeaf",
                         L"\\Registry\\Machine\\Software\\ORVSPELL\\Kept\\A"));
    const int typeLibs = SubKeyCount(HKEY_CLASSES_ROOT, "TypeLib");
    ASSERT_GT(typeLibs, 10);

    EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Tree"), 1);
    EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Tree"), -1);
    EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Kept"), 2) << "the tree was walked through the link";
    // A link to a leaf: the link goes, the leaf stays.
    EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\ToLeaf"), 1);
    EXPECT_FALSE(IsRegistryLink(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\ToLeaf"));
    EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Kept\\A"), 0);
    // The user's tree holds links into HARDWARE and the classes: they go as
    // themselves, what they lead to stays.
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, "Software\\ORVSPELL"), 1);
    EXPECT_EQ(SubKeyCount(HKEY_CLASSES_ROOT, "TypeLib"), typeLibs);
    EXPECT_GT(SubKeyCount(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION"), 0);
    // A link is never taken over: its access list would be its target's.
    EXPECT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSPELL\\Own"), 0);
}

} // namespace
