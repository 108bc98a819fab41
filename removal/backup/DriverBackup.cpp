// The backup and restore of a printer driver of one environment: its level 6
// record (level 3 where the spooler gives no 6), a copy of every file it
// lists with the file's write time, and its version keys. The restore hands
// the copies to the spooler (AddPrinterDriverEx, files copied from the
// folder they are put in), then writes the keys and the times back.
#include "removal/backup/SpoolerBackup.h"

#include "env/Handles.h"
#include "env/OSVersion.h"
#include "removal/RemovalContext.h"
#include "removal/backup/SpoolerKeyTree.h"
#include "removal/backup/SpoolerRestoreParts.h"

#include <winspool.h>

#include <vector>

using namespace spoolerbackup;

namespace {

// The environment a spooler call acts on when it names none: the machine's
// own for a program of the NT family, "Windows 4.0" for a 9x or Win32s
// program (the spooler gives those its 9x drivers). The driver saved is the
// one the removal's call deletes.
std::string ActedOnEnvironment(const char* environment)
{
    if (environment && environment[0] != '\0')
        return environment;
    static const COSVersion platform;
    return platform.IsNT() ? EnvironmentKeyName(nullptr) : "Windows 4.0";
}

constexpr const char* DRIVER_KEYS_NT = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";
constexpr const char* DRIVER_KEYS_9X =
    "System\\CurrentControlSet\\control\\Print\\Environments\\Windows 4.0\\Drivers\\";
constexpr const char* VERSION_KEYS[] = {"Version-0", "Version-1", "Version-2", "Version-3"};

std::vector<std::string> MultiTexts(const wchar_t* texts)
{
    std::vector<std::string> list;
    for (const wchar_t* p = texts; p && *p; p += wcslen(p) + 1)
        list.push_back(FieldFromWide(p));
    return list;
}

std::wstring MultiText(const std::vector<std::wstring>& list)
{
    std::wstring text;
    for (const std::wstring& entry : list) {
        text += entry;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

unsigned long long FileTimeNumber(const FILETIME& time)
{
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The driver's record as the manifest keeps it; false when the environment
// does not list it.
bool ReadDriverRecord(const std::wstring& environment, const std::wstring& name, nlohmann::json& record)
{
    for (DWORD level : {6u, 3u}) {
        DWORD needed = 0, returned = 0;
        EnumPrinterDriversW(nullptr, const_cast<wchar_t*>(environment.c_str()), level, nullptr, 0, &needed, &returned);
        if (needed == 0)
            continue;
        std::vector<BYTE> buffer(needed);
        if (!EnumPrinterDriversW(nullptr, const_cast<wchar_t*>(environment.c_str()), level, buffer.data(), needed,
                                 &needed, &returned))
            continue;
        for (DWORD i = 0; i < returned; ++i) {
            // Level 6 begins with the fields of level 3.
            const DRIVER_INFO_3W* info = level == 6
                ? reinterpret_cast<const DRIVER_INFO_3W*>(reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data()) + i)
                : reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data()) + i;
            if (!info->pName || CompareStringOrdinal(info->pName, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL)
                continue;
            record = nlohmann::json::object();
            record["level"] = level;
            record["version"] = info->cVersion;
            record["name"] = FieldFromWide(info->pName);
            record["driverPath"] = FieldFromWide(info->pDriverPath);
            record["dataFile"] = FieldFromWide(info->pDataFile);
            record["configFile"] = FieldFromWide(info->pConfigFile);
            record["helpFile"] = FieldFromWide(info->pHelpFile);
            record["dependentFiles"] = MultiTexts(info->pDependentFiles);
            record["monitorName"] = FieldFromWide(info->pMonitorName);
            record["defaultDataType"] = FieldFromWide(info->pDefaultDataType);
            if (level == 6) {
                const auto* six = reinterpret_cast<const DRIVER_INFO_6W*>(info);
                record["previousNames"] = MultiTexts(six->pszzPreviousNames);
                record["driverDate"] = FileTimeNumber(six->ftDriverDate);
                record["driverVersion"] = six->dwlDriverVersion;
                record["mfgName"] = FieldFromWide(six->pszMfgName);
                record["oemUrl"] = FieldFromWide(six->pszOEMUrl);
                record["hardwareId"] = FieldFromWide(six->pszHardwareID);
                record["provider"] = FieldFromWide(six->pszProvider);
            }
            return true;
        }
    }
    return false;
}

// Every file the record lists, each once (by its path, any letter case).
std::vector<std::wstring> RecordFiles(const nlohmann::json& record)
{
    std::vector<std::wstring> files;
    auto add = [&files](const std::string& path) {
        if (path.empty())
            return;
        const std::wstring wide = WideFromField(path);
        for (const std::wstring& file : files)
            if (CompareStringOrdinal(file.c_str(), -1, wide.c_str(), -1, TRUE) == CSTR_EQUAL)
                return;
        files.push_back(wide);
    };
    for (const char* field : {"driverPath", "dataFile", "configFile", "helpFile"})
        add(FieldText(record, field));
    if (record.contains("dependentFiles") && record["dependentFiles"].is_array())
        for (const auto& entry : record["dependentFiles"])
            if (entry.is_string())
                add(entry.get<std::string>());
    return files;
}

std::wstring BaseName(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The keys the driver may have: its version keys (NT) and its 9x key.
std::vector<std::string> DriverKeys(const std::string& environment, const std::string& name)
{
    std::vector<std::string> keys;
    for (const char* version : VERSION_KEYS)
        keys.push_back(std::string(DRIVER_KEYS_NT) + environment + "\\Drivers\\" + version + "\\" + name);
    if (environment == "Windows 4.0")
        keys.push_back(DRIVER_KEYS_9X + name);
    return keys;
}

// Same record: the fields that make the driver, its files by base name.
bool SameDriver(const nlohmann::json& a, const nlohmann::json& b)
{
    for (const char* field : {"monitorName", "defaultDataType"})
        if (FieldText(a, field) != FieldText(b, field))
            return false;
    if (a.value("version", 0u) != b.value("version", 0u))
        return false;
    const std::vector<std::wstring> x = RecordFiles(a), y = RecordFiles(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (CompareStringOrdinal(BaseName(x[i]).c_str(), -1, BaseName(y[i]).c_str(), -1, TRUE) != CSTR_EQUAL)
            return false;
    return true;
}

// Whether every saved file is at its path with its bytes.
bool FilesMatch(const CRestoreRequest& request)
{
    const auto& files = request.item.fields["files"];
    for (const auto& file : files) {
        const std::string data = FieldText(file, "data");
        if (!data.empty() && !FileHoldsData(request, data, WideFromField(FieldText(file, "path"))))
            return false;
    }
    return true;
}

bool KeysMatch(const CRestoreRequest& request)
{
    for (const auto& key : request.item.fields["keys"]) {
        std::string saved, present;
        if (!request.backup.ReadData(request.item, FieldText(key, "data"), saved) ||
            ReadKeyTree(HKEY_LOCAL_MACHINE, WideFromField(FieldText(key, "subKey")), present) != ERROR_SUCCESS ||
            !TreeHolds(present, saved))
            return false;
    }
    return true;
}

// A folder of its own in the temporary folder, deleted with its files.
class CStagingFolder {
public:
    bool Create()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH, temp);
        if (length == 0 || length >= MAX_PATH)
            return false;
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            std::wstring path = std::wstring(temp) + L"drvrestore-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount() + attempt);
            if (CreateDirectoryW(path.c_str(), nullptr)) {
                folder = path;
                return true;
            }
        }
        return false;
    }
    ~CStagingFolder()
    {
        for (const std::wstring& file : files) {
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        }
        if (!folder.empty())
            RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
    std::vector<std::wstring> files;
};

bool AddDriver(const nlohmann::json& record, const std::wstring& environment, const CStagingFolder& staging,
               DWORD& error)
{
    auto staged = [&](const std::string& path) {
        return path.empty() ? std::wstring() : staging.folder + L"\\" + BaseName(WideFromField(path));
    };
    std::wstring name = WideFromField(FieldText(record, "name"));
    std::wstring env = environment;
    std::wstring driverPath = staged(FieldText(record, "driverPath"));
    std::wstring dataFile = staged(FieldText(record, "dataFile"));
    std::wstring configFile = staged(FieldText(record, "configFile"));
    std::wstring helpFile = staged(FieldText(record, "helpFile"));
    std::vector<std::wstring> dependents;
    if (record.contains("dependentFiles"))
        for (const auto& entry : record["dependentFiles"])
            if (entry.is_string())
                dependents.push_back(staged(entry.get<std::string>()));
    std::wstring dependentFiles = MultiText(dependents);
    std::wstring monitor = WideFromField(FieldText(record, "monitorName"));
    std::wstring dataType = WideFromField(FieldText(record, "defaultDataType"));
    std::vector<std::wstring> previous;
    if (record.contains("previousNames"))
        for (const auto& entry : record["previousNames"])
            if (entry.is_string())
                previous.push_back(WideFromField(entry.get<std::string>()));
    std::wstring previousNames = MultiText(previous);
    std::wstring mfgName = WideFromField(FieldText(record, "mfgName"));
    std::wstring oemUrl = WideFromField(FieldText(record, "oemUrl"));
    std::wstring hardwareId = WideFromField(FieldText(record, "hardwareId"));
    std::wstring provider = WideFromField(FieldText(record, "provider"));
    auto text = [](std::wstring& value) { return value.empty() ? nullptr : &value[0]; };

    DRIVER_INFO_6W info = {};
    info.cVersion = static_cast<DWORD>(FieldNumber(record, "version"));
    info.pName = text(name);
    info.pEnvironment = text(env);
    info.pDriverPath = text(driverPath);
    info.pDataFile = text(dataFile);
    info.pConfigFile = text(configFile);
    info.pHelpFile = text(helpFile);
    info.pDependentFiles = dependents.empty() ? nullptr : &dependentFiles[0];
    info.pMonitorName = text(monitor);
    info.pDefaultDataType = text(dataType);
    info.pszzPreviousNames = previous.empty() ? nullptr : &previousNames[0];
    const unsigned long long date = FieldNumber(record, "driverDate");
    info.ftDriverDate = {static_cast<DWORD>(date & 0xFFFFFFFF), static_cast<DWORD>(date >> 32)};
    info.dwlDriverVersion = FieldNumber(record, "driverVersion");
    info.pszMfgName = text(mfgName);
    info.pszOEMUrl = text(oemUrl);
    info.pszHardwareID = text(hardwareId);
    info.pszProvider = text(provider);
    const DWORD flags = APD_COPY_ALL_FILES | APD_COPY_FROM_DIRECTORY;
    DWORD level = static_cast<DWORD>(FieldNumber(record, "level")) == 6 ? 6 : 3;
    if (AddPrinterDriverExW(nullptr, level, reinterpret_cast<BYTE*>(&info), flags))
        return true;
    error = GetLastError();
    // A spooler without level 6 takes its first fields as level 3.
    if (level == 6 && error == ERROR_INVALID_LEVEL &&
        AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), flags))
        return true;
    error = GetLastError();
    return false;
}

} // namespace

