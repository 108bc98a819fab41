// One part of the loading or of a removal step on a thread of its own.
#include "env/PartThread.h"

#include <windows.h>

#include <new>

// Hands work to one reused thread through two events: Begin stores a part and signals partReady,
// Run executes it and signals partOver, Wait collects the end or a memory failure. Destruction
// lets a running part finish before waking the thread to quit.
CPartThread::~CPartThread()
{
    if (running)
        WaitForSingleObject(partOver, INFINITE);
    if (thread) {
        InterlockedExchange(&quit, 1);
        SetEvent(partReady);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (partReady)
        CloseHandle(partReady);
    if (partOver)
        CloseHandle(partOver);
}

unsigned long __stdcall CPartThread::Run(void* self)
{
    CPartThread& owner = *static_cast<CPartThread*>(self);
    for (;;) {
        WaitForSingleObject(owner.partReady, INFINITE);
        if (owner.quit)
            return 0;
        try {
            owner.part();
        } catch (const std::bad_alloc&) {
            InterlockedExchange(&owner.outOfMemory, 1);
        }
        SetEvent(owner.partOver);
    }
}

bool CPartThread::StartThread()
{
    if (thread)
        return true;
    if (!partReady)
        partReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!partOver)
        partOver = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!partReady || !partOver)
        return false;
    thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    return thread != nullptr;
}

void CPartThread::Begin(std::function<void()> work)
{
    if (running)
        WaitForSingleObject(partOver, INFINITE);
    running = false;
    outOfMemory = 0;
    part = std::move(work);
    if (!StartThread()) {
        // Here running stays false, so a std::bad_alloc leaves Begin itself, not Wait.
        part();
        return;
    }
    // Must precede SetEvent: a reset afterwards could erase the signal of a part that ended
    // quickly.
    ResetEvent(partOver);
    running = true;
    SetEvent(partReady);
}

bool CPartThread::Wait(unsigned long waitMs)
{
    if (!running)
        return true;
    if (WaitForSingleObject(partOver, waitMs) != WAIT_OBJECT_0)
        return false;
    // Cleared before the throw below, so a later Wait returns true instead of reporting the same
    // failure again.
    running = false;
    if (outOfMemory) {
        outOfMemory = 0;
        throw std::bad_alloc();
    }
    return true;
}
