// Shared helpers of the printer tests.
#include "PrintersTestSupport.h"

#include <winspool.h>

#include <fstream>
#include <sstream>

namespace printers {

std::string DefaultPrinter()
{
    char name[512] = {};
    DWORD size = sizeof name;
    if (!GetDefaultPrinterA(name, &size))
        return "";
    return name;
}

std::string DeviceEntry()
{
    char device[1024] = {};
    GetProfileStringA("windows", "device", "", device, sizeof device);
    return device;
}

std::vector<std::string> InstalledPrinters()
{
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                  &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    std::vector<std::string> names;
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(),
                       needed, &needed, &returned))
        return names;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        names.push_back(info[i].pPrinterName);
    return names;
}

namespace {

std::string TempFile(const char* name)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + name;
}

} // namespace

std::string CompanionLogPath()
{
    return TempFile("veilor-standin.log");
}

std::string CompanionReleasePath()
{
    return TempFile("veilor-standin.release");
}

std::vector<std::string> CompanionLog()
{
    std::vector<std::string> lines;
    std::ifstream in(CompanionLogPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void ReleaseCompanion()
{
    std::ofstream(CompanionReleasePath(), std::ios::binary) << "go\n";
}

void ResetCompanion()
{
    DeleteFileA(CompanionLogPath().c_str());
    DeleteFileA(CompanionReleasePath().c_str());
}

std::vector<std::vector<std::string>> OutputLines(const std::string& output)
{
    std::vector<std::vector<std::string>> lines;
    std::stringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        lines.push_back(fields);
    }
    return lines;
}

} // namespace printers
