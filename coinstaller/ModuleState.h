// State of prncoinst.dll, set when the DLL is attached to a process.
#pragma once

#include <windows.h>

// The DLL's own module: its string table and its message dialog.
extern HINSTANCE g_moduleInstance;
// "SETUPAPI.DLL", loaded at attach; its functions are looked up where used.
extern HMODULE g_setupLibrary;

// A function of the setup library by name; nullptr (last error set) when the
// library or the function is missing.
template <class Function>
Function SetupFunction(const char* name)
{
    if (!g_setupLibrary) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Through the generic function type, which converts to any other.
    auto generic = reinterpret_cast<void (*)()>(GetProcAddress(g_setupLibrary, name));
    return reinterpret_cast<Function>(generic);
}
