// The backup and restore of the keys and values the spooler's steps delete
// besides the spooler's own items: a printer's class key, the users' printer
// values, the 9x printer keys, the keys of drivers, monitors and print
// processors, and the default printer.
#include "removal/backup/SpoolerBackup.h"

#include "env/Handles.h"
#include "env/OSVersion.h"
#include "removal/SystemOwned.h"
#include "removal/backup/SpoolerKeyTree.h"
#include "removal/backup/SpoolerRestoreParts.h"

#include <winspool.h>

#include <vector>

using namespace spoolerbackup;

const char* const BACKUP_KIND_UNIQUE_ID = "uniqueid";
const char* const BACKUP_KIND_PRINTER_VALUE = "printer-value";
const char* const BACKUP_KIND_DEFAULT = "default";
const char* const BACKUP_KIND_DRIVER_KEY = "driver-key";
const char* const BACKUP_KIND_MONITOR_KEY = "monitor-key";
const char* const BACKUP_KIND_PROCESSOR_KEY = "print-processor-key";

namespace {

constexpr const char* TREE_DATA = "tree.bin";
constexpr const char* VALUE_DATA = "value.bin";

// The rule of Windows' own key that forbids writing root\subKey.
std::string KeyRule(HKEY root, const std::string& subKey)
{
    if (root == HKEY_CLASSES_ROOT)
        return SystemOwnedClassKeyRule(subKey.c_str());
    return SystemOwnedKeyRule(COSVersion(), root, subKey.c_str());
}

// The key's value as type and bytes; ERROR_FILE_NOT_FOUND when it is not there.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::string& data)
{
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<BYTE> buffer(size ? size : 1);
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer.data(), &size);
    if (rc == ERROR_SUCCESS)
        data.assign(reinterpret_cast<const char*>(buffer.data()), size);
    return rc;
}

CRestoreResult RestoreValue(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    const HKEY root = RootKeyNamed(FieldText(fields, "root"));
    const std::string subKey = FieldText(fields, "subKey");
    const std::string valueName = FieldText(fields, "valueName");
    if (!root || subKey.empty())
        return Outcome(RESTORE_FAILED, "the item names no key");
    const std::wstring wideKey = WideFromField(subKey);
    const std::wstring wideName = WideFromField(valueName);
    // A value named like a printer is the restored printer's own: only the
    // rules of Windows' keys and values apply.
    const std::string rule = SystemOwnedValueRule(COSVersion(), root, AnsiFromWide(wideKey).c_str(),
                                                  AnsiFromWide(wideName).c_str(),
                                                  [](const std::string&) { return true; });
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule);
    std::string saved;
    if (!request.backup.ReadData(request.item, VALUE_DATA, saved))
        return Outcome(RESTORE_FAILED, "value data not read");
    const DWORD savedType = static_cast<DWORD>(FieldNumber(fields, "type"));

    CRegKey key;
    LONG rc = RegOpenKeyExW(root, wideKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Out());
    if (rc == ERROR_SUCCESS) {
        DWORD type = 0;
        std::string present;
        rc = ReadValue(key.Get(), wideName, type, present);
        if (rc == ERROR_SUCCESS) {
            if (type == savedType && present == saved)
                return Outcome(RESTORE_ALREADY_PRESENT);
            if (!request.force)
                return Outcome(RESTORE_NEWER_PRESENT, "the value holds other data");
            if (request.whatIf)
                return Outcome(RESTORE_RESTORED, "would replace the value");
            if (!request.replaced ||
                !SavePrinterValueToBackup(*request.replaced, key.Get(), root, AnsiFromWide(wideKey),
                                          AnsiFromWide(wideName), request.item.identity))
                return Outcome(RESTORE_FAILED, "the present value was not saved");
        } else if (rc != ERROR_FILE_NOT_FOUND) {
            return Outcome(RESTORE_FAILED, "the present value was not read", static_cast<DWORD>(rc));
        }
    } else if (rc != ERROR_FILE_NOT_FOUND) {
        return Outcome(RESTORE_FAILED, "the key does not open", static_cast<DWORD>(rc));
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would set the value");
    if (!key.IsOpen()) {
        rc = RegCreateKeyExW(root, wideKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Out(), nullptr);
        if (rc != ERROR_SUCCESS)
            return Outcome(RESTORE_FAILED, "the key was not created", static_cast<DWORD>(rc));
    }
    rc = RegSetValueExW(key.Get(), wideName.c_str(), 0, savedType, reinterpret_cast<const BYTE*>(saved.data()),
                        static_cast<DWORD>(saved.size()));
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "the value was not set", static_cast<DWORD>(rc));
    DWORD type = 0;
    std::string readBack;
    if (ReadValue(key.Get(), wideName, type, readBack) != ERROR_SUCCESS || type != savedType || readBack != saved)
        return Outcome(RESTORE_FAILED, "what was read back differs");
    return Outcome(RESTORE_RESTORED);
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

