// Removing the selected printers and choosing a new default printer.
#pragma once

#include "scripts/TextUtil.h"

#include <cstddef>
#include <memory>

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
    // The user's printer keys (NT), opened once for the whole pass.
    struct CUserKeys;
    std::shared_ptr<CUserKeys> userKeys;
};

// The same in slices, for a front end that must keep answering: the printers
// from pass.next on until all are done and the default is moved (true) or
// GetTickCount64 reaches until after at least one printer (false). until 0
// sets no limit.
bool RemovePrintersUntil(CRemovalContext& context, CPrinterPass& pass, unsigned long long until);

// RemovePrintersUntil in its two parts: the printers alone (true once every
// printer is taken), which touch only the context and may run on a thread of
// their own, then the default's move, which may show a notice and so runs on
// the front end's thread.
bool TakePrintersUntil(CRemovalContext& context, CPrinterPass& pass, unsigned long long until);
void FinishPrinterPass(CRemovalContext& context, CPrinterPass& pass);

// For every user of the pass (removal/UserHives.h), in that user's hive:
// the user's connections to printers that went; for every user but the
// running one (whose HKEY_CURRENT_USER the printer step does) also the values
// named like each printer that went in the user's printer keys and the
// user's default printer when it went (moved to a printer that stays for
// that user, or cleared). Called by TakePrintersUntil once every printer is
// taken; recorded in each user's items.
void RemoveUsersPrinterItems(CRemovalContext& context);

// 1 when the printer's default attribute or the [windows] device entry was
// written, else 0.
int MakeDefaultPrinter(CRemovalContext& context, const char* printerName);
