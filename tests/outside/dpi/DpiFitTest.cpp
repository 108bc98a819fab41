// Every dialog of the program opened at the display's DPI, as the program
// opens it, with the test world's demo installation: the main window runs
// in this process and a timer of this thread plays the user through the
// loading, the selection in list and in details style, the about box, the
// details view on each category, the removal checklist and its closing
// message; then the co-installer's message dialog. In each, every text must
// show whole (TextFit.h) and the images must come at the DPI's size, drawn
// for it. dpi_fit.sh runs this program at 96, 144 and 192 dpi and tells it
// the DPI in DRV_FIT_DPI.
//
// Built twice: with the program's Japanese string table, and with a string
// table whose every text is redirected to an INI file that holds English
// texts (DPI_FIT_INI).
#include "TextFit.h"
#include "TestWorld.h"

#include "resources/resource.h"
#include "ui/Dpi.h"
#include "ui/MainDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using dpifit::Findings;

UINT ExpectedDpi()
{
    const char* value = std::getenv("DRV_FIT_DPI");
    return value && *value ? static_cast<UINT>(std::atoi(value)) : 96;
}

#ifdef DPI_FIT_INI
// The texts the INI file gives the program (what an administrator who wants
// the program in English writes there); "\n" is a line break.
const struct {
    int id;
    const char* text;
} kIniTexts[] = {
    {IDS_BUILDING_DATABASE, "Building the uninstall database.\\nThis can take a while."},
    {IDS_ABOUT_MENU, "&About the application..."},
    {IDS_NO_SCRIPTS, "Warning: the uninstall scripts (*.unm) cannot be located.\\nWithout them the "
           "driver files of your printers cannot be removed completely, but the uninstall goes "
           "on."},
    {IDS_DEFAULT_REMOVED_NO_PRINTER, "Warning: the default printer was removed.\\nNo printer is installed on this "
           "computer any more."},
    {IDS_DEFAULT_REMOVED_NEW_DEFAULT, "The default printer was removed.\\n '%s' is now the default printer."},
    {IDS_CAPTION, "Uninstall"},
    {IDS_UNINSTALL_BUTTON, "&Uninstall"},
    {IDS_CANCEL_BUTTON, "Cancel"},
    {IDS_LOADING_TITLE, "Loading the printer uninstall..."},
    {IDS_ABOUT_CAPTION, "About box"},
    {IDS_ABOUT_TITLE, "ORVANTA printer driver uninstall tool"},
    {IDS_ABOUT_NOTICE, "This tool is copyright of ORVANTA.\\nIt may not be copied, changed or passed on."},
    {IDS_ROW_PROFILE, "Building the uninstall profile"},
    {IDS_ROW_ADDONS, "Removing add-ons"},
    {IDS_ROW_PRINTERS, "Removing printers"},
    {IDS_ROW_DRIVERS, "Removing drivers"},
    {IDS_ROW_MONITORS, "Removing monitors"},
    {IDS_ROW_PROCESSORS, "Removing print processors"},
    {IDS_ROW_SERVICES, "Removing services"},
    {IDS_ROW_REGISTRY, "Removing registry entries / INI / program groups"},
    {IDS_ROW_FILES, "Removing files"},
    {IDS_SELECT_LABEL, "&Select the printers to uninstall:"},
    {IDS_SELECT_WARNING, "Warning!\\nClose all applications before uninstalling printers. Using an uninstalled "
           "printer from an application can give unexpected results."},
    {IDS_COLUMN_NAME, "Name"},
    {IDS_COLUMN_DRIVER, "Driver"},
    {IDS_COLUMN_LOCATION, "Location"},
    {IDS_LOCATION_LOCAL, "Local"},
    {IDS_COLUMN_DEFAULT, "Default"},
    {IDS_COLUMN_DRIVER_TAG, "Spoolix"},
    {IDS_COLUMN_MASKED_NAME, "Masked printer name"},
    {IDS_YES, "Yes"},
    {IDS_NO, "No"},
    {IDS_NOT_APPLICABLE, "(not applicable)"},
    {IDS_ABOUT_VERSION, "Version "},
    {IDS_ABOUT_STAMP, "Build stamp"},
    {IDS_ABOUT_PLATFORM, "OS platform"},
    {IDS_LOADING_ITEM, "(loading)"},
    {IDS_REMOVAL_DONE, "The printer uninstall is complete."},
    {IDS_RESTART_QUESTION, "The printer uninstall is almost finished.\\nRestart to complete it.\\n\\nRestart now?"},
};

