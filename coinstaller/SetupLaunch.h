// Starting the maker's setup program from the driver's directory.
#pragma once

#include <windows.h>
#include <setupapi.h>

// After DIF_INSTALLDEVICE: starts the setup program from the directory of the
// selected driver's INF file. A SetupAPI failure code, else 0 (whether the
// program started or not).
DWORD RunSetupFromInf(HDEVINFO set, PSP_DEVINFO_DATA element);

// For DIF_NEWDEVICEWIZARD_FINISHINSTALL (Windows 6 and later): starts the
// setup program from the element's DriverPath. A SetupAPI failure code,
// ERROR_DI_POSTPROCESSING_REQUIRED when the program could not be started,
// else 0.
DWORD RunSetupFromDriverPath(HDEVINFO set, PSP_DEVINFO_DATA element);
