// Removing printer drivers and what their installation left elsewhere: OEM
// INF files, the driver subfolder, driver packages and the driver's data folder.
#pragma once

class CRemoveDlg;

// environment: nullptr for the machine's own, "Windows NT x86" or "Windows 4.0".
void RemoveDrivers(CRemoveDlg& view, const char* environment);
void RemoveOemInfFiles(CRemoveDlg& view);
void RemoveOemInfFiles9x(CRemoveDlg& view);
void RemoveDriverSubfolder(CRemoveDlg& view);
void RemoveDriverPackages(CRemoveDlg& view);
void RemoveDriverDataFolder(CRemoveDlg& view);
