// CFileSpec: every location kind resolved in the prefix and compared with
// what Wine's own calls answer, and the operations on the record.
#include "env/PathRecord.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

namespace {

// One double-byte character of code page 932 whose second byte equals a backslash. Code that looks
// at single bytes would take it for a separator.
#define SO "\x83\x5C"

// Adds no separators of its own, so the parts must carry them: "C:", "\\a\\", "f" and ".x" give
// "C:\\a\\f.x". The path field plays no part.
std::string Joined(const CFileSpec& place)
{
    return std::string(place.drive) + place.dir + place.fname + place.ext;
}

// An empty string stays empty, so a failed lookup can still be told from a real folder.
std::string WithBackslash(std::string dir)
{
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

// A record filled with old text, so that a field SetLocation forgets to overwrite shows up in the
// comparisons.
CFileSpec Stale()
{
    CFileSpec place;
    std::strcpy(place.drive, "Q:");
    std::strcpy(place.dir, "\\stale\\");
    std::strcpy(place.fname, "stale");
    std::strcpy(place.ext, ".old");
    std::strcpy(place.path, "Q:\\stale\\stale.old");
    return place;
}

// The return value is expected to be 1 even for kinds that resolve to nothing; callers tell those
// by the empty fields. A wrong return value is recorded as a failure, but the record is still
// handed back.
CFileSpec At(int kind)
{
    CFileSpec place = Stale();
    EXPECT_EQ(place.SetLocation(kind), 1) << "kind " << kind;
    return place;
}

// The Windows spooler's own answers, bypassing SPOOLOPS.
using DirectoryFn = BOOL(WINAPI*)(LPSTR, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD);

// Asks winspool.drv directly for the local machine. A null environment means the machine's own; a
// name such as "Windows 4.0" selects another. Failure gives an empty string, success a path with a
// trailing backslash.
std::string SpoolerDirectory(const char* function, const char* environment)
{
    HMODULE winspool = LoadLibraryA("winspool.drv");
    auto fn = reinterpret_cast<DirectoryFn>(reinterpret_cast<void*>(GetProcAddress(winspool, function)));
    // The function takes a writable LPSTR, so the name is copied into a local array.
    char env[32] = {};
    if (environment)
        std::strcpy(env, environment);
    BYTE buffer[MAX_PATH] = {};
    DWORD needed = 0;
    const BOOL ok = fn && fn(nullptr, environment ? env : nullptr, 1, buffer, sizeof buffer, &needed);
    FreeLibrary(winspool);
    return ok ? WithBackslash(reinterpret_cast<char*>(buffer)) : std::string();
}

// Returns the library's text unchanged, without adding a trailing backslash as the other directory
// helpers do. One test compares that raw form, another adds the backslash itself.
std::string ColorDirectoryFromMscms()
{
    HMODULE mscms = LoadLibraryA("mscms.dll");
    using Fn = BOOL(WINAPI*)(PCSTR, PSTR, PDWORD);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(mscms, "GetColorDirectoryA")));
    char buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer;
    const BOOL ok = fn && fn(nullptr, buffer, &size);
    FreeLibrary(mscms);
    return ok ? std::string(buffer) : std::string();
}

// FALSE asks the shell not to create a missing folder, so the lookup leaves the profile as it was.
// A folder that has no path comes back as an empty string.
std::string ShellFolder(int csidl)
{
    char buffer[MAX_PATH] = {};
    return SHGetSpecialFolderPathA(nullptr, buffer, csidl, FALSE) ? WithBackslash(buffer) : "";
}

std::string ModulePath()
{
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, n);
}

// For paths that come from different system calls, which may spell the same file with different
// letter case.
bool EqualNoCaseText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// The kind serves the failure messages alone; callers without a location kind pass 0.
void ExpectEmpty(const CFileSpec& place, int kind)
{
    EXPECT_STREQ(place.drive, "") << "kind " << kind;
    EXPECT_STREQ(place.dir, "") << "kind " << kind;
    EXPECT_STREQ(place.fname, "") << "kind " << kind;
    EXPECT_STREQ(place.ext, "") << "kind " << kind;
    EXPECT_STREQ(place.path, "") << "kind " << kind;
}

// At starts from the stale record, so these kinds have to wipe the fields and not merely leave
// them alone.
TEST(Location, KindsOutsideTheTableGiveAnEmptyRecord)
{
    for (int kind : {0, 35, -1, 1000})
        ExpectEmpty(At(kind), kind);
}

