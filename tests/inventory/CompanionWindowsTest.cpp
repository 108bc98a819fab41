// Companion programs are told to close by window class: real windows of those
// classes, created here on a thread of their own, receive the messages.
#include "inventory/CompanionWindows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Received {
    HWND window;
    std::string className;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::mutex receivedLock;
std::vector<Received> received;
UINT shutdownMessage = 0;
// The value that the WM_CLOSE handler of the test windows returns.
std::atomic<LRESULT> closeResult{0};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || (shutdownMessage && message == shutdownMessage)) {
        // A program takes a moment to close: a caller that does not wait for
        // the handler sees the record incomplete.
        if (message == WM_CLOSE)
            Sleep(20);
        char className[64] = {};
        GetClassNameA(window, className, sizeof className);
        std::lock_guard<std::mutex> guard(receivedLock);
        received.push_back({window, className, message, wParam, lParam});
        return message == WM_CLOSE ? closeResult.load() : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

const char* const kCompanionClasses[] = {
    "SdStatusWindowClass02", "QRVStatusClass02", "QRVInstallClass02", "ZbridgeWClass02",
    "STATWNDClass",          "ZMsgPopClass02",   "VEILORDLGCLASS02",  "ZPSD02",
};
constexpr char kListenerClass[] = "CompanionTestListener";

void RegisterClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    shutdownMessage = RegisterWindowMessageA("RDShutdown02");
    std::vector<const char*> names(std::begin(kCompanionClasses), std::end(kCompanionClasses));
    names.push_back(kListenerClass);
    for (const char* name : names) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
}

// Hidden top-level windows of the given classes, owned by a thread that pumps
// messages like a separate program would.
class CWindowThread {
public:
    explicit CWindowThread(std::vector<std::string> classes)
    {
        RegisterClasses();
        thread = std::thread([this, classes] {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // create the queue
            for (const std::string& name : classes)
                windows.push_back(CreateWindowExA(0, name.c_str(), name.c_str(), WS_OVERLAPPED,
                                                  0, 0, 10, 10, nullptr, nullptr,
                                                  GetModuleHandleA(nullptr), nullptr));
            {
                std::lock_guard<std::mutex> guard(readyLock);
                threadId = GetCurrentThreadId();
                ready = true;
            }
            readyChanged.notify_all();
            while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
            for (HWND window : windows)
                DestroyWindow(window);
        });
        std::unique_lock<std::mutex> guard(readyLock);
        readyChanged.wait(guard, [this] { return ready; });
    }
    ~CWindowThread()
    {
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        thread.join();
    }

    std::vector<HWND> windows;

private:
    std::thread thread;
    std::mutex readyLock;
    std::condition_variable readyChanged;
    bool ready = false;
    DWORD threadId = 0;
};

class CompanionWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterClasses();
        closeResult = 0;
        std::lock_guard<std::mutex> guard(receivedLock);
        received.clear();
    }

    static std::vector<Received> Snapshot()
    {
        std::lock_guard<std::mutex> guard(receivedLock);
        return received;
    }

    static std::vector<Received> Filter(const std::vector<Received>& all, UINT message)
    {
        std::vector<Received> out;
        for (const Received& r : all)
            if (r.message == message)
                out.push_back(r);
        return out;
    }

    // Waits until `count` shutdown broadcasts have arrived (a busy machine may
    // take seconds to deliver them), or 30 seconds have passed.
    static std::vector<Received> WaitForShutdowns(size_t count)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            std::vector<Received> all = Snapshot();
            if (Filter(all, shutdownMessage).size() >= count || GetTickCount() - start > 30000)
                return all;
            Sleep(10);
        }
    }
};

TEST_F(CompanionWindows, WithNoCompanionRunningOnlyTheShutdownMessageIsBroadcast)
{
    CWindowThread listener({kListenerClass});
    EXPECT_EQ(1, CloseCompanionPrograms());

    std::vector<Received> all = WaitForShutdowns(1);
    EXPECT_TRUE(Filter(all, WM_CLOSE).empty());
    std::vector<Received> shutdowns = Filter(all, shutdownMessage);
    ASSERT_EQ(1u, shutdowns.size());
    EXPECT_EQ(listener.windows[0], shutdowns[0].window);
    EXPECT_EQ(0u, shutdowns[0].wParam);
    EXPECT_EQ(0, shutdowns[0].lParam);
}

TEST_F(CompanionWindows, EveryClassIsClosedInOrderBeforeTheBroadcast)
{
    // Created in reverse order, so that the order of the WM_CLOSE messages
    // cannot come from the z-order of the windows.
    std::vector<std::string> classes(std::rbegin(kCompanionClasses), std::rend(kCompanionClasses));
    CWindowThread companions(classes);

    EXPECT_EQ(1, CloseCompanionPrograms());
    // WM_CLOSE is sent: every program has handled it by the time the call returns.
    std::vector<Received> closes = Filter(Snapshot(), WM_CLOSE);
    ASSERT_EQ(8u, closes.size());
    for (size_t i = 0; i < closes.size(); ++i) {
        EXPECT_EQ(kCompanionClasses[i], closes[i].className) << "position " << i;
        EXPECT_EQ(0u, closes[i].wParam) << closes[i].className;
        EXPECT_EQ(closes[i].className == "ZPSD02" ? 1 : 0, closes[i].lParam)
            << closes[i].className;
    }

    std::vector<Received> all = WaitForShutdowns(8);
    EXPECT_EQ(8u, Filter(all, shutdownMessage).size());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(WM_CLOSE, all[i].message) << "the broadcast came before a WM_CLOSE";
}

TEST_F(CompanionWindows, OnlyTheFirstWindowOfAClassIsAddressed)
{
    CWindowThread companions({"ZPSD02", "ZPSD02"});
    HWND first = FindWindowA("ZPSD02", nullptr);
    ASSERT_NE(nullptr, first);

    CloseCompanionPrograms();
    std::vector<Received> closes = Filter(Snapshot(), WM_CLOSE);
    ASSERT_EQ(1u, closes.size());
    EXPECT_EQ(first, closes[0].window);
    EXPECT_EQ(1, closes[0].lParam);
}

TEST_F(CompanionWindows, CloseCompanionWindowReportsWhetherTheHandlerAccepted)
{
    CWindowThread companions({"QRVStatusClass02"});

    EXPECT_EQ(1, CloseCompanionWindow("QRVStatusClass02", 7, 9));
    std::vector<Received> closes = Filter(Snapshot(), WM_CLOSE);
    ASSERT_EQ(1u, closes.size());
    EXPECT_EQ(7u, closes[0].wParam);
    EXPECT_EQ(9, closes[0].lParam);

    closeResult = 1;
    EXPECT_EQ(0, CloseCompanionWindow("QRVStatusClass02", 0, 0));
    EXPECT_EQ(0, CloseCompanionWindow("NoSuchCompanionClass", 0, 0));
}

} // namespace
