// The program's sequence without its windows. The loading sequence and the
// removal steps are the program's own code; this file only drives them in a
// loop, takes the messages a window would have shown as report lines, and
// writes one progress line per step on standard error.
#include "ConsoleRun.h"
#include "PlanItemLook.h"
#include "RunFault.h"
#include "RunnerSeam.h"

#include "env/PathRecordException.h"
#include "inventory/LoadingDlg.h"
#include "removal/RemoveDlg.h"
#include "removal/CompanionProgram.h"
#include "removal/RemovalSteps.h"
#include "removal/SystemRestart.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptDiscovery.h"

#include <winspool.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT TEXT_NO_ADMINISTRATOR = 5005;
constexpr UINT TEXT_SPOOLER_NOT_RESPONDING = 5060;
constexpr UINT TEXT_DONE = 5053;
constexpr UINT TEXT_RESTART_QUESTION = 5054;
constexpr UINT TEXT_RESTART_FAILED = 5055;
// How often the companion program is looked at: the removal view's timer.
constexpr DWORD COMPANION_LOOK_MS = REMOVAL_TIMER_PERIOD;
constexpr int COMPLETION_STEP = LAST_EXECUTOR_STEP + 1;

// One line when a step starts; a step that runs again (the loading's pause
// waits a period at a time) is not named twice.
void ProgressLine(const char* phase, int step, int last, const char* name, bool passedOver = false)
{
    static std::string lastLine;
    const std::string line = std::string(phase) + " " + std::to_string(step) + "/" + std::to_string(last) + ": " + name;
    if (line == lastLine)
        return;
    lastLine = line;
    NoteStepStarted(line, name);
    std::fprintf(stderr, "drvuninstc: %s%s\n", line.c_str(), passedOver ? " (passed over: --what-if)" : "");
    std::fflush(stderr);
}

const char* const kLoadingStepNames[LOADING_STEP_COUNT] = {
    "administrator check",  "companion windows closed", "spooler stopped",
    "pause",                "spooler started",          "scripts found",
    "scripts loaded",       "candidates",               "printers listed",
    "companion windows closed", "loaded",
};

// The loading sequence with its messages as report lines.
class CConsoleLoading : public CLoadingSequence {
public:
    explicit CConsoleLoading(CRunReport& report) : report(report) {}

protected:
    void ShowStopNotice(UINT textId) override { report.AddMessage(textId, texts.GetText(textId)); }

private:
    CRunReport& report;
};

// The removal's messages (5013, 5014) as report lines.
class CConsoleFront : public CRemovalFront {
public:
    explicit CConsoleFront(CRunReport& report) : report(report) {}
    void ShowNotice(UINT textId, const char* text) override { report.AddMessage(textId, text); }

private:
    CRunReport& report;
};

// Every script found, each loaded into a registry of its own, before the
// loading sequence changes anything (companion windows, the spooler). A
// script that does not load can change what the plan keeps (an ignore
// profile, a driver's profile), so the run stops before it starts.
bool AllScriptsLoad(CRunReport& report)
{
    TextList found;
    FindUninstallScripts(found);
    ProfileList scratch;
    std::vector<CScriptLoad> loads;
    LoadFoundScripts(scratch, found, loads);
    for (const CScriptLoad& load : loads) {
        if (!load.loaded) {
            report.SetScripts(loads);
            return false;
        }
    }
    return true;
}

bool AnyScriptNotLoaded(const std::vector<CScriptLoad>& loads)
{
    for (const CScriptLoad& load : loads)
        if (!load.loaded)
            return true;
    return false;
}

constexpr char SCRIPT_NOT_LOADED[] =
    "an uninstall script that was found could not be loaded (see \"scripts\"); nothing was removed";

