// INI files the entry removal must not spoil: a hidden or read-only file
// keeps its attributes after an entry goes (and after a replacement that
// fails), a UTF-16 or UTF-8 file is edited in its own encoding or refused,
// never read as ANSI and its key recorded absent, and WIN.INI and SYSTEM.INI
// held open by another program are left exactly as they were, through the
// profile functions too.
#include "removal/IniEntryRemoval.h"

#include "ReginiSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace regini;
using testworld::Place;
using testworld::TestWorld;

namespace {

// The attributes compared (Wine shows every file with the archive attribute).
constexpr DWORD SETTABLE = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD AttributesOf(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? attributes : attributes & SETTABLE;
}

int TemporaryFilesIn(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "ini*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// UTF-16 little-endian bytes with a byte-order mark.
std::string Utf16(const std::wstring& text, bool bigEndian = false)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>((c >> 8) & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// UTF-8 bytes with a byte-order mark.
std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return "\xEF\xBB\xBF" + out;
}

// The text in the ANSI code page.
std::string Ansi(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

class IniFileGaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.Remove();
        windows = TestWorld::PlacePath(Place::WindowsDir);
        ASSERT_FALSE(windows.empty());
        ASSERT_EQ(GetACP(), 932u) << "the tests run in code page 932";
    }
    void TearDown() override
    {
        for (const std::string& path : attributed)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        EXPECT_EQ(TemporaryFilesIn(windows), 0);
    }
    void PutWithAttributes(const std::string& path, const std::string& bytes, DWORD attributes)
    {
        ASSERT_TRUE(world.PutFile(path, bytes));
        attributed.push_back(path);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        ASSERT_EQ(AttributesOf(path), attributes & SETTABLE);
    }
    CItemOutcome RemoveOne(const std::string& entry)
    {
        CPass pass;
        pass.data.plan.DeleteIni = {entry};
        RemoveIniEntries(pass.context);
        return pass.Only("ini", entry);
    }

    TestWorld world{"regini-inigaps"};
    std::string windows;
    std::vector<std::string> attributed;
};

const std::string kText = "[Devices]\r\nPixora 880N=winspool,Ne00:\r\nKeep=1\r\n";
const std::string kWithout = "[Devices]\r\nKeep=1\r\n";

TEST_F(IniFileGaps, HiddenAndReadOnlyFilesKeepTheirAttributesAfterAnEntryGoes)
{
    const DWORD cases[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_SYSTEM};
    int n = 0;
    for (DWORD attributes : cases) {
        SCOPED_TRACE("attributes " + std::to_string(attributes));
        const std::string name = "ORVATTR" + std::to_string(n++) + ".INI";
        PutWithAttributes(windows + name, kText, attributes);
        // Two entries of one file (one rewrite for both) and the single-line form.
        CPass pass;
        pass.data.plan.DeleteIni = {name + ",Devices,Pixora 880N", name + ",Devices,Missing"};
        RemoveIniEntries(pass.context);
        EXPECT_EQ(pass.Only("ini", name + ",Devices,Pixora 880N").result, RESULT_REMOVED);
        EXPECT_EQ(pass.Only("ini", name + ",Devices,Missing").result, RESULT_ABSENT);
        EXPECT_EQ(ReadFileText(windows + name), kWithout);
        EXPECT_EQ(AttributesOf(windows + name), attributes & SETTABLE);

        EXPECT_EQ(RemoveIniEntryLine((windows + name).c_str(), "Devices", "Keep"), 1);
        EXPECT_EQ(ReadFileText(windows + name), "[Devices]\r\n");
        EXPECT_EQ(AttributesOf(windows + name), attributes & SETTABLE);
    }
}

TEST_F(IniFileGaps, AReplacementThatFailsLeavesTheFileWholeWithItsAttributes)
{
    const std::string name = "ORVATTRF.INI";
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    PutWithAttributes(windows + name, kText, attributes);
    // Held open for reading and writing but not for deletion: read, but not replaced.
    HANDLE holder = CreateFileA((windows + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const CItemOutcome outcome = RemoveOne(name + ",Devices,Pixora 880N");
    CloseHandle(holder);
    EXPECT_EQ(outcome.result, RESULT_FAILED);
    EXPECT_NE(outcome.error, 0u);
    EXPECT_EQ(ReadFileText(windows + name), kText);
    EXPECT_EQ(AttributesOf(windows + name), attributes);
    EXPECT_EQ(TemporaryFilesIn(windows), 0);
}

TEST_F(IniFileGaps, AUtf16FileIsEditedAsUtf16)
{
    // Japanese text in the file and in the key: both in code page 932.
    const std::wstring before = L"[Devices]\r\n"
                                L"\x8868\x793A=\x30C9\x30E9\x30A4\x30D0\r\n" // 表示=ドライバ
                                L"Pixora 880N=winspool,Ne00:\r\n"
                                L"[Other]\r\n"
                                L"Keep=\x30BD\x30D5\x30C8\r\n"; // ソフト
    const std::wstring after = L"[Devices]\r\n"
                               L"Pixora 880N=winspool,Ne00:\r\n"
                               L"[Other]\r\n"
                               L"Keep=\x30BD\x30D5\x30C8\r\n";
    const std::string name = "ORVWIDE.INI";
    ASSERT_TRUE(world.PutFile(windows + name, Utf16(before)));
    CPass pass;
    const std::string japanese = name + ",Devices," + Ansi(L"\x8868\x793A");
    pass.data.plan.DeleteIni = {japanese, name + ",Other,Missing"};
    RemoveIniEntries(pass.context);
    EXPECT_EQ(pass.Only("ini", japanese).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("ini", name + ",Other,Missing").result, RESULT_ABSENT);
    EXPECT_EQ(ReadFileText(windows + name), Utf16(after));
    // The profile functions read what was written.
    char value[64] = {};
    GetPrivateProfileStringA("Other", "Keep", "<absent>", value, sizeof value, (windows + name).c_str());
    EXPECT_EQ(std::string(value), Ansi(L"\x30BD\x30D5\x30C8"));

    // The last line without a line feed, through the single-line form.
    ASSERT_TRUE(world.PutFile(windows + name, Utf16(L"[S]\r\nA=1\r\nB=2")));
    EXPECT_EQ(RemoveIniEntryLine((windows + name).c_str(), "S", "B"), 1);
    EXPECT_EQ(ReadFileText(windows + name), Utf16(L"[S]\r\nA=1\r\n"));
}

TEST_F(IniFileGaps, AUtf16FileThatCannotBeEditedAsTextIsRefusedNeverAbsent)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* rule;
    };
    const std::wstring text = L"[Devices]\r\nPixora 880N=winspool,Ne00:\r\n";
    const Case cases[] = {
        {"ORVBIG.INI", Utf16(text, true), "UTF-16 text in big-endian order"},
        // A character that code page 932 has no form for.
        {"ORVLOSSY.INI", Utf16(L"[Devices]\r\nNote=caf\x00E9\r\nPixora 880N=winspool,Ne00:\r\n"),
         "UTF-16 text beyond the ANSI code page"},
        {"ORVODD.INI", Utf16(text) + "x", "UTF-16 text of an odd length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(world.PutFile(windows + c.name, c.bytes));
        const CItemOutcome outcome = RemoveOne(std::string(c.name) + ",Devices,Pixora 880N");
        EXPECT_EQ(outcome.result, RESULT_REFUSED);
        EXPECT_EQ(outcome.detail, c.rule);
        EXPECT_EQ(ReadFileText(windows + c.name), c.bytes);
    }
}

// A UTF-8 file with its mark: its first section is found (the mark is no
// part of its header), Japanese keys are matched in code page 932, and the
// file is written back as UTF-8 with its mark. One whose text has no exact
// ANSI form, or that is not valid UTF-8, is refused and left as it was.
TEST_F(IniFileGaps, AUtf8FileWithItsMarkIsEditedAsUtf8OrRefused)
{
    const std::wstring before = L"[Devices]\r\n"
                                L"\x8868\x793A=\x30C9\x30E9\x30A4\x30D0\r\n" // 表示=ドライバ
                                L"Pixora 880N=winspool,Ne00:\r\n"
                                L"[Other]\r\n"
                                L"Keep=\x30BD\x30D5\x30C8\r\n"; // ソフト
    const std::wstring after = L"[Devices]\r\n"
                               L"\x8868\x793A=\x30C9\x30E9\x30A4\x30D0\r\n"
                               L"[Other]\r\n";
    const std::string name = "ORVUTF8.INI";
    ASSERT_TRUE(world.PutFile(windows + name, Utf8(before)));
    CPass pass;
    const std::string first = name + ",Devices,Pixora 880N";
    const std::string last = name + ",Other,Keep";
    pass.data.plan.DeleteIni = {first, last, name + ",Other,Missing"};
    RemoveIniEntries(pass.context);
    EXPECT_EQ(pass.Only("ini", first).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("ini", last).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("ini", name + ",Other,Missing").result, RESULT_ABSENT);
    EXPECT_EQ(ReadFileText(windows + name), Utf8(after));
    // A key in Japanese, and the last line without a line feed.
    ASSERT_TRUE(world.PutFile(windows + name, Utf8(L"[S]\r\n\x8868\x793A=1\r\nB=\x30BD")));
    EXPECT_EQ(RemoveIniEntryLine((windows + name).c_str(), "S", Ansi(L"\x8868\x793A").c_str()), 1);
    EXPECT_EQ(RemoveIniEntryLine((windows + name).c_str(), "S", "B"), 1);
    EXPECT_EQ(ReadFileText(windows + name), Utf8(L"[S]\r\n"));

    struct Case {
        const char* name;
        std::string bytes;
        const char* rule;
    };
    const Case cases[] = {
        // A character that code page 932 has no form for.
        {"ORVU8LOS.INI", Utf8(L"[Devices]\r\nNote=caf\x00E9\r\nPixora 880N=winspool,Ne00:\r\n"),
         "UTF-8 text beyond the ANSI code page"},
        // A lead byte with no continuation.
        {"ORVU8BAD.INI", "\xEF\xBB\xBF[Devices]\r\nNote=\xC3(\r\nPixora 880N=winspool,Ne00:\r\n",
         "UTF-8 text that is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(world.PutFile(windows + c.name, c.bytes));
        const CItemOutcome outcome = RemoveOne(std::string(c.name) + ",Devices,Pixora 880N");
        EXPECT_EQ(outcome.result, RESULT_REFUSED);
        EXPECT_EQ(outcome.detail, c.rule);
        EXPECT_EQ(ReadFileText(windows + c.name), c.bytes);
    }
}

// WIN.INI and SYSTEM.INI held open by another program. Held with write
// access, the file cannot be opened for the edit (the read fails); held
// without sharing deletion, it is read but cannot be replaced (the rewrite
// fails). Either way the profile functions could still write the file, and
// must not: the file and what they read of it stay as they were.
TEST_F(IniFileGaps, WinIniAndSystemIniHeldOpenStayAsTheyWere)
{
    struct Holder {
        const char* what;
        DWORD access;
        DWORD share;
    };
    const Holder holders[] = {
        {"read fails", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"rewrite fails", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const char* file : {"win.ini", "system.ini"}) {
        const std::string path = windows + file;
        const std::string iniFile = std::string(file) == "win.ini" ? "win.ini" : path;
        for (const Holder& h : holders) {
            SCOPED_TRACE(std::string(file) + ": " + h.what);
            ASSERT_TRUE(world.SetIniString(iniFile, "OrvHeldSection", "OrvHeldKey", "1"));
            ASSERT_TRUE(world.SetIniString(iniFile, "OrvHeldSection", "OrvHeldKeep", "2"));
            const std::string before = ReadFileText(path);
            ASSERT_NE(before.find("OrvHeldKey=1"), std::string::npos);
            HANDLE holder =
                CreateFileA(path.c_str(), h.access, h.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
            const CItemOutcome outcome = RemoveOne(std::string(file) + ",OrvHeldSection,OrvHeldKey");
            char value[16] = {};
            GetPrivateProfileStringA("OrvHeldSection", "OrvHeldKey", "<absent>", value, sizeof value, path.c_str());
            CloseHandle(holder);
            EXPECT_EQ(outcome.result, RESULT_FAILED);
            EXPECT_NE(outcome.error, 0u);
            EXPECT_EQ(std::string(value), "1");
            EXPECT_EQ(ReadFileText(path), before);
            EXPECT_EQ(TemporaryFilesIn(windows), 0);
        }
    }
}

} // namespace
