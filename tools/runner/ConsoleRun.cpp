// The program's sequence without its windows. The loading sequence and the
// removal steps are the program's own code; this file only drives them in a
// loop (a look that changes nothing first, then the loading and the removal
// steps), takes the messages a window would have shown as report lines, and
// writes one progress line per step on standard error.
#include "ConsoleRun.h"
#include "AnsiText.h"
#include "PlanItemLook.h"
#include "RunFault.h"
#include "RunnerSeam.h"

#include "env/PathRecord.h"
#include "env/PathRecordException.h"
#include "inventory/CommandLine.h"
#include "inventory/LoadingDlg.h"
#include "inventory/SpoolerControl.h"
#include "removal/RemoveDlg.h"
#include "removal/CompanionProgram.h"
#include "removal/FileRemoval.h"
#include "removal/RemovalSteps.h"
#include "removal/SystemRestart.h"
#include "resources/resource.h"
#include "removal/backup/Backup.h"
#include "removal/backup/BackupRun.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptDiscovery.h"

#include <winspool.h>

#include <cstdio>
#include <string>

namespace {

// How often the companion program is looked at: the removal view's timer.
constexpr DWORD COMPANION_LOOK_MS = REMOVAL_TIMER_PERIOD;
constexpr int COMPLETION_STEP = STEP_PASS_COMPLETE;

// One line when a step starts; a step that runs again (the loading's pause
// waits a period at a time) is not named twice. A step passed over says why.
void ProgressLine(const char* phase, int step, int last, const char* name, const char* passedOverBy = nullptr)
{
    static std::string lastLine;
    const std::string line = std::string(phase) + " " + std::to_string(step) + "/" + std::to_string(last) + ": " + name;
    if (line == lastLine)
        return;
    lastLine = line;
    NoteStepStarted(line, name);
    std::fprintf(stderr, "drvuninstc: %s%s%s%s\n", line.c_str(), passedOverBy ? " (passed over: " : "",
                 passedOverBy ? passedOverBy : "", passedOverBy ? ")" : "");
    std::fflush(stderr);
}

// The loading step that stops the spooler (NT families).
constexpr int LOADING_SPOOLER_STOP_STEP = 2;

const char* const kLoadingStepNames[LOADING_STEP_COUNT] = {
    "administrator check",  "companion windows closed", "spooler stopped",
    "pause",                "spooler started",          "scripts found",
    "scripts loaded",       "candidates",               "printers listed",
    "companion windows closed", "loaded",
};

// The loading sequence with its messages as report lines. The look that
// comes first and the loading of the removal show a message once.
class CConsoleLoading : public CLoadingSequence {
public:
    CConsoleLoading(CRunReport& report, const char* phase) : phase(phase), report(report) {}

