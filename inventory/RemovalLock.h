// One removal at a time on a machine: the window and the console runner each
// hold a named mutex of the Global namespace for as long as they run, so that
// two of them never list, plan and remove the same printers at once, and two
// runners never write over one report.
#pragma once

#include <windows.h>

// The mutex's name, shared by every session of the machine.
extern const char* const REMOVAL_LOCK_NAME; // "Global\\drvuninst.removal"

class CRemovalLock {
public:
    CRemovalLock() = default;
    ~CRemovalLock();
    CRemovalLock(const CRemovalLock&) = delete;
    CRemovalLock& operator=(const CRemovalLock&) = delete;

    // Takes the mutex without waiting. True when this process holds it now
    // (also when a process that held it ended without letting it go); false
    // when another process holds it, or when the mutex cannot be made (error
    // says why; ERROR_ALREADY_EXISTS for a holder).
    bool Acquire();

    bool Held() const { return held; }
    DWORD error = 0;

private:
    HANDLE mutex = nullptr;
    bool held = false;
};
