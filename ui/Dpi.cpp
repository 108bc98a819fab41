// The display's DPI for the dialogs: the DPI each dialog is laid out for,
// its layout for another DPI, and images and icons drawn at the DPI's size.
#include "ui/Dpi.h"

#include "resources/resource.h"
#include "ui/Dlg.h"

#include <new>
#include <vector>

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using SetDialogDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);

// DIALOG_DPI_CHANGE_BEHAVIORS: the system leaves the dialog's size, its
// controls and their fonts alone when the DPI changes.
constexpr int kDialogDpiDisableAll = 1;

// Looks the function up at run time, so that the program still starts on a Windows whose user32
// does not export it; the caller then gets null and has to test for it. user32 is already loaded,
// so no reference is taken.
template <typename Fn>
Fn User32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

// The vertical DPI of the screen, or 96 when there is no screen context or it reports nothing
// usable, so that callers never divide by zero.
UINT SystemDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// What a dialog's layout needs across DPI changes, kept as a window property.
struct DpiLayout {
    // creationDpi stays the base of every scaling, while dpi is what the dialog is laid out for
    // now. Starting from the base each time keeps rounding errors from adding up over several
    // monitor changes.
    UINT creationDpi = 96;
    UINT dpi = 96;
    // Set once Capture has filled the children and the font, which happens at the first change of
    // DPI and not at creation.
    bool captured = false;
    struct Child {
        HWND window;
        RECT rect;         // in the dialog's client area, at creationDpi
        bool dialogFont;   // drew with the template's font
        bool icon;         // an icon control
    };
    std::vector<Child> children;
    bool haveFont = false;
    LOGFONTA font{};       // the template's font, at creationDpi
    // The scaled font and the icons belong to this record; ReleaseMade deletes them when newer
    // ones have taken their place or the dialog goes.
    HFONT scaledFont = nullptr;
    std::vector<HICON> icons;
};

const char kLayoutProperty[] = "DrvDpiLayout";

DpiLayout* LayoutOf(HWND dialog)
{
    return dialog ? static_cast<DpiLayout*>(GetPropA(dialog, kLayoutProperty)) : nullptr;
}

bool IsDialogClass(HWND window)
{
    // "#32770" is the system's class name for dialog windows; a child of that class is a view with
    // controls of its own.
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpA(name, "#32770") == 0;
}

bool IsIconControl(HWND window)
{
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, "Static") == 0 &&
           (GetWindowLongPtrA(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// The width of the icon an icon control shows; 0 without one.
int IconWidth(HWND control)
{
    HICON icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return 0;
    // GetIconInfo creates new bitmaps that the caller must delete. A monochrome icon has no colour
    // bitmap, so its mask supplies the width.
    BITMAP bitmap{};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

// Has to run while the children still stand as laid out at creationDpi, since these rectangles are
// the base for every later layout. A child that draws with another font than the dialog's is
// marked so, and keeps that font when the DPI changes.
void Capture(HWND dialog, DpiLayout& layout)
{
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    layout.haveFont = dialogFont && GetObjectA(dialogFont, sizeof layout.font, &layout.font) != 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DpiLayout::Child c{child, {}, false, false};
        GetWindowRect(child, &c.rect);
        // Maps the rectangle's two corners from the screen to the dialog's client area.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c.rect), 2);
        c.dialogFont = dialogFont &&
                       reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)) == dialogFont;
        c.icon = IsIconControl(child);
        layout.children.push_back(c);
    }
    layout.captured = true;
}

// MulDiv rounds to the nearest: 13 px from 96 to 144 dpi is 19.5 and becomes 20.
int Scale(int value, const DpiLayout& layout, UINT dpi)
{
    return MulDiv(value, static_cast<int>(dpi), static_cast<int>(layout.creationDpi));
}

// Call it only once no control uses the font or the icons any more: either they have been given
// new ones or the dialog is being destroyed.
void ReleaseMade(DpiLayout& layout)
{
    if (layout.scaledFont)
        DeleteObject(layout.scaledFont);
    layout.scaledFont = nullptr;
    for (HICON icon : layout.icons)
        DestroyIcon(icon);
    layout.icons.clear();
}

// The strip of images `width` px wide at 96 dpi drawn for a percentage.
struct DrawnStrip {
    int id;
    int width;
};

// The strips found in the resources, in rising width. An image width of 16 can give 16, 20, 24, 28
// and 32; a size whose bitmap is absent is left out, so the result may be empty.
std::vector<DrawnStrip> DrawnStrips(HINSTANCE instance, int bitmapId, int width)
{
    static const int kPercents[] = {100, 125, 150, 175, 200};
    std::vector<DrawnStrip> strips;
    for (int step = 0; step < 5; ++step) {
        const int id = bitmapId + step * IDB_DPI_STEP;
        // Resource type 2 is RT_BITMAP.
        if (FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)))
            strips.push_back({id, MulDiv(width, kPercents[step], 100)});
    }
    return strips;
}

