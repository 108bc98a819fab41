// The table of the removal steps and the executors each step runs.
#include "removal/RemovalSteps.h"

#include "env/BenchTrace.h"
#include "env/PartThread.h"
#include "inventory/SpoolerControl.h"
#include "removal/DriverRemoval.h"
#include "removal/FileRemoval.h"
#include "removal/HookCalls.h"
#include "removal/IniEntryRemoval.h"
#include "removal/MonitorRemoval.h"
#include "removal/PrintProcessorRemoval.h"
#include "removal/PrinterRemoval.h"
#include "removal/PrintersThatStay.h"
#include "removal/RegistryRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/UserHives.h"
#include "removal/ServiceRemoval.h"
#include "removal/ShortcutRemoval.h"
#include "removal/StartupEntryRemoval.h"
#include "removal/StepSlices.h"

#include <cstring>
#include <memory>

namespace {

// The printers, then the plan of the rest of the pass: a picked printer that
// is still installed keeps what it needs. Where the step stands between
// slices:
struct CPrinterSlices {
    CPrinterPass pass;
    std::size_t queuedFrom = 0;
    bool printersTaken = false;
    bool printersDone = false; // what stays may be kept in a slice of its own
};

// until: the view's slice; partUntil: the slice on the part thread.
bool PrintersAndWhatStaysUntil(CRemovalContext& context, unsigned long long until, unsigned long long partUntil)
{
    const unsigned long long sliceStart = GetTickCount64();
    std::shared_ptr<CPrinterSlices> slices = std::static_pointer_cast<CPrinterSlices>(context.sliceState);
    if (!slices) {
        slices = std::make_shared<CPrinterSlices>();
        slices->queuedFrom = context.data ? context.data->plan.RegistryKeys.size() : 0;
        context.sliceState = slices;
    }
    CPrinterSlices* state = slices.get();
    if (!slices->printersTaken) {
        bool taken = false;
        if (!SlicesOf(context, until,
                      [&context, state, partUntil] { return TakePrintersUntil(context, state->pass, partUntil); },
                      taken) ||
            !taken)
            return false;
        slices->printersTaken = true;
    }
    if (!slices->printersDone) {
        // The default moves here: its notice is the front end's.
        FinishPrinterPass(context, slices->pass);
        slices->printersDone = true;
        // What stays is kept on the part thread: it waits for the view's
        // next slice only when this one has no room left to wait for it.
        if (PartWaits(until, sliceStart) && !RoomToWait(until))
            return false;
    }
    bool kept = false;
    return SliceOf(context, until,
                   [&context, state] {
                       KeepWhatPrintersThatStayNeed(context, state->queuedFrom);
                       return true;
                   },
                   kept);
}

// The drivers of every environment; the step deletes no printer, so the
// spooler is asked once which printers stay, for all three environments.
bool DriversEveryEnvironmentUntil(CRemovalContext& context, unsigned long long until)
{
    std::shared_ptr<CDriverPass> pass = std::static_pointer_cast<CDriverPass>(context.sliceState);
    if (!pass) {
        pass = std::make_shared<CDriverPass>();
        context.sliceState = pass;
        context.whatStays.HoldPrinterListing();
    }
    constexpr std::size_t COUNT = sizeof REMOVAL_ENVIRONMENTS / sizeof REMOVAL_ENVIRONMENTS[0];
    if (!RemoveDriversUntil(context, *pass, REMOVAL_ENVIRONMENTS, COUNT, until))
        return false;
    context.whatStays.ReleasePrinterListing();
    return true;
}

void MonitorsEveryEnvironment(CRemovalContext& context)
{
    for (const char* environment : REMOVAL_ENVIRONMENTS)
        RemoveMonitors(context, environment);
}

void ProcessorsEveryEnvironment(CRemovalContext& context)
{
    for (const char* environment : REMOVAL_ENVIRONMENTS)
        RemovePrintProcessors(context, environment);
}

// Windows 9x restarts to finish (and on Windows 95 its spooler process is
// told to close); NT 3 and 4 stop the spooler while files go.
void HandleSpooler(CRemovalContext& context)
{
    const COSVersion& platform = context.platform;
    if (platform.IsWin9x()) {
        if (platform.GetKind() == OS_WIN95)
            CloseSpoolProcessWindow();
        if (context.data)
            context.data->restartNeeded = 1;
    } else if (platform.IsNT() &&
               (platform.GetKind() == OS_NT3 || platform.GetKind() == OS_NT4)) {
        StopSpooler();
    }
}

// The OEM INF files and the driver subfolder, after the files.
void OemInfFiles(CRemovalContext& context)
{
    CBenchSpan span("oem_inf", STEP_FILES);
    RemoveOemInfFiles(context);
    int kind = context.platform.GetKind();
    if (kind == OS_WIN98 || kind == OS_WINME)
        RemoveOemInfFiles9x(context);
    else if (kind == OS_WIN2000 || kind == OS_WINXP)
        RemoveDriverSubfolder(context);
}

// The driver store's packages and data folder, last.
void DriverStore(CRemovalContext& context)
{
    {
        CBenchSpan span("driver_packages", STEP_FILES);
        RemoveDriverPackages(context);
    }
    {
        CBenchSpan span("driver_data", STEP_FILES);
        RemoveDriverDataFolder(context);
    }
}

// Where the sliced files step stands once its files are done: the OEM INF
// files are left, then the driver store, each in a slice of its own when the
// slice has been busy (they cannot be cut, and each takes tens of
// milliseconds on a large machine).
constexpr std::size_t FILES_DONE = static_cast<std::size_t>(-1);
constexpr std::size_t OEM_INF_DONE = static_cast<std::size_t>(-2);

bool FilesAndDriverStoreUntil(CRemovalContext& context, std::size_t& next, unsigned long long until)
{
    const unsigned long long sliceStart = GetTickCount64();
    if (next != FILES_DONE && next != OEM_INF_DONE) {
        if (next == 0)
            PreparePaths(context);
        CBenchSpan span("files", STEP_FILES);
        if (!RemoveFilesUntil(context, next, until))
            return false;
        next = FILES_DONE;
        if (PartWaits(until, sliceStart))
            return false;
    }
    if (next == FILES_DONE) {
        // The OEM INF files and the driver store ask which printers stay once.
        context.whatStays.HoldPrinterListing();
        OemInfFiles(context);
        next = OEM_INF_DONE;
        if (PartWaits(until, sliceStart))
            return false;
    }
    DriverStore(context);
    context.whatStays.ReleasePrinterListing();
    return true;
}

// The spooler started again on NT. In slices the start runs on a thread of
// its own, waited for a moment in each slice: the service manager answers
// only once the spooler's process has started.
bool RestartSpoolerUntil(CRemovalContext& context, unsigned long long until)
{
    if (!context.platform.IsNT())
        return true;
    if (!until) {
        StartSpooler();
        return true;
    }
    std::shared_ptr<CPartThread> start = std::static_pointer_cast<CPartThread>(context.sliceState);
    if (!start) {
        start = std::make_shared<CPartThread>();
        context.sliceState = start;
        start->Begin([] { StartSpooler(); });
    }
    return start->Wait(PART_WAIT_MS);
}

// The steps' work as the table calls it: until the deadline, 0 for none.

template <void (*Action)(CRemovalContext&)>
bool AtOnce(CRemovalContext& context, unsigned long long)
{
    Action(context);
    return true;
}

void Nothing(CRemovalContext&)
{
}

bool PrintersStep(CRemovalContext& context, unsigned long long until)
{
    return PrintersAndWhatStaysUntil(context, until, PartUntil(until));
}

bool FilesStep(CRemovalContext& context, unsigned long long until)
{
    const unsigned long long partUntil = PartUntil(until);
    bool done = false;
    SlicesOf(context, until,
             [&context, partUntil] { return FilesAndDriverStoreUntil(context, context.sliceNext, partUntil); }, done);
    return done;
}

bool RegistryStep(CRemovalContext& context, unsigned long long until)
{
    const unsigned long long partUntil = PartUntil(until);
    bool done = false;
    SlicesOf(context, until,
             [&context, partUntil] { return RemoveRegistryEntriesUntil(context, context.sliceNext, partUntil); },
             done);
    // The registry step is the last that works in the users' hives: those
    // loaded for the pass are unloaded now.
    if (done && context.userHives)
        context.userHives->Release();
    return done;
}

constexpr StepCalls FRONT = StepCalls::FRONT_END;
constexpr StepCalls ONCE = StepCalls::ONE_CALL;
constexpr StepCalls SLICED = StepCalls::SLICES;
constexpr StepThread WINDOW = StepThread::WINDOW;
constexpr StepThread PART = StepThread::PART;

// The pass, step by step. The rows are those of the removal view's
// checklist (IDD_REMOVE, texts IDS_ROW_PROFILE to IDS_ROW_FILES): 0 the
// profile, 1 the add-ons, 2 printers, 3 drivers, 4 monitors, 5 print
// processors, 6 services, 7 the registry, INI files and program groups, 8 the
// files.
constexpr CRemovalStepRecord kSteps[] = {
    // The pass's start is one spooler listing that cannot be cut.
    {STEP_PASS_START, "pass started", 0, FRONT, PART, REPORTS_PLAN, nullptr},
    {STEP_COMPANION, "companion program", 1, FRONT, WINDOW, REPORTS_NOTHING, nullptr},
    {STEP_HOOKS, "hook libraries", 1, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<RunHooks>},
    {STEP_PRINTERS, "printers", 2, SLICED, WINDOW, REPORTS_PLAN, PrintersStep},
    {STEP_DRIVERS, "drivers", 3, SLICED, WINDOW, REPORTS_NOTHING, DriversEveryEnvironmentUntil},
    {STEP_MONITORS, "print monitors", 4, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<MonitorsEveryEnvironment>},
    {STEP_PROCESSORS, "print processors", 5, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<ProcessorsEveryEnvironment>},
    {STEP_SERVICES, "services", 6, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<RemoveServices>},
    {STEP_SPOOLER, "spooler", 6, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<HandleSpooler>},
    {STEP_OEM_PATHS, "OEM paths", 7, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<CollectOemPaths>},
    {STEP_SHORTCUTS, "shortcuts", 7, ONCE, WINDOW, REPORTS_SHOWS_VIEW, AtOnce<RemoveShortcuts>},
    {STEP_NOTHING, "nothing to do", 7, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<Nothing>},
    // The INI files are written back in one call each.
    {STEP_INI_ENTRIES, "INI entries", 7, ONCE, PART, REPORTS_NOTHING, AtOnce<RemoveIniEntries>},
    {STEP_STARTUP_ENTRIES, "start-up entries", 7, ONCE, WINDOW, REPORTS_NOTHING, AtOnce<RemoveLoadRunEntries>},
    {STEP_FILES, "files and driver store", 8, SLICED, WINDOW, REPORTS_NOTHING, FilesStep},
    {STEP_REGISTRY, "registry entries", 8, SLICED, WINDOW, REPORTS_NOTHING, RegistryStep},
    {STEP_SPOOLER_START, "spooler started", CHECKLIST_DONE, SLICED, WINDOW, REPORTS_NOTHING, RestartSpoolerUntil},
    {STEP_PASS_COMPLETE, "pass complete", CHECKLIST_DONE, FRONT, WINDOW, REPORTS_NOTHING, nullptr},
};
static_assert(sizeof kSteps / sizeof kSteps[0] == REMOVAL_STEP_COUNT, "one record per step");

constexpr bool InStepOrder(std::size_t n)
{
    return n == REMOVAL_STEP_COUNT || (kSteps[n].step == static_cast<RemovalStep>(n) && InStepOrder(n + 1));
}
static_assert(InStepOrder(0), "the records in step order");

} // namespace

