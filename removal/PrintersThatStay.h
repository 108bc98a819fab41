// After the printer step: a picked printer that is still installed (its open
// or its deletion failed) stays, and the rest of the pass keeps what it needs.
#pragma once

#include <cstddef>

class CRemovalContext;

// When a picked printer is still installed, or the spooler lists a printer
// the list does not hold whose driver has a profile, the plan is built again
// with it staying (its driver, files, keys, services and every item it
// shares stay) and each such printer is recorded under "plan". The RegistryKeys entries
// from index queuedFrom on were queued by the printer step and are kept.
void KeepWhatPrintersThatStayNeed(CRemovalContext& context, std::size_t queuedFrom);
