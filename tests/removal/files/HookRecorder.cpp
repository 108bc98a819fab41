// HOOKREC.DLL: a driver component's clean-up hook that records how it was
// called. Each call appends one line to "hookcalls.log" in the temporary
// folder: the library's own path, the four parameters (window, instance,
// folder text, number) and the current directory, separated by tabs.
#include <windows.h>

#include <cstdio>

namespace {

HMODULE self = nullptr;

void Append(const char* hookName, HWND window, HINSTANCE instance, const char* folder, DWORD number)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    char log[MAX_PATH];
    std::snprintf(log, sizeof log, "%shookcalls.log", temp);
    char module[MAX_PATH] = {};
    GetModuleFileNameA(self, module, sizeof module);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    FILE* out = std::fopen(log, "ab");
    if (!out)
        return;
    std::fprintf(out, "%s\t%s\t%llx\t%llx\t%s\t%lu\t%s\n", hookName, module,
                 static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                 static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(instance)),
                 folder ? folder : "(null)", number, current);
    std::fclose(out);
}

} // namespace

extern "C" __declspec(dllexport) DWORD WINAPI CleanUpHook(HWND window, HINSTANCE instance, LPSTR folder,
                                                          DWORD number)
{
    Append("CleanUpHook", window, instance, folder, number);
    return 1;
}

extern "C" __declspec(dllexport) DWORD WINAPI SecondHook(HWND window, HINSTANCE instance, LPSTR folder,
                                                         DWORD number)
{
    Append("SecondHook", window, instance, folder, number);
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}
