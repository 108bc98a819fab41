// Restarting Windows: with the shutdown privilege on the NT family, through
// the restart program "ZRESTART.EXE" on Win32s.
#pragma once

// 1 when the restart was started.
int PrivilegedReboot();
// Win32s: schedules the restart program for the next start.
void PrepareRestartProgram();
// Win32s: 1 when the restart program started.
int RunRestartProgram();
