// The loading dialog: construction. The message handler and its timed steps
// follow in this file.
#include "inventory/LoadingDlg.h"

CLoadingDlg::CLoadingDlg()
{
    ParseCommandLine(switches);
}

INT_PTR CLoadingDlg::OnMessage(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
