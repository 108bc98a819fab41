// The backup and restore of a local printer: its level 2 record with the
// DEVMODE (private bytes too), its whole key under Control\Print\Printers
// (the printer data with its nested keys: the spooler's listing of printer
// data keys does not give them all), its security where the spooler gives
// it (level 3), and whether it was the default.
#include "removal/backup/SpoolerBackup.h"

#include "env/Handles.h"
#include "removal/backup/SpoolerKeyTree.h"
#include "removal/backup/SpoolerRestoreParts.h"

#include <winspool.h>

#include <cstddef>
#include <vector>

using namespace spoolerbackup;

namespace {

constexpr const wchar_t* PRINTERS_KEY = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
constexpr const char* DEVMODE_DATA = "devmode.bin";
constexpr const char* TREE_DATA = "key.bin";
constexpr const char* SECURITY_DATA = "security.bin";

// The users' keys that hold a value named like each printer (NT); the
// spooler of Wine deletes those of Devices and PrinterPorts with the
// printer, before the printers step would.
constexpr const wchar_t* USER_KEYS[] = {
    L"Printers\\DevModes2",
    L"Printers\\Settings",
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
};

// The record's texts as the manifest keeps them, by field name.
struct CTextField {
    const char* name;
    LPWSTR PRINTER_INFO_2W::*field;
};
constexpr CTextField TEXT_FIELDS[] = {
    {"printerName", &PRINTER_INFO_2W::pPrinterName},
    {"shareName", &PRINTER_INFO_2W::pShareName},
    {"portName", &PRINTER_INFO_2W::pPortName},
    {"driverName", &PRINTER_INFO_2W::pDriverName},
    {"comment", &PRINTER_INFO_2W::pComment},
    {"location", &PRINTER_INFO_2W::pLocation},
    {"sepFile", &PRINTER_INFO_2W::pSepFile},
    {"printProcessor", &PRINTER_INFO_2W::pPrintProcessor},
    {"datatype", &PRINTER_INFO_2W::pDatatype},
    {"parameters", &PRINTER_INFO_2W::pParameters},
};
struct CNumberField {
    const char* name;
    DWORD PRINTER_INFO_2W::*field;
};
constexpr CNumberField NUMBER_FIELDS[] = {
    {"attributes", &PRINTER_INFO_2W::Attributes},
    {"priority", &PRINTER_INFO_2W::Priority},
    {"defaultPriority", &PRINTER_INFO_2W::DefaultPriority},
    {"startTime", &PRINTER_INFO_2W::StartTime},
    {"untilTime", &PRINTER_INFO_2W::UntilTime},
};

// What the spooler keeps of its own while a printer runs, and the default
// mark (whether it is the default is a field of its own): never compared.
constexpr DWORD VOLATILE_ATTRIBUTES = PRINTER_ATTRIBUTE_DEFAULT;

struct CPrinterRecord {
    nlohmann::json fields = nlohmann::json::object();
    std::string devMode;
};

// The printer's level 2 record; false with the spooler's error.
bool ReadRecord(HANDLE printer, CPrinterRecord& record, DWORD& error)
{
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) {
        error = GetLastError();
        return false;
    }
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
        error = GetLastError();
        return false;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (const CTextField& text : TEXT_FIELDS)
        record.fields[text.name] = FieldFromWide(info->*text.field);
    for (const CNumberField& number : NUMBER_FIELDS)
        record.fields[number.name] = info->*number.field;
    record.devMode.clear();
    if (const DEVMODEW* devMode = info->pDevMode) {
        const std::size_t size = static_cast<std::size_t>(devMode->dmSize) + devMode->dmDriverExtra;
        const BYTE* begin = reinterpret_cast<const BYTE*>(devMode);
        // The DEVMODE lies inside the buffer the spooler filled.
        if (begin >= buffer.data() && begin + size <= buffer.data() + buffer.size())
            record.devMode.assign(reinterpret_cast<const char*>(begin), size);
    }
    return true;
}

