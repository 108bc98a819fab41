// Test support for prncoinst.dll under Wine: the test programs beside this
// one, child processes, throwaway folders, Wine's per-program Windows version
// and the DLL's dialogs driven from outside as a user would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace coinst_test {

// The folder of the running test program, ending in a backslash.
std::string BinDir();

// Result of a child process.
struct ProcessResult {
    bool started = false;
    bool finished = false;  // false: still running after the timeout (then killed)
    DWORD exitCode = 0;
    std::string output;     // standard output
};

// Runs `commandLine` with its standard output captured (line ends as "\n").
// currentDir: the child's current directory (empty: this process's).
ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = 60000,
                         const std::string& currentDir = std::string());

// A command-line argument in double quotes.
std::string Quoted(const std::string& text);

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char* name);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing backslash.
    const std::string& path() const { return path_; }
    // A sub-folder created on demand; its path without a trailing backslash.
    std::string Sub(const std::string& name) const;

private:
    std::string path_;
};

void RemoveTree(const std::string& path);
bool FileExists(const std::string& path);
std::string ReadFileText(const std::string& path);

// A per-program setting of Wine (HKCU\Software\Wine\AppDefaults\<exe>, or
// its sub-key `subKey`): the program's key is removed again when the object
// ends. Wine reads these settings when the program starts.
class WineProgramSetting {
public:
    WineProgramSetting(const char* exeName, const char* subKey, const char* value,
                       const char* data);
    ~WineProgramSetting();
    WineProgramSetting(const WineProgramSetting&) = delete;
    WineProgramSetting& operator=(const WineProgramSetting&) = delete;

private:
    std::string programKey_;
};

// The Windows version Wine reports to one program ("Version": winxp, win7...).
class WineVersionSetting : public WineProgramSetting {
public:
    WineVersionSetting(const char* exeName, const char* version)
        : WineProgramSetting(exeName, nullptr, "Version", version) {}
};

// A library that one program cannot load (its DLL override set to disabled).
class WineDisabledDll : public WineProgramSetting {
public:
    WineDisabledDll(const char* exeName, const char* dllName)
        : WineProgramSetting(exeName, "DllOverrides", dllName, "") {}
};

// Top-level dialogs ("#32770") that are visible and carry this caption.
std::vector<HWND> FindDialogs(const std::string& caption);
// Waits for exactly such a dialog; nullptr after the timeout.
HWND WaitForDialog(const std::string& caption, DWORD timeoutMs = 30000);
// Waits until no such dialog is left.
bool WaitForNoDialog(const std::string& caption, DWORD timeoutMs = 30000);

// Texts as a user reads them (WM_GETTEXT, works across processes).
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
// Presses a button (BM_CLICK) / closes a window (WM_CLOSE).
void ClickButton(HWND dialog, int id);
void CloseDialog(HWND window);

// A vendor setup export of the co-installer.
using VendorSetupFn = int(WINAPI*)(HWND, HINSTANCE, LPSTR, int);

// The co-installer (or its built-in-text build) loaded into this process.
class CoInstallerLibrary {
public:
    explicit CoInstallerLibrary(const char* fileName);
    ~CoInstallerLibrary();
    CoInstallerLibrary(const CoInstallerLibrary&) = delete;
    CoInstallerLibrary& operator=(const CoInstallerLibrary&) = delete;

    HMODULE module() const { return module_; }
    VendorSetupFn Vendor(const char* exportName) const;

private:
    HMODULE module_;
};

// A vendor setup export running on a thread of its own, so that the test
// can answer its dialogs. A call still running at the end has its dialogs
// closed and is waited for.
class ExportCall {
public:
    ExportCall(VendorSetupFn function, const char* printerName);
    ~ExportCall();
    ExportCall(const ExportCall&) = delete;
    ExportCall& operator=(const ExportCall&) = delete;

    // True when the call returned within the time; its result in `result`.
    bool Wait(DWORD timeoutMs, int& result);

private:
    static DWORD WINAPI Run(void* self);

    VendorSetupFn function_;
    std::string printerName_;
    int result_ = -1;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};

// Number of running processes with this file name (ignoring case).
int CountProcesses(const char* exeName);

// Text in the process's ANSI code page from UTF-16.
std::string Ansi(const wchar_t* text);

} // namespace coinst_test
