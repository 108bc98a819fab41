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

// Holds Wine's service manager (services.exe) still: every thread of it is
// suspended from construction until Release or the end of the object, so a
// start of the spooler asked meanwhile takes at least that long, as on a
// machine whose service manager is slow to answer. Held() is false when the
// process or one of its threads could not be suspended.
class CServiceManagerHeld {
public:
    CServiceManagerHeld();
    ~CServiceManagerHeld() { Release(); }
    CServiceManagerHeld(const CServiceManagerHeld&) = delete;
    CServiceManagerHeld& operator=(const CServiceManagerHeld&) = delete;

    bool Held() const { return held; }
    void Release();

private:
    HANDLE threads[64] = {};
    int count = 0;
    bool held = false;
};
