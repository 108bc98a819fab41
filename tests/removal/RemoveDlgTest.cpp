// The removal view run for real as a child dialog of a test window: its
// eighteen steps, the checklist rows (bold text and the state image actually
// drawn), the companion wait, the completion messages and what is posted to
// the parent. Message boxes are answered from another thread by their text.
#include "removal/RemoveDlg.h"

#include "resources/resource.h"
#include "tests/support/MessageBoxWatcher.h"
#include "tests/support/ServiceManagerHeld.h"
#include "tests/support/SpoolerService.h"
#include "ui/Messages.h"

#include "ExpectedTexts.h"
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <winspool.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int NO_ROW = -1;
constexpr int SEVERAL_ROWS = -2;
constexpr int NOT_DRAWN = -1;
constexpr int UNKNOWN_IMAGE = -2;

using RowImages = std::array<int, PROGRESS_ROW_COUNT>;

struct TickRecord {
    int before;
    int after;
    int boldRow;      // row whose text has the bold font
    RowImages drawn;  // image last drawn into each icon control
    int depth;
};

// Which of the three state images a 16 by 16 drawing on white shows.
int ClassifyImage(HDC dc)
{
    int grey = 0, green = 0, red = 0, other = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == RGB(255, 255, 255))
                continue;
            if (c == RGB(128, 128, 128))
                ++grey;
            else if (c == RGB(0, 160, 0))
                ++green;
            else if (c == RGB(220, 0, 0))
                ++red;
            else
                ++other; // magenta would mean the transparency was lost
        }
    if (other || grey + green + red == 0)
        return UNKNOWN_IMAGE;
    if (grey && !green && !red)
        return ROW_PENDING;
    if (green && !grey && !red)
        return ROW_DONE;
    if (red && !grey && !green)
        return ROW_CURRENT;
    return UNKNOWN_IMAGE;
}

// Draws what the view draws into an icon control into a white bitmap instead,
// and tells which image it was.
struct CapturedDrawing {
    int image = NOT_DRAWN;
    INT_PTR result = 0;
};

template <typename Draw>
CapturedDrawing Capture(Draw draw)
{
    CapturedDrawing captured;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, 16, 16};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    captured.result = draw(memory);
    captured.image = ClassifyImage(memory);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return captured;
}

// The real removal view; records every tick of timer 1130 and the images its
// icon controls receive.
class CRecordingRemoveDlg : public CRemoveDlg {
public:
    CRecordingRemoveDlg() { drawn.fill(NOT_DRAWN); }

    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CTLCOLORSTATIC) {
            int row = RowOfIconControl(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            if (row >= 0) {
                CapturedDrawing captured = Capture([&](HDC memory) {
                    return CRemoveDlg::OnMessage(window, message,
                                                 reinterpret_cast<WPARAM>(memory), lParam);
                });
                drawn[row] = captured.image;
                return captured.result;
            }
        }
        if ((message == UM_REMOVAL_SLICE || (message == WM_TIMER && wParam == REMOVAL_SLICE_TIMER_ID)) && slicePending && depth == 0 && !ticks.empty()) {
            // A slice of the step that the last tick began: the tick's record
            // is complete once the step is done.
            INT_PTR result = CRemoveDlg::OnMessage(window, message, wParam, lParam);
            if (!slicePending)
                EndTick(window, ticks.back());
            return result;
        }
        if (message != WM_TIMER || wParam != REMOVAL_TIMER_ID)
            return CRemoveDlg::OnMessage(window, message, wParam, lParam);
        // A tick while a step goes on in slices does nothing.
        if (slicePending)
            return CRemoveDlg::OnMessage(window, message, wParam, lParam);

        TickRecord record{step, 0, NO_ROW, {}, depth};
        ++depth;
        INT_PTR result = CRemoveDlg::OnMessage(window, message, wParam, lParam);
        --depth;
        ticks.push_back(record);
        if (record.depth > 0)
            ++nestedTicks;
        if (record.depth > 0 || !slicePending)
            EndTick(window, ticks.back());
        return result;
    }

    // The tick's step is done (at once or in its last slice).
    void EndTick(HWND window, TickRecord& record)
    {
        record.after = step;
        record.boldRow = BoldRow();
        record.drawn = drawn;
        if (record.depth == 0) {
            if (onTick)
                onTick(record);
            if (fastForward && step < LAST_REMOVAL_STEP)
                PostMessageA(window, WM_TIMER, REMOVAL_TIMER_ID, 0);
        }
    }

    int BoldRow() const
    {
        int bold = NO_ROW;
        for (int row = 0; row < PROGRESS_ROW_COUNT; ++row) {
            HFONT font = reinterpret_cast<HFONT>(
                SendDlgItemMessageA(m_hWnd, RowTextId(row), WM_GETFONT, 0, 0));
            if (font == boldFont)
                bold = bold == NO_ROW ? row : SEVERAL_ROWS;
        }
        return bold;
    }

    std::vector<TickRecord> MainTicks() const
    {
        std::vector<TickRecord> out;
        for (const TickRecord& t : ticks)
            if (t.depth == 0)
                out.push_back(t);
        return out;
    }

    std::vector<TickRecord> ticks;
    // Ticks handled inside another; read from other threads.
    std::atomic<int> nestedTicks{0};
    RowImages drawn;
    int depth = 0;
    bool fastForward = true;
    std::function<void(const TickRecord&)> onTick;
};

