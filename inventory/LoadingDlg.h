// The loading dialog (template 102): the start-up work, one step per tick of
// timer 1126, and the listing of the installed printers.
#pragma once

#include "env/OSVersion.h"
#include "env/ResText.h"
#include "inventory/ActivePrinter.h"
#include "inventory/CommandLine.h"
#include "scripts/TextUtil.h"
#include "scripts/UninstallData.h"
#include "ui/Dlg.h"

#include <vector>

constexpr UINT_PTR LOADING_TIMER_ID = 1126;
constexpr UINT LOADING_TIMER_PERIOD = 300;
constexpr UINT LOADING_RESUMED_PERIOD = 200;
constexpr int LOADING_STEP_COUNT = 11;

// Process-wide values of the loading sequence: 0 at program start, never
// reset by the program. A tick that finds LoadingBusy set does nothing;
// LoadingPauseDone: the pause between stopping and starting the spooler was
// kept; LoadingListingAttempts: how often the printers were listed.
extern int LoadingBusy;
extern int LoadingPauseDone;
extern int LoadingListingAttempts;

class CLoadingDlg : public CDlg {
public:
    CLoadingDlg();
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CLoadingDlg() override = default;

    // Appends a record for every printer that could be opened and read;
    // returns the number opened, 0 when none or when the listing failed.
    // What an earlier listing of this object put into the same list is
    // replaced, so that a repeated listing does not offer a printer twice.
    unsigned long BuildListOfInstalledPrinters(std::vector<CActivePrinter>& printers);

    CUninstallData* data = nullptr;
    SwitchList switches;
    int step = 0;
    COSVersion platform;
    TextList foundScripts;
    CResText texts;

    // The report of the last listing that failed (empty when none failed).
    char listingReport[256] = {};
    // Where the last listing put its records: list and index range.
    std::vector<CActivePrinter>* listedInto = nullptr;
    std::size_t listedBegin = 0;
    std::size_t listedEnd = 0;

private:
    void Initialise();
    void AskCancel();
    void Tick(UINT_PTR timerId);
    // Runs the step named by step; the id of an error text that ends the
    // dialog, or 0.
    UINT RunStep();
    void FindAllScripts();
    void ApplyVeilorProfile();
    LRESULT Progress(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
};
