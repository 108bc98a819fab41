// SplitPath and JoinPath: the _splitpath/_makepath rules, with code page 932
// characters whose trail byte is a backslash (0x83 0x5C, 0x95 0x5C).
#include "env/PathRecord.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// "ソ" and "表" in code page 932: both end in the byte of a backslash.
#define SO "\x83\x5C"
// The double-byte characters are macros so that each hex escape ends with its own literal. Written
// inside a longer string, \x5C followed by a letter such as a would be read as one longer escape.
#define HYOU "\x95\x5C"
// Its trail byte is no backslash, so HYOU JI checks that the scan is still in step on the
// character after one that ends in 0x5C.
#define JI "\x8E\xA6"

// One path and the four parts expected from it. The directory keeps its closing separator and the
// extension its dot, so the parts put end to end give the path again, less any long-path prefix.
struct SplitCase {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
};

// Three tests run over this table, so a new row must hold for the split, for the run-time
// comparison if it is plain ASCII without the prefix, and for the round trip. The last dot after
// the last separator starts the extension: archive.tar.gz gives archive.tar and .gz, while the dot
// in dir.d\name starts none.
const SplitCase kSplitCases[] = {
    {"C:\\Tools\\u.exe", "C:", "\\Tools\\", "u", ".exe"},
    {"C:\\", "C:", "\\", "", ""},
    {"C:", "C:", "", "", ""},
    {"C:u.exe", "C:", "", "u", ".exe"},
    {"\\", "", "\\", "", ""},
    {"\\\\srv\\share\\a", "", "\\\\srv\\share\\", "a", ""},
    {"a/b\\c/d.txt", "", "a/b\\c/", "d", ".txt"},
    {"archive.tar.gz", "", "", "archive.tar", ".gz"},
    {"dir.d\\name", "", "dir.d\\", "name", ""},
    {"C:\\a.b\\c", "C:", "\\a.b\\", "c", ""},
    {".profile", "", "", "", ".profile"},
    {"name.", "", "", "name", "."},
    {"", "", "", "", ""},
    {"\\\\?\\C:\\Tools\\u.exe", "C:", "\\Tools\\", "u", ".exe"},
    {"\\\\?\\UNC\\srv\\share\\a.b", "", "UNC\\srv\\share\\", "a", ".b"},
    {"\\\\?\\", "", "", "", ""},
    {"C:\\" SO "\\a.txt", "C:", "\\" SO "\\", "a", ".txt"},
    {"C:\\a\\" SO, "C:", "\\a\\", SO, ""},
    {"C:\\a\\" SO SO ".unm", "C:", "\\a\\", SO SO, ".unm"},
    {HYOU ".txt", "", "", HYOU, ".txt"},
    {"C:\\" HYOU JI "\\x", "C:", "\\" HYOU JI "\\", "x", ""},
    {"\\" SO "\\" HYOU "\\" SO, "", "\\" SO "\\" HYOU "\\", SO, ""},
    {"a\\\x83", "", "a\\", "\x83", ""}, // a lead byte cut off at the end stands alone
};

// Returns a pointer into the caller's own string, four characters on when the prefix stands at the
// very start, and otherwise the same pointer. One caller relies on that identity to tell whether
// there was a prefix.
const char* WithoutLongPrefix(const char* path)
{
    return std::string(path).rfind("\\\\?\\", 0) == 0 ? path + 4 : path;
}

bool IsAscii(const char* text)
{
    // The cast matters where char is signed: a byte such as 0x83 would be negative there and pass
    // as ASCII. An empty text counts as ASCII.
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}

TEST(PathParts, RunsUnderCodePage932WithTheSystemLeadByteTest)
{
    // The assertion ends only this test. Under another code page the double-byte rows elsewhere
    // fail too, and this message tells why.
    ASSERT_EQ(GetACP(), 932u) << "the double-byte cases need the Japanese ANSI code page";
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), IsDBCSLeadByte(static_cast<BYTE>(b)) != 0)
            << "byte " << b;
}