// The images a repaint with that row current draws; NO_ROW: all done.
RowImages ImagesFor(int currentRow)
{
    RowImages images;
    for (int row = 0; row < PROGRESS_ROW_COUNT; ++row)
        images[row] = currentRow == NO_ROW || row < currentRow ? ROW_DONE
                      : row == currentRow                       ? ROW_CURRENT
                                                                : ROW_PENDING;
    return images;
}

// The row shown as current after each step, STEP_PASS_START to
// STEP_PASS_COMPLETE.
const int kRowAfterStep[] = {1, 1, 2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 7, 8, 8, NO_ROW, NO_ROW, NO_ROW};

struct ParentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<ParentMessage> parentMessages;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE || message == UM_REMOVAL_DONE) {
        parentMessages.push_back({message, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A stand-in for the main window: a top-level window with the Uninstall
// button 2009, and the removal view as its child.
class CRemovalHost {
public:
    explicit CRemovalHost(CRecordingRemoveDlg& view) : view(view)
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = ParentProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "RemovalTestParent";
            registered = RegisterClassA(&wc) != 0;
        }
        parentMessages.clear();
        parent = CreateWindowExA(0, "RemovalTestParent", "", WS_POPUP | WS_VISIBLE, 50, 50, 600,
                                 400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        uninstall = CreateWindowExA(0, "BUTTON", "Uninstall", WS_CHILD | WS_VISIBLE, 500, 350,
                                    80, 20, parent, reinterpret_cast<HMENU>(IDC_UNINSTALL),
                                    GetModuleHandleA(nullptr), nullptr);
        CreateDialogParamA(GetModuleHandleA(nullptr), "IDD_REMOVE", parent, DlgProc,
                           reinterpret_cast<LPARAM>(static_cast<CDlg*>(&view)));
    }
    ~CRemovalHost()
    {
        if (view.m_hWnd)
            DestroyWindow(view.m_hWnd);
        DestroyWindow(parent);
    }

    // Starts the removal and pumps messages until the view reports back.
    bool RunToEnd(DWORD timeout = 30000)
    {
        view.Show(1);
        view.StartRemoval();
        DWORD start = GetTickCount();
        while (GetTickCount() - start < timeout) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            for (const ParentMessage& m : parentMessages)
                if (m.message == UM_REMOVAL_DONE) {
                    Pump(100); // anything posted late shows up too
                    return true;
                }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return false;
    }

    // Starts the removal and pumps messages until the directory lists are
    // built (the steps' timer then runs); returns how long StartRemoval
    // itself took, in ms, or -1 when the lists were not built in 5 s.
    long StartUntilListsBuilt()
    {
        const DWORD start = GetTickCount();
        view.StartRemoval();
        const long returned = static_cast<long>(GetTickCount() - start);
        while (view.BuildingLists() && GetTickCount() - start < 5000)
            Pump(10);
        return view.BuildingLists() ? -1 : returned;
    }

    static void Pump(DWORD milliseconds)
    {
        DWORD start = GetTickCount();
        do {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        } while (GetTickCount() - start < milliseconds);
    }

    HWND parent = nullptr;
    HWND uninstall = nullptr;

private:
    CRecordingRemoveDlg& view;
};

const std::string& CompleteText()
{
    static const std::string text = testworld::ExpectedText(IDS_REMOVAL_DONE);
    return text;
}
const std::string& RestartQuestion()
{
    static const std::string text = testworld::ExpectedText(IDS_RESTART_QUESTION);
    return text;
}
const std::string& RestartFailed()
{
    static const std::string text = testworld::ExpectedText(IDS_RESTART_FAILED);
    return text;
}

COSVersion Platform(DWORD platformId, DWORD major, DWORD minor)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwPlatformId = platformId;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    return COSVersion(&info);
}

class RemovalSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        WaitWhileSpoolerPending();
        spoolerState = SpoolerState();
        view.context.data = &data;
    }
    void TearDown() override { EXPECT_TRUE(BringSpoolerTo(spoolerState)); }

    // What a step that goes on in slices did between its first tick and its end.
    struct SlicedRun {
        int handled = 0;          // messages taken after the first tick
        DWORD longest = 0;        // the longest handler, ms
        DWORD total = 0;          // the whole step, ms
        bool tickIgnored = false; // a tick between two slices found the step busy
    };

    // Gives view.step its first tick, then takes the view's messages until
    // the step is over or the time is up. One tick is given between two
    // slices; it counts as ignored when the step is still busy with it and
    // stillShown (when given) holds.
    SlicedRun RunStepInSlices(DWORD timeoutMs, const std::function<bool()>& stillShown = nullptr)
    {
        const int step = view.step;
        SlicedRun run;
        const DWORD start = GetTickCount();
        view.RunRemovalStep(REMOVAL_TIMER_ID);
        run.longest = GetTickCount() - start;
        EXPECT_TRUE(view.slicePending);
        EXPECT_EQ(step, view.step);
        while (view.step == step && GetTickCount() - start < timeoutMs) {
            MSG msg;
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                Sleep(1);
                continue;
            }
            const DWORD before = GetTickCount();
            DispatchMessageA(&msg);
            run.longest = std::max(run.longest, GetTickCount() - before);
            ++run.handled;
            if (!run.tickIgnored && view.slicePending) {
                view.RunRemovalStep(REMOVAL_TIMER_ID);
                run.tickIgnored = view.step == step && view.slicePending && (!stillShown || stillShown());
            }
        }
        run.total = GetTickCount() - start;
        return run;
    }

    // The step ended in several short slices with a tick ignored between them.
    void ExpectSliced(const SlicedRun& run, int nextStep)
    {
        EXPECT_EQ(nextStep, view.step);
        EXPECT_FALSE(view.slicePending);
        EXPECT_TRUE(run.tickIgnored);
        EXPECT_GE(run.handled, 2) << "the step ran in one handler";
        EXPECT_LT(run.longest * 2, run.total)
            << "a slice took " << run.longest << " ms of the step's " << run.total << " ms";
    }

    DWORD spoolerState = 0;
    CUninstallData data;
    CRecordingRemoveDlg view;
};

