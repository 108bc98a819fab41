// The printer selection view ("IDD_SELECT"): a modeless child of the main
// window listing the printers offered for removal.
#pragma once

#include "env/ResText.h"
#include "scripts/UninstallData.h"
#include "ui/Dlg.h"

#include <vector>

// Number of records offered for selection (not foreign, not removed, listed).
int OfferedPrinterCount(const std::vector<CActivePrinter>& printers);

// The image index of a printer: bit 0 default, bit 1 connection to a server,
// bit 2 masked.
int PrinterImageIndex(const CActivePrinter& printer);

class CSelectDlg : public CDlg {
public:
    CSelectDlg() = default;
    CSelectDlg(const CSelectDlg&) = delete;
    CSelectDlg& operator=(const CSelectDlg&) = delete;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CSelectDlg() override;

    // Lists the offered printers; tells the main window to disable Uninstall
    // when it listed any.
    void FillPrinterList();
    // Writes the list's selection into the notSelected flags of the records.
    void CommitSelection();

    CUninstallData* data = nullptr;
    HWND list = nullptr;
    int columnCount = 0;
    HIMAGELIST smallImages = nullptr;
    HIMAGELIST largeImages = nullptr;
    HMENU menu = nullptr;
    HMENU popup = nullptr;
    UINT shown = 0;        // wParam of the last WM_SHOWWINDOW
    int selectedCount = 0; // printers picked by the last CommitSelection
    CResText texts;
    int detailsSwitch = -1; // -1 not read yet, 0 off, 1 on

private:
    void OnInitDialog();
    // The small and large printer images at the view's DPI, given to the list.
    void LoadImageLists();
    void OnNotify(const NMHDR* header);
    void OnCommand(int id);
    // Loads the menu on first use, then sets the check marks and the states.
    void PreparePopup();
    // Changes the view bits of the list's style (LVS_ICON ... LVS_LIST).
    void SetView(DWORD view);
    // The per-user switch of the details view, read on first use.
    bool DetailsSwitch();
    DWORD View() const;
};
