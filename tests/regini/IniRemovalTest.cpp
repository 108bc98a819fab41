// INI entries in-process against real files of Wine's Windows
// directory and its WIN.INI: whole key lines only, the file replaced through
// a temporary file, the WIN.INI sections Wine keeps in the registry.
#include "removal/IniEntryRemoval.h"

#include "ReginiSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace regini;
using testworld::Place;
using testworld::TestWorld;

namespace {

// The joined rows form the test file, and the tests name rows by number, so a row inserted here
// shifts the lists they pass to Join. Rows 2 to 4 are near misses for the key in row 5: a longer
// name, a comment and a name that only ends the same way.
const std::vector<std::string> kLines = {
    "; Devices of this machine\r\n",           // 0
    "[Devices]\r\n",                           // 1
    "Pixora 880N (Copy 1)=winspool,Ne00:\r\n", // 2
    ";Pixora 880N=winspool,old\r\n",           // 3
    "My Pixora 880N=winspool,Ne02:\r\n",       // 4
    "  Pixora 880N = winspool,Ne01:\r\n",      // 5 removed
    "[Other]\r\n",                             // 6
    "Pixora 880N=other\r\n",                   // 7 removed
    "[Values]\r\n",                            // 8
    "Bracket=a [not a section] value\r\n",     // 9
    "Target=1\r\n",                            // 10 removed
    "[Last]\r\n",                              // 11
    "OnlyKey=end",                             // 12 removed (no line feed)
};

// Builds the expected file from the same table: Join(kLines, {5}) is the whole text without row 5,
// with the other rows byte for byte as they were.
std::string Join(const std::vector<std::string>& lines, const std::vector<int>& without = {})
{
    std::string text;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        bool skip = false;
        for (int w : without)
            skip = skip || w == i;
        if (!skip)
            text += lines[i];
    }
    return text;
}

// The temporary files a rewrite could leave in a folder.
int TemporaryFilesIn(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    // The folder has to end in a backslash, since the pattern is joined straight onto it. A search
    // that fails, for whatever reason, counts as no files.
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

// Tells whether a path still leads to the same file: a file written in place keeps its index, a
// replacement has another. When it returns false, the index is not to be used.
bool FileIndexOf(const std::string& path, ULONGLONG& index)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    // The two 32-bit halves make one number: high 1 and low 2 give 0x100000002. The cast comes
    // before the shift, because shifting a 32-bit value by 32 is undefined.
    index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return ok;
}

class IniRemoval : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.Remove();
        windows = TestWorld::PlacePath(Place::WindowsDir);
        // A fatal failure in SetUp skips the test body, so no test runs with an empty folder,
        // where path would be a bare file name.
        ASSERT_FALSE(windows.empty());
        path = windows + "ORVTEST.INI";
    }
    void TearDown() override
    {
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
    }
    TestWorld world{"regini-ini"};
    std::string windows;
    std::string path;
};

TEST_F(IniRemoval, EntriesRemoveWholeKeyLinesOnly)
{
    ASSERT_TRUE(world.PutFile(path, Join(kLines)));
    CPass pass;
    // The order counts: the sixth entry names the same key as the first and finds its line gone.
    // The second differs from the file in case, the fourth has blanks around its fields, and the
    // last names a file that does not exist, which counts as absent and not as a failure.
    const TextList entries = {
        "C:\\Somewhere\\Else\\ORVTEST.INI,Devices,Pixora 880N", // directory ignored
        "orvtest.ini,values,TARGET",
        "ORVTEST.INI,Last,OnlyKey",
        "ORVTEST.INI, Other , Pixora 880N ,text after a third comma",
        "ORVTEST.INI,Devices,Missing",
        "ORVTEST.INI,Devices,Pixora 880N",   // already gone
        "ORVTEST.INI,,Pixora 880N",
        "ORVTEST.INI,Devices",
        ",Devices,Pixora 880N (Copy 1)",
        "NOSUCH.INI,Devices,Pixora 880N (Copy 1)",
    };
    pass.data.plan.DeleteIni = entries;
    RemoveIniEntries(pass.context);

    EXPECT_EQ(ReadFileText(path), Join(kLines, {5, 7, 10, 12}));
    // One result for each entry, in the same order. Refused are the entries with an empty or
    // missing field: no section, no key, no file name.
    const int expected[] = {RESULT_REMOVED, RESULT_REMOVED, RESULT_REMOVED, RESULT_REMOVED,
                            RESULT_ABSENT,  RESULT_ABSENT,  RESULT_REFUSED, RESULT_REFUSED,
                            RESULT_REFUSED, RESULT_ABSENT};
    std::vector<CItemOutcome> outcomes = pass.Outcomes("ini");
    // Fatal, because the loop indexes outcomes by the number of entries.
    ASSERT_EQ(outcomes.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(outcomes[i].item, entries[i]);
        EXPECT_EQ(outcomes[i].result, expected[i]) << entries[i];
    }
    EXPECT_EQ(outcomes[6].detail, "field empty");
    EXPECT_EQ(TemporaryFilesIn(windows), 0);
}

