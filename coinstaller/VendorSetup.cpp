// The vendor setup entry points of the printer installation.
#include <stdio.h>

#include "coinstaller/Exports.h"
#include "coinstaller/MessageDialog.h"
#include "coinstaller/PrinterQueue.h"
#include "coinstaller/Texts.h"
#include "resources/prncoinst_res.h"

int WINAPI VendorSetup(HWND, HINSTANCE, LPSTR, int)
{
    SetupProgramTexts texts;
    texts.Load();
    ShowMessageDialog(nullptr, texts.file, "1");
    return static_cast<int>(ShowMessageDialog(nullptr, texts.arguments, "2"));
}

int WINAPI VendorSetup9x(HWND, HINSTANCE, LPSTR printerName, int)
{
    SetPrinterQueued(printerName);

    // One message at a time across the system: whoever finds the mutex
    // already there leaves the message to its creator.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "InstallerClass");
    if (!mutex)
        return 0;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        char caption[1024];
        LoadModuleText(IDS_PRODUCT_CAPTION, caption, sizeof caption, nullptr);
        char format[1024];
        LoadModuleText(IDS_RUN_SETUP_FORMAT, format, sizeof format,
                       "Please run %s Installer (setup.exe) to install the status display.");
        // Both texts together fit: nothing is cut.
        char message[2048];
        snprintf(message, sizeof message, format, caption);
        ShowMessageDialog(nullptr, message, caption);
        ReleaseMutex(mutex);
    }
    return CloseHandle(mutex);
}
