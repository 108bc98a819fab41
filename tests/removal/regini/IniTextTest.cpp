// INI key lines and the WIN.INI "Load" line: tables of cases for the portable
// matching on byte buffers (no file involved).
#include "removal/IniText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines of the test text, each with its own line ending.
const std::vector<std::string> kLines = {
    "; Devices of this machine\r\n",               // 0
    "[Devices] ; printers\r\n",                    // 1
    "Pixora 880N (Copy 1)=winspool,Ne00:\r\n",     // 2
    ";Pixora 880N=winspool,old\r\n",               // 3
    "  ; Pixora 880N=winspool,older\r\n",          // 4
    "My Pixora 880N=winspool,Ne02:\r\n",           // 5
    "  Pixora 880N  = winspool,Ne01:\r\n",         // 6
    "Pixora 880N=winspool,second\r\n",             // 7
    "[Other]\r\n",                                 // 8
    "Pixora 880N=other\r\n",                       // 9
    "[Values]\r\n",                                // 10
    "Bracket=a [not a section] value\r\n",         // 11
    "Bare   \r\n",                                 // 12
    "Target=1\n",                                  // 13 (line feed only)
    "  [Indented]\r\n",                            // 14
    "Target=2\r\n",                                // 15
    "[\x95\x5c]\r\n",                              // 16 (a double-byte section name)
    "\x83\x41=katakana a\r\n",                     // 17
    "[Last]\r\n",                                  // 18
    "OnlyKey=end",                                 // 19 (no line feed)
};

std::string Join(const std::vector<std::string>& lines, int without = -1)
{
    std::string text;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (i != without)
            text += lines[i];
    return text;
}

struct KeyCase {
    const char* section;
    const char* key;
    int line; // -1: not found
};

const KeyCase kKeyCases[] = {
    // The whole key, after blanks, followed by blanks and "=": not the copy,
    // not a comment, not a key that merely ends with the name.
    {"Devices", "Pixora 880N", 6},
    {"devices", "PIXORA 880N", 6},
    {"Devices", "Pixora 880N (Copy 1)", 2},
    {"Devices", "Pixora", -1},
    {"Devices", "880N", -1},
    {"Devices", "My Pixora 880N", 5},
    {"Devices", ";Pixora 880N", -1},
    // Another section holds its own key of that name.
    {"Other", "Pixora 880N", 9},
    // A "[" inside a value does not end the section.
    {"Values", "Target", 13},
    {"Values", "Bare", 12},
    {"Values", "Bracket", 11},
    // A header may stand after blanks.
    {"Indented", "Target", 15},
    {"\x95\x5c", "\x83\x41", 17},
    // Case folding never changes a double-byte character (0x83 0x61 differs).
    {"\x95\x5c", "\x83\x61", -1},
    // The last line without a line feed.
    {"Last", "OnlyKey", 19},
    // The header compares over its own length only as a whole name.
    {"Dev", "Pixora 880N", -1},
    {"Missing", "Target", -1},
    {"", "Target", -1},
    {"Values", "", -1},
};

TEST(IniKeyLine, TableOfKeys)
{
    const std::string text = Join(kLines);
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
        CIniLine line;
        bool found = FindIniKeyLine(text, c.section, c.key, line);
        ASSERT_EQ(found, c.line >= 0);
        if (!found)
            continue;
        const std::string before = Join(std::vector<std::string>(kLines.begin(), kLines.begin() + c.line));
        EXPECT_EQ(line.lineStart, before.size());
        EXPECT_EQ(line.lineEnd, before.size() + kLines[c.line].size());
        EXPECT_EQ(line.keyStart, before.size() + kLines[c.line].find_first_not_of(' '));
        // Removing takes exactly that whole line and nothing of its neighbours.
        EXPECT_EQ(WithoutLine(text, line), Join(kLines, c.line));
    }
}

TEST(IniKeyLine, EmptyAndHeaderOnlyTexts)
{
    CIniLine line;
    EXPECT_FALSE(FindIniKeyLine("", "Devices", "A", line));
    EXPECT_FALSE(FindIniKeyLine("[Devices]", "Devices", "A", line));
    EXPECT_FALSE(FindIniKeyLine("A=1\r\n[Devices]\r\n", "Devices", "A", line));
    ASSERT_TRUE(FindIniKeyLine("[Devices]\r\nA", "Devices", "A", line));
    EXPECT_EQ(WithoutLine("[Devices]\r\nA", line), "[Devices]\r\n");
}

struct LoadCase {
    const char* line;
    const char* program;
    const char* expected; // nullptr: not found, the line stays
};

const LoadCase kLoadCases[] = {
    // The middle one of three goes with one space.
    {"a.exe orvstat.exe b.exe", "ORVSTAT.EXE", "a.exe b.exe"},
    {"orvstat.exe b.exe", "orvstat.exe", "b.exe"},
    {"Orvstat.exe", "orvstat.exe", ""},
    {"x orvstat.exe", "orvstat.exe", "x "},
    // Other programs keep their letters as read.
    {"A.EXE OrvStat.exe B.Exe", "orvstat.exe", "A.EXE B.Exe"},
    {"orv.exe \x83\x41.exe", "ORV.EXE", "\x83\x41.exe"},
    // A double-byte character's trail byte is no letter: "\x83\x41" and
    // "\x83\x61" are two katakana, not one in two cases.
    {"\x83\x61.exe", "\x83\x41.exe", nullptr},
    {"\x83\x41.exe", "\x83\x41.EXE", ""},
    // Whole words only.
    {"myorvstat.exe", "orvstat.exe", nullptr},
    {"orvstat.exe.bak x", "orvstat.exe", nullptr},
    // A whole word after a longer one that holds the name is still found.
    {"myorvstat.exe orvstat.exe", "orvstat.exe", "myorvstat.exe "},
    {"orvstat.exe.bak orvstat.exe x", "orvstat.exe", "orvstat.exe.bak x"},
    {"", "orvstat.exe", nullptr},
    {"a.exe", "", nullptr},
};

TEST(LoadLine, TableOfPrograms)
{
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(std::string("\"") + c.line + "\" - " + c.program);
        const std::string line = c.line;
        std::size_t pos = FindLoadProgram(line, c.program);
        ASSERT_EQ(pos != std::string::npos, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(CutLoadProgram(line, pos, std::string(c.program).size()), c.expected);
        }
    }
}

TEST(LoadLine, AddingACommandOnce)
{
    EXPECT_TRUE(LoadLineHolds("a.exe ZWININIT", "ZWININIT"));
    EXPECT_FALSE(LoadLineHolds("a.exe zwininit", "ZWININIT"));
    EXPECT_EQ(AppendToLoadLine("a.exe", "ZWININIT"), "a.exe ZWININIT");
    EXPECT_EQ(AppendToLoadLine("", "ZWININIT"), " ZWININIT");
}

} // namespace