bool SamePrinterName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A printer's Attributes (level 2) read, and written with the default mark
// cleared; false when it does not open or read.
bool PrinterAttributes(const std::wstring& name, DWORD& attributes, bool clearDefault)
{
    PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    CPrinterHandle printer;
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), printer.Out(), clearDefault ? &all : nullptr))
        return false;
    DWORD needed = 0;
    GetPrinterW(printer.Get(), 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W))
        return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer.Get(), 2, buffer.data(), needed, &needed))
        return false;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    attributes = info->Attributes;
    if (!clearDefault || !(attributes & PRINTER_ATTRIBUTE_DEFAULT))
        return true;
    info->Attributes &= ~PRINTER_ATTRIBUTE_DEFAULT;
    return SetPrinterW(printer.Get(), 2, buffer.data(), 0) != 0;
}

} // namespace

bool SaveKeyToBackup(CBackupStore& store, const char* kind, HKEY root, const std::string& subKey,
                     const std::string& identity)
{
    std::string tree;
    const LONG rc = ReadKeyTree(root, WideFromAnsi(subKey), tree);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS || !RootKeyName(root))
        return false;
    CBackupItem& item = store.BeginItem(kind, identity);
    item.fields["form"] = "key";
    item.fields["root"] = RootKeyName(root);
    item.fields["subKey"] = FieldFromWide(WideFromAnsi(subKey).c_str());
    return CommitOrAbandon(store, item, store.AddData(item, TREE_DATA, tree));
}

bool SavePrinterValueToBackup(CBackupStore& store, HKEY key, HKEY root, const std::string& subKey,
                              const std::string& valueName, const std::string& identity)
{
    DWORD type = 0;
    std::string data;
    const LONG rc = ReadValue(key, WideFromAnsi(valueName), type, data);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS || !RootKeyName(root))
        return false;
    CBackupItem& item = store.BeginItem(BACKUP_KIND_PRINTER_VALUE, identity);
    item.fields["form"] = "value";
    item.fields["root"] = RootKeyName(root);
    item.fields["subKey"] = FieldFromWide(WideFromAnsi(subKey).c_str());
    item.fields["valueName"] = FieldFromWide(WideFromAnsi(valueName).c_str());
    item.fields["type"] = type;
    return CommitOrAbandon(store, item, store.AddData(item, VALUE_DATA, data));
}

