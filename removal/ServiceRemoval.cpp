// Service removal on the NT family: each service of the plan is marked for
// deletion without being stopped, so a restart finishes the removal.
#include "removal/ServiceRemoval.h"

#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/ServiceBackup.h"

#include <windows.h>

#include <string>

void RemoveServices(CRemovalContext& context)
{
    if (!context.data || !context.platform.IsNT())
        return;
    // The connect right that OpenServiceA needs comes with every manager handle.
    CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager.IsOpen()) {
        const DWORD error = GetLastError();
        for (const std::string& name : context.data->plan.Services)
            context.Record("service", name, RESULT_FAILED, "service manager not opened", error);
        return;
    }
    for (const std::string& name : context.data->plan.Services) {
        if (name.empty()) {
            context.Record("service", name, RESULT_REFUSED, "empty name");
            continue;
        }
        const std::string rule = SystemOwnedServiceRule(context.platform, manager.Get(), name.c_str());
        if (!rule.empty()) {
            context.Record("service", name, RESULT_REFUSED, rule.c_str());
            continue;
        }
        CServiceHandle service(OpenServiceA(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
        if (!service.IsOpen()) {
            const DWORD error = GetLastError();
            if (error == ERROR_SERVICE_DOES_NOT_EXIST)
                context.Record("service", name, RESULT_ABSENT);
            else
                context.Record("service", name, RESULT_FAILED, "", error);
            continue;
        }
        if (!SaveService(context, service.Get(), name)) {
            context.Record("service", name, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        if (DeleteService(service.Get())) {
            context.Record("service", name, RESULT_REMOVED);
            context.data->restartNeeded = 1;
            continue;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_MARKED_FOR_DELETE) {
            context.Record("service", name, RESULT_DEFERRED, "marked for deletion", error);
            context.data->restartNeeded = 1;
        } else {
            context.Record("service", name, RESULT_FAILED, "", error);
        }
    }
}
