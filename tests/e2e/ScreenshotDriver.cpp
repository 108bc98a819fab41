// uishots: walks drvuninst.exe through its views for tools/screenshots.sh.
//
//   uishots DRVUNINST.EXE MARKER_FOLDER [selection]
//
// At each view it writes MARKER_FOLDER\<view>.ready holding the screen
// rectangle of the window to photograph ("x y width height") and waits for
// the script to answer with MARKER_FOLDER\<view>.done. Views in order:
// loading, selection (one printer picked), removal (checklist under way),
// complete (the closing message over the checklist). Exit code 0 when every
// view was reached. With "selection" it stops after the selection view and
// closes the program.
#include "RemoteUi.h"

#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace e2e;

namespace {

constexpr char kMainClass[] = "QRVUninstallWindowClass02";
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
            return (main && IsWindowVisible(main) && Enabled(main, 2008)) || !app.Running();
        },
        90000);
    if (!ready || !app.Running())
        return Fail("loading did not end on the main window");
    HWND selectView = FindView(main, 2006);
    if (!selectView)
        return Fail("no selection view");
    RemoteList list(GetDlgItem(selectView, 2006), app.process);
    if (list.Count() > 0)
        list.ClickItem(0);
    WaitUntil([&] { return Enabled(main, 2009); }, 5000);
    Sleep(300);
    if (!Photograph("selection", main))
        return 1;
    DWORD code = 0;
    if (selectionOnly) {
        PostMessageA(main, WM_CLOSE, 0, 0);
        app.WaitExit(30000, &code);
        return 0;
    }

    // Removal: the checklist part-way through.
    Click(GetDlgItem(main, 2009));
    WaitUntil([&] { return !Enabled(main, 2008); }, 10000);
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

    WaitUntil([&] { return Enabled(main, 2008); }, 10000);
    PostMessageA(main, WM_CLOSE, 0, 0);
    app.WaitExit(30000, &code);
    return 0;
}
