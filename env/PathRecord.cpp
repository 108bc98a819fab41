// CFileSpec: a path record filled from a numbered location kind, and the
// operations that rebuild, search and test the path it holds.
#include "env/PathRecord.h"

#include <windows.h>
#include <shlobj.h>
#include <winspool.h>

#include <cstring>

namespace {

// Shell special folder of each location kind that names one; -1 otherwise.
int ShellFolderOf(int kind)
{
    switch (kind) {
    case LOC_DESKTOP: return CSIDL_DESKTOP;
    case LOC_FAVORITES: return CSIDL_FAVORITES;
    case LOC_APPDATA: return CSIDL_APPDATA;
    case LOC_INTERNET_CACHE: return CSIDL_INTERNET_CACHE;
    case LOC_COOKIES: return CSIDL_COOKIES;
    case LOC_FONTS: return CSIDL_FONTS;
    case LOC_HISTORY: return CSIDL_HISTORY;
    case LOC_NETHOOD: return CSIDL_NETHOOD;
    case LOC_PERSONAL: return CSIDL_PERSONAL;
    case LOC_PRINTHOOD: return CSIDL_PRINTHOOD;
    case LOC_PROGRAMS: return CSIDL_PROGRAMS;
    case LOC_RECENT: return CSIDL_RECENT;
    case LOC_SENDTO: return CSIDL_SENDTO;
    case LOC_STARTMENU: return CSIDL_STARTMENU;
    case LOC_STARTUP: return CSIDL_STARTUP;
    case LOC_ALTSTARTUP: return CSIDL_ALTSTARTUP;
    case LOC_COMMON_STARTUP: return CSIDL_COMMON_STARTUP;
    case LOC_COMMON_ALTSTARTUP: return CSIDL_COMMON_ALTSTARTUP;
    case LOC_TEMPLATES: return CSIDL_TEMPLATES;
    case LOC_PROGRAM_FILES: return CSIDL_PROGRAM_FILES;
    case LOC_PRINTERS: return CSIDL_PRINTERS;
    case LOC_COMMON_PROGRAMS: return CSIDL_COMMON_PROGRAMS;
    default: return -1;
    }
}

// Calls of the Get...Directory kind answer the length written (without the
// NUL), or the size needed when the buffer is too small, or 0 on failure.
bool Fits(DWORD length)
{
    return length > 0 && length < TEXT_SIZE;
}

bool ModuleFile(char* buffer)
{
    const DWORD length = GetModuleFileNameA(nullptr, buffer, TEXT_SIZE);
    if (!Fits(length))
        return false;
    buffer[length] = '\0';
    return true;
}

bool TempFile(char* buffer)
{
    char folder[TEXT_SIZE];
    if (!Fits(GetTempPathA(TEXT_SIZE, folder)))
        return false;
    return GetTempFileNameA(folder, "~~", 0, buffer) != 0;
}

// The spooler's directories, asked through SPOOLOPS: server NULL, level 1.
bool DriverDirectory(char* buffer, const char* environment)
{
    char environmentName[32] = {};
    if (environment)
        CopyText(environmentName, sizeof environmentName, environment);
    DWORD needed = 0;
    return GetPrinterDriverDirectoryA(nullptr, environment ? environmentName : nullptr, 1,
                                      reinterpret_cast<LPBYTE>(buffer), TEXT_SIZE, &needed) != 0;
}

bool ProcessorDirectory(char* buffer)
{
    DWORD needed = 0;
    return GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer),
                                       TEXT_SIZE, &needed) != 0;
}

