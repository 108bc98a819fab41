// Dialog framework: every window is a dialog from a resource template driven
// by an object derived from CDlg; DlgProc binds object and window.
#pragma once

#include <windows.h>
#include <commctrl.h>

class CDlg {
public:
    virtual INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual ~CDlg() = default;

    HWND m_hWnd = nullptr;
};

// The dialog procedure of every dialog; the creation parameter is the CDlg*.
INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void ApplyDialogFont(HWND window, UINT message);
int CenterWindow(HWND window, HWND reference);
void PlaceOver(HWND child, HWND placeholder, HWND parent);
void SetDialogIcon(HWND window, int iconId, WPARAM which);
int InsertListItem(HWND list, const char* text, int position, int image, LPARAM parameter);
void SetListItemText(HWND list, const char* text, int position, int column);
// Sizes a report column to its texts and its header (LVSCW_AUTOSIZE_USEHEADER),
// then widens it where its header text would still be cut: the header draws
// its text inside a margin of three edges on each side, which Wine's
// autosizing leaves a pixel short of, and the last column only gets the room
// that is left.
void AutosizeColumn(HWND list, int column);
bool LoadImageList(HIMAGELIST* slot, HINSTANCE instance, int bitmapId, int width, int grow,
                   COLORREF mask);

// Asks for the next slice of a step that goes on in slices: message is
// posted to the window at once, unless input or a repaint waits for the
// window's thread; a posted message is taken before those, so that a step of
// many slices would keep them waiting to its end. Then the one-shot timer
// timerId comes instead, which is taken after them: the window's handler
// kills it and runs the slice as for message.
void ContinueInSlices(HWND window, UINT message, UINT_PTR timerId);

// Shows the wait cursor for the life of the object, then the previous one.
class CWaitCursor {
public:
    CWaitCursor() : previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(previous); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR previous;
};

// The module handle stored with a window.
inline HINSTANCE WindowInstance(HWND window)
{
    return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}
