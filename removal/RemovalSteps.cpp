// The executors of each removal step, as one table in step order.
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
#include "removal/ServiceRemoval.h"
#include "removal/ShortcutRemoval.h"
#include "removal/StartupEntryRemoval.h"

#include <functional>
#include <memory>

namespace {

// The printers, then the plan of the rest of the pass: a picked printer that
// is still installed keeps what it needs.
void PrintersAndWhatStays(CRemovalContext& context)
{
    const std::size_t queuedFrom = context.data ? context.data->plan.RegistryKeys.size() : 0;
    RemovePrinters(context);
    KeepWhatPrintersThatStayNeed(context, queuedFrom);
}

// Whether a part of a sliced step that cannot be cut waits for a slice of its
// own: when the slice, begun at sliceStart, has already spent PART_ROOM_MS on
// the parts before it. A step whose lists are short stays one slice.
constexpr unsigned long long PART_ROOM_MS = 10;

bool PartWaits(unsigned long long until, unsigned long long sliceStart)
{
    return until && GetTickCount64() - sliceStart >= PART_ROOM_MS;
}

// Whether the view's slice still has room to wait once more for a part on
// the part thread (PART_WAIT_MS): a part begun then keeps the call within
// the slice. Always true without a limit.
bool RoomToWait(unsigned long long until)
{
    return !until || GetTickCount64() + PART_WAIT_MS <= until;
}

// A slice of a sliced step on a thread of its own: one item of a step may be
// one long platform call (a printer's deletion on a print server, a key tree
// of thousands of keys), which no slice can cut. The front end's call waits
// for the slice a moment and returns; the next call waits again, until the
// slice is over. While it runs, the slice has the context to itself.
struct CSlicePart {
    CPartThread thread;
    bool running = false;
    bool answer = false;
};

// false while the slice still runs; else true with answer set to what the
// slice returned. A slice is begun only when none is running.
bool SliceOnPart(CRemovalContext& context, const std::function<bool()>& slice, bool& answer)
{
    std::shared_ptr<CSlicePart> part = std::static_pointer_cast<CSlicePart>(context.slicePart);
    if (!part) {
        part = std::make_shared<CSlicePart>();
        context.slicePart = part;
    }
    if (!part->running) {
        part->running = true;
        part->answer = false;
        CSlicePart* running = part.get();
        part->thread.Begin([running, slice] { running->answer = slice(); });
    }
    if (!part->thread.Wait(PART_WAIT_MS))
        return false;
    part->running = false;
    answer = part->answer;
    return true;
}

// How much longer than the view's slice a slice on the part thread may go
// on: the view only waits for it, and each new slice costs a thread.
constexpr unsigned long long PART_SLICE_EXTRA_MS = 200;

unsigned long long PartUntil(unsigned long long until)
{
    return until ? until + PART_SLICE_EXTRA_MS : 0;
}

// A slice of work: whole when there is no limit, else on the part thread.
// The outcome of the work once it ended in this call; false while it runs.
bool SliceOf(CRemovalContext& context, unsigned long long until, const std::function<bool()>& slice, bool& answer)
{
    if (!until) {
        answer = slice();
        return true;
    }
    return SliceOnPart(context, slice, answer);
}

// Slices of work one after another: a slice on the part thread that ends
// while the view's slice still has room to wait is followed at once by the
// next, so that the part thread does not sit idle until the view's next
// slice. False while a slice runs; else true with answer the last slice's
// (true once the work is done).
bool SlicesOf(CRemovalContext& context, unsigned long long until, const std::function<bool()>& slice,
              bool& answer)
{
    while (SliceOf(context, until, slice, answer))
        if (answer || !RoomToWait(until))
            return true;
    return false;
}

// Where the sliced printer step stands between slices.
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
void DriversEveryEnvironment(CRemovalContext& context)
{
    context.whatStays.HoldPrinterListing();
    for (const char* environment : REMOVAL_ENVIRONMENTS)
        RemoveDrivers(context, environment);
    context.whatStays.ReleasePrinterListing();
}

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
    CBenchSpan span("oem_inf", 14);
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
        CBenchSpan span("driver_packages", 14);
        RemoveDriverPackages(context);
    }
    {
        CBenchSpan span("driver_data", 14);
        RemoveDriverDataFolder(context);
    }
}

