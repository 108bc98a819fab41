// Removing printer drivers and what their installation left elsewhere: OEM
// INF files, the driver subfolder, driver packages and the driver's data folder.
// A file that Windows owns (SystemOwnedFileRule) is refused, never deleted.
#pragma once

#include "env/PartThread.h"

#include <cstddef>
#include <memory>

class CRemovalContext;

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
void RemoveDrivers(CRemovalContext& context, const char* environment);

// Where a driver step taken in slices stands: the environment it is at and,
// within it, the listing and the next driver.
struct CDriverPass {
    CDriverPass();
    ~CDriverPass();
    std::size_t environment = 0;
    struct CCurrent;
    std::unique_ptr<CCurrent> current;
    // With a time limit, an environment's listings (its drivers and the
    // printers that stay, one spooler call each that cannot be cut) run on
    // a thread of their own, each call waiting for them a moment.
    CPartThread listing;
    bool listingPending = false;
    bool listingResult = false;
};

// RemoveDrivers for each of the environments in turn, one listing or one
// driver at a time, until GetTickCount64 reaches until (0: no limit): false
// when the step goes on in a next call with the same pass. Each call takes
// at least one driver, or starts or waits for a listing. The outcomes are those of RemoveDrivers
// called for each environment.
bool RemoveDriversUntil(CRemovalContext& context, CDriverPass& pass, const char* const* environments,
                        std::size_t environmentCount, unsigned long long until);
void RemoveOemInfFiles(CRemovalContext& context);
void RemoveOemInfFiles9x(CRemovalContext& context);
void RemoveDriverSubfolder(CRemovalContext& context);
void RemoveDriverPackages(CRemovalContext& context);
void RemoveDriverDataFolder(CRemovalContext& context);
