// The plan rebuilt for the printers the printer step left installed.
#include "removal/PrintersThatStay.h"

#include "env/BenchTrace.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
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
    // Installed printers the list does not hold (the listing could not open
    // them, or they came later), as the spooler lists them now.
    CWhatStays& whatStays = context.whatStays;
    {
        CBenchSpan listing("part_printer_what_stays_listing", STEP_PRINTERS);
        whatStays.ListPrinters();
    }
    TextList otherDrivers;
    for (const CWhatStays::CListedPrinter& installed : whatStays.Printers()) {
        bool listed = false;
        for (const CActivePrinter& printer : data.printers)
            listed = listed || EqualNoCase(printer.printerName, installed.name);
        if (listed || installed.driver.empty())
            continue;
        CUninstallProfile profile;
        if (!FindProfileByName(data, profile, installed.driver.c_str()) &&
            !FindMfgProfile(data, profile, installed.driver.c_str()))
            continue;
        otherDrivers.push_back(installed.driver);
        context.Record("plan", installed.name, RESULT_REFUSED,
                       "installed printer the list does not hold: its driver's items stay");
    }
    if (!anyStays && otherDrivers.empty())
        return;

    // What the printer step queued for the registry step belongs to printers
    // that went; the rebuilt plan keeps it.
    TextList queued;
    TextList& keys = data.plan.RegistryKeys;
    if (queuedFrom < keys.size())
        queued.assign(keys.begin() + static_cast<std::ptrdiff_t>(queuedFrom), keys.end());
    BuildPlanAfterPrinterStep(data, otherDrivers);
    data.plan.RegistryKeys.insert(data.plan.RegistryKeys.end(), queued.begin(), queued.end());
}
