// Removing printer drivers and what their installation left elsewhere: OEM
// INF files, the driver subfolder, driver packages and the driver's data folder.
// A file that Windows owns (SystemOwnedFileRule) is refused, never deleted.
#pragma once

class CRemovalContext;

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
void RemoveDrivers(CRemovalContext& context, const char* environment);
void RemoveOemInfFiles(CRemovalContext& context);
void RemoveOemInfFiles9x(CRemovalContext& context);
void RemoveDriverSubfolder(CRemovalContext& context);
void RemoveDriverPackages(CRemovalContext& context);
void RemoveDriverDataFolder(CRemovalContext& context);
