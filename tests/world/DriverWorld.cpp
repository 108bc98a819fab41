// The test world's port monitors, print processors and services, and their
// undoing.
#include "TestWorld.h"

#include <shlobj.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace testworld {

namespace {

constexpr const char* MONITOR_KEYS = "System\\CurrentControlSet\\Control\\Print\\Monitors\\";
constexpr const char* ENVIRONMENT_KEYS = "System\\CurrentControlSet\\Control\\Print\\Environments\\";

std::string ProcessorKey(const std::string& environment, const std::string& name)
{
    return std::string(ENVIRONMENT_KEYS) + (environment.empty() ? "Windows x64" : environment) +
           "\\Print Processors\\" + name;
}

std::string ProcessorDirectory(const std::string& environment)
{
    char buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrintProcessorDirectoryA(nullptr, environment.empty() ? nullptr : const_cast<char*>(environment.c_str()),
                                     1, reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed))
        return "";
    std::string dir = buffer;
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

std::string SystemDirectory()
{
    char buffer[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer)
        return "";
    return std::string(buffer) + "\\";
}

// Deletes a key with its sub-keys; a missing key is no failure.
bool DeleteKeyTree(HKEY root, const std::string& subKey)
{
    const LONG rc = RegDeleteTreeA(root, subKey.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return false;
    RegDeleteKeyA(root, subKey.c_str());
    return true;
}

} // namespace

std::string TestWorld::CommonAppDataDirectory()
{
    char buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)) ||
        buffer[0] == '\0')
        return "";
    std::string dir = buffer;
    if (dir.back() != '\\')
        dir += '\\';
    return dir;
}

bool TestWorld::InstallMonitor(const std::string& name, const std::string& dllName)
{
    const std::string system = SystemDirectory();
    if (system.empty())
        return Fail("no system directory for monitor " + name);
    if (!CopyFileTo("ORVMON02.DLL", system + dllName))
        return false;
    Journal({"monitor", name});
    MONITOR_INFO_2A info = {};
    info.pName = const_cast<char*>(name.c_str());
    info.pDLLName = const_cast<char*>(dllName.c_str());
    if (!AddMonitorA(nullptr, 2, reinterpret_cast<BYTE*>(&info)))
        return Fail("AddMonitorA " + name);
    return true;
}

bool TestWorld::InstallPrintProcessor(const std::string& name, const std::string& dllName,
                                      const std::string& environment)
{
    const std::string dir = ProcessorDirectory(environment);
    if (dir.empty())
        return Fail("no print processor directory for " + name);
    if (!CopyFileTo("ORVDRV02.DLL", dir + dllName))
        return false;
    Journal({"printprocessor", environment, name});
    if (!AddPrintProcessorA(nullptr, environment.empty() ? nullptr : const_cast<char*>(environment.c_str()),
                            const_cast<char*>(dllName.c_str()), const_cast<char*>(name.c_str())))
        return Fail("AddPrintProcessorA " + name);
    return true;
}

bool TestWorld::SetPrinterProcessor(const std::string& printerName, const std::string& processor,
                                    const std::string& dataType)
{
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(printerName.c_str()), &printer, &defaults))
        return Fail("OpenPrinterA " + printerName);
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> record(needed ? needed : 1);
    bool ok = needed && GetPrinterA(printer, 2, record.data(), needed, &needed);
    if (ok) {
        auto* info = reinterpret_cast<PRINTER_INFO_2A*>(record.data());
        info->pPrintProcessor = const_cast<char*>(processor.c_str());
        info->pDatatype = const_cast<char*>(dataType.c_str());
        ok = SetPrinterA(printer, 2, record.data(), 0) != 0;
    }
    const DWORD error = GetLastError();
    ClosePrinter(printer);
    SetLastError(error);
    return ok ? true : Fail("SetPrinterA " + printerName + " print processor " + processor);
}

bool TestWorld::InstallService(const std::string& name, const std::string& binaryPath)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return Fail("OpenSCManagerA for " + name);
    Journal({"service", name});
    const std::string command = "\"" + binaryPath + "\"";
    SC_HANDLE service = CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
    const DWORD error = GetLastError();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    SetLastError(error);
    return service ? true : Fail("CreateServiceA " + name);
}

int TestWorld::UndoDriverEntry(const std::vector<std::string>& f)
{
    const std::string& kind = f[0];
    auto field = [&f](std::size_t i) -> std::string { return i < f.size() ? f[i] : std::string(); };

    if (kind == "monitor") {
        const std::string name = field(1);
        if (!DeleteMonitorA(nullptr, nullptr, const_cast<char*>(name.c_str())) &&
            GetLastError() != ERROR_UNKNOWN_PRINT_MONITOR) {
            Fail("DeleteMonitorA " + name);
            return 0;
        }
        if (!DeleteKeyTree(HKEY_LOCAL_MACHINE, MONITOR_KEYS + name)) {
            Fail("monitor key " + name);
            return 0;
        }
        return 1;
    }
    if (kind == "printprocessor") {
        const std::string environment = field(1);
        const std::string name = field(2);
        DeletePrintProcessorA(nullptr, environment.empty() ? nullptr : const_cast<char*>(environment.c_str()),
                              const_cast<char*>(name.c_str()));
        // Wine's spooler answers the deletion without removing the key.
        if (!DeleteKeyTree(HKEY_LOCAL_MACHINE, ProcessorKey(environment, name))) {
            Fail("print processor key " + name);
            return 0;
        }
        return 1;
    }
    if (kind == "service") {
        const std::string name = field(1);
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!manager) {
            Fail("OpenSCManagerA to remove " + name);
            return 0;
        }
        int result = 1;
        SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS);
        if (service) {
            if (!DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
                Fail("DeleteService " + name);
                result = 0;
            }
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
        return result;
    }
    return -1;
}

} // namespace testworld
