// The loading dialog run for real as a modal dialog of this process: the
// steps, the progress bar, the scripts found on disk, the cancel question and
// the second pass when no printer is listed. Message boxes are answered from
// another thread by their text.
#include "inventory/LoadingDlg.h"

#include "resources/resource.h"
#include "tests/support/TempFolder.h"
#include "tests/support/MessageBoxWatcher.h"
#include "tests/support/SpoolerService.h"

#include "ExpectedTexts.h"
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

struct TickRecord {
    int before;   // step when the tick arrived
    int after;    // step when it returned
    int position; // progress bar position when it returned
    DWORD time;   // GetTickCount when it arrived
    int depth;
    DWORD end;    // GetTickCount when it returned    // 1 for a tick that arrived inside another tick
};

// The real loading dialog; every tick of timer 1126 is recorded.
class CRecordingLoadingDlg : public CLoadingDlg {
public:
    static constexpr size_t kTickLimit = 100;
    static constexpr INT_PTR kRanAway = -2;

    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if ((message == UM_LOADING_SLICE || (message == WM_TIMER && wParam == LOADING_SLICE_TIMER_ID)) && stepPending && depth == 0 && !ticks.empty()) {
            // A slice of the step that the last tick began: a tick that comes
            // inside it (a message box) is nested in it, and the tick's record
            // is complete once the step is done.
            ++depth;
            INT_PTR result = CLoadingDlg::OnMessage(window, message, wParam, lParam);
            --depth;
            if (!stepPending) {
                const std::size_t index = lastMainTick;
                ticks[index].after = step;
                ticks[index].position = Position();
                ticks[index].end = GetTickCount();
                EndTick(window, ticks[index]);
            }
            return result;
        }
        // A tick while a step goes on in slices does nothing.
        if (message == WM_TIMER && wParam == LOADING_TIMER_ID && stepPending && depth == 0)
            return CLoadingDlg::OnMessage(window, message, wParam, lParam);
        if (message != WM_TIMER || wParam != LOADING_TIMER_ID) {
            const bool showing = message == WM_SHOWWINDOW && wParam;
            if (showing)
                shownFrom = GetTickCount();
            INT_PTR handled = CLoadingDlg::OnMessage(window, message, wParam, lParam);
            // The timer is set at the end of these: the time they returned is
            // the latest it can have been set.
            if (showing)
                shownUntil = GetTickCount();
            else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
                cancelReturned.push_back(GetTickCount());
            return handled;
        }
        TickRecord record{step, 0, 0, GetTickCount(), depth, 0};
        if (depth > 0)
            ++nestedTicks;
        ++depth;
        INT_PTR result = 0;
        try {
            result = CLoadingDlg::OnMessage(window, message, wParam, lParam);
        } catch (...) {
            // The message dispatcher under Wine swallows an exception leaving
            // a window procedure; note the step so that a test can say so.
            threwAtStep.push_back(record.before);
            --depth;
            throw;
        }
        --depth;
        record.after = step;
        record.position = Position();
        record.end = GetTickCount();
        ticks.push_back(record);
        if (ticks.size() > kTickLimit) {
            // A sequence that does not end fails the test instead of hanging it.
            EndDialog(window, kRanAway);
            return result;
        }
        if (record.depth == 0)
            lastMainTick = ticks.size() - 1;
        // A step that goes on in slices ends its tick in its last slice.
        if (record.depth > 0 || !stepPending)
            EndTick(window, ticks.back());
        return result;
    }

    // The tick's step is done (at once or in its last slice).
    void EndTick(HWND window, const TickRecord& record)
    {
        if (record.depth != 0)
            return;
        if (onTick)
            onTick(record);
        bool cancelled = !cancelAfter.empty() && record.before == cancelAfter.front();
        if (cancelled) {
            cancelAfter.erase(cancelAfter.begin());
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        } else if (fastForward) {
            // The next tick at once; the steps do not depend on the period.
            PostMessageA(window, WM_TIMER, LOADING_TIMER_ID, 0);
        }
    }

    int Position() const
    {
        return static_cast<int>(
            SendDlgItemMessageA(m_hWnd, IDC_LOADING_PROGRESS, PBM_GETPOS, 0, 0));
    }

    INT_PTR Run()
    {
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_LOADING),
                               nullptr, DlgProc,
                               reinterpret_cast<LPARAM>(static_cast<CDlg*>(this)));
    }

    // Ticks that arrived outside any other tick.
    std::vector<TickRecord> MainTicks() const
    {
        std::vector<TickRecord> out;
        for (const TickRecord& t : ticks)
            if (t.depth == 0)
                out.push_back(t);
        return out;
    }

    const TickRecord* AfterStep(int stepRun, int occurrence = 0) const
    {
        for (const TickRecord& t : ticks)
            if (t.depth == 0 && t.before == stepRun && t.after != stepRun && occurrence-- == 0)
                return &t;
        return nullptr;
    }

    std::vector<TickRecord> ticks;
    std::size_t lastMainTick = 0;
    // The step of each tick whose handling ended in an exception.
    std::vector<int> threwAtStep;
    // GetTickCount before and after the dialog was shown (the timer is set
    // in between), and when each Cancel had been handled.
    DWORD shownFrom = 0, shownUntil = 0;
    std::vector<DWORD> cancelReturned;
    // Ticks that arrived inside another; read from other threads.
    std::atomic<int> nestedTicks{0};
    int depth = 0;
    // Cancel is pressed after the tick that ran the first of these steps, then
    // after the next one.
    std::vector<int> cancelAfter;
    bool fastForward = false;
    std::function<void(const TickRecord&)> onTick;
};