TEST_F(IniRemoval, FileIsReplacedThroughATemporaryFile)
{
    ASSERT_TRUE(world.PutFile(path, Join(kLines)));
    ULONGLONG before = 0, after = 0;
    // The index has to be taken before the removal, as afterwards the path leads to the new file.
    ASSERT_TRUE(FileIndexOf(path, before));
    ASSERT_EQ(RemoveIniEntryLine(path.c_str(), "Devices", "Pixora 880N"), 1);
    ASSERT_TRUE(FileIndexOf(path, after));
    // A new file took the place of the old one; nothing was written into it.
    EXPECT_NE(before, after);
    EXPECT_EQ(ReadFileText(path), Join(kLines, {5}));
    EXPECT_EQ(TemporaryFilesIn(windows), 0);
}

TEST_F(IniRemoval, FileThatCannotBeReplacedStaysWhole)
{
    ASSERT_TRUE(world.PutFile(path, Join(kLines)));
    // Another program holds the file open for reading and writing but not
    // for deletion: the file can be read and written in place, but not
    // replaced. The text stays whole and the temporary file goes again.
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    CPass pass;
    const std::string entry = "ORVTEST.INI,Devices,Pixora 880N";
    pass.data.plan.DeleteIni = {entry};
    RemoveIniEntries(pass.context);
    // This handle does not share deletion, so left open it would also block deleting the file
    // after the test.
    CloseHandle(holder);
    EXPECT_EQ(ReadFileText(path), Join(kLines));
    EXPECT_EQ(pass.Only("ini", entry).result, RESULT_FAILED);
    EXPECT_NE(pass.Only("ini", entry).error, 0u);
    EXPECT_EQ(TemporaryFilesIn(windows), 0);
}

// A path that does not fit a path buffer skips the entry; nothing is cut short.
TEST_F(IniRemoval, PathThatDoesNotFitIsSkipped)
{
    // Folder and name together come to MAX_PATH characters, which leaves no room for the
    // terminating null; the next name is one shorter and just fits. With an 11-character folder
    // that is 245 and 244 letters N, for paths of 260 and 259.
    const std::string longName = std::string(MAX_PATH - windows.size() - 4, 'N') + ".INI";
    const std::string fits = std::string(MAX_PATH - windows.size() - 5, 'N') + ".INI";
    ASSERT_TRUE(world.PutFile(windows + fits, "[S]\r\nKey=1\r\n"));
    CPass pass;
    const std::string tooLong = longName + ",S,Key";
    const std::string justFits = fits + ",S,Key";
    // The entry that does not fit comes first, so the removal of the second shows that the pass
    // goes on after a refusal.
    pass.data.plan.DeleteIni = {tooLong, justFits};
    RemoveIniEntries(pass.context);
    EXPECT_EQ(pass.Only("ini", tooLong).result, RESULT_REFUSED);
    EXPECT_EQ(pass.Only("ini", tooLong).detail, "path does not fit");
    EXPECT_EQ(pass.Only("ini", justFits).result, RESULT_REMOVED);
    EXPECT_EQ(ReadFileText(windows + fits), "[S]\r\n");
}

TEST_F(IniRemoval, FindIniEntryPositions)
{
    ASSERT_TRUE(world.PutFile(path, "[S]\r\n  Key = 1\r\n[T]\r\nKey=2"));
    ASSERT_TRUE(world.PutFile(windows + "ORVEMPTY.INI", ""));
    // The position is that of the key itself, behind the blanks, and counting from 1 leaves 0 free
    // for not found, which an empty or missing file gives too.
    EXPECT_EQ(FindIniEntry(path.c_str(), "S", "Key"), 8);  // offset 7, counted from 1
    EXPECT_EQ(FindIniEntry(path.c_str(), "t", "KEY"), 22); // offset 21
    EXPECT_EQ(FindIniEntry(path.c_str(), "S", "Other"), 0);
    EXPECT_EQ(FindIniEntry((windows + "ORVEMPTY.INI").c_str(), "S", "Key"), 0);
    EXPECT_EQ(FindIniEntry((windows + "ORVNONE.INI").c_str(), "S", "Key"), 0);
    // The last line has no line feed, so the removal runs to the end of the text, and the line
    // feed before it stays with the header.
    EXPECT_EQ(RemoveIniEntryLine(path.c_str(), "T", "Key"), 1);
    EXPECT_EQ(ReadFileText(path), "[S]\r\n  Key = 1\r\n[T]\r\n");
    EXPECT_EQ(RemoveIniEntryLine(path.c_str(), "T", "Key"), 0);
}

