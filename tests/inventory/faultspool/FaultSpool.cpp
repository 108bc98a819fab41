// A SPOOLOPS.dll for the inventory tests that answers like a spooler Wine
// cannot imitate: one that does not respond (error 1722), one whose filling
// enumeration fails, one that cannot give a printer's full record, and one
// that reports no printers for its first answers. Built from the real
// library's source with two of its functions renamed; everything else is the
// real forwarding. The fault comes from the variable DRV_SPOOL_FAULT:
//   rpc               every size query: needed 0, error 1722
//   enum              the filling EnumPrintersA fails (error 122)
//   getprinter:NAME   GetPrinterA level 2 fails for printer NAME (error 122)
//   emptyfirst:N      the first N size queries report no printers
//   stopped           while the "Spooler" service is stopped, every
//                     EnumPrintersA fails with 1722, as Windows' spooler
//                     does (Wine's answers from inside the calling process)
//   trace             no fault; every EnumPrintersA and GetPrinterA call is
//                     written to the standard error stream as
//                     "call <function> <flags or 0> <level> <buffer given 0|1>"
// For the printer removal tests, any of these, separated by ";":
//   jobs:N                 every printer has N pending jobs (ids 1000 up) at
//                          level 1; each SetJobA call succeeds and is written
//                          to the standard error stream as
//                          "call SetJobA <job id> <command>"
//   openprinter:NAME:ERROR OpenPrinterA of printer NAME fails with ERROR
//   openforremoval:NAME:ERROR  the same only when all access is asked for (as
//                          the printer step asks; the listing still sees it)
//   deleteprinter:NAME     DeletePrinter of printer NAME fails (error 5)
#include "tests/support/SpoolerService.h"

#include <windows.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#undef So_EnumPrintersA
#undef So_GetPrinterA
#undef So_EnumJobsA
#undef So_SetJobA
#undef So_OpenPrinterA
#undef So_DeletePrinter

