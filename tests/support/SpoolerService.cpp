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

void WaitWhileSpoolerPending()
{
    for (int i = 0; i < 200; ++i) {
        DWORD state = SpoolerState();
        if (state == SERVICE_STOPPED || state == SERVICE_RUNNING)
            return;
        Sleep(25);
    }
}

bool WaitForSpooler(DWORD state)
{
    for (int i = 0; i < 200; ++i) {
        if (SpoolerState() == state)
            return true;
        Sleep(25);
    }
    return false;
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
        for (int i = 0; i < 40 && SpoolerState() != state; ++i)
            Sleep(25);
    }
    return SpoolerState() == state;
}