bool SaveDriverToBackup(CBackupStore& store, const char* environment, const char* driverName,
                        const std::string& identity)
{
    const std::string envName = ActedOnEnvironment(environment);
    const std::wstring env = WideFromAnsi(envName);
    nlohmann::json record;
    if (!driverName || !ReadDriverRecord(env, WideFromAnsi(driverName), record))
        return false;

    CBackupItem& item = store.BeginItem("driver", identity);
    item.fields["environment"] = FieldFromWide(env.c_str());
    item.fields["record"] = record;
    bool whole = true;
    nlohmann::json files = nlohmann::json::array();
    int number = 0;
    for (const std::wstring& path : RecordFiles(record)) {
        nlohmann::json file;
        file["path"] = FieldFromWide(path.c_str());
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // A file the driver names and does not have: nothing to keep.
            file["missing"] = true;
        } else {
            const std::string data = "file" + std::to_string(++number);
            whole = whole && store.AddFileCopy(item, data.c_str(), AnsiFromWide(path));
            file["data"] = data;
            file["writeTime"] = FileWriteTime(path);
        }
        files.push_back(file);
    }
    item.fields["files"] = files;
    nlohmann::json keys = nlohmann::json::array();
    number = 0;
    for (const std::string& subKey : DriverKeys(envName, driverName)) {
        std::string tree;
        const LONG rc = ReadKeyTree(HKEY_LOCAL_MACHINE, WideFromAnsi(subKey), tree);
        if (rc == ERROR_FILE_NOT_FOUND)
            continue;
        const std::string data = "key" + std::to_string(++number) + ".bin";
        whole = whole && rc == ERROR_SUCCESS && store.AddData(item, data.c_str(), tree);
        keys.push_back({{"subKey", FieldFromWide(WideFromAnsi(subKey).c_str())}, {"data", data}});
    }
    item.fields["keys"] = keys;
    return CommitOrAbandon(store, item, whole);
}