TEST(Location, ModuleFileIsTheRunningProgram)
{
    const CFileSpec place = At(LOC_MODULE_FILE);
    EXPECT_EQ(Joined(place), ModulePath());
    // The expected name is that of the test binary, so renaming the program means changing this
    // line.
    EXPECT_STREQ(place.fname, "env_location_tests");
    EXPECT_STREQ(place.ext, ".exe");
    EXPECT_EQ(std::string(place.drive).size(), 2u);
    EXPECT_STREQ(place.path, "");
}

// This kind fills path as well as the parts, whereas the module file and system directory kinds
// are expected to leave path empty.
TEST(Location, ModuleDirHoldsTheJoinedDirectoryInPath)
{
    const CFileSpec place = At(LOC_MODULE_DIR);
    const std::string module = ModulePath();
    const std::string dir = module.substr(0, module.find_last_of('\\') + 1);
    EXPECT_EQ(std::string(place.path), dir);
    EXPECT_EQ(Joined(place), dir);
    EXPECT_STREQ(place.fname, "");
    EXPECT_STREQ(place.ext, "");
}

// GetTempPathA already ends its answer in a backslash and the other calls normally do not.
// WithBackslash evens them out, so a doubled or missing separator in the record fails the
// comparison.
TEST(Location, SystemDirectoriesGetOneTrailingBackslash)
{
    char windows[MAX_PATH], system[MAX_PATH], temp[MAX_PATH], current[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    GetTempPathA(MAX_PATH, temp);
    GetCurrentDirectoryA(MAX_PATH, current);
    const struct {
        int kind;
        std::string expected;
    } cases[] = {
        {LOC_WINDIR, WithBackslash(windows)},
        {LOC_SYSDIR, WithBackslash(system)},
        {LOC_TEMP_DIR, WithBackslash(temp)},
        {LOC_CURRENT_DIR, WithBackslash(current)},
        {LOC_COLORDIR, WithBackslash(ColorDirectoryFromMscms())},
    };
    for (const auto& c : cases) {
        const CFileSpec place = At(c.kind);
        // Without this check a failed system call and an unresolved kind would both give "" and
        // pass as equal.
        ASSERT_FALSE(c.expected.empty()) << "kind " << c.kind;
        EXPECT_EQ(Joined(place), c.expected) << "kind " << c.kind;
        EXPECT_STREQ(place.fname, "") << "kind " << c.kind;
        EXPECT_STREQ(place.ext, "") << "kind " << c.kind;
        EXPECT_STREQ(place.path, "") << "kind " << c.kind;
    }
}

// At a root the current directory is already "C:\\", so adding a backslash blindly would give
// "\\\\" as the directory.
TEST(Location, ADriveRootKeepsASingleBackslash)
{
    char saved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    const CFileSpec place = At(LOC_CURRENT_DIR);
    // The current directory belongs to the whole process, so it is put back before the checks,
    // whatever their outcome.
    SetCurrentDirectoryA(saved);
    EXPECT_STREQ(place.drive, "C:");
    EXPECT_STREQ(place.dir, "\\");
}

TEST(Location, SpoolerDirectoriesMatchTheSpooler)
{
    const std::string drivers = SpoolerDirectory("GetPrinterDriverDirectoryA", nullptr);
    const std::string drivers40 = SpoolerDirectory("GetPrinterDriverDirectoryA", "Windows 4.0");
    const std::string processors = SpoolerDirectory("GetPrintProcessorDirectoryA", nullptr);
    // Empty answers here would make the comparisons below pass for unresolved kinds.
    ASSERT_FALSE(drivers.empty());
    ASSERT_FALSE(drivers40.empty());
    ASSERT_FALSE(processors.empty());

    EXPECT_EQ(Joined(At(LOC_PRINTDRIVERDIR)), drivers);
    EXPECT_EQ(Joined(At(LOC_PRINTDRIVERDIR_W40)), drivers40);
    EXPECT_EQ(Joined(At(LOC_PRINTPROCDIR)), processors);
    // The _W40 print processor directory is the machine's own, like kind 28.
    EXPECT_EQ(Joined(At(LOC_PRINTPROCDIR_W40)), processors);
    // The driver directory differs per environment.
    EXPECT_NE(drivers, drivers40);
}

TEST(Location, ShellFoldersMatchTheShell)
{
    // Each row pairs a location kind with the CSIDL number the shell knows the folder by. Kind 31
    // goes with 4, CSIDL_PRINTERS, the row that is expected to be empty; kind 12 goes with 20,
    // CSIDL_FONTS.
    const struct {
        int kind;
        int csidl;
    } cases[] = {
        {6, 0},   {7, 6},   {9, 26},  {10, 32}, {11, 33}, {12, 20}, {13, 34}, {14, 19},
        {15, 5},  {16, 27}, {17, 2},  {18, 8},  {19, 9},  {20, 11}, {21, 7},  {22, 29},
        {23, 24}, {24, 30}, {25, 21}, {30, 38}, {31, 4},  {32, 23},
    };
    int resolved = 0;
    for (const auto& c : cases) {
        const CFileSpec place = At(c.kind);
        // The Printers folder is virtual: it has no file system path. (Wine's
        // SHGetSpecialFolderPathA answers the system directory for it.)
        const std::string expected = c.csidl == CSIDL_PRINTERS ? "" : ShellFolder(c.csidl);
        EXPECT_EQ(Joined(place), expected) << "kind " << c.kind << ", folder " << c.csidl;
        EXPECT_STREQ(place.fname, "") << "kind " << c.kind;
        EXPECT_STREQ(place.path, "") << "kind " << c.kind;
        // Counts the rows with a real folder behind them. The table has 22 rows and the Printers
        // row adds nothing, so 21 is the highest possible count.
        resolved += !expected.empty();
    }
    // The comparison means something only when the prefix has the folders.
    EXPECT_GE(resolved, 15);
    EXPECT_FALSE(ShellFolder(CSIDL_FONTS).empty());
}

TEST(Location, TempFileIsCreatedEmptyAndUnique)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const CFileSpec first = At(LOC_TEMP_FILE);
    // The first file still exists at this point, so its name is taken and the second must differ.
    const CFileSpec second = At(LOC_TEMP_FILE);
    const std::string a = Joined(first), b = Joined(second);
    EXPECT_NE(a, b);
    for (const CFileSpec* place : {&first, &second}) {
        const std::string file = Joined(*place);
        EXPECT_TRUE(EqualNoCaseText(std::string(place->drive) + place->dir, WithBackslash(temp))) << file;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(place->fname).rfind("~~", 0), 0u) << file;
        EXPECT_TRUE(EqualNoCaseText(place->ext, ".tmp")) << file;
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) << file;
        EXPECT_EQ(data.nFileSizeLow, 0u);
        EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
}