bool SaveDefaultToBackup(CBackupStore& store, const std::string& identity, const std::string& previous)
{
    CBackupItem& item = store.BeginItem(BACKUP_KIND_DEFAULT, identity);
    item.fields["previous"] = FieldFromWide(WideFromAnsi(previous).c_str());
    // Whether the printer made default had the default mark before.
    DWORD attributes = 0;
    item.fields["markedBefore"] = PrinterAttributes(WideFromAnsi(identity), attributes, false) &&
                                  (attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
    return CommitOrAbandon(store, item, true);
}

CRestoreResult RestoreSpoolerKey(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    const HKEY root = RootKeyNamed(FieldText(fields, "root"));
    const std::wstring subKey = WideFromField(FieldText(fields, "subKey"));
    if (!root || subKey.empty())
        return Outcome(RESTORE_FAILED, "the item names no key");
    const std::string rule = KeyRule(root, AnsiFromWide(subKey));
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule);
    std::string saved;
    if (!request.backup.ReadData(request.item, TREE_DATA, saved) || !IsKeyTree(saved))
        return Outcome(RESTORE_FAILED, "key data not read");

    std::string present;
    LONG rc = ReadKeyTree(root, subKey, present);
    if (rc == ERROR_CANT_RESOLVE_FILENAME)
        return Outcome(RESTORE_REFUSED, "registry link in the key");
    if (rc == ERROR_SUCCESS) {
        if (TreeHolds(present, saved) && TreeHolds(saved, present))
            return Outcome(RESTORE_ALREADY_PRESENT);
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "the key holds other values");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would write the key over the present one");
        if (!request.replaced ||
            !SaveKeyToBackup(*request.replaced, request.item.kind.c_str(), root, AnsiFromWide(subKey),
                             request.item.identity))
            return Outcome(RESTORE_FAILED, "the present key was not saved");
    } else if (rc != ERROR_FILE_NOT_FOUND) {
        return Outcome(RESTORE_FAILED, "the present key was not read", static_cast<DWORD>(rc));
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would write the key");
    rc = WriteKeyTree(root, subKey, saved);
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "the key was not written", static_cast<DWORD>(rc));
    if (ReadKeyTree(root, subKey, present) != ERROR_SUCCESS || !TreeHolds(present, saved))
        return Outcome(RESTORE_FAILED, "what was read back differs");
    return Outcome(RESTORE_RESTORED);
}

CRestoreResult RestorePrinterValue(CRestoreRequest& request)
{
    if (FieldText(request.item.fields, "form") == "key")
        return RestoreSpoolerKey(request);
    return RestoreValue(request);
}

CRestoreResult RestoreDefaultPrinter(CRestoreRequest& request)
{
    const std::wstring previous = WideFromField(FieldText(request.item.fields, "previous"));
    if (previous.empty())
        return Outcome(RESTORE_FAILED, "the item names no printer");
    CPrinterHandle printer;
    if (!OpenPrinterW(const_cast<wchar_t*>(previous.c_str()), printer.Out(), nullptr)) {
        const DWORD error = GetLastError();
        // A what-if restore has not put the printer back yet: it would, when
        // the backup holds it.
        if (request.whatIf)
            for (const CBackupItem& item : request.backup.items)
                if (item.kind == "printer" && SamePrinterName(WideFromAnsi(item.identity), previous))
                    return Outcome(RESTORE_RESTORED, "would make it the default once the printer is back");
        return Outcome(RESTORE_FAILED, "the printer is not installed", error);
    }
    printer.Close();
    const std::wstring current = DefaultPrinterName();
    if (SamePrinterName(current, previous))
        return Outcome(RESTORE_ALREADY_PRESENT);
    // Another default than the one the removal made was chosen since.
    const std::wstring madeByRemoval = WideFromField(request.item.identity);
    if (!current.empty() && !SamePrinterName(current, madeByRemoval)) {
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "another printer was made the default");
        if (!request.whatIf &&
            (!request.replaced || !SaveDefaultToBackup(*request.replaced, AnsiFromWide(previous),
                                                       AnsiFromWide(current))))
            return Outcome(RESTORE_FAILED, "the present default was not saved");
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would make it the default");
    if (!SetDefaultPrinterW(previous.c_str()))
        return Outcome(RESTORE_FAILED, "not made the default", GetLastError());
    // The entry as it was, from the printer's own item.
    for (const CBackupItem& item : request.backup.items)
        if (item.kind == "printer" && SamePrinterName(WideFromAnsi(item.identity), previous) &&
            FieldFlag(item.fields, "isDefault"))
            PutDeviceEntryBack(FieldText(item.fields, "device"), previous);
    // The printer the removal made default loses the mark it gave it.
    DWORD attributes = 0;
    if (!madeByRemoval.empty() && !SamePrinterName(madeByRemoval, previous) &&
        !FieldFlag(request.item.fields, "markedBefore") && PrinterAttributes(madeByRemoval, attributes, false) &&
        (attributes & PRINTER_ATTRIBUTE_DEFAULT) && !PrinterAttributes(madeByRemoval, attributes, true))
        return Outcome(RESTORE_FAILED, "the default mark of the other printer was not cleared", GetLastError());
    if (!SamePrinterName(DefaultPrinterName(), previous))
        return Outcome(RESTORE_FAILED, "what was read back differs");
    return Outcome(RESTORE_RESTORED);
}