const CRemovalStepRecord& RemovalStepRecord(int step)
{
    if (step < 0 || step >= REMOVAL_STEP_COUNT)
        return kSteps[STEP_PASS_COMPLETE];
    return kSteps[step];
}

int RemovalStepNamed(const char* name)
{
    if (!name)
        return -1;
    for (const CRemovalStepRecord& record : kSteps)
        if (std::strcmp(record.name, name) == 0)
            return record.step;
    return -1;
}

const char* RemovalStepName(int step)
{
    if (step < 0 || step >= REMOVAL_STEP_COUNT)
        return "";
    return kSteps[step].name;
}

bool RunStepSlice(CRemovalContext& context, int step, unsigned long long until)
{
    const CRemovalStepRecord& record = RemovalStepRecord(step);
    if (step < 0 || step >= REMOVAL_STEP_COUNT || record.calls != StepCalls::SLICES) {
        RunStepExecutors(context, step);
        return true;
    }
    if (context.sliceStep != step) {
        context.sliceStep = step;
        context.sliceNext = 0;
        context.sliceState.reset();
        context.slicePart.reset();
    }
    bool done = false;
    {
        CBenchSpan span("remove_step", step);
        done = record.run(context, until);
    }
    if (done) {
        context.sliceStep = -1;
        context.sliceState.reset();
        context.slicePart.reset();
    }
    return done;
}

void RunStepExecutors(CRemovalContext& context, int step)
{
    if (step < 0 || step >= REMOVAL_STEP_COUNT)
        return;
    const CRemovalStepRecord& record = kSteps[step];
    if (record.calls == StepCalls::FRONT_END)
        return;
    if (record.calls == StepCalls::SLICES) {
        // Whole: the sliced run with no deadline.
        RunStepSlice(context, step, 0);
        return;
    }
    CBenchSpan span("remove_step", step);
    record.run(context, 0);
}