// The driver directory has no file name or extension, so the joined path is just drive and
// directory. The call returns that text and also leaves it in path, while dir keeps the longer
// directory for a further call.
TEST(AppendSubdir, AddsTheSubDirectoryAndJoins)
{
    CFileSpec place = At(LOC_PRINTDRIVERDIR);
    const std::string drive = place.drive, dir = place.dir;
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(std::string(place.AppendSubdir("3")), drive + dir + "3\\");
    EXPECT_EQ(std::string(place.dir), dir + "3\\");
    EXPECT_EQ(std::string(place.path), drive + dir + "3\\");
}

// A missing backslash is added on either side and an existing one is not doubled. A null or empty
// name leaves the directory as it is, so "\\a" does not even gain a trailing backslash. In the two
// SO rows the last byte is half of a character, so a real separator must still follow it.
TEST(AppendSubdir, CasesOfBackslashesAndDoubleByteNames)
{
    const struct {
        const char* dir;
        const char* subdir;
        const char* result;
    } cases[] = {
        {"\\a\\", "b", "\\a\\b\\"},
        {"\\a", "b", "\\a\\b\\"},
        {"\\a\\", "b\\", "\\a\\b\\"},
        {"\\" SO, "3", "\\" SO "\\3\\"},
        {"\\a\\", SO, "\\a\\" SO "\\"},
        {"", "b", "\\b\\"},
        {"\\a\\", nullptr, "\\a\\"},
        {"\\a", "", "\\a"},
    };
    for (const auto& c : cases) {
        CFileSpec place;
        // LOC_NONE clears the record, which a plain declaration is not relied on to do.
        place.SetLocation(LOC_NONE);
        std::strcpy(place.drive, "C:");
        std::strcpy(place.dir, c.dir);
        std::strcpy(place.fname, "f");
        std::strcpy(place.ext, ".x");
        const std::string result = place.AppendSubdir(c.subdir);
        EXPECT_STREQ(place.dir, c.result) << c.dir;
        char joined[TEXT_SIZE];
        // The expected text includes the file name: "\\a\\" with "b" gives "C:\\a\\b\\f.x".
        JoinPath(joined, "C:", c.result, "f", ".x");
        EXPECT_EQ(result, joined) << c.dir;
        EXPECT_STREQ(place.path, joined) << c.dir;
    }
}

