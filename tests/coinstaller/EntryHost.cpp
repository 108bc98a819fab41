// Host program for CoInstallerEntry: builds a real device information set
// with Wine's SetupAPI, loads the co-installer and calls its entry once, as
// Windows' device installation would.
//
//   coinst_entry_host <dll> <function> <post> <installResult> <inf|-> <driverPath|->
//
// <inf>: the element gets the drivers of that INF file (a single-INF driver
// list) and the best one is selected; "-" leaves it without a driver.
// <driverPath>: set as the element's DriverPath after the selection.
// Prints "result=XXXXXXXX" (hexadecimal). Exit code 0, or 2 when the device
// information could not be prepared.
#include <windows.h>
#include <setupapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Class of printers.
const GUID kPrinterClass = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// The hardware id the tests' INF file lists.
const char kHardwareIds[] = "COINSTTEST\\PRINTER\0";

int Fail(const char* step)
{
    printf("setup-error %s %lu\n", step, GetLastError());
    return 2;
}

bool SelectDriverFromInf(HDEVINFO set, SP_DEVINFO_DATA& element, const char* inf)
{
    SP_DEVINSTALL_PARAMS_A params = {};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsA(set, &element, &params))
        return false;
    params.Flags |= DI_ENUMSINGLEINF;
    lstrcpynA(params.DriverPath, inf, MAX_PATH);
    return SetupDiSetDeviceInstallParamsA(set, &element, &params) &&
           SetupDiBuildDriverInfoList(set, &element, SPDIT_COMPATDRIVER) &&
           SetupDiSelectBestCompatDrv(set, &element);
}

bool SetDriverPath(HDEVINFO set, SP_DEVINFO_DATA& element, const char* path)
{
    SP_DEVINSTALL_PARAMS_A params = {};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsA(set, &element, &params))
        return false;
    params.Flags &= ~DI_ENUMSINGLEINF;
    lstrcpynA(params.DriverPath, path, MAX_PATH);
    return SetupDiSetDeviceInstallParamsA(set, &element, &params);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: coinst_entry_host dll function post installResult inf|- driverPath|-\n");
        return 2;
    }
    const DI_FUNCTION function = strtoul(argv[2], nullptr, 0);
    const DWORD post = strtoul(argv[3], nullptr, 0);
    const DWORD installResult = strtoul(argv[4], nullptr, 0);

    HDEVINFO set = SetupDiCreateDeviceInfoList(&kPrinterClass, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return Fail("list");
    SP_DEVINFO_DATA element = {};
    element.cbSize = sizeof element;
    if (!SetupDiCreateDeviceInfoA(set, "COINSTTEST", &kPrinterClass, "Co-installer test printer",
                                  nullptr, DICD_GENERATE_ID, &element))
        return Fail("element");
    if (!SetupDiSetDeviceRegistryPropertyA(set, &element, SPDRP_HARDWAREID,
                                           reinterpret_cast<const BYTE*>(kHardwareIds),
                                           sizeof kHardwareIds))
        return Fail("hardware-id");
    if (strcmp(argv[5], "-") != 0 && !SelectDriverFromInf(set, element, argv[5]))
        return Fail("driver");
    if (strcmp(argv[6], "-") != 0 && !SetDriverPath(set, element, argv[6]))
        return Fail("driver-path");

    HMODULE coinstaller = LoadLibraryA(argv[1]);
    if (!coinstaller)
        return Fail("load");
    using EntryFn = DWORD(CALLBACK*)(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA, PCOINSTALLER_CONTEXT_DATA);
    auto entry = reinterpret_cast<EntryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(coinstaller, "CoInstallerEntry")));
    if (!entry)
        return Fail("export");

    COINSTALLER_CONTEXT_DATA context = {};
    context.PostProcessing = post != 0;
    context.InstallResult = installResult;
    const DWORD result = entry(function, set, &element, &context);
    printf("result=%08lX\n", result);
    fflush(stdout);

    FreeLibrary(coinstaller);
    SetupDiDestroyDeviceInfoList(set);
    return 0;
}
