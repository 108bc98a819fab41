// A SPOOLOPS.dll whose spooler cannot name its printer driver directory, for
// the hook test that needs a driver folder that cannot be resolved (Wine's
// spooler always answers). Built from the real library's source with that one
// function renamed; everything else is the real forwarding.
#include <windows.h>

#undef So_GetPrinterDriverDirectoryA

extern "C" BOOL WINAPI So_GetPrinterDriverDirectoryA(LPSTR, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD needed)
{
    if (needed)
        *needed = 0;
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
}