// The INI file the string table redirects to ("@dpifit.ini@Texts@<id>"),
// found in the Windows folder.
class IniTexts {
public:
    IniTexts()
    {
        char folder[MAX_PATH] = {};
        GetWindowsDirectoryA(folder, sizeof folder);
        path = std::string(folder) + "\\dpifit.ini";
        std::ofstream out(path, std::ios::binary);
        out << "[Texts]\r\n";
        for (const auto& t : kIniTexts)
            out << t.id << "=" << t.text << "\r\n";
    }
    ~IniTexts() { DeleteFileA(path.c_str()); }
    std::string path;
};
#else
std::string Ansi(const char* utf8)
{
    wchar_t wide[1024] = {};
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024);
    char text[2048] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}
#endif

// The text a control of the program is expected to show first: the
// Japanese text, or the INI file's.
std::string UninstallButtonText()
{
#ifdef DPI_FIT_INI
    return "&Uninstall";
#else
    return Ansi("アンインストール(&U)");
#endif
}

struct FitRun {
    MainDlg* dlg = nullptr;
    enum Phase { Loading, Selection, Removing, Done, Closed } phase = Loading;
    bool busy = false;
    DWORD start = 0;
    bool timedOut = false;
    bool loadingSeen = false;
    bool aboutSeen = false;
    bool detailsSeen = false;
    bool checklistSeen = false;
    bool closingSeen = false;
    Findings findings;
    std::vector<std::string> notes; // other failures, reported after the run
};
FitRun g_run;

// Visible dialogs of this thread.
std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            char cls[16] = {};
            GetClassNameA(window, cls, sizeof cls);
            if (IsWindowVisible(window) && lstrcmpA(cls, "#32770") == 0)
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND ThreadDialogWith(int controlId)
{
    for (HWND w : ThreadDialogs())
        if (GetDlgItem(w, controlId))
            return w;
    return nullptr;
}

void Note(const std::string& text)
{
    g_run.notes.push_back(text);
}

// An icon control shows the program's icon at the size of the DPI, from a
// frame of the icon file drawn at that size (not stretched from another).
void CheckIconControl(HWND control, const std::string& where, UINT dpi = ExpectedDpi())
{
    if (!control) {
        Note(where + ": no icon control");
        return;
    }
    HICON icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) {
        Note(where + ": the icon control shows no icon");
        return;
    }
    BITMAP bitmap{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    const int wanted = ScaleToDpi(32, dpi);
    if (bitmap.bmWidth != wanted)
        Note(where + ": icon " + std::to_string(bitmap.bmWidth) + " px wide, the DPI asks for " +
             std::to_string(wanted));
    if (dpi > 192)
        return; // frames are drawn up to 200 %
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(IDI_APP), MAKEINTRESOURCEA(14));
    BYTE* directory = group ? static_cast<BYTE*>(LockResource(LoadResource(module, group))) : nullptr;
    const int frame =
        directory ? LookupIconIdFromDirectoryEx(directory, TRUE, wanted, wanted, 0) : 0;
    HRSRC frameResource =
        frame ? FindResourceA(module, MAKEINTRESOURCEA(frame), MAKEINTRESOURCEA(3)) : nullptr;
    const BITMAPINFOHEADER* header =
        frameResource
            ? static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, frameResource)))
            : nullptr;
    if (!header || header->biWidth != wanted)
        Note(where + ": the icon file has no frame drawn at " + std::to_string(wanted) + " px");
}

