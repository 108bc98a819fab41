// Helpers shared by the environment tests: the test programs' folder, child
// processes with captured output, the probe's "key=value" report.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// The folder of the running test program, with a trailing backslash; every
// built binary lies there.
std::string BinDir();

struct ChildRun {
    bool started = false;
    DWORD error = 0; // GetLastError when not started
    DWORD exitCode = 0;
    std::string output; // standard output
};

// Runs a command line with standard output captured. A token starts it as
// that token's user (CreateProcessAsUserA); an environment block replaces
// the environment.
ChildRun RunCaptured(const std::string& commandLine, HANDLE token = nullptr,
                     const std::string* environment = nullptr);

// "key=value" lines into a map.
std::map<std::string, std::string> ParseReport(const std::string& output);

// The current environment block with name set to value (or removed for an
// empty value), as CreateProcess takes it.
std::string EnvironmentWith(const std::string& name, const std::string& value);

// Whether the tests run under Wine (which offers per-program Windows version
// settings and takes the ANSI code page from the Unix locale).
bool RunningUnderWine();

// The 26 spooler and registry functions of SPOOLOPS.dll.
const std::vector<std::string>& SpoolOpsFunctions();

// An owned registry key.
class CTestKey {
public:
    CTestKey() = default;
    ~CTestKey()
    {
        if (key)
            RegCloseKey(key);
    }
    CTestKey(const CTestKey&) = delete;
    CTestKey& operator=(const CTestKey&) = delete;
    HKEY key = nullptr;
};

// Deletes a key with everything below it (advapi32's own calls).
void DeleteTree(HKEY root, const std::string& subKey);
