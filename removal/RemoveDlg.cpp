// The removal view: one step of the removal per tick of timer 1130, with a
// checklist whose current row is drawn bold with a red mark.
#include "removal/RemoveDlg.h"

#include "env/PathRecord.h"
#include "env/PathRecordException.h"
#include "inventory/SpoolerControl.h"
#include "removal/CompanionProgram.h"
#include "removal/DriverRemoval.h"
#include "removal/FileRemoval.h"
#include "removal/HookCalls.h"
#include "removal/IniEntryRemoval.h"
#include "removal/MonitorRemoval.h"
#include "removal/PrintProcessorRemoval.h"
#include "removal/PrinterRemoval.h"
#include "removal/RegistryRemoval.h"
#include "removal/ServiceRemoval.h"
#include "removal/ShortcutRemoval.h"
#include "removal/StartupEntryRemoval.h"
#include "removal/SystemRestart.h"
#include "resources/resource.h"
#include "scripts/RemovalPlan.h"
#include "ui/Messages.h"

#include <cstring>

namespace {

// Ticks arrive while a step pumps messages (message boxes, DDE, hook
// libraries); a tick that finds a step running returns at once.
int RemovalBusy = 0;
// The companion masking program is still running.
int CompanionWaiting = 0;

struct ProgressRow {
    int textId;
    int iconId;
    UINT textNumber;
};

constexpr ProgressRow kRows[PROGRESS_ROW_COUNT] = {
    {IDC_ROW0_TEXT, IDC_ROW0_ICON, 5023}, {IDC_ROW1_TEXT, IDC_ROW1_ICON, 5024},
    {IDC_ROW2_TEXT, IDC_ROW2_ICON, 5025}, {IDC_ROW3_TEXT, IDC_ROW3_ICON, 5026},
    {IDC_ROW4_TEXT, IDC_ROW4_ICON, 5027}, {IDC_ROW5_TEXT, IDC_ROW5_ICON, 5028},
    {IDC_ROW6_TEXT, IDC_ROW6_ICON, 5029}, {IDC_ROW7_TEXT, IDC_ROW7_ICON, 5030},
    {IDC_ROW8_TEXT, IDC_ROW8_ICON, 5031},
};

// The printer environments that drivers, monitors and print processors are
// removed for, in order: the machine's own first.
const char* const kEnvironments[] = {nullptr, "Windows NT x86", "Windows 4.0"};

struct DirectoryVariable {
    int kind;
    bool spooler; // spooler list, else system list
    bool ntOnly;
};

constexpr DirectoryVariable kDirectoryVariables[] = {
    {LOC_PRINTDRIVERDIR, true, false},
    {LOC_SYSDIR, false, false},
    {LOC_WINDIR, false, false},
    {LOC_PRINTPROCDIR, true, false},
    {LOC_COLORDIR, false, false},
    {LOC_PRINTDRIVERDIR_W40, true, true},
    {LOC_PRINTPROCDIR_W40, true, true},
};

// Resolves a location kind to drive plus directory; empty when the lookup failed.
void ResolveDirectory(int kind, char* directory)
{
    CFileSpec place;
    if (!place.SetLocation(kind))
        throw CFileSpecException(1);
    directory[0] = '\0';
    if (place.dir[0] != '\0')
        JoinPath(directory, place.drive, place.dir, nullptr, nullptr);
}


} // namespace

const HANDLE CRemoveDlg::COMPANION_PLACEHOLDER = INVALID_HANDLE_VALUE;

CRemoveDlg::CRemoveDlg() = default;