CRestoreResult RestoreDriver(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    const std::wstring env = WideFromField(FieldText(fields, "environment"));
    if (env.empty() || !fields.contains("record") || !fields["record"].is_object() ||
        !fields.contains("files") || !fields["files"].is_array() || !fields.contains("keys") ||
        !fields["keys"].is_array())
        return Outcome(RESTORE_FAILED, "the item holds no driver record");
    const nlohmann::json& record = fields["record"];
    const std::wstring name = WideFromField(FieldText(record, "name"));
    if (name.empty())
        return Outcome(RESTORE_FAILED, "the item names no driver");

    nlohmann::json present;
    if (ReadDriverRecord(env, name, present)) {
        if (SameDriver(present, record) && FilesMatch(request))
            return Outcome(RESTORE_ALREADY_PRESENT);
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "a driver of that name with other files");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would replace the present driver");
        if (!request.replaced ||
            !SaveDriverToBackup(*request.replaced, AnsiFromWide(env).c_str(), AnsiFromWide(name).c_str(),
                                request.item.identity))
            return Outcome(RESTORE_FAILED, "the present driver was not saved");
        if (!DeletePrinterDriverW(nullptr, const_cast<wchar_t*>(env.c_str()), const_cast<wchar_t*>(name.c_str())))
            return Outcome(RESTORE_FAILED, "the present driver was not deleted", GetLastError());
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would add the driver");

    // The copies under their own names in a folder of their own.
    CStagingFolder staging;
    if (!staging.Create())
        return Outcome(RESTORE_FAILED, "no folder for the driver's files", GetLastError());
    for (const auto& file : fields["files"]) {
        const std::string data = FieldText(file, "data");
        if (data.empty())
            continue;
        const std::wstring target = staging.folder + L"\\" + BaseName(WideFromField(FieldText(file, "path")));
        DWORD error = 0;
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
            return Outcome(RESTORE_FAILED, "two files of the driver have one name");
        if (!PutDataFile(request, data, target, false, error))
            return Outcome(RESTORE_FAILED, "a driver file was not staged", error);
        staging.files.push_back(target);
        SetFileWriteTime(target, FieldNumber(file, "writeTime"));
    }
    DWORD error = 0;
    if (!AddDriver(record, env, staging, error))
        return Outcome(RESTORE_FAILED, "the spooler did not add the driver", error);
    for (const auto& key : fields["keys"]) {
        std::string tree;
        if (!request.backup.ReadData(request.item, FieldText(key, "data"), tree))
            return Outcome(RESTORE_FAILED, "a driver key was not read");
        const LONG rc = WriteKeyTree(HKEY_LOCAL_MACHINE, WideFromField(FieldText(key, "subKey")), tree);
        if (rc != ERROR_SUCCESS)
            return Outcome(RESTORE_FAILED, "a driver key was not written", static_cast<DWORD>(rc));
    }
    for (const auto& file : fields["files"])
        if (!FieldText(file, "data").empty())
            SetFileWriteTime(WideFromField(FieldText(file, "path")), FieldNumber(file, "writeTime"));

    if (!ReadDriverRecord(env, name, present) || !SameDriver(present, record))
        return Outcome(RESTORE_FAILED, "the driver read back differs");
    if (!FilesMatch(request))
        return Outcome(RESTORE_FAILED, "a driver file read back differs");
    if (!KeysMatch(request))
        return Outcome(RESTORE_FAILED, "a driver key read back differs");
    return Outcome(RESTORE_RESTORED);
}
