// Run under a single-byte ANSI code page (CTest starts it with the C locale):
// the path helpers use the system's lead-byte test, not a built-in table of
// code page 932.
#include "env/PathRecord.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(SingleByteCodePage, ByteOfA932LeadIsAnOrdinaryCharacter)
{
    // Windows has one ANSI code page for the whole system; Wine takes it
    // from the locale CTest gives this process.
    if (!RunningUnderWine() && IsDBCSLeadByte(0x83))
        GTEST_SKIP() << "the system's ANSI code page is double-byte";
    ASSERT_NE(GetACP(), 932u) << "this program must run with a single-byte code page";
    ASSERT_FALSE(IsDBCSLeadByte(0x83));
    EXPECT_FALSE(IsLeadByte(0x83));

    char drive[TEXT_SIZE], dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath("C:\\a\x83\\b.c", drive, dir, fname, ext);
    EXPECT_STREQ(dir, "\\a\x83\\");
    EXPECT_STREQ(fname, "b");

    char path[TEXT_SIZE];
    JoinPath(path, "C:", "\\a\x83\\", "b", ".c");
    EXPECT_STREQ(path, "C:\\a\x83\\b.c");
    EXPECT_TRUE(EndsInBackslash("\\a\x83\\"));
}