    // "loading", or "looking" for the look before a removal.
    const char* const phase;
    // Why a step is passed over: "--what-if", "a look first", or that
    // nothing to remove needs the spooler stopped.
    const char* passedOverBy = "--what-if";

protected:
    void ShowStopNotice(UINT textId) override
    {
        for (const Json& line : report.document["messages"])
            if (line["id"] == textId)
                return;
        report.AddMessage(textId, texts.GetText(textId));
    }

private:
    CRunReport& report;
};

// The removal's messages (IDS_DEFAULT_REMOVED_NO_PRINTER,
// IDS_DEFAULT_REMOVED_NEW_DEFAULT) as report lines.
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

// While this process holds the spooler stopped (its record says so), the
// report says it: a run ended from outside leaves a report that tells.
void NoteSpoolerHold(CRunReport& report)
{
    report.document["spoolerHeldStopped"] = SpoolerHeldStoppedBy() == GetCurrentProcessId();
}

// The spooler started again when this process holds it stopped: at every
// end of the run (the guard's destructor, on every return and exception) and
// when the console is told to end the process (Ctrl+C, Ctrl+Break, the
// window closed, log-off, shut-down). Only a kill passes it by; the next run
// then finds the record (StartSpoolerLeftStopped).
void StartSpoolerHeldByThisProcess()
{
    if (SpoolerHeldStoppedBy() == GetCurrentProcessId())
        StartSpooler();
}

BOOL WINAPI OnConsoleControl(DWORD)
{
    StartSpoolerHeldByThisProcess();
    // The users' hives loaded for the run go with it.
    UnloadRunHivesNow();
    return FALSE; // the process ends as it would have
}

class CSpoolerGuard {
public:
    CSpoolerGuard() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
    ~CSpoolerGuard()
    {
        StartSpoolerHeldByThisProcess();
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    }
    CSpoolerGuard(const CSpoolerGuard&) = delete;
    CSpoolerGuard& operator=(const CSpoolerGuard&) = delete;
};

// A run of the program that ended while it held the spooler stopped left
// its record: the spooler is started again (not by a look that changes
// nothing, which says so). The record of a process that still runs is not
// ours to take; the removal lock keeps such a run from running beside this
// one, so a record is an earlier run's.
void StartSpoolerLeftStopped(bool whatIf, CRunReport& report)
{
    const DWORD holder = SpoolerHeldStoppedBy();
    if (!holder || holder == GetCurrentProcessId())
        return;
    const bool stopped = SpoolerStopped();
    Json entry = Json::object();
    entry["process"] = holder;
    entry["spoolerWasStopped"] = stopped;
    if (whatIf) {
        entry["started"] = false;
        report.AddNote("an earlier run (process " + std::to_string(holder) + ") ended while it held the spooler " +
                       "stopped" + (stopped ? "; it is still stopped, and a run without --what-if starts it" : ""));
    } else {
        const bool started = StartSpooler() != 0;
        entry["started"] = started;
        if (!started)
            entry["error"] = GetLastError();
        report.AddNote("an earlier run (process " + std::to_string(holder) + ") ended while it held the spooler " +
                       "stopped; " + (started ? "the spooler was started again" : "the spooler could not be started"));
    }
    report.document["spoolerLeftStopped"] = entry;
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
        ProgressLine(loading.phase, before, LOADING_STEP_COUNT - 1, kLoadingStepNames[before],
                     loading.PassesOver(before) ? loading.passedOverBy : nullptr);
        if (before == LOADING_SPOOLER_STOP_STEP && !loading.PassesOver(before) && loading.platform.IsNT()) {
            // Said before the stop, as the record is written before it: a run
            // ended from outside right after the stop leaves a report that
            // tells (a stop that fails is taken back by the report after it).
            report.document["spoolerHeldStopped"] = true;
            report.Save();
        }
        const UINT error = loading.RunStep();
        if (error == IDS_NO_ADMINISTRATOR) {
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
            report.AddMessage(IDS_SPOOLER_NOT_RESPONDING,
                              loading.texts.GetText(IDS_SPOOLER_NOT_RESPONDING));
            report.Finish(EXIT_SPOOLER_SILENT, "spooler did not answer");
            return EXIT_SPOOLER_SILENT;
        }
        report.SetStep(loading.phase, before, LOADING_STEP_COUNT - 1, kLoadingStepNames[before]);
        NoteSpoolerHold(report);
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
        report.AddMessage(IDS_REMOVAL_DONE, texts.GetText(IDS_REMOVAL_DONE));
        report.Finish(EXIT_DONE, "done");
        return EXIT_DONE;
    }
    report.document["restartNeeded"] = true;
    report.AddMessage(IDS_RESTART_QUESTION, texts.GetText(IDS_RESTART_QUESTION));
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
        report.AddMessage(IDS_RESTART_FAILED, texts.GetText(IDS_RESTART_FAILED));
    report.Finish(EXIT_RESTART_NEEDED, "restart needed");
    return EXIT_RESTART_NEEDED;
}

