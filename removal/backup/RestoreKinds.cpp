// The restorers of every kind, in restore order: dependencies first (files,
// registry trees, services, monitors, print processors, drivers, printers,
// the default printer and the users' printer values, INI lines, start-up
// entries, shortcuts and groups). Each kind's restorer lives in its own
// <Kind>Backup.cpp and is listed here.

#include "removal/backup/Backup.h"
#include "removal/backup/FileBackup.h"
#include "removal/backup/IniBackup.h"
#include "removal/backup/RegistryBackup.h"
#include "removal/backup/ServiceBackup.h"
#include "removal/backup/StartupBackup.h"

#include <algorithm>

const std::vector<CKindRestorer>& KindRestorers()
{
    static const std::vector<CKindRestorer> restorers = [] {
        std::vector<CKindRestorer> table = {
            // Folders before the files they hold; files, OEM INF files and
            // driver data by one restorer.
            {"folder", 10, RestoreFileItem},
            {"file", 11, RestoreFileItem},
            {"oem-inf", 12, RestoreFileItem},
            {"driver-data", 13, RestoreFileItem},
            {"registry", 20, RestoreRegistry},
            {"service", 30, RestoreService},
            {"ini", 80, RestoreIniLine},
            {"load-run", 85, RestoreStartupEntry},
            {"group", 89, RestoreFileItem},
            {"shortcut", 90, RestoreFileItem},
        };
        std::stable_sort(table.begin(), table.end(),
                         [](const CKindRestorer& a, const CKindRestorer& b) { return a.order < b.order; });
        return table;
    }();
    return restorers;
}