// A DEVMODE with what follows the terminator of its two name fields zeroed:
// the spooler copies the names as texts, not the bytes after them.
std::string DevModeAsCompared(std::string devMode)
{
    if (devMode.size() < sizeof(DEVMODEW))
        return devMode;
    auto clearTail = [&devMode](std::size_t offset, std::size_t units) {
        bool ended = false;
        for (std::size_t i = 0; i < units; ++i) {
            char* unit = &devMode[offset + 2 * i];
            if (ended)
                unit[0] = unit[1] = 0;
            else if (unit[0] == 0 && unit[1] == 0)
                ended = true;
        }
    };
    clearTail(offsetof(DEVMODEW, dmDeviceName), CCHDEVICENAME);
    clearTail(offsetof(DEVMODEW, dmFormName), CCHFORMNAME);
    return devMode;
}

// The first field in which the two records differ ("" when they are the
// same printer: every text, number and the DEVMODE).
std::string RecordDifference(const CPrinterRecord& a, const CPrinterRecord& b)
{
    for (const CTextField& text : TEXT_FIELDS)
        if (a.fields.value(text.name, std::string()) != b.fields.value(text.name, std::string()))
            return text.name;
    for (const CNumberField& number : NUMBER_FIELDS) {
        DWORD x = a.fields.value(number.name, 0u), y = b.fields.value(number.name, 0u);
        if (std::string(number.name) == "attributes") {
            x &= ~VOLATILE_ATTRIBUTES;
            y &= ~VOLATILE_ATTRIBUTES;
        }
        if (x != y)
            return number.name;
    }
    const std::string x = DevModeAsCompared(a.devMode), y = DevModeAsCompared(b.devMode);
    if (x == y)
        return "";
    std::size_t at = 0;
    while (at < x.size() && at < y.size() && x[at] == y[at])
        ++at;
    return "DEVMODE (" + std::to_string(x.size()) + " and " + std::to_string(y.size()) + " bytes, from byte " +
           std::to_string(at) + ")";
}

bool SameRecord(const CPrinterRecord& a, const CPrinterRecord& b)
{
    return RecordDifference(a, b).empty();
}

// The level 3 security descriptor; false with the spooler's error (Wine 8
// does not give level 3).
bool ReadSecurity(HANDLE printer, std::string& security, DWORD& error)
{
    DWORD needed = 0;
    GetPrinterW(printer, 3, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_3)) {
        error = GetLastError();
        return false;
    }
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 3, buffer.data(), needed, &needed)) {
        error = GetLastError();
        return false;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_3*>(buffer.data());
    if (!info->pSecurityDescriptor || !IsValidSecurityDescriptor(info->pSecurityDescriptor)) {
        error = ERROR_INVALID_SECURITY_DESCR;
        return false;
    }
    // Self-relative, so that it can be written as bytes.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(info->pSecurityDescriptor, &control, &revision) &&
        (control & SE_SELF_RELATIVE)) {
        security.assign(static_cast<const char*>(info->pSecurityDescriptor),
                        GetSecurityDescriptorLength(info->pSecurityDescriptor));
        return true;
    }
    DWORD size = 0;
    MakeSelfRelativeSD(info->pSecurityDescriptor, nullptr, &size);
    if (size == 0) {
        error = GetLastError();
        return false;
    }
    security.assign(size, '\0');
    if (!MakeSelfRelativeSD(info->pSecurityDescriptor, &security[0], &size)) {
        error = GetLastError();
        return false;
    }
    return true;
}

std::wstring PrinterKey(const std::wstring& name)
{
    return PRINTERS_KEY + name;
}

std::wstring DefaultPrinterName()
{
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    if (size == 0)
        return std::wstring();
    std::vector<wchar_t> name(size + 1, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size))
        return std::wstring();
    return name.data();
}

// Writes the record (and DEVMODE) to an open printer through level 2.
bool WriteRecord(HANDLE printer, const nlohmann::json& fields, const std::string& devMode, DWORD& error)
{
    std::vector<std::wstring> texts;
    for (const CTextField& text : TEXT_FIELDS)
        texts.push_back(WideFromField(FieldText(fields, text.name)));
    PRINTER_INFO_2W info = {};
    for (std::size_t i = 0; i < texts.size(); ++i)
        info.*TEXT_FIELDS[i].field = texts[i].empty() ? nullptr : &texts[i][0];
    for (const CNumberField& number : NUMBER_FIELDS)
        info.*number.field = static_cast<DWORD>(FieldNumber(fields, number.name));
    std::string devModeCopy = devMode;
    info.pDevMode = devModeCopy.size() >= sizeof(DEVMODEW) ? reinterpret_cast<DEVMODEW*>(&devModeCopy[0]) : nullptr;
    if (!SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(&info), 0)) {
        error = GetLastError();
        return false;
    }
    return true;
}

