// uishots: walks drvuninst.exe through its views for tools/screenshots.sh.
//
//   uishots DRVUNINST.EXE MARKER_FOLDER [selection]
//
// At each view it writes MARKER_FOLDER\<view>.ready holding the screen
// rectangle of the window to photograph ("x y width height") and waits for
// the script to answer with MARKER_FOLDER\<view>.done. Views in order:
// loading, selection (one printer picked), about (the about box), details
// (the details view from the context menu, showing the files), removal
// (checklist under way), complete (the closing message over the checklist).
// Exit code 0 when every
// view was reached. With "selection" it stops after the selection view and
// closes the program.
#include "RemoteUi.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace drive;

namespace {

std::string g_markers;

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteRect(std::ofstream& out, HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    out << r.left << " " << r.top << " " << (r.right - r.left) << " " << (r.bottom - r.top) << "\n";
}

// Tells the script that the window is ready to be photographed and waits
// until it has been. A window on top of it (a message box) is named too, so
// that the script can lay its picture over the shot.
bool Photograph(const char* view, HWND window, HWND onTop = nullptr)
{
    std::string base = g_markers + "\\" + view;
    {
        std::ofstream out(base + ".ready.tmp");
        WriteRect(out, window);
        if (onTop)
            WriteRect(out, onTop);
    }
    MoveFileA((base + ".ready.tmp").c_str(), (base + ".ready").c_str());
    bool done = WaitUntil([&] { return Exists(base + ".done"); }, 30000);
    std::fprintf(stderr, "uishots: %s %s\n", view, done ? "taken" : "not taken");
    return done;
}

// Right click on a list item, then the last item of the context menu chosen
// with the keyboard.
bool ChooseLastItemOfTheContextMenu(const Program& app, const RemoteList& list, int item)
{
    list.RightClickItem(item);
    HWND menu = nullptr;
    WaitUntil([&] { return (menu = FindPopupMenu(app.pid)) != nullptr; }, 10000);
    if (!menu)
        return false;
    ChooseLastMenuItem(menu);
    return true;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "uishots: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "selection"))
        return Fail("usage: uishots DRVUNINST.EXE MARKER_FOLDER [selection]");
    g_markers = argv[2];
    const bool selectionOnly = argc == 4;

    Program app;
    if (!app.Start(argv[1]))
        return Fail("cannot start the program");

    // Loading: the dialog with its progress bar.
    HWND loading = nullptr;
    WaitUntil(
        [&] {
            for (HWND w : TopWindows(app.pid))
                if (GetDlgItem(w, 2007))
                    loading = w;
            return loading != nullptr || !app.Running();
        },
        30000);
    if (!loading)
        return Fail("no loading dialog");
    Sleep(900); // let the bar move on a few steps
    if (!selectionOnly && !Photograph("loading", loading))
        return 1;

    // Selection: wait until loading has ended, then pick a printer.
    HWND main = nullptr;
    bool ready = WaitUntil(
        [&] {
            if (HWND box = FindMessageBox(app.pid))
                Click(GetDlgItem(box, IDOK));
            main = FindWindowA(kMainClass, nullptr);
            return (main && IsWindowVisible(main) && Enabled(main, IDC_EXIT)) || !app.Running();
        },
        90000);
    if (!ready || !app.Running())
        return Fail("loading did not end on the main window");
    HWND selectView = FindView(main, IDC_PRINTER_LIST);
    if (!selectView)
        return Fail("no selection view");
    RemoteList list(GetDlgItem(selectView, IDC_PRINTER_LIST), app.process);
    if (list.Count() > 0)
        list.ClickItem(0);
    WaitUntil([&] { return Enabled(main, IDC_UNINSTALL); }, 5000);
    Sleep(300);
    if (!Photograph("selection", main))
        return 1;
    DWORD code = 0;
    if (selectionOnly) {
        PostMessageA(main, WM_CLOSE, 0, 0);
        app.WaitExit(30000, &code);
        return 0;
    }

    // About: the box from the system menu.
    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    HWND about = nullptr;
    WaitUntil([&] { return (about = FindDialogWith(app.pid, IDC_ABOUT_LIST)) != nullptr; }, 10000);
    if (!about)
        return Fail("no about box");
    // Under the virtual desktop the box may reach X before it has painted:
    // moving it by a pixel and back has Wine draw it again.
    RECT placed{};
    GetWindowRect(about, &placed);
    SetWindowPos(about, nullptr, placed.left + 1, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(about, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(1000);
    // Its own picture is laid over the shot, as for a message box.
    if (!Photograph("about", about, about))
        return 1;
    Click(GetDlgItem(about, IDOK));
    WaitUntil([&] { return !IsWindow(about); }, 10000);
    Sleep(300);

    // Details: the view from the context menu's last item, on its files.
    if (!ChooseLastItemOfTheContextMenu(app, list, 0))
        return Fail("no context menu");
    HWND details = nullptr;
    WaitUntil([&] { return (details = FindDialogWith(app.pid, IDC_DETAILS_LIST)) != nullptr; }, 10000);
    if (!details)
        return Fail("no details view");
    SendMessageTimeoutA(GetDlgItem(details, 2032), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    Sleep(500);
    if (!Photograph("details", details))
        return 1;
    Click(GetDlgItem(details, IDOK));
    WaitUntil([&] { return !IsWindow(details); }, 10000);

    // Removal: the checklist part-way through.
    Click(GetDlgItem(main, IDC_UNINSTALL));
    WaitUntil([&] { return !Enabled(main, IDC_EXIT); }, 10000);
    Sleep(1300);
    if (!Photograph("removal", main))
        return 1;

    // The closing message over the finished checklist.
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindMessageBox(app.pid)) != nullptr || !app.Running(); }, 60000);
    if (!box)
        return Fail("no closing message");
    Sleep(800);
    if (!Photograph("complete", main, box))
        return 1;
    Click(GetDlgItem(box, IDOK));

    // The message naming the backup folder follows; it is answered too.
    WaitUntil(
        [&] {
            if (HWND notice = FindMessageBox(app.pid))
                Click(GetDlgItem(notice, IDOK));
            return Enabled(main, IDC_EXIT);
        },
        10000);
    PostMessageA(main, WM_CLOSE, 0, 0);
    app.WaitExit(30000, &code);
    return 0;
}
