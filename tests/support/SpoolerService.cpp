#include "tests/support/SpoolerService.h"

DWORD SpoolerState()
{
    DWORD state = 0;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS status = {};
    if (service && QueryServiceStatus(service, &status))
        state = status.dwCurrentState;
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return state;
}

namespace {

// A busy machine can take seconds to start or stop a service: the waits
// below give up only after this long, and return as soon as the state holds.
constexpr DWORD kServiceDeadlineMs = 30000;

bool Settled(DWORD state)
{
    return state == SERVICE_STOPPED || state == SERVICE_RUNNING;
}

// Polls until the state is the wanted one (or, with 0, until it is settled),
// or the time is up.
bool PollSpooler(DWORD wanted, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD state = SpoolerState();
        if (wanted ? state == wanted : Settled(state))
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(25);
    }
}

} // namespace

void WaitWhileSpoolerPending()
{
    PollSpooler(0, kServiceDeadlineMs);
}

bool WaitForSpooler(DWORD state)
{
    return PollSpooler(state, kServiceDeadlineMs);
}

bool BringSpoolerTo(DWORD state)
{
    // A service that has only just started may not take a stop request yet:
    // ask again a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        WaitWhileSpoolerPending();
        if (SpoolerState() == state)
            return true;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service =
            manager ? OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS) : nullptr;
        if (service) {
            SERVICE_STATUS status = {};
            if (state == SERVICE_RUNNING)
                StartServiceA(service, 0, nullptr);
            else
                ControlService(service, SERVICE_CONTROL_STOP, &status);
            CloseServiceHandle(service);
        }
        if (manager)
            CloseServiceHandle(manager);
        // The request is asked again when the state has not come in this time.
        PollSpooler(state, kServiceDeadlineMs / 5);
    }
    return SpoolerState() == state;
}

DWORD SpoolerProcessId()
{
    DWORD id = 0;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return 0;
    if (SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (QueryServiceStatusEx(spooler, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                 &needed) &&
            status.dwCurrentState == SERVICE_RUNNING)
            id = status.dwProcessId;
        CloseServiceHandle(spooler);
    }
    CloseServiceHandle(manager);
    return id;
}

void EnsureSpoolerRunning()
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return;
    if (SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_START | SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(spooler, &status) && status.dwCurrentState == SERVICE_STOPPED)
            StartServiceA(spooler, 0, nullptr);
        CloseServiceHandle(spooler);
    }
    CloseServiceHandle(manager);
}
