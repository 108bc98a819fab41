// The backup and restore of a port monitor and of a print processor: the
// spooler's item, its whole key (a monitor's ports included) and a copy of
// its library. The restore puts a missing library back, adds the item
// through the spooler (which writes only a part of the key) and writes the
// saved key over what the spooler wrote.
#include "removal/backup/SpoolerBackup.h"

#include "env/Handles.h"
#include "env/OSVersion.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/SpoolerKeyTree.h"
#include "removal/backup/SpoolerRestoreParts.h"

#include <winspool.h>

#include <vector>

using namespace spoolerbackup;

namespace {

constexpr const char* TREE_DATA = "key.bin";
constexpr const char* LIBRARY_DATA = "library.bin";

// The library a monitor's or processor's key names ("Driver").
std::wstring LibraryOfKey(const std::wstring& subKey)
{
    CRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t name[MAX_PATH + 1] = {};
    DWORD size = sizeof name - sizeof name[0];
    DWORD type = 0;
    if (RegQueryValueExW(key.Get(), L"Driver", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    return name;
}

// A library name with no folder in it: the spooler looks for it in its own folder.
bool IsPlainLibraryName(const std::wstring& name)
{
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos && name != L"." && name != L"..";
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder) : std::wstring();
}

std::wstring ProcessorFolder(const std::wstring& environment)
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD needed = 0;
    if (!GetPrintProcessorDirectoryW(nullptr, const_cast<wchar_t*>(environment.c_str()), 1,
                                     reinterpret_cast<BYTE*>(folder), sizeof folder - sizeof folder[0], &needed))
        return std::wstring();
    return folder;
}

// The item with its key tree and library; shared by monitors and processors.
bool SaveWithKeyAndLibrary(CBackupStore& store, const char* kind, const std::string& identity,
                           const std::wstring& environment, const std::wstring& name, const std::wstring& subKey,
                           const std::wstring& libraryFolder)
{
    std::string tree;
    LONG rc = ERROR_FILE_NOT_FOUND;
    if (!subKey.empty()) {
        rc = ReadKeyTree(HKEY_LOCAL_MACHINE, subKey, tree);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return false;
    }
    const std::wstring library = subKey.empty() ? std::wstring() : LibraryOfKey(subKey);
    CBackupItem& item = store.BeginItem(kind, identity);
    item.fields["environment"] = FieldFromWide(environment.c_str());
    item.fields["name"] = FieldFromWide(name.c_str());
    item.fields["subKey"] = FieldFromWide(subKey.c_str());
    item.fields["library"] = FieldFromWide(library.c_str());
    bool whole = true;
    if (rc == ERROR_SUCCESS)
        whole = store.AddData(item, TREE_DATA, tree);
    if (whole && IsPlainLibraryName(library) && !libraryFolder.empty()) {
        const std::wstring path = libraryFolder + L"\\" + library;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            whole = store.AddFileCopy(item, LIBRARY_DATA, AnsiFromWide(path));
            item.fields["libraryPath"] = FieldFromWide(path.c_str());
        }
    }
    return CommitOrAbandon(store, item, whole);
}

bool HasData(const CBackupItem& item, const char* name)
{
    for (const CBackupDataFile& file : item.files)
        if (file.name == name)
            return true;
    return false;
}

// What a monitor's or processor's restore does around the spooler's call:
// the checks, the library, the key.
struct CSpoolerEntry {
    std::wstring environment, name, subKey, library, libraryPath;
    std::string tree;
};