// Adds the printer of the record; the new printer's handle, or none.
HANDLE AddRecordedPrinter(const nlohmann::json& fields, const std::string& devMode, DWORD& error)
{
    std::vector<std::wstring> texts;
    for (const CTextField& text : TEXT_FIELDS)
        texts.push_back(WideFromField(FieldText(fields, text.name)));
    PRINTER_INFO_2W info = {};
    for (std::size_t i = 0; i < texts.size(); ++i)
        info.*TEXT_FIELDS[i].field = texts[i].empty() ? nullptr : &texts[i][0];
    for (const CNumberField& number : NUMBER_FIELDS)
        info.*number.field = static_cast<DWORD>(FieldNumber(fields, number.name));
    std::string devModeCopy = devMode;
    info.pDevMode = devModeCopy.size() >= sizeof(DEVMODEW) ? reinterpret_cast<DEVMODEW*>(&devModeCopy[0]) : nullptr;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!printer)
        error = GetLastError();
    return printer;
}

// The printer data of the saved key put back through the spooler: every
// value below the printer's key (its own values are the record's).
bool WritePrinterData(HANDLE printer, const std::string& tree, DWORD& error)
{
    std::vector<CTreeValue> values;
    if (!ListTreeValues(tree, values)) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    for (const CTreeValue& value : values) {
        if (value.keyPath.empty())
            continue;
        const DWORD rc = SetPrinterDataExW(printer, value.keyPath.c_str(), value.name.c_str(), value.type,
                                           reinterpret_cast<BYTE*>(const_cast<char*>(value.data.data())),
                                           static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS) {
            error = rc;
            return false;
        }
    }
    return true;
}

// The printer's values in the users' keys, each as a data file of the item.
bool SaveUserValues(CBackupStore& store, CBackupItem& item, const std::wstring& name)
{
    nlohmann::json values = nlohmann::json::array();
    int number = 0;
    for (const wchar_t* subKey : USER_KEYS) {
        CRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        std::string data(size, '\0');
        if (size && RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                                     &size) != ERROR_SUCCESS)
            return false;
        data.resize(size);
        const std::string dataName = "user" + std::to_string(++number) + ".bin";
        if (!store.AddData(item, dataName.c_str(), data))
            return false;
        values.push_back({{"subKey", FieldFromWide(subKey)}, {"type", type}, {"data", dataName}});
    }
    item.fields["userValues"] = values;
    return true;
}

// The users' keys that hold a value of the printer's name now.
std::vector<std::wstring> UserValuesPresent(const std::wstring& name)
{
    std::vector<std::wstring> present;
    for (const wchar_t* subKey : USER_KEYS) {
        CRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_QUERY_VALUE, key.Out()) == ERROR_SUCCESS &&
            RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            present.push_back(subKey);
    }
    return present;
}

// The saved values back in the users' keys (and read back), but for those
// of the keys in kept: a value there before the printer came back is
// another's to judge (its "printer-value" item says whether it is newer).
// false with the error.
bool WriteUserValues(const CRestoreRequest& request, const std::wstring& name,
                     const std::vector<std::wstring>& kept, DWORD& error)
{
    const auto found = request.item.fields.find("userValues");
    if (found == request.item.fields.end() || !found->is_array())
        return true;
    for (const auto& value : *found) {
        const std::wstring subKey = WideFromField(FieldText(value, "subKey"));
        bool isKept = false;
        for (const std::wstring& other : kept)
            isKept = isKept || CompareStringOrdinal(other.c_str(), -1, subKey.c_str(), -1, TRUE) == CSTR_EQUAL;
        if (isKept)
            continue;
        std::string data;
        if (!request.backup.ReadData(request.item, FieldText(value, "data"), data)) {
            error = ERROR_INVALID_DATA;
            return false;
        }
        const DWORD type = static_cast<DWORD>(FieldNumber(value, "type"));
        CRegKey key;
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Out(), nullptr);
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExW(key.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
        DWORD presentType = 0, size = 0;
        if (rc == ERROR_SUCCESS)
            rc = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &presentType, nullptr, &size);
        std::string present(size, '\0');
        if (rc == ERROR_SUCCESS && size)
            rc = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &presentType, reinterpret_cast<BYTE*>(&present[0]),
                                  &size);
        if (rc == ERROR_SUCCESS && (presentType != type || present.substr(0, size) != data))
            rc = ERROR_INVALID_DATA;
        if (rc != ERROR_SUCCESS) {
            error = static_cast<DWORD>(rc);
            return false;
        }
    }
    return true;
}

} // namespace