void CheckImageList(HIMAGELIST images, int sizeAt96, const std::string& what)
{
    int cx = 0;
    int cy = 0;
    if (!images || !ImageList_GetIconSize(images, &cx, &cy)) {
        Note(what + ": no image list");
        return;
    }
    const int wanted = ScaleToDpi(sizeAt96, ExpectedDpi());
    if (cx != wanted || cy != wanted)
        Note(what + ": images " + std::to_string(cx) + " x " + std::to_string(cy) +
             ", the DPI asks for " + std::to_string(wanted));
}

// The images of the list are the ones drawn for the DPI (the strip of
// bitmap baseId's percentage, pixel for pixel where it is not transparent),
// not an image of another size stretched to it.
void CheckDrawnImages(HIMAGELIST images, int baseId, const std::string& what)
{
    const UINT dpi = ExpectedDpi();
    if (dpi % 24 != 0 || dpi < 96 || dpi > 192)
        return; // drawn for 96, 120, 144, 168 and 192 dpi only
    const int step = static_cast<int>(dpi - 96) / 24;
    HBITMAP drawn = static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr),
                                                    MAKEINTRESOURCEA(baseId + step * IDB_DPI_STEP),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    int cx = 0;
    int cy = 0;
    if (!drawn || !images || !ImageList_GetIconSize(images, &cx, &cy)) {
        Note(what + ": no drawn bitmap or no image list");
        if (drawn)
            DeleteObject(drawn);
        return;
    }
    // Image 1 drawn as the list draws it, over the transparent colour, beside
    // image 1 of the strip (one image width in).
    HDC screen = GetDC(nullptr);
    HDC a = CreateCompatibleDC(screen);
    HDC b = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, cx, cy);
    HGDIOBJ oldA = SelectObject(a, drawn);
    HGDIOBJ oldB = SelectObject(b, canvas);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    RECT all{0, 0, cx, cy};
    FillRect(b, &all, magenta);
    DeleteObject(magenta);
    ImageList_Draw(images, 1, b, 0, 0, ILD_TRANSPARENT);
    int differing = 0;
    int compared = 0;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            ++compared;
            if (GetPixel(b, x, y) != GetPixel(a, cx + x, y))
                ++differing;
        }
    SelectObject(a, oldA);
    SelectObject(b, oldB);
    DeleteObject(canvas);
    DeleteDC(a);
    DeleteDC(b);
    ReleaseDC(nullptr, screen);
    DeleteObject(drawn);
    if (compared == 0 || differing > 0)
        Note(what + ": " + std::to_string(differing) + " of " + std::to_string(compared) +
             " pixels differ from the image drawn for " + std::to_string(dpi) + " dpi");
}

void CheckLoading(HWND loading)
{
    g_run.loadingSeen = true;
    dpifit::CheckDialog(loading, "loading", g_run.findings);
    CheckIconControl(GetDlgItem(loading, IDC_LOADING_ICON), "loading");
}

// The about box, checked and closed from a timer while it runs modally.
void CALLBACK CheckAboutBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND about = ThreadDialogWith(IDC_ABOUT_LIST);
    if (!about || g_run.aboutSeen)
        return;
    g_run.aboutSeen = true;
    dpifit::CheckDialog(about, "about box", g_run.findings);
    HWND icon = nullptr;
    for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            icon = c;
    CheckIconControl(icon, "about box");

    // Moved to a monitor of half as many dots per inch again: laid out
    // again with the icon of that size, every text still whole.
    const UINT moved = ExpectedDpi() * 3 / 2;
    RECT frame{};
    GetWindowRect(about, &frame);
    RECT suggested{frame.left, frame.top, frame.left + (frame.right - frame.left) * 3 / 2,
                   frame.top + (frame.bottom - frame.top) * 3 / 2};
    SendMessageA(about, WM_DPICHANGED, MAKEWPARAM(moved, moved), reinterpret_cast<LPARAM>(&suggested));
    CheckIconControl(icon, "about box after a move to " + std::to_string(moved) + " dpi", moved);
    dpifit::CheckDialog(about, "about box after a move to " + std::to_string(moved) + " dpi",
                        g_run.findings);
    PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// The details view on each of its twelve categories, then closed.
