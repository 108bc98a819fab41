// DlgProc: binds the CDlg object passed at creation to its window and hands
// every later message to the object's handler.
#include "ui/Dlg.h"

INT_PTR CALLBACK DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(window, DWLP_USER, lParam);

    CDlg* dialog = reinterpret_cast<CDlg*>(GetWindowLongPtrA(window, DWLP_USER));
    if (dialog) {
        dialog->m_hWnd = window;
        return dialog->OnMessage(window, message, wParam, lParam);
    }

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
