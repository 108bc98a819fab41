// Stopping and starting Wine's real "Spooler" service, and closing the spooler
// process's window. The service is left in the state it was found in.
#include "inventory/SpoolerControl.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace {

DWORD SpoolerState()
{
    DWORD state = 0;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return 0;
    SC_HANDLE service = OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    if (service && QueryServiceStatus(service, &status))
        state = status.dwCurrentState;
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return state;
}

// Waits until the service is no longer starting or stopping.
void WaitWhilePending()
{
    for (int i = 0; i < 200; ++i) {
        DWORD state = SpoolerState();
        if (state == SERVICE_STOPPED || state == SERVICE_RUNNING)
            return;
        Sleep(25);
    }
}

bool WaitForSpooler(DWORD state)
{
    for (int i = 0; i < 200; ++i) {
        if (SpoolerState() == state)
            return true;
        Sleep(25);
    }
    return false;
}

// Puts the service into a state through the service manager directly.
bool BringSpoolerTo(DWORD state)
{
    if (SpoolerState() == state)
        return true;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    if (service) {
        // A service that is still stopping cannot be started yet.
        WaitWhilePending();
        SERVICE_STATUS status = {};
        if (state == SERVICE_RUNNING)
            StartServiceA(service, 0, nullptr);
        else if (SpoolerState() != SERVICE_STOPPED)
            ControlService(service, SERVICE_CONTROL_STOP, &status);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return WaitForSpooler(state);
}

class SpoolerControl : public ::testing::Test {
protected:
    void SetUp() override
    {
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

// Stopping answers 1 only if the service was running, while starting answers 1 even if it already
// runs. Each row sets its own starting state, so rows don't depend on their order.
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
        // The mark is kept in the window itself, and returning here keeps DefWindowProcA from
        // destroying the window before the test reads it.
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
    EXPECT_LT(GetTickCount() - start, 500u);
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
    // This thread owns the window and runs no message loop here. A sent WM_CLOSE reaches
    // SpoolProcessProc directly, but a posted one would stay queued unless the call itself pumped
    // messages.
    EXPECT_EQ(1, CloseSpoolProcessWindow());
    // The 50 ms below the full pause allow for the coarse steps of GetTickCount.
    EXPECT_GE(GetTickCount() - start, 950u);
    EXPECT_EQ(1, GetWindowLongPtrA(window, GWLP_USERDATA)) << "no WM_CLOSE arrived";

    // The window goes first, since a class with a live window cannot be unregistered.
    DestroyWindow(window);
    UnregisterClassA("SpoolProcessClass", GetModuleHandleA(nullptr));
}

} // namespace