void CALLBACK CheckDetailsView(HWND, UINT, UINT_PTR, DWORD)
{
    HWND details = ThreadDialogWith(IDC_DETAILS_LIST);
    if (!details || g_run.detailsSeen)
        return;
    g_run.detailsSeen = true;
    const int buttons[] = {IDC_CAT_DELETEINI,      IDC_CAT_DELETELOADRUN, IDC_CAT_DRIVERS,
                           IDC_CAT_FILES,          IDC_CAT_HOOKS,         IDC_CAT_MONITORS,
                           IDC_CAT_REGISTRY,       IDC_CAT_PRINTPROCESSORS, IDC_CAT_SERVICES,
                           IDC_CAT_SHORTCUTS,      IDC_CAT_UNSELFREGISTER, IDC_CAT_DIRECTORIES};
    for (int id : buttons) {
        HWND button = GetDlgItem(details, id);
        SendMessageA(button, BM_CLICK, 0, 0);
        dpifit::CheckDialog(details, "details view, category " + std::to_string(id),
                            g_run.findings);
    }
    PostMessageA(details, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void SelectFirstPrinter(HWND list)
{
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
}

RECT ChildRect(HWND parent, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(parent, id), &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LONG FontHeight(HWND control)
{
    LOGFONTA font{};
    HFONT handle = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    return handle && GetObjectA(handle, sizeof font, &font) ? font.lfHeight : 0;
}

std::string RectText(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT Scaled(const RECT& r, UINT to, UINT from)
{
    const int t = static_cast<int>(to);
    const int f = static_cast<int>(from);
    return RECT{MulDiv(r.left, t, f), MulDiv(r.top, t, f), MulDiv(r.right, t, f),
                MulDiv(r.bottom, t, f)};
}

// The main window told that it moved to a monitor of half as many dots per
// inch again (the 96 to 144 dpi move, or beyond 200 % where images are
// scaled from the largest drawn), then back: laid out again each time, on
// the suggested rectangle, with controls, fonts and images of the new size,
// and every text still whole.
void CheckDpiChange()
{
    MainDlg& dlg = *g_run.dlg;
    HWND main = dlg.m_hWnd;
    const UINT dpi = ExpectedDpi();
    const UINT moved = dpi * 3 / 2;
    RECT frame{};
    GetWindowRect(main, &frame);
    const RECT button = ChildRect(main, IDC_UNINSTALL);
    const RECT label = ChildRect(dlg.select.m_hWnd, IDC_SELECT_LABEL);
    const LONG buttonFont = FontHeight(GetDlgItem(main, IDC_UNINSTALL));
    const LONG rowFont = [&] {
        LOGFONTA f{};
        return GetObjectA(dlg.remove.normalFont, sizeof f, &f) ? f.lfHeight : 0;
    }();

    RECT suggested{frame.left, frame.top,
                   frame.left + MulDiv(frame.right - frame.left, static_cast<int>(moved), static_cast<int>(dpi)),
                   frame.top + MulDiv(frame.bottom - frame.top, static_cast<int>(moved), static_cast<int>(dpi))};
    const std::string where = "after a move to " + std::to_string(moved) + " dpi";
    SendMessageA(main, WM_DPICHANGED, MAKEWPARAM(moved, moved), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    GetWindowRect(main, &now);
    if (!SameRect(now, suggested))
        Note(where + ": main window at " + RectText(now) + ", suggested " + RectText(suggested));
    if (!SameRect(ChildRect(main, IDC_UNINSTALL), Scaled(button, moved, dpi)))
        Note(where + ": Uninstall button at " + RectText(ChildRect(main, IDC_UNINSTALL)));
    if (!SameRect(ChildRect(dlg.select.m_hWnd, IDC_SELECT_LABEL), Scaled(label, moved, dpi)))
        Note(where + ": selection label at " + RectText(ChildRect(dlg.select.m_hWnd, IDC_SELECT_LABEL)));
    if (FontHeight(GetDlgItem(main, IDC_UNINSTALL)) != MulDiv(buttonFont, static_cast<int>(moved), static_cast<int>(dpi)))
        Note(where + ": the buttons' font is " + std::to_string(FontHeight(GetDlgItem(main, IDC_UNINSTALL))));
    LOGFONTA row{};
    GetObjectA(dlg.remove.normalFont, sizeof row, &row);
    if (row.lfHeight != MulDiv(rowFont, static_cast<int>(moved), static_cast<int>(dpi)))
        Note(where + ": the checklist's font is " + std::to_string(row.lfHeight));
    if (DialogDpi(dlg.select.m_hWnd) != moved || DialogDpi(dlg.remove.m_hWnd) != moved)
        Note(where + ": a view is not laid out for it");
    const int small = ScaleToDpi(18, moved);
    const int large = ScaleToDpi(32, moved);
    const int state = ScaleToDpi(16, moved);
    int cx = 0;
    int cy = 0;
    if (!ImageList_GetIconSize(dlg.select.smallImages, &cx, &cy) || cx != small || cy != small)
        Note(where + ": small printer images " + std::to_string(cx));
    if (!ImageList_GetIconSize(dlg.select.largeImages, &cx, &cy) || cx != large || cy != large)
        Note(where + ": large printer images " + std::to_string(cx));
    if (!ImageList_GetIconSize(dlg.remove.stateIcons, &cx, &cy) || cx != state || cy != state)
        Note(where + ": checklist images " + std::to_string(cx));
    if (ImageList_GetImageCount(dlg.select.smallImages) != 8 ||
        ImageList_GetImageCount(dlg.remove.stateIcons) != 3)
        Note(where + ": images missing from the lists");
    dpifit::CheckDialog(main, "selection " + where, g_run.findings);

    // Back where it came from: the layout it had.
    SendMessageA(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
    GetWindowRect(main, &now);
    if (!SameRect(now, frame) || !SameRect(ChildRect(main, IDC_UNINSTALL), button) ||
        FontHeight(GetDlgItem(main, IDC_UNINSTALL)) != buttonFont)
        Note("back at " + std::to_string(dpi) + " dpi: the main window's layout differs");
    CheckImageList(dlg.select.smallImages, 18, "back, small printer images");
    CheckImageList(dlg.remove.stateIcons, 16, "back, checklist images");
}

void CheckSelection()
{
    MainDlg& dlg = *g_run.dlg;
    HWND main = dlg.m_hWnd;
    char text[256] = {};
    GetDlgItemTextA(main, IDC_UNINSTALL, text, sizeof text);
    if (UninstallButtonText() != text)
        Note(std::string("the Uninstall button shows \"") + text + "\", not the expected text");

    dpifit::CheckDialog(main, "selection, list style", g_run.findings);
    dpifit::CheckListLabels(dlg.select.list, "selection, list style", g_run.findings);
    CheckImageList(dlg.select.smallImages, 18, "selection, small images");
    CheckImageList(dlg.select.largeImages, 32, "selection, large images");
    CheckDrawnImages(dlg.select.smallImages, IDB_PRINTERS_SMALL, "selection, small images");
    CheckDrawnImages(dlg.select.largeImages, IDB_PRINTERS_LARGE, "selection, large images");

    SendMessageA(dlg.select.m_hWnd, WM_COMMAND, MAKEWPARAM(IDM_VIEW_DETAILS, 0), 0);
    if ((GetWindowLongA(dlg.select.list, GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT)
        Note("the selection did not change to details style");
    dpifit::CheckDialog(main, "selection, details style", g_run.findings);
    SendMessageA(dlg.select.m_hWnd, WM_COMMAND, MAKEWPARAM(IDM_VIEW_LIST, 0), 0);

    CheckDpiChange();

    UINT_PTR closer = SetTimer(nullptr, 0, 50, CheckAboutBox);
    dlg.OnMessage(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    KillTimer(nullptr, closer);

    SelectFirstPrinter(dlg.select.list);
    closer = SetTimer(nullptr, 0, 50, CheckDetailsView);
    SendMessageA(dlg.select.m_hWnd, WM_COMMAND, MAKEWPARAM(IDM_MORE_DETAILS, 0), 0);
    KillTimer(nullptr, closer);

    SelectFirstPrinter(dlg.select.list);
    SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_UNINSTALL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(main, IDC_UNINSTALL)));
}

// The checklist while the removal runs: every row in its normal and in its
// bold font (each row is drawn bold in its turn).
void CheckChecklist()
{
    CRemoveDlg& remove = g_run.dlg->remove;
    g_run.checklistSeen = true;
    dpifit::CheckDialog(g_run.dlg->m_hWnd, "removal checklist", g_run.findings);
    for (int row = 0; row < PROGRESS_ROW_COUNT; ++row) {
        HWND text = GetDlgItem(remove.m_hWnd, CRemoveDlg::RowTextId(row));
        dpifit::CheckStaticInFont(text, remove.normalFont, "checklist row (normal)", g_run.findings);
        dpifit::CheckStaticInFont(text, remove.boldFont, "checklist row (bold)", g_run.findings);
    }
    CheckImageList(remove.stateIcons, 16, "checklist state images");
    CheckDrawnImages(remove.stateIcons, IDB_PROGRESS_STATES, "checklist state images");
}

// The closing message box over the checklist (a dialog of this thread that
// is none of the program's templates).
HWND ClosingMessage()
{
    for (HWND w : ThreadDialogs())
        if (w != g_run.dlg->m_hWnd && !GetDlgItem(w, IDC_DETAILS_LIST) &&
            !GetDlgItem(w, IDC_ABOUT_LIST) && (GetDlgItem(w, IDOK) || GetDlgItem(w, IDNO)))
            return w;
    return nullptr;
}

void CALLBACK PlayUser(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_run.busy || !g_run.dlg || !g_run.dlg->m_hWnd)
        return;
    g_run.busy = true;
    MainDlg& dlg = *g_run.dlg;
    HWND main = dlg.m_hWnd;
    if (GetTickCount() - g_run.start > 150000) {
        g_run.timedOut = true;
        g_run.phase = FitRun::Closed;
        EndDialog(main, 55);
    }
    switch (g_run.phase) {
    case FitRun::Loading:
        if (!g_run.loadingSeen)
            if (HWND loading = ThreadDialogWith(IDC_LOADING_TEXT))
                CheckLoading(loading);
        if (IsWindowVisible(main) && IsWindowEnabled(GetDlgItem(main, IDC_EXIT))) {
            g_run.phase = FitRun::Selection;
            CheckSelection();
            g_run.phase = FitRun::Removing;
        }
        break;
    case FitRun::Removing:
        if (!g_run.checklistSeen && IsWindowVisible(dlg.remove.m_hWnd) && dlg.remove.step >= STEP_HOOKS)
            CheckChecklist();
        if (HWND box = ClosingMessage()) {
            // The default printer's notice comes during the removal, the
            // closing message after its last step.
            const int answer = GetDlgItem(box, IDNO) ? IDNO : IDOK;
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
            if (dlg.remove.step == LAST_REMOVAL_STEP) {
                g_run.closingSeen = true;
                g_run.phase = FitRun::Done;
            }
        }
        break;
    case FitRun::Done:
        // The message that names the backup folder follows the closing one.
        if (HWND box = ClosingMessage()) {
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            break;
        }
        if (IsWindowEnabled(GetDlgItem(main, IDC_EXIT))) {
            PostMessageA(main, WM_CLOSE, 0, 0);
            g_run.phase = FitRun::Closed;
        }
        break;
    default:
        break;
    }
    g_run.busy = false;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

TEST(DpiFit, RunsAtTheDpiItWasGiven)
{
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(static_cast<int>(ExpectedDpi()), GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    EXPECT_EQ(ExpectedDpi(), WindowDpi(window));
    DestroyWindow(window);
}

TEST(DpiFit, EveryDialogOfTheProgramShowsItsTextsWhole)
{
#ifdef DPI_FIT_INI
    IniTexts ini;
#endif
    testworld::TestWorld world("dpi_fit");
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    // The per-user switch that offers the details view.
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, "Software\\ORVANTA\\RDTOOL64", "", "1"));

    RegisterMainWindowClass(GetModuleHandleA(nullptr));
    const int measuredBefore = dpifit::MeasuredCount();
    {
        MainDlg dlg;
        g_run = FitRun{};
        g_run.dlg = &dlg;
        g_run.start = GetTickCount();
        UINT_PTR timer = SetTimer(nullptr, 0, 50, PlayUser);
        INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), "IDD_MAIN_NOBMP", nullptr,
                                         DlgProc, reinterpret_cast<LPARAM>(&dlg));
        KillTimer(nullptr, timer);
        g_run.dlg = nullptr;
        EXPECT_FALSE(g_run.timedOut) << "the run did not finish";
        EXPECT_EQ(result, 1);
    }
    EXPECT_TRUE(g_run.loadingSeen) << "the loading dialog was never seen";
    EXPECT_TRUE(g_run.aboutSeen) << "the about box was never seen";
    EXPECT_TRUE(g_run.detailsSeen) << "the details view was never seen";
    EXPECT_TRUE(g_run.checklistSeen) << "the removal checklist was never seen";
    EXPECT_TRUE(g_run.closingSeen) << "the closing message was never seen";
    // Loading, selection in both styles, twelve categories, checklist rows.
    EXPECT_GT(dpifit::MeasuredCount() - measuredBefore, 60);
    EXPECT_TRUE(g_run.notes.empty()) << Lines(g_run.notes);
    EXPECT_TRUE(g_run.findings.empty()) << "texts that do not fit at " << ExpectedDpi()
                                        << " dpi:\n"
                                        << Lines(g_run.findings);
    EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
}

#ifndef DPI_FIT_INI
using VendorSetupFn = int(WINAPI*)(HWND, HINSTANCE, LPSTR, int);

struct ExportThread {
    VendorSetupFn function;
    char printer[64];
};

DWORD WINAPI RunExport(void* parameter)
{
    ExportThread* call = static_cast<ExportThread*>(parameter);
    return static_cast<DWORD>(call->function(nullptr, nullptr, call->printer, 0));
}

// A visible dialog of this process holding the message control.
HWND CoInstallerDialog()
{
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(window) && GetDlgItem(window, 1001)) {
                reinterpret_cast<Search*>(param)->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(DpiFit, TheCoInstallersMessageDialogShowsItsTextsWhole)
{
    HMODULE library = LoadLibraryA("prncoinst.dll");
    ASSERT_NE(nullptr, library);
    // VendorSetup shows the setup program's name and arguments, VendorSetup9x
    // the request to run the setup program, in the dialog of the French texts.
    struct Case {
        const char* name;
        int dialogs;
    } cases[] = {{"VendorSetup", 2}, {"VendorSetup9x", 1}};
    Findings findings;
    for (const Case& c : cases) {
        ExportThread call{};
        call.function = reinterpret_cast<VendorSetupFn>(
            reinterpret_cast<void*>(GetProcAddress(library, c.name)));
        ASSERT_NE(nullptr, call.function) << c.name;
        lstrcpyA(call.printer, "DpiFit no such printer");
        HANDLE thread = CreateThread(nullptr, 0, RunExport, &call, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        for (int n = 0; n < c.dialogs; ++n) {
            HWND dialog = nullptr;
            for (int wait = 0; wait < 1500 && !dialog; ++wait) {
                Sleep(20);
                dialog = CoInstallerDialog();
            }
            ASSERT_NE(nullptr, dialog) << c.name << " dialog " << n;
            Sleep(100);
            const int before = dpifit::MeasuredCount();
            dpifit::CheckDialog(dialog, std::string("co-installer, ") + c.name, findings);
            EXPECT_EQ(dpifit::MeasuredCount() - before, 2) << "message and button measured";
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            for (int wait = 0; wait < 500 && IsWindow(dialog); ++wait)
                Sleep(20);
        }
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000)) << c.name;
        CloseHandle(thread);
    }
    EXPECT_TRUE(findings.empty()) << "texts that do not fit at " << ExpectedDpi() << " dpi:\n"
                                  << Lines(findings);
    FreeLibrary(library);
}
#endif

} // namespace
