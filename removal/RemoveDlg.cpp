// The removal view: one step of the removal per tick of timer 1130, with a
// checklist whose current row is drawn bold with a red mark.
#include "removal/RemoveDlg.h"

#include "env/BenchTrace.h"
#include "env/PathRecord.h"
#include "removal/CompanionProgram.h"
#include "removal/RemovalSteps.h"
#include "removal/SystemRestart.h"
#include "removal/backup/BackupRun.h"
#include "resources/resource.h"
#include "ui/Dpi.h"
#include "ui/Messages.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Ticks arrive while a step pumps messages (message boxes, DDE, hook
// libraries); a tick that finds a step running returns at once.
int RemovalBusy = 0;
struct ProgressRow {
    int textId;
    int iconId;
    UINT textNumber;
};

constexpr ProgressRow kRows[PROGRESS_ROW_COUNT] = {
    {IDC_ROW0_TEXT, IDC_ROW0_ICON, IDS_ROW_PROFILE}, {IDC_ROW1_TEXT, IDC_ROW1_ICON, IDS_ROW_ADDONS},
    {IDC_ROW2_TEXT, IDC_ROW2_ICON, IDS_ROW_PRINTERS}, {IDC_ROW3_TEXT, IDC_ROW3_ICON, IDS_ROW_DRIVERS},
    {IDC_ROW4_TEXT, IDC_ROW4_ICON, IDS_ROW_MONITORS}, {IDC_ROW5_TEXT, IDC_ROW5_ICON, IDS_ROW_PROCESSORS},
    {IDC_ROW6_TEXT, IDC_ROW6_ICON, IDS_ROW_SERVICES}, {IDC_ROW7_TEXT, IDC_ROW7_ICON, IDS_ROW_REGISTRY},
    {IDC_ROW8_TEXT, IDC_ROW8_ICON, IDS_ROW_FILES},
};

} // namespace

CRemoveDlg::CRemoveDlg()
{
    context.front = this;
}

CRemoveDlg::~CRemoveDlg()
{
    if (normalFont)
        DeleteObject(normalFont);
    if (boldFont)
        DeleteObject(boldFont);
    if (stateIcons)
        ImageList_Destroy(stateIcons);
    if (savedCursor)
        SetCursor(savedCursor);
}

int CRemoveDlg::RowTextId(int row)
{
    return row >= 0 && row < PROGRESS_ROW_COUNT ? kRows[row].textId : -1;
}

int CRemoveDlg::RowIconId(int row)
{
    return row >= 0 && row < PROGRESS_ROW_COUNT ? kRows[row].iconId : -1;
}

int CRemoveDlg::RowOfIconControl(int controlId)
{
    for (int row = 0; row < PROGRESS_ROW_COUNT; ++row)
        if (kRows[row].iconId == controlId)
            return row;
    return -1;
}

void CRemoveDlg::Show(int visible)
{
    if (m_hWnd)
        ShowWindow(m_hWnd, visible ? SW_SHOWNORMAL : SW_HIDE);
}

INT_PTR CRemoveDlg::OnMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        Initialise();
        return 1;
    case WM_PAINT:
        PaintRows();
        return 0;
    case WM_SHOWWINDOW:
        if (wParam)
            RefreshProgress(true);
        return 0;
    case WM_CTLCOLORSTATIC: {
        int row = RowOfIconControl(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        if (row < 0)
            return 0;
        DrawProgressRow(row, reinterpret_cast<HDC>(wParam));
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
    case WM_TIMER:
        if (wParam == DIRECTORY_PAUSE_TIMER_ID) {
            KillTimer(m_hWnd, DIRECTORY_PAUSE_TIMER_ID);
            if (BuildingLists())
                ContinueDirectoryLists(true);
            return 0;
        }
        if (wParam == REMOVAL_SLICE_TIMER_ID) {
            KillTimer(m_hWnd, REMOVAL_SLICE_TIMER_ID);
            if (slicePending)
                RunSlice(false);
            return 0;
        }
        RunRemovalStep(wParam);
        return 0;
    case UM_REMOVAL_SLICE:
        if (slicePending)
            RunSlice(false);
        return 0;
    case WM_DPICHANGED_AFTERPARENT:
        // Laid out for another DPI: state images and row fonts of its size.
        LoadStateIcons();
        CreateRowFonts();
        for (int row = 0; row < PROGRESS_ROW_COUNT; ++row)
            DrawProgressRow(row, nullptr);
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDC_EXIT:
            EndDialog(m_hWnd, 1);
            return 1;
        }
        return 0;
    }
    return 0;
}

