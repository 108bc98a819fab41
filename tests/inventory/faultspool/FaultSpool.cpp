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
//   trace             no fault; every EnumPrintersA and GetPrinterA call is
//                     written to the standard error stream as
//                     "call <function> <flags or 0> <level> <buffer given 0|1>"
#include <windows.h>
#include <winspool.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#undef So_EnumPrintersA
#undef So_GetPrinterA

extern "C" BOOL WINAPI Real_EnumPrintersA(DWORD, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
extern "C" BOOL WINAPI Real_GetPrinterA(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);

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
