// One part of the loading or of a removal step on a thread of its own.
#include "env/PartThread.h"

#include <windows.h>

#include <new>

CPartThread::~CPartThread()
{
    if (thread)
        WaitForSingleObject(thread, INFINITE);
    Close();
}

unsigned long __stdcall CPartThread::Run(void* self)
{
    CPartThread& owner = *static_cast<CPartThread*>(self);
    try {
        owner.part();
    } catch (const std::bad_alloc&) {
        InterlockedExchange(&owner.outOfMemory, 1);
    }
    return 0;
}

void CPartThread::Begin(std::function<void()> work)
{
    if (thread)
        WaitForSingleObject(thread, INFINITE);
    Close();
    outOfMemory = 0;
    part = std::move(work);
    thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (!thread)
        part();
}

bool CPartThread::Wait(unsigned long waitMs)
{
    if (!thread)
        return true;
    if (WaitForSingleObject(thread, waitMs) != WAIT_OBJECT_0)
        return false;
    Close();
    if (outOfMemory) {
        outOfMemory = 0;
        throw std::bad_alloc();
    }
    return true;
}

void CPartThread::Close()
{
    if (thread)
        CloseHandle(thread);
    thread = nullptr;
}