TEST_F(RemovalSequence, InitialisationFillsTheRowsAndTheDirectoryLists)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    char text[256] = {};
    GetDlgItemTextA(view.m_hWnd, CRemoveDlg::RowTextId(0), text, sizeof text);
    EXPECT_EQ(Ansi("アンインストール用のプロファイルを作成しています"), text);
    GetDlgItemTextA(view.m_hWnd, CRemoveDlg::RowTextId(8), text, sizeof text);
    EXPECT_EQ(Ansi("ファイルの削除"), text);
    EXPECT_NE(nullptr, view.stateIcons);
    EXPECT_EQ(3, ImageList_GetImageCount(view.stateIcons));

    // The directories answer at once and are asked again after a pause of
    // 100 ms each: StartRemoval returns at the first pause, the window goes
    // on taking messages, and the steps' timer starts after the last ask.
    const DWORD started = GetTickCount();
    const long returned = host.StartUntilListsBuilt();
    const DWORD built = GetTickCount() - started;
    KillTimer(view.m_hWnd, REMOVAL_TIMER_ID);
    ASSERT_GE(returned, 0) << "the directory lists were not built";
    EXPECT_LT(returned, 100) << "StartRemoval waited through the pauses";
    EXPECT_GE(built, 5 * DIRECTORY_ASK_PAUSE) << "the second asks came without their pauses";
    EXPECT_EQ(STEP_PASS_START, view.step);
    EXPECT_FALSE(IsWindowEnabled(host.uninstall));

    char windows[MAX_PATH], system[MAX_PATH], color[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    GetSystemDirectoryA(system, sizeof system);
    DWORD size = sizeof color;
    HMODULE mscms = LoadLibraryA("mscms.dll");
    ASSERT_NE(nullptr, mscms);
    using ColorDirectoryFn = BOOL(WINAPI*)(const char*, char*, DWORD*);
    auto getColorDirectory =
        reinterpret_cast<ColorDirectoryFn>(
            reinterpret_cast<void*>(GetProcAddress(mscms, "GetColorDirectoryA")));
    ASSERT_NE(nullptr, getColorDirectory);
    ASSERT_TRUE(getColorDirectory(nullptr, color, &size));
    FreeLibrary(mscms);
    TextList expectedSystem = {std::string(system) + "\\", std::string(windows) + "\\",
                               std::string(color) + "\\"};
    SortUnique(expectedSystem);
    EXPECT_EQ(expectedSystem, view.context.systemDirs);

    char driver[MAX_PATH] = {}, driver40[MAX_PATH] = {}, processor[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driver),
                               sizeof driver, &needed);
    GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows 4.0"), 1,
                               reinterpret_cast<BYTE*>(driver40), sizeof driver40, &needed);
    GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(processor),
                                sizeof processor, &needed);
    TextList expectedSpooler = {std::string(driver) + "\\", std::string(processor) + "\\",
                                std::string(driver40) + "\\"};
    SortUnique(expectedSpooler);
    EXPECT_EQ(expectedSpooler, view.context.spoolerDirs);

    // A second pass adds nothing that is there already.
    ASSERT_GE(host.StartUntilListsBuilt(), 0);
    KillTimer(view.m_hWnd, REMOVAL_TIMER_ID);
    EXPECT_EQ(expectedSystem, view.context.systemDirs);
    EXPECT_EQ(expectedSpooler, view.context.spoolerDirs);
}