std::string DriverDirectory()
{
    char path[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(path), sizeof path,
                               &needed);
    std::string dir = path;
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

std::string ModuleDirectory()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string dir = path;
    return dir.substr(0, dir.rfind('\\') + 1);
}

std::string SystemDirectory()
{
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, sizeof path);
    return std::string(path) + "\\";
}

std::string ScriptText(const std::string& driver, const std::string& prefix,
                       const std::string& file)
{
    return "[UnPrinterDrivers]\r\n" + driver + "," + prefix + ",1\r\n[" + prefix +
           ".Files]\r\n" + file + "\r\n";
}

void WriteFileText(const std::string& path, const std::string& text)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The four folders where the loading looks for "RDSCRIPT.unm". Scripts that
// are already there are set aside for the test and put back afterwards.
class CScriptFolders {
public:
    enum Folder { DRIVER_DIR, DRIVER_SUBDIR_3, MODULE_DIR, SYSTEM_DIR, FOLDER_COUNT };

    CScriptFolders()
    {
        folders[DRIVER_DIR] = DriverDirectory();
        folders[DRIVER_SUBDIR_3] = folders[DRIVER_DIR] + "3\\";
        folders[MODULE_DIR] = ModuleDirectory();
        folders[SYSTEM_DIR] = SystemDirectory();
        createdSubdir = CreateDirectoryA(folders[DRIVER_SUBDIR_3].c_str(), nullptr) != 0;
        for (const std::string& folder : folders) {
            std::string script = folder + "RDSCRIPT.unm";
            if (GetFileAttributesA(script.c_str()) != INVALID_FILE_ATTRIBUTES &&
                MoveFileA(script.c_str(), (script + ".aside").c_str()))
                setAside.push_back(script);
        }
    }
    ~CScriptFolders()
    {
        for (const std::string& script : written)
            DeleteFileA(script.c_str());
        for (const std::string& script : setAside)
            MoveFileA((script + ".aside").c_str(), script.c_str());
        if (createdSubdir)
            RemoveDirectoryA(folders[DRIVER_SUBDIR_3].c_str());
    }
    CScriptFolders(const CScriptFolders&) = delete;
    CScriptFolders& operator=(const CScriptFolders&) = delete;

    std::string Place(Folder folder, const std::string& text)
    {
        std::string script = folders[folder] + "RDSCRIPT.unm";
        WriteFileText(script, text);
        written.push_back(script);
        return script;
    }

    std::string folders[FOLDER_COUNT];

private:
    bool createdSubdir = false;
    std::vector<std::string> setAside;
    std::vector<std::string> written;
};

const std::string& CancelQuestion()
{
    static const std::string text = testworld::ExpectedText(IDS_CANCEL_QUESTION);
    return text;
}
const std::string& NoScriptsWarning()
{
    static const std::string text = testworld::ExpectedText(IDS_NO_SCRIPTS);
    return text;
}

class LoadingSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        WaitWhileSpoolerPending();
        spoolerState = SpoolerState();
        // Process-wide state a failed test may have left behind.
        LoadingBusy = 0;
        LoadingPauseDone = 0;
        LoadingListingAttempts = 0;
        dlg.data = &data;
        dlg.switches.clear();
    }
    void TearDown() override { EXPECT_TRUE(BringSpoolerTo(spoolerState)); }

    DWORD spoolerState = 0;
    CUninstallData data;
    CRecordingLoadingDlg dlg;
    CScriptFolders scripts;
};