// What each name of a filter picked: the maker's printers it offers and
// their drivers, another maker's printers it names (never removed), and
// whether a loaded script names a driver it picks. A name that picks no
// printer of the maker and no driver of a script matched nothing: a driver
// name mistyped, or a printer's name where the switch takes driver names.
// Returns the names that matched nothing, as "/PRN:name".
std::vector<std::string> ReportFilterMatches(const CUninstallData& data, const SwitchList& switches,
                                             CRunReport& report)
{
    std::vector<std::string> unmatched;
    Json matches = Json::array();
    for (const char* name : {"MFG", "PRN"}) {
        for (const std::string& value : ReadFilterValues(switches, name)) {
            Json printers = Json::array();
            Json drivers = Json::array();
            Json others = Json::array();
            TextList driverNames;
            for (const CActivePrinter& printer : data.printers) {
                if (!FilterPicksDriver(name, value, printer.driverName))
                    continue;
                if (printer.isForeign) {
                    others.push_back(AnsiToUtf8(printer.printerName));
                    continue;
                }
                printers.push_back(AnsiToUtf8(printer.printerName));
                driverNames.push_back(printer.driverName);
            }
            SortUnique(driverNames);
            for (const std::string& driver : driverNames)
                drivers.push_back(AnsiToUtf8(driver));
            bool named = false;
            for (const CUninstallProfile& profile : data.profiles) {
                named = named || FilterPicksDriver(name, value, profile.name);
                for (const std::string& driver : profile.Drivers)
                    named = named || FilterPicksDriver(name, value, driver);
            }
            const bool matched = !printers.empty() || named;
            Json entry = Json::object();
            entry["switch"] = name;
            entry["name"] = AnsiToUtf8(value);
            entry["printers"] = printers;
            entry["drivers"] = drivers;
            entry["namedByScripts"] = named;
            if (!others.empty())
                entry["otherMakersPrinters"] = others;
            entry["matched"] = matched;
            matches.push_back(entry);
            if (!matched)
                unmatched.push_back(std::string("/") + name + ":" + value);
        }
    }
    report.document["filterMatches"] = matches;
    return unmatched;
}

// Whether the maker is there at all: a script found, or a printer of the
// maker listed. With neither, a filter has nothing to match.
bool AnythingOfTheMaker(const CLoadingSequence& loading, const CUninstallData& data)
{
    if (!loading.foundScripts.empty())
        return true;
    for (const CActivePrinter& printer : data.printers)
        if (!printer.isForeign)
            return true;
    return false;
}

// Whether the removal has anything for which the spooler is stopped: a
// printer it removes, or a driver of the plan still installed.
bool NeedsTheSpoolerStopped(const CUninstallData& data)
{
    for (const CActivePrinter& printer : data.printers)
        if (printer.IsOffered() && !printer.notSelected)
            return true;
    for (const std::string& driver : data.plan.Drivers)
        if (LookAtPlanItem("Drivers", driver) == PLAN_ITEM_THERE)
            return true;
    return false;
}

// With no script found, the printers of the maker that the run would remove
// and their drivers: the files those drivers brought are not known (only a
// script names them), so the run refuses rather than take the printers and
// drivers and leave every file. Returns whether it refuses.
bool MakerPrintersWithoutScript(const CLoadingSequence& loading, const CUninstallData& data, CRunReport& report)
{
    if (!loading.foundScripts.empty())
        return false;
    Json printers = Json::array();
    TextList drivers;
    for (const CActivePrinter& printer : data.printers) {
        if (!printer.IsOffered() || printer.notSelected)
            continue;
        printers.push_back(AnsiToUtf8(printer.printerName));
        drivers.push_back(printer.driverName);
    }
    if (printers.empty())
        return false;
    SortUnique(drivers);
    Json entry = Json::object();
    entry["printers"] = printers;
    entry["drivers"] = Json::array();
    for (const std::string& driver : drivers)
        entry["drivers"].push_back(AnsiToUtf8(driver));
    entry["filesKnown"] = false;
    report.document["withoutScript"] = entry;
    return true;
}

constexpr char NO_SCRIPT_FOR_PRINTERS[] =
    "printers of the maker are installed, but no uninstall script was found: the files of their drivers are "
    "not known, so nothing was removed (see \"withoutScript\"; put the installation's RDSCRIPT.unm back, or "
    "remove them with drvuninst.exe)";

