#include "LivePrinters.h"

#include "inventory/LoadingDlg.h"

unsigned long ListLivePrinters(std::vector<CActivePrinter>& printers)
{
    // The loading dialog's construction reads this process's command line:
    // its /MFG, /PRN and /UNVEILOR switches become the listing's filters.
    CLoadingDlg loading;
    loading.texts.SetModule(GetModuleHandleA(nullptr));
    const unsigned long opened = loading.BuildListOfInstalledPrinters(printers);
    // What the selection view would offer, all of it chosen.
    for (CActivePrinter& printer : printers) {
        if (printer.IsOffered())
            printer.notSelected = 0;
    }
    return opened;
}
