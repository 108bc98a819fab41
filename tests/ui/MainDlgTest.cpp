// The main window run in this process as the program runs it, with the test
// world's demo installation: a timer of this thread plays the user while the
// dialog's own loops run, and checks what the other process cannot see from
// outside under Wine, the states of the system menu.
#include "UiTestSupport.h"

#include "TestWorld.h"
#include "resources/resource.h"
#include "ui/MainDlg.h"

#include <gtest/gtest.h>

namespace {

enum class Phase { Loading, Removing, Done, Closed };

struct Scenario {
    MainDlg* dlg = nullptr;
    Phase phase = Phase::Loading;
    bool busy = false;
    DWORD start = 0;
    bool timedOut = false;
    int removalsSeen = 0;
    bool backupNamed = false; // the message naming the backup folder came
};
Scenario g_run;

HMENU SystemMenu()
{
    return GetSystemMenu(g_run.dlg->m_hWnd, FALSE);
}
bool Gray(UINT command)
{
    UINT state = GetMenuState(SystemMenu(), command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
}
bool ItemEnabled(int id)
{
    return IsWindowEnabled(GetDlgItem(g_run.dlg->m_hWnd, id)) != 0;
}

// A message box of this process showing the text (or, with start, a text
// that begins with it), or nullptr.
HWND MessageBoxWith(const std::string& text, bool start = false)
{
    struct Search {
        std::string text;
        bool start;
        HWND found = nullptr;
    } search{text, start};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            Search* s = reinterpret_cast<Search*>(param);
            char cls[32] = {};
            GetClassNameA(window, cls, sizeof(cls));
            if (!IsWindowVisible(window) || lstrcmpA(cls, "#32770") != 0)
                return TRUE;
            for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                char text[512] = {};
                GetWindowTextA(c, text, sizeof(text));
                if (s->start ? std::string(text).compare(0, s->text.size(), s->text) == 0 : s->text == text) {
                    s->found = window;
                    return FALSE;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Closes the about box of this thread (the dialog with the summary list
// 2005) once it is visible.
bool g_aboutSeen = false;
void CALLBACK CloseAboutBox(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            if (IsWindowVisible(window) && GetDlgItem(window, 2005)) {
                g_aboutSeen = true;
                PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            return TRUE;
        },
        0);
}

void CheckAfterLoading()
{
    HWND main = g_run.dlg->m_hWnd;
    HMENU menu = SystemMenu();
    // The about item is last, after a bar break; maximise and size are gray.
    int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUT));
    char text[256] = {};
    GetMenuStringA(menu, IDM_ABOUT, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), Ansi("アプリケーションのバージョン情報(&A)..."));
    EXPECT_NE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_MENUBARBREAK, 0u);
    EXPECT_TRUE(Gray(SC_MAXIMIZE));
    EXPECT_TRUE(Gray(SC_SIZE));
    EXPECT_FALSE(Gray(SC_CLOSE));

    // Entering the menu of a window that is not minimised.
    SendMessageA(main, WM_ENTERMENULOOP, 0, 0);
    EXPECT_TRUE(Gray(SC_RESTORE));
    EXPECT_FALSE(Gray(SC_MINIMIZE));

    // The about item runs the about box modally (closed by a timer of this
    // thread once it shows) and says it handled the command.
    g_aboutSeen = false;
    UINT_PTR closer = SetTimer(nullptr, 0, 50, CloseAboutBox);
    EXPECT_EQ(g_run.dlg->OnMessage(main, WM_SYSCOMMAND, IDM_ABOUT, 0), 1);
    KillTimer(nullptr, closer);
    EXPECT_TRUE(g_aboutSeen) << "no about box came";
    EXPECT_EQ(g_run.dlg->OnMessage(main, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);

    // Printers offered, nothing selected: Uninstall waits.
    EXPECT_FALSE(ItemEnabled(IDC_UNINSTALL));
    EXPECT_TRUE(ItemEnabled(IDC_EXIT));
    EXPECT_EQ(OfferedPrinterCount(g_run.dlg->data.printers), 3);

    // A selection enables Uninstall; the press starts the removal.
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(g_run.dlg->select.list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    EXPECT_TRUE(ItemEnabled(IDC_UNINSTALL));
    SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_UNINSTALL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(main, IDC_UNINSTALL)));

