// Removing the selected printers and choosing a new default printer.
#pragma once

#include "scripts/TextUtil.h"

#include <cstddef>

class CRemovalContext;

// Deletes every printer of the list that is selected, not foreign and not yet
// removed; moves the default to a printer that stays.
void RemovePrinters(CRemovalContext& context);

// Where a printer step taken in slices stands: the next printer of the
// list, whether the default went, the last printer that stays.
struct CPrinterPass {
    std::size_t next = 0;
    int defaultRemoved = 0;
    char candidate[TEXT_SIZE] = {};
};

// The same in slices, for a front end that must keep answering: the printers
// from pass.next on until all are done and the default is moved (true) or
// GetTickCount64 reaches until after at least one printer (false). until 0
// sets no limit.
bool RemovePrintersUntil(CRemovalContext& context, CPrinterPass& pass, unsigned long long until);

// 1 when the printer's default attribute or the [windows] device entry was
// written, else 0.
int MakeDefaultPrinter(CRemovalContext& context, const char* printerName);