// The strip scaled pixel by pixel to images `wanted` px wide, as an image list.
HIMAGELIST ScaledImageList(HINSTANCE instance, const DrawnStrip& strip, int wanted, int grow,
                           COLORREF mask)
{
    HBITMAP source = static_cast<HBITMAP>(
        LoadImageA(instance, MAKEINTRESOURCEA(strip.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!source)
        return nullptr;
    BITMAP info{};
    GetObjectA(source, sizeof info, &info);
    // The strip holds its images side by side: 320 px at 20 px each are 16 images. A count or
    // height that is not positive creates no target, and the result is null.
    const int count = strip.width > 0 ? info.bmWidth / strip.width : 0;
    const int height = MulDiv(info.bmHeight, wanted, strip.width);
    HIMAGELIST list = nullptr;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = count * wanted;
    header.bmiHeader.biHeight = height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP target = count > 0 && height > 0
                         ? CreateDIBSection(screen, &header, DIB_RGB_COLORS, &bits, nullptr, 0)
                         : nullptr;
    if (target && from && to) {
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, target);
        // COLORONCOLOR drops or repeats pixels instead of blending them. Blended edges would no
        // longer equal the mask colour, and ImageList_AddMasked would leave them visible.
        SetStretchBltMode(to, COLORONCOLOR);
        // Stretched image by image, so that each one starts exactly at a multiple of wanted, where
        // the image list will cut the strip.
        for (int i = 0; i < count; ++i)
            StretchBlt(to, i * wanted, 0, wanted, height, from, i * strip.width, 0, strip.width,
                       info.bmHeight, SRCCOPY);
        // Both bitmaps must leave their contexts before the image list reads the target and before
        // DeleteObject, which fails on a selected bitmap.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        list = ImageList_Create(wanted, height, ILC_COLOR24 | ILC_MASK, count, grow);
        // The image list copies the pixels, so the target can be deleted below whether this
        // succeeds or not.
        if (list && ImageList_AddMasked(list, target, mask) == -1) {
            ImageList_Destroy(list);
            list = nullptr;
        }
    }
    if (target)
        DeleteObject(target);
    if (to)
        DeleteDC(to);
    if (from)
        DeleteDC(from);
    if (screen)
        ReleaseDC(nullptr, screen);
    DeleteObject(source);
    return list;
}

} // namespace

// The function is looked up once and kept. Where it does not exist, or answers 0 as it does for an
// invalid window, the system's DPI is used.
UINT WindowDpi(HWND window)
{
    static const GetDpiForWindowFn forWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (forWindow && window) {
        UINT dpi = forWindow(window);
        if (dpi > 0)
            return dpi;
    }
    return SystemDpi();
}

// DlgProc calls this at WM_INITDIALOG, before the object's own handler. A second call keeps the
// first record, and with it the original creation DPI. Without memory or the property the dialog
// simply has no record, and LayOutForDpi then does nothing for it.
void NoteDialogDpi(HWND dialog)
{
    if (LayoutOf(dialog))
        return;
    DpiLayout* layout = new (std::nothrow) DpiLayout;
    if (!layout)
        return;
    layout->creationDpi = layout->dpi = WindowDpi(dialog);
    // The property is the record's only owner; if it cannot be set, nobody could find the record
    // again to delete it.
    if (!SetPropA(dialog, kLayoutProperty, layout)) {
        delete layout;
        return;
    }
    // An icon control loads its icon at the system's icon size; a dialog
    // created on a monitor of another DPI gets the size of its own.
    const int iconSize = ScaleToDpi(32, layout->dpi);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsIconControl(child) || IconWidth(child) == iconSize)
            continue;
        if (HICON icon = LoadIconForDpi(instance, IDI_APP, 32, layout->dpi)) {
            SendMessageA(child, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
            try {
                layout->icons.push_back(icon);
            } catch (const std::bad_alloc&) {
                DestroyIcon(icon);
            }
        }
    }

    static const SetDialogDpiChangeBehaviorFn behaviour =
        User32Function<SetDialogDpiChangeBehaviorFn>("SetDialogDpiChangeBehavior");
    // Turns off the system's own rescaling of the dialog, which would otherwise be applied on top
    // of LayOutForDpi.
    if (behaviour)
        behaviour(dialog, kDialogDpiDisableAll, kDialogDpiDisableAll);
}

// Removes the property before deleting, so that a later lookup cannot reach the freed record.
// Calling it for a dialog without a record is harmless.
void ForgetDialogDpi(HWND dialog)
{
    DpiLayout* layout = static_cast<DpiLayout*>(RemovePropA(dialog, kLayoutProperty));
    if (!layout)
        return;
    ReleaseMade(*layout);
    delete layout;
}

UINT DialogDpi(HWND dialog)
{
    const DpiLayout* layout = LayoutOf(dialog);
    return layout ? layout->dpi : WindowDpi(dialog);
}

UINT DialogCreationDpi(HWND dialog)
{
    const DpiLayout* layout = LayoutOf(dialog);
    return layout ? layout->creationDpi : WindowDpi(dialog);
}

