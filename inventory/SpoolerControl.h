// Stopping and starting the print spooler service, and closing the Windows 95
// spooler process's window.
#pragma once

// 1 when the service "Spooler" accepted the stop request. Does not wait.
int StopSpooler();

// 1 when the service "Spooler" was started or was already running. Does not
// wait for the running state.
int StartSpooler();

// 1 when a "SpoolProcessClass" window was found and told to close (after a
// pause of one second), else 0 at once.
int CloseSpoolProcessWindow();