// A line of Windows' own WIN.INI sections is refused however the file is
// spelled (letter case, trailing dots and blanks, a folder before it), and the
// file the name reaches keeps it: here WIN.INI's own text holds a staying
// printer's [devices] line and a [windows] line, as on Windows 9x.
TEST_F(IniRemoval, WindowsLinesOfWinIniStayUnderEverySpellingOfTheFile)
{
    const std::string path = windows + "win.ini";
    const std::string text =
        ReadFileText(path) + "[devices]\r\nORVTEST Staying=winspool,FILE:\r\n[windows]\r\nOrvTestLine=1\r\n";
    ASSERT_TRUE(world.PutFile(path, text));
    CPass pass;
    TextList entries;
    for (const char* file : {"win.ini.", "WIN.INI", "Win.Ini. .", "C:\\Elsewhere\\win.ini.."})
        for (const char* line : {",devices,ORVTEST Staying", ",windows,OrvTestLine", ", Devices ,orvtest staying"})
            entries.push_back(std::string(file) + line);
    pass.data.plan.DeleteIni = entries;
    RemoveIniEntries(pass.context);
    for (const std::string& entry : entries)
        EXPECT_EQ(pass.Only("ini", entry).result, RESULT_REFUSED) << entry;
    EXPECT_EQ(ReadFileText(path), text);
}

// Wine keeps WIN.INI [devices] and [windows] in HKCU\...\CurrentVersion,
// where no text edit reaches; the profile functions do, for the line of a
// printer that went. A line of [windows] itself is Windows' own and stays,
// whatever its key. A section of the file itself goes through the text.
TEST_F(IniRemoval, WinIniKeysWhereverWindowsKeepsThem)
{
    const char* gone = "ORVTEST Gone 880N";
    ASSERT_TRUE(world.SetIniString("win.ini", "devices", gone, "winspool,FILE:"));
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "OrvTestRun", "orvtest.exe"));
    ASSERT_TRUE(world.SetIniString("win.ini", "OrvTestSection", "OrvKey", "1"));
    ASSERT_TRUE(world.SetIniString("win.ini", "OrvTestSection", "OrvKeep", "1"));
    const char* devicesKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
    const char* windowsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
    ASSERT_TRUE(ValueExists(HKEY_CURRENT_USER, devicesKey, gone));
    ASSERT_TRUE(ValueExists(HKEY_CURRENT_USER, windowsKey, "OrvTestRun"));
    ASSERT_EQ(ReadFileText(windows + "win.ini").find(gone), std::string::npos);
    ASSERT_NE(ReadFileText(windows + "win.ini").find("OrvKey=1"), std::string::npos);

    CPass pass;
    CActivePrinter printer;
    printer.printerName = gone;
    printer.isRemoved = 1;
    pass.data.printers.push_back(printer);
    const std::string mapped = std::string("WIN.INI,Devices,") + gone;
    const std::string windowsLine = "WIN.INI,windows,OrvTestRun";
    const std::string inFile = "win.ini,OrvTestSection,OrvKey";
    pass.data.plan.DeleteIni = {mapped, windowsLine, inFile};
    RemoveIniEntries(pass.context);

    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, devicesKey, gone));
    EXPECT_EQ(WinIniValue("devices", gone), "<absent>");
    EXPECT_EQ(pass.Only("ini", mapped).result, RESULT_REMOVED);
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, windowsKey, "OrvTestRun"));
    EXPECT_EQ(pass.Only("ini", windowsLine).result, RESULT_REFUSED);
    EXPECT_EQ(WinIniValue("OrvTestSection", "OrvKey"), "<absent>");
    EXPECT_EQ(WinIniValue("OrvTestSection", "OrvKeep"), "1");
    EXPECT_EQ(ReadFileText(windows + "win.ini").find("OrvKey="), std::string::npos);
    EXPECT_EQ(pass.Only("ini", inFile).result, RESULT_REMOVED);
}

} // namespace
