// Stand-in printer graphics driver DLL of the test world. Nothing renders
// through it; it only has to exist as the driver file of the installed drivers.
#include <windows.h>

extern "C" BOOL WINAPI DrvEnableDriver(ULONG, ULONG, void*)
{
    return FALSE;
}
