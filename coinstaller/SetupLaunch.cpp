#include "coinstaller/SetupLaunch.h"

#include <shellapi.h>

#include "coinstaller/ModuleState.h"
#include "coinstaller/Texts.h"

#ifdef _WIN64
// The records are handed to SetupAPI with these sizes in cbSize.
static_assert(sizeof(SP_DRVINFO_DATA_V2_A) == 800, "SP_DRVINFO_DATA_V2_A");
static_assert(sizeof(SP_DRVINFO_DETAIL_DATA_A) == 808, "SP_DRVINFO_DETAIL_DATA_A");
static_assert(sizeof(SP_DEVINSTALL_PARAMS_A) == 320, "SP_DEVINSTALL_PARAMS_A");
#endif

namespace {

// Types of the SetupAPI functions looked up by name (never imported).
using GetSelectedDriverFn = decltype(&SetupDiGetSelectedDriverA);
using GetDriverInfoDetailFn = decltype(&SetupDiGetDriverInfoDetailA);
using GetDeviceInstallParamsFn = decltype(&SetupDiGetDeviceInstallParamsA);

// A text that fits a MAX_PATH buffer whole, or false.
bool Append(char (&path)[MAX_PATH], const char* text)
{
    const size_t used = lstrlenA(path);
    const size_t added = lstrlenA(text);
    if (used + added >= MAX_PATH)
        return false;
    CopyMemory(path + used, text, added + 1);
    return true;
}

// The file name up to and including its last backslash, found character by
// character so that a double-byte character's trail byte is never taken for
// one. Empty when there is no backslash.
void DirectoryOf(const char* fileName, char (&directory)[MAX_PATH])
{
    const char* end = fileName;
    for (const char* p = fileName; *p; p = CharNextA(p)) {
        if (*p == '\\')
            end = p + 1;
    }
    const size_t length = end - fileName;
    CopyMemory(directory, fileName, length);
    directory[length] = '\0';
}

// Starts directory + file name through the shell with the arguments, in the
// directory. False when the shell reports failure, and also when there is no
// directory or the command does not fit its buffer: the program is never
// looked for elsewhere or under a cut name.
bool StartSetupProgram(const char* directory, const SetupProgramTexts& texts)
{
    char command[MAX_PATH] = "";
    if (!directory[0] || !Append(command, directory) || !Append(command, texts.file))
        return false;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", command, texts.arguments, directory, SW_SHOWNORMAL));
    return result > 32;
}

// The selected driver of the element. A failed lookup or call gives the
// thread's error code; when that is 0 the steps go on with what was read.
DWORD ReadSelectedDriver(HDEVINFO set, PSP_DEVINFO_DATA element, SP_DRVINFO_DATA_V2_A& driver)
{
    auto getSelectedDriver = SetupFunction<GetSelectedDriverFn>("SetupDiGetSelectedDriverA");
    if (!getSelectedDriver)
        return GetLastError();
    driver.cbSize = sizeof driver;
    if (!getSelectedDriver(set, element, &driver))
        return GetLastError();
    return NO_ERROR;
}

} // namespace

// A failed lookup or call returns the thread's error code; when that is 0 the
// steps go on.

DWORD RunSetupFromInf(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    SetupProgramTexts texts;
    texts.Load();

    auto getDriverInfoDetail = SetupFunction<GetDriverInfoDetailFn>("SetupDiGetDriverInfoDetailA");
    if (!getDriverInfoDetail) {
        if (DWORD code = GetLastError())
            return code;
    }
    SP_DRVINFO_DATA_V2_A driver = {};
    if (DWORD code = ReadSelectedDriver(set, element, driver))
        return code;

    // One fixed-size record: the hardware ids behind it may not fit (122),
    // but the fixed part with the INF file name is filled.
    SP_DRVINFO_DETAIL_DATA_A detail = {};
    detail.cbSize = sizeof detail;
    if (getDriverInfoDetail &&
        !getDriverInfoDetail(set, element, &driver, &detail, sizeof detail, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        if (DWORD code = GetLastError())
            return code;
    }

    char directory[MAX_PATH];
    DirectoryOf(detail.InfFileName, directory);
    StartSetupProgram(directory, texts);
    return NO_ERROR;
}

DWORD RunSetupFromDriverPath(HDEVINFO set, PSP_DEVINFO_DATA element)
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwMajorVersion < 6)
        return NO_ERROR;

    SetupProgramTexts texts;
    texts.Load();

    auto getInstallParams = SetupFunction<GetDeviceInstallParamsFn>("SetupDiGetDeviceInstallParamsA");
    if (!getInstallParams) {
        if (DWORD code = GetLastError())
            return code;
    }
    SP_DRVINFO_DATA_V2_A driver = {};
    if (DWORD code = ReadSelectedDriver(set, element, driver))
        return code;

    SP_DEVINSTALL_PARAMS_A params = {};
    params.cbSize = sizeof params;
    if (getInstallParams && !getInstallParams(set, element, &params) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        if (DWORD code = GetLastError())
            return code;
    }

    char directory[MAX_PATH] = "";
    if (!Append(directory, params.DriverPath) || !Append(directory, "\\"))
        directory[0] = '\0';
    if (!StartSetupProgram(directory, texts))
        return ERROR_DI_POSTPROCESSING_REQUIRED;
    return NO_ERROR;
}
