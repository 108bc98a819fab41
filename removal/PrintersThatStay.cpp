// The plan rebuilt for the printers the printer step left installed.
#include "removal/PrintersThatStay.h"

#include "removal/RemovalContext.h"
#include "scripts/RemovalPlan.h"

void KeepWhatPrintersThatStayNeed(CRemovalContext& context, std::size_t queuedFrom)
{
    if (!context.data)
        return;
    CUninstallData& data = *context.data;
    bool anyStays = false;
    for (const CActivePrinter& printer : data.printers) {
        if (printer.isForeign || printer.notSelected || printer.isRemoved)
            continue;
        anyStays = true;
        context.Record("plan", printer.printerName, RESULT_REFUSED,
                       "picked printer stays installed: its items stay");
    }
    if (!anyStays)
        return;

    // What the printer step queued for the registry step belongs to printers
    // that went; the rebuilt plan keeps it.
    TextList queued;
    TextList& keys = data.plan.RegistryKeys;
    if (queuedFrom < keys.size())
        queued.assign(keys.begin() + static_cast<std::ptrdiff_t>(queuedFrom), keys.end());
    BuildPlanAfterPrinterStep(data);
    data.plan.RegistryKeys.insert(data.plan.RegistryKeys.end(), queued.begin(), queued.end());
}
