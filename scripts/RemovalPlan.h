// The removal plan: what the loaded scripts allow to remove (the candidate
// set), what printers that stay still need, and what the removal sequence
// deletes. What stays is taken out of the plan by what each entry names, as
// its executor reads it (scripts/PlanEntry.h), never by its spelling.
#pragma once

#include "scripts/UninstallData.h"

#ifdef _WIN32
#include <windows.h>
#endif

// The companion masking program's profile name.
extern const char* const VEILOR_PROFILE_NAME; // "Veilor"

// The companion executable's file name for the platform family:
// "VEILOR.EXE" on Win32s, "VEILOR32.EXE" on every other family.
const char* VeilorExecutable(const COSVersion& os);

// candidates := union of every profile that is not an ignore profile
// (catch-all profiles included). With a "Veilor" profile loaded, candidates
// become that profile alone when the "UNVEILOR" switch is present, and lose
// its items otherwise. 1 when at least one profile was merged.
int BuildCandidates(CUninstallData& data, bool unveilorSwitch);

// Fills stillNeeded, plan, keptCount and veilorStays; unselected printers
// that mask a printer to be removed are selected too. Another maker's
// printer whose driver has a profile stays with that profile's items.
// Always 1.
int BuildPlan(CUninstallData& data);

// The plan once the printer step is done: every printer not removed stays,
// a picked printer whose deletion failed as well as one not picked, and
// nothing more is chosen (no masking cascade). otherInstalledDrivers are the
// drivers of installed printers the list does not hold: each whose driver
// has a profile stays with it, as another maker's printer does. Always 1.
int BuildPlanAfterPrinterStep(CUninstallData& data, const TextList& otherInstalledDrivers = TextList());

// 1 and target a copy of the first profile whose name equals name without
// regard to case; else 0 and target cleared.
int FindProfileByName(const CUninstallData& data, CUninstallProfile& target, const char* name);

// 1 and target a copy of the last manufacturer profile whose name's first
// word equals the driver name's first word; else 0 and target cleared.
int FindMfgProfile(const CUninstallData& data, CUninstallProfile& target, const char* driverName);

// Every list of target becomes the sorted union of both (target's form of
// an item stays); name, flags, prefix and scriptPath of target stay.
void MergeProfile(CUninstallProfile& target, const CUninstallProfile& source);

// Removes from every list of target the entries that would act on an item
// the other profile's list of the same category names (CStayingEntries: the
// same file, key, value, group ..., a key tree that holds a key that stays);
// the order of the rest is kept.
void SubtractProfile(CUninstallProfile& target, const CUninstallProfile& other);

// Appends root,"sub key","value name",deltree to RegistryKeys, the root
// given by its short name: "HKLM", "HKCR", "HKCU" or "HKU" (exactly so). 0
// and nothing appended for any other root name, an empty sub key, a sub key
// or value name that the entry could not carry (a comma, a double quote at
// either end, half a double-byte character at the end), or an entry that
// would not fit a text field.
int AddRegistryEntry(CUninstallProfile& profile, const char* rootName, const char* subKey,
                     const char* valueName, int deltree);

#ifdef _WIN32
// The same with the root given as HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER or HKEY_USERS (RegistryRoots.cpp).
int AddRegistryEntry(CUninstallProfile& profile, HKEY root, const char* subKey, const char* valueName,
                     int deltree);
#endif

// When no printer stays: the Veilor profile, the file name of every loaded
// script and the maker's four registry keys, added to target.
void AddFinalRemovals(CUninstallData& data, CUninstallProfile& target);
