// A SPOOLOPS.dll for the driver tests that refuses like a spooler Wine's does
// not: Wine deletes a driver that a printer uses, deletes any monitor it
// knows, answers every print processor deletion with success, lets every
// printer be changed and always lists its printers. Built from the real
// library's source with five functions renamed; everything else forwards.
// The refusals come from the variable DRV_DRIVER_FAULT, entries separated by
// ";":
//   deletedriver:NAME     DeletePrinterDriverA of NAME fails with 3001 (in use)
//   deletemonitor:NAME    DeleteMonitorA of NAME fails with 3008 (in use)
//   deleteprocessor:NAME  DeletePrintProcessorA of NAME fails with 5
//   setprinter:NAME       SetPrinterA of printer NAME fails with 5
//   enumprinters          every EnumPrintersA fails with 1722
//   enumprinters-stopped  EnumPrintersA fails with 1722 while the "Spooler"
//                         service is stopped, as Windows' spooler does (Wine's
//                         answers from inside the calling process)
#include "tests/support/SpoolerService.h"

#include <windows.h>
#include <winspool.h>

#include <string>

#undef So_DeletePrinterDriverA
#undef So_DeleteMonitorA
#undef So_DeletePrintProcessorA
#undef So_SetPrinterA
#undef So_EnumPrintersA

extern "C" BOOL WINAPI Real_DeletePrinterDriverA(LPSTR, LPSTR, LPSTR);
extern "C" BOOL WINAPI Real_DeleteMonitorA(LPSTR, LPSTR, LPSTR);
extern "C" BOOL WINAPI Real_DeletePrintProcessorA(LPSTR, LPSTR, LPSTR);
extern "C" BOOL WINAPI Real_SetPrinterA(HANDLE, DWORD, LPBYTE, DWORD);
extern "C" BOOL WINAPI Real_EnumPrintersA(DWORD, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);

namespace {

// Whether the fault list holds "what" or "what:name" (the name compared
// without regard to case).
bool Faulty(const char* what, const char* name)
{
    char value[1024] = {};
    const DWORD n = GetEnvironmentVariableA("DRV_DRIVER_FAULT", value, sizeof value);
    if (n == 0 || n >= sizeof value)
        return false;
    const std::string wanted = name ? std::string(what) + ":" + name : std::string(what);
    std::string list = value;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (lstrcmpiA(list.substr(start, end - start).c_str(), wanted.c_str()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

BOOL Refuse(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace

extern "C" BOOL WINAPI So_DeletePrinterDriverA(LPSTR server, LPSTR environment, LPSTR name)
{
    if (name && Faulty("deletedriver", name))
        return Refuse(ERROR_PRINTER_DRIVER_IN_USE);
    return Real_DeletePrinterDriverA(server, environment, name);
}

extern "C" BOOL WINAPI So_DeleteMonitorA(LPSTR server, LPSTR environment, LPSTR name)
{
    if (name && Faulty("deletemonitor", name))
        return Refuse(ERROR_PRINT_MONITOR_IN_USE);
    return Real_DeleteMonitorA(server, environment, name);
}

extern "C" BOOL WINAPI So_DeletePrintProcessorA(LPSTR server, LPSTR environment, LPSTR name)
{
    if (name && Faulty("deleteprocessor", name))
        return Refuse(ERROR_ACCESS_DENIED);
    return Real_DeletePrintProcessorA(server, environment, name);
}

extern "C" BOOL WINAPI So_SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command)
{
    if (level == 2 && buffer) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer);
        if (info->pPrinterName && Faulty("setprinter", info->pPrinterName))
            return Refuse(ERROR_ACCESS_DENIED);
    }
    return Real_SetPrinterA(printer, level, buffer, command);
}

extern "C" BOOL WINAPI So_EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed, LPDWORD returned)
{
    if (Faulty("enumprinters", nullptr) || (Faulty("enumprinters-stopped", nullptr) && SpoolerState() == SERVICE_STOPPED)) {
        if (needed)
            *needed = 0;
        if (returned)
            *returned = 0;
        return Refuse(RPC_S_SERVER_UNAVAILABLE);
    }
    return Real_EnumPrintersA(flags, name, level, buffer, size, needed, returned);
}
