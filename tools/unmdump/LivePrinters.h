// The installed printers as the loading sequence lists them.
#pragma once

#include "inventory/ActivePrinter.h"
#include "inventory/CommandLine.h"

#include <vector>

// Lists the printers with the inventory's filters (/MFG, /PRN, /UNVEILOR of
// switches) and chooses every listed printer for removal. Returns the number
// of printers the listing could open.
unsigned long ListLivePrinters(std::vector<CActivePrinter>& printers, const SwitchList& switches);
