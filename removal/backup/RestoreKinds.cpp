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

#include "removal/backup/SpoolerBackup.h"

#include <algorithm>

const std::vector<CKindRestorer>& KindRestorers()
{
    static const std::vector<CKindRestorer> restorers = [] {
        std::vector<CKindRestorer> table = {
            {"monitor", RESTORE_ORDER_MONITOR, RestoreMonitor},
            {BACKUP_KIND_MONITOR_KEY, RESTORE_ORDER_MONITOR_KEY, RestoreSpoolerKey},
            {"print-processor", RESTORE_ORDER_PROCESSOR, RestorePrintProcessor},
            {BACKUP_KIND_PROCESSOR_KEY, RESTORE_ORDER_PROCESSOR_KEY, RestoreSpoolerKey},
            {"driver", RESTORE_ORDER_DRIVER, RestoreDriver},
            {BACKUP_KIND_DRIVER_KEY, RESTORE_ORDER_DRIVER_KEY, RestoreSpoolerKey},
            {"printer", RESTORE_ORDER_PRINTER, RestorePrinter},
            {BACKUP_KIND_UNIQUE_ID, RESTORE_ORDER_UNIQUE_ID, RestoreSpoolerKey},
            {BACKUP_KIND_DEFAULT, RESTORE_ORDER_DEFAULT, RestoreDefaultPrinter},
            {BACKUP_KIND_PRINTER_VALUE, RESTORE_ORDER_PRINTER_VALUE, RestorePrinterValue},
            // Folders before the files they hold; files, OEM INF files and
            // driver data by one restorer.
            {"folder", 10, RestoreFileItem},
            {"file", 11, RestoreFileItem},
            {"oem-inf", 12, RestoreFileItem},
            {"driver-data", 13, RestoreFileItem},
            {"registry", 20, RestoreRegistry},
            {"service", 30, RestoreService},
            {"ini", 92, RestoreIniLine},
            {"load-run", 94, RestoreStartupEntry},
            {"group", 96, RestoreFileItem},
            {"shortcut", 98, RestoreFileItem},
        };
        std::stable_sort(table.begin(), table.end(),
                         [](const CKindRestorer& a, const CKindRestorer& b) { return a.order < b.order; });
        return table;
    }();
    return restorers;
}
