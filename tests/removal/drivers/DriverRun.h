// One run of the driver, monitor, print processor and service executors on a
// removal context filled from a request: in this process, or in the probe
// program (drivers_probe.exe) under another Windows version setting or beside
// a SPOOLOPS.dll that imitates refusals Wine's spooler does not give.
#pragma once

#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"

#include <string>
#include <vector>

namespace drivertest {

// The request's actions that run a step of the table whole (its executors in
// one call) or as the removal view takes it, in slices of one unit each.
inline std::string StepAction(RemovalStep step) { return "step:" + std::to_string(step); }
inline std::string SlicesAction(RemovalStep step) { return "slices:" + std::to_string(step); }

struct PrinterRecord {
    std::string name;
    std::string driver;
    int notSelected = 0;
    int isForeign = 0;
    int isRemoved = 0;
};

struct DriverRequest {
    // What runs, in order: StepAction and SlicesAction (a step of the table),
    // "oem-inf", "oem-inf-9x", "subfolder", "packages", "data-folder",
    // "switch:NAME" (Switch printers off the processor NAME), "take" (what
    // stays taken from the spooler, as a pass does at its start), "files"
    // (the directory lists built, paths prepared, the plan's Files removed).
    std::vector<std::string> actions;
    TextList drivers, monitors, processors, services, directorys, files;
    std::vector<PrinterRecord> printers;
    int veilorStays = 1;
    std::string recordedDriver;
    std::string subfolder;       // driver subfolder path as the path preparation gives it
    bool noWindowsDir = false;   // the Windows directory could not be resolved
};

struct DriverResult {
    bool ran = false;
    std::string output; // the probe's output (for messages)
    std::vector<CItemOutcome> outcomes;
    TextList registryKeys; // the plan's RegistryKeys after the run
    int restartNeeded = 0;
    int switchResult = -1;
    int platformKind = 0;
    int majorVersion = 0;
    unsigned long printerListings = 0; // the spooler asked for its printers (this process only)
    int slices = 0;                    // calls of the "slices:N" actions (this process only)

    // The outcomes of one kind, and the one outcome of an item (result -1 when
    // none was recorded; the last one when several were).
    std::vector<CItemOutcome> Of(const char* kind) const;
    CItemOutcome For(const char* kind, const std::string& item) const;
    bool HasRegistryKey(const std::string& subKey) const;
};

// Runs the request in this process, on the machine's real spooler, registry
// and service manager.
DriverResult RunHere(const DriverRequest& request);

// Runs it in drivers_probe.exe. wineVersion: Wine's version setting for the
// probe ("" for the prefix's own); fault: the SPOOLOPS.dll fault list (see
// DriverFault.cpp), "" for the real library.
DriverResult RunInProbe(const DriverRequest& request, const std::string& wineVersion = "",
                        const std::string& fault = "");

// The request as text and back (the probe reads it from a file).
std::string WriteRequest(const DriverRequest& request);
DriverRequest ReadRequest(const std::string& text);
std::string WriteResult(const DriverResult& result);
DriverResult ReadResult(const std::string& text);

// The driver key prefix of an environment on the NT family, to end in
// "Version-N\<driver>".
std::string NtDriverKey(const std::string& environmentKey, int version, const std::string& driver);

} // namespace drivertest