struct ProgressCase {
    const char* name;
    int foundScripts; // placed in the first n of the four folders
    int listedScripts; // real scripts already in the list before the search
    int stepSize;
    int afterStep5, afterStep6, afterStep7;
};

// The bar starts at 1 stepping by 2, two steps per tick; step 5 sets 20 and a
// step size of 10 divided by the number of scripts (10 when none).
const ProgressCase kProgressCases[] = {
    {"no script", 0, 0, 10, 30, 50, 70},
    {"one script", 1, 0, 10, 30, 50, 70},
    {"four scripts", 4, 0, 2, 22, 26, 30},
    {"eleven scripts", 4, 7, 0, 20, 20, 20},
};

TEST_F(LoadingSequence, ProgressFollowsTheNumberOfScriptsFound)
{
    for (const ProgressCase& c : kProgressCases) {
        SCOPED_TRACE(c.name);
        CScriptFolders folders;
        TempFolder extra;
        CUninstallData caseData;
        CRecordingLoadingDlg caseDlg;
        caseDlg.data = &caseData;
        for (int i = 0; i < c.foundScripts; ++i)
            folders.Place(static_cast<CScriptFolders::Folder>(i),
                          ScriptText("Found Driver " + std::to_string(i), "F" + std::to_string(i),
                                     "found" + std::to_string(i) + ".dll"));
        for (int i = 0; i < c.listedScripts; ++i)
            caseDlg.foundScripts.push_back(
                extra.Write("listed" + std::to_string(i) + ".unm",
                            ScriptText("Listed Driver " + std::to_string(i),
                                       "L" + std::to_string(i),
                                       "listed" + std::to_string(i) + ".dll")));
        caseDlg.fastForward = true;
        caseDlg.cancelAfter = {7};

        CMessageBoxWatcher watcher(
            CMessageBoxWatcher::ByText({{CancelQuestion(), IDYES}, {NoScriptsWarning(), IDOK}}));
        EXPECT_EQ(0, caseDlg.Run());

        const TickRecord* step0 = caseDlg.AfterStep(0);
        ASSERT_NE(nullptr, step0);
        EXPECT_EQ(5, step0->position);
        const TickRecord* step5 = caseDlg.AfterStep(5);
        const TickRecord* step6 = caseDlg.AfterStep(6);
        const TickRecord* step7 = caseDlg.AfterStep(7);
        ASSERT_TRUE(step5 && step6 && step7);
        EXPECT_EQ(c.afterStep5, step5->position);
        EXPECT_EQ(c.afterStep6, step6->position);
        EXPECT_EQ(c.afterStep7, step7->position);
        EXPECT_EQ(nullptr, caseDlg.AfterStep(8)) << "the listing ran after Cancel";

        size_t total = static_cast<size_t>(c.foundScripts + c.listedScripts);
        EXPECT_EQ(total, caseDlg.foundScripts.size());
        EXPECT_EQ(total, caseData.profiles.size()) << "every script found is loaded";
        std::vector<std::string> expectedBoxes;
        if (total == 0)
            expectedBoxes.push_back(NoScriptsWarning());
        expectedBoxes.push_back(CancelQuestion());
        EXPECT_EQ(expectedBoxes, watcher.Seen());
    }
}

// What a search that found too little saw: the list, the ticks, whether a
// tick ended in an exception, whether each placed file is there and what the
// driver directory and current directory are now.
std::string SearchReport(const CRecordingLoadingDlg& run, const CScriptFolders& places)
{
    std::string out = "found:";
    for (const std::string& path : run.foundScripts)
        out += "\n  " + path;
    out += "\nticks (before>after depth):";
    for (const TickRecord& t : run.ticks)
        out += " " + std::to_string(t.before) + ">" + std::to_string(t.after) + "/" +
               std::to_string(t.depth);
    out += "\nexception at steps:";
    for (int stepRun : run.threwAtStep)
        out += " " + std::to_string(stepRun);
    out += "\nLoadingBusy=" + std::to_string(LoadingBusy);
    for (const std::string& folder : places.folders) {
        std::string script = folder + "RDSCRIPT.unm";
        out += "\n" + script +
               (GetFileAttributesA(script.c_str()) != INVALID_FILE_ATTRIBUTES ? " exists"
                                                                               : " missing");
    }
    char path[MAX_PATH] = {};
    DWORD needed = 0;
    SetLastError(0);
    BOOL resolved = GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(path),
                                               sizeof path, &needed);
    out += "\ndriver directory now: " + std::string(resolved ? path : "(failed, error ") +
           (resolved ? "" : std::to_string(GetLastError()) + ")");
    GetCurrentDirectoryA(sizeof path, path);
    out += "\ncurrent directory now: " + std::string(path);
    return out;
}