TEST(AppendSubdir, ASubDirectoryThatDoesNotFitEmptiesTheRecord)
{
    CFileSpec place;
    place.SetLocation(LOC_NONE);
    std::strcpy(place.drive, "C:");
    // 1 + 240 + 1 = 242 characters, the figure used in the sums below.
    const std::string dir = "\\" + std::string(240, 'd') + "\\";
    std::strcpy(place.dir, dir.c_str());
    // "C:" + 242 + 14 + backslash = 259: the joined path fits.
    EXPECT_EQ(std::string(place.AppendSubdir("abcdefghijklmn")), "C:" + dir + "abcdefghijklmn\\");
    std::strcpy(place.dir, dir.c_str());
    // Fifteen letters make 2 + 242 + 15 + 1 = 260 characters, one too many once the terminating
    // null is counted. The whole record is emptied, including the drive and the directory that did
    // fit.
    EXPECT_STREQ(place.AppendSubdir("abcdefghijklmno"), "");
    ExpectEmpty(place, 0);
    // Without a drive, the directory field itself is the limit.
    std::strcpy(place.dir, dir.c_str());
    // The failure above wiped the drive, so there are two more characters to spend: 242 + 16 + 1 =
    // 259 fits, and the 17 letters below make 260.
    EXPECT_EQ(std::string(place.AppendSubdir("abcdefghijklmnop")), dir + "abcdefghijklmnop\\");
    std::strcpy(place.dir, dir.c_str());
    EXPECT_STREQ(place.AppendSubdir("abcdefghijklmnopq"), "");
    ExpectEmpty(place, 0);
}

// The record gives just a name and extension. A hit fills in path and splits it back into the
// parts, so the drive and directory become those of the file found.
TEST(Search, FindsOnTheStandardSearchPath)
{
    CFileSpec place;
    place.SetLocation(LOC_NONE);
    std::strcpy(place.fname, "kernel32");
    std::strcpy(place.ext, ".dll");
    ASSERT_EQ(place.Search(nullptr), 1);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_TRUE(EqualNoCaseText(place.path, WithBackslash(system) + "kernel32.dll")) << place.path;
    EXPECT_TRUE(EqualNoCaseText(std::string(place.drive) + place.dir, WithBackslash(system)));
    EXPECT_TRUE(EqualNoCaseText(place.fname, "kernel32"));
}

