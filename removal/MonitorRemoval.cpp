// Port monitor removal: each monitor of the plan through the spooler, then its
// key, once per environment.
#include "removal/MonitorRemoval.h"

#include "removal/RemovalContext.h"
#include "removal/SpoolerItems.h"
#include "removal/SystemOwned.h"
#include "removal/backup/SpoolerBackup.h"

#include <windows.h>
#include <winspool.h>

#include <string>

namespace {

constexpr const char* MONITOR_KEYS = "System\\CurrentControlSet\\control\\Print\\Monitors\\";

} // namespace

void RemoveMonitors(CRemovalContext& context, const char* environment)
{
    if (!context.data)
        return;
    for (const std::string& name : context.data->plan.Monitors) {
        const std::string item = EnvironmentItem(environment, name.c_str());
        // Windows' own monitor keeps its spooler entry and its key.
        const std::string rule = SystemOwnedMonitorRule(context.platform, name.c_str());
        if (!rule.empty()) {
            context.Record("monitor", item, RESULT_REFUSED, rule.c_str());
            continue;
        }
        std::string subKey;
        if (!ComposeMachineKey(context, "monitor", MONITOR_KEYS, name.c_str(), subKey))
            continue;
        // The key goes only when the spooler no longer has the monitor: a
        // monitor it refused (in use) keeps its configuration.
        // The monitor with its key and library is in the backup first.
        if (context.backup && !SaveMonitorToBackup(*context.backup, environment, name, subKey, item)) {
            context.Record("monitor", item, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        bool spoolerDone = true;
        if (DeleteMonitorA(nullptr, const_cast<char*>(environment), const_cast<char*>(name.c_str()))) {
            context.Record("monitor", item, RESULT_REMOVED);
        } else {
            const DWORD error = GetLastError();
            if (error == ERROR_UNKNOWN_PRINT_MONITOR) {
                context.Record("monitor", item, RESULT_ABSENT);
            } else {
                context.Record("monitor", item, RESULT_FAILED, "", error);
                spoolerDone = false;
            }
        }
        if (context.platform.IsWin32s())
            continue;
        if (spoolerDone && context.backup &&
            !SaveKeyToBackup(*context.backup, "monitor-key", HKEY_LOCAL_MACHINE, subKey, "HKLM\\" + subKey))
            context.Record("monitor-key", "HKLM\\" + subKey, RESULT_REFUSED, "not saved to the backup");
        else if (spoolerDone)
            DeleteMachineKey(context, "monitor-key", subKey);
        else
            context.Record("monitor-key", "HKLM\\" + subKey, RESULT_REFUSED,
                           "monitor kept by the spooler");
    }
}