TEST_F(LoadingSequence, ScriptsAreFoundInTheFourFoldersSortedAndOnce)
{
    for (int f = 0; f < CScriptFolders::FOLDER_COUNT; ++f)
        scripts.Place(static_cast<CScriptFolders::Folder>(f),
                      ScriptText("Driver " + std::to_string(f), "P" + std::to_string(f),
                                 "d" + std::to_string(f) + ".dll"));
    // A path listed before the search is not kept twice.
    dlg.foundScripts.push_back(scripts.folders[CScriptFolders::MODULE_DIR] + "rdscript.UNM");
    dlg.fastForward = true;
    dlg.cancelAfter = {5};
    CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({{CancelQuestion(), IDYES}}));
    EXPECT_EQ(0, dlg.Run());

    std::vector<std::string> expected;
    for (const std::string& folder : scripts.folders)
        expected.push_back(folder + "RDSCRIPT.unm");
    SortUnique(expected);
    ASSERT_EQ(4u, dlg.foundScripts.size()) << SearchReport(dlg, scripts);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(EqualNoCase(expected[i], dlg.foundScripts[i]))
            << expected[i] << " / " << dlg.foundScripts[i];
}

TEST_F(LoadingSequence, InitialisationSetsTextsAndTheBar)
{
    dlg.cancelAfter = {0};
    HWND dialogSeen = nullptr;
    std::string title, message;
    int low = -1, high = -1, hidden = -1;
    CMessageBoxWatcher watcher([&](HWND, const std::string&) {
        // The loading dialog is open while its question is shown.
        dialogSeen = dlg.m_hWnd;
        char text[512] = {};
        GetWindowTextA(dlg.m_hWnd, text, sizeof text);
        title = text;
        GetDlgItemTextA(dlg.m_hWnd, IDC_LOADING_TEXT, text, sizeof text);
        message = text;
        PBRANGE range = {};
        SendDlgItemMessageA(dlg.m_hWnd, IDC_LOADING_PROGRESS, PBM_GETRANGE, 0,
                            reinterpret_cast<LPARAM>(&range));
        low = range.iLow;
        high = range.iHigh;
        hidden = IsWindowVisible(GetDlgItem(dlg.m_hWnd, IDC_LOADING_LINE)) ? 0 : 1;
        return IDYES;
    });
    EXPECT_EQ(0, dlg.Run());
    ASSERT_NE(nullptr, dialogSeen);
    EXPECT_EQ(Ansi("プリンタのアンインストールを読込み中..."), title);
    EXPECT_EQ(Ansi("アンインストール用のデータベースを作成しています。\n"
                   "これにはしばらく時間がかかることがあります。"),
              message);
    EXPECT_EQ(0, low);
    EXPECT_EQ(99, high);
    EXPECT_EQ(1, hidden);
}