CRemoveDlg::~CRemoveDlg()
{
    if (normalFont)
        DeleteObject(normalFont);
    if (boldFont)
        DeleteObject(boldFont);
    if (stateIcons)
        ImageList_Destroy(stateIcons);
    ForgetCompanion();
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
        RunRemovalStep(wParam);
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
    texts.SetModule(WindowInstance(m_hWnd));
    LoadImageList(&stateIcons, WindowInstance(m_hWnd), IDB_PROGRESS_STATES, 16, 10,
                  RGB(255, 0, 255));
    for (const ProgressRow& row : kRows)
        texts.SetDlgItemTextById(m_hWnd, row.textId, row.textNumber);
    CreateRowFonts();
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
    if (useSettings || !templateFont || !GetObjectA(templateFont, sizeof base, &base)) {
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
    BuildDirectoryLists();
    step = 0;
    RefreshProgress(true);
    SetTimer(m_hWnd, REMOVAL_TIMER_ID, REMOVAL_TIMER_PERIOD, nullptr);
}

void CRemoveDlg::BuildDirectoryLists()
{
    for (const DirectoryVariable& variable : kDirectoryVariables) {
        if (variable.ntOnly && !platform.IsNT())
            continue;
        char directory[TEXT_SIZE];
        ResolveDirectory(variable.kind, directory);
        // A directory that answered is asked once more after a moment; the
        // spooler may still be settling after its restart.
        if (std::strlen(directory) >= 2) {
            Sleep(100);
            ResolveDirectory(variable.kind, directory);
        }
        if (directory[0] == '\0')
            continue;
        TextList& list = variable.spooler ? spoolerDirs : systemDirs;
        list.push_back(directory);
        SortUnique(list);
    }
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

void CRemoveDlg::ForgetCompanion()
{
    if (companionProcess && companionProcess != COMPANION_PLACEHOLDER)
        CloseHandle(companionProcess);
    companionProcess = nullptr;
}

int CRemoveDlg::WaitForCompanion()
{
    CompanionWaiting = 0;
    shownRow = 1;
    RefreshProgress(false);

    if (!data || data->veilorStays) {
        ForgetCompanion();
        return 0;
    }

    if (companionProcess) {
        if (platform.IsWin32s()) {
            if (FindWindowA("#32770", "Veilor"))
                CompanionWaiting = 1;
            else
                ForgetCompanion();
        } else {
            DWORD exitCode = 0;
            if (GetExitCodeProcess(companionProcess, &exitCode) && exitCode == STILL_ACTIVE)
                CompanionWaiting = 1;
        }
    } else if (LocateCompanionProgram(*this, "VEILOR32.EXE") ||
               LocateCompanionProgram(*this, "VEILOR.EXE")) {
        companionProcess = StartCompanionProgram(companionPath);
        if (companionProcess) {
            CompanionWaiting = 1;
            return 1;
        }
        if (platform.IsWin32s()) {
            CompanionWaiting = 1;
            companionProcess = COMPANION_PLACEHOLDER;
        }
    }

    if (CompanionWaiting)
        return 1;
    ForgetCompanion();
    return 0;
}

void CRemoveDlg::RunRemovalStep(UINT_PTR timerId)
{
    if (timerId != REMOVAL_TIMER_ID || RemovalBusy)
        return;
    RemovalBusy = 1;
    if (waitCursor)
        SetCursor(waitCursor);

    bool advance = true;
    switch (step) {
    case 0:
        shownRow = 0;
        RefreshProgress(false);
        waitCursor = LoadCursor(nullptr, IDC_WAIT);
        savedCursor = SetCursor(waitCursor);
        if (data)
            BuildPlan(*data);
        step = 1;
        shownRow = 1;
        RefreshProgress(false);
        advance = false;
        break;
    case 1:
        if (WaitForCompanion())
            advance = false;
        break;
    case 2:
        RunHooks(*this);
        shownRow = 2;
        RefreshProgress(false);
        break;
    case 3:
        shownRow = 2;
        RemovePrinters(*this);
        shownRow = 3;
        RefreshProgress(false);
        break;
    case 4:
        for (const char* environment : kEnvironments)
            RemoveDrivers(*this, environment);
        RefreshProgress(false);
        break;
    case 5:
        for (const char* environment : kEnvironments)
            RemoveMonitors(*this, environment);
        RefreshProgress(false);
        break;
    case 6:
        for (const char* environment : kEnvironments)
            RemovePrintProcessors(*this, environment);
        RefreshProgress(false);
        break;
    case 7:
        RemoveServices(*this);
        break;
    case 8:
        if (platform.IsWin9x()) {
            if (platform.GetKind() == OS_WIN95)
                CloseSpoolProcessWindow();
            if (data)
                data->restartNeeded = 1;
        } else if (platform.IsNT() &&
                   (platform.GetKind() == OS_NT3 || platform.GetKind() == OS_NT4)) {
            StopSpooler();
        }
        RefreshProgress(false);
        break;
    case 9:
        CollectOemPaths(*this);
        break;
    case 10:
        RemoveShortcuts(*this);
        ShowWindow(m_hWnd, SW_SHOWDEFAULT);
        BringWindowToTop(m_hWnd);
        SetForegroundWindow(m_hWnd);
        break;
    case 11:
        break;
    case 12:
        RemoveIniEntries(*this);
        break;
    case 13:
        RemoveLoadRunEntries(*this);
        RefreshProgress(false);
        break;
    case 14: {
        PreparePaths(*this);
        RemoveFiles(*this);
        RemoveOemInfFiles(*this);
        int kind = platform.GetKind();
        if (kind == OS_WIN98 || kind == OS_WINME)
            RemoveOemInfFiles9x(*this);
        else if (kind == OS_WIN2000 || kind == OS_WINXP)
            RemoveDriverSubfolder(*this);
        RemoveDriverPackages(*this);
        RemoveDriverDataFolder(*this);
        break;
    }
    case 15:
        RemoveRegistryEntries(*this);
        RefreshProgress(false);
        break;
    case 16:
        if (platform.IsNT())
            StartSpooler();
        break;
    default:
        Complete();
        advance = false;
        break;
    }
    if (advance)
        ++step;
    RemovalBusy = 0;
}

void CRemoveDlg::Complete()
{
    step = LAST_REMOVAL_STEP;
    KillTimer(m_hWnd, REMOVAL_TIMER_ID);
    if (savedCursor)
        SetCursor(savedCursor);

    HWND parent = GetParent(m_hWnd);
    bool restartNeeded = data && data->restartNeeded;
    if (!restartNeeded) {
        ShowMessage(m_hWnd, texts.GetText(5053), texts.GetText(5015),
                    MB_OK | MB_SETFOREGROUND);
    } else {
        int answer = ShowMessage(m_hWnd, texts.GetText(5054), texts.GetText(5015),
                                 MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
        bool yes = answer == IDYES;
        bool restarted = true;
        switch (platform.GetKind()) {
        case OS_WIN32S:
            PrepareRestartProgram();
            if (yes)
                restarted = RunRestartProgram() != 0;
            break;
        case OS_WIN95:
        case OS_WIN98:
        case OS_WINME:
            if (yes)
                restarted = ExitWindowsEx(EWX_REBOOT, 0) != 0;
            break;
        default:
            if (yes)
                restarted = PrivilegedReboot() != 0;
            break;
        }
        if (!restarted)
            ShowMessage(m_hWnd, texts.GetText(5055), texts.GetText(5015),
                        MB_OK | MB_SETFOREGROUND);
        PostMessageA(parent, WM_CLOSE, 0, 0);
    }
    PostMessageA(parent, UM_REMOVAL_DONE, 0, 0);
}
