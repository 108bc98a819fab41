// One installed printer as the inventory lists it.
#pragma once

#include <string>

struct CActivePrinter {
    std::string printerName;
    std::string driverName;
    std::string maskedName;   // printer data "VeilorPrinter": the printer it is tied to
    std::string serverName;   // server of a connection; empty for a local printer
    int hasDriverTag = 0;     // printer data "TavrelDriver02" present (always 1 on Win32s)
    int isDefault = 0;
    int notSelected = 0;      // 1: the printer stays
    int isForeign = 0;        // another maker's printer: never listed, never removed
    int isRemoved = 0;
    int isListed = 1;         // may be shown in the selection view

    // Offered for selection: not foreign, not removed, listed.
    bool IsOffered() const { return !isForeign && !isRemoved && isListed; }
};
