// The machine-wide mutex of a removal run.
#include "inventory/RemovalLock.h"

const char* const REMOVAL_LOCK_NAME = "Global\\drvuninst.removal";

CRemovalLock::~CRemovalLock()
{
    if (held)
        ReleaseMutex(mutex);
    if (mutex)
        CloseHandle(mutex);
}

bool CRemovalLock::Acquire()
{
    if (held)
        return true;
    if (!mutex) {
        // No owner at creation: a mutex that already exists is taken below
        // like any other, so an abandoned one (its holder killed) is free.
        mutex = CreateMutexA(nullptr, FALSE, REMOVAL_LOCK_NAME);
        if (!mutex) {
            error = GetLastError();
            return false;
        }
    }
    const DWORD waited = WaitForSingleObject(mutex, 0);
    held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    error = held ? 0 : (waited == WAIT_TIMEOUT ? ERROR_ALREADY_EXISTS : GetLastError());
    return held;
}
