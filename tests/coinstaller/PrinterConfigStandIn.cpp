// Stand-in printer driver user-interface library for the tests' printer
// driver: Wine's spooler loads the driver's configuration file and calls it
// when printers are added and changed. It answers for a driver without
// options: a plain default DEVMODE and no capabilities.
#include <windows.h>
#include <winspool.h>

namespace {

// Header the spooler passes to DrvDocumentPropertySheets without a property
// sheet (the documented layout).
struct DocumentPropertyHeader {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    DWORD cbOut;
    DWORD fMode;
};

void FillDefaultDevMode(DEVMODEW& mode, const WCHAR* printerName)
{
    ZeroMemory(&mode, sizeof mode);
    if (printerName)
        lstrcpynW(mode.dmDeviceName, printerName, CCHDEVICENAME);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_ORIENTATION | DM_COPIES;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmCopies = 1;
}

} // namespace

extern "C" {

LONG WINAPI DrvDocumentPropertySheets(void* propertySheetInfo, LPARAM parameter)
{
    if (propertySheetInfo)
        return -1;  // no property sheets
    auto* header = reinterpret_cast<DocumentPropertyHeader*>(parameter);
    if (!header)
        return -1;
    if (header->fMode == 0 || !header->pdmOut)
        return sizeof(DEVMODEW);
    if (header->cbOut < sizeof(DEVMODEW))
        return -1;
    FillDefaultDevMode(*header->pdmOut, header->pszPrinterName);
    return IDOK;
}

DWORD WINAPI DrvDeviceCapabilities(HANDLE, PWSTR, WORD, void*, PDEVMODEW)
{
    return GDI_ERROR;
}

BOOL WINAPI DrvPrinterEvent(PWSTR, INT, DWORD, LPARAM)
{
    return TRUE;
}

}
