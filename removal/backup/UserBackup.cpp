// Every user's items in the backup and the restore: the user an item is of,
// the users' connections and default printers, and the restore of a user's
// item in that user's hive.
#include "removal/backup/UserBackup.h"

#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/UserHives.h"
#include "removal/backup/SpoolerBackup.h"
#include "removal/backup/SpoolerKeyTree.h"
#include "removal/backup/SpoolerRestoreParts.h"

#include <cstring>

using namespace spoolerbackup;

const char* const BACKUP_KIND_CONNECTION = "connection";

namespace {

constexpr const char* TREE_DATA = "tree.bin";
constexpr const char* USER_FIELD = "user";
// The user's default printer, as the removal reads and writes it.
const wchar_t* const WINDOWS_KEY = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const wchar_t* const DEVICE_VALUE = L"Device";
constexpr const char* DEVICE_FORM = "device";

// The kinds whose items are files and folders of the user's profile: put
// back by their paths, with no need of the hive.
bool IsFileKind(const std::string& kind)
{
    for (const char* fileKind : {"file", "folder", "shortcut", "group"})
        if (kind == fileKind)
            return true;
    return false;
}

// The "Device" entry of the hive HKEY_CURRENT_USER stands for; false when it
// is not there (error: why, ERROR_FILE_NOT_FOUND when absent).
bool ReadDevice(std::wstring& device, LONG& error)
{
    CRegKey key;
    error = RegOpenKeyExW(HKEY_CURRENT_USER, WINDOWS_KEY, 0, KEY_QUERY_VALUE, key.Out());
    DWORD type = 0, size = 0;
    if (error == ERROR_SUCCESS)
        error = RegQueryValueExW(key.Get(), DEVICE_VALUE, nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    error = RegQueryValueExW(key.Get(), DEVICE_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (error != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ) {
        error = ERROR_INVALID_DATA;
        return false;
    }
    device = data.data();
    return true;
}

// HKEY_CURRENT_USER stands for another key while it lives (the process's
// own user's hive again afterwards).
class CCurrentUserAs {
public:
    explicit CCurrentUserAs(HKEY root) : overridden_(RegOverridePredefKey(HKEY_CURRENT_USER, root) == ERROR_SUCCESS) {}
    ~CCurrentUserAs()
    {
        if (overridden_)
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    }
    CCurrentUserAs(const CCurrentUserAs&) = delete;
    CCurrentUserAs& operator=(const CCurrentUserAs&) = delete;
    bool Done() const { return overridden_; }

private:
    bool overridden_;
};

// The store of what --force replaces keeps it as the user's while it lives.
class CReplacedAsUser {
public:
    CReplacedAsUser(CBackupStore* store, const nlohmann::json& user) : store_(store)
    {
        if (store_)
            store_->SetItemUser(user);
    }
    ~CReplacedAsUser()
    {
        if (store_)
            store_->SetItemUser(nullptr);
    }
    CReplacedAsUser(const CReplacedAsUser&) = delete;
    CReplacedAsUser& operator=(const CReplacedAsUser&) = delete;

private:
    CBackupStore* store_;
};

std::string Who(const std::string& sid, const std::string& name)
{
    if (sid.empty())
        return "the default profile";
    return name.empty() ? sid : name + " (" + sid + ")";
}

} // namespace

nlohmann::json BackupUserFields(const CUserHive& user)
{
    return {{"sid", user.sid}, {"name", user.name}, {"profile", user.profile}};
}

CBackupOfRunningUser::CBackupOfRunningUser(CRemovalContext& context)
{
    if (!context.backup)
        return;
    for (const CUserHive& user : PassUsers(context))
        if (user.runningUser && user.Reachable()) {
            store_ = context.backup;
            store_->SetItemUser(BackupUserFields(user));
            return;
        }
}

CBackupOfRunningUser::~CBackupOfRunningUser()
{
    if (store_)
        store_->SetItemUser(nullptr);
}

std::string BackupItemUserName(const CBackupItem& item)
{
    const auto found = item.fields.find(USER_FIELD);
    if (found == item.fields.end() || !found->is_object())
        return "";
    return Who(FieldText(*found, "sid"), FieldText(*found, "name"));
}

bool SaveUserKeyToBackup(CBackupStore& store, const char* kind, HKEY source, const std::string& subKey,
                         const std::string& identity)
{
    std::string tree;
    const LONG rc = ReadKeyTree(source, WideFromAnsi(subKey), tree);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true;
    if (rc != ERROR_SUCCESS)
        return false;
    CBackupItem& item = store.BeginItem(kind, identity);
    item.fields["form"] = "key";
    item.fields["root"] = RootKeyName(HKEY_CURRENT_USER);
    item.fields["subKey"] = FieldFromWide(WideFromAnsi(subKey).c_str());
    return CommitOrAbandon(store, item, store.AddData(item, TREE_DATA, tree));
}

bool SaveUserDefaultToBackup(CBackupStore& store, const std::string& identity, const std::string& device,
                             const std::string& written)
{
    CBackupItem& item = store.BeginItem(BACKUP_KIND_DEFAULT, identity);
    item.fields["form"] = DEVICE_FORM;
    item.fields["device"] = FieldFromWide(WideFromAnsi(device).c_str());
    item.fields["written"] = FieldFromWide(WideFromAnsi(written).c_str());
    return CommitOrAbandon(store, item, true);
}

CRestoreResult RestoreConnection(CRestoreRequest& request)
{
    return RestoreSpoolerKey(request);
}

CRestoreResult RestoreDefaultOfUser(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    if (FieldText(fields, "form") != DEVICE_FORM)
        return RestoreDefaultPrinter(request);
    const std::wstring saved = WideFromField(FieldText(fields, "device"));
    const std::wstring written = WideFromField(FieldText(fields, "written"));
    if (saved.empty())
        return Outcome(RESTORE_FAILED, "the item names no default printer");
    std::wstring present;
    LONG error = ERROR_SUCCESS;
    const bool there = ReadDevice(present, error);
    if (!there && error != ERROR_FILE_NOT_FOUND)
        return Outcome(RESTORE_FAILED, "the user's default printer was not read", static_cast<DWORD>(error));
    if (there && present == saved)
        return Outcome(RESTORE_ALREADY_PRESENT);
    // The entry is no longer what the removal left: the user chose since.
    const bool asLeft = there ? present == written : written.empty();
    if (!asLeft) {
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "the user has another default printer");
        if (!request.whatIf &&
            (!request.replaced || !SaveUserDefaultToBackup(*request.replaced, request.item.identity,
                                                          AnsiFromWide(present), AnsiFromWide(saved))))
            return Outcome(RESTORE_FAILED, "the present default was not saved");
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would make it the user's default printer again");
    CRegKey key;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, WINDOWS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Out(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExW(key.Get(), DEVICE_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved.c_str()),
                            static_cast<DWORD>((saved.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "the user's default printer was not written", static_cast<DWORD>(rc));
    if (!ReadDevice(present, error) || present != saved)
        return Outcome(RESTORE_FAILED, "what was read back differs");
    return Outcome(RESTORE_RESTORED);
}

CRestoreUsers::CRestoreUsers() = default;

CRestoreUsers::~CRestoreUsers()
{
    if (hives_)
        hives_->Release();
}

CRestoreResult CRestoreUsers::Restore(const CKindRestorer& restorer, CRestoreRequest& request)
{
    const auto found = request.item.fields.find(USER_FIELD);
    if (found == request.item.fields.end() || !found->is_object())
        return restorer.restore(request);
    const nlohmann::json& saved = *found;
    const std::string sid = FieldText(saved, "sid");
    const std::string who = Who(sid, FieldText(saved, "name"));
    CReplacedAsUser replacedAs(request.replaced, saved);
    if (IsFileKind(request.item.kind))
        return restorer.restore(request);
    if (!hives_)
        hives_ = std::make_unique<CUserHives>();
    const CUserHive& user = hives_->OpenUser(sid, FieldText(saved, "name"), request.whatIf);
    if (!user.Reachable())
        return Outcome(RESTORE_FAILED, "the hive of " + who + " is not reachable: " + user.reason);
    CCurrentUserAs current(user.root);
    if (!current.Done())
        return Outcome(RESTORE_FAILED, "the hive of " + who + " cannot stand for HKEY_CURRENT_USER",
                       ERROR_CALL_NOT_IMPLEMENTED);
    return restorer.restore(request);
}
