// A registry tree as the spooler's backup keeps it, against Wine's real
// registry: read, deleted, written back and read again gives the same bytes
// for every value type and shape a maker's key may hold (and class names and
// a protected access list); bytes that are no whole tree are refused before
// anything is written.
#include "removal/backup/SpoolerKeyTree.h"

#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace spoolerbackup;

namespace {

const std::wstring kRoot = L"Software\\ORVANTA Tree Test";

struct ValueCase {
    const wchar_t* key;  // below the root
    std::wstring name;
    DWORD type;
    std::string data;
};

std::string Wide(const wchar_t* text, std::size_t units)
{
    return std::string(reinterpret_cast<const char*>(text), units * sizeof(wchar_t));
}

class KeyTreeTest : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kRoot.c_str()); }

    // Every value of the table, the keys with class names, one with a
    // protected access list.
    void Build()
    {
        const wchar_t inner[] = L"before\0after";
        const std::vector<ValueCase> values = {
            {L"", L"", REG_SZ, Wide(L"the default value", 18)},
            {L"", L"None", REG_NONE, ""},
            {L"", L"Link", REG_LINK, Wide(L"\\Registry\\Machine\\Software", 26)},
            {L"", L"Unknown type", 0x1234, "\x01\x02\x03"},
            {L"", L"Short dword", REG_DWORD, std::string("\x07\x00", 2)},
            {L"", L"Empty string", REG_SZ, ""},
            {L"", L"Inner NUL", REG_SZ, Wide(inner, sizeof inner / sizeof inner[0])},
            {L"Large", L"Binary", REG_BINARY, std::string(300000, '\xA5')},
            {L"Large", std::wstring(255, L'N'), REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
            {L"Large\\Deeper\\Deepest", L"Multi", REG_MULTI_SZ, Wide(L"one\0two\0", 9)},
            {L"Large\\Deeper\\Deepest", L"Qword", REG_QWORD, std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8)},
        };
        for (const wchar_t* key : {L"", L"Large", L"Large\\Deeper", L"Large\\Deeper\\Deepest", L"Locked"}) {
            const std::wstring path = *key ? kRoot + L"\\" + key : kRoot;
            HKEY opened = nullptr;
            wchar_t className[] = L"ORVANTA class";
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, className, 0,
                                                     KEY_ALL_ACCESS, nullptr, &opened, nullptr));
            for (const ValueCase& value : values)
                if (std::wstring(value.key) == key)
                    EXPECT_EQ(ERROR_SUCCESS,
                              RegSetValueExW(opened, value.name.c_str(), 0, value.type,
                                             reinterpret_cast<const BYTE*>(value.data.data()),
                                             static_cast<DWORD>(value.data.size())));
            RegCloseKey(opened);
        }
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KA;;;BA)(A;;KA;;;SY)(A;;KR;;;BU)",
                                                                         SDDL_REVISION_1, &descriptor, nullptr));
        HKEY locked = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (kRoot + L"\\Locked").c_str(), 0, WRITE_DAC, &locked));
        EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(locked, DACL_SECURITY_INFORMATION, descriptor));
        RegCloseKey(locked);
        LocalFree(descriptor);
    }
};

TEST_F(KeyTreeTest, ATreeWrittenBackReadsAsItWasSaved)
{
    Build();
    if (HasFatalFailure())
        return;
    std::string saved;
    ASSERT_EQ(ERROR_SUCCESS, ReadKeyTree(HKEY_CURRENT_USER, kRoot, saved));
    EXPECT_GT(saved.size(), 300000u);
    std::vector<CTreeValue> values;
    ASSERT_TRUE(ListTreeValues(saved, values));
    EXPECT_EQ(11u, values.size());

    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, kRoot.c_str()));
    std::string gone;
    ASSERT_EQ(ERROR_FILE_NOT_FOUND, ReadKeyTree(HKEY_CURRENT_USER, kRoot, gone));

    ASSERT_EQ(ERROR_SUCCESS, WriteKeyTree(HKEY_CURRENT_USER, kRoot, saved));
    std::string again;
    ASSERT_EQ(ERROR_SUCCESS, ReadKeyTree(HKEY_CURRENT_USER, kRoot, again));
    EXPECT_EQ(saved.size(), again.size());
    EXPECT_TRUE(saved == again) << "the tree read back differs";
    EXPECT_TRUE(TreeHolds(again, saved));

    // A value changed since is found.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (kRoot + L"\\Large").c_str(), 0, KEY_SET_VALUE, &key));
    const BYTE other[] = {1};
    RegSetValueExW(key, L"Binary", 0, REG_BINARY, other, sizeof other);
    RegCloseKey(key);
    std::string changed;
    ASSERT_EQ(ERROR_SUCCESS, ReadKeyTree(HKEY_CURRENT_USER, kRoot, changed));
    EXPECT_FALSE(TreeHolds(changed, saved));
}

TEST_F(KeyTreeTest, BytesThatAreNoWholeTreeAreRefusedAndWriteNothing)
{
    Build();
    if (HasFatalFailure())
        return;
    std::string saved;
    ASSERT_EQ(ERROR_SUCCESS, ReadKeyTree(HKEY_CURRENT_USER, kRoot, saved));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, kRoot.c_str()));

    // A sub-key named with a backslash: the name of "Large" made "La\ge".
    std::string escaping = saved;
    const std::string large = Wide(L"Large", 5);
    const std::size_t at = escaping.find(large);
    ASSERT_NE(std::string::npos, at);
    escaping[at + 4] = '\\';
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the first name", saved.substr(0, 2)},
        {"cut in the large value", saved.substr(0, saved.size() / 2)},
        {"one byte short", saved.substr(0, saved.size() - 1)},
        {"one byte more", saved + "x"},
        {"a sub-key name with a backslash", escaping},
        {"a length past the end", std::string("\xFF\xFF\xFF\x7F", 4) + saved.substr(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsKeyTree(c.bytes));
        EXPECT_EQ(ERROR_INVALID_DATA, WriteKeyTree(HKEY_CURRENT_USER, kRoot, c.bytes));
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, kRoot.c_str(), 0, KEY_READ, &key));
    }
}

} // namespace
