// Removing the selected printers and choosing a new default printer.
#pragma once

class CRemovalContext;

// Deletes every printer of the list that is selected, not foreign and not yet
// removed; moves the default to a printer that stays.
void RemovePrinters(CRemovalContext& context);

// 1 when the printer's default attribute or the [windows] device entry was
// written, else 0.
int MakeDefaultPrinter(CRemovalContext& context, const char* printerName);
