/*
 * Runs a program with its standard output sent through a pipe and turns the collected text into a
 * key and value map. RunCaptured starts the child, drains the pipe until the write side closes,
 * then waits for the exit code; ParseReport splits the text it returns. EnvironmentWith builds a
 * changed copy of the caller's environment block that can be passed to RunCaptured. The rest finds
 * the test folder, detects Wine, lists function names and removes registry trees.
 */
#include "EnvTestSupport.h"

#include <cstring>

std::string BinDir()
{
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string dir(module, length);
    // With no backslash found, npos + 1 wraps to 0 and the result is an empty string.
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

namespace {

class CHandle {
public:
    ~CHandle() { Close(); }
    void Close()
    {
        // CreateFileA reports failure as INVALID_HANDLE_VALUE and CreatePipe leaves null, so both
        // count as nothing to close. Clearing the handle lets the destructor run after an explicit
        // Close.
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = nullptr;
    }
    HANDLE handle = nullptr;
};

} // namespace

ChildRun RunCaptured(const std::string& commandLine, HANDLE token, const std::string* environment)
{
    ChildRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    CHandle readEnd, writeEnd, nul;
    if (!CreatePipe(&readEnd.handle, &writeEnd.handle, &inherit, 0)) {
        run.error = GetLastError();
        return run;
    }
    // The child inherits handles, so the parent's read end is taken out of the inheritance.
    SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0);
    nul.handle = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.handle;
    startup.hStdOutput = writeEnd.handle;
    startup.hStdError = nul.handle;
    PROCESS_INFORMATION process = {};
    // The wide call: it takes program paths longer than MAX_PATH.
    std::wstring line(commandLine.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, commandLine.c_str(), -1, &line[0],
                                      static_cast<int>(line.size()));
    // The count n includes the terminating null, because the input length was given as -1.
    line.resize(n > 0 ? static_cast<std::size_t>(n) : 1);
    // The creation flags are 0, so CreateProcess reads this block as ANSI text, the form
    // EnvironmentWith builds.
    void* block = environment ? const_cast<char*>(environment->c_str()) : nullptr;
    const BOOL started =
        token ? CreateProcessAsUserW(token, nullptr, &line[0], nullptr, nullptr, TRUE, 0, block,
                                     nullptr, &startup, &process)
              : CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, block, nullptr,
                               &startup, &process);
    if (!started) {
        run.error = GetLastError();
        return run;
    }
    run.started = true;
    // The parent's copy of the write end must go before reading, or ReadFile would keep waiting
    // after the child has exited.
    writeEnd.Close();
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.handle, chunk, sizeof chunk, &got, nullptr) && got)
        run.output.append(chunk, got);
    // Waiting comes after draining: a child that fills the pipe blocks until someone reads.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

std::map<std::string, std::string> ParseReport(const std::string& output)
{
    std::map<std::string, std::string> report;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". Lines without
        // one are dropped, and a repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            report[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return report;
}

std::string EnvironmentWith(const std::string& name, const std::string& value)
{
    std::string block;
    char* strings = GetEnvironmentStringsA();
    // The '=' belongs to the prefix so that replacing TMP leaves a variable such as TMPDIR alone.
    const std::string prefix = name + "=";
    for (const char* p = strings; *p; p += std::strlen(p) + 1) {
        if (_strnicmp(p, prefix.c_str(), prefix.size()) != 0)
            block.append(p, std::strlen(p) + 1);
    }
    FreeEnvironmentStringsA(strings);
    if (!value.empty())
        block += prefix + value + '\0';
    // This second null ends the block; each entry already carries its own.
    block += '\0';
    return block;
}

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const std::vector<std::string>& SpoolOpsFunctions()
{
    static const std::vector<std::string> names = {
        "EnumPrintersA",        "OpenPrinterA",
        "ClosePrinter",         "GetPrinterA",
        "SetPrinterA",          "GetPrinterDataA",
        "GetPrinterDriverA",    "EnumJobsA",
        "SetJobA",              "DeletePrinter",
        "DeletePrinterConnectionA", "EnumPrinterDriversA",
        "DeletePrinterDriverA", "EnumPrintProcessorsA",
        "DeletePrintProcessorA", "DeleteMonitorA",
        "GetPrinterDriverDirectoryA", "GetPrintProcessorDirectoryA",
        "RegOpenKeyA",          "RegOpenKeyExA",
        "RegEnumKeyA",          "RegEnumValueA",
        "RegDeleteKeyA",        "RegDeleteValueA",
        "RegSetValueExA",       "RegCloseKey",
    };
    return names;
}

void DeleteTree(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    char child[256];
    // The index stays 0 because deleting a child moves the next one into its place. Children go
    // first, since RegDeleteKeyA refuses a key that has subkeys.
    while (RegEnumKeyA(key, 0, child, sizeof child) == ERROR_SUCCESS)
        DeleteTree(key, child);
    RegCloseKey(key);
    RegDeleteKeyA(root, subKey.c_str());
}