constexpr char FILTER_MATCHED_NOTHING[] = "filter matched nothing";

// The report's end for filters of which a name matched nothing: exit code
// 1, the names on standard error and in "failure".
int FinishUnmatched(const std::vector<std::string>& unmatched, bool whatIf, CRunReport& report)
{
    std::string names;
    for (const std::string& name : unmatched)
        names += (names.empty() ? "" : ", ") + name;
    const std::string failure = "the filter " + names +
                                " matched no printer of the maker and no driver its scripts name; " +
                                (whatIf ? "nothing is left to say about it" : "nothing was removed");
    report.AddNote(failure);
    if (whatIf)
        report.document["nothingLeft"] = false;
    report.Finish(EXIT_FAILED, FILTER_MATCHED_NOTHING, failure);
    return EXIT_FAILED;
}

// Takes the loaded scripts' file names out of the plan's Files list and
// returns them: the plan names each script by its file name (when no
// printer stays), and a script goes only once the rest of the pass is over,
// after the last executor step, not in the files step.
TextList HoldBackScripts(CUninstallData& data)
{
    TextList names;
    for (const CUninstallProfile& profile : data.profiles) {
        char fname[TEXT_SIZE] = {}, ext[TEXT_SIZE] = {};
        SplitPath(profile.scriptPath.c_str(), nullptr, nullptr, fname, ext);
        if (EqualNoCase(ext, ".unm"))
            names.push_back(std::string(fname) + ext);
    }
    SortUnique(names);
    TextList held;
    TextList& files = data.plan.Files;
    for (auto it = files.begin(); it != files.end();) {
        bool isScript = false;
        for (const std::string& name : names)
            isScript = isScript || EqualNoCase(*it, name);
        if (isScript) {
            held.push_back(*it);
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    return held;
}

// The scripts go last, and only when no item of the pass failed: a script
// is what tells a later run what is left of the maker (the files of a
// driver, a key), so a run that could not remove everything keeps it for
// the run that finishes the work. Refused items do not keep it (no run ever
// removes them); deferred ones go at the restart.
void RemoveHeldScripts(CRemovalContext& context, const TextList& held, CRunReport& report)
{
    if (held.empty())
        return;
    int failed = 0;
    for (const CItemOutcome& outcome : context.outcomes)
        failed += outcome.result == RESULT_FAILED ? 1 : 0;
    if (failed) {
        Json kept = Json::array();
        for (const std::string& name : held)
            kept.push_back(AnsiToUtf8(name));
        report.document["scriptsKept"] = kept;
        report.AddNote("the uninstall scripts stay: " + std::to_string(failed) +
                       " item(s) could not be removed, and a later run needs the scripts to remove them");
        return;
    }
    TextList& files = context.data->plan.Files;
    const TextList rest = files;
    files = held;
    RemoveFiles(context);
    files = rest;
    files.insert(files.end(), held.begin(), held.end());
    SortUnique(files);
}

// The report's "backup": where the backup is and what it holds so far.
void NoteBackup(const CBackupStore* backup, CRunReport& report)
{
    Json& entry = report.document["backup"];
    if (!backup) {
        entry["kept"] = false;
        return;
    }
    entry["folder"] = AnsiToUtf8(backup->Folder());
    entry["items"] = backup->Items();
    entry["bytes"] = backup->Bytes();
    entry["complete"] = backup->IsComplete();
}

constexpr char BACKUP_SPACE_SHORT[] = "backup space short";

// The backup made ready before the removal's loading (which stops the
// spooler): the space it will take summed and compared with what the
// volume has free, the folder made. 0 when it is ready, else the exit code
// (the report finished; nothing was changed).
int PrepareBackup(const CRunnerOptions& options, CUninstallData& looked, const COSVersion& platform,
                  CRunReport& report, CBackupStore& store)
{
    const std::string runId = NewBackupRunId();
    const std::string folder = options.backupFolder.empty() ? DefaultBackupFolder(runId) : options.backupFolder;
    CRemovalContext sizing;
    sizing.data = &looked;
    BuildDirectoryLists(sizing);
    const unsigned long long needed = BackupSpaceNeeded(sizing);
    Json entry = Json::object();
    entry["kept"] = true;
    entry["folder"] = AnsiToUtf8(folder);
    entry["items"] = 0;
    entry["bytes"] = 0;
    entry["complete"] = false;
    entry["spaceNeeded"] = needed;
    unsigned long long freeBytes = 0;
    const bool known = BackupSpaceFree(folder, freeBytes);
    if (known) {
        freeBytes = SeamBackupSpaceFree(freeBytes);
        entry["spaceFree"] = freeBytes;
    }
    report.document["backup"] = entry;
    if (known && freeBytes < needed) {
        const std::string failure = "the backup needs " + std::to_string(needed) + " bytes and the volume of " +
                                    folder + " has " + std::to_string(freeBytes) +
                                    " free; nothing was removed (free space there, or name another folder with "
                                    "--backup-folder)";
        report.AddNote(failure);
        report.Finish(EXIT_BACKUP_SPACE, BACKUP_SPACE_SHORT, failure);
        return EXIT_BACKUP_SPACE;
    }
    std::string reason;
    if (!store.Create(folder, CurrentBackupFacts(platform, runId, ListsToJson(looked.plan)), reason)) {
        const std::string failure = reason + "; nothing was removed";
        report.Finish(EXIT_FAILED, "failed", failure);
        return EXIT_FAILED;
    }
    NoteBackup(&store, report);
    report.Save();
    return 0;
}

} // namespace

int RunUnattended(const CRunnerOptions& options, CRunReport& report)
{
    report.document["whatIf"] = options.whatIf;
    report.SetFilters(options.switches);
    report.document["spoolerHeldStopped"] = false;
    const HMODULE module = GetModuleHandleA(nullptr);
    CSpoolerGuard spoolerGuard;
    StartSpoolerLeftStopped(options.whatIf, report);

    // A look that changes nothing comes first: the scripts loaded, the
    // printers listed and the plan built, so that a filter that matches
    // nothing stops the run before it changes anything, and a run with
    // nothing to remove leaves the spooler alone. With --what-if the look
    // is the whole run.
    CUninstallData looked;
    CConsoleLoading look(report, options.whatIf ? "loading" : "looking");
    // The filters the runner was given, never the program's reading of the
    // raw command line (see RunnerOptions.cpp).
    look.switches = options.switches;
    look.texts.SetModule(module);
    look.data = &looked;
    look.changesNothing = true;
    look.passedOverBy = options.whatIf ? "--what-if" : "a look first";
    report.SetAccount(ReadRunAccount(), look.platform.IsNT() != 0);
    if (const int failed = RunLoading(look, report))
        return failed;
    // The removal's loading lists the printers as a first listing does.
    LoadingListingAttempts = 0;
    ChooseOfferedPrinters(looked);
    BuildPlan(looked);
    const std::vector<std::string> unmatched =
        AnythingOfTheMaker(look, looked) ? ReportFilterMatches(looked, options.switches, report)
                                         : std::vector<std::string>();

    const bool withoutScript = MakerPrintersWithoutScript(look, looked, report);

    if (options.whatIf) {
        report.SetPrinters(looked, true);
        report.SetPlan(looked);
        if (look.platform.IsNT()) {
            // The users whose hives the removal would work in.
            CUserHives users;
            users.Build(true);
            report.SetUsersWouldRemove(users.users, looked);
        }
        report.SetWouldRemove(looked, LookAtPlanItem);
        report.SetNothingLeft(looked);
        report.SetNewDefault(CurrentDefaultPrinter());
        if (!unmatched.empty())
            return FinishUnmatched(unmatched, true, report);
        if (withoutScript) {
            report.AddNote(NO_SCRIPT_FOR_PRINTERS);
            report.Finish(EXIT_FAILED, "failed", NO_SCRIPT_FOR_PRINTERS);
            return EXIT_FAILED;
        }
        report.Finish(EXIT_DONE, "what-if: nothing changed");
        return EXIT_DONE;
    }
    if (!unmatched.empty())
        return FinishUnmatched(unmatched, false, report);
    if (withoutScript) {
        report.AddNote(NO_SCRIPT_FOR_PRINTERS);
        report.Finish(EXIT_FAILED, "failed", NO_SCRIPT_FOR_PRINTERS);
        return EXIT_FAILED;
    }
    const bool spoolerNeeded = NeedsTheSpoolerStopped(looked);
    report.document["spoolerStopped"] = spoolerNeeded && look.platform.IsNT();

    // The backup is ready, or the run ends here, before anything changes.
    CBackupStore backupStore;
    CBackupStore* backup = nullptr;
    if (options.noBackup) {
        NoteBackup(nullptr, report);
        report.AddNote("--no-backup: this removal keeps no backup; what it removes cannot be restored");
    } else {
        if (const int refused = PrepareBackup(options, looked, look.platform, report, backupStore))
            return refused;
        backup = &backupStore;
    }

    CUninstallData data;
    CConsoleLoading loading(report, "loading");
    loading.switches = options.switches;
    loading.texts.SetModule(module);
    loading.data = &data;
    loading.leavesSpooler = !spoolerNeeded;
    loading.passedOverBy = "nothing to remove needs the spooler stopped";
    if (const int failed = RunLoading(loading, report))
        return failed;

    ChooseOfferedPrinters(data);

    CConsoleFront front(report);
    CRemovalContext context;
    context.data = &data;
    context.front = &front;
    context.backup = backup;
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
        report.SetUsers(PassUsers(context), context.outcomes);
        report.SetOutcomes(context.outcomes);
        NoteSpoolerHold(report);
        if (backup)
            backup->WriteManifest();
        NoteBackup(backup, report);
        report.Save();
    };
    ProgressLine("removal", STEP_PASS_START, COMPLETION_STEP, RemovalStepName(STEP_PASS_START));
    context.BeginPass();
    report.SetPlan(data);
    stepDone(STEP_PASS_START);
    ProgressLine("removal", STEP_COMPANION, COMPLETION_STEP, RemovalStepName(STEP_COMPANION));
    WaitForCompanionProgram(context, options.companionTimeout, report);
    stepDone(STEP_COMPANION);
    TextList heldScripts;
    for (int step = STEP_COMPANION + 1; step < COMPLETION_STEP; ++step) {
        ProgressLine("removal", step, COMPLETION_STEP, RemovalStepName(step));
        if (step == STEP_FILES)
            heldScripts = HoldBackScripts(data);
        RunStepExecutors(context, step);
        if (step == COMPLETION_STEP - 1)
            RemoveHeldScripts(context, heldScripts, report);
        // A printer that stays (picked, or not in the list) changed the plan
        // the rest of the pass works on.
        if ((RemovalStepRecord(step).reports & REPORTS_PLAN) && !context.OutcomesOf("plan").empty())
            report.SetPlan(data);
        stepDone(step);
    }
    ProgressLine("removal", COMPLETION_STEP, COMPLETION_STEP, RemovalStepName(COMPLETION_STEP));
    // The run reached its end: the backup holds all it took.
    if (backup && !backup->Complete())
        report.AddNote("the backup's manifest could not be written at the end of the run; the journal beside it "
                       "holds every item");
    NoteBackup(backup, report);

    report.SetStep("removal", COMPLETION_STEP, COMPLETION_STEP, RemovalStepName(COMPLETION_STEP));
    report.SetPrinters(data, false, &context.outcomes);
    report.SetUsers(PassUsers(context), context.outcomes);
    report.SetOutcomes(context.outcomes);
    std::string newDefault;
    for (const CItemOutcome& outcome : context.OutcomesOf("default"))
        if (outcome.result == RESULT_REMOVED)
            newDefault = outcome.item;
    report.SetNewDefault(newDefault.empty() ? CurrentDefaultPrinter() : newDefault);
    return Complete(options, context, report);
}
