// The end of a removal through drvuninst.exe's windows as a test checks it:
// the message that closes the removal, answered. The checks are gtest
// assertions; where the test goes on afterwards, call it inside
// ASSERT_NO_FATAL_FAILURE so that a failed one still stops the test.
#pragma once

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace drive {

// The restart question came (something waits for the next start) and is
// answered No; the program then ends.
inline void DeclineTheRestart(ProgramRun& app, DWORD timeoutMs)
{
    HWND box = app.NextMessageBox(timeoutMs);
    ASSERT_NE(box, nullptr) << "no message came";
    EXPECT_EQ(MessageBoxText(box), Text(IDS_RESTART_QUESTION));
    ASSERT_EQ("", app.Press(box, IDNO));
    DWORD code = 0;
    EXPECT_TRUE(app.WaitExit(60000, &code)) << "the program did not end after the restart question";
}

// The completion message, whichever of the two came: the removal done
// (answered OK) or the restart question (answered No).
inline void AnswerTheCompletion(ProgramRun& app)
{
    HWND box = app.NextMessageBox(60000);
    ASSERT_NE(nullptr, box) << "no completion message";
    const std::string text = MessageBoxText(box);
    EXPECT_TRUE(text == Text(IDS_REMOVAL_DONE) || text == Text(IDS_RESTART_QUESTION)) << Utf8(text);
    ASSERT_EQ("", app.Press(box, text == Text(IDS_RESTART_QUESTION) ? IDNO : IDOK));
}

} // namespace drive