TEST_F(RemovalSequence, RowsKeepTheTemplateFontWithoutALanguageSetting)
{
    FontSettingsRecord saved = FontSettings;
    FontSettings = FontSettingsRecord{};
    FontSettings.height = 1; // what the settings hold without a default script
    FontSettings.width = 1;
    {
        CRecordingRemoveDlg plain;
        CRemovalHost host(plain);
        LOGFONTA templateFont = {}, normal = {}, bold = {};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(plain.m_hWnd, WM_GETFONT, 0, 0)),
                   sizeof templateFont, &templateFont);
        GetObjectA(plain.normalFont, sizeof normal, &normal);
        GetObjectA(plain.boldFont, sizeof bold, &bold);
        EXPECT_EQ(templateFont.lfHeight, normal.lfHeight);
        EXPECT_STREQ(templateFont.lfFaceName, normal.lfFaceName);
        EXPECT_EQ(FW_NORMAL, normal.lfWeight);
        EXPECT_EQ(templateFont.lfHeight, bold.lfHeight);
        EXPECT_EQ(FW_BOLD, bold.lfWeight);
    }
    std::strcpy(FontSettings.language, "JPN");
    std::strcpy(FontSettings.faceName, "IPAPGothic");
    FontSettings.height = -20;
    FontSettings.width = 0;
    FontSettings.charSet = SHIFTJIS_CHARSET;
    {
        CRecordingRemoveDlg styled;
        CRemovalHost host(styled);
        LOGFONTA normal = {}, bold = {};
        GetObjectA(styled.normalFont, sizeof normal, &normal);
        GetObjectA(styled.boldFont, sizeof bold, &bold);
        EXPECT_EQ(-20, normal.lfHeight);
        EXPECT_STREQ("IPAPGothic", normal.lfFaceName);
        EXPECT_EQ(SHIFTJIS_CHARSET, normal.lfCharSet);
        EXPECT_EQ(FW_NORMAL, normal.lfWeight);
        EXPECT_EQ(-20, bold.lfHeight);
        EXPECT_EQ(FW_BOLD, bold.lfWeight);
    }
    FontSettings = saved;
}

TEST_F(RemovalSequence, EachRowIsDrawnByTheShownRow)
{
    CRemovalHost host(view);
    struct RowCase {
        int progressShown;
        int shownRow;
        int currentRow; // NO_ROW: none current
        bool allPending;
    };
    const RowCase cases[] = {
        {0, 3, NO_ROW, true}, {1, 0, 0, false}, {1, 3, 3, false}, {1, 8, 8, false},
        {1, 9, NO_ROW, false},
    };
    for (const RowCase& c : cases) {
        view.progressShown = c.progressShown;
        view.shownRow = c.shownRow;
        for (int row = 0; row < PROGRESS_ROW_COUNT; ++row) {
            SCOPED_TRACE("shown row " + std::to_string(c.shownRow) + ", row " +
                         std::to_string(row));
            HWND icon = GetDlgItem(view.m_hWnd, CRemoveDlg::RowIconId(row));
            // The view's own handler, not the recording around it.
            CapturedDrawing captured = Capture([&](HDC memory) {
                return view.CRemoveDlg::OnMessage(view.m_hWnd, WM_CTLCOLORSTATIC,
                                                  reinterpret_cast<WPARAM>(memory),
                                                  reinterpret_cast<LPARAM>(icon));
            });
            int expected = c.allPending ? ROW_PENDING : ImagesFor(c.currentRow)[row];
            EXPECT_EQ(expected, captured.image);
            EXPECT_EQ(reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH)), captured.result);
            HFONT font = reinterpret_cast<HFONT>(
                SendDlgItemMessageA(view.m_hWnd, CRemoveDlg::RowTextId(row), WM_GETFONT, 0, 0));
            EXPECT_EQ(expected == ROW_CURRENT ? view.boldFont : view.normalFont, font);
        }
    }
    // The row texts are left to the default colours.
    HDC dc = GetDC(view.m_hWnd);
    HWND text = GetDlgItem(view.m_hWnd, CRemoveDlg::RowTextId(0));
    EXPECT_EQ(0, view.CRemoveDlg::OnMessage(view.m_hWnd, WM_CTLCOLORSTATIC,
                                            reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(text)));
    ReleaseDC(view.m_hWnd, dc);
}