void FilesAndDriverStore(CRemovalContext& context)
{
    PreparePaths(context);
    {
        CBenchSpan span("files", 14);
        RemoveFiles(context);
    }
    // The OEM INF files and the driver store ask which printers stay once.
    context.whatStays.HoldPrinterListing();
    OemInfFiles(context);
    DriverStore(context);
    context.whatStays.ReleasePrinterListing();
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
        CBenchSpan span("files", 14);
        if (!RemoveFilesUntil(context, next, until))
            return false;
        next = FILES_DONE;
        if (PartWaits(until, sliceStart))
            return false;
    }
    if (next == FILES_DONE) {
        // As in the whole step: one printer listing for both parts.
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

void RestartSpooler(CRemovalContext& context)
{
    if (context.platform.IsNT())
        StartSpooler();
}

// The same start on a thread of its own, waited for a moment in each slice:
// the service manager answers only once the spooler's process has started.
bool RestartSpoolerUntil(CRemovalContext& context, unsigned long long until)
{
    if (!context.platform.IsNT())
        return true;
    std::shared_ptr<CPartThread> start = std::static_pointer_cast<CPartThread>(context.sliceState);
    if (!start) {
        start = std::make_shared<CPartThread>();
        context.sliceState = start;
        start->Begin([] { StartSpooler(); });
    }
    return start->Wait(until ? PART_WAIT_MS : INFINITE);
}

void Nothing(CRemovalContext&)
{
}

using StepAction = void (*)(CRemovalContext&);

// Index: step - FIRST_EXECUTOR_STEP.
const StepAction kStepActions[] = {
    RunHooks,                   // 2
    PrintersAndWhatStays,       // 3
    DriversEveryEnvironment,    // 4
    MonitorsEveryEnvironment,   // 5
    ProcessorsEveryEnvironment, // 6
    RemoveServices,             // 7
    HandleSpooler,              // 8
    CollectOemPaths,            // 9
    RemoveShortcuts,            // 10
    Nothing,                    // 11
    RemoveIniEntries,           // 12
    RemoveLoadRunEntries,       // 13
    FilesAndDriverStore,        // 14
    RemoveRegistryEntries,      // 15
    RestartSpooler,             // 16
};
static_assert(sizeof kStepActions / sizeof kStepActions[0] ==
                  LAST_EXECUTOR_STEP - FIRST_EXECUTOR_STEP + 1,
              "one action per executor step");

const char* const kStepNames[] = {
    "pass started",
    "companion program",
    "hook libraries",
    "printers",
    "drivers",
    "print monitors",
    "print processors",
    "services",
    "spooler",
    "OEM paths",
    "shortcuts",
    "nothing to do",
    "INI entries",
    "start-up entries",
    "files and driver store",
    "registry entries",
    "spooler started",
    "pass complete",
};
static_assert(sizeof kStepNames / sizeof kStepNames[0] == LAST_EXECUTOR_STEP + 2,
              "one name per step from 0 to the completion");

} // namespace

const char* RemovalStepName(int step)
{
    if (step < 0 || step > LAST_EXECUTOR_STEP + 1)
        return "";
    return kStepNames[step];
}

bool RunStepSlice(CRemovalContext& context, int step, unsigned long long until)
{
    if (step != 3 && step != 4 && step != 14 && step != 15 && step != 16) {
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
    const unsigned long long partUntil = PartUntil(until);
    {
        CBenchSpan span("remove_step", step);
        if (step == 3)
            done = PrintersAndWhatStaysUntil(context, until, partUntil);
        else if (step == 4)
            done = DriversEveryEnvironmentUntil(context, until);
        else if (step == 14)
            SlicesOf(context, until,
                     [&context, partUntil] { return FilesAndDriverStoreUntil(context, context.sliceNext, partUntil); },
                     done);
        else if (step == 15)
            SlicesOf(context, until,
                     [&context, partUntil] {
                         return RemoveRegistryEntriesUntil(context, context.sliceNext, partUntil);
                     },
                     done);
        else
            done = RestartSpoolerUntil(context, until);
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
    if (step < FIRST_EXECUTOR_STEP || step > LAST_EXECUTOR_STEP)
        return;
    CBenchSpan span("remove_step", step);
    kStepActions[step - FIRST_EXECUTOR_STEP](context);
}
