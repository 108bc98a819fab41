// One unattended run of the program's sequence: loading, listing, plan and
// the removal steps, with no window and no question.
#pragma once

#include "RunReport.h"
#include "RunnerOptions.h"

// The exit codes, in the Windows Installer convention where one exists.
enum RunnerExitCode {
    EXIT_DONE = 0,               // done, nothing pending
    EXIT_FAILED = 1,             // nothing could be loaded, or another failure
    EXIT_USAGE = 2,              // the command line is not usable
    EXIT_NOT_ADMINISTRATOR = 5,  // ERROR_ACCESS_DENIED
    EXIT_BACKUP_SPACE = 112,     // ERROR_DISK_FULL: the backup would not fit; nothing removed
    EXIT_RESTART_STARTED = 1641, // ERROR_SUCCESS_REBOOT_INITIATED
    EXIT_ANOTHER_RUN = 1618,     // ERROR_INSTALL_ALREADY_RUNNING
    EXIT_SPOOLER_SILENT = 1722,  // RPC_S_SERVER_UNAVAILABLE
    EXIT_RESTART_NEEDED = 3010,  // ERROR_SUCCESS_REBOOT_REQUIRED
};

// Runs the removal, or with --what-if the look that changes nothing, and
// fills the report. Returns the exit code.
int RunUnattended(const CRunnerOptions& options, CRunReport& report);
