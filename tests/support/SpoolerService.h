// Test support: the state of Wine's "Spooler" service, and putting it back.
#pragma once

#include <windows.h>

// SERVICE_STOPPED, SERVICE_RUNNING, a pending state, or 0 when unknown.
DWORD SpoolerState();

// Waits until the service is neither starting nor stopping.
void WaitWhileSpoolerPending();

// Waits for the state, up to 30 seconds (less when it comes sooner).
bool WaitForSpooler(DWORD state);

// The service's process id; 0 when it does not run.
DWORD SpoolerProcessId();

// Asks the service manager to start the service when it is stopped, without
// waiting (a program ended during its loading may have left it stopped).
void EnsureSpoolerRunning();

// Starts or stops the service through the service manager until it is in the
// state (SERVICE_RUNNING or SERVICE_STOPPED); true when it got there.
bool BringSpoolerTo(DWORD state);
