// The in-place text helpers and the case rule that every list relies on.
#include "scripts/TextUtil.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SplitAt, CutsAtFirstSeparatorAndIgnoresQuotes)
{
    char text[] = "\"a,b\",c,d";
    char* rest = SplitAt(text, ',');
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(text, "\"a");
    EXPECT_STREQ(rest, "b\",c,d");

    char none[] = "abc";
    EXPECT_EQ(SplitAt(none, ','), nullptr);
    EXPECT_STREQ(none, "abc");

    char trailing[] = "abc,";
    rest = SplitAt(trailing, ',');
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, "");
}

TEST(NextInMultiText, WalksUntilEmptyText)
{
    const char multi[] = "one\0two\0\0three\0";
    const char* t = multi;
    EXPECT_STREQ(t, "one");
    t = NextInMultiText(t);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "two");
    EXPECT_EQ(NextInMultiText(t), nullptr);
    EXPECT_EQ(NextInMultiText(""), nullptr);
}

TEST(TrimChar, RemovesEveryOccurrenceAtBothEnds)
{
    struct Case { const char* in; char c; const char* out; } cases[] = {
        {"\"\"name\"", '"', "name"},
        {"\"a\"b\"", '"', "a\"b"},
        {"\"\"\"", '"', ""},
        {"  x ", ' ', "x"},
        {"", '"', ""},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_STREQ(TrimChar(buf, c.c), c.out) << c.in;
    }
}

TEST(CompareNoCase, FoldsAsciiOnlyAndComparesUnsigned)
{
    EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(CompareNoCase("abc", "abd"), 0);
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
    // '_' (0x5F) sorts after 'Z' folded to 'z'? No: 'z' is 0x7A, so '_' comes first.
    EXPECT_LT(CompareNoCase("_", "Z"), 0);
    // Bytes above 0x7F compare as unsigned values, after ASCII.
    EXPECT_GT(CompareNoCase("\x82\xA0", "z"), 0);
    // No locale folding beyond A-Z: full-width letters stay distinct.
    EXPECT_NE(CompareNoCase("\x82\x60", "\x82\x81"), 0);
}

TEST(SortUnique, StableAndKeepsFirstForm)
{
    TextList list = {"beta", "Alpha", "BETA", "alpha", "gamma", "Beta"};
    SortUnique(list);
    EXPECT_EQ(list, (TextList{"Alpha", "beta", "gamma"}));
}

TEST(FitText, TruncatesWithoutSplittingDoubleByteCharacters)
{
    std::string longAscii(300, 'a');
    EXPECT_EQ(FitText(longAscii.c_str()).size(), 259u);

    // 258 ASCII bytes then a double-byte character: it does not fit whole.
    std::string s(258, 'a');
    s += "\x83\x5C";
    EXPECT_EQ(FitText(s.c_str()), std::string(258, 'a'));

    char small[4];
    CopyText(small, sizeof small, "ab\x83\x5C");
    EXPECT_STREQ(small, "ab");
    CopyText(small, sizeof small, "a\x83\x5C");
    EXPECT_STREQ(small, "a\x83\x5C");
}
