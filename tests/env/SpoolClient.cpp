// spoolclient.exe: a small program that links SPOOLOPS the way drvuninst does,
// so the import-table tests can check where each function comes from. It
// uses some of SPOOLOPS' functions and, beside them, functions of the same
// system DLLs that SPOOLOPS does not offer.
#include <windows.h>
#include <winspool.h>

#include <cstdio>

int main()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) == ERROR_SUCCESS)
        RegCloseKey(key);
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_READ, nullptr, &created,
                        nullptr) == ERROR_SUCCESS)
        RegCloseKey(created);

    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    HANDLE printer = nullptr;
    char name[] = "no such printer";
    if (OpenPrinterA(name, &printer, nullptr))
        ClosePrinter(printer);
    char defaultPrinter[256];
    DWORD size = sizeof defaultPrinter;
    const BOOL hasDefault = GetDefaultPrinterA(defaultPrinter, &size);
    std::printf("printers: %lu bytes, default printer: %s\n", needed, hasDefault ? defaultPrinter : "none");
    return 0;
}