TEST_F(LoadingSequence, CancelAnsweredNoGoesOnFromTheSameStepEvery200ms)
{
    scripts.Place(CScriptFolders::MODULE_DIR, ScriptText("Driver A", "A", "a.dll"));
    dlg.cancelAfter = {1, 6};
    int defaultButton = 0;
    int questions = 0;
    std::atomic<DWORD> answeredNo{0}; // before the timer is set again
    CMessageBoxWatcher watcher([&](HWND box, const std::string& text) {
        if (text != CancelQuestion())
            return IDOK;
        ++questions;
        for (int id : {IDYES, IDNO})
            if ((GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
                defaultButton = id;
        if (questions != 1)
            return IDYES;
        answeredNo = GetTickCount();
        return IDNO;
    });
    EXPECT_EQ(0, dlg.Run());
    EXPECT_EQ(2, questions);
    EXPECT_EQ(IDNO, defaultButton) << "No is the preselected button";

    std::vector<TickRecord> ticks = dlg.MainTicks();
    // Steps 0 and 1 at 300 ms, then the question; step 2 is the next to run,
    // and the pause of step 3 keeps one extra tick.
    std::vector<int> expected = {0, 1, 2, 3, 3, 4, 5, 6};
    std::vector<int> steps;
    for (const TickRecord& t : ticks)
        steps.push_back(t.before);
    ASSERT_EQ(expected, steps);
    // The periods, measured so that a busy machine cannot break them. A timer
    // never ticks early: the n-th tick after it was set comes at least n
    // periods later, under any load. A late tick only makes a wait longer, so
    // the shortest of these waits shows the period unless every one came
    // late: from setting the timer to its first tick, and from one tick to the
    // next where the earlier tick was short (a long step, such as stopping the
    // spooler, lets the next tick come as soon as it ends).
    ASSERT_EQ(2u, dlg.cancelReturned.size());
    ASSERT_NE(0u, dlg.shownFrom);
    ASSERT_NE(0u, answeredNo.load());
    constexpr DWORD kClockSlack = 20; // GetTickCount steps
    constexpr DWORD kLateSlack = 60;
    auto shortestWait = [&](DWORD setUntil, size_t first, size_t last) {
        DWORD shortest = ticks[first].time - setUntil;
        for (size_t i = first + 1; i <= last; ++i)
            if (ticks[i - 1].end - ticks[i - 1].time < 100)
                shortest = std::min(shortest, ticks[i].time - ticks[i - 1].time);
        return shortest;
    };
    // 300 ms from showing the dialog.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_GE(ticks[i].time - dlg.shownFrom + kClockSlack, (i + 1) * LOADING_TIMER_PERIOD)
            << "tick " << i;
    EXPECT_LE(shortestWait(dlg.shownUntil, 0, 1), LOADING_TIMER_PERIOD + kLateSlack);
    // 200 ms after No.
    const DWORD resumedFrom = answeredNo, resumedUntil = dlg.cancelReturned[0];
    ASSERT_GE(ticks[2].time, resumedUntil) << "a tick came before the timer was set again";
    for (size_t i = 2; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].time - resumedFrom + kClockSlack, (i - 1) * 200u) << "tick " << i;
    EXPECT_LE(shortestWait(resumedUntil, 2, ticks.size() - 1), 200u + kLateSlack);
}

TEST_F(LoadingSequence, TicksDuringAMessageBoxOfAStepDoNothing)
{
    // No script anywhere: step 5 shows its warning, and ticks go on arriving.
    int boxesWhileOpen = 0;
    bool held = false;
    CMessageBoxWatcher watcher([&](HWND, const std::string& text) {
        if (text == NoScriptsWarning() && !held) {
            held = true;
            // Hold the box until two ticks have come in while it is open.
            const DWORD start = GetTickCount();
            while (dlg.nestedTicks < 2 && GetTickCount() - start < 30000)
                Sleep(20);
            boxesWhileOpen = CountMessageBoxes(NoScriptsWarning());
            return IDOK;
        }
        return IDYES;
    });
    dlg.cancelAfter = {6};
    EXPECT_EQ(0, dlg.Run());

    EXPECT_EQ(1, boxesWhileOpen);
    EXPECT_EQ((std::vector<std::string>{NoScriptsWarning(), CancelQuestion()}), watcher.Seen());
    int nested = 0;
    int positionDuringBox = -1;
    for (const TickRecord& t : dlg.ticks) {
        if (t.depth == 0)
            continue;
        ++nested;
        EXPECT_EQ(5, t.before);
        EXPECT_EQ(5, t.after);
        if (positionDuringBox < 0)
            positionDuringBox = t.position;
        EXPECT_EQ(positionDuringBox, t.position) << "a nested tick moved the bar";
    }
    EXPECT_GE(nested, 2);
    ASSERT_NE(nullptr, dlg.AfterStep(6));
}

TEST_F(LoadingSequence, WithNoPrintersTheStepsRunOnceMoreThenEndWithOne)
{
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed,
                  &count);
    ASSERT_EQ(0u, needed) << "this case needs a prefix without printers";

    scripts.Place(CScriptFolders::MODULE_DIR, ScriptText("Driver A", "A", "a.dll"));
    dlg.fastForward = true;
    CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({}));
    EXPECT_EQ(1, dlg.Run());
    EXPECT_TRUE(watcher.Seen().empty());

    std::vector<int> steps;
    for (const TickRecord& t : dlg.MainTicks())
        steps.push_back(t.before);
    // The first pass keeps the spooler pause; the second skips the
    // administrator test and the pause.
    std::vector<int> expected = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(expected, steps);

    const TickRecord* firstListing = dlg.AfterStep(8, 0);
    const TickRecord* secondListing = dlg.AfterStep(8, 1);
    ASSERT_TRUE(firstListing && secondListing);
    EXPECT_EQ(1, firstListing->after);
    EXPECT_EQ(15, firstListing->position); // back to 5, then one step of 10
    EXPECT_EQ(9, secondListing->after);
    ASSERT_NE(nullptr, dlg.AfterStep(9));
    EXPECT_EQ(96, dlg.AfterStep(9)->position);
    EXPECT_EQ(97, dlg.AfterStep(10)->position);
    EXPECT_EQ(11, dlg.step);
    EXPECT_EQ(2, LoadingListingAttempts);
    EXPECT_EQ(1u, data.profiles.size()) << "the script loaded twice is registered once";
}