// The font a row's text control selected when it last painted itself.
HFONT PaintedFont[PROGRESS_ROW_COUNT];
WNDPROC RowTextProc[PROGRESS_ROW_COUNT];

LRESULT CALLBACK RecordPaintedFont(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    int row = GetDlgCtrlID(window) - CRemoveDlg::RowTextId(0);
    if (message == WM_PAINT)
        PaintedFont[row] = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    return CallWindowProcA(RowTextProc[row], window, message, wParam, lParam);
}

TEST_F(RemovalSequence, TheCurrentRowPaintsItsTextInBold)
{
    CRemovalHost host(view);
    view.Show(1);
    for (int row = 0; row < PROGRESS_ROW_COUNT; ++row) {
        ASSERT_EQ(CRemoveDlg::RowTextId(0) + row, CRemoveDlg::RowTextId(row));
        RowTextProc[row] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(GetDlgItem(view.m_hWnd, CRemoveDlg::RowTextId(row)), GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(RecordPaintedFont)));
    }
    view.RefreshProgress(true);
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE("shown row " + std::to_string(shown));
        for (HFONT& font : PaintedFont)
            font = nullptr;
        // Advances the current row and repaints at once, as each step does.
        view.RefreshProgress(false);
        for (int row = 0; row < PROGRESS_ROW_COUNT; ++row)
            EXPECT_EQ(row == shown ? view.boldFont : view.normalFont, PaintedFont[row])
                << "row " << row;
    }
}

TEST_F(RemovalSequence, AnEmptyPlanRunsEveryStepAndEndsWithTheCompletionMessage)
{
    // The plan removes the masking program, but it is nowhere to be found.
    data.candidates.Files = {"VEILOR32.EXE"};
    CRemovalHost host(view);
    CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({{CompleteText(), IDOK}}));
    ASSERT_TRUE(host.RunToEnd());

    EXPECT_EQ(0, data.veilorStays);
    EXPECT_FALSE(IsWindowEnabled(host.uninstall));
    EXPECT_EQ(std::vector<std::string>{CompleteText()}, watcher.Seen());
    ASSERT_EQ(1u, parentMessages.size());
    EXPECT_EQ(UM_REMOVAL_DONE, parentMessages[0].message);
    EXPECT_EQ(0u, parentMessages[0].wParam);
    EXPECT_EQ(0, parentMessages[0].lParam);

    std::vector<TickRecord> ticks = view.MainTicks();
    ASSERT_EQ(18u, ticks.size());
    for (int s = 0; s <= LAST_REMOVAL_STEP; ++s) {
        SCOPED_TRACE("step " + std::to_string(s));
        const TickRecord& t = ticks[static_cast<size_t>(s)];
        EXPECT_EQ(s, t.before);
        EXPECT_EQ(s == LAST_REMOVAL_STEP ? LAST_REMOVAL_STEP : s + 1, t.after);
        EXPECT_EQ(kRowAfterStep[s], t.boldRow);
        EXPECT_EQ(ImagesFor(kRowAfterStep[s]), t.drawn);
    }
}

TEST_F(RemovalSequence, StepOneWaitsWhileTheCompanionProgramRuns)
{
    data.candidates.Files = {"VEILOR32.EXE"};
    char command[] = "cmd.exe /c exit";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    HANDLE watched = nullptr;
    DuplicateHandle(GetCurrentProcess(), process.hProcess, GetCurrentProcess(), &watched, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    view.context.companionProcess = watched; // the view owns this one

    int waits = 0;
    view.onTick = [&](const TickRecord& t) {
        if (t.before == 1 && t.after == 1 && ++waits == 3) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, 5000);
        }
    };
    CRemovalHost host(view);
    CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText({}));
    ASSERT_TRUE(host.RunToEnd());
    CloseHandle(process.hProcess);

    std::vector<TickRecord> ticks = view.MainTicks();
    ASSERT_GE(ticks.size(), 5u);
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(1, ticks[i].before);
        EXPECT_EQ(1, ticks[i].after) << "tick " << i;
        EXPECT_EQ(1, ticks[i].boldRow);
    }
    EXPECT_EQ(1, ticks[4].before);
    EXPECT_EQ(2, ticks[4].after);
    EXPECT_EQ(nullptr, view.context.companionProcess);
    EXPECT_EQ(std::vector<std::string>{CompleteText()}, watcher.Seen());
}

