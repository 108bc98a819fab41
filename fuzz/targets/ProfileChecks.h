// Checks of profile records shared by the script and plan input kinds.
#pragma once

#include "scripts/ScriptLoader.h"
#include "scripts/UninstallProfile.h"

// Every list sorted without regard to case with no entry equal to another,
// every entry a non-empty text field; what names the list in messages.
void CheckSortedLists(const CUninstallProfile& profile, const std::string& what);

// The registry as loading leaves it: sorted by name, no name twice, each
// profile of one kind with its own name in Drivers (none for manufacturers),
// no OEMPaths, texts that are fields.
void CheckRegistry(const ProfileList& registry);

// Whether list holds item without regard to case.
bool ListHolds(const TextList& list, const std::string& item);
