// Stand-in for the companion masking program, copied into the prefix as
// "VEILOR32.EXE". It writes its command line to "veilor-standin.log" in the
// temporary folder, deletes every printer that masks another (printer data
// "VeilorPrinter"), then runs until "veilor-standin.release" appears there
// (at most 60 s) and exits with code 259, the value that also means "still
// active" to GetExitCodeProcess.
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string TempFile(const char* name)
{
    char folder[MAX_PATH] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder)
        return name;
    return std::string(folder) + name;
}

void Log(const std::string& line)
{
    if (FILE* log = std::fopen(TempFile("veilor-standin.log").c_str(), "ab")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

void RemoveMaskingPrinters()
{
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &returned))
        return;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; ++i)
        names.push_back(printers[i].pPrinterName);
    for (std::string& name : names) {
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(&name[0], &printer, &defaults))
            continue;
        char masked[260] = {};
        DWORD type = 0, size = 0;
        if (GetPrinterDataA(printer, const_cast<char*>("VeilorPrinter"), &type,
                            reinterpret_cast<BYTE*>(masked), sizeof masked - 1, &size) == ERROR_SUCCESS &&
            DeletePrinter(printer))
            Log("removed\t" + name);
        ClosePrinter(printer);
    }
}

} // namespace

int main()
{
    Log(std::string("cmdline\t") + GetCommandLineA());
    RemoveMaskingPrinters();
    const std::string release = TempFile("veilor-standin.release");
    for (int i = 0; i < 3000 && GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(20);
    Log("exit");
    return 259;
}
