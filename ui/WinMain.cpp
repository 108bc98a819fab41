// Application entry of drvuninst: one running instance, the main window, its
// result as the exit code.
#include "env/BenchTrace.h"
#include "env/PathRecordException.h"
#include "inventory/RemovalLock.h"
#include "resources/resource.h"
#include "scripts/TextUtil.h"
#include "ui/MainDlg.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {


bool SystemLeadByte(unsigned char b)
{
    return IsDBCSLeadByte(b) != 0;
}

// An instance that is already running is brought to the front; the second
// process then ends with exit code 0.
void ActivateRunningInstance()
{
    HWND running = FindWindowA(kMainWindowClass, nullptr);
    if (!running)
        return;
    ShowWindow(running, SW_SHOWDEFAULT);
    BringWindowToTop(running);
    SetForegroundWindow(running);
    throw 0;
}

// When another removal holds the machine's removal lock (the console runner,
// or a window of another session), the window says so and the process ends
// with ERROR_INSTALL_ALREADY_RUNNING before it changes anything.
void TakeRemovalLock(HINSTANCE instance, CRemovalLock& lock)
{
    if (lock.Acquire())
        return;
    CResText texts;
    texts.SetModule(instance);
    const std::string text = texts.GetText(IDS_ANOTHER_REMOVAL_RUNS);
    ShowMessage(nullptr, text.c_str(), texts.GetText(IDS_CAPTION), MB_OK | MB_ICONSTOP);
    throw static_cast<int>(ERROR_INSTALL_ALREADY_RUNNING);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    SetLeadByteTest(SystemLeadByte);

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    try {
        ActivateRunningInstance();
        CRemovalLock lock;
        TakeRemovalLock(instance, lock);
        std::unique_ptr<MainDlg> main = std::make_unique<MainDlg>();
        RegisterMainWindowClass(instance);
        BenchTraceMessageGaps();
        INT_PTR result = DialogBoxParamA(instance, "IDD_MAIN_NOBMP", nullptr, DlgProc,
                                         reinterpret_cast<LPARAM>(main.get()));
        main.reset();
        return static_cast<int>(result);
    } catch (int code) {
        return code;
    } catch (const CFileSpecException& e) {
        // A folder the program needs could not be determined.
        return e.code;
    } catch (const std::bad_alloc&) {
        std::fputs("out of memory\n", stderr);
        return 1;
    }
}
