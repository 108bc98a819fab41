#include "LivePrinters.h"

#include "inventory/LoadingDlg.h"

unsigned long ListLivePrinters(std::vector<CActivePrinter>& printers, const SwitchList& switches)
{
    // The switches as the arguments gave them, never the loading's own
    // reading of the raw command line, where a quoted switch is none.
    CLoadingDlg loading;
    loading.switches = switches;
    loading.texts.SetModule(GetModuleHandleA(nullptr));
    const unsigned long opened = loading.BuildListOfInstalledPrinters(printers);
    // What the selection view would offer, all of it chosen.
    for (CActivePrinter& printer : printers) {
        if (printer.IsOffered())
            printer.notSelected = 0;
    }
    return opened;
}