TEST_F(RemovalSequence, ATickDuringTheCompletionMessageDoesNothing)
{
    CRemovalHost host(view);
    int boxesAfterTick = 0;
    bool ticked = false;
    CMessageBoxWatcher watcher([&](HWND, const std::string& text) {
        if (text == CompleteText() && !ticked) {
            ticked = true;
            PostMessageA(view.m_hWnd, WM_TIMER, REMOVAL_TIMER_ID, 0);
            // The box stays until the tick has been handled inside it.
            const DWORD start = GetTickCount();
            while (view.nestedTicks < 1 && GetTickCount() - start < 30000)
                Sleep(20);
            boxesAfterTick = CountMessageBoxes(CompleteText());
        }
        return IDOK;
    });
    ASSERT_TRUE(host.RunToEnd());

    EXPECT_EQ(1, boxesAfterTick);
    EXPECT_EQ(std::vector<std::string>{CompleteText()}, watcher.Seen());
    int nested = 0;
    for (const TickRecord& t : view.ticks)
        if (t.depth == 1) {
            ++nested;
            EXPECT_EQ(LAST_REMOVAL_STEP, t.before);
            EXPECT_EQ(LAST_REMOVAL_STEP, t.after);
        }
    EXPECT_EQ(1, nested);
    int done = 0;
    for (const ParentMessage& m : parentMessages)
        done += m.message == UM_REMOVAL_DONE;
    EXPECT_EQ(1, done);
}

struct CompletionCase {
    const char* name;
    COSVersion (*platform)();
    int restartNeeded;
    int answer;
    std::vector<std::string> (*boxes)();
};

COSVersion ThisMachine() { return COSVersion(); }
COSVersion Windows95() { return Platform(VER_PLATFORM_WIN32_WINDOWS, 4, 0); }
COSVersion Win32s() { return Platform(VER_PLATFORM_WIN32s, 3, 10); }
std::vector<std::string> QuestionOnly() { return {RestartQuestion()}; }
std::vector<std::string> QuestionThenFailure() { return {RestartQuestion(), RestartFailed()}; }

const CompletionCase kCompletionCases[] = {
    {"a restart is needed and the user declines", ThisMachine, 1, IDNO, QuestionOnly},
    {"Windows 95 always asks for a restart", Windows95, 0, IDNO, QuestionOnly},
    {"Win32s cannot run the restart program", Win32s, 1, IDYES, QuestionThenFailure},
};

TEST_F(RemovalSequence, ARestartIsOfferedThenTheParentIsClosed)
{
    for (const CompletionCase& c : kCompletionCases) {
        SCOPED_TRACE(c.name);
        CUninstallData caseData;
        caseData.restartNeeded = c.restartNeeded;
        CRecordingRemoveDlg caseView;
        caseView.context.data = &caseData;
        caseView.context.platform = c.platform();
        CRemovalHost host(caseView);
        CMessageBoxWatcher watcher(CMessageBoxWatcher::ByText(
            {{RestartQuestion(), c.answer}, {RestartFailed(), IDOK}}));
        ASSERT_TRUE(host.RunToEnd());

        EXPECT_EQ(c.boxes(), watcher.Seen());
        EXPECT_EQ(1, caseData.restartNeeded);
        ASSERT_EQ(2u, parentMessages.size());
        EXPECT_EQ(static_cast<UINT>(WM_CLOSE), parentMessages[0].message);
        EXPECT_EQ(UM_REMOVAL_DONE, parentMessages[1].message);
        EXPECT_EQ(18u, caseView.MainTicks().size());
    }
}

} // namespace

// A registry step of many entries goes on in slices, each started by a
// message the view posts to itself: between two slices the view's thread
// takes its messages, no handler runs long, the busy flag stays set, and the
// step ends as one whole step would (every entry recorded, the next step).
TEST_F(RemovalSequence, ALongRegistryStepGoesOnInSlicesThatLeaveTheThreadFree)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    constexpr std::size_t ENTRIES = 20000;
    for (std::size_t i = 0; i < ENTRIES; ++i)
        data.plan.RegistryKeys.push_back("HKLM,SOFTWARE\\ORVANTA-TEST-SLICES\\K" + std::to_string(i) + ",,0");
    view.step = STEP_REGISTRY;

    const SlicedRun run = RunStepInSlices(60000);
    ExpectSliced(run, 16);
    EXPECT_EQ(view.context.OutcomesOf("registry").size(), ENTRIES + 1); // ProgramGroups and the entries
}

