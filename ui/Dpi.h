// The display's DPI: the DPI a dialog is laid out for, images and icons of
// the size it asks for, and the dialog laid out again when its window moves
// to a monitor of another DPI.
#pragma once

#include <windows.h>
#include <commctrl.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

// The DPI of the monitor that shows the window (GetDpiForWindow where the
// system has it, the system DPI before).
UINT WindowDpi(HWND window);

// A length in pixels at 96 dpi, at the given DPI.
inline int ScaleToDpi(int pixelsAt96, UINT dpi)
{
    return MulDiv(pixelsAt96, static_cast<int>(dpi), 96);
}

// Called by DlgProc: at WM_INITDIALOG the dialog's DPI is noted (and the
// system's own re-scaling of dialogs switched off, the program does it);
// at WM_DESTROY what the layout made is released.
void NoteDialogDpi(HWND dialog);
void ForgetDialogDpi(HWND dialog);

// The DPI the dialog is laid out for: the one it was created at until a
// DPI change lays it out again.
UINT DialogDpi(HWND dialog);
// The DPI the dialog was created at (its template's font and controls).
UINT DialogCreationDpi(HWND dialog);

// Lays the dialog out for another DPI: every control keeps its place and
// size in dialog units (scaled from the layout it had at its creation), the
// template's font is made anew at the new size for the controls that use it,
// icon controls get the program's icon at the new size, and child dialogs
// (views) follow and get WM_DPICHANGED_AFTERPARENT. A window rectangle, when
// given (WM_DPICHANGED's suggestion), becomes the dialog's.
void LayOutForDpi(HWND dialog, UINT dpi, const RECT* suggested);

// An image list made from the bitmap drawn for the DPI: bitmapId is the
// strip drawn for 96 dpi with images `width` pixels wide; the strips drawn
// for 125 to 200 % follow it at IDB_DPI_STEP intervals. When none is drawn
// at the size the DPI asks for, the largest smaller one is scaled once to
// it, pixel by pixel (no blended colours, so the mask colour stays exact).
// Same contract as LoadImageList otherwise.
bool LoadImageListForDpi(HIMAGELIST* slot, HINSTANCE instance, int bitmapId, int width, int grow,
                         COLORREF mask, UINT dpi);

// The icon resource at sizeAt96 scaled to the DPI (the icon file holds
// frames for 100 to 200 %). The caller destroys it (DestroyIcon).
HICON LoadIconForDpi(HINSTANCE instance, int iconId, int sizeAt96, UINT dpi);
