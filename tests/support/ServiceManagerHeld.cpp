#include "tests/support/ServiceManagerHeld.h"

#include "Process.h"

#include <tlhelp32.h>

CServiceManagerHeld::CServiceManagerHeld()
{
    std::vector<DWORD> processes;
    if (!testworld::ProcessIdsNamed("services.exe", processes) || processes.size() != 1)
        return;
    const DWORD process = processes[0];
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    held = true;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread || SuspendThread(thread) == static_cast<DWORD>(-1)) {
            held = false;
            if (thread)
                CloseHandle(thread);
            continue;
        }
        threads.push_back(thread);
    }
    CloseHandle(snapshot);
    held = held && !threads.empty();
}

void CServiceManagerHeld::Release()
{
    for (HANDLE thread : threads) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
    threads.clear();
}