extern "C" BOOL WINAPI Real_EnumPrintersA(DWORD, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
extern "C" BOOL WINAPI Real_GetPrinterA(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);
extern "C" BOOL WINAPI Real_EnumJobsA(HANDLE, DWORD, DWORD, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
extern "C" BOOL WINAPI Real_SetJobA(HANDLE, DWORD, DWORD, LPBYTE, DWORD);
extern "C" BOOL WINAPI Real_OpenPrinterA(LPSTR, LPHANDLE, LPPRINTER_DEFAULTSA);
extern "C" BOOL WINAPI Real_DeletePrinter(HANDLE);

namespace {

std::string Fault()
{
    char value[512] = {};
    const DWORD n = GetEnvironmentVariableA("DRV_SPOOL_FAULT", value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

bool Starts(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int g_sizeQueries = 0;

void Trace(const std::string& fault, const char* function, DWORD flags, DWORD level, const void* buffer)
{
    if (fault != "trace")
        return;
    char line[128];
    const int n = wsprintfA(line, "call\t%s\t%lu\t%lu\t%d\n", function, flags, level, buffer ? 1 : 0);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
}

} // namespace

extern "C" BOOL WINAPI So_EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed, LPDWORD returned)
{
    const std::string fault = Fault();
    Trace(fault, "EnumPrintersA", flags, level, buffer);
    if (fault == "stopped" && SpoolerState() == SERVICE_STOPPED) {
        *needed = 0;
        *returned = 0;
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    if (!buffer) {
        ++g_sizeQueries;
        if (fault == "rpc" ||
            (Starts(fault, "emptyfirst:") && g_sizeQueries <= std::atoi(fault.c_str() + 11))) {
            *needed = 0;
            *returned = 0;
            SetLastError(fault == "rpc" ? RPC_S_SERVER_UNAVAILABLE : ERROR_SUCCESS);
            return fault == "rpc" ? FALSE : TRUE;
        }
    } else if (fault == "enum") {
        Real_EnumPrintersA(flags, name, level, nullptr, 0, needed, returned);
        *returned = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return Real_EnumPrintersA(flags, name, level, buffer, size, needed, returned);
}

extern "C" BOOL WINAPI So_GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    const std::string fault = Fault();
    Trace(fault, "GetPrinterA", 0, level, buffer);
    if (level == 2 && Starts(fault, "getprinter:")) {
        DWORD full = 0;
        Real_GetPrinterA(printer, 2, nullptr, 0, &full);
        std::vector<BYTE> record(full ? full : 1);
        if (Real_GetPrinterA(printer, 2, record.data(), full, &full)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(record.data());
            if (info->pPrinterName && fault.compare(11, std::string::npos, info->pPrinterName) == 0) {
                *needed = full;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
        }
    }
    return Real_GetPrinterA(printer, level, buffer, size, needed);
}

namespace {

// The ";"-separated part of the fault that begins with prefix, without the
// prefix; false when there is none.
bool FaultPart(const char* prefix, std::string& rest)
{
    const std::string fault = Fault();
    std::size_t start = 0;
    while (start <= fault.size()) {
        std::size_t end = fault.find(';', start);
        if (end == std::string::npos)
            end = fault.size();
        const std::string part = fault.substr(start, end - start);
        if (Starts(part, prefix)) {
            rest = part.substr(std::strlen(prefix));
            return true;
        }
        start = end + 1;
    }
    return false;
}

void WriteError(const char* line, int length)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
}

std::string NameOfPrinter(HANDLE printer)
{
    DWORD needed = 0;
    Real_GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> record(needed ? needed : 1);
    if (!needed || !Real_GetPrinterA(printer, 2, record.data(), needed, &needed))
        return "";
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(record.data());
    return info->pPrinterName ? info->pPrinterName : "";
}

} // namespace

extern "C" BOOL WINAPI So_EnumJobsA(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer,
                                    DWORD size, LPDWORD needed, LPDWORD returned)
{
    std::string jobs;
    if (level != 1 || !FaultPart("jobs:", jobs))
        return Real_EnumJobsA(printer, firstJob, count, level, buffer, size, needed, returned);
    const DWORD pending = static_cast<DWORD>(std::atoi(jobs.c_str()));
    DWORD listed = pending > firstJob ? pending - firstJob : 0;
    if (listed > count)
        listed = count;
    *needed = listed * sizeof(JOB_INFO_1A);
    *returned = 0;
    if (!buffer || size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return listed == 0;
    }
    auto* records = reinterpret_cast<JOB_INFO_1A*>(buffer);
    for (DWORD i = 0; i < listed; ++i) {
        records[i] = JOB_INFO_1A{};
        records[i].JobId = 1000 + firstJob + i;
        records[i].Position = firstJob + i + 1;
        records[i].TotalPages = 1;
    }
    *returned = listed;
    return TRUE;
}

extern "C" BOOL WINAPI So_SetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command)
{
    std::string jobs;
    if (!FaultPart("jobs:", jobs))
        return Real_SetJobA(printer, jobId, level, job, command);
    char line[96];
    const int n = wsprintfA(line, "call\tSetJobA\t%lu\t%lu\n", jobId, command);
    WriteError(line, n);
    return TRUE;
}

extern "C" BOOL WINAPI So_OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults)
{
    std::string open;
    if (name && FaultPart("openprinter:", open)) {
        const std::size_t colon = open.rfind(':');
        if (colon != std::string::npos && open.compare(0, colon, name) == 0) {
            SetLastError(static_cast<DWORD>(std::atoi(open.c_str() + colon + 1)));
            return FALSE;
        }
    }
    if (name && defaults && defaults->DesiredAccess == PRINTER_ALL_ACCESS && FaultPart("openforremoval:", open)) {
        const std::size_t colon = open.rfind(':');
        if (colon != std::string::npos && open.compare(0, colon, name) == 0) {
            SetLastError(static_cast<DWORD>(std::atoi(open.c_str() + colon + 1)));
            return FALSE;
        }
    }
    return Real_OpenPrinterA(name, printer, defaults);
}

extern "C" BOOL WINAPI So_DeletePrinter(HANDLE printer)
{
    std::string name;
    if (FaultPart("deleteprinter:", name) && NameOfPrinter(printer) == name) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return Real_DeletePrinter(printer);
}