// The removal keeps its schedule of one tick a period, and a run that fell
// behind it (a step that overran its tick) takes the steps that are due at
// once instead of one a period: each case runs STEP_MONITORS to
// STEP_SERVICES (short ones) on
// the real timer, on its schedule or far behind it, and times the gap from
// the end of one tick to the next tick.
TEST_F(RemovalSequence, ARunBehindItsScheduleTakesTheStepsThatAreDueAtOnce)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    view.fastForward = false;
    struct ScheduleCase {
        const char* name;
        unsigned long long behindMs; // how long ago the schedule began
        unsigned long ticksBegun;
        bool atOnce;
    };
    const ScheduleCase cases[] = {
        {"on its schedule", 0, 0, false},
        {"thirteen ticks behind", 3000, 2, true},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        view.step = STEP_MONITORS;
        view.scheduleStart = GetTickCount64() - c.behindMs;
        view.ticksBegun = c.ticksBegun;
        ASSERT_NE(0u, SetTimer(view.m_hWnd, REMOVAL_TIMER_ID, REMOVAL_TIMER_PERIOD, nullptr));
        view.RunRemovalStep(REMOVAL_TIMER_ID);
        ULONGLONG tickEnded = GetTickCount64();
        std::vector<ULONGLONG> gaps;
        while (view.step < STEP_SPOOLER && GetTickCount64() - tickEnded < 5000) {
            MSG msg;
            if (!GetMessageA(&msg, nullptr, 0, 0))
                break;
            if (msg.hwnd == view.m_hWnd && msg.message == WM_TIMER && msg.wParam == REMOVAL_TIMER_ID)
                gaps.push_back(GetTickCount64() - tickEnded);
            DispatchMessageA(&msg);
            if (!gaps.empty() && msg.message == WM_TIMER)
                tickEnded = GetTickCount64();
        }
        KillTimer(view.m_hWnd, REMOVAL_TIMER_ID);
        view.scheduleStart = 0;
        EXPECT_EQ(STEP_SPOOLER, view.step);
        ASSERT_EQ(2u, gaps.size());
        for (ULONGLONG gap : gaps) {
            if (c.atOnce)
                EXPECT_LT(gap, 100u) << "a step that was due waited for the timer's period";
            else
                EXPECT_GE(gap, 150u) << "a step came before its time";
        }
    }
}

// One entry that no slice can cut, a key tree of thousands of keys, is
// deleted on the part thread: the view waits for it in short slices, no
// handler holding the thread for the tree, and the tree is gone at the end.
TEST_F(RemovalSequence, AKeyTreeOfThousandsOfKeysGoesWhileTheWindowGoesOn)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    const std::string tree = "SOFTWARE\\ORVANTA-TEST-TREE";
    constexpr int KEYS = 4000;
    for (int i = 0; i < KEYS; ++i) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyA(HKEY_LOCAL_MACHINE, (tree + "\\G" + std::to_string(i % 40) + "\\K" + std::to_string(i)).c_str(),
                                &key));
        RegCloseKey(key);
    }
    data.plan.RegistryKeys.push_back("HKLM,\"" + tree + "\",\"\",1");
    view.step = STEP_REGISTRY;

    const DWORD before = GetTickCount();
    const SlicedRun run = RunStepInSlices(120000);
    ExpectSliced(run, 16);
    EXPECT_LT(run.longest, 100u) << "a handler held the thread for " << run.longest << " ms of the tree's "
                                 << GetTickCount() - before << " ms";
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, tree.c_str(), 0, KEY_READ, &key));
    const std::vector<CItemOutcome> outcomes = view.context.OutcomesOf("registry");
    ASSERT_EQ(outcomes.size(), 2u); // ProgramGroups and the tree
    EXPECT_EQ(RESULT_REMOVED, outcomes[1].result);
}

// The spooler's start (STEP_SPOOLER_START) goes on the same way: the start runs on a
// thread of its own, each slice waits for it a moment, and the step ends with
// the spooler running.
TEST_F(RemovalSequence, TheSpoolerStartGoesOnInSlicesThatLeaveTheThreadFree)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    ASSERT_TRUE(BringSpoolerTo(SERVICE_STOPPED));
    view.step = STEP_SPOOLER_START;

    // The service manager is held for 400 ms from the first tick on: a start
    // that comes at once would end the step in one wait and show nothing.
    CServiceManagerHeld manager;
    ASSERT_TRUE(manager.Held());
    std::thread release([&] {
        Sleep(400);
        manager.Release();
    });
    const SlicedRun run = RunStepInSlices(30000);
    release.join();
    ExpectSliced(run, 17);
    EXPECT_GE(run.total, 380u) << "the start came before the service manager was let go";
    WaitWhileSpoolerPending();
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), SpoolerState());
}

// A files step of many entries goes on in slices the same way: the searched
// folders (Wine's own system and spooler folders) are listed, then the
// entries taken, each slice started by the view's own message, no handler
// running long, and the step ends with every entry looked up everywhere.
TEST_F(RemovalSequence, ALongFilesStepGoesOnInSlicesThatLeaveTheThreadFree)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    BuildDirectoryLists(view.context);
    ASSERT_FALSE(view.context.systemDirs.empty());
    constexpr std::size_t ENTRIES = 20000;
    for (std::size_t i = 0; i < ENTRIES; ++i)
        data.plan.Files.push_back("ORVSLICE" + std::to_string(i) + ".DAT");
    data.keptCount = 1; // the restart program stays out of it
    view.step = STEP_FILES;

    const SlicedRun run = RunStepInSlices(120000);
    ExpectSliced(run, 15);
    EXPECT_FALSE(view.context.sliceState) << "the step's listings are let go";
    // Every entry is looked up in every system folder and found absent there.
    EXPECT_EQ(view.context.OutcomesOf("file").size(), ENTRIES * view.context.systemDirs.size());
}