std::string DeviceEntry()
{
    wchar_t device[1024] = {};
    GetProfileStringW(L"windows", L"device", L"", device, 1024);
    return FieldFromWide(device);
}

bool PutDeviceEntryBack(const std::string& device, const std::wstring& printerName)
{
    const std::wstring entry = WideFromField(device);
    // Only an entry that names the printer itself.
    if (entry.size() <= printerName.size() || entry[printerName.size()] != L',' ||
        CompareStringOrdinal(entry.c_str(), static_cast<int>(printerName.size()), printerName.c_str(),
                             static_cast<int>(printerName.size()), TRUE) != CSTR_EQUAL)
        return false;
    return WriteProfileStringW(L"windows", L"device", entry.c_str()) != 0;
}

bool SavePrinterToBackup(CBackupStore& store, HANDLE printer, const std::string& printerName, bool isDefault)
{
    CPrinterRecord record;
    DWORD error = 0;
    if (!ReadRecord(printer, record, error))
        return false;
    const std::wstring name = WideFromField(FieldText(record.fields, "printerName"));
    std::string tree;
    const LONG treeRead = ReadKeyTree(HKEY_LOCAL_MACHINE, PrinterKey(name), tree);
    // A spooler that keeps no key of its own (another family's) leaves the
    // printer data to the record; a key that does not read is not saved.
    if (treeRead != ERROR_SUCCESS && treeRead != ERROR_FILE_NOT_FOUND)
        return false;

    CBackupItem& item = store.BeginItem("printer", printerName);
    item.fields["record"] = record.fields;
    item.fields["isDefault"] = isDefault;
    if (isDefault)
        item.fields["device"] = DeviceEntry();
    bool whole = true;
    if (!record.devMode.empty())
        whole = store.AddData(item, DEVMODE_DATA, record.devMode);
    if (whole && treeRead == ERROR_SUCCESS)
        whole = store.AddData(item, TREE_DATA, tree);
    whole = whole && SaveUserValues(store, item, name);
    std::string security;
    DWORD securityError = 0;
    if (ReadSecurity(printer, security, securityError)) {
        if (whole)
            whole = store.AddData(item, SECURITY_DATA, security);
        item.fields["security"] = "saved";
    } else {
        item.fields["security"] = "not given by the spooler";
        item.fields["securityError"] = securityError;
    }
    return CommitOrAbandon(store, item, whole);
}

