// The loading sequence's steps; what they show is left to the front end.
#include "inventory/LoadingSequence.h"

#include "env/BenchTrace.h"
#include "inventory/CompanionWindows.h"
#include "inventory/SpoolerControl.h"
#include "resources/resource.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptDiscovery.h"
#include "scripts/ScriptLoader.h"

int LoadingPauseDone = 0;
int LoadingListingAttempts = 0;

namespace {


// The steps that close companion windows or stop and start the spooler.
bool ChangesTheMachine(int step)
{
    return (step >= 1 && step <= 4) || step == 9;
}

} // namespace

void LoadFoundScripts(ProfileList& registry, const TextList& paths, std::vector<CScriptLoad>& loads)
{
    for (const std::string& path : paths) {
        CScriptLoad load;
        load.path = path;
        SetLastError(ERROR_SUCCESS);
        load.loaded = LoadScript(registry, path.c_str(), &load.failure, &load.unread);
        if (load.failure == SCRIPT_NOT_READ)
            load.error = GetLastError();
        loads.push_back(load);
    }
}

void CLoadingSequence::MoveProgress(int, int)
{
}

void CLoadingSequence::ShowStopNotice(UINT)
{
}

void CLoadingSequence::SpoolerNotAnswering()
{
}

bool CLoadingSequence::PassesOver(int stepNumber) const
{
    return (changesNothing && ChangesTheMachine(stepNumber)) ||
           (leavesSpooler && stepNumber >= 2 && stepNumber <= 4);
}

UINT CLoadingSequence::RunStep()
{
    if (PassesOver(step)) {
        ++step;
        return 0;
    }
    UINT error = 0;
    switch (step) {
    case 0:
        if (!IsAdministrator(platform))
            error = IDS_NO_ADMINISTRATOR;
        ++step;
        break;
    case 1:
        CloseCompanionPrograms();
        ++step;
        break;
    case 2:
        if (platform.IsNT())
            StopSpooler();
        ++step;
        break;
    case 3:
        // At least one timer period between stopping and starting the spooler,
        // the first time the sequence runs.
        if (LoadingPauseDone)
            step = 4;
        else
            LoadingPauseDone = 1;
        break;
    case 4:
        if (platform.IsNT()) {
            int started = 0;
            if (sliceUntil) {
                // The service manager answers once the spooler's process has
                // started: the start runs on a thread of its own.
                if (!stepPending)
                    spoolerStart.Begin([this] { spoolerStarted = StartSpooler(); });
                stepPending = !spoolerStart.Wait(PART_WAIT_MS);
                if (stepPending)
                    return 0;
                started = spoolerStarted;
            } else {
                started = StartSpooler();
            }
            if (!started)
                error = IDS_SPOOLER_UNSTABLE;
        }
        if (!error)
            ListAhead();
        ++step;
        break;
    case 5: {
        ListAhead();
        FindAllScripts();
        int count = static_cast<int>(foundScripts.size());
        MoveProgress(20, count ? 10 / count : 10);
        ++step;
        break;
    }
    case 6:
        scriptLoads.clear();
        if (data) {
            CBenchSpan span("load_scripts", static_cast<int>(foundScripts.size()));
            LoadFoundScripts(data->profiles, foundScripts, scriptLoads);
        }
        ++step;
        break;
    case 7:
        ApplyVeilorProfile();
        ++step;
        break;
    case 8: {
        unsigned long listed = 0;
        if (data) {
            // Begun ahead, as a rule: the listing runs while the scripts load.
            if (!stepPending && !listing)
                BeginListing(data->printers);
            stepPending = !ContinueListing(sliceUntil, &listed);
            if (stepPending)
                return 0;
        }
        if (listed == 0 && LoadingListingAttempts == 0) {
            // Nothing listed the first time: run the steps from 1 once more,
            // without the administrator test.
            step = 0;
            MoveProgress(5, -1);
        }
        ++LoadingListingAttempts;
        ++step;
        break;
    }
    case 9:
        CloseCompanionPrograms();
        MoveProgress(95, 1);
        ++step;
        break;
    default:
        ++step;
        break;
    }
    return error;
}

void CLoadingSequence::FindAllScripts()
{
    FindUninstallScripts(foundScripts);
    if (foundScripts.empty())
        ShowStopNotice(IDS_NO_SCRIPTS);
}

void CLoadingSequence::ApplyVeilorProfile()
{
    if (!data)
        return;
    BuildCandidates(*data, SwitchValueCount(switches, "UNVEILOR") >= 0);
}
