// Stopping and starting the print spooler service, and closing the Windows 95
// spooler process's window.
#pragma once

#include <windows.h>

// 1 when the service "Spooler" accepted the stop request. Does not wait.
// Before the request, the program's own registry value records that this
// process holds the spooler stopped (see SpoolerHeldStoppedBy); a refused
// request takes the record back.
int StopSpooler();

// 1 when the service "Spooler" was started or was already running. Does not
// wait for the running state. Once it runs, the record of a process that
// holds it stopped is gone.
int StartSpooler();

// The record that a run of the program holds the spooler stopped: the value
// "ProcessId" of HKLM\SOFTWARE\drvuninst\SpoolerHeld, written before the
// stop and deleted once the spooler was started again. A run that ended
// between the two (killed, or the machine turned off) leaves it, so that a
// later run knows that the stopped spooler was stopped by the program.
extern const char* const SPOOLER_HOLD_KEY; // "SOFTWARE\drvuninst\SpoolerHeld" under HKLM
// The process id recorded; 0 when no run holds the spooler stopped.
DWORD SpoolerHeldStoppedBy();

// Whether the service "Spooler" is in the stopped state now.
bool SpoolerStopped();

// 1 when a "SpoolProcessClass" window was found and told to close (after a
// pause of one second), else 0 at once.
int CloseSpoolProcessWindow();
