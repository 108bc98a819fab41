// Restarting Windows: with the shutdown privilege on the NT family, through
// the restart program "ZRESTART.EXE" on Win32s. Outcomes are recorded under
// "restart".
#pragma once

class CRemovalContext;

// 1 when the restart was started.
int PrivilegedReboot(CRemovalContext& context);
// Win32s: schedules the restart program for deletion at the next start and
// adds "ZWININIT" to the "Load" line.
void PrepareRestartProgram(CRemovalContext& context);
// Win32s: 1 when the restart program started.
int RunRestartProgram(CRemovalContext& context);
