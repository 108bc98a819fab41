// Driver removal: the drivers of each spooler environment that the plan names
// or that only removed printers used, with their registry keys queued for the
// registry step; then what a driver installation left elsewhere (OEM INF
// files, the driver subfolder, driver packages, the driver's data folder).
#include "removal/DriverRemoval.h"

#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/NameRules.h"
#include "removal/RemovalContext.h"
#include "removal/SpoolerItems.h"
#include "removal/SystemOwned.h"
#include "removal/backup/SpoolerBackup.h"
#include "removal/backup/FileBackup.h"
#include "scripts/RemovalPlan.h"

#include <windows.h>
#include <shlobj.h>
#include <winspool.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* DRIVER_KEYS_NT = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";
constexpr const char* DRIVER_KEYS_9X =
    "System\\CurrentControlSet\\control\\Print\\Environments\\Windows 4.0\\Drivers\\";
constexpr const char* OEM_NAME_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\SetupX\\INF\\OEM Name";
constexpr const char* PACKAGE_INF = "PRNDRV64.INF";

using DeletePackageFunction = HRESULT(WINAPI*)(LPCSTR server, LPCSTR infPath, LPCSTR environment);

bool Contains(const TextList& list, const char* name)
{
    for (const std::string& entry : list)
        if (EqualNoCase(entry.c_str(), name))
            return true;
    return false;
}

class CNameSet {
public:
    CNameSet() = default;
    explicit CNameSet(const TextList& names)
    {
        for (const std::string& name : names)
            Add(name);
    }
    void Add(const std::string& name) { keys.insert(FoldedNoCase(name)); }
    bool Holds(const std::string& name) const { return keys.count(FoldedNoCase(name)) != 0; }

private:
    std::unordered_set<std::string> keys;
};

// The candidate list of one environment: the plan's drivers and the driver of
// every printer chosen for removal that no kept printer shares.
TextList DriverCandidates(const CUninstallData& data)
{
    TextList candidates = data.plan.Drivers;
    CNameSet keptDrivers;
    for (const CActivePrinter& kept : data.printers)
        if (kept.notSelected)
            keptDrivers.Add(kept.driverName);
    for (const CActivePrinter& printer : data.printers) {
        if (printer.notSelected || printer.isForeign)
            continue;
        if (!keptDrivers.Holds(printer.driverName))
            candidates.push_back(printer.driverName);
    }
    return candidates;
}

// Whether a printer with exactly this name is installed.
bool PrinterNamed(const char* name)
{
    CPrinterHandle printer;
    return OpenPrinterA(const_cast<char*>(name), printer.Out(), nullptr) != 0;
}