TEST(Search, FindsInAGivenFolderAndKeepsTheRecordWhenMissing)
{
    // A freshly made temporary file has a name that should not turn up elsewhere, so the miss and
    // the hit below depend on the folder argument alone.
    const CFileSpec temp = At(LOC_TEMP_FILE);
    const std::string file = Joined(temp);
    ASSERT_FALSE(file.empty());
    const std::string folder = std::string(temp.drive) + temp.dir;

    CFileSpec place;
    place.SetLocation(LOC_NONE);
    std::strcpy(place.fname, temp.fname);
    std::strcpy(place.ext, temp.ext);
    EXPECT_EQ(place.Search(nullptr), 0) << "the temporary folder is not on the standard path";
    EXPECT_EQ(place.Search(folder.c_str()), 1);
    EXPECT_TRUE(EqualNoCaseText(place.path, file)) << place.path;
    EXPECT_TRUE(EqualNoCaseText(Joined(place), file));
    DeleteFileA(file.c_str());

    // A miss must leave the record untouched. The comparison covers the whole structure, including
    // bytes after the terminators, so clearing and refilling a field would show too.
    CFileSpec before = Stale();
    std::strcpy(before.fname, "no-such-file-anywhere");
    CFileSpec after = before;
    EXPECT_EQ(after.Search(nullptr), 0);
    EXPECT_EQ(after.Search(folder.c_str()), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(Exists, OpensTheJoinedPath)
{
    CFileSpec place = At(LOC_TEMP_FILE);
    const std::string file = Joined(place);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(place.Exists(), 1);
    EXPECT_EQ(std::string(place.path), file);
    DeleteFileA(file.c_str());
    // Exists must rebuild path from the parts even when the answer is 0, so the junk written here
    // has to be replaced by the joined name.
    std::strcpy(place.path, "stale");
    EXPECT_EQ(place.Exists(), 0);
    EXPECT_EQ(std::string(place.path), file);

    // A record whose parts do not fit one path is nothing that exists.
    CFileSpec tooLong;
    tooLong.SetLocation(LOC_NONE);
    std::strcpy(tooLong.drive, "C:");
    // The directory fits its own field, but 2 + 252 + 8 = 262 characters do not fit one path.
    std::strcpy(tooLong.dir, ("\\" + std::string(250, 'd') + "\\").c_str());
    std::strcpy(tooLong.fname, "kernel32");
    EXPECT_EQ(tooLong.Exists(), 0);
    EXPECT_STREQ(tooLong.path, "");
}

// The size has to cover the folder, a backslash and the terminating null. For
// "C:\\windows\\Fonts", 16 characters long, 18 is enough and 17 is refused. A refusal must not
// write to the buffer, which the '#' filling reveals.
TEST(ShellFolderPath, NeedsRoomForTheBackslash)
{
    char fonts[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, fonts, CSIDL_FONTS, FALSE));
    const int length = static_cast<int>(std::strlen(fonts));
    char buffer[MAX_PATH];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ShellFolderPath(CSIDL_FONTS, buffer, length + 1), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(ShellFolderPath(CSIDL_FONTS, buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
    ASSERT_EQ(ShellFolderPath(CSIDL_FONTS, buffer, length + 2), 1);
    EXPECT_EQ(std::string(buffer), std::string(fonts) + "\\");
    // The first byte past the size that was passed in, so it must still hold the filling.
    EXPECT_EQ(buffer[length + 2], '#');
}

// The current directory is compared after each row, for hits and misses alike, because a change
// left behind would affect relative paths in the rest of the process.
TEST(DirectoryExists, EntersAndLeavesTheCurrentDirectory)
{
    char saved[MAX_PATH], after[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string file = std::string(windows) + "\\win.ini";
    const struct {
        std::string path;
        int exists;
    } cases[] = {
        {windows, 1},
        {"C:\\", 1},
        {std::string(windows) + "\\no-such-folder", 0},
        {file, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryExists(c.path.c_str()), c.exists) << c.path;
        GetCurrentDirectoryA(MAX_PATH, after);
        EXPECT_STREQ(after, saved) << c.path;
    }
    // Keeps the last row meaningful: it must fail because win.ini is a file, not because the path
    // is missing.
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "win.ini should exist";
}

TEST(ColorDirectory, IsTheColourLibrarysAnswer)
{
    char buffer[MAX_PATH] = {};
    ASSERT_NE(GetColorDirectory(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), ColorDirectoryFromMscms());
    // The function's answer has no trailing backslash, while the record for LOC_COLORDIR gets one.
    EXPECT_FALSE(EndsInBackslash(buffer));
}

TEST(ColorDirectory, StaysInsideTheCallersBuffer)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string fallback = WithBackslash(system) + "Color";
    // Remembered so that the clean-up removes the folder only if it was not there before the test.
    const bool fallbackExisted = GetFileAttributesA(fallback.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::string library = ColorDirectoryFromMscms();
    ASSERT_GT(library.size(), fallback.size()) << "the case needs the library's path to be the longer";

    // Too small for the library's path: the library refuses, and the system
    // directory's Color folder is the answer.
    char buffer[MAX_PATH];
    std::memset(buffer, '#', sizeof buffer);
    // Exactly the fallback path and its terminating null. With "C:\\windows\\system32\\Color", 25
    // characters, the size is 26, and the call at the end with 25 must give nothing.
    const int size = static_cast<int>(fallback.size()) + 1;
    EXPECT_NE(GetColorDirectory(buffer, size), 0);
    EXPECT_EQ(std::string(buffer), fallback);
    for (int i = size; i < MAX_PATH; ++i)
        ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    const DWORD made = GetFileAttributesA(fallback.c_str());
    EXPECT_TRUE(made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY) != 0)
        << "the Color folder of the answer is a folder that exists";
    if (!fallbackExisted)
        RemoveDirectoryA(fallback.c_str());

    // Too small for either: nothing.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetColorDirectory(buffer, size - 1), 0);
}

TEST(DefaultScriptPath, IsBesideTheProgram)
{
    // DefaultScriptPath is a global that this call fills, so the call has to come before the
    // comparison.
    BuildDefaultScriptPath();
    const std::string module = ModulePath();
    EXPECT_EQ(std::string(DefaultScriptPath), module.substr(0, module.find_last_of('\\') + 1) + "RDSCRIPT.unm");
}

} // namespace
