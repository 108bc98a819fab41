// Running a program of the build as a user would, and reading what it printed.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testworld {

struct RunResult {
    DWORD exitCode = static_cast<DWORD>(-1); // -1: did not start or did not end in time
    std::string output;                      // stdout and stderr, ANSI code page
    DWORD elapsedMs = 0;
};

// Starts commandLine (program path first, quoted as needed), waits up to
// timeoutMs and collects its output. Variables in environment ("NAME=value")
// are set for the child only.
RunResult RunProgram(const std::string& commandLine, DWORD timeoutMs = 60000,
                     const std::vector<std::string>& environment = {});

// CreateProcessA as the tests call it, tried again (three times in all)
// when Wine ends the new process during its start-up before it runs any of
// its code (error 1359, seen on a loaded machine). application may be null;
// commandLine is the writable text CreateProcessA wants.
BOOL StartProcess(const char* application, char* commandLine, BOOL inheritHandles, DWORD flags,
                  STARTUPINFOA& startup, PROCESS_INFORMATION& info);

// The ids of the running processes whose program file is exeName (compared
// without case); false when the processes cannot be listed.
bool ProcessIdsNamed(const char* exeName, std::vector<DWORD>& ids);

// Start-up information for CreateProcess that hands the child this
// process's standard input and the given (inheritable) handles as its
// standard output and standard error.
STARTUPINFOA StartupWithOutput(HANDLE output, HANDLE error);

// A program that keeps running while the test drives its windows.
class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();

    bool Start(const std::string& commandLine, const std::vector<std::string>& environment = {});
    DWORD ProcessId() const { return processId; }
    bool Running() const { return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
    DWORD ElapsedMs() const { return GetTickCount() - started; }
    // Waits for the end and collects the output; false on timeout (the
    // program is then ended).
    bool Finish(RunResult& result, DWORD timeoutMs = 60000);

private:
    HANDLE process = nullptr;
    HANDLE outputRead = nullptr;
    DWORD processId = 0;
    DWORD started = 0;
    std::string collected;
    HANDLE reader = nullptr;
    std::pair<HANDLE, std::string*> readerArgs; // the output pipe and where it goes
};

// The shown top-level window of a process with that class and exact title;
// nullptr when there is none (a window still being set up is not shown yet).
HWND FindProcessWindow(DWORD processId, const char* windowClass, const std::string& title);

// The texts of a window's child controls of one class, in z order.
std::vector<std::string> ChildTexts(HWND window, const char* windowClass);

// Full path of a program in the build's bin folder (the folder of the test).
std::string BinPath(const std::string& fileName);

} // namespace testworld
