// SPOOLOPS.dll: each export hands its call unchanged to the Windows function
// of the same name, so callers see exactly Windows' results and error codes.
// The exported names are given by SPOOLOPS.def; the So_ names are internal.
#include <windows.h>
#include <winspool.h>

// C linkage keeps these names free of C++ mangling, so the .def file can refer to them. Nothing
// here marks a function as exported, so a new one also needs its line in that file.
#define SPOOLOPS_API extern "C"

// Windows packs the strings of the returned structures into the same buffer, so the buffer must
// outlive any use of their pointers.
SPOOLOPS_API BOOL WINAPI So_EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer,
                                          DWORD size, LPDWORD needed, LPDWORD returned)
{
    // Nothing may run between this call and the return: callers read GetLastError next, and
    // another Windows call could overwrite it. The same holds for the other BOOL forwards.
    return ::EnumPrintersA(flags, name, level, buffer, size, needed, returned);
}

// On success the caller owns the handle and must give it to So_ClosePrinter. The access asked for
// in defaults decides what later calls on that handle may do.
SPOOLOPS_API BOOL WINAPI So_OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults)
{
    return ::OpenPrinterA(name, printer, defaults);
}

SPOOLOPS_API BOOL WINAPI So_ClosePrinter(HANDLE printer)
{
    return ::ClosePrinter(printer);
}

// With too small a buffer this fails with ERROR_INSUFFICIENT_BUFFER and needed receives the byte
// count, so callers can ask with size 0 first, then allocate.
SPOOLOPS_API BOOL WINAPI So_GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed)
{
    return ::GetPrinterA(printer, level, buffer, size, needed);
}

// With level 0 the command can pause, resume or purge the printer; with other levels the buffer
// holds the matching PRINTER_INFO structure.
SPOOLOPS_API BOOL WINAPI So_SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command)
{
    return ::SetPrinterA(printer, level, buffer, command);
}

// The result is an error code, not a BOOL: 0 is success, and ERROR_MORE_DATA reports too small a
// buffer.
SPOOLOPS_API DWORD WINAPI So_GetPrinterDataA(HANDLE printer, LPSTR valueName, LPDWORD type,
                                             LPBYTE data, DWORD size, LPDWORD needed)
{
    return ::GetPrinterDataA(printer, valueName, type, data, size, needed);
}

SPOOLOPS_API BOOL WINAPI So_GetPrinterDriverA(HANDLE printer, LPSTR environment, DWORD level,
                                              LPBYTE buffer, DWORD size, LPDWORD needed)
{
    return ::GetPrinterDriverA(printer, environment, level, buffer, size, needed);
}

// firstJob is a zero-based position in the queue, whereas So_SetJobA takes a job identifier.
SPOOLOPS_API BOOL WINAPI So_EnumJobsA(HANDLE printer, DWORD firstJob, DWORD count, DWORD level,
                                      LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned)
{
    return ::EnumJobsA(printer, firstJob, count, level, buffer, size, needed, returned);
}

SPOOLOPS_API BOOL WINAPI So_SetJobA(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job,
                                    DWORD command)
{
    return ::SetJobA(printer, jobId, level, job, command);
}

// A printer with jobs left is only marked for deletion and goes once they are done. The handle
// still has to be closed.
SPOOLOPS_API BOOL WINAPI So_DeletePrinter(HANDLE printer)
{
    return ::DeletePrinter(printer);
}

SPOOLOPS_API BOOL WINAPI So_DeletePrinterConnectionA(LPSTR name)
{
    return ::DeletePrinterConnectionA(name);
}

SPOOLOPS_API BOOL WINAPI So_EnumPrinterDriversA(LPSTR server, LPSTR environment, DWORD level,
                                                LPBYTE buffer, DWORD size, LPDWORD needed,
                                                LPDWORD returned)
{
    return ::EnumPrinterDriversA(server, environment, level, buffer, size, needed, returned);
}

// This takes the driver off the server's list but leaves its files on disk.
SPOOLOPS_API BOOL WINAPI So_DeletePrinterDriverA(LPSTR server, LPSTR environment, LPSTR driverName)
{
    return ::DeletePrinterDriverA(server, environment, driverName);
}

SPOOLOPS_API BOOL WINAPI So_EnumPrintProcessorsA(LPSTR server, LPSTR environment, DWORD level,
                                                 LPBYTE buffer, DWORD size, LPDWORD needed,
                                                 LPDWORD returned)
{
    return ::EnumPrintProcessorsA(server, environment, level, buffer, size, needed, returned);
}

SPOOLOPS_API BOOL WINAPI So_DeletePrintProcessorA(LPSTR server, LPSTR environment, LPSTR name)
{
    return ::DeletePrintProcessorA(server, environment, name);
}

SPOOLOPS_API BOOL WINAPI So_DeleteMonitorA(LPSTR server, LPSTR environment, LPSTR name)
{
    return ::DeleteMonitorA(server, environment, name);
}

// The buffer receives a plain path string here, not a structure.
SPOOLOPS_API BOOL WINAPI So_GetPrinterDriverDirectoryA(LPSTR server, LPSTR environment, DWORD level,
                                                       LPBYTE buffer, DWORD size, LPDWORD needed)
{
    return ::GetPrinterDriverDirectoryA(server, environment, level, buffer, size, needed);
}

SPOOLOPS_API BOOL WINAPI So_GetPrintProcessorDirectoryA(LPSTR server, LPSTR environment,
                                                        DWORD level, LPBYTE buffer, DWORD size,
                                                        LPDWORD needed)
{
    return ::GetPrintProcessorDirectoryA(server, environment, level, buffer, size, needed);
}

SPOOLOPS_API LONG WINAPI So_RegOpenKeyA(HKEY root, LPCSTR subKey, PHKEY result)
{
    return ::RegOpenKeyA(root, subKey, result);
}

SPOOLOPS_API LONG WINAPI So_RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access,
                                          PHKEY result)
{
    return ::RegOpenKeyExA(root, subKey, options, access, result);
}

// nameSize is passed by value and counts characters. Deleting subkeys while counting index upward
// skips some, because the remaining ones move down.
SPOOLOPS_API LONG WINAPI So_RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize)
{
    return ::RegEnumKeyA(key, index, name, nameSize);
}

// nameSize and dataSize are read as capacities and overwritten with lengths, so callers must reset
// both before each call.
SPOOLOPS_API LONG WINAPI So_RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize,
                                          LPDWORD reserved, LPDWORD type, LPBYTE data,
                                          LPDWORD dataSize)
{
    return ::RegEnumValueA(key, index, name, nameSize, reserved, type, data, dataSize);
}

// Windows refuses to delete a key that still has subkeys, so callers must remove those first.
SPOOLOPS_API LONG WINAPI So_RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return ::RegDeleteKeyA(key, subKey);
}

SPOOLOPS_API LONG WINAPI So_RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    return ::RegDeleteValueA(key, valueName);
}

// For string types size must include the terminating NUL.
SPOOLOPS_API LONG WINAPI So_RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                           const BYTE* data, DWORD size)
{
    return ::RegSetValueExA(key, valueName, reserved, type, data, size);
}

SPOOLOPS_API LONG WINAPI So_RegCloseKey(HKEY key)
{
    return ::RegCloseKey(key);
}
