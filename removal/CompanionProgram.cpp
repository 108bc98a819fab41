// The companion masking program. It is never located yet, so nothing starts.
#include "removal/CompanionProgram.h"

#include "removal/RemovalContext.h"

namespace {

// The companion masking program is still running.
int CompanionWaiting = 0;

} // namespace

int LocateCompanionProgram(CRemovalContext&, const char*)
{
    return 0;
}

HANDLE StartCompanionProgram(const char*)
{
    return nullptr;
}

int WaitForCompanion(CRemovalContext& context)
{
    CompanionWaiting = 0;
    if (!context.data || context.data->veilorStays) {
        context.ForgetCompanion();
        return 0;
    }

    if (context.companionProcess) {
        if (context.platform.IsWin32s()) {
            if (FindWindowA("#32770", "Veilor"))
                CompanionWaiting = 1;
            else
                context.ForgetCompanion();
        } else {
            DWORD exitCode = 0;
            if (GetExitCodeProcess(context.companionProcess, &exitCode) &&
                exitCode == STILL_ACTIVE)
                CompanionWaiting = 1;
        }
    } else if (LocateCompanionProgram(context, "VEILOR32.EXE") ||
               LocateCompanionProgram(context, "VEILOR.EXE")) {
        context.companionProcess = StartCompanionProgram(context.companionPath);
        if (context.companionProcess) {
            CompanionWaiting = 1;
            return 1;
        }
        if (context.platform.IsWin32s()) {
            CompanionWaiting = 1;
            context.companionProcess = CRemovalContext::COMPANION_PLACEHOLDER;
        }
    }

    if (CompanionWaiting)
        return 1;
    context.ForgetCompanion();
    return 0;
}