// Resolves kind into buffer (TEXT_SIZE bytes). Sets addBackslash for the kinds
// whose directory gets a trailing backslash; false when nothing was resolved.
bool Resolve(int kind, char* buffer, bool& addBackslash, CFileSpec& place)
{
    addBackslash = true;
    const int csidl = ShellFolderOf(kind);
    if (csidl >= 0) {
        addBackslash = false;
        return ShellFolderPath(csidl, buffer, TEXT_SIZE) != 0;
    }
    switch (kind) {
    case LOC_MODULE_FILE:
        addBackslash = false;
        return ModuleFile(buffer);
    case LOC_MODULE_DIR: {
        char module[TEXT_SIZE];
        if (!ModuleFile(module))
            return false;
        SplitPath(module, place.drive, place.dir, nullptr, nullptr);
        JoinPath(place.path, place.drive, place.dir, nullptr, nullptr);
        std::memcpy(buffer, place.path, std::strlen(place.path) + 1);
        return true;
    }
    case LOC_WINDIR:
        return Fits(GetWindowsDirectoryA(buffer, TEXT_SIZE));
    case LOC_SYSDIR:
        return Fits(GetSystemDirectoryA(buffer, TEXT_SIZE));
    case LOC_TEMP_DIR:
        return Fits(GetTempPathA(TEXT_SIZE, buffer));
    case LOC_TEMP_FILE:
        addBackslash = false;
        return TempFile(buffer);
    case LOC_PRINTDRIVERDIR:
        return DriverDirectory(buffer, nullptr);
    case LOC_PRINTDRIVERDIR_W40:
        return DriverDirectory(buffer, "Windows 4.0");
    case LOC_PRINTPROCDIR:
    case LOC_PRINTPROCDIR_W40:
        // Both ask for the print processor directory of the machine's own
        // environment.
        return ProcessorDirectory(buffer);
    case LOC_COLORDIR:
        return GetColorDirectory(buffer, TEXT_SIZE) != 0;
    case LOC_CURRENT_DIR:
        return Fits(GetCurrentDirectoryA(TEXT_SIZE, buffer));
    default:
        return false;
    }
}

void ClearAll(CFileSpec& place)
{
    place.drive[0] = place.dir[0] = place.fname[0] = place.ext[0] = place.path[0] = '\0';
}

} // namespace

int CFileSpec::SetLocation(int kind)
{
    ClearAll(*this);
    char resolved[TEXT_SIZE] = {};
    bool addBackslash = false;
    const bool found = Resolve(kind, resolved, addBackslash, *this);
    // A failed lookup, an empty answer, or a directory with no room for its
    // backslash all leave the record empty: an empty dir tells the caller.
    resolved[TEXT_SIZE - 1] = '\0';
    if (!found || !resolved[0] || (addBackslash && !AddBackslash(resolved, TEXT_SIZE))) {
        ClearAll(*this);
        return 1;
    }
    SplitPath(resolved, drive, dir, fname, ext);
    return 1;
}

const char* CFileSpec::AppendSubdir(const char* subdir)
{
    if (!subdir || !subdir[0]) {
        JoinPath(path, drive, dir, fname, ext);
        return path;
    }
    char longer[TEXT_SIZE];
    std::memcpy(longer, dir, std::strlen(dir) + 1);
    bool fits = AddBackslash(longer, TEXT_SIZE) && std::strlen(longer) + std::strlen(subdir) < TEXT_SIZE;
    if (fits) {
        std::strcat(longer, subdir);
        fits = AddBackslash(longer, TEXT_SIZE);
    }
    char joined[TEXT_SIZE] = {};
    if (fits) {
        JoinPath(joined, drive, longer, fname, ext);
        fits = joined[0] != '\0';
    }
    // A sub directory that does not fit would name another folder.
    if (!fits) {
        ClearAll(*this);
        return path;
    }
    std::memcpy(dir, longer, std::strlen(longer) + 1);
    std::memcpy(path, joined, std::strlen(joined) + 1);
    return path;
}

int CFileSpec::Search(const char* searchPath)
{
    char found[TEXT_SIZE];
    char* filePart = nullptr;
    const DWORD length = SearchPathA(searchPath, fname, ext[0] ? ext : nullptr, TEXT_SIZE, found,
                                     &filePart);
    if (!Fits(length))
        return 0;
    std::memcpy(path, found, length + 1);
    SplitPath(path, drive, dir, fname, ext);
    return 1;
}

int CFileSpec::Exists()
{
    JoinPath(path, drive, dir, fname, ext);
    if (!path[0])
        return 0;
    HANDLE file = CreateFileA(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(file);
    return 1;
}
