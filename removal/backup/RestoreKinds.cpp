// The restorers of every kind, in restore order: dependencies first (files,
// registry trees, services, monitors, print processors, drivers, printers,
// the default printer and the users' printer values, INI lines, start-up
// entries, shortcuts and groups). Each kind's restorer lives in its own
// <Kind>Backup.cpp and is listed here.

#include "removal/backup/Backup.h"

#include <algorithm>

const std::vector<CKindRestorer>& KindRestorers()
{
    static const std::vector<CKindRestorer> restorers = [] {
        std::vector<CKindRestorer> table = {
        };
        std::stable_sort(table.begin(), table.end(),
                         [](const CKindRestorer& a, const CKindRestorer& b) { return a.order < b.order; });
        return table;
    }();
    return restorers;
}
