// The print spooler service through the service control manager.
#include "inventory/SpoolerControl.h"

#include <windows.h>

namespace {

// An owned service control manager or service handle.
class CServiceHandle {
public:
    explicit CServiceHandle(SC_HANDLE handle = nullptr) : handle(handle) {}
    ~CServiceHandle()
    {
        if (handle)
            CloseServiceHandle(handle);
    }
    CServiceHandle(const CServiceHandle&) = delete;
    CServiceHandle& operator=(const CServiceHandle&) = delete;

    SC_HANDLE get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

private:
    SC_HANDLE handle;
};

// Opens the spooler service of this computer with full access; the manager
// handle is kept open for as long as the service handle.
struct SpoolerService {
    CServiceHandle manager{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    CServiceHandle service{manager ? OpenServiceA(manager.get(), "Spooler", SERVICE_ALL_ACCESS)
                                   : nullptr};
};

} // namespace

int StopSpooler()
{
    SpoolerService spooler;
    if (!spooler.service)
        return 0;
    SERVICE_STATUS status = {};
    return ControlService(spooler.service.get(), SERVICE_CONTROL_STOP, &status) ? 1 : 0;
}

int StartSpooler()
{
    SpoolerService spooler;
    if (!spooler.service)
        return 0;
    if (StartServiceA(spooler.service.get(), 0, nullptr))
        return 1;
    return GetLastError() == ERROR_SERVICE_ALREADY_RUNNING ? 1 : 0;
}

int CloseSpoolProcessWindow()
{
    HWND window = FindWindowA("SpoolProcessClass", nullptr);
    if (!window)
        return 0;
    SendMessageA(window, WM_CLOSE, 0, 0);
    Sleep(1000);
    return 1;
}
