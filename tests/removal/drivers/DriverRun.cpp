// Running the spooler-side executors on a context filled from a request.
#include "DriverRun.h"

#include "Process.h"
#include "removal/DriverRemoval.h"
#include "removal/FileRemoval.h"
#include "removal/PrintProcessorRemoval.h"
#include "removal/RemovalSteps.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace drivertest {

namespace {

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

std::string Field(const std::vector<std::string>& fields, std::size_t i)
{
    return i < fields.size() ? fields[i] : std::string();
}

void CopyInto(char* field, const std::string& text)
{
    CopyText(field, TEXT_SIZE, text.c_str());
}

std::string WithBackslash(std::string path)
{
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path;
}

// Wine's Windows version for drivers_probe.exe while the object lives.
class CProbeVersion {
public:
    explicit CProbeVersion(const std::string& version)
    {
        if (version.empty())
            return;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                           static_cast<DWORD>(version.size() + 1));
            RegCloseKey(key);
            set = true;
        }
    }
    ~CProbeVersion()
    {
        if (set)
            RegDeleteKeyA(HKEY_CURRENT_USER, KEY);
    }
    CProbeVersion(const CProbeVersion&) = delete;
    CProbeVersion& operator=(const CProbeVersion&) = delete;

private:
    static constexpr const char* KEY = "Software\\Wine\\AppDefaults\\drivers_probe.exe";
    bool set = false;
};

} // namespace

std::vector<CItemOutcome> DriverResult::Of(const char* kind) const
{
    std::vector<CItemOutcome> found;
    for (const CItemOutcome& outcome : outcomes)
        if (outcome.kind == kind)
            found.push_back(outcome);
    return found;
}

CItemOutcome DriverResult::For(const char* kind, const std::string& item) const
{
    CItemOutcome found;
    found.result = -1;
    for (const CItemOutcome& outcome : outcomes)
        if (outcome.kind == kind && EqualNoCase(outcome.item, item))
            found = outcome;
    return found;
}

bool DriverResult::HasRegistryKey(const std::string& subKey) const
{
    for (const std::string& entry : registryKeys)
        if (EqualNoCase(entry, "HKLM,\"" + subKey + "\",\"\",0"))
            return true;
    return false;
}

std::string NtDriverKey(const std::string& environmentKey, int version, const std::string& driver)
{
    return "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" + environmentKey + "\\Drivers\\Version-" +
           std::to_string(version) + "\\" + driver;
}

DriverResult RunHere(const DriverRequest& request)
{
    CUninstallData data;
    data.plan.Drivers = request.drivers;
    data.plan.Monitors = request.monitors;
    data.plan.PrintProcessors = request.processors;
    data.plan.Services = request.services;
    data.plan.Directorys = request.directorys;
    data.plan.Files = request.files;
    data.keptCount = 1; // the restart program is left alone
    data.veilorStays = request.veilorStays;
    for (const PrinterRecord& record : request.printers) {
        CActivePrinter printer;
        printer.printerName = record.name;
        printer.driverName = record.driver;
        printer.notSelected = record.notSelected;
        printer.isForeign = record.isForeign;
        printer.isRemoved = record.isRemoved;
        data.printers.push_back(printer);
    }

    CRemovalContext context;
    context.data = &data;
    char buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer), sizeof buffer, &needed))
        CopyInto(context.driverDirPath, WithBackslash(buffer));
    if (!request.noWindowsDir && GetWindowsDirectoryA(buffer, sizeof buffer))
        CopyInto(context.windowsDirPath, WithBackslash(buffer));
    CopyInto(context.driverSubfolderPath, request.subfolder);
    CopyInto(context.recordedDriverName, request.recordedDriver);

    DriverResult result;
    for (const std::string& action : request.actions) {
        if (action.compare(0, 5, "step:") == 0)
            RunStepExecutors(context, std::stoi(action.substr(5)));
        else if (action.compare(0, 7, "slices:") == 0) {
            const int step = std::stoi(action.substr(7));
            do
                ++result.slices;
            while (!RunStepSlice(context, step, 1) && result.slices < 100000);
        }
        else if (action == "oem-inf")
            RemoveOemInfFiles(context);
        else if (action == "oem-inf-9x")
            RemoveOemInfFiles9x(context);
        else if (action == "subfolder")
            RemoveDriverSubfolder(context);
        else if (action == "packages")
            RemoveDriverPackages(context);
        else if (action == "data-folder")
            RemoveDriverDataFolder(context);
        else if (action == "take")
            context.whatStays.Take();
        else if (action == "files") {
            BuildDirectoryLists(context);
            PreparePaths(context);
            RemoveFiles(context);
        } else if (action.compare(0, 7, "switch:") == 0)
            result.switchResult = SwitchPrintersOffProcessor(context, nullptr, action.substr(7).c_str());
    }
    result.ran = true;
    result.outcomes = context.outcomes;
    result.registryKeys = data.plan.RegistryKeys;
    result.restartNeeded = data.restartNeeded;
    result.platformKind = context.platform.GetKind();
    result.majorVersion = static_cast<int>(context.platform.versionInfo.dwMajorVersion);
    result.printerListings = context.whatStays.PrinterListings();
    return result;
}

