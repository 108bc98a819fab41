#include "removal/backup/BackupRun.h"

#include "env/OSVersion.h"
#include "removal/RemovalContext.h"

#include <shlobj.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

std::string Hex(unsigned long value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*lx", digits, value);
    return text;
}

std::string WithBackslash(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// The size of a file, 0 when it is not there (or is a folder).
unsigned long long SizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A folder and its sub-folders one level down (the spooler folders' version
// folders "0", "2", "3").
std::vector<std::string> WithSubfolders(const std::string& folder)
{
    std::vector<std::string> folders = {WithBackslash(folder)};
    WIN32_FIND_DATAA entry = {};
    HANDLE find = FindFirstFileA((WithBackslash(folder) + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return folders;
    do {
        const std::string name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && name != "." && name != "..")
            folders.push_back(WithBackslash(folder) + name + "\\");
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return folders;
}

// Every file of the drivers of the given names, in every environment the
// spooler knows; each file counted once.
unsigned long long DriverFileBytes(const TextList& drivers, std::set<std::string>& counted)
{
    unsigned long long bytes = 0;
    for (const char* environment : {"Windows x64", "Windows NT x86", "Windows 4.0", "Windows IA64"}) {
        DWORD needed = 0, returned = 0;
        EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 3, nullptr, 0, &needed, &returned);
        if (needed == 0)
            continue;
        std::vector<BYTE> buffer(needed);
        if (!EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 3, buffer.data(), needed, &needed,
                                 &returned))
            continue;
        const DRIVER_INFO_3A* infos = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            const DRIVER_INFO_3A& info = infos[i];
            bool planned = false;
            for (const std::string& driver : drivers)
                planned = planned || (info.pName && EqualNoCase(driver.c_str(), info.pName));
            if (!planned)
                continue;
            std::vector<std::string> files;
            for (const char* file : {info.pDriverPath, info.pDataFile, info.pConfigFile, info.pHelpFile})
                if (file && *file)
                    files.push_back(file);
            for (const char* file = info.pDependentFiles; file && *file; file += std::strlen(file) + 1)
                files.push_back(file);
            std::string folder = info.pDriverPath ? info.pDriverPath : "";
            folder.erase(folder.find_last_of('\\') == std::string::npos ? 0 : folder.find_last_of('\\') + 1);
            for (std::string file : files) {
                if (file.find('\\') == std::string::npos)
                    file = folder + file;
                if (counted.insert(FoldedNoCase(file)).second)
                    bytes += SizeOf(file);
            }
        }
    }
    return bytes;
}

} // namespace

std::string NewBackupRunId()
{
    return Hex(GetCurrentProcessId() & 0xffff, 4) + "-" + Hex(GetTickCount() & 0xffff, 4);
}

std::string DefaultBackupFolder(const std::string& runId)
{
    char base[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)) || !base[0])
        GetWindowsDirectoryA(base, sizeof(base));
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    char time[32];
    std::snprintf(time, sizeof(time), "%04u%02u%02uT%02u%02u%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return WithBackslash(base) + "drvuninst\\Backups\\" + time + "-" + runId;
}

std::string BackupMachineName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    return GetComputerNameA(name, &size) ? std::string(name) : std::string();
}

std::string BackupMachineArchitecture()
{
    SYSTEM_INFO info = {};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "x64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "arm64";
    case PROCESSOR_ARCHITECTURE_IA64:
        return "ia64";
    }
    return "unknown";
}

CBackupRunFacts CurrentBackupFacts(const COSVersion& platform, const std::string& runId, const nlohmann::json& plan)
{
    CBackupRunFacts facts;
    char version[64];
    std::snprintf(version, sizeof(version), "%lu.%lu.%lu (platform %lu)", platform.versionInfo.dwMajorVersion,
                  platform.versionInfo.dwMinorVersion, platform.versionInfo.dwBuildNumber & 0xffff,
                  platform.versionInfo.dwPlatformId);
    facts.windowsVersion = version;
    facts.machine = BackupMachineName();
    facts.architecture = BackupMachineArchitecture();
    char user[256] = {};
    DWORD size = sizeof(user);
    facts.account = GetUserNameA(user, &size) ? user : "";
    char domain[256] = {};
    if (GetEnvironmentVariableA("USERDOMAIN", domain, sizeof(domain)) && domain[0])
        facts.account = std::string(domain) + "\\" + facts.account;
    facts.runId = runId;
    facts.plan = plan;
    // The program's version: the file version of its own version resource.
    char path[MAX_PATH] = {};
    DWORD ignored = 0;
    facts.programVersion = "unknown";
    if (GetModuleFileNameA(nullptr, path, MAX_PATH)) {
        const DWORD infoSize = GetFileVersionInfoSizeA(path, &ignored);
        std::vector<char> block(infoSize);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT fixedSize = 0;
        if (infoSize && GetFileVersionInfoA(path, 0, infoSize, block.data()) &&
            VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed)
            facts.programVersion = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                   std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                   std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                   std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return facts;
}

unsigned long long BackupSpaceNeeded(CRemovalContext& context)
{
    const CUninstallProfile& plan = context.data->plan;
    std::set<std::string> counted;
    TextList drivers = plan.Drivers;
    for (const CActivePrinter& printer : context.data->printers)
        if (printer.IsOffered() && !printer.notSelected)
            drivers.push_back(printer.driverName);
    unsigned long long bytes = DriverFileBytes(drivers, counted);
    std::vector<std::string> folders;
    for (const std::string& folder : context.systemDirs)
        folders.push_back(WithBackslash(folder));
    for (const std::string& folder : context.spoolerDirs)
        for (const std::string& sub : WithSubfolders(folder))
            folders.push_back(sub);
    for (const std::string& name : plan.Files)
        for (const std::string& folder : folders) {
            const std::string path = folder + name;
            if (counted.insert(FoldedNoCase(path)).second)
                bytes += SizeOf(path);
        }
    std::size_t others = plan.RegistryKeys.size() + plan.Services.size() + plan.Monitors.size() +
                         plan.PrintProcessors.size() + plan.DeleteIni.size() + plan.DeleteLoadRun.size() +
                         plan.Shortcuts.size() + plan.Drivers.size() + plan.Directorys.size();
    for (const CActivePrinter& printer : context.data->printers)
        others += printer.IsOffered() && !printer.notSelected ? 1 : 0;
    // The manifest and the journal.
    return bytes + others * BACKUP_ITEM_ALLOWANCE + 1024 * 1024;
}

bool BackupSpaceFree(const std::string& folder, unsigned long long& freeBytes)
{
    std::string probe = folder;
    while (!probe.empty()) {
        const DWORD attributes = GetFileAttributesA(probe.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            break;
        const std::size_t cut = probe.find_last_of('\\');
        if (cut == std::string::npos || cut < 2)
            return false;
        probe.erase(cut == 2 ? 3 : cut);
        if (probe.size() == 3)
            break;
    }
    ULARGE_INTEGER available = {}, total = {}, free = {};
    if (!GetDiskFreeSpaceExA(WithBackslash(probe).c_str(), &available, &total, &free))
        return false;
    freeBytes = available.QuadPart;
    return true;
}
