// The INI text store on real files: the parsing rules script authors rely on,
// the multi-text queries with their buffer arithmetic, and Save.
#include "scripts/Ini.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The store as one line: [name] then <key|value> per entry.
std::string Dump(const CIni& ini)
{
    std::string out;
    for (const CIniSection& s : ini.sections) {
        out += "[" + s.name + "]";
        // Key and value are both printed even when the value is empty, so a line "flag" and a line
        // "x=" give the same form, <flag|> and <x|>.
        for (const CIniEntry& e : s.entries)
            out += "<" + e.key + "|" + e.value + ">";
    }
    return out;
}

// The texts of a multi-text joined with "|".
std::string Multi(const char* buffer)
{
    std::string out;
    // Each step skips one text and its NUL, and the loop ends at the empty text that closes a
    // multi-text. A buffer beginning with NUL therefore gives "", while one without the closing
    // NUL would be read past its end.
    for (const char* t = buffer; *t; t += std::strlen(t) + 1)
        out += (out.empty() ? "" : "|") + std::string(t);
    return out;
}

class IniFileTest : public ::testing::Test {
protected:
    TempFolder folder;
};

} // namespace

TEST_F(IniFileTest, ParsesFilesByTheStoreRules)
{
    struct Case {
        const char* what;
        // A std::string and not a plain pointer, because one case holds a NUL: 10 bytes before it,
        // the NUL itself and 5 bytes of "b=2", 16 in all, must reach the file for the test to mean
        // anything.
        std::string text;
        const char* dump;
    } cases[] = {
        {"line starting with a blank is ignored", "[S]\r\n a=b\r\n [T]\r\nc=d\r\n", "[S]<c|d>"},
        {"blanks around = and a comment", "[S]\r\nkey  =  some value  ; note\r\n", "[S]<key|some value>"},
        {"two = split at the first", "[S]\r\na=b=c\r\n", "[S]<a|b=c>"},
        {"no = gives an empty value", "[S]\r\nflag\r\nx=\r\n", "[S]<flag|><x|>"},
        {"entries before the first section are lost", "k=v\r\n[S]\r\na=1\r\n", "[S]<a|1>"},
        {"text after ] and a second ]", "[Name] ; x ] y\r\na=1\r\n", "[Name]<a|1>"},
        {"section name kept unchanged", "[ Sp ;ace ]\r\n", "[ Sp ;ace ]"},
        {"section line without ] is ignored", "[S]\r\na=1\r\n[Open\r\nb=2\r\n", "[S]<a|1><b|2>"},
        {"comment line and comment-only entry", "[S]\r\n;a=1\r\nb;=2\r\n", "[S]<b|>"},
        {"tabs stay, only spaces are trimmed", "[S]\r\n\tk\t= v\t\r\n", "[S]<\tk\t|v\t>"},
        {"LF, CR and runs of both end lines", "[S]\na=1\r\r\n\n\rb=2\rc=3", "[S]<a|1><b|2><c|3>"},
        {"leading line breaks", "\r\n\r\n[S]\r\na=1", "[S]<a|1>"},
        {"empty key", "[S]\r\n=v\r\n", "[S]<|v>"},
        {"empty section name", "[]\r\na=1\r\n", "[]<a|1>"},
        {"repeated names make repeated records", "[S]\r\na=1\r\na=2\r\n[s]\r\n", "[S]<a|1><a|2>[s]"},
        // Code page 932: 0x83 0x5D is one character whose trail byte is "]".
        {"double-byte trail byte 0x5D in a name", "[\x83\x5D" "x]\r\na=1\r\n", "[\x83\x5D" "x]<a|1>"},
        {"parsing ends at a NUL byte", std::string("[S]\r\na=1\r\n\0b=2\r\n", 16), "[S]<a|1>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.Write("case" + std::to_string(++n) + ".ini", c.text);
        CIni ini;
        ASSERT_EQ(ini.Load(path.c_str()), 1) << c.what;
        EXPECT_EQ(Dump(ini), c.dump) << c.what;
        EXPECT_EQ(ini.fileName, path) << c.what;
        // Parsing must leave the flag at 0, since a store with the flag set rewrites its file when
        // it is destroyed.
        EXPECT_EQ(ini.modified, 0) << c.what;
    }
}

TEST_F(IniFileTest, LoadRefusesEmptyMissingAndSecondLoads)
{
    CIni empty;
    const std::string emptyPath = folder.Write("empty.ini", "");
    EXPECT_EQ(empty.Load(emptyPath.c_str()), 0);
    EXPECT_TRUE(empty.sections.empty());

    CIni missing;
    const std::string missingPath = folder.Path() + "absent.ini";
    EXPECT_EQ(missing.Load(missingPath.c_str()), 0);
    EXPECT_EQ(missing.fileName, missingPath); // a failed open keeps the path

    CIni ini;
    const std::string first = folder.Write("first.ini", "[A]\r\nx=1\r\n");
    const std::string second = folder.Write("second.ini", "[B]\r\ny=2\r\n");
    ASSERT_EQ(ini.Load(first.c_str()), 1);
    // A store that already holds sections refuses another file: the result is 0, and both the
    // contents and the remembered path stay those of the first load.
    EXPECT_EQ(ini.Load(second.c_str()), 0);
    EXPECT_EQ(Dump(ini), "[A]<x|1>");
    EXPECT_EQ(ini.fileName, first);

    // A file without any section line parses but holds nothing, so the store
    // can still be loaded.
    CIni noSection;
    const std::string comments = folder.Write("comments.ini", "; only\r\nk=v\r\n");
    EXPECT_EQ(noSection.Load(comments.c_str()), 1);
    EXPECT_EQ(noSection.Load(first.c_str()), 1);
    EXPECT_EQ(Dump(noSection), "[A]<x|1>");
}

TEST_F(IniFileTest, LoadFailsWhileAnotherHandleHoldsTheFile)
{
    const std::string path = folder.Write("held.ini", "[A]\r\nx=1\r\n");
    // This handle itself lets others read, so the failure below comes from the share mode Load
    // asks for: Windows refuses an exclusive open while another handle has the file open.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CIni ini;
    EXPECT_EQ(ini.Load(path.c_str()), 0); // opened without sharing
    CloseHandle(held);
    // The same object is used again on purpose: the failed open left no sections behind, so the
    // store still accepts a load.
    EXPECT_EQ(ini.Load(path.c_str()), 1);
}

TEST(IniQueries, FirstOfTwoSectionsDifferingInCaseAnswers)
{
    CIni ini;
    const char text[] = "[Files]\r\na.dll\r\n[FILES]\r\nb.dll\r\nc.dll\r\n";
    // The size is given without the literal's own NUL, so the store sees just the bytes of the
    // text.
    ASSERT_EQ(ini.LoadFromBuffer(text, sizeof text - 1), 1);
    EXPECT_EQ(ini.GetEntryCount("files"), 1);
    char buffer[64] = {};
    // The result counts each key with its NUL, here 5 + 1, but not the closing NUL of the
    // multi-text. Only the first section answers, otherwise b.dll and c.dll would add 12.
    EXPECT_EQ(ini.GetSectionKeys("fILES", buffer, sizeof buffer), 6);
    EXPECT_EQ(Multi(buffer), "a.dll");
    // Comparing addresses proves that the first of the two matching sections is returned, which
    // equal names alone could not show.
    EXPECT_EQ(ini.FindSection("FILES"), &ini.sections[0]);
    EXPECT_EQ(ini.FindSection(""), nullptr);
    EXPECT_EQ(ini.FindSection("none"), nullptr);
    EXPECT_EQ(ini.GetEntryCount(""), 0);
    EXPECT_EQ(ini.GetEntryCount("none"), 0);
}

TEST(IniQueries, KeysAndLinesAsMultiTexts)
{
    CIni ini;
    const char text[] = "[S]\r\nab = 1\r\nflag\r\ncd=x=y\r\n[Empty]\r\n";
    ASSERT_EQ(ini.LoadFromBuffer(text, sizeof text - 1), 1);

    char keys[64];
    // Filled with a letter so that the NUL expected at index 11 can only come from the query; a
    // zeroed buffer would hide a missing one.
    std::memset(keys, 'X', sizeof keys);
    EXPECT_EQ(ini.GetSectionKeys("s", keys, sizeof keys), 3 + 5 + 3);
    EXPECT_EQ(Multi(keys), "ab|flag|cd");
    EXPECT_EQ(keys[11], '\0'); // the closing NUL of the multi-text

    char lines[64];
    std::memset(lines, 'X', sizeof lines);
    // The lines are rebuilt from key and value, so the blanks around "=" are gone: "ab=1", "flag"
    // and "cd=x=y" take 5, 5 and 7 bytes with their NULs. An entry with an empty value gets no
    // "=".
    EXPECT_EQ(ini.GetSectionLines("S", lines, sizeof lines), 5 + 5 + 7);
    EXPECT_EQ(Multi(lines), "ab=1|flag|cd=x=y");

    // A result of 0 means the buffer was not written, not even with an empty multi-text, so a
    // caller must look at the result before reading the buffer.
    char untouched[8] = "keep";
    EXPECT_EQ(ini.GetSectionKeys("Empty", untouched, sizeof untouched), 0);
    EXPECT_EQ(ini.GetSectionKeys("Missing", untouched, sizeof untouched), 0);
    EXPECT_EQ(ini.GetSectionKeys("", untouched, sizeof untouched), 0);
    EXPECT_EQ(ini.GetSectionKeys("S", nullptr, 64), 0);
    EXPECT_STREQ(untouched, "keep");
}

TEST(IniQueries, BufferTooSmallReturnsNegatedTotal)
{
    CIni ini;
    const char text[] = "[S]\r\nabcd\r\nefgh\r\n";
    ASSERT_EQ(ini.LoadFromBuffer(text, sizeof text - 1), 1);

    // Both keys take 5 bytes with their NUL, and a key is copied only while the running total is
    // below the size. With 10, the first fits (5 < 10) and the second does not (10 < 10 fails);
    // with 11, both fit. The negated total tells the caller how much all entries need.
    struct Case {
        std::size_t size;
        int result;
        const char* contents; // multi-text left in the buffer, "|" between texts
    } cases[] = {
        {10, -10, "abcd"},     // the second key reaches the size exactly
        {11, 10, "abcd|efgh"}, // the total must stay below the size
        {5, -10, ""},          // the first key does not fit: buffer untouched
        {6, -10, "abcd"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, 'X', sizeof buffer);
        // In the case of size 5 nothing is copied, so the buffer must already begin with a NUL for
        // Multi to read it as empty.
        buffer[0] = '\0';
        EXPECT_EQ(ini.GetSectionKeys("S", buffer, c.size), c.result) << c.size;
        EXPECT_EQ(Multi(buffer), c.contents) << c.size;
        if (*c.contents) {
            // The "|" in the expected text stands for one NUL, so the lengths agree: "abcd|efgh"
            // has 9 characters, the last key's NUL is at index 9 and the closing one at 10.
            EXPECT_EQ(buffer[std::strlen(c.contents) + 1], '\0') << "second NUL, size " << c.size;
        }
    }
    // Once an entry failed, later ones never fit.
    CIni three;
    const char longFirst[] = "[S]\r\nabcdefgh\r\nab\r\n";
    ASSERT_EQ(three.LoadFromBuffer(longFirst, sizeof longFirst - 1), 1);
    char buffer[8] = {};
    // The first key needs 9 bytes and fails. The total still runs on to 9 + 3 = 12, so "ab" is not
    // copied either, although its 3 bytes alone would fit into 8.
    EXPECT_EQ(three.GetSectionKeys("S", buffer, sizeof buffer), -12);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(IniQueries, OverlongTextsAreCutToTheirFields)
{
    const std::string longKey(300, 'k');
    const std::string longName(300, 'n');
    // The value fits its field, but "ab=" and the value do not: the joined
    // text would end in a double-byte character (0x83 0x5C) at bytes 259-260.
    const std::string value = std::string(255, 'v') + "\x83\x5C" + "x";
    const std::string text = "[S]\r\nok=1\r\n" + longKey + "\r\nab=" + value + "\r\nz\r\n[" +
                             longName + "]\r\nq\r\n";
    CIni ini;
    ASSERT_EQ(ini.LoadFromBuffer(text.data(), text.size()), 1);
    // Overlong entries are shortened, not dropped, so all four still count.
    EXPECT_EQ(ini.GetEntryCount("S"), 4);
    EXPECT_EQ(ini.sections[0].entries[1].key, std::string(259, 'k'));
    EXPECT_EQ(ini.sections[0].entries[2].value, value);

    std::string keys(4096, '\0');
    // The cut key takes 259 bytes and a NUL; "ok", "ab" and "z" add 3, 3 and 2. The buffer of 4096
    // is large enough that only the field limit shortens anything.
    EXPECT_EQ(ini.GetSectionKeys("S", &keys[0], keys.size()), 3 + 260 + 3 + 2);
    EXPECT_EQ(Multi(keys.c_str()), "ok|" + std::string(259, 'k') + "|ab|z");

    // The joined text is cut before the double-byte character, not inside it.
    const std::string cut = "ab=" + std::string(255, 'v');
    std::string lines(4096, '\0');
    // "ab=" and 255 letters make 258 bytes. One more would fit the field but would be the lead
    // byte of the pair alone, so the text ends there and takes 259 bytes with its NUL, not 260.
    EXPECT_EQ(ini.GetSectionLines("S", &lines[0], lines.size()), 5 + 260 + 259 + 2);
    EXPECT_EQ(Multi(lines.c_str()), "ok=1|" + std::string(259, 'k') + "|" + cut + "|z");

    // A section name is held in a field of 259 bytes.
    ASSERT_EQ(ini.sections.size(), 2u);
    EXPECT_EQ(ini.sections[1].name, std::string(259, 'n'));
    // The section is found by its shortened name, again in any letter case.
    EXPECT_EQ(ini.GetEntryCount(std::string(259, 'N').c_str()), 1);
}

TEST_F(IniFileTest, SaveWritesSectionsAndEntriesWithoutComments)
{
    const std::string source = folder.Write("source.ini",
                                            "; header\r\n[A]\r\nk = v ; why\r\nflag\r\n\r\n[B]\r\n"
                                            "x=1\n[Empty]\n");
    CIni ini;
    ASSERT_EQ(ini.Load(source.c_str()), 1);
    const std::string target = folder.Track("saved.ini");
    EXPECT_EQ(ini.Save(target.c_str()), 1);
    // Comments are lost on loading, so they cannot come back. Each section is followed by an empty
    // line, every line ends with CR LF even where the source had LF, and an entry without a value
    // is written without "=".
    EXPECT_EQ(TempFolder::Read(target), "[A]\r\nk=v\r\nflag\r\n\r\n[B]\r\nx=1\r\n\r\n[Empty]\r\n\r\n");
    // A successful save makes the target the store's file; the failed save at the end of this test
    // leaves that path alone.
    EXPECT_EQ(ini.fileName, target);

    // Sections without entries: the file is written, the result is 0.
    CIni bare;
    const char text[] = "[One]\r\n[Two]\r\n";
    ASSERT_EQ(bare.LoadFromBuffer(text, sizeof text - 1), 1);
    const std::string barePath = folder.Track("bare.ini");
    // The result 0 alone does not tell that no file was written, as the contents read back below
    // show.
    EXPECT_EQ(bare.Save(barePath.c_str()), 0);
    EXPECT_EQ(TempFolder::Read(barePath), "[One]\r\n\r\n[Two]\r\n\r\n");

    // A file that cannot be created.
    const std::string noFolder = folder.Path() + "no such folder\\x.ini";
    EXPECT_EQ(ini.Save(noFolder.c_str()), 0);
    EXPECT_EQ(ini.fileName, target);
}

TEST_F(IniFileTest, DestroyedStoreWritesItsFileOnlyWhenModified)
{
    const std::string path = folder.Write("script.ini", "[A]\r\nk = v ; note\r\n");
    {
        // The inner block ends the store's life before the file is read. The comment and the
        // blanks still in the file prove that nothing was written back.
        CIni ini;
        ASSERT_EQ(ini.Load(path.c_str()), 1);
    }
    EXPECT_EQ(TempFolder::Read(path), "[A]\r\nk = v ; note\r\n");
    {
        CIni ini;
        ASSERT_EQ(ini.Load(path.c_str()), 1);
        // Setting the flag by hand is enough: the destructor then writes the file in the form Save
        // gives it, without the comment and with an empty line after the section.
        ini.modified = 1;
    }
    EXPECT_EQ(TempFolder::Read(path), "[A]\r\nk=v\r\n\r\n");
}
