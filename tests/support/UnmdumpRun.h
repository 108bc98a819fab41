// Running the real unmdump.exe from a test: its exit code, standard output
// and standard error.
#pragma once

#include "TempFolder.h"

#include <windows.h>

#include <string>

struct RunResult {
    DWORD exitCode = 0xFFFFFFFF; // stays so when the program could not be started
    DWORD startError = 0;        // GetLastError of the last failed CreateProcessA
    std::string out;
    std::string err;
};

inline std::string ModuleFolder()
{
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string path = buffer;
    return path.substr(0, path.rfind('\\') + 1);
}

inline std::string DefaultExe()
{
    return ModuleFolder() + "unmdump.exe";
}

// Runs exe with the arguments (already quoted as needed), standard output
// and standard error into files of the folder.
inline RunResult RunUnmdump(TempFolder& folder, const std::string& arguments, const std::string& exe = DefaultExe())
{
    static int n = 0;
    const std::string outPath = folder.Track("out" + std::to_string(++n) + ".txt");
    const std::string errPath = folder.Track("err" + std::to_string(n) + ".txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + exe + "\" " + arguments;
    RunResult result;
    // A start can fail for a moment on a loaded machine; it is tried again
    // before the run counts as failed.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process) != FALSE;
        if (!started) {
            result.startError = GetLastError();
            Sleep(500);
        }
    }
    if (started) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    result.out = TempFolder::Read(outPath);
    result.err = TempFolder::Read(errPath);
    if (!started)
        result.err = "unmdump.exe could not be started: error " + std::to_string(result.startError);
    return result;
}

// A text in code page 932, as scripts hold it.
inline std::string Ansi(const wchar_t* text)
{
    char buffer[1024] = {};
    WideCharToMultiByte(932, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

inline std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Under Wine the first program of the prefix that needs the desktop starts
// the desktop process and hands it its standard error, which that process
// keeps: a file given to unmdump as standard error could not be deleted
// afterwards. Start the desktop from the test, with standard error on NUL.
inline void StartDesktopDetached()
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    HANDLE old = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, nul);
    GetDesktopWindow();
    SetStdHandle(STD_ERROR_HANDLE, old);
    CloseHandle(nul);
}
