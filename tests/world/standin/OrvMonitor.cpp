// Stand-in port monitor DLL of the test world. The spooler loads it when the
// monitor is added; it offers no ports and is never printed to.
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

namespace {

BOOL WINAPI EnumNoPorts(HANDLE, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD needed, LPDWORD returned)
{
    if (needed)
        *needed = 0;
    if (returned)
        *returned = 0;
    return TRUE;
}

MONITOR2 monitorFunctions;

} // namespace

extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE monitor)
{
    monitorFunctions.cbSize = sizeof monitorFunctions;
    monitorFunctions.pfnEnumPorts = EnumNoPorts;
    if (monitor)
        *monitor = reinterpret_cast<HANDLE>(&monitorFunctions);
    return &monitorFunctions;
}
