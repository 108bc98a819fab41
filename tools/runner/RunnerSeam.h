// Answers Wine cannot give the runner, for its tests only: a report path or
// report folder that is a reparse point (Wine makes no links or junctions),
// the free space of the backup's volume (Wine has no small volume to fill),
// a run as a service account (Wine gives no SYSTEM token), a restart that
// ends the process (Wine's returns) and a step that faults.
// Only the test copy of the runner (built with DRV_RUNNER_TEST_SEAMS, see
// tools/runner/CMakeLists.txt) reads them from its environment; the runner
// that ships answers with what Windows said. Either answer can only make a
// run more cautious: a path is refused; an account is named a service
// account (its own hive's items are then not reachable unless the users are
// listed, which the token's own SID decides, removal/UserHives.h); the other
// two only end the run early, as Windows can.
#pragma once

#include <windows.h>

#include <string>

// The attributes read for the report's path or folder; the test copy adds
// FILE_ATTRIBUTE_REPARSE_POINT when DRV_RUNNER_SEAM_REPARSE names that path
// (full path, any case). Never takes an attribute away.
DWORD SeamReportAttributes(const std::string& path, DWORD attributes);

// The SID (text) of the token's user; the test copy answers with
// DRV_RUNNER_SEAM_SERVICE_SID instead when that names LocalSystem,
// LocalService or NetworkService, and ignores any other value.
std::string SeamAccountSid(const std::string& sid, const char* const* serviceSids, std::size_t count);

// The test copy only: when DRV_RUNNER_SEAM_FAULT names this step (its short
// name, "printers", or its whole line, "loading 3/10: pause", which tells the
// look's steps from the removal's loading), the step faults: an access
// violation, or with DRV_RUNNER_SEAM_FAULT_KIND=exception a C++ exception no
// step catches.
void SeamStepFault(const std::string& stepLine, const char* stepName);

// The test copy only: with DRV_RUNNER_SEAM_RESTART_ENDS=1 the restart ends
// the process at once with 1641, as Windows' shutdown can before the call
// returns.
void SeamRestartStarting();

// The bytes free on the backup's volume as the platform gave them; the test
// copy answers with DRV_RUNNER_SEAM_BACKUP_FREE (a number of bytes) when that
// is less. Never gives more than the platform.
unsigned long long SeamBackupSpaceFree(unsigned long long freeBytes);
