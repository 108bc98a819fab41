// Stopping and starting Wine's real "Spooler" service, and closing the spooler
// process's window. The service is left in the state it was found in.
#include "inventory/SpoolerControl.h"

#include "tests/support/SpoolerService.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace {

class SpoolerControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        WaitWhileSpoolerPending();
        initial = SpoolerState();
        ASSERT_TRUE(initial == SERVICE_RUNNING || initial == SERVICE_STOPPED)
            << "spooler state " << initial;
    }
    void TearDown() override { EXPECT_TRUE(BringSpoolerTo(initial)); }

    DWORD initial = 0;
};

struct SpoolerCase {
    const char* name;
    DWORD before;
    int (*operation)();
    int expected;
    DWORD after;
};

const SpoolerCase kSpoolerCases[] = {
    {"stop a stopped spooler", SERVICE_STOPPED, StopSpooler, 0, SERVICE_STOPPED},
    {"stop a running spooler", SERVICE_RUNNING, StopSpooler, 1, SERVICE_STOPPED},
    {"start a stopped spooler", SERVICE_STOPPED, StartSpooler, 1, SERVICE_RUNNING},
    {"start a running spooler", SERVICE_RUNNING, StartSpooler, 1, SERVICE_RUNNING},
};

TEST_F(SpoolerControl, StopAndStartAnswerByTheServiceState)
{
    for (const SpoolerCase& c : kSpoolerCases) {
        ASSERT_TRUE(BringSpoolerTo(c.before)) << c.name;
        EXPECT_EQ(c.expected, c.operation()) << c.name;
        EXPECT_TRUE(WaitForSpooler(c.after)) << c.name << ": state " << SpoolerState();
    }
}

LRESULT CALLBACK SpoolProcessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 1);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(SpoolProcessWindow, NoWindowAnswersZeroAtOnce)
{
    ASSERT_EQ(nullptr, FindWindowA("SpoolProcessClass", nullptr));
    DWORD start = GetTickCount();
    EXPECT_EQ(0, CloseSpoolProcessWindow());
    // The pause after a close is 1000 ms; a busy machine may take a while
    // even for the search, so the bound only tells "no pause" from "paused".
    EXPECT_LT(GetTickCount() - start, 900u);
}

TEST(SpoolProcessWindow, AWindowIsClosedAndTheCallPauses)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SpoolProcessProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SpoolProcessClass";
    ASSERT_NE(0, RegisterClassA(&wc));
    HWND window = CreateWindowExA(0, "SpoolProcessClass", "", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);

    DWORD start = GetTickCount();
    EXPECT_EQ(1, CloseSpoolProcessWindow());
    EXPECT_GE(GetTickCount() - start, 950u);
    EXPECT_EQ(1, GetWindowLongPtrA(window, GWLP_USERDATA)) << "no WM_CLOSE arrived";

    DestroyWindow(window);
    UnregisterClassA("SpoolProcessClass", GetModuleHandleA(nullptr));
}

} // namespace
