/*
 * Shows a modal message box built from a dialog template. ShowMessageDialog passes the address of
 * its two texts as the init parameter, and the dialog procedure fills the controls from it on
 * WM_INITDIALOG. The value given to EndDialog becomes the function's result.
 */
#include "coinstaller/MessageDialog.h"

#include "coinstaller/CenterOnScreen.h"
#include "coinstaller/ModuleState.h"
#include "coinstaller/Texts.h"
#include "resources/prncoinst_res.h"

namespace {

struct MessageDialogTexts {
    const char* message;
    const char* caption;
};

void InitMessageDialog(HWND dialog, const MessageDialogTexts& texts)
{
    SetWindowTextA(dialog, texts.caption);
    SetDlgItemTextA(dialog, IDC_MESSAGE, texts.message);
    char buttonText[1024];
    LoadModuleText(IDS_OK_BUTTON, buttonText, sizeof buttonText, nullptr);
    SetDlgItemTextA(dialog, IDOK, buttonText);
    CenterOnScreen(dialog);
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitMessageDialog(dialog, *reinterpret_cast<const MessageDialogTexts*>(lParam));
        return 1;
    case WM_COMMAND:
        // Other commands leave the dialog open, including the IDCANCEL that Escape sends.
        if (LOWORD(wParam) != IDOK)
            return 0;
        EndDialog(dialog, 1);
        return 1;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return 1;
    default:
        return 0;
    }
}

} // namespace

INT_PTR ShowMessageDialog(HWND owner, const char* message, const char* caption)
{
    // A local is enough: DialogBoxParamA returns only after the dialog has ended.
    MessageDialogTexts texts{message, caption};
    return DialogBoxParamA(g_moduleInstance, MAKEINTRESOURCEA(IDD_MESSAGE), owner,
                           MessageDialogProc, reinterpret_cast<LPARAM>(&texts));
}
