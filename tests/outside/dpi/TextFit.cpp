// Text extents against control areas, measured in this process with the
// fonts the controls really draw with.
#include "TextFit.h"

#include <commctrl.h>

#include <sstream>

namespace dpifit {

namespace {

int g_measured = 0;

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window)
{
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The rectangle DrawText needs for the text in the font, starting from a box
// `width` pixels wide.
RECT Extent(HWND control, HFONT font, const std::string& text, UINT format, int width)
{
    RECT r{0, 0, width, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r;
}

HFONT FontOf(HWND window)
{
    return reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
}

void Report(Findings& findings, const std::string& where, HWND control, const std::string& what,
            const std::string& text, const RECT& need, int roomWidth, int roomHeight)
{
    std::ostringstream line;
    line << where << ", control " << GetDlgCtrlID(control) << " (" << what << ") \"" << text
         << "\": needs " << (need.right - need.left) << " x " << (need.bottom - need.top)
         << " px, has " << roomWidth << " x " << roomHeight;
    findings.push_back(line.str());
}

bool IsWrappingStatic(LONG style)
{
    const LONG type = style & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
}

bool IsSingleLineStatic(LONG style)
{
    const LONG type = style & SS_TYPEMASK;
    return type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
}

void CheckStatic(HWND control, HFONT font, const std::string& where, Findings& findings)
{
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    if (!IsWrappingStatic(style) && !IsSingleLineStatic(style))
        return;
    const std::string text = TextOf(control);
    if (text.empty())
        return;
    RECT client{};
    GetClientRect(control, &client);
    UINT format = DT_EXPANDTABS | (IsWrappingStatic(style) ? DT_WORDBREAK : DT_SINGLELINE);
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    const RECT need = Extent(control, font, text, format, client.right);
    ++g_measured;
    if (need.right > client.right || need.bottom > client.bottom)
        Report(findings, where, control, "static text", text, need, client.right, client.bottom);
}

void CheckButton(HWND control, const std::string& where, Findings& findings)
{
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const LONG type = style & BS_TYPEMASK;
    const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
    const bool box = !push && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ||
                               type == BS_3STATE || type == BS_AUTO3STATE ||
                               type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
    if (!push && !box)
        return;
    const std::string text = TextOf(control);
    if (text.empty())
        return;
    RECT client{};
    GetClientRect(control, &client);
    int roomWidth = client.right;
    int roomHeight = client.bottom;
    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    const int edgeY = GetSystemMetrics(SM_CYEDGE);
    if (push) {
        // Across: the 3-D frame and, inside it, the focus rectangle with a
        // pixel of air on each side. Down: the frame (the text is centred
        // and the focus rectangle drawn around it).
        roomWidth -= 2 * (2 * edgeX);
        roomHeight -= 2 * edgeY;
    } else {
        // The box and the gap before the text.
        roomWidth -= GetSystemMetrics(SM_CXMENUCHECK) + 2 * edgeX;
    }
    const UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    const RECT need = Extent(control, FontOf(control), text, format, roomWidth);
    ++g_measured;
    if (need.right > roomWidth || need.bottom > roomHeight)
        Report(findings, where, control, push ? "button" : "check box", text, need, roomWidth,
               roomHeight);
}

void CheckHeaders(HWND list, const std::string& where, Findings& findings)
{
    const LONG style = GetWindowLongA(list, GWL_STYLE);
    if ((style & LVS_TYPEMASK) != LVS_REPORT || (style & LVS_NOCOLUMNHEADER))
        return;
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    if (!header)
        return;
    const int count = static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    // The header draws its text with a margin of three edges on each side.
    const int margin = 3 * GetSystemMetrics(SM_CXEDGE);
    for (int i = 0; i < count; ++i) {
        char text[512] = {};
        HDITEMA item{};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(header, HDM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        if (!text[0])
            continue;
        RECT column{};
        SendMessageA(header, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&column));
        const int roomWidth = column.right - column.left - 2 * margin;
        const int roomHeight = column.bottom - column.top;
        const RECT need = Extent(header, FontOf(header), text, DT_SINGLELINE, roomWidth);
        ++g_measured;
        if (need.right > roomWidth || need.bottom > roomHeight) {
            std::ostringstream what;
            what << "column header " << i;
            Report(findings, where, list, what.str(), text, need, roomWidth, roomHeight);
        }
    }
}

// The control lies inside the dialog's client area.
void CheckInside(HWND dialog, HWND control, const std::string& where, Findings& findings)
{
    RECT client{};
    GetClientRect(dialog, &client);
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom) {
        std::ostringstream line;
        line << where << ", control " << GetDlgCtrlID(control) << " \"" << TextOf(control)
             << "\" reaches outside the dialog: (" << r.left << "," << r.top << ")-(" << r.right
             << "," << r.bottom << ") in " << client.right << " x " << client.bottom;
        findings.push_back(line.str());
    }
}

} // namespace

void CheckStaticInFont(HWND control, HFONT font, const std::string& where, Findings& findings)
{
    CheckStatic(control, font, where, findings);
}

void CheckDialog(HWND dialog, const std::string& where, Findings& findings)
{
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c))
            continue;
        const std::string cls = ClassOf(c);
        if (cls == "#32770") {
            CheckInside(dialog, c, where, findings);
            CheckDialog(c, where + " / view", findings);
            continue;
        }
        const bool text = !TextOf(c).empty();
        if (lstrcmpiA(cls.c_str(), "Static") == 0)
            CheckStatic(c, FontOf(c), where, findings);
        else if (lstrcmpiA(cls.c_str(), "Button") == 0)
            CheckButton(c, where, findings);
        else if (cls == "SysListView32")
            CheckHeaders(c, where, findings);
        if (text || cls == "SysListView32")
            CheckInside(dialog, c, where, findings);
    }
}

void CheckListLabels(HWND list, const std::string& where, Findings& findings)
{
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[512] = {};
        LVITEMA item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        RECT label{};
        label.left = LVIR_LABEL;
        SendMessageA(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&label));
        const int need = static_cast<int>(
            SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text)));
        ++g_measured;
        if (need > label.right - label.left) {
            std::ostringstream line;
            line << where << ", list item " << i << " \"" << text << "\": needs " << need
                 << " px, its label has " << (label.right - label.left);
            findings.push_back(line.str());
        }
    }
}

int MeasuredCount()
{
    return g_measured;
}

} // namespace dpifit