bool ReadEntry(const CRestoreRequest& request, CSpoolerEntry& entry, CRestoreResult& failure)
{
    const nlohmann::json& fields = request.item.fields;
    entry.environment = WideFromField(FieldText(fields, "environment"));
    entry.name = WideFromField(FieldText(fields, "name"));
    entry.subKey = WideFromField(FieldText(fields, "subKey"));
    entry.library = WideFromField(FieldText(fields, "library"));
    entry.libraryPath = WideFromField(FieldText(fields, "libraryPath"));
    if (entry.name.empty()) {
        failure = Outcome(RESTORE_FAILED, "the item names nothing");
        return false;
    }
    if (HasData(request.item, TREE_DATA) &&
        (!request.backup.ReadData(request.item, TREE_DATA, entry.tree) || !IsKeyTree(entry.tree))) {
        failure = Outcome(RESTORE_FAILED, "key data not read");
        return false;
    }
    return true;
}

// The key as the backup has it: present and holding the saved tree.
bool KeyMatches(const CSpoolerEntry& entry)
{
    if (entry.tree.empty())
        return true;
    std::string present;
    return ReadKeyTree(HKEY_LOCAL_MACHINE, entry.subKey, present) == ERROR_SUCCESS && TreeHolds(present, entry.tree) &&
           TreeHolds(entry.tree, present);
}