// Runs the loading steps in order; the pause step waits one period of the
// loading dialog's timer. The report is saved after every step. 0 when
// everything loaded, else the exit code (the report finished).
int RunLoading(CConsoleLoading& loading, CRunReport& report)
{
    while (loading.step < LOADING_STEP_COUNT) {
        const int before = loading.step;
        ProgressLine("loading", before, LOADING_STEP_COUNT - 1, kLoadingStepNames[before],
                     loading.PassesOver(before));
        const UINT error = loading.RunStep();
        if (error == TEXT_NO_ADMINISTRATOR) {
            report.AddMessage(error, loading.texts.GetText(error));
            report.Finish(EXIT_NOT_ADMINISTRATOR, "not an administrator");
            return EXIT_NOT_ADMINISTRATOR;
        }
        if (error) {
            // The spooler could not be started again.
            report.AddMessage(error, loading.texts.GetText(error));
            report.Finish(EXIT_SPOOLER_SILENT, "spooler did not answer");
            return EXIT_SPOOLER_SILENT;
        }
        if (loading.spoolerSilence) {
            report.AddMessage(TEXT_SPOOLER_NOT_RESPONDING,
                              loading.texts.GetText(TEXT_SPOOLER_NOT_RESPONDING));
            report.Finish(EXIT_SPOOLER_SILENT, "spooler did not answer");
            return EXIT_SPOOLER_SILENT;
        }
        report.SetStep("loading", before, LOADING_STEP_COUNT - 1, kLoadingStepNames[before]);
        report.Save();
        if (before == 0 && !AllScriptsLoad(report)) {
            report.Finish(EXIT_FAILED, "failed", SCRIPT_NOT_LOADED);
            return EXIT_FAILED;
        }
        if (loading.step == before)
            Sleep(LOADING_TIMER_PERIOD);
    }
    report.SetScripts(loading.scriptLoads);
    if (loading.listingReport[0]) {
        report.Finish(EXIT_FAILED, "failed", loading.listingReport);
        return EXIT_FAILED;
    }
    // Loaded a moment before, one of them did not load now.
    if (AnyScriptNotLoaded(loading.scriptLoads)) {
        report.Finish(EXIT_FAILED, "failed", SCRIPT_NOT_LOADED);
        return EXIT_FAILED;
    }
    if (!loading.foundScripts.empty() && loading.data->profiles.empty()) {
        report.Finish(EXIT_FAILED, "failed", "no uninstall script could be loaded");
        return EXIT_FAILED;
    }
    return 0;
}

// Every printer the filtered listing offers is chosen.
void ChooseOfferedPrinters(CUninstallData& data)
{
    for (CActivePrinter& printer : data.printers)
        if (printer.IsOffered())
            printer.notSelected = 0;
}

std::string CurrentDefaultPrinter()
{
    char name[TEXT_SIZE] = {};
    DWORD size = sizeof name;
    if (!GetDefaultPrinterA(name, &size))
        return {};
    return name;
}

// Step 1: the companion program started and looked at until it ends, at most
// the given number of seconds.
void WaitForCompanionProgram(CRemovalContext& context, unsigned long seconds, CRunReport& report)
{
    const DWORD start = GetTickCount();
    const unsigned long long limit = static_cast<unsigned long long>(seconds) * 1000;
    while (WaitForCompanion(context)) {
        if (GetTickCount() - start >= limit) {
            report.AddNote("the companion program still runs after " + std::to_string(seconds) +
                           " s; the removal goes on");
            return;
        }
        Sleep(COMPANION_LOOK_MS);
    }
}

// The completion: a restart when one is needed and asked for, by platform
// family as the removal view does it. Returns the exit code; the report ends
// with that code and the outcome of the restart.
int Complete(const CRunnerOptions& options, CRemovalContext& context, CRunReport& report)
{
    CResText& texts = context.texts;
    if (!context.data->restartNeeded) {
        report.AddMessage(TEXT_DONE, texts.GetText(TEXT_DONE));
        report.Finish(EXIT_DONE, "done");
        return EXIT_DONE;
    }
    report.document["restartNeeded"] = true;
    report.AddMessage(TEXT_RESTART_QUESTION, texts.GetText(TEXT_RESTART_QUESTION));
    const int kind = context.platform.GetKind();
    if (kind == OS_WIN32S)
        PrepareRestartProgram(context);
    bool restarted = false;
    if (options.restart) {
        // The report file says 1641 before the restart is started: the
        // restart may end this process before the call returns. Standard
        // output takes only the last report, written below.
        report.SetOutcomes(context.outcomes);
        report.Finish(EXIT_RESTART_STARTED, "restart started");
        report.Save();
        SeamRestartStarting();
        switch (kind) {
        case OS_WIN32S:
            restarted = RunRestartProgram(context) != 0;
            break;
        case OS_WIN95:
        case OS_WIN98:
        case OS_WINME:
            restarted = ExitWindowsEx(EWX_REBOOT, 0) != 0;
            if (!restarted)
                context.Record("restart", "ExitWindowsEx", RESULT_FAILED, "", GetLastError());
            break;
        default:
            restarted = PrivilegedReboot(context) != 0;
            break;
        }
    }
    report.SetOutcomes(context.outcomes);
    if (restarted) {
        report.Finish(EXIT_RESTART_STARTED, "restart started");
        return EXIT_RESTART_STARTED;
    }
    if (options.restart)
        report.AddMessage(TEXT_RESTART_FAILED, texts.GetText(TEXT_RESTART_FAILED));
    report.Finish(EXIT_RESTART_NEEDED, "restart needed");
    return EXIT_RESTART_NEEDED;
}

} // namespace