std::string WriteRequest(const DriverRequest& request)
{
    std::ostringstream out;
    for (const std::string& action : request.actions)
        out << "action\t" << action << "\n";
    for (const std::string& name : request.drivers)
        out << "driver\t" << name << "\n";
    for (const std::string& name : request.monitors)
        out << "monitor\t" << name << "\n";
    for (const std::string& name : request.processors)
        out << "processor\t" << name << "\n";
    for (const std::string& name : request.services)
        out << "service\t" << name << "\n";
    for (const std::string& name : request.directorys)
        out << "directory\t" << name << "\n";
    for (const std::string& name : request.files)
        out << "file\t" << name << "\n";
    for (const PrinterRecord& p : request.printers)
        out << "printer\t" << p.name << "\t" << p.driver << "\t" << p.notSelected << "\t" << p.isForeign << "\t"
            << p.isRemoved << "\n";
    out << "veilorStays\t" << request.veilorStays << "\n";
    out << "recorded\t" << request.recordedDriver << "\n";
    out << "subfolder\t" << request.subfolder << "\n";
    out << "noWindowsDir\t" << (request.noWindowsDir ? 1 : 0) << "\n";
    return out.str();
}

DriverRequest ReadRequest(const std::string& text)
{
    DriverRequest request;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        const std::string& key = f[0];
        if (key == "action")
            request.actions.push_back(Field(f, 1));
        else if (key == "driver")
            request.drivers.push_back(Field(f, 1));
        else if (key == "monitor")
            request.monitors.push_back(Field(f, 1));
        else if (key == "processor")
            request.processors.push_back(Field(f, 1));
        else if (key == "service")
            request.services.push_back(Field(f, 1));
        else if (key == "directory")
            request.directorys.push_back(Field(f, 1));
        else if (key == "file")
            request.files.push_back(Field(f, 1));
        else if (key == "printer")
            request.printers.push_back({Field(f, 1), Field(f, 2), std::atoi(Field(f, 3).c_str()),
                                        std::atoi(Field(f, 4).c_str()), std::atoi(Field(f, 5).c_str())});
        else if (key == "veilorStays")
            request.veilorStays = std::atoi(Field(f, 1).c_str());
        else if (key == "recorded")
            request.recordedDriver = Field(f, 1);
        else if (key == "subfolder")
            request.subfolder = Field(f, 1);
        else if (key == "noWindowsDir")
            request.noWindowsDir = Field(f, 1) == "1";
    }
    return request;
}

std::string WriteResult(const DriverResult& result)
{
    std::ostringstream out;
    for (const CItemOutcome& o : result.outcomes)
        out << "outcome\t" << o.kind << "\t" << o.item << "\t" << o.result << "\t" << o.detail << "\t" << o.error
            << "\n";
    for (const std::string& entry : result.registryKeys)
        out << "registry\t" << entry << "\n";
    out << "restartNeeded\t" << result.restartNeeded << "\n";
    out << "switch\t" << result.switchResult << "\n";
    out << "kind\t" << result.platformKind << "\n";
    out << "major\t" << result.majorVersion << "\n";
    out << "done\n";
    return out.str();
}

DriverResult ReadResult(const std::string& text)
{
    DriverResult result;
    result.output = text;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        const std::string& key = f[0];
        if (key == "outcome") {
            CItemOutcome o;
            o.kind = Field(f, 1);
            o.item = Field(f, 2);
            o.result = std::atoi(Field(f, 3).c_str());
            o.detail = Field(f, 4);
            o.error = std::strtoul(Field(f, 5).c_str(), nullptr, 10);
            result.outcomes.push_back(o);
        } else if (key == "registry") {
            result.registryKeys.push_back(Field(f, 1));
        } else if (key == "restartNeeded") {
            result.restartNeeded = std::atoi(Field(f, 1).c_str());
        } else if (key == "switch") {
            result.switchResult = std::atoi(Field(f, 1).c_str());
        } else if (key == "kind") {
            result.platformKind = std::atoi(Field(f, 1).c_str());
        } else if (key == "major") {
            result.majorVersion = std::atoi(Field(f, 1).c_str());
        } else if (key == "done") {
            result.ran = true;
        }
    }
    return result;
}

DriverResult RunInProbe(const DriverRequest& request, const std::string& wineVersion, const std::string& fault)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string requestPath = std::string(temp) + "drivers_probe.request";
    {
        std::ofstream out(requestPath, std::ios::binary | std::ios::trunc);
        out << WriteRequest(request);
    }
    const std::string program = testworld::BinPath(fault.empty() ? "drivers_probe.exe"
                                                                 : "driverfault\\drivers_probe.exe");
    std::vector<std::string> environment;
    if (!fault.empty())
        environment.push_back("DRV_DRIVER_FAULT=" + fault);
    testworld::RunResult run;
    {
        CProbeVersion version(wineVersion);
        run = testworld::RunProgram("\"" + program + "\" \"" + requestPath + "\"", 60000, environment);
    }
    DeleteFileA(requestPath.c_str());
    DriverResult result = ReadResult(run.output);
    if (run.exitCode != 0)
        result.ran = false;
    return result;
}

} // namespace drivertest