// The library file back in its folder when it is not there; one that is
// there stays as it is (a file of that name may be another item's).
bool PutLibraryBack(const CRestoreRequest& request, const CSpoolerEntry& entry, DWORD& error)
{
    if (entry.libraryPath.empty() || !HasData(request.item, LIBRARY_DATA))
        return true;
    if (GetFileAttributesW(entry.libraryPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const std::string rule = SystemOwnedFileRule(COSVersion(), AnsiFromWide(entry.libraryPath).c_str());
    if (!rule.empty()) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    return PutDataFile(request, LIBRARY_DATA, entry.libraryPath, false, error);
}

bool WriteEntryKey(const CSpoolerEntry& entry, DWORD& error)
{
    if (entry.tree.empty())
        return true;
    const LONG rc = WriteKeyTree(HKEY_LOCAL_MACHINE, entry.subKey, entry.tree);
    error = static_cast<DWORD>(rc);
    return rc == ERROR_SUCCESS;
}

bool MonitorListed(const std::wstring& name)
{
    DWORD needed = 0, returned = 0;
    EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumMonitorsW(nullptr, 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (monitors[i].pName && CompareStringOrdinal(monitors[i].pName, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

bool ProcessorListed(const std::wstring& environment, const std::wstring& name)
{
    DWORD needed = 0, returned = 0;
    wchar_t* env = const_cast<wchar_t*>(environment.c_str());
    EnumPrintProcessorsW(nullptr, env, 1, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintProcessorsW(nullptr, env, 1, buffer.data(), needed, &needed, &returned))
        return false;
    const auto* processors = reinterpret_cast<const PRINTPROCESSOR_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (processors[i].pName &&
            CompareStringOrdinal(processors[i].pName, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

} // namespace

bool SaveMonitorToBackup(CBackupStore& store, const char* environment, const std::string& monitorName,
                         const std::string& subKey, const std::string& identity)
{
    return SaveWithKeyAndLibrary(store, "monitor", identity, WideFromAnsi(EnvironmentKeyName(environment)),
                                 WideFromAnsi(monitorName), WideFromAnsi(subKey), SystemFolder());
}

bool SavePrintProcessorToBackup(CBackupStore& store, const char* environment, const std::string& processorName,
                                const std::string& subKey, const std::string& identity)
{
    const std::wstring env = WideFromAnsi(EnvironmentKeyName(environment));
    return SaveWithKeyAndLibrary(store, "print-processor", identity, env, WideFromAnsi(processorName),
                                 WideFromAnsi(subKey), ProcessorFolder(env));
}

CRestoreResult RestoreMonitor(CRestoreRequest& request)
{
    CSpoolerEntry entry;
    CRestoreResult failure;
    if (!ReadEntry(request, entry, failure))
        return failure;
    const std::string rule = SystemOwnedMonitorRule(COSVersion(), AnsiFromWide(entry.name).c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule);
    if (MonitorListed(entry.name)) {
        if (KeyMatches(entry))
            return Outcome(RESTORE_ALREADY_PRESENT);
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "a monitor of that name with another key");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would write the monitor's key over the present one");
        if (!request.replaced || !SaveMonitorToBackup(*request.replaced, AnsiFromWide(entry.environment).c_str(),
                                                      AnsiFromWide(entry.name), AnsiFromWide(entry.subKey),
                                                      request.item.identity))
            return Outcome(RESTORE_FAILED, "the present monitor was not saved");
    } else {
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would add the monitor");
        if (!IsPlainLibraryName(entry.library))
            return Outcome(RESTORE_FAILED, "the backup names no library of the monitor");
        DWORD error = 0;
        if (!PutLibraryBack(request, entry, error))
            return Outcome(RESTORE_FAILED, "the monitor's library was not put back", error);
        MONITOR_INFO_2W info = {};
        info.pName = &entry.name[0];
        info.pEnvironment = &entry.environment[0];
        info.pDLLName = &entry.library[0];
        if (!AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&info)))
            return Outcome(RESTORE_FAILED, "the spooler did not add the monitor", GetLastError());
    }
    DWORD error = 0;
    if (!WriteEntryKey(entry, error))
        return Outcome(RESTORE_FAILED, "the monitor's key was not written", error);
    if (!MonitorListed(entry.name))
        return Outcome(RESTORE_FAILED, "the spooler does not list the monitor");
    std::string present;
    if (!entry.tree.empty() && (ReadKeyTree(HKEY_LOCAL_MACHINE, entry.subKey, present) != ERROR_SUCCESS ||
                                !TreeHolds(present, entry.tree)))
        return Outcome(RESTORE_FAILED, "the monitor's key read back differs");
    return Outcome(RESTORE_RESTORED);
}

CRestoreResult RestorePrintProcessor(CRestoreRequest& request)
{
    CSpoolerEntry entry;
    CRestoreResult failure;
    if (!ReadEntry(request, entry, failure))
        return failure;
    const std::string rule = SystemOwnedProcessorRule(COSVersion(), AnsiFromWide(entry.environment).c_str(),
                                                      AnsiFromWide(entry.name).c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule);
    if (ProcessorListed(entry.environment, entry.name)) {
        if (KeyMatches(entry))
            return Outcome(RESTORE_ALREADY_PRESENT);
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "a print processor of that name with another key");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would write the print processor's key over the present one");
        if (!request.replaced ||
            !SavePrintProcessorToBackup(*request.replaced, AnsiFromWide(entry.environment).c_str(),
                                        AnsiFromWide(entry.name), AnsiFromWide(entry.subKey), request.item.identity))
            return Outcome(RESTORE_FAILED, "the present print processor was not saved");
    } else {
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would add the print processor");
        if (!IsPlainLibraryName(entry.library))
            return Outcome(RESTORE_FAILED, "the backup names no library of the print processor");
        DWORD error = 0;
        if (!PutLibraryBack(request, entry, error))
            return Outcome(RESTORE_FAILED, "the print processor's library was not put back", error);
        if (!AddPrintProcessorW(nullptr, &entry.environment[0], &entry.library[0], &entry.name[0]))
            return Outcome(RESTORE_FAILED, "the spooler did not add the print processor", GetLastError());
    }
    DWORD error = 0;
    if (!WriteEntryKey(entry, error))
        return Outcome(RESTORE_FAILED, "the print processor's key was not written", error);
    if (!ProcessorListed(entry.environment, entry.name))
        return Outcome(RESTORE_FAILED, "the spooler does not list the print processor");
    std::string present;
    if (!entry.tree.empty() && (ReadKeyTree(HKEY_LOCAL_MACHINE, entry.subKey, present) != ERROR_SUCCESS ||
                                !TreeHolds(present, entry.tree)))
        return Outcome(RESTORE_FAILED, "the print processor's key read back differs");
    return Outcome(RESTORE_RESTORED);
}
