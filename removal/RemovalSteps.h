// Which executors each step of a removal pass runs. The removal view and any
// other front end call these in step order; what a front end shows between
// steps (rows, cursors, messages) stays its own.
#pragma once

class CRemovalContext;

// Steps 0 to 17. Step 0 starts the pass (BeginPass), step 1 waits for the
// companion program (WaitForCompanion), step 17 completes the pass; the
// executors of the steps between run here.
constexpr int FIRST_EXECUTOR_STEP = 2;
constexpr int LAST_EXECUTOR_STEP = 16;

// Runs the executors of one step from FIRST_EXECUTOR_STEP to
// LAST_EXECUTOR_STEP; any other step does nothing.
void RunStepExecutors(CRemovalContext& context, int step);

// The same for a front end that must keep answering: a step whose items can
// be taken one at a time (the printers, the drivers environment by
// environment and driver by driver, the files folder by folder and entry by
// entry, the registry entries) stops when GetTickCount64 reaches until and
// returns false; called again for the same step, it goes on where it stopped
// (the context keeps the place). The spooler's start at step 16 runs on a
// thread of its own that each call waits for a moment. Any other step runs
// whole. True when the step is done.
bool RunStepSlice(CRemovalContext& context, int step, unsigned long long until);

// A few words naming what a step from 0 to 17 does ("printers",
// "files and driver store"), for a front end's progress lines.
const char* RemovalStepName(int step);

// The printer environments that drivers, monitors and print processors are
// removed for, in order: nullptr (the machine's own), "Windows NT x86",
// "Windows 4.0".
extern const char* const REMOVAL_ENVIRONMENTS[3];
