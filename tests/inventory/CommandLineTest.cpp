// Switch parsing, value counts and the value multi-text, as tables of cases.
#include "inventory/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// In each switch the name comes first and its values follow. The result tells whether a switch was
// found, not how many: a line with two switches also gives 1.
struct ParseCase {
    const char* commandLine;
    int result;
    SwitchList switches;
};

// Only the first colon outside quotes ends the name, so "/A:b:c" has the single value "b:c".
// Quotes shield colons, commas and blanks and stay in the text; one left open runs to the end of
// the line. An empty place between or after commas is a value of its own.
const ParseCase PARSE_CASES[] = {
    {"", 0, {}},
    {"drvuninst.exe", 0, {}},
    {"C:\\Tools\\drvuninst.exe /NOPICK", 1, {{"NOPICK"}}},
    {"x.exe -UNVEILOR /mfg:ORV", 1, {{"UNVEILOR"}, {"mfg", "ORV"}}},
    {"x.exe /MFG:", 1, {{"MFG", ""}}},
    {"x.exe /MFG:a,", 1, {{"MFG", "a", ""}}},
    {"x.exe /MFG:a,,b", 1, {{"MFG", "a", "", "b"}}},
    {"x.exe /PRN:\"ORV 880N\",Other", 1, {{"PRN", "\"ORV 880N\"", "Other"}}},
    {"x.exe /PRN:\"a,b\",c", 1, {{"PRN", "\"a,b\"", "c"}}},
    {"x.exe /\"A:B\":v", 1, {{"\"A:B\"", "v"}}},
    {"x.exe /A:b:c", 1, {{"A", "b:c"}}},
    {"x.exe   /A    /B  ", 1, {{"A"}, {"B"}}},
    {"\"C:\\Program Files\\x.exe\" /MFG:x", 1, {{"MFG", "x"}}},
    {"\"C:\\a /NOTASWITCH\\x.exe\"", 0, {}},
    {"x.exe plain words", 0, {}},
    {"x.exe /", 1, {{""}}},
    {"x.exe /MFG:\"unterminated,more values", 1, {{"MFG", "\"unterminated,more values"}}},
};

TEST(CommandLine, ParsesSwitchesNamesAndValues)
{
    for (const ParseCase& c : PARSE_CASES) {
        // The list starts with an entry to show that parsing appends and leaves earlier switches
        // alone.
        SwitchList switches{{"EARLIER"}};
        EXPECT_EQ(c.result, ParseCommandLineText(switches, c.commandLine)) << c.commandLine;
        SwitchList expected{{"EARLIER"}};
        expected.insert(expected.end(), c.switches.begin(), c.switches.end());
        EXPECT_EQ(expected, switches) << c.commandLine;
    }
}

TEST(CommandLine, NullCommandLineGivesNothing)
{
    SwitchList switches;
    EXPECT_EQ(0, ParseCommandLineText(switches, nullptr));
    EXPECT_TRUE(switches.empty());
}

TEST(CommandLine, OnlyTheFirst4095BytesAreRead)
{
    // The working copy holds 4095 bytes: it ends after the "C" of "/CD".
    std::string line = "x.exe " + std::string(4082, 'a') + " /AB /CD";
    SwitchList switches;
    EXPECT_EQ(1, ParseCommandLineText(switches, line.c_str()));
    EXPECT_EQ((SwitchList{{"AB"}, {"C"}}), switches);
}

TEST(CommandLine, LongValueIsCutTo259Bytes)
{
    // The cut applies to the single value, which is far below the limit for the whole line.
    std::string line = "x.exe /PRN:" + std::string(300, 'v');
    SwitchList switches;
    ParseCommandLineText(switches, line.c_str());
    ASSERT_EQ(1u, switches.size());
    ASSERT_EQ(2u, switches[0].size());
    EXPECT_EQ(std::string(259, 'v'), switches[0][1]);
}

struct CountCase {
    const char* name;
    int count;
};

