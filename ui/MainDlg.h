// The main window ("IDD_MAIN_NOBMP"): Uninstall and Exit buttons and a frame
// over which the selection or the removal view is shown. It owns the run's
// data and every view object.
#pragma once

#include "env/ResText.h"
#include "inventory/LoadingDlg.h"
#include "removal/RemoveDlg.h"
#include "scripts/UninstallData.h"
#include "ui/Dlg.h"
#include "ui/SelectDlg.h"

// Class name of the main window; a second start looks for it.
constexpr char kMainWindowClass[] = "QRVUninstallWindowClass02";

class MainDlg : public CDlg {
public:
    MainDlg() = default;
    MainDlg(const MainDlg&) = delete;
    MainDlg& operator=(const MainDlg&) = delete;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~MainDlg() override = default;

    CUninstallData data;
    CLoadingDlg loading;
    CSelectDlg select;
    CRemoveDlg remove;
    CResText texts;

private:
    void OnInitDialog();
    void RunLoading();
    void OnUninstall();
    void StartRemovalView();
    void OnRemovalDone();
    void AdjustSystemMenu();
    // The about box, modal, owned by the main window.
    void RunAbout();
    void EnableItem(int id, bool enable);
    // Between the start of a removal pass and its last step.
    bool RemovalRunning() const;

    bool removalStarted = false;
    bool aboutShown = false;
};

// Registers kMainWindowClass as a copy of the dialog class "#32770".
void RegisterMainWindowClass(HINSTANCE instance);
