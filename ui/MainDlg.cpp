// The main window: start-up with the loading view, then selection and removal
// passes until the user exits.
#include "ui/MainDlg.h"

#include "ui/AboutDlg.h"

#include "env/PathRecord.h"
#include "inventory/CommandLine.h"
#include "resources/resource.h"
#include "ui/Messages.h"

// Drives the program from one window: loading first, then passes of selection and removal over a
// single CUninstallData that the views share by pointer. OnInitDialog creates the two views, and
// RunLoading runs the modal loading box before it shows the window and fills the list. The views
// report back through the UM_ messages: a selection enables Uninstall, the context menu starts a
// pass, and the end of a pass leads to OnRemovalDone. That method either offers the remaining
// printers again or leaves the removal view up. While a pass runs, RemovalRunning keeps the exit
// commands from ending the window.
void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    // Fills wc with the dialog class's window procedure and extra window bytes. Only instance and
    // name are replaced afterwards, so windows of the new class still work as dialogs.
    if (!GetClassInfoExA(nullptr, "#32770", &wc))
        return;
    wc.hInstance = instance;
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExA(&wc);
}

INT_PTR MainDlg::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    BuildDefaultScriptPath();
    LoadFontSettings();
    ApplyDialogFont(window, message);

    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case IDC_EXIT:
            // Exit and Close are off while a removal runs; Escape must not end
            // the program in the middle of it either (printers half removed,
            // the spooler perhaps stopped). The removal view's own WM_CLOSE
            // comes after its last step and still ends the window.
            if (!RemovalRunning())
                EndDialog(window, 1);
            return 1;
        case IDC_UNINSTALL:
            OnUninstall();
            return 1;
        default:
            return 0;
        }
    case WM_SYSCOMMAND:
        if (LOWORD(wParam) != IDM_ABOUT)
            return 0;
        RunAbout();
        return 1;
    case WM_ENTERMENULOOP:
        AdjustSystemMenu();
        return 0;
    // Sent by the selection view: 1 when printers are picked, 0 after it has refilled its list.
    case UM_ENABLE_UNINSTALL:
        EnableItem(IDC_UNINSTALL, wParam != 0);
        return 0;
    case UM_START_REMOVAL:
        StartRemovalView();
        return 0;
    case UM_REMOVAL_DONE:
        OnRemovalDone();
        return 0;
    default:
        return 0;
    }
}

void MainDlg::EnableItem(int id, bool enable)
{
    EnableWindow(GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE);
}

