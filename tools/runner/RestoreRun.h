// drvuninstc --restore FOLDER: a backup of a removal put back. The backup is
// checked whole first (nothing is touched when a check fails); then each item
// goes to the restorer of its kind (KindRestorers), kinds in their order.
#pragma once

#include "RunReport.h"
#include "RunnerOptions.h"

// The report of a restore as it starts: the runner's common fields of the
// given document (program, version, computer, state, times, exit code,
// result, messages, notes) and the restore's own (docs/restore-report.schema.json).
Json RestoreReportStart(const Json& runnerDocument, const CRunnerOptions& options);

// Runs the restore and fills the report; returns the exit code: 0 every item
// restored or present, 3010 restored but waiting for a restart, 1 an item
// not restored (refused, failed), 2 a check of the backup failed, 5 not an
// administrator.
int RunRestore(const CRunnerOptions& options, CRunReport& report);
