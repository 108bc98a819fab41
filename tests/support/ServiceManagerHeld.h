// Test support: Wine's service manager held still for a while.
#pragma once

#include <windows.h>

#include <vector>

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
    std::vector<HANDLE> threads;
    bool held = false;
};
