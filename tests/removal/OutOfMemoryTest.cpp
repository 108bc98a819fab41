// Memory exhaustion inside a timer tick. A std::bad_alloc cannot travel from
// a window procedure through the window manager to the program's entry; the
// tick itself must end the way the program ends on exhausted memory ("out of
// memory" on standard error, exit code 1 through the failed dialog) and must
// not leave its busy flag set.
//
// Allocation failure cannot be produced on demand on a real system, so this
// program replaces operator new with one that fails while a flag is set.
#include "inventory/LoadingDlg.h"
#include "removal/RemoveDlg.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
bool g_failAllocations = false;
} // namespace

void* operator new(std::size_t size)
{
    if (g_failAllocations)
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

// Sends standard error to a file while it lives; Text() reads what came.
class CStderrCapture {
public:
    CStderrCapture()
    {
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        path = std::string(folder) + "oom-stderr.txt";
        std::fflush(stderr);
        saved = _dup(2);
        int file = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
        _dup2(file, 2);
        _close(file);
    }
    ~CStderrCapture()
    {
        Restore();
        DeleteFileA(path.c_str());
    }
    std::string Text()
    {
        Restore();
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[256];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }

private:
    void Restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        _dup2(saved, 2);
        _close(saved);
        saved = -1;
    }
    std::string path;
    int saved = -1;
};

// The dialogs hold common controls (the loading dialog's progress bar).
const bool kControlsReady = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
}();

// Runs the message loop until done() or the time runs out.
template <typename Done>
bool PumpUntil(Done done, DWORD timeout = 30000)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeout)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// The real loading dialog; allocations fail during the tick that finds and
// reads the scripts.
class CStarvedLoadingDlg : public CLoadingDlg {
public:
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        bool starve = message == WM_TIMER && wParam == LOADING_TIMER_ID && step == starvedStep &&
                      !LoadingBusy;
        if (starve)
            ++starvedTicks;
        g_failAllocations = starve;
        INT_PTR result = 0;
        try {
            result = CLoadingDlg::OnMessage(window, message, wParam, lParam);
        } catch (...) {
            g_failAllocations = false;
            escaped = true;
            EndDialog(window, 99);
        }
        g_failAllocations = false;
        return result;
    }
    int starvedStep = 5;
    int starvedTicks = 0;
    bool escaped = false;
};

// An uninstall script beside the program while it lives, so that the tick
// that finds the scripts has one to append.
class CScriptBesideProgram {
public:
    CScriptBesideProgram()
    {
        char module[MAX_PATH];
        GetModuleFileNameA(nullptr, module, sizeof module);
        path = module;
        path = path.substr(0, path.find_last_of('\\') + 1) + "RDSCRIPT.unm";
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        created = file != INVALID_HANDLE_VALUE;
        if (created) {
            const char text[] = "[Unx_Drivers]\r\nORVANTA Test=OT,\r\n";
            DWORD written = 0;
            WriteFile(file, text, sizeof text - 1, &written, nullptr);
            CloseHandle(file);
        }
    }
    ~CScriptBesideProgram()
    {
        if (created)
            DeleteFileA(path.c_str());
    }
    std::string path;
    bool created = false;
};

TEST(OutOfMemory, InTheLoadingTickEndsTheDialogWithItsFailure)
{
    CScriptBesideProgram script;
    ASSERT_TRUE(script.created) << script.path;
    CUninstallData data;
    CStarvedLoadingDlg dlg;
    dlg.data = &data;
    CStderrCapture capture;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_LOADING),
                                     nullptr, DlgProc, reinterpret_cast<LPARAM>(&dlg));
    std::string written = capture.Text();

    EXPECT_FALSE(dlg.escaped) << "the exception left the tick";
    EXPECT_EQ(1, dlg.starvedTicks);
    EXPECT_EQ(0, result) << "the loading dialog ends with its failure, the program with 1";
    EXPECT_EQ(0, LoadingBusy) << "the busy flag stays set";
    EXPECT_EQ("out of memory\n", written);
}

// The real removal view; allocations fail during the tick that builds the plan.
class CStarvedRemoveDlg : public CRemoveDlg {
public:
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        bool tick = message == WM_TIMER && wParam == REMOVAL_TIMER_ID;
        if (tick)
            ++ticks;
        g_failAllocations = tick && starve;
        INT_PTR result = 0;
        try {
            result = CRemoveDlg::OnMessage(window, message, wParam, lParam);
        } catch (...) {
            escaped = true;
        }
        g_failAllocations = false;
        if (tick)
            starve = false;
        return result;
    }
    bool starve = true;
    bool escaped = false;
    int ticks = 0;
};

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(OutOfMemory, InTheRemovalTickStopsThePassAndFreesTheBusyFlag)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OutOfMemoryHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, "OutOfMemoryHost", "", WS_POPUP, 0, 0, 600, 400, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, host) << GetLastError();

    CUninstallData data;
    CStarvedRemoveDlg view;
    view.context.data = &data;
    ASSERT_NE(nullptr, CreateDialogParamA(GetModuleHandleA(nullptr), "IDD_REMOVE", host, DlgProc,
                                          reinterpret_cast<LPARAM>(static_cast<CDlg*>(&view))));
    std::string written;
    {
        CStderrCapture capture;
        view.StartRemoval();
        ASSERT_TRUE(PumpUntil([&] { return view.ticks >= 1; }));
        // The timer is gone: no further tick arrives.
        DWORD start = GetTickCount();
        PumpUntil([&] { return GetTickCount() - start > 1000; });
        written = capture.Text();
    }
    EXPECT_FALSE(view.escaped) << "the exception left the tick";
    EXPECT_EQ(1, view.ticks) << "the timer kept running";
    EXPECT_EQ(0, view.step);
    EXPECT_EQ("out of memory\n", written);

    // The busy flag was cleared: a tick with memory runs the step.
    view.RunRemovalStep(REMOVAL_TIMER_ID);
    EXPECT_EQ(1, view.step);

    DestroyWindow(view.m_hWnd);
    DestroyWindow(host);
}

} // namespace