// Lays the dialog out anew from the captured rectangles and font: children are moved and given new
// fonts and icons, then the old ones are released, then nested views follow. suggested is null for
// such views, because their parent has already placed them.
void LayOutForDpi(HWND dialog, UINT dpi, const RECT* suggested)
{
    DpiLayout* layout = LayoutOf(dialog);
    if (!layout || dpi == 0)
        return;
    if (suggested)
        SetWindowPos(dialog, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // The window has been moved by now; with the same DPI its contents can stay as they are.
    if (layout->dpi == dpi)
        return;
    try {
        if (!layout->captured)
            Capture(dialog, *layout);
    } catch (const std::bad_alloc&) {
        return;
    }

    HFONT font = nullptr;
    if (layout->haveFont) {
        // Scaled from the template's font, not from the last scaled one: a height of -12 at 96 dpi
        // becomes -18 at 144.
        LOGFONTA scaled = layout->font;
        scaled.lfHeight = Scale(scaled.lfHeight, *layout, dpi);
        scaled.lfWidth = Scale(scaled.lfWidth, *layout, dpi);
        font = CreateFontIndirectA(&scaled);
    }
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    std::vector<HICON> icons;
    for (const DpiLayout::Child& c : layout->children) {
        // A child may have been destroyed since the capture.
        if (!IsWindow(c.window))
            continue;
        // A control's edges are scaled, so that neighbours stay neighbours;
        // a view's size is, so that its own controls, whose edges are scaled
        // from its corner, end where it ends.
        const int x = Scale(c.rect.left, *layout, dpi);
        const int y = Scale(c.rect.top, *layout, dpi);
        const bool view = IsDialogClass(c.window);
        // From 96 to 144 dpi a control from 11 to 22 goes from 17 to 33, width 16, and a neighbour
        // starting at 22 starts at 33. Scaling its width of 11 would give 17 and overlap that
        // neighbour by a pixel. A view does get the 17.
        const int width = view ? Scale(c.rect.right - c.rect.left, *layout, dpi)
                               : Scale(c.rect.right, *layout, dpi) - x;
        const int height = view ? Scale(c.rect.bottom - c.rect.top, *layout, dpi)
                                : Scale(c.rect.bottom, *layout, dpi) - y;
        SetWindowPos(c.window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        if (c.dialogFont && font)
            SendMessageA(c.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (c.icon) {
            if (HICON icon = LoadIconForDpi(instance, IDI_APP, 32, dpi)) {
                SendMessageA(c.window, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
                icons.push_back(icon);
            }
        }
    }
    // Only now do the controls hold the new font and icons, so the previous ones can be deleted;
    // the new ones are then recorded for the next change.
    ReleaseMade(*layout);
    layout->scaledFont = font;
    layout->icons.swap(icons);
    layout->dpi = dpi;

    for (const DpiLayout::Child& c : layout->children) {
        // Each view has its own record and scales its own controls; one without a record returns
        // at once. The message afterwards lets the view's handler adjust what the layout does not
        // cover.
        if (IsWindow(c.window) && IsDialogClass(c.window)) {
            LayOutForDpi(c.window, dpi, nullptr);
            SendMessageA(c.window, WM_DPICHANGED_AFTERPARENT, 0, 0);
        }
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

// Prefers a strip drawn for exactly the wanted width and otherwise scales one. With strips of 16,
// 20, 24, 28 and 32 px, a wanted 28 is loaded unchanged, 40 is made from 32, and 18 from 16. As in
// LoadImageList, the slot owns the result and its old list is destroyed first.
bool LoadImageListForDpi(HIMAGELIST* slot, HINSTANCE instance, int bitmapId, int width, int grow,
                         COLORREF mask, UINT dpi)
{
    if (!slot)
        return false;
    const int wanted = ScaleToDpi(width, dpi);
    std::vector<DrawnStrip> strips;
    try {
        strips = DrawnStrips(instance, bitmapId, width);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Drawn for this size: loaded as it is.
    for (const DrawnStrip& strip : strips)
        if (strip.width == wanted)
            return LoadImageList(slot, instance, strip.id, wanted, grow, mask);
    // No bitmap was found under any of the ids: the plain load is tried at the unscaled width, and
    // its result is the answer.
    if (strips.empty())
        return LoadImageList(slot, instance, bitmapId, width, grow, mask);

    // Otherwise the largest drawn below the size (the smallest when every one
    // is larger), scaled once.
    DrawnStrip from = strips.front();
    // The strips come in rising width, so the last match is the largest one below the wanted size.
    for (const DrawnStrip& strip : strips)
        if (strip.width < wanted)
            from = strip;
    if (*slot) {
        if (!ImageList_Destroy(*slot))
            return false;
        *slot = nullptr;
    }
    *slot = ScaledImageList(instance, from, wanted, grow, mask);
    return *slot != nullptr;
}

// Loaded without LR_SHARED, so the icon belongs to the caller, who has to release it with
// DestroyIcon. Null when the icon cannot be loaded.
HICON LoadIconForDpi(HINSTANCE instance, int iconId, int sizeAt96, UINT dpi)
{
    const int size = ScaleToDpi(sizeAt96, dpi);
    return static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(iconId), IMAGE_ICON, size, size, 0));
}