// The driver's four version keys (NT) or its one key (9x), queued for the
// registry step once the spooler has deleted the driver.
void QueueDriverKeys(CRemovalContext& context, const char* environment, const char* driverName)
{
    std::vector<std::string> keys;
    if (context.platform.IsWin9x()) {
        keys.push_back(DRIVER_KEYS_9X);
    } else if (context.platform.IsNT()) {
        for (const char* version : {"Version-0\\", "Version-1\\", "Version-2\\", "Version-3\\"})
            keys.push_back(std::string(DRIVER_KEYS_NT) + EnvironmentKeyName(environment) +
                           "\\Drivers\\" + version);
    }
    for (const std::string& prefix : keys) {
        std::string subKey;
        if (!ComposeMachineKey(context, "driver-key", prefix, driverName, subKey))
            continue;
        // A key the spooler left behind is in the backup before it is queued.
        if (context.backup &&
            !SaveKeyToBackup(*context.backup, "driver-key", HKEY_LOCAL_MACHINE, subKey, "HKLM\\" + subKey)) {
            context.Record("driver-key", "HKLM\\" + subKey, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        if (AddRegistryEntry(context.data->plan, HKEY_LOCAL_MACHINE, subKey.c_str(), "", 0))
            context.Record("driver-key", "HKLM\\" + subKey, RESULT_DEFERRED, "registry step");
        else
            context.Record("driver-key", "HKLM\\" + subKey, RESULT_REFUSED, "entry does not fit");
    }
}

// Driver names of the printers that stay: those of the printer list that were
// not removed and every printer the spooler lists. The spooler is asked
// again; where it does not answer (stopped at STEP_SPOOLER on NT 3 and NT 4) the
// pass's own listing, taken while it ran and kept current, answers. false
// when no listing was ever had (then nothing counts as unused).
bool KeptDrivers(CRemovalContext& context, TextList& drivers)
{
    if (context.data)
        for (const CActivePrinter& printer : context.data->printers)
            if (!printer.isRemoved && !printer.driverName.empty())
                drivers.push_back(printer.driverName);

    CWhatStays& whatStays = context.whatStays;
    if (!whatStays.ListPrinters() && !whatStays.PrintersKnown())
        return false;
    const TextList listed = whatStays.PrinterDrivers();
    drivers.insert(drivers.end(), listed.begin(), listed.end());
    return true;
}

// Whether the clean-up of the recorded driver may go ahead; records the
// refusal under kind when not. keptDrivers receives the drivers that stay.
bool RecordedDriverIsUnused(CRemovalContext& context, const char* kind, TextList& keptDrivers)
{
    const char* driver = context.recordedDriverName;
    if (!KeptDrivers(context, keptDrivers)) {
        context.Record(kind, driver, RESULT_REFUSED, "printers could not be listed");
        return false;
    }
    if (Contains(keptDrivers, driver)) {
        context.Record(kind, driver, RESULT_REFUSED, "in use by a kept printer");
        return false;
    }
    return true;
}

// The Windows directory of the removal, ending in a backslash; false when it
// is not known (nothing is then searched relative to the current directory).
bool WindowsDirectory(const CRemovalContext& context, std::string& directory)
{
    directory = context.windowsDirPath;
    return directory.size() >= 3 && EndsInBackslash(directory.c_str());
}

// Whether an INF's printer name also names a driver of a printer that stays.
bool NamesKeptDriver(const char* printerName, const TextList& keptDrivers)
{
    for (const std::string& driver : keptDrivers)
        if (!driver.empty() && std::strstr(printerName, driver.c_str()))
            return true;
    return false;
}

// Windows' own file is not deleted here either (an INF file the system
// protects, a library in the driver's data folder); the rule is recorded as
// the refusal.
bool RefusedAsWindowsOwn(CRemovalContext& context, const char* kind, const std::string& path)
{
    const std::string rule = SystemOwnedFileRule(context.platform, path.c_str());
    if (rule.empty())
        return false;
    context.Record(kind, path, RESULT_REFUSED, rule.c_str());
    return true;
}

struct InfCleanUp {
    const char* folder;  // below the Windows directory, ending in a backslash
    const char* pattern; // file names looked for in it
    bool oemNameValues;  // the 9x setup keeps one "OEM Name" value per file
};

void DeleteOemNameValue(CRemovalContext& context, const std::string& path)
{
    const std::string item = std::string("HKLM\\") + OEM_NAME_KEY + "\\" + path;
    CRegKey key;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, 0, KEY_ALL_ACCESS, key.Out());
    if (rc == ERROR_SUCCESS)
        rc = RegDeleteValueA(key.Get(), path.c_str());
    if (rc == ERROR_SUCCESS)
        context.Record("oem-inf", item, RESULT_REMOVED);
    else if (rc == ERROR_FILE_NOT_FOUND)
        context.Record("oem-inf", item, RESULT_ABSENT);
    else
        context.Record("oem-inf", item, RESULT_FAILED, "", static_cast<DWORD>(rc));
}

// Deletes the INF files of the folder whose [Strings] "PrinterName" names the
// recorded driver and no driver of a printer that stays.
void RemoveInfFiles(CRemovalContext& context, const InfCleanUp& cleanUp)
{
    if (context.recordedDriverName[0] == '\0')
        return;
    std::string windows;
    if (!WindowsDirectory(context, windows)) {
        context.Record("oem-inf", cleanUp.pattern, RESULT_REFUSED, "no Windows directory");
        return;
    }
    TextList keptDrivers;
    if (!RecordedDriverIsUnused(context, "oem-inf", keptDrivers))
        return;

    const std::string folder = windows + cleanUp.folder;
    const std::string search = folder + cleanUp.pattern;
    if (search.size() >= MAX_PATH) {
        context.Record("oem-inf", search, RESULT_REFUSED, "path does not fit");
        return;
    }
    // The names first, then the deletions: a folder is not changed while it
    // is being listed.
    TextList names;
    WIN32_FIND_DATAA found;
    CFindHandle find(FindFirstFileA(search.c_str(), &found));
    if (!find.IsOpen())
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(find.Get(), &found));
    find.Close();

    for (const std::string& name : names) {
        const std::string path = folder + name;
        if (path.size() >= MAX_PATH) {
            context.Record("oem-inf", path, RESULT_REFUSED, "path does not fit");
            continue;
        }
        char printerName[255] = {};
        GetPrivateProfileStringA("Strings", "PrinterName", "", printerName, sizeof printerName,
                                 path.c_str());
        if (printerName[0] == '\0' || !std::strstr(printerName, context.recordedDriverName))
            continue;
        if (NamesKeptDriver(printerName, keptDrivers)) {
            context.Record("oem-inf", path, RESULT_REFUSED, "names a driver of a kept printer");
            continue;
        }
        // Refused before its attributes change; its "OEM Name" value stays with it.
        if (RefusedAsWindowsOwn(context, "oem-inf", path))
            continue;
        if (!SaveFile(context, path.c_str(), "oem-inf")) {
            context.Record("oem-inf", path, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool gone = true;
        if (DeleteFileA(path.c_str())) {
            context.Record("oem-inf", path, RESULT_REMOVED);
        } else {
            DWORD error = GetLastError();
            gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            context.Record("oem-inf", path, gone ? RESULT_ABSENT : RESULT_FAILED, "", gone ? 0 : error);
        }
        // The setup's record of the file goes with the file, not without it.
        if (cleanUp.oemNameValues && gone)
            DeleteOemNameValue(context, path);
    }
}

bool IsDirectory(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The subfolder path without its trailing backslash, when it lies strictly
// below the driver directory.
bool SubfolderBelowDriverDirectory(const CRemovalContext& context, std::string& folder)
{
    const std::string base = context.driverDirPath;
    std::string path = context.driverSubfolderPath;
    if (base.size() < 3 || !EndsInBackslash(base.c_str()) || path.size() <= base.size())
        return false;
    if (CompareNoCase(path.substr(0, base.size()), base) != 0)
        return false;
    std::string rest = path.substr(base.size());
    if (EndsInBackslash(rest.c_str()))
        rest.pop_back();
    if (!IsConfinedRelativePath(rest.c_str()))
        return false;
    folder = base + rest;
    return true;
}

// The plan's drivers that the environment does not have.
void RecordAbsentDrivers(CRemovalContext& context, const char* environment, const CNameSet& installed)
{
    for (const std::string& name : context.data->plan.Drivers)
        if (!installed.Holds(name))
            context.Record("driver", EnvironmentItem(environment, name.c_str()), RESULT_ABSENT);
}

// One environment of the driver step: its listing, then its drivers one at
// a time, then the plan's drivers it does not have.
class CEnvironmentDrivers {
public:
    CEnvironmentDrivers(CRemovalContext& context, const char* environment)
        : context(context), environment(environment)
    {
    }

    // Lists the environment's drivers; false when nothing is left to take
    // (the listing failed or is empty, and that is recorded).
    bool Begin()
    {
        CUninstallData& data = *context.data;
        char* env = const_cast<char*>(environment);
        DWORD needed = 0, returned = 0;
        if (!EnumPrinterDriversA(nullptr, env, 2, nullptr, 0, &needed, &returned) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            context.Record("driver", EnvironmentItem(environment, ""), RESULT_FAILED,
                           "drivers could not be listed", GetLastError());
            return false;
        }
        if (needed == 0) {
            RecordAbsentDrivers(context, environment, CNameSet());
            return false;
        }
        buffer.resize(needed);
        if (!EnumPrinterDriversA(nullptr, env, 2, buffer.data(), needed, &needed, &returned)) {
            context.Record("driver", EnvironmentItem(environment, ""), RESULT_FAILED,
                           "drivers could not be listed", GetLastError());
            return false;
        }
        count = returned;
        // Which printers are installed, asked right before the deletions: a
        // driver any of them uses stays, whatever the spooler would answer
        // to its deletion (Windows refuses it, Wine does not).
        CWhatStays& whatStays = context.whatStays;
        printersKnown = whatStays.ListPrinters() || whatStays.PrintersKnown();
        candidates = CNameSet(DriverCandidates(data));
        return true;
    }

    // Takes the next listed driver; false when none was left.
    bool TakeNext()
    {
        if (next >= count)
            return false;
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
        Take(drivers[next++].pName);
        return true;
    }

    void End() { RecordAbsentDrivers(context, environment, installed); }

private:
    void Take(const char* name)
    {
        if (!name || name[0] == '\0')
            return;
        CUninstallData& data = *context.data;
        CWhatStays& whatStays = context.whatStays;
        installed.Add(name);
        // The companion program's printer driver goes with the companion,
        // unless a printer of exactly its name is installed.
        if (!data.veilorStays && std::strstr(name, "(PSCRIPT)")) {
            if (PrinterNamed(name)) {
                context.Record("driver", EnvironmentItem(environment, name), RESULT_REFUSED,
                               "printer of that name");
                return;
            }
            candidates.Add(name);
        }
        if (!candidates.Holds(name))
            return;
        if (!printersKnown) {
            context.Record("driver", EnvironmentItem(environment, name), RESULT_REFUSED,
                           "printers could not be listed");
            return;
        }
        if (!whatStays.PrinterUsing(name).empty()) {
            context.Record("driver", EnvironmentItem(environment, name), RESULT_REFUSED,
                           "in use by an installed printer");
            return;
        }
        // The driver with its files and keys is in the backup first.
        if (context.backup && !SaveDriverToBackup(*context.backup, environment, name,
                                                  EnvironmentItem(environment, name))) {
            context.Record("driver", EnvironmentItem(environment, name), RESULT_REFUSED,
                           "not saved to the backup");
            return;
        }
        // The spooler may refuse a driver that a printer still uses; its keys
        // then stay with it.
        if (!DeletePrinterDriverA(nullptr, const_cast<char*>(environment), const_cast<char*>(name))) {
            context.Record("driver", EnvironmentItem(environment, name), RESULT_FAILED, "",
                           GetLastError());
            return;
        }
        context.Record("driver", EnvironmentItem(environment, name), RESULT_REMOVED);
        whatStays.DriverDeleted(environment, name);
        QueueDriverKeys(context, environment, name);
    }

    CRemovalContext& context;
    const char* environment;
    std::vector<BYTE> buffer;
    DWORD count = 0;
    DWORD next = 0;
    bool printersKnown = false;
    CNameSet candidates;
    CNameSet installed;
};

} // namespace

void RemoveDrivers(CRemovalContext& context, const char* environment)
{
    if (!context.data)
        return;
    CEnvironmentDrivers drivers(context, environment);
    if (!drivers.Begin())
        return;
    while (drivers.TakeNext()) {
    }
    drivers.End();
}

struct CDriverPass::CCurrent {
    explicit CCurrent(CRemovalContext& context, const char* environment) : drivers(context, environment) {}
    CEnvironmentDrivers drivers;
};

CDriverPass::CDriverPass() = default;
CDriverPass::~CDriverPass() = default;

bool RemoveDriversUntil(CRemovalContext& context, CDriverPass& pass, const char* const* environments,
                        std::size_t environmentCount, unsigned long long until)
{
    if (!context.data)
        return true;
    bool any = false;
    while (pass.environment < environmentCount) {
        if (!pass.current) {
            if (until && any && GetTickCount64() >= until)
                return false;
            pass.current.reset(new CDriverPass::CCurrent(context, environments[pass.environment]));
            any = true;
            if (until) {
                CDriverPass* listed = &pass;
                pass.listingResult = false;
                pass.listingPending = true;
                pass.listing.Begin([listed] { listed->listingResult = listed->current->drivers.Begin(); });
            } else if (!pass.current->drivers.Begin()) {
                pass.current.reset();
                ++pass.environment;
                continue;
            }
        }
        if (pass.listingPending) {
            if (!pass.listing.Wait(PART_WAIT_MS))
                return false;
            pass.listingPending = false;
            if (!pass.listingResult) {
                pass.current.reset();
                ++pass.environment;
                continue;
            }
        }
        for (;;) {
            if (until && any && GetTickCount64() >= until)
                return false;
            any = true;
            if (!pass.current->drivers.TakeNext())
                break;
        }
        pass.current->drivers.End();
        pass.current.reset();
        ++pass.environment;
    }
    return true;
}

void RemoveOemInfFiles(CRemovalContext& context)
{
    RemoveInfFiles(context, InfCleanUp{"inf\\", "oem*.inf", false});
}

void RemoveOemInfFiles9x(CRemovalContext& context)
{
    RemoveInfFiles(context, InfCleanUp{"inf\\other\\", "ORVANTAM9x____*.inf", true});
}

void RemoveDriverSubfolder(CRemovalContext& context)
{
    if (context.driverSubfolderPath[0] == '\0')
        return;
    std::string folder;
    if (!SubfolderBelowDriverDirectory(context, folder)) {
        context.Record("driver-subfolder", context.driverSubfolderPath, RESULT_REFUSED,
                       "not below the driver directory");
        return;
    }
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (!IsDirectory(attributes)) {
        context.Record("driver-subfolder", folder, RESULT_ABSENT);
        return;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    // Only an empty folder goes.
    if (RemoveDirectoryA(folder.c_str()))
        context.Record("driver-subfolder", folder, RESULT_REMOVED);
    else
        context.Record("driver-subfolder", folder, RESULT_FAILED, "", GetLastError());
}

void RemoveDriverPackages(CRemovalContext& context)
{
    if (context.platform.versionInfo.dwMajorVersion != 6)
        return;
    char system[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(system, sizeof system);
    if (length == 0 || length >= sizeof system)
        return;
    const std::string repository = std::string(system) + "\\DriverStore\\FileRepository";
    const std::string search = repository + "\\" + PACKAGE_INF + "_*";
    if (search.size() >= MAX_PATH) {
        context.Record("driver-package", search, RESULT_REFUSED, "path does not fit");
        return;
    }
    TextList entries;
    WIN32_FIND_DATAA found;
    CFindHandle find(FindFirstFileA(search.c_str(), &found));
    if (!find.IsOpen())
        return;
    do {
        entries.push_back(found.cFileName);
    } while (FindNextFileA(find.Get(), &found));
    find.Close();

    // The spooler's library by its full path in the system directory, never
    // through the search order.
    const std::string library = std::string(system) + "\\winspool.drv";
    for (const std::string& entry : entries) {
        const std::string inf = repository + "\\" + entry + "\\" + PACKAGE_INF;
        if (inf.size() >= MAX_PATH) {
            context.Record("driver-package", inf, RESULT_REFUSED, "path does not fit");
            continue;
        }
        CLibrary spooler(LoadLibraryA(library.c_str()));
        auto deletePackage = spooler.IsOpen()
            ? reinterpret_cast<DeletePackageFunction>(
                  reinterpret_cast<void*>(GetProcAddress(spooler.Get(), "DeletePrinterDriverPackageA")))
            : nullptr;
        if (!deletePackage) {
            context.Record("driver-package", inf, RESULT_FAILED,
                           "DeletePrinterDriverPackageA not available", ERROR_PROC_NOT_FOUND);
            continue;
        }
        const HRESULT result = deletePackage(nullptr, inf.c_str(), nullptr);
        if (SUCCEEDED(result))
            context.Record("driver-package", inf, RESULT_REMOVED);
        else
            context.Record("driver-package", inf, RESULT_FAILED, "", static_cast<DWORD>(result));
    }
}

void RemoveDriverDataFolder(CRemovalContext& context)
{
    if (context.recordedDriverName[0] == '\0' || context.platform.versionInfo.dwMajorVersion < 6)
        return;
    const char* driver = context.recordedDriverName;
    // The folder is named after the driver: a name with a separator, a drive
    // or a dot name would make a path outside it (".." is the drive root).
    if (!IsPlainFolderName(driver)) {
        context.Record("driver-data", driver, RESULT_REFUSED, "not a plain folder name");
        return;
    }
    TextList keptDrivers;
    if (!RecordedDriverIsUnused(context, "driver-data", keptDrivers))
        return;
    char common[TEXT_SIZE] = {};
    if (!ShellFolderPath(CSIDL_COMMON_APPDATA, common, sizeof common) || common[0] == '\0') {
        context.Record("driver-data", driver, RESULT_REFUSED, "no common application data folder");
        return;
    }
    std::string folder = common;
    if (!EndsInBackslash(folder.c_str()))
        folder += '\\';
    folder += driver;
    const std::string search = folder + "\\*.*";
    if (search.size() >= MAX_PATH) {
        context.Record("driver-data", folder, RESULT_REFUSED, "path does not fit");
        return;
    }
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (!IsDirectory(attributes)) {
        context.Record("driver-data", folder, RESULT_ABSENT);
        return;
    }
    // A link in place of the folder would lead the deletions elsewhere.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        context.Record("driver-data", folder, RESULT_REFUSED, "reparse point");
        return;
    }

    TextList files;
    WIN32_FIND_DATAA found;
    CFindHandle find(FindFirstFileA(search.c_str(), &found));
    if (find.IsOpen()) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(found.cFileName);
        } while (FindNextFileA(find.Get(), &found));
        find.Close();
    }
    for (const std::string& name : files) {
        const std::string path = folder + "\\" + name;
        if (path.size() >= MAX_PATH) {
            context.Record("driver-data", path, RESULT_REFUSED, "path does not fit");
            continue;
        }
        if (RefusedAsWindowsOwn(context, "driver-data", path))
            continue;
        if (!SaveFile(context, path.c_str(), "driver-data")) {
            context.Record("driver-data", path, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        if (DeleteFileA(path.c_str()))
            context.Record("driver-data", path, RESULT_REMOVED);
        else
            context.Record("driver-data", path, RESULT_FAILED, "", GetLastError());
    }
    // Sub-folders are not entered: the folder stays when it has any.
    if (!SaveFolder(context, folder.c_str(), "driver-data")) {
        context.Record("driver-data", folder, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    if (RemoveDirectoryA(folder.c_str()))
        context.Record("driver-data", folder, RESULT_REMOVED);
    else
        context.Record("driver-data", folder, RESULT_FAILED, "", GetLastError());
}
