// Stand-in printer configuration DLL of the test world. The spooler loads a
// driver's configuration file and calls these when printers are added, asked
// for their capabilities or given a device mode; they answer as a minimal
// driver would, without any user interface.
#include <windows.h>

namespace {

// The header the spooler passes to DrvDocumentPropertySheets without a
// property-sheet record.
struct DocumentPropertyHeader {
    WORD cbSize;
    WORD reserved;
    HANDLE printer;
    LPWSTR printerName;
    DEVMODEW* in;
    DEVMODEW* out;
    DWORD outSize;
    DWORD mode;
};

constexpr DWORD MODE_COPY = 2; // DM_COPY

void DefaultDevMode(DEVMODEW* dm, const wchar_t* name)
{
    ZeroMemory(dm, sizeof *dm);
    if (name)
        lstrcpynW(dm->dmDeviceName, name, CCHDEVICENAME);
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof *dm;
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmCopies = 1;
}

} // namespace

extern "C" LONG WINAPI DrvDocumentPropertySheets(void* sheetInfo, LPARAM parameter)
{
    if (sheetInfo)
        return -1; // no property sheets to offer
    auto* header = reinterpret_cast<DocumentPropertyHeader*>(parameter);
    if (!header)
        return -1;
    if (header->mode == 0 || !header->out)
        return sizeof(DEVMODEW);
    if (header->mode & MODE_COPY) {
        if (header->outSize < sizeof(DEVMODEW))
            return -1;
        if (header->in && header->in->dmSize == sizeof(DEVMODEW))
            CopyMemory(header->out, header->in, sizeof(DEVMODEW));
        else
            DefaultDevMode(header->out, header->printerName);
    }
    return IDOK;
}

extern "C" DWORD WINAPI DrvDeviceCapabilities(HANDLE, LPWSTR, WORD, void*, DEVMODEW*)
{
    return 0; // no capability lists
}

extern "C" BOOL WINAPI DrvPrinterEvent(LPWSTR, INT, DWORD, LPARAM)
{
    return TRUE;
}

extern "C" BOOL WINAPI DrvDriverEvent(DWORD, DWORD, LPBYTE, LPARAM)
{
    return TRUE;
}
