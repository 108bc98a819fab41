// Window helpers shared by the dialogs: the interface font, centring, laying a
// child view over a placeholder, the window icon, list-view items and image
// lists.
#include "env/ResText.h"
#include "scripts/TextUtil.h"
#include "ui/Dlg.h"

#include <cstring>

namespace {

// The controls that receive the interface font, in the order they get it.
const int kFontControls[] = {
    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   2009, 2008, 2011,
    2012, 2006, 2013, 2015, 2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 2047, 2046,
    2005, 65535, 2044, 2004,
};

// The font a dialog got at WM_INITDIALOG is kept as a window property, so that
// every dialog deletes exactly its own font at WM_DESTROY.
const char kFontProperty[] = "DrvDialogFont";

// An empty language or "NOT" leaves the dialogs with the font of their templates.
bool FontSwitchedOff()
{
    const char* language = FontSettings.language;
    return language[0] == '\0' || std::strcmp(language, "NOT") == 0;
}

} // namespace

// Covers both ends of the font's life: created and handed out at WM_INITDIALOG, deleted at
// WM_DESTROY. A dialog's handler therefore has to pass on both messages; others fall through
// without effect.
void ApplyDialogFont(HWND window, UINT message)
{
    if (FontSwitchedOff())
        return;

    if (message == WM_INITDIALOG) {
        HFONT font = CreateFontA(FontSettings.height, FontSettings.width, 0, 0, FW_NORMAL, FALSE,
                                 FALSE, FALSE, static_cast<BYTE>(FontSettings.charSet), 0, 0, 0,
                                 static_cast<BYTE>(FontSettings.pitch | FontSettings.family),
                                 FontSettings.faceName);
        if (!font)
            return;
        // A dialog initialised twice keeps only its newest font.
        if (HANDLE old = RemovePropA(window, kFontProperty))
            DeleteObject(old);
        SetPropA(window, kFontProperty, font);
        // One list serves every dialog: GetDlgItem gives null for an id the dialog does not have,
        // and that id is skipped.
        for (int id : kFontControls) {
            if (HWND control = GetDlgItem(window, id))
                SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    } else if (message == WM_DESTROY) {
        // RemovePropA returns the handle and drops the property in one step, so a second call
        // finds nothing to delete.
        if (HANDLE font = RemovePropA(window, kFontProperty))
            DeleteObject(font);
    }
}

void ContinueInSlices(HWND window, UINT message, UINT_PTR timerId)
{
    // The high word tells what is in the queue now; the low word would tell only what arrived
    // since the last look. If the timer cannot be set, the message is posted after all, so that
    // the step does not stop halfway.
    if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0 && SetTimer(window, timerId, USER_TIMER_MINIMUM, nullptr))
        return;
    PostMessageA(window, message, 0, 0);
}

// Returns 1 when the window was moved and 0 when there is no window, a rectangle cannot be read or
// the move fails. A null reference stands for the desktop.
int CenterWindow(HWND window, HWND reference)
{
    if (!window)
        return 0;
    if (!reference)
        reference = GetDesktopWindow();

    RECT r{};
    RECT p{};
    if (!GetWindowRect(window, &r) || !GetWindowRect(reference, &p))
        return 0;
    // Each half is truncated toward zero before the difference is taken.
    int x = p.left + ((p.right - p.left) / 2 - (r.right - r.left) / 2);
    // A window 301 high on a reference 1080 high from top 0 gets 540 - 150 = 390.
    int y = p.top + ((p.bottom - p.top) / 2 - (r.bottom - r.top) / 2);
    // A window larger than its reference would start off the screen: 1200 on 1080 gives 540 - 600
    // = -60, which becomes 0, so that its top left corner stays in view.
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 1
               : 0;
}

// GetWindowRect answers in screen coordinates, while MoveWindow takes a child's position in its
// parent's client area, so both corners are converted first. The last argument leaves the
// repainting to the caller.
void PlaceOver(HWND child, HWND placeholder, HWND parent)
{
    RECT r{};
    if (!GetWindowRect(placeholder, &r))
        return;
    POINT topLeft{r.left, r.top};
    POINT bottomRight{r.right, r.bottom};
    ScreenToClient(parent, &topLeft);
    ScreenToClient(parent, &bottomRight);
    MoveWindow(child, topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y,
               FALSE);
}

void SetDialogIcon(HWND window, int iconId, WPARAM which)
{
    HINSTANCE instance = WindowInstance(window);
    // A window without a stored module falls back to the program's own.
    if (!instance)
        instance = GetModuleHandleA(nullptr);
    // LoadIconA gives a shared icon: the system owns it, nothing to release.
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(iconId));
    SendMessageA(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
}

// Returns the index the item really got, or -1. Callers should use that index for further columns,
// since a sorted list may place the item elsewhere than asked.
int InsertListItem(HWND list, const char* text, int position, int image, LPARAM parameter)
{
    if (!list)
        return -1;
    if (position == -1)
        position = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));

    LVITEMA item{};
    // Text and image are announced in the mask only when they are given; the parameter is set for
    // every item.
    item.mask = LVIF_PARAM;
    item.iItem = position;
    item.lParam = parameter;
    if (text && text[0] != '\0') {
        item.mask |= LVIF_TEXT;
        item.pszText = const_cast<char*>(text);
    }
    if (image != -1) {
        item.mask |= LVIF_IMAGE;
        item.iImage = image;
    }
    return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void SetListItemText(HWND list, const char* text, int position, int column)
{
    if (!list)
        return;
    // The item's index travels in wParam, and LVM_SETITEMTEXTA needs no mask: it reads the subitem
    // and the text pointer.
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text ? text : "");
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(position),
                 reinterpret_cast<LPARAM>(&item));
}

void AutosizeColumn(HWND list, int column)
{
    if (!list)
        return;
    SendMessageA(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    if (!header)
        return;
    char text[TEXT_SIZE] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    // Without a header text there is nothing that could be cut, and the autosized width stands.
    if (!SendMessageA(header, HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item)) || !text[0])
        return;
    HDC dc = GetDC(header);
    if (!dc)
        return;
    // The measurement has to use the header's own font. A null answer means the system font, which
    // a fresh device context already has selected.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(header, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT extent{};
    DrawTextA(dc, text, -1, &extent, DT_SINGLELINE | DT_CALCRECT);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(header, dc);
    // Three edges on both sides: with edges of 2 px a text of 60 px needs 60 + 12 = 72. The column
    // is only ever widened to this, never narrowed.
    const int needed = extent.right - extent.left + 2 * 3 * GetSystemMetrics(SM_CXEDGE);
    const int width = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
    if (width < needed)
        SendMessageA(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(needed, 0));
}

bool LoadImageList(HIMAGELIST* slot, HINSTANCE instance, int bitmapId, int width, int grow,
                   COLORREF mask)
{
    if (!slot)
        return false;
    // The slot owns its list, so the old one is destroyed before the handle is overwritten. If
    // that fails, the slot keeps the old list; if the load fails, the slot is left null.
    if (*slot) {
        if (!ImageList_Destroy(*slot))
            return false;
        *slot = nullptr;
    }
    *slot = ImageList_LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), width, grow, mask,
                                 IMAGE_BITMAP, LR_CREATEDIBSECTION);
    return *slot != nullptr;
}