struct VeilorCase {
    const char* name;
    bool unveilorSwitch;
    TextList files;
    TextList drivers;
};

const VeilorCase kVeilorCases[] = {
    {"without UNVEILOR the masking program is no candidate", false, {"other.dll"}, {"Other Driver"}},
    {"with UNVEILOR only the masking program is", true, {"VEILOR32.EXE"}, {"Veilor"}},
};

TEST_F(LoadingSequence, TheMaskingProgramsProfileFollowsTheUnveilorSwitch)
{
    scripts.Place(CScriptFolders::MODULE_DIR, "[UnPrinterDrivers]\r\n"
                                              "Veilor,VEIL,1\r\n"
                                              "Other Driver,OTH,1\r\n"
                                              "[VEIL.Files]\r\nVEILOR32.EXE\r\n"
                                              "[OTH.Files]\r\nother.dll\r\n");
    for (const VeilorCase& c : kVeilorCases) {
        SCOPED_TRACE(c.name);
        CUninstallData caseData;
        CRecordingLoadingDlg caseDlg;
        caseDlg.data = &caseData;
        if (c.unveilorSwitch)
            caseDlg.switches.push_back({"UNVEILOR"});
        caseDlg.fastForward = true;
        caseDlg.cancelAfter = {7};
        CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({{CancelQuestion(), IDYES}}));
        EXPECT_EQ(0, caseDlg.Run());
        EXPECT_EQ(c.files, caseData.candidates.Files);
        EXPECT_EQ(c.drivers, caseData.candidates.Drivers);
    }
}

} // namespace

namespace {

const std::string& SpoolerUnstable()
{
    static const std::string text = testworld::ExpectedText(IDS_SPOOLER_UNSTABLE);
    return text;
}
const std::string& NotAnAdministrator()
{
    static const std::string text = testworld::ExpectedText(IDS_NO_ADMINISTRATOR);
    return text;
}

// Sets the start type of the spooler service; the previous one is put back
// when the object goes.
class CSpoolerStartType {
public:
    explicit CSpoolerStartType(DWORD startType)
    {
        manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        service = manager ? OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS) : nullptr;
        if (!service)
            return;
        char buffer[8192];
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
        DWORD needed = 0;
        if (!QueryServiceConfigA(service, config, sizeof buffer, &needed))
            return;
        previous = config->dwStartType;
        changed = ChangeServiceConfigA(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr) != 0;
    }
    ~CSpoolerStartType()
    {
        if (changed)
            ChangeServiceConfigA(service, SERVICE_NO_CHANGE, previous, SERVICE_NO_CHANGE, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
    }
    CSpoolerStartType(const CSpoolerStartType&) = delete;
    CSpoolerStartType& operator=(const CSpoolerStartType&) = delete;

    bool changed = false;

private:
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    DWORD previous = 0;
};

TEST_F(LoadingSequence, ASpoolerThatCannotStartEndsTheLoading)
{
    ASSERT_TRUE(BringSpoolerTo(SERVICE_STOPPED));
    CSpoolerStartType disabled(SERVICE_DISABLED);
    ASSERT_TRUE(disabled.changed);
    bool okOnly = false;
    dlg.fastForward = true;
    CMessageBoxWatcher watcher([&](HWND box, const std::string&) {
        okOnly = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDYES) && !GetDlgItem(box, IDNO);
        return IDOK;
    });
    EXPECT_EQ(0, dlg.Run());
    EXPECT_EQ(std::vector<std::string>{SpoolerUnstable()}, watcher.Seen());
    EXPECT_TRUE(okOnly);
    ASSERT_FALSE(dlg.MainTicks().empty());
    EXPECT_EQ(4, dlg.MainTicks().back().before) << "the sequence went past the spooler start";
}

