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

// The program's key under HKLM, the parent of the record's key.
constexpr char PROGRAM_KEY[] = "SOFTWARE\\drvuninst";
constexpr char HOLD_VALUE[] = "ProcessId";

void RecordHold()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, SPOOLER_HOLD_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD id = GetCurrentProcessId();
    RegSetValueExA(key, HOLD_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), sizeof id);
    RegFlushKey(key);
    RegCloseKey(key);
}

// The record's key goes, and the program's key with it when nothing else is
// in it: a run leaves nothing of its own behind.
void ClearHold()
{
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, SPOOLER_HOLD_KEY) != ERROR_SUCCESS)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PROGRAM_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 1, values = 1;
    const bool empty = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    RegCloseKey(key);
    if (empty)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, PROGRAM_KEY);
}

} // namespace

const char* const SPOOLER_HOLD_KEY = "SOFTWARE\\drvuninst\\SpoolerHeld";

DWORD SpoolerHeldStoppedBy()
{
    DWORD id = 0;
    DWORD size = sizeof id;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SPOOLER_HOLD_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    const LONG read = RegQueryValueExA(key, HOLD_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&id), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof id ? id : 0;
}

bool SpoolerStopped()
{
    SpoolerService spooler;
    SERVICE_STATUS status = {};
    return spooler.service && QueryServiceStatus(spooler.service.get(), &status) &&
           status.dwCurrentState == SERVICE_STOPPED;
}

int StopSpooler()
{
    SpoolerService spooler;
    if (!spooler.service)
        return 0;
    // Recorded first: a run ended right after the request still leaves it.
    RecordHold();
    SERVICE_STATUS status = {};
    if (ControlService(spooler.service.get(), SERVICE_CONTROL_STOP, &status))
        return 1;
    const DWORD error = GetLastError();
    if (SpoolerHeldStoppedBy() == GetCurrentProcessId())
        ClearHold();
    SetLastError(error);
    return 0;
}

int StartSpooler()
{
    SpoolerService spooler;
    if (!spooler.service)
        return 0;
    const bool started = StartServiceA(spooler.service.get(), 0, nullptr) ||
                         GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
    if (!started)
        return 0;
    if (SpoolerHeldStoppedBy())
        ClearHold();
    return 1;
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