void MainDlg::OnInitDialog()
{
    HWND window = m_hWnd;
    HINSTANCE instance = WindowInstance(window);
    texts.SetModule(instance);

    HWND frame = GetDlgItem(window, IDC_VIEW_FRAME);
    ShowWindow(frame, SW_HIDE);

    HMENU systemMenu = GetSystemMenu(window, FALSE);
    if (systemMenu) {
        EnableMenuItem(systemMenu, SC_MAXIMIZE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
        EnableMenuItem(systemMenu, SC_SIZE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
        AppendMenuA(systemMenu, MF_MENUBARBREAK, 0, nullptr);
        AppendMenuA(systemMenu, MF_STRING, IDM_ABOUT, texts.GetText(IDS_ABOUT_MENU));
    }

    texts.SetWindowTextById(window, IDS_CAPTION);
    texts.SetDlgItemTextById(window, IDC_UNINSTALL, IDS_UNINSTALL_BUTTON);
    texts.SetDlgItemTextById(window, IDC_EXIT, IDS_CANCEL_BUTTON);

    if (instance) {
        HWND selectView = CreateDialogParamA(instance, "IDD_SELECT", window, DlgProc,
                                             reinterpret_cast<LPARAM>(&select));
        if (selectView) {
            ShowWindow(selectView, SW_HIDE);
            PlaceOver(selectView, frame, window);
        }
        HWND removeView = CreateDialogParamA(instance, "IDD_REMOVE", window, DlgProc,
                                             reinterpret_cast<LPARAM>(&remove));
        if (removeView) {
            ShowWindow(removeView, SW_SHOW);
            PlaceOver(removeView, frame, window);
        }
    }

    SetDialogIcon(window, IDI_APP, ICON_BIG);
    CenterWindow(window, nullptr);
    ShowWindow(window, SW_HIDE);

    RunLoading();
}

void MainDlg::RunLoading()
{
    HWND window = m_hWnd;
    EnableItem(IDC_UNINSTALL, false);
    EnableItem(IDC_EXIT, false);

    loading.data = &data;
    select.data = &data;
    remove.context.data = &data;
    // Every removal of the window keeps a backup of what it takes.
    remove.keepBackup = true;

    INT_PTR result = DialogBoxParamA(WindowInstance(window), MAKEINTRESOURCEA(IDD_LOADING), window,
                                     DlgProc, reinterpret_cast<LPARAM>(&loading));
    if (result != 1) {
        EndDialog(window, 1);
        return;
    }

    const SwitchList& switches = loading.switches;
    bool keepRemovalView = SwitchValueCount(switches, "NOPICK") != -1 &&
                           (SwitchValueCount(switches, "MFG") != -1 ||
                            SwitchValueCount(switches, "UNVEILOR") != -1 ||
                            SwitchValueCount(switches, "PRN") != -1);
    if (!keepRemovalView && remove.m_hWnd)
        remove.Show(0);
    if (select.m_hWnd)
        ShowWindow(select.m_hWnd, SW_SHOW);
    ShowWindow(window, SW_SHOW);

    select.FillPrinterList();

    EnableItem(IDC_UNINSTALL, OfferedPrinterCount(data.printers) == 0);
    EnableItem(IDC_EXIT, true);
}

// The picks live in the list control until CommitSelection writes them to the records, so this
// must come before the removal starts. With the selection view hidden the records stay as they
// are. The context menu commits by itself before it posts UM_START_REMOVAL.
void MainDlg::OnUninstall()
{
    if (select.shown)
        select.CommitSelection();
    StartRemovalView();
}

// The flag stays set until UM_REMOVAL_DONE arrives, so the step is tested too: once the last step
// is reached the window may close, even before that message.
bool MainDlg::RemovalRunning() const
{
    return removalStarted && remove.step < LAST_REMOVAL_STEP;
}

void MainDlg::StartRemovalView()
{
    // Without a removal view no pass can run, and the flag must stay false or the exit commands
    // would be refused for good.
    removalStarted = remove.m_hWnd != nullptr;
    if (select.m_hWnd)
        ShowWindow(select.m_hWnd, SW_HIDE);
    if (remove.m_hWnd)
        remove.Show(1);
    if (HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE))
        EnableMenuItem(systemMenu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    EnableItem(IDC_EXIT, false);
    // Comes last, so that the view is visible and the ways out are disabled before the first step.
    if (remove.m_hWnd)
        remove.StartRemoval();
}

void MainDlg::OnRemovalDone()
{
    removalStarted = false;
    // Another pass needs both a printer left to offer and no pending restart. Two printers left
    // with restartNeeded 0 bring the list back; with restartNeeded 1 the removal view stays.
    if (OfferedPrinterCount(data.printers) > 0 && data.restartNeeded == 0) {
        if (select.m_hWnd)
            ShowWindow(select.m_hWnd, SW_SHOW);
        if (remove.m_hWnd)
            remove.Show(0);
        // Builds the rows again from the records, which the pass may have changed, and turns
        // Uninstall off until something is picked.
        select.FillPrinterList();
    } else {
        if (select.m_hWnd)
            ShowWindow(select.m_hWnd, SW_HIDE);
        if (remove.m_hWnd)
            remove.Show(1);
    }
    EnableItem(IDC_EXIT, true);
}

// Runs when a menu is about to open, so Restore and Minimize match the window's state at that
// moment.
void MainDlg::AdjustSystemMenu()
{
    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    if (!systemMenu)
        return;
    if (IsIconic(m_hWnd)) {
        EnableMenuItem(systemMenu, SC_RESTORE, MF_BYCOMMAND | MF_ENABLED);
        EnableMenuItem(systemMenu, SC_MINIMIZE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    } else {
        EnableMenuItem(systemMenu, SC_RESTORE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
        EnableMenuItem(systemMenu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
    }
}

void MainDlg::RunAbout()
{
    // In every state, also while the removal runs: the box's own message
    // loop goes on dispatching the removal view's timer. One box at a time.
    if (aboutShown)
        return;
    aboutShown = true;
    CAboutDlg about;
    DialogBoxParamA(WindowInstance(m_hWnd), MAKEINTRESOURCEA(IDD_ABOUT), m_hWnd, DlgProc,
                    reinterpret_cast<LPARAM>(&about));
    aboutShown = false;
}
