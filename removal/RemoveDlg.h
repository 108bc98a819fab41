// The removal view ("IDD_REMOVE"): eighteen steps on timer 1130 with a
// checklist of nine rows.
#pragma once

#include "scripts/UninstallData.h"
#include "ui/Dlg.h"

class CRemoveDlg : public CDlg {
public:
    CRemoveDlg();
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CRemoveDlg() override;

    void Show(int visible);
    void StartRemoval();

    CUninstallData* data = nullptr;
    // Further members are the removal view's own.
};
