// Process attach and detach of prncoinst.dll.
#include "coinstaller/ModuleState.h"

HINSTANCE g_moduleInstance = nullptr;
HMODULE g_setupLibrary = nullptr;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_moduleInstance = instance;
        g_setupLibrary = LoadLibraryA("SETUPAPI.DLL");
        // Without SetupAPI the co-installer cannot work: refuse to load.
        return g_setupLibrary != nullptr;
    case DLL_PROCESS_DETACH:
        // When the whole process ends (reserved not null) the system unloads
        // every library itself; freeing from here is only safe on FreeLibrary.
        if (g_setupLibrary && reserved == nullptr)
            FreeLibrary(g_setupLibrary);
        g_setupLibrary = nullptr;
        return TRUE;
    default:
        return TRUE;
    }
}