int RunUnattended(const CRunnerOptions& options, CRunReport& report)
{
    report.document["whatIf"] = options.whatIf;
    report.SetFilters(options.switches);
    const HMODULE module = GetModuleHandleA(nullptr);

    CUninstallData data;
    CConsoleLoading loading(report);
    // The filters the runner was given, never the program's reading of the
    // raw command line (see RunnerOptions.cpp).
    loading.switches = options.switches;
    loading.texts.SetModule(module);
    loading.data = &data;
    loading.changesNothing = options.whatIf;
    report.SetAccount(ReadRunAccount(), loading.platform.IsNT() != 0);
    if (const int failed = RunLoading(loading, report))
        return failed;

    ChooseOfferedPrinters(data);

    if (options.whatIf) {
        BuildPlan(data);
        report.SetPrinters(data, true);
        report.SetPlan(data);
        report.SetWouldRemove(data, LookAtPlanItem);
        report.SetNothingLeft(data);
        report.SetNewDefault(CurrentDefaultPrinter());
        report.Finish(EXIT_DONE, "what-if: nothing changed");
        return EXIT_DONE;
    }

    CConsoleFront front(report);
    CRemovalContext context;
    context.data = &data;
    context.front = &front;
    context.texts.SetModule(module);
    try {
        BuildDirectoryLists(context);
    } catch (const CFileSpecException&) {
        report.Finish(EXIT_FAILED, "failed", "a system or spooler folder cannot be determined");
        return EXIT_FAILED;
    }

    // After every step the report holds what was done so far, so that a
    // run stopped from outside, or ended by a hook library, leaves it.
    const auto stepDone = [&](int step) {
        report.SetStep("removal", step, COMPLETION_STEP, RemovalStepName(step));
        report.SetPrinters(data, false, &context.outcomes, true);
        report.SetOutcomes(context.outcomes);
        report.Save();
    };
    ProgressLine("removal", 0, COMPLETION_STEP, RemovalStepName(0));
    context.BeginPass();
    report.SetPlan(data);
    stepDone(0);
    ProgressLine("removal", 1, COMPLETION_STEP, RemovalStepName(1));
    WaitForCompanionProgram(context, options.companionTimeout, report);
    stepDone(1);
    for (int step = FIRST_EXECUTOR_STEP; step <= LAST_EXECUTOR_STEP; ++step) {
        ProgressLine("removal", step, COMPLETION_STEP, RemovalStepName(step));
        RunStepExecutors(context, step);
        // A printer that stays (picked, or not in the list) changed the plan
        // the rest of the pass works on.
        if (step == 3 && !context.OutcomesOf("plan").empty())
            report.SetPlan(data);
        stepDone(step);
    }
    ProgressLine("removal", COMPLETION_STEP, COMPLETION_STEP, RemovalStepName(COMPLETION_STEP));

    report.SetStep("removal", COMPLETION_STEP, COMPLETION_STEP, RemovalStepName(COMPLETION_STEP));
    report.SetPrinters(data, false, &context.outcomes);
    report.SetOutcomes(context.outcomes);
    std::string newDefault;
    for (const CItemOutcome& outcome : context.OutcomesOf("default"))
        if (outcome.result == RESULT_REMOVED)
            newDefault = outcome.item;
    report.SetNewDefault(newDefault.empty() ? CurrentDefaultPrinter() : newDefault);
    return Complete(options, context, report);
}
