// Removing the print processors of the plan, after the printers that use one
// were moved to the standard processor.
#pragma once

#include "inventory/ActivePrinter.h"

#include <string>
#include <vector>

class CRemovalContext;

// The detail of a processor kept because a printer that stays uses it (the
// printer's name follows).
extern const char* const RULE_PROCESSOR_OF_STAYING_PRINTER; // "used by a printer that stays"

// The name of a local printer on the processor that stays, empty when none
// does (or the spooler did not list its printers): every printer the spooler
// lists stays but one that list holds as going, deleted by the pass or,
// beforePrinterStep, picked (the plan preview asks before any removal).
std::string PrinterThatStaysOn(const std::vector<CActivePrinter>& list, const char* processorName,
                               bool beforePrinterStep);

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
// A processor that a local printer which stays uses (every printer the
// spooler lists but those the pass deleted) is kept with its key, and no
// printer is switched off it.
void RemovePrintProcessors(CRemovalContext& context, const char* environment);

// 1 when every local printer that used the processor now uses the standard
// one (or none used it), else 0. Switches every printer it finds: the
// processors step asks it only once no printer that stays uses the
// processor.
int SwitchPrintersOffProcessor(CRemovalContext& context, const char* environment,
                               const char* processorName);