void CRemoveDlg::Initialise()
{
    context.window = m_hWnd;
    context.texts.SetModule(WindowInstance(m_hWnd));
    LoadStateIcons();
    for (const ProgressRow& row : kRows)
        context.texts.SetDlgItemTextById(m_hWnd, row.textId, row.textNumber);
    CreateRowFonts();
}

void CRemoveDlg::LoadStateIcons()
{
    // Drawn for the DPI the view is laid out for: 16 px at 96 dpi.
    LoadImageListForDpi(&stateIcons, WindowInstance(m_hWnd), IDB_PROGRESS_STATES, 16, 10,
                        RGB(255, 0, 255), DialogDpi(m_hWnd));
}

void CRemoveDlg::CreateRowFonts()
{
    if (normalFont)
        DeleteObject(normalFont);
    if (boldFont)
        DeleteObject(boldFont);
    normalFont = boldFont = nullptr;

    // Without a language setting the dialogs keep their template font; the
    // rows then use that font too, in its normal and bold weights, instead of
    // the placeholder size of the empty settings.
    const char* language = FontSettings.language;
    bool useSettings = language[0] != '\0' && std::strcmp(language, "NOT") != 0;
    LOGFONTA base = {};
    HFONT templateFont = reinterpret_cast<HFONT>(SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
    if (!useSettings && templateFont && GetObjectA(templateFont, sizeof base, &base)) {
        // The template's font is made at the DPI the view was created at.
        const int now = static_cast<int>(DialogDpi(m_hWnd));
        const int created = static_cast<int>(DialogCreationDpi(m_hWnd));
        base.lfHeight = MulDiv(base.lfHeight, now, created);
        base.lfWidth = MulDiv(base.lfWidth, now, created);
    } else {
        base = LOGFONTA{};
        base.lfHeight = FontSettings.height;
        base.lfWidth = FontSettings.width;
        base.lfCharSet = static_cast<BYTE>(FontSettings.charSet);
        base.lfPitchAndFamily = static_cast<BYTE>(FontSettings.pitch | FontSettings.family);
        CopyText(base.lfFaceName, sizeof base.lfFaceName, FontSettings.faceName);
    }
    base.lfWeight = FW_NORMAL;
    normalFont = CreateFontIndirectA(&base);
    base.lfWeight = FW_BOLD;
    boldFont = CreateFontIndirectA(&base);
}

void CRemoveDlg::StartRemoval()
{
    HWND parent = GetParent(m_hWnd);
    EnableWindow(GetDlgItem(parent, IDC_UNINSTALL), FALSE);
    listVariable = 0;
    ContinueDirectoryLists(false);
}

void CRemoveDlg::ContinueDirectoryLists(bool secondAsk)
{
    while (listVariable < DirectoryVariableCount()) {
        const bool pause = AskDirectoryVariable(context, listVariable, secondAsk);
        secondAsk = false;
        if (pause) {
            SetTimer(m_hWnd, DIRECTORY_PAUSE_TIMER_ID, DIRECTORY_ASK_PAUSE, nullptr);
            return;
        }
        ++listVariable;
    }
    listVariable = -1;
    step = STEP_PASS_START;
    RefreshProgress(true);
    SetTimer(m_hWnd, REMOVAL_TIMER_ID, REMOVAL_TIMER_PERIOD, nullptr);
    scheduleStart = GetTickCount64();
    ticksBegun = 0;
    if (BenchTraceOn())
        BenchTrace("remove_start", STEP_PASS_START, BenchClock());
}

void CRemoveDlg::RefreshProgress(bool reset)
{
    if (reset) {
        shownRow = 0;
        progressShown = 0;
    } else {
        progressShown = 1;
    }
    if (m_hWnd)
        RedrawWindow(m_hWnd, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (!reset)
        ++shownRow;
}

int CRemoveDlg::RowState(int row) const
{
    if (progressShown == 0 || row > shownRow)
        return ROW_PENDING;
    return row < shownRow ? ROW_DONE : ROW_CURRENT;
}

void CRemoveDlg::DrawProgressRow(int row, HDC dc)
{
    int state = RowState(row);
    HFONT font = state == ROW_CURRENT ? boldFont : normalFont;
    SendDlgItemMessageA(m_hWnd, RowTextId(row), WM_SETFONT, reinterpret_cast<WPARAM>(font),
                        FALSE);
    if (stateIcons && dc)
        ImageList_Draw(stateIcons, state, dc, 0, 0, ILD_TRANSPARENT);
}

void CRemoveDlg::PaintRows()
{
    for (int row = 0; row < PROGRESS_ROW_COUNT; ++row) {
        HWND icon = GetDlgItem(m_hWnd, RowIconId(row));
        HDC dc = icon ? GetDC(icon) : nullptr;
        DrawProgressRow(row, dc);
        if (dc)
            ReleaseDC(icon, dc);
    }
}

void CRemoveDlg::ShowNotice(UINT, const char* text)
{
    ShowMessage(m_hWnd, text, context.texts.GetText(IDS_CAPTION), MB_OK);
}

int CRemoveDlg::CompanionStep()
{
    shownRow = 1;
    RefreshProgress(false);
    return WaitForCompanion(context);
}

void CRemoveDlg::RunRemovalStep(UINT_PTR timerId)
{
    if (timerId != REMOVAL_TIMER_ID || RemovalBusy)
        return;
    if (scheduleStart) {
        // This tick is the schedule's ticksBegun-th; the next one is set for
        // its time on the schedule, or at once when that time has already
        // passed. A step in slices takes posted messages, which come before
        // the timer's, so a tick due meanwhile waits for the step's end.
        ++ticksBegun;
        const unsigned long long due =
            scheduleStart + static_cast<unsigned long long>(ticksBegun + 1) * REMOVAL_TIMER_PERIOD;
        const unsigned long long now = GetTickCount64();
        const UINT wait = due > now + USER_TIMER_MINIMUM ? static_cast<UINT>(due - now) : USER_TIMER_MINIMUM;
        SetTimer(m_hWnd, REMOVAL_TIMER_ID, wait, nullptr);
    }
    RemovalBusy = 1;
    RunSlice(true);
}

void CRemoveDlg::RunSlice(bool newTick)
{
    if (waitCursor)
        SetCursor(waitCursor);
    try {
        // A tick, or a slice of the step that a tick began.
        const int stepRun = step;
        if (newTick && BenchTraceOn())
            stepBegan = BenchClock();
        {
            CBenchSpan span(newTick ? "remove_tick" : "remove_slice", stepRun);
            RunCurrentStep();
        }
        if (slicePending)
            return; // RemovalBusy stays set until the step ends
        // A step in slices also works between them (on its part thread):
        // its whole time is from its tick to its last slice's end.
        if (!newTick && BenchTraceOn())
            BenchTrace("remove_step_wall", stepRun, BenchClock() - stepBegan);
    } catch (const std::bad_alloc&) {
        // An exception cannot travel through the window manager's frames to
        // the entry: the pass stops here and the main window ends the
        // program with exit code 1.
        KillTimer(m_hWnd, REMOVAL_TIMER_ID);
        scheduleStart = 0;
        slicePending = false;
        std::fputs("out of memory\n", stderr);
        EndDialog(GetParent(m_hWnd), 1);
    }
    RemovalBusy = 0;
}

bool CRemoveDlg::RunOnPartThread(const std::function<void()>& part)
{
    if (!slicePending)
        partThread.Begin(part);
    slicePending = !partThread.Wait(PART_WAIT_MS);
    if (slicePending)
        ContinueInSlices(m_hWnd, UM_REMOVAL_SLICE, REMOVAL_SLICE_TIMER_ID);
    return !slicePending;
}

bool CRemoveDlg::RunExecutors()
{
    const CRemovalStepRecord& record = RemovalStepRecord(step);
    if (record.thread == StepThread::PART) {
        const int partStep = step;
        return RunOnPartThread([this, partStep] { RunStepExecutors(context, partStep); });
    }
    if (record.calls != StepCalls::SLICES) {
        RunStepExecutors(context, step);
        return true;
    }
    slicePending = !RunStepSlice(context, step, GetTickCount64() + REMOVAL_SLICE_MS);
    if (slicePending)
        ContinueInSlices(m_hWnd, UM_REMOVAL_SLICE, REMOVAL_SLICE_TIMER_ID);
    return !slicePending;
}

void CRemoveDlg::RunCurrentStep()
{
    const CRemovalStepRecord& record = RemovalStepRecord(step);
    if (!slicePending)
        shownRow = record.row;
    switch (record.step) {
    case STEP_PASS_START:
        if (!slicePending) {
            RefreshProgress(false);
            waitCursor = LoadCursor(nullptr, IDC_WAIT);
            savedCursor = SetCursor(waitCursor);
        }
        // What stays and the plan, and the backup made ready, while the
        // window goes on.
        if (!RunOnPartThread([this] {
                context.BeginPass();
                PrepareBackup();
            }))
            return; // the next slice goes on with this step
        if (backupRefusal) {
            EndWithoutRemoval();
            return;
        }
        break;
    case STEP_COMPANION:
        if (CompanionStep())
            return; // the next tick asks again
        break;
    case STEP_PASS_COMPLETE:
        Complete();
        return;
    default:
        if (!RunExecutors())
            return; // the next slice goes on with this step
        break;
    }
    if (record.reports & REPORTS_SHOWS_VIEW) {
        ShowWindow(m_hWnd, SW_SHOWDEFAULT);
        BringWindowToTop(m_hWnd);
        SetForegroundWindow(m_hWnd);
    }
    ++step;
    // The manifest whole at each step's end; between two, the backup's
    // journal holds each item as it is saved.
    if (context.backup)
        context.backup->WriteManifest();
    // The checklist moves on when the next step has a row of its own.
    const int nextRow = RemovalStepRecord(step).row;
    if (nextRow != record.row) {
        shownRow = nextRow;
        RefreshProgress(false);
    }
}

void CRemoveDlg::PrepareBackup()
{
    backupRefusal = 0;
    backupRefusalText.clear();
    context.backup = nullptr;
    backup.reset();
    if (!keepBackup)
        return;
    const std::string runId = NewBackupRunId();
    const std::string folder = DefaultBackupFolder(runId);
    const unsigned long long needed = BackupSpaceNeeded(context);
    unsigned long long freeBytes = 0;
    if (BackupSpaceFree(folder, freeBytes) && freeBytes < needed) {
        backupRefusal = IDS_BACKUP_SPACE_SHORT;
        char amount[64];
        std::snprintf(amount, sizeof(amount), "%llu MB", (needed + 1024 * 1024 - 1) / (1024 * 1024));
        backupRefusalText = amount;
        return;
    }
    auto made = std::make_unique<CBackupStore>();
    std::string reason;
    if (!made->Create(folder, CurrentBackupFacts(context.platform, runId, nlohmann::json::object()), reason)) {
        backupRefusal = IDS_BACKUP_NOT_MADE;
        backupRefusalText = reason;
        return;
    }
    backup = std::move(made);
    context.backup = backup.get();
}

void CRemoveDlg::ShowComposed(UINT textId, const std::string& insert)
{
    std::string text = context.texts.GetText(textId);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, insert);
    ShowMessage(m_hWnd, text.c_str(), context.texts.GetText(IDS_CAPTION), MB_OK | MB_SETFOREGROUND);
}

void CRemoveDlg::EndWithoutRemoval()
{
    step = LAST_REMOVAL_STEP;
    KillTimer(m_hWnd, REMOVAL_TIMER_ID);
    scheduleStart = 0;
    if (savedCursor)
        SetCursor(savedCursor);
    ShowComposed(backupRefusal, backupRefusalText);
    PostMessageA(GetParent(m_hWnd), UM_REMOVAL_DONE, 0, 0);
}

void CRemoveDlg::Complete()
{
    step = LAST_REMOVAL_STEP;
    KillTimer(m_hWnd, REMOVAL_TIMER_ID);
    scheduleStart = 0;
    if (BenchTraceOn())
        BenchTrace("remove_end", step, BenchClock());
    if (savedCursor)
        SetCursor(savedCursor);

    HWND parent = GetParent(m_hWnd);
    bool restartNeeded = context.data && context.data->restartNeeded;
    CResText& texts = context.texts;
    // The run reached its end: the backup holds all it took. Where it is
    // follows the completion message.
    std::string backupFolder;
    if (context.backup) {
        context.backup->Complete();
        backupFolder = context.backup->Folder();
        context.backup = nullptr;
    }
    if (!restartNeeded) {
        ShowMessage(m_hWnd, texts.GetText(IDS_REMOVAL_DONE), texts.GetText(IDS_CAPTION),
                    MB_OK | MB_SETFOREGROUND);
        if (!backupFolder.empty())
            ShowComposed(IDS_BACKUP_KEPT, backupFolder);
    } else {
        int answer = ShowMessage(m_hWnd, texts.GetText(IDS_RESTART_QUESTION), texts.GetText(IDS_CAPTION),
                                 MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
        if (!backupFolder.empty())
            ShowComposed(IDS_BACKUP_KEPT, backupFolder);
        bool yes = answer == IDYES;
        bool restarted = true;
        switch (context.platform.GetKind()) {
        case OS_WIN32S:
            PrepareRestartProgram(context);
            if (yes)
                restarted = RunRestartProgram(context) != 0;
            break;
        case OS_WIN95:
        case OS_WIN98:
        case OS_WINME:
            if (yes)
                restarted = ExitWindowsEx(EWX_REBOOT, 0) != 0;
            break;
        default:
            if (yes)
                restarted = PrivilegedReboot(context) != 0;
            break;
        }
        if (!restarted)
            ShowMessage(m_hWnd, texts.GetText(IDS_RESTART_FAILED), texts.GetText(IDS_CAPTION),
                        MB_OK | MB_SETFOREGROUND);
        PostMessageA(parent, WM_CLOSE, 0, 0);
    }
    PostMessageA(parent, UM_REMOVAL_DONE, 0, 0);
}
