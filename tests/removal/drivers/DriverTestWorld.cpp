// Reading the prefix's state for the driver tests.
#include "DriverTestWorld.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

namespace drivertest {

namespace {

std::vector<BYTE> PrinterRecord2(const std::string& printer)
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_READ};
    if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, &defaults))
        return {};
    DWORD needed = 0;
    GetPrinterA(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> record(needed);
    if (!needed || !GetPrinterA(handle, 2, record.data(), needed, &needed))
        record.clear();
    ClosePrinter(handle);
    return record;
}

} // namespace

bool DriverInstalled(const std::string& environment, const std::string& name)
{
    char* env = environment.empty() ? nullptr : const_cast<char*>(environment.c_str());
    DWORD needed = 0, returned = 0;
    EnumPrinterDriversA(nullptr, env, 2, nullptr, 0, &needed, &returned);
    if (!needed)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversA(nullptr, env, 2, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (drivers[i].pName && name == drivers[i].pName)
            return true;
    return false;
}

bool ProcessorInstalled(const std::string& environment, const std::string& name)
{
    char* env = environment.empty() ? nullptr : const_cast<char*>(environment.c_str());
    DWORD needed = 0, returned = 0;
    EnumPrintProcessorsA(nullptr, env, 1, nullptr, 0, &needed, &returned);
    if (!needed)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintProcessorsA(nullptr, env, 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* processors = reinterpret_cast<const PRINTPROCESSOR_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (processors[i].pName && lstrcmpiA(name.c_str(), processors[i].pName) == 0)
            return true;
    return false;
}

bool MonitorInstalled(const std::string& name)
{
    DWORD needed = 0, returned = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &returned);
    if (!needed)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumMonitorsA(nullptr, 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (monitors[i].pName && name == monitors[i].pName)
            return true;
    return false;
}

bool ServiceExists(const std::string& name)
{
    return testworld::ServiceThere(name);
}

bool FileExists(const std::string& path)
{
    return testworld::FileThere(path);
}

bool FolderExists(const std::string& path)
{
    return testworld::FolderThere(path);
}

bool MachineKeyExists(const std::string& subKey)
{
    return testworld::KeyThere(HKEY_LOCAL_MACHINE, subKey);
}

std::string PrinterProcessor(const std::string& printer)
{
    std::vector<BYTE> record = PrinterRecord2(printer);
    if (record.empty())
        return "";
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(record.data());
    return info->pPrintProcessor ? info->pPrintProcessor : "";
}

std::string PrinterDataType(const std::string& printer)
{
    std::vector<BYTE> record = PrinterRecord2(printer);
    if (record.empty())
        return "";
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(record.data());
    return info->pDatatype ? info->pDatatype : "";
}

bool DeletePrinterNamed(const std::string& printer)
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(printer.c_str()), &handle, &defaults))
        return false;
    const bool deleted = DeletePrinter(handle) != 0;
    ClosePrinter(handle);
    return deleted;
}

std::string WindowsDirectory()
{
    char buffer[MAX_PATH] = {};
    GetWindowsDirectoryA(buffer, sizeof buffer);
    return std::string(buffer) + "\\";
}

int ResultOf(const DriverResult& result, const char* kind, const std::string& item)
{
    return result.For(kind, item).result;
}

testworld::DriverSpec Driver(const std::string& name, const std::string& environment)
{
    testworld::DriverSpec driver;
    driver.name = name;
    driver.environment = environment;
    return driver;
}

testworld::PrinterSpec Printer(const std::string& name, const std::string& driver)
{
    testworld::PrinterSpec printer;
    printer.name = name;
    printer.driver = driver;
    return printer;
}

void DriverWorldTest::SetUp()
{
    // What an earlier run could not take out goes first.
    world.Remove();
}

void DriverWorldTest::TearDown()
{
    const bool removed = world.Remove();
    std::string errors;
    for (const std::string& error : world.Errors())
        errors += error + "\n";
    EXPECT_TRUE(removed) << errors;
}

} // namespace drivertest