CRestoreResult RestorePrinter(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    const auto recordField = fields.find("record");
    if (recordField == fields.end() || !recordField->is_object())
        return Outcome(RESTORE_FAILED, "the item holds no printer record");
    CPrinterRecord saved;
    saved.fields = *recordField;
    const std::wstring name = WideFromField(FieldText(saved.fields, "printerName"));
    if (name.empty())
        return Outcome(RESTORE_FAILED, "the item names no printer");
    auto hasData = [&](const char* dataName) {
        for (const CBackupDataFile& file : request.item.files)
            if (file.name == dataName)
                return true;
        return false;
    };
    if (hasData(DEVMODE_DATA) && !request.backup.ReadData(request.item, DEVMODE_DATA, saved.devMode))
        return Outcome(RESTORE_FAILED, "DEVMODE not read");
    std::string tree;
    if (hasData(TREE_DATA) && (!request.backup.ReadData(request.item, TREE_DATA, tree) || !IsKeyTree(tree)))
        return Outcome(RESTORE_FAILED, "printer key not read");
    std::string security;
    if (hasData(SECURITY_DATA) && !request.backup.ReadData(request.item, SECURITY_DATA, security))
        return Outcome(RESTORE_FAILED, "security not read");

    // Present under its name (the spooler adds a second one of a name it
    // has, so the presence is asked first).
    PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    CPrinterHandle present;
    if (OpenPrinterW(const_cast<wchar_t*>(name.c_str()), present.Out(), &all)) {
        CPrinterRecord now;
        DWORD error = 0;
        if (!ReadRecord(present.Get(), now, error))
            return Outcome(RESTORE_FAILED, "the present printer does not read", error);
        std::string nowTree;
        const bool sameTree = tree.empty() ||
                              (ReadKeyTree(HKEY_LOCAL_MACHINE, PrinterKey(name), nowTree) == ERROR_SUCCESS &&
                               TreeHolds(nowTree, tree) && TreeHolds(tree, nowTree));
        if (SameRecord(now, saved) && sameTree)
            return Outcome(RESTORE_ALREADY_PRESENT);
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "a printer of that name with other settings");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would replace the present printer");
        const bool wasDefault = DefaultPrinterName() == name;
        if (!request.replaced || !SavePrinterToBackup(*request.replaced, present.Get(), request.item.identity, wasDefault))
            return Outcome(RESTORE_FAILED, "the present printer was not saved");
        if (!DeletePrinter(present.Get()))
            return Outcome(RESTORE_FAILED, "the present printer was not deleted", GetLastError());
        present.Close();
    } else if (GetLastError() != ERROR_INVALID_PRINTER_NAME) {
        return Outcome(RESTORE_FAILED, "the spooler does not answer for the name", GetLastError());
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would add the printer");

    DWORD error = 0;
    const std::vector<std::wstring> userValuesBefore = UserValuesPresent(name);
    CPrinterHandle added(AddRecordedPrinter(saved.fields, saved.devMode, error));
    if (!added.IsOpen())
        return Outcome(RESTORE_FAILED, "the spooler did not add the printer", error);
    // AddPrinter takes some fields as defaults of its own: the record again.
    if (!WriteRecord(added.Get(), saved.fields, saved.devMode, error))
        return Outcome(RESTORE_FAILED, "the record was not written", error);
    if (!tree.empty()) {
        if (!WritePrinterData(added.Get(), tree, error))
            return Outcome(RESTORE_FAILED, "the printer data was not written", error);
        // What the spooler's calls cannot give back (class names, the access
        // lists of the keys, values of the printer's own key) goes in
        // through the registry: the saved tree over what they wrote.
        const LONG rc = WriteKeyTree(HKEY_LOCAL_MACHINE, PrinterKey(name), tree);
        if (rc != ERROR_SUCCESS)
            return Outcome(RESTORE_FAILED, "the printer's key was not written", static_cast<DWORD>(rc));
    }
    // The printer's own values in the users' keys, as they were (the
    // spooler writes some of them anew).
    if (!WriteUserValues(request, name, userValuesBefore, error))
        return Outcome(RESTORE_FAILED, "the users' values of the printer were not written", error);
    std::string detail;
    if (!security.empty()) {
        PRINTER_INFO_3 info = {reinterpret_cast<PSECURITY_DESCRIPTOR>(&security[0])};
        if (!SetPrinterW(added.Get(), 3, reinterpret_cast<BYTE*>(&info), 0))
            return Outcome(RESTORE_FAILED, "the security was not written", GetLastError());
    } else if (FieldText(fields, "security") != "saved") {
        detail = "security not in the backup (the spooler did not give it)";
    }
    // The default comes back with the printer when no other printer took
    // its place; the "default" item puts back one the removal moved.
    if (FieldFlag(fields, "isDefault") && DefaultPrinterName().empty()) {
        if (!SetDefaultPrinterW(name.c_str()))
            return Outcome(RESTORE_FAILED, "not made the default", GetLastError());
        PutDeviceEntryBack(FieldText(fields, "device"), name);
    }

    // Read back.
    CPrinterRecord now;
    if (!ReadRecord(added.Get(), now, error))
        return Outcome(RESTORE_FAILED, "the record does not read back", error);
    const std::string difference = RecordDifference(now, saved);
    if (!difference.empty())
        return Outcome(RESTORE_FAILED, "the record read back differs: " + difference);
    if (!tree.empty()) {
        std::string nowTree;
        if (ReadKeyTree(HKEY_LOCAL_MACHINE, PrinterKey(name), nowTree) != ERROR_SUCCESS || !TreeHolds(nowTree, tree))
            return Outcome(RESTORE_FAILED, "the printer's key read back differs");
    }
    if (!security.empty()) {
        std::string nowSecurity;
        if (!ReadSecurity(added.Get(), nowSecurity, error) || nowSecurity != security)
            return Outcome(RESTORE_FAILED, "the security read back differs");
    }
    return Outcome(RESTORE_RESTORED, detail);
}