// Runs the sequence's step with the dialog's slice limit, call after call,
// while it stays pending (30 s at most): how many calls, the longest of them
// and the whole time.
struct PendingCalls {
    int calls = 0;
    DWORD longest = 0;
    DWORD took = 0;
};

PendingCalls RunWhilePending(CLoadingSequence& sequence)
{
    PendingCalls run;
    const DWORD start = GetTickCount();
    do {
        sequence.sliceUntil = GetTickCount64() + 50;
        const DWORD before = GetTickCount();
        EXPECT_EQ(0u, sequence.RunStep());
        run.longest = std::max(run.longest, GetTickCount() - before);
        ++run.calls;
    } while (sequence.stepPending && GetTickCount() - start < 30000);
    run.took = GetTickCount() - start;
    return run;
}

// With a slice limit (the dialog's), step 4 starts the spooler on a thread of
// its own: each call waits for it a moment and returns, the step pending,
// until the start is over; the window's thread is never held for the start.
TEST_F(LoadingSequence, TheSpoolerStartsOnAThreadWhileEachCallReturnsAtOnce)
{
    ASSERT_TRUE(BringSpoolerTo(SERVICE_STOPPED));
    CLoadingSequence sequence;
    sequence.step = 4;
    const PendingCalls run = RunWhilePending(sequence);
    EXPECT_FALSE(sequence.stepPending);
    EXPECT_EQ(5, sequence.step);
    EXPECT_GE(run.calls, 2) << "the start was waited for in one call";
    EXPECT_LT(run.longest, 45u) << "a call waited " << run.longest << " ms";
    WaitWhileSpoolerPending();
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), SpoolerState());
}

// With a slice limit, step 8's enumeration runs on a thread of its own: on a
// machine without printers it asks the spooler again three times, two seconds
// apart, and each call still returns at once, the step pending, until the
// listing is over and the sequence goes back to its start.
TEST_F(LoadingSequence, TheListingsRetriesWaitOnAThreadWhileEachCallReturnsAtOnce)
{
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    ASSERT_EQ(0u, needed) << "this case needs a prefix without printers";

    CLoadingSequence sequence;
    sequence.data = &data;
    sequence.step = 8;
    const PendingCalls run = RunWhilePending(sequence);
    EXPECT_FALSE(sequence.stepPending);
    EXPECT_EQ(1, sequence.step) << "an empty first listing goes back to the start";
    EXPECT_EQ(1, LoadingListingAttempts);
    EXPECT_GE(run.took, 5900u) << "the three pauses of the retries were not kept";
    EXPECT_GE(run.calls, 100) << "the listing was waited for in a few calls";
    // Each call waits for the thread 20 ms at most; a loaded machine may
    // take longer to come back, never the retries' seconds.
    EXPECT_LT(run.longest, 500u) << "a call waited " << run.longest << " ms";
    EXPECT_TRUE(data.printers.empty());
}

// The cases that need a process of their own (another token, another Windows
// version) run this program again with one of the child tests below.
const char kChildFlag[] = "LOADING_TEST_CHILD";

struct ChildResult {
    DWORD exitCode = 0xFFFFFFFF;
    bool started = false;
};

// Runs one disabled test of this program in a child process, pumping this
// thread's messages meanwhile (the child may address windows of this process).
ChildResult RunChildTest(const char* test, HANDLE token = nullptr)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string line = std::string("\"") + exe + "\" --gtest_also_run_disabled_tests" +
                       " --gtest_filter=LoadingChild.DISABLED_" + test;
    SetEnvironmentVariableA(kChildFlag, "1");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    ChildResult result;
    result.started =
        token ? CreateProcessAsUserA(token, nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &process) != 0
              : CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process) != 0;
    SetEnvironmentVariableA(kChildFlag, nullptr);
    if (!result.started)
        return result;
    CloseHandle(process.hThread);
    DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) !=
               WAIT_OBJECT_0 &&
           GetTickCount() - start < 60000) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hProcess);
    return result;
}

bool IsChild()
{
    char value[8] = {};
    return GetEnvironmentVariableA(kChildFlag, value, sizeof value) > 0;
}

// The process token with the Administrators group for deny checks only, as
// an administrator holds it without elevation.
class CRestrictedToken {
public:
    CRestrictedToken()
    {
        HANDLE process = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(),
                              TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY, &process))
            return;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                     0, 0, 0, 0, 0, 0, &admins)) {
            SID_AND_ATTRIBUTES disable = {admins, 0};
            CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &token);
            FreeSid(admins);
        }
        CloseHandle(process);
    }
    ~CRestrictedToken()
    {
        if (token)
            CloseHandle(token);
    }
    CRestrictedToken(const CRestrictedToken&) = delete;
    CRestrictedToken& operator=(const CRestrictedToken&) = delete;

    HANDLE token = nullptr;
};