TEST(CommandLine, SwitchValueCountOfTheLastSwitchOfThatName)
{
    SwitchList switches;
    ParseCommandLineText(switches, "x.exe /MFG:a,b,c /nopick /mfg /Prn:");
    // "/Prn:" counts one value, the empty one after its colon, while "/nopick" has none. A name
    // that is absent, empty or null gives -1, which keeps "not given" apart from "given without
    // values".
    const CountCase cases[] = {
        {"MFG", 0},  // the last "MFG" has no values
        {"NOPICK", 0},
        {"prn", 1},
        {"UNVEILOR", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(c.count, SwitchValueCount(switches, c.name)) << (c.name ? c.name : "(null)");
}

// Takes the length from the caller because the multi-text has zero bytes inside, where a plain
// string would end.
std::string Bytes(const char* buffer, unsigned long size)
{
    return std::string(buffer, size);
}

TEST(CommandLine, SwitchValuesCollectsEverySwitchOfThatName)
{
    SwitchList switches;
    // Unlike the count, this gathers from each switch of the name, in order: "ab" takes 3 bytes
    // with its zero, the quoted c 4, "/mfg" nothing, the empty value 1 and "d" 2. The closing zero
    // makes 11.
    ParseCommandLineText(switches, "x.exe /MFG:ab,\"c\" /PRN:z /mfg /Mfg:,d");
    char buffer[64];
    unsigned long size = sizeof buffer;
    EXPECT_EQ(1, SwitchValues(switches, "MFG", buffer, &size));
    EXPECT_EQ(std::string("ab\0\"c\"\0\0d\0\0", 11), Bytes(buffer, size));
    EXPECT_EQ(11ul, size);
}

TEST(CommandLine, SwitchValuesSizeRules)
{
    SwitchList switches;
    ParseCommandLineText(switches, "x.exe /MFG:abc /NOPICK /EMPTY:");
    char buffer[16] = "untouched";
    unsigned long size;

    // The size alone is asked for.
    size = 100;
    // "abc" with its zero and the final zero makes 5. The result is 0 although the size was
    // stored, as nothing was copied.
    EXPECT_EQ(0, SwitchValues(switches, "MFG", nullptr, &size));
    EXPECT_EQ(5ul, size);

    // The total must be below the stated size.
    size = 5;
    EXPECT_EQ(0, SwitchValues(switches, "mfg", buffer, &size));
    EXPECT_EQ(5ul, size);
    EXPECT_STREQ("untouched", buffer);
    size = 6;
    EXPECT_EQ(1, SwitchValues(switches, "mfg", buffer, &size));
    EXPECT_EQ(std::string("abc\0\0", 5), Bytes(buffer, size));

    // A switch without values contributes nothing: total 0, nothing copied.
    std::strcpy(buffer, "untouched");
    size = 16;
    // Success with a size of 0 leaves the buffer as it was, without even a final zero, so a caller
    // has to look at the size before reading it.
    EXPECT_EQ(1, SwitchValues(switches, "NOPICK", buffer, &size));
    EXPECT_EQ(0ul, size);
    EXPECT_STREQ("untouched", buffer);

    // One empty value: its zero and the final zero.
    size = 16;
    EXPECT_EQ(1, SwitchValues(switches, "EMPTY", buffer, &size));
    EXPECT_EQ(std::string("\0\0", 2), Bytes(buffer, size));

    // No name or no size address: nothing stored.
    size = 77;
    EXPECT_EQ(0, SwitchValues(switches, "", buffer, &size));
    EXPECT_EQ(0, SwitchValues(switches, nullptr, buffer, &size));
    EXPECT_EQ(77ul, size);
    EXPECT_EQ(0, SwitchValues(switches, "MFG", buffer, nullptr));
}

// One argument as the C run-time delivers it, read as drvuninstc and
// unmdump plan read it: the switch it adds, or why it cannot be read.
struct ArgumentCase {
    const char* argument;
    Switch added;         // empty when refused
    const char* refusal;  // in the reason, when refused
};

const ArgumentCase ARGUMENT_CASES[] = {
    {"/PRN:ORVANTA Pixora 770", {"PRN", "ORVANTA Pixora 770"}, nullptr},
    {"-prn:A,B", {"prn", "A", "B"}, nullptr},
    {"/MFG:ORVANTA", {"MFG", "ORVANTA"}, nullptr},
    {"/UNVEILOR", {"UNVEILOR"}, nullptr},
    {"/nopick", {"nopick"}, nullptr},
    {"/PRN:", {}, "needs at least one name"},
    {"/MFG:a,,b", {}, "empty name between its commas"},
    {"/PRN:,a", {}, "empty name between its commas"},
    {"/PRN:a,", {}, "empty name between its commas"},
    {"/UNVEILOR:yes", {}, "takes no value"},
    {"/PRN:\"ORVANTA\"", {}, "double quote"},
    {"/NOSUCH:x", {}, "unknown switch"},
};

TEST(CommandLine, ArgumentsAreReadOneSwitchEachOrRefused)
{
    for (const ArgumentCase& c : ARGUMENT_CASES) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(std::string(c.argument) != "/NOSUCH:x", IsProgramSwitch(c.argument));
        SwitchList switches{{"EARLIER"}};
        const std::string refused = ReadProgramSwitch(c.argument, switches);
        if (c.refusal) {
            EXPECT_NE(std::string::npos, refused.find(c.refusal)) << refused;
            EXPECT_EQ(SwitchList{{"EARLIER"}}, switches);
        } else {
            EXPECT_EQ("", refused);
            EXPECT_EQ((SwitchList{{"EARLIER"}, c.added}), switches);
        }
    }
    EXPECT_FALSE(IsProgramSwitch("plain"));
    EXPECT_FALSE(IsProgramSwitch(nullptr));
}

TEST(CommandLine, FilterValuesAndWhatTheyPick)
{
    SwitchList switches;
    ASSERT_EQ("", ReadProgramSwitch("/PRN:ORVANTA Pixora 770,Quellon LaserBase 9", switches));
    ASSERT_EQ("", ReadProgramSwitch("/MFG:orvanta", switches));
    EXPECT_EQ((std::vector<std::string>{"ORVANTA Pixora 770", "Quellon LaserBase 9"}),
              ReadFilterValues(switches, "PRN"));
    EXPECT_EQ(std::vector<std::string>{"orvanta"}, ReadFilterValues(switches, "mfg"));
    EXPECT_TRUE(ReadFilterValues(switches, "UNVEILOR").empty());
    EXPECT_EQ("", CheckFilterSizes(switches));
    // 256 bytes of names do not fit the listing's multi-text.
    ASSERT_EQ("", ReadProgramSwitch(("/MFG:" + std::string(150, 'A') + "," + std::string(100, 'B')).c_str(),
                                    switches));
    EXPECT_NE(std::string::npos, CheckFilterSizes(switches).find("/MFG:")) << CheckFilterSizes(switches);
    EXPECT_TRUE(ReadFilterValues(switches, "MFG").empty());

    const struct {
        const char* name;
        const char* value;
        const char* driver;
        bool picks;
    } picks[] = {
        {"PRN", "ORVANTA Pixora 770", "orvanta pixora 770", true},
        {"PRN", "ORVANTA Pixora 770", "ORVANTA Pixora 770 PS", false},
        {"PRN", "ORVANTA Pixora 770 Office", "ORVANTA Pixora 770", false},
        {"MFG", "ORVANTA", "Orvanta Pixora 880", true},
        {"mfg", "QUELLON", "ORVANTA Pixora 880", false},
        {"UNVEILOR", "ORVANTA", "ORVANTA Pixora 880", false},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(std::string(p.name) + ":" + p.value + " / " + p.driver);
        EXPECT_EQ(p.picks, FilterPicksDriver(p.name, p.value, p.driver));
    }
}

} // namespace
