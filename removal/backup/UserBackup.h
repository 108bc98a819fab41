// Every user's items in the backup and in the restore. An item a removal
// takes in a user's hive or profile (the per-user printer values, the
// connections, the user's default printer, the scripts' HKCU keys and Run
// values, the shortcuts and groups of the user's own Start menu) carries the
// user in its fields ("user": sid, name, profile); its registry fields name
// HKCU and a key relative to the user's hive, whatever name the hive was
// loaded under. The restore opens that user's hive again (HKEY_USERS\<SID>
// when the user is logged on, else the profile's NTUSER.DAT loaded under the
// program's own name and unloaded when the restore ends) and runs the kind's
// restorer with HKEY_CURRENT_USER standing for that hive.
#pragma once

#include "removal/backup/Backup.h"

#include <windows.h>

#include <memory>
#include <string>

struct CUserHive;
class CUserHives;

// The user's fields of a backup item: {"sid", "name", "profile"}.
nlohmann::json BackupUserFields(const CUserHive& user);

class CRemovalContext;

// While it lives, the items the context's backup begins are the running
// user's (its HKEY_CURRENT_USER items, saved outside a CRecordForUser), when
// the pass has the running user among its users; otherwise nothing changes.
class CBackupOfRunningUser {
public:
    explicit CBackupOfRunningUser(CRemovalContext& context);
    ~CBackupOfRunningUser();
    CBackupOfRunningUser(const CBackupOfRunningUser&) = delete;
    CBackupOfRunningUser& operator=(const CBackupOfRunningUser&) = delete;

private:
    CBackupStore* store_ = nullptr;
};

// The kind of a user's printer connection (a key of Printers\Connections).
extern const char* const BACKUP_KIND_CONNECTION; // "connection"

// A key tree of a user's hive (source: the hive's root) under kind, saved as
// HKCU\subKey. A key that is not there is no item and true.
bool SaveUserKeyToBackup(CBackupStore& store, const char* kind, HKEY source, const std::string& subKey,
                         const std::string& identity);

// A user's default printer before the removal moved or cleared it: the
// "Device" entry it had (device), and what the removal writes in its place
// (written, empty when it clears the entry). identity is the outcome's item.
bool SaveUserDefaultToBackup(CBackupStore& store, const std::string& identity, const std::string& device,
                             const std::string& written);

// The restorer of connections; and of the default printer, a user's
// "Device" entry or the machine's default (RestoreDefaultPrinter).
CRestoreResult RestoreConnection(CRestoreRequest& request);
constexpr int RESTORE_ORDER_CONNECTION = 85; // after the printers and the default, before the users' values
CRestoreResult RestoreDefaultOfUser(CRestoreRequest& request);

// The users a restore opens, each once; their hives unloaded again when it
// goes (kept loaded with DRV_KEEP_RUN_HIVES=1, as the removal's).
class CRestoreUsers {
public:
    CRestoreUsers();
    ~CRestoreUsers();
    CRestoreUsers(const CRestoreUsers&) = delete;
    CRestoreUsers& operator=(const CRestoreUsers&) = delete;

    // Runs the restorer of the request's item: an item without a user as it
    // is; a user's item with HKEY_CURRENT_USER standing for the user's hive
    // (and what --force replaces kept as that user's), or failed with the
    // reason when the user cannot be reached.
    CRestoreResult Restore(const CKindRestorer& restorer, CRestoreRequest& request);

private:
    std::unique_ptr<CUserHives> hives_;
};

// The user's name an item carries ("" for an item of no user).
std::string BackupItemUserName(const CBackupItem& item);