    // Removal running.
    EXPECT_FALSE(ItemEnabled(IDC_UNINSTALL));
    EXPECT_FALSE(ItemEnabled(IDC_EXIT));
    EXPECT_TRUE(Gray(SC_CLOSE));
    EXPECT_FALSE(IsWindowVisible(g_run.dlg->select.m_hWnd));
    EXPECT_TRUE(IsWindowVisible(g_run.dlg->remove.m_hWnd));
    // Escape while the removal runs does not end the window: the scenario
    // below would then never reach the completion message.
    SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    // The committed selection: the first listed printer goes, the others stay.
    int picked = 0;
    for (const CActivePrinter& p : g_run.dlg->data.printers)
        if (p.IsOffered() && p.notSelected == 0)
            ++picked;
    EXPECT_EQ(picked, 1);
}

void CheckBackAtSelection()
{
    HWND main = g_run.dlg->m_hWnd;
    EXPECT_TRUE(ItemEnabled(IDC_EXIT));
    EXPECT_FALSE(ItemEnabled(IDC_UNINSTALL));
    EXPECT_TRUE(Gray(SC_CLOSE)) << "Close stays gray once a removal has run";
    EXPECT_TRUE(IsWindowVisible(g_run.dlg->select.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(g_run.dlg->remove.m_hWnd));
    // Minimised, the menu offers Restore instead of Minimise.
    ShowWindow(main, SW_MINIMIZE);
    SendMessageA(main, WM_ENTERMENULOOP, 0, 0);
    EXPECT_FALSE(Gray(SC_RESTORE));
    EXPECT_TRUE(Gray(SC_MINIMIZE));
    ShowWindow(main, SW_RESTORE);
}

void CALLBACK PlayUser(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_run.busy || !g_run.dlg || !g_run.dlg->m_hWnd)
        return;
    g_run.busy = true;
    HWND main = g_run.dlg->m_hWnd;
    if (GetTickCount() - g_run.start > 120000) {
        g_run.timedOut = true;
        g_run.phase = Phase::Closed;
        EndDialog(main, 55);
    }
    switch (g_run.phase) {
    case Phase::Loading:
        if (IsWindowVisible(main) && ItemEnabled(IDC_EXIT)) {
            CheckAfterLoading();
            g_run.phase = Phase::Removing;
        }
        break;
    case Phase::Removing:
        if (HWND box = MessageBoxWith(Ansi("プリンタのアンインストールが完了しました。"))) {
            PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            g_run.phase = Phase::Done;
        }
        break;
    case Phase::Done:
        // After the completion message, the message that names the backup
        // folder the removal kept.
        if (HWND box = MessageBoxWith(Ansi("削除した項目のバックアップを次のフォルダに保存しました。"), true)) {
            PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            g_run.backupNamed = true;
            break;
        }
        if (ItemEnabled(IDC_EXIT)) {
            CheckBackAtSelection();
            // Closing from the caption arrives as id 2.
            PostMessageA(main, WM_CLOSE, 0, 0);
            g_run.phase = Phase::Closed;
        }
        break;
    case Phase::Closed:
        break;
    }
    g_run.busy = false;
}

TEST(MainDlgTest, LoadingSelectionRemovalAndBackWithTheSystemMenuStates)
{
    testworld::TestWorld world("ui_main");
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());

    RegisterMainWindowClass(GetModuleHandleA(nullptr));
    {
        MainDlg dlg;
        g_run = Scenario{};
        g_run.dlg = &dlg;
        g_run.start = GetTickCount();
        UINT_PTR timer = SetTimer(nullptr, 0, 50, PlayUser);
        INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "IDD_MAIN_NOBMP", nullptr,
                                         DlgProc, reinterpret_cast<LPARAM>(&dlg));
        KillTimer(nullptr, timer);
        EXPECT_FALSE(g_run.timedOut) << "the scenario did not finish";
        EXPECT_TRUE(g_run.backupNamed) << "no message named the backup after the completion message";
        EXPECT_EQ(g_run.phase, Phase::Closed);
        EXPECT_EQ(result, 1);
        g_run.dlg = nullptr;
    }
    EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
}

} // namespace
