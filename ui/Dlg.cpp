// DlgProc: binds the CDlg object passed at creation to its window and hands
// every later message to the object's handler.
#include "ui/Dlg.h"

#include "ui/Dpi.h"

INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        NoteDialogDpi(window);
    }

    CDlg* dialog = reinterpret_cast<CDlg*>(GetWindowLongPtrA(window, DWLP_USER));
    if (dialog) {
        dialog->m_hWnd = window;
        INT_PTR result = dialog->OnMessage(window, message, wParam, lParam);
        if (message == WM_DPICHANGED && result == 0) {
            // Moved to a monitor of another DPI: laid out again for it, on
            // the rectangle the system suggests.
            LayOutForDpi(window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            result = 1;
        } else if (message == WM_DESTROY) {
            ForgetDialogDpi(window);
        }
        return result;
    }

    // A dialog created without an object still lets its layout record go.
    if (message == WM_DESTROY)
        ForgetDialogDpi(window);

    // Messages that arrive before WM_INITDIALOG: OK and Cancel still end the dialog.
    if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        if (LOWORD(wParam) == IDOK) {
            EndDialog(window, 1);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, 0);
            return 1;
        }
    }
    return 0;
}