int companionCloses = 0;
LRESULT CALLBACK CompanionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ++companionCloses;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(LoadingOutsideTheTestProcess, AUserWithoutAdministratorRightsIsStoppedFirst)
{
    // A companion program that must not be told anything.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CompanionProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SdStatusWindowClass02";
    RegisterClassA(&wc);
    HWND companion = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10,
                                     nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, companion);
    companionCloses = 0;

    CRestrictedToken restricted;
    ASSERT_NE(nullptr, restricted.token);
    ChildResult child = RunChildTest("NotAnAdministrator", restricted.token);
    DestroyWindow(companion);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
    ASSERT_TRUE(child.started) << GetLastError();
    EXPECT_EQ(0u, child.exitCode) << "the child's checks failed";
    EXPECT_EQ(0, companionCloses);
}

TEST(LoadingChild, DISABLED_NotAnAdministrator)
{
    ASSERT_TRUE(IsChild());
    CUninstallData data;
    CRecordingLoadingDlg dlg;
    dlg.data = &data;
    dlg.fastForward = true;
    CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({}));
    EXPECT_EQ(0, dlg.Run());
    EXPECT_EQ(std::vector<std::string>{NotAnAdministrator()}, watcher.Seen());
    ASSERT_EQ(1u, dlg.MainTicks().size());
    EXPECT_EQ(0, dlg.MainTicks()[0].before);
}

// A per-program Windows version for this test program, removed when the
// object goes (with AppDefaults itself when this created it).
class CProgramVersion {
public:
    explicit CProgramVersion(const char* version)
    {
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        std::string name = exe;
        name = name.substr(name.rfind('\\') + 1);
        HKEY existing = nullptr;
        createdAppDefaults = RegOpenKeyExA(HKEY_CURRENT_USER, kAppDefaults, 0, KEY_READ,
                                           &existing) != ERROR_SUCCESS;
        if (existing)
            RegCloseKey(existing);
        programKey = std::string(kAppDefaults) + "\\" + name;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, programKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        set = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                             static_cast<DWORD>(strlen(version) + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~CProgramVersion()
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, programKey.c_str());
        if (createdAppDefaults)
            RegDeleteKeyA(HKEY_CURRENT_USER, kAppDefaults);
    }
    CProgramVersion(const CProgramVersion&) = delete;
    CProgramVersion& operator=(const CProgramVersion&) = delete;

    bool set = false;

private:
    static constexpr const char* kAppDefaults = "Software\\Wine\\AppDefaults";
    std::string programKey;
    bool createdAppDefaults = false;
};

TEST(LoadingOutsideTheTestProcess, OnWindows98TheSpoolerIsNeitherStoppedNorStarted)
{
    WaitWhileSpoolerPending();
    DWORD initial = SpoolerState();
    ASSERT_TRUE(BringSpoolerTo(SERVICE_RUNNING));
    ChildResult child;
    {
        CProgramVersion win98("win98");
        ASSERT_TRUE(win98.set);
        child = RunChildTest("OnWindows98");
    }
    EXPECT_TRUE(BringSpoolerTo(initial));
    ASSERT_TRUE(child.started);
    EXPECT_EQ(0u, child.exitCode) << "the child's checks failed";
}

TEST(LoadingChild, DISABLED_OnWindows98)
{
    ASSERT_TRUE(IsChild());
    CUninstallData data;
    CRecordingLoadingDlg dlg;
    ASSERT_EQ(OS_WIN98, dlg.platform.GetKind());
    dlg.data = &data;
    dlg.fastForward = true;
    // The spooler runs when step 2 comes and is stopped when step 4 comes:
    // neither step may change it.
    DWORD afterStep2 = 0, afterStep4 = 0;
    dlg.onTick = [&](const TickRecord& t) {
        if (t.before == 2) {
            afterStep2 = SpoolerState();
            BringSpoolerTo(SERVICE_STOPPED);
        } else if (t.before == 4) {
            Sleep(200);
            afterStep4 = SpoolerState();
        }
    };
    dlg.cancelAfter = {5};
    CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({{CancelQuestion(), IDYES}}));
    EXPECT_EQ(0, dlg.Run());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), afterStep2);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), afterStep4);
}

} // namespace