// The pass's start (what stays, the plan) runs on the part thread the same
// way: the view waits for it in short slices and moves on to STEP_COMPANION once it
// is over, with the plan built.
TEST_F(RemovalSequence, ThePassStartRunsOnAThreadWhileTheWindowGoesOn)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    // A plan large enough to take longer than a few slices to build.
    constexpr std::size_t ENTRIES = 400000;
    for (std::size_t i = 0; i < ENTRIES; ++i)
        data.candidates.Files.push_back("ORVPART" + std::to_string(i) + ".DAT");
    view.step = STEP_PASS_START;

    const SlicedRun run = RunStepInSlices(120000);
    ExpectSliced(run, 1);
    EXPECT_EQ(ENTRIES, data.plan.Files.size());
    EXPECT_TRUE(view.context.whatStays.PrintersKnown());
}

// The INI step too: many files, each read and written back on the part
// thread, every entry removed when the step ends.
TEST_F(RemovalSequence, TheIniStepRunsOnAThreadWhileTheWindowGoesOn)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    // The step edits INI files of the Windows directory.
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    const std::string folder = std::string(windows) + "\\";
    constexpr int FILES = 600;
    for (int n = 0; n < FILES; ++n) {
        const std::string name = "ORVPART" + std::to_string(n) + ".INI";
        ASSERT_TRUE(WritePrivateProfileStringA("Devices", "ORVPART", "1", (folder + name).c_str()));
        data.plan.DeleteIni.push_back(name + ",Devices,ORVPART");
    }
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
    view.step = STEP_INI_ENTRIES;

    const SlicedRun run = RunStepInSlices(120000);
    ExpectSliced(run, 13);
    int left = 0;
    for (int n = 0; n < FILES; ++n) {
        const std::string path = folder + "ORVPART" + std::to_string(n) + ".INI";
        char value[16] = {};
        GetPrivateProfileStringA("Devices", "ORVPART", "", value, sizeof value, path.c_str());
        if (value[0] != '\0')
            ++left;
        DeleteFileA(path.c_str());
    }
    EXPECT_EQ(0, left);
}

// Between two slices the window takes what waits behind the step's own
// message: a repaint asked for during the step is painted before the step
// ends, not after it.
TEST_F(RemovalSequence, ARepaintAskedForDuringASlicedStepIsPaintedBeforeItEnds)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    constexpr std::size_t ENTRIES = 20000;
    for (std::size_t i = 0; i < ENTRIES; ++i)
        data.plan.RegistryKeys.push_back("HKLM,SOFTWARE\\ORVANTA-TEST-PAINT\\K" + std::to_string(i) + ",,0");
    view.step = STEP_REGISTRY;
    UpdateWindow(view.m_hWnd);
    view.RunRemovalStep(REMOVAL_TIMER_ID);
    ASSERT_TRUE(view.slicePending);
    InvalidateRect(view.m_hWnd, nullptr, TRUE);
    int paintedDuringStep = 0;
    const DWORD start = GetTickCount();
    while (view.step == STEP_REGISTRY && GetTickCount() - start < 60000) {
        MSG msg;
        if (!GetMessageA(&msg, nullptr, 0, 0))
            break;
        // The view's area is painted through its window or its host's.
        if (msg.message == WM_PAINT && view.slicePending)
            ++paintedDuringStep;
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(STEP_SPOOLER_START, view.step);
    EXPECT_GE(paintedDuringStep, 1) << "the repaint waited for the step's end";
}

// A printer step of many printers goes on in slices the same way: printers
// the spooler does not know (each asked for, recorded absent, its per-user
// values looked for), the row moved on only when the step is done.
TEST_F(RemovalSequence, ALongPrinterStepGoesOnInSlicesThatLeaveTheThreadFree)
{
    CRemovalHost host(view);
    ASSERT_NE(nullptr, view.m_hWnd);
    constexpr std::size_t PRINTERS = 5000;
    for (std::size_t i = 0; i < PRINTERS; ++i) {
        CActivePrinter printer;
        printer.printerName = "ORVANTA Slices Never Installed " + std::to_string(i);
        printer.driverName = "ORVANTA Slices";
        data.printers.push_back(printer);
    }
    view.step = STEP_PRINTERS;

    // The row stays on the printers while the step goes on.
    const SlicedRun run = RunStepInSlices(120000, [&] { return view.shownRow == 2; });
    ExpectSliced(run, 4);
    EXPECT_EQ(4, view.shownRow); // row 3 shown, as after a whole step
    EXPECT_EQ(view.context.OutcomesOf("printer").size(), PRINTERS);
    for (const CActivePrinter& printer : data.printers)
        EXPECT_EQ(1, printer.isRemoved) << printer.printerName;
}
