// The one data object of a run.
#pragma once

#include "env/OSVersion.h"
#include "inventory/ActivePrinter.h"
#include "scripts/UninstallProfile.h"

#include <vector>

struct CUninstallData {
    int restartNeeded = 0;
    int keptCount = 0;
    CUninstallProfile candidates;
    CUninstallProfile stillNeeded;
    CUninstallProfile plan;
    std::vector<CActivePrinter> printers;
    int veilorStays = 0;
    std::vector<CUninstallProfile> profiles; // sorted by name, no name twice
    COSVersion osVersion;
};