TEST(PathParts, SplitsByTheRunTimeRules)
{
    for (const SplitCase& c : kSplitCases) {
        // Filled with "x" beforehand, so an output that SplitPath leaves untouched cannot pass for
        // an empty part.
        char drive[TEXT_SIZE] = "x", dir[TEXT_SIZE] = "x", fname[TEXT_SIZE] = "x", ext[TEXT_SIZE] = "x";
        SplitPath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(PathParts, AgreesWithTheRunTimeOnSingleBytePaths)
{
    for (const SplitCase& c : kSplitCases) {
        // Comparing pointers is meant here: an address that moved means a prefix was found. Such
        // rows and the double-byte ones are left to the table's own expectations.
        if (!IsAscii(c.path) || WithoutLongPrefix(c.path) != c.path)
            continue;
        char drive[TEXT_SIZE], dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
        // _splitpath takes no buffer sizes, so these must have the run time's own maximum lengths.
        char crtDrive[_MAX_DRIVE], crtDir[_MAX_DIR], crtFname[_MAX_FNAME], crtExt[_MAX_EXT];
        SplitPath(c.path, drive, dir, fname, ext);
        _splitpath(c.path, crtDrive, crtDir, crtFname, crtExt);
        EXPECT_STREQ(drive, crtDrive) << c.path;
        EXPECT_STREQ(dir, crtDir) << c.path;
        EXPECT_STREQ(fname, crtFname) << c.path;
        EXPECT_STREQ(ext, crtExt) << c.path;
    }
}

TEST(PathParts, JoiningTheSplitPartsGivesThePathBack)
{
    for (const SplitCase& c : kSplitCases) {
        char drive[TEXT_SIZE], dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE], path[TEXT_SIZE];
        SplitPath(c.path, drive, dir, fname, ext);
        JoinPath(path, drive, dir, fname, ext);
        // The prefix is not put back by the join: \\?\UNC\srv\share\a.b comes back as
        // UNC\srv\share\a.b.
        EXPECT_STREQ(path, WithoutLongPrefix(c.path)) << c.path;
    }
}

TEST(PathParts, OmittedOutputsAreSkipped)
{
    char dir[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath("C:\\" SO "\\a.txt", nullptr, dir, nullptr, ext);
    EXPECT_STREQ(dir, "\\" SO "\\");
    EXPECT_STREQ(ext, ".txt");
    char fname[TEXT_SIZE] = "keep";
    // A null path still writes the outputs that were asked for, as empty text; "keep" would show
    // if it did not.
    SplitPath(nullptr, nullptr, nullptr, fname, nullptr);
    EXPECT_STREQ(fname, "");
}

TEST(PathParts, APathLongerThanAFieldGivesNoParts)
{
    // TEXT_SIZE counts the closing NUL, so this is the longest path that can be split.
    const std::string fits(TEXT_SIZE - 1, 'a');
    char drive[TEXT_SIZE], dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(fits.c_str(), drive, dir, fname, ext);
    EXPECT_EQ(std::string(fname), fits);

    // 3 + TEXT_SIZE + 4 characters. The whole path is too long, and so even the drive comes back
    // empty. fname still holds the result of the split before, which must be cleared.
    const std::string tooLong = "C:\\" + std::string(TEXT_SIZE, 'a') + ".txt";
    SplitPath(tooLong.c_str(), drive, dir, fname, ext);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(fname, "");
    EXPECT_STREQ(ext, "");
    // The long-path prefix does not count against the field.
    const std::string prefixed = "\\\\?\\" + fits;
    // The text has TEXT_SIZE + 3 characters, but only the TEXT_SIZE - 1 after the prefix count.
    SplitPath(prefixed.c_str(), drive, dir, fname, ext);
    EXPECT_EQ(std::string(fname), fits);
}

// Parts as a caller may give them, and the path they make. A null part and an empty one both add
// nothing.
struct JoinCase {
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
    const char* path;
};

// Only the first character of the drive is used, so Dxyz gives D:, and a missing colon, closing
// backslash or dot is filled in. A directory ending in a slash is already closed, but one ending
// in SO is not: its last byte is half a character, so a backslash is added.
const JoinCase kJoinCases[] = {
    {"C:", "\\Tools\\", "u", ".exe", "C:\\Tools\\u.exe"},
    {"C", "\\Tools", "u", "exe", "C:\\Tools\\u.exe"},
    {"Dxyz", "\\a\\", "", "", "D:\\a\\"},
    {"", "a/", "b", "", "a/b"},
    {"", "\\" SO, "a", ".txt", "\\" SO "\\a.txt"},
    {"", "\\" SO "\\", "a", "", "\\" SO "\\a"},
    {"C:", "\\" HYOU, "", "", "C:\\" HYOU "\\"},
    {nullptr, nullptr, nullptr, nullptr, ""},
    {"", "", "", "", ""},
    {"", "", "", ".txt", ".txt"},
    {"", "", "", "txt", ".txt"},
    {"", "", "name", "", "name"},
    {"C:", "", "", "", "C:"},
    {"C:", nullptr, "u", nullptr, "C:u"},
};

TEST(PathParts, JoinsByTheRunTimeRules)
{
    for (const JoinCase& c : kJoinCases) {
        // The old text shows whether a join of nothing really writes an empty path.
        char path[TEXT_SIZE] = "stale";
        JoinPath(path, c.drive, c.dir, c.fname, c.ext);
        EXPECT_STREQ(path, c.path) << (c.dir ? c.dir : "(null)") << " " << (c.fname ? c.fname : "");
    }
}

TEST(PathParts, AJoinedPathThatDoesNotFitIsEmpty)
{
    const std::string dir = "\\" + std::string(240, 'd') + "\\";
    char path[TEXT_SIZE];
    // 2 + 242 + 11 + 4 = 259 bytes: fits exactly.
    JoinPath(path, "C:", dir.c_str(), "abcdefghijk", ".txt");
    EXPECT_EQ(std::string(path), "C:" + dir + "abcdefghijk.txt");
    // One character more makes 2 + 242 + 12 + 4 = 260 bytes, which leaves no room for the NUL. The
    // path of the join before must be gone, not cut short.
    JoinPath(path, "C:", dir.c_str(), "abcdefghijkl", ".txt");
    EXPECT_STREQ(path, "");
    // The backslash JoinPath adds counts as well.
    const std::string bare = std::string(258, 'd');
    JoinPath(path, "", bare.c_str(), nullptr, nullptr);
    EXPECT_EQ(std::string(path), bare + "\\");
    const std::string bare2 = std::string(259, 'd');
    // 259 characters would fit alone; the added backslash makes 260.
    JoinPath(path, "", bare2.c_str(), nullptr, nullptr);
    EXPECT_STREQ(path, "");
}

TEST(PathParts, TrailingBackslashIsReadAsACharacter)
{
    EXPECT_TRUE(EndsInBackslash("C:\\"));
    EXPECT_TRUE(EndsInBackslash("\\" SO "\\"));
    // The last byte is 0x5C, but it belongs to SO, so a test of that byte alone would give the
    // wrong answer.
    EXPECT_FALSE(EndsInBackslash("\\" SO));
    EXPECT_FALSE(EndsInBackslash(""));
    // A slash does not count here, although JoinPath takes it as the end of a directory.
    EXPECT_FALSE(EndsInBackslash("a/"));

    char text[TEXT_SIZE] = "\\" HYOU;
    ASSERT_TRUE(AddBackslash(text, sizeof text));
    EXPECT_STREQ(text, "\\" HYOU "\\");
    // The second call finds the backslash in place, changes nothing and still reports success.
    ASSERT_TRUE(AddBackslash(text, sizeof text));
    EXPECT_STREQ(text, "\\" HYOU "\\");
    // Three characters and the NUL fill the buffer. The call must then fail and leave the text as
    // it was.
    char tight[4] = "abc";
    EXPECT_FALSE(AddBackslash(tight, sizeof tight));
    EXPECT_STREQ(tight, "abc");
}

} // namespace
