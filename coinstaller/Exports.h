// The functions prncoinst.dll exports by name (prncoinst.def).
#pragma once

#include <windows.h>
#include <setupapi.h>

extern "C" {

// Co-installer of the printer driver package, called for every device
// installation function code.
DWORD CALLBACK CoInstallerEntry(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA element,
                                PCOINSTALLER_CONTEXT_DATA context);

// Vendor setup entry: shows the setup program's file name and arguments.
int WINAPI VendorSetup(HWND window, HINSTANCE instance, LPSTR printerName, int show);

// Vendor setup entry of Windows 9x: switches the printer to queued printing
// and asks the user (once at a time across the system) to run the setup
// program.
int WINAPI VendorSetup9x(HWND window, HINSTANCE instance, LPSTR printerName, int show);

}
