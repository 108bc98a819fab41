// The steps of a removal pass, as one table that every front end drives:
// the removal view takes them one a tick of its timer, the console runner
// one after another. For each step the table says its name, the checklist
// row current while it runs, how it runs and what a front end reports after
// it; what a front end shows between steps (rows, cursors, messages) stays
// its own. The slices themselves are in removal/StepSlices.h.
#pragma once

class CRemovalContext;

// The steps in the order of a pass; a step's number is its place here.
enum RemovalStep {
    STEP_PASS_START,      // what stays and the plan (BeginPass)
    STEP_COMPANION,       // waits for the companion program
    STEP_HOOKS,
    STEP_PRINTERS,
    STEP_DRIVERS,
    STEP_MONITORS,
    STEP_PROCESSORS,
    STEP_SERVICES,
    STEP_SPOOLER,         // stopped on NT 3 and 4, a restart on Windows 9x
    STEP_OEM_PATHS,
    STEP_SHORTCUTS,
    STEP_NOTHING,
    STEP_INI_ENTRIES,
    STEP_STARTUP_ENTRIES,
    STEP_FILES,           // files, OEM INF files and the driver store
    STEP_REGISTRY,
    STEP_SPOOLER_START,
    STEP_PASS_COMPLETE,   // the front end's completion
    REMOVAL_STEP_COUNT
};

// How a front end calls a step.
enum class StepCalls {
    FRONT_END, // the front end's own work (the pass's start, the companion, the completion)
    ONE_CALL,  // RunStepExecutors, once
    SLICES,    // RunStepSlice until it answers true
};

// Where a front end that must keep answering makes the step's call. A step
// in slices is called on the window's thread; its slices put the parts that
// cannot be cut on the part thread themselves (StepSlices.h).
enum class StepThread {
    WINDOW,
    PART, // the whole call on the part thread, waited for in slices
};

// What changes after a step that a front end shows or reports.
enum StepReports : unsigned {
    REPORTS_NOTHING = 0,
    REPORTS_PLAN = 1,      // a printer that stays may have changed the plan
    REPORTS_SHOWS_VIEW = 2, // the view comes to the front once the shortcuts went
};

// The checklist row of a step that runs once every row is done.
constexpr int CHECKLIST_DONE = 9;

struct CRemovalStepRecord {
    RemovalStep step;
    // A few words naming what the step does ("printers", "files and driver
    // store"), for progress lines and reports.
    const char* name;
    // The checklist row current while the step runs, 0 to 8, or
    // CHECKLIST_DONE; the view moves to it when it begins the step.
    int row;
    StepCalls calls;
    StepThread thread;
    unsigned reports; // StepReports
    // The step's work until GetTickCount64 reaches until (0: no limit);
    // true when it is done. nullptr for the front end's own steps.
    bool (*run)(CRemovalContext& context, unsigned long long until);
};

// The record of a step from 0 to STEP_PASS_COMPLETE; any other number gives
// the completion's.
const CRemovalStepRecord& RemovalStepRecord(int step);
// The step of that name, or -1.
int RemovalStepNamed(const char* name);
// The record's name; "" for a number that is no step.
const char* RemovalStepName(int step);

// Runs the executors of one step whole: the sliced run with no deadline, so
// a front end that runs it whole runs the code the view runs in slices. A
// step of the front end's own does nothing.
void RunStepExecutors(CRemovalContext& context, int step);

// The same for a front end that must keep answering: a step in slices (the
// printers, the drivers environment by environment and driver by driver,
// the files folder by folder and entry by entry, the registry entries, the
// spooler's start) stops when GetTickCount64 reaches until and returns
// false; called again for the same step, it goes on where it stopped (the
// context keeps the place). until 0 runs it whole. Any other step runs
// whole. True when the step is done.
bool RunStepSlice(CRemovalContext& context, int step, unsigned long long until);

// The printer environments that drivers, monitors and print processors are
// removed for, in order: nullptr (the machine's own), "Windows NT x86",
// "Windows 4.0".
extern const char* const REMOVAL_ENVIRONMENTS[3];
