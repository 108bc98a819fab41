// Host program for the other exports of the co-installer. It imports no
// SetupAPI itself, so that it shows what the DLL loads.
//
//   coinst_vendor_host load <dll>
//       prints "loaded=0|1 error=N before=0|1 during=0|1 after=0|1": whether
//       the DLL loaded, the error when not, and whether "SETUPAPI.DLL" was in
//       the process before, while and after the DLL was loaded.
//   coinst_vendor_host vendor9x <dll> <printerName>
//   coinst_vendor_host vendor <dll>
//       call VendorSetup9x / VendorSetup and print "result=N".
#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

int SetupLibraryPresent()
{
    return GetModuleHandleA("SETUPAPI.DLL") != nullptr;
}

int Load(const char* dll)
{
    const int before = SetupLibraryPresent();
    HMODULE module = LoadLibraryA(dll);
    const DWORD error = module ? 0 : GetLastError();
    const int during = SetupLibraryPresent();
    if (module)
        FreeLibrary(module);
    printf("loaded=%d error=%lu before=%d during=%d after=%d\n", module != nullptr, error, before,
           during, SetupLibraryPresent());
    return 0;
}

using VendorFn = int(WINAPI*)(HWND, HINSTANCE, LPSTR, int);

int CallVendor(const char* dll, const char* exportName, const char* printerName)
{
    HMODULE module = LoadLibraryA(dll);
    if (!module) {
        printf("load-error %lu\n", GetLastError());
        return 2;
    }
    auto function = reinterpret_cast<VendorFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, exportName)));
    if (!function) {
        printf("export-error %lu\n", GetLastError());
        return 2;
    }
    const int result = function(nullptr, nullptr, const_cast<char*>(printerName), SW_SHOWNORMAL);
    printf("result=%d\n", result);
    fflush(stdout);
    FreeLibrary(module);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "load") == 0)
        return Load(argv[2]);
    if (argc == 4 && strcmp(argv[1], "vendor9x") == 0)
        return CallVendor(argv[2], "VendorSetup9x", argv[3]);
    if (argc == 3 && strcmp(argv[1], "vendor") == 0)
        return CallVendor(argv[2], "VendorSetup", nullptr);
    fprintf(stderr, "usage: coinst_vendor_host load|vendor9x|vendor dll [printer]\n");
    return 2;
}
