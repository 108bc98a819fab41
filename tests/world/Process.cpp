#include "Process.h"

#include "TestWorld.h"

#include <tlhelp32.h>

#include <cstring>

namespace testworld {

namespace {

DWORD WINAPI ReadAll(void* parameter)
{
    auto* self = static_cast<std::pair<HANDLE, std::string*>*>(parameter);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(self->first, buffer, sizeof buffer, &got, nullptr) && got > 0)
        self->second->append(buffer, got);
    return 0;
}

// Sets the variables in this process for the child to inherit; the old values
// are put back by the destructor.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::string>& variables)
    {
        for (const std::string& v : variables) {
            const std::size_t eq = v.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string name = v.substr(0, eq);
            char old[4096];
            const DWORD n = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
            saved.push_back({name, n > 0 && n < sizeof old ? std::string(old) : std::string(), n > 0});
            SetEnvironmentVariableA(name.c_str(), v.c_str() + eq + 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (const Saved& s : saved)
            SetEnvironmentVariableA(s.name.c_str(), s.had ? s.value.c_str() : nullptr);
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved;
};

} // namespace

BOOL StartProcess(const char* application, char* commandLine, BOOL inheritHandles, DWORD flags,
                  STARTUPINFOA& startup, PROCESS_INFORMATION& info)
{
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessA(application, commandLine, nullptr, nullptr, inheritHandles, flags, nullptr, nullptr,
                                 &startup, &info);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    return started;
}

bool ProcessIdsNamed(const char* exeName, std::vector<DWORD>& ids)
{
    ids.clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exeName) == 0)
            ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return true;
}

STARTUPINFOA StartupWithOutput(HANDLE output, HANDLE error)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = error;
    return startup;
}

RunningProgram::~RunningProgram()
{
    if (process) {
        TerminateProcess(process, 1);
        RunResult ignored;
        Finish(ignored, 5000);
    }
}

bool RunningProgram::Start(const std::string& commandLine, const std::vector<std::string>& environment)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outputWrite = nullptr;
    if (!CreatePipe(&outputRead, &outputWrite, &inherit, 0))
        return false;
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = testworld::StartupWithOutput(outputWrite, outputWrite);
    PROCESS_INFORMATION info = {};
    std::string line = commandLine;
    BOOL ok;
    {
        ScopedEnvironment scoped(environment);
        ok = StartProcess(nullptr, &line[0], TRUE, CREATE_NO_WINDOW, startup, info);
    }
    CloseHandle(outputWrite);
    if (!ok) {
        CloseHandle(outputRead);
        outputRead = nullptr;
        return false;
    }
    CloseHandle(info.hThread);
    process = info.hProcess;
    processId = info.dwProcessId;
    started = GetTickCount();
    readerArgs = {outputRead, &collected};
    reader = CreateThread(nullptr, 0, ReadAll, &readerArgs, 0, nullptr);
    return true;
}

bool RunningProgram::Finish(RunResult& result, DWORD timeoutMs)
{
    if (!process)
        return false;
    bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    result.elapsedMs = GetTickCount() - started;
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process, &code);
    result.exitCode = ended ? code : static_cast<DWORD>(-1);
    if (reader) {
        WaitForSingleObject(reader, 5000);
        CloseHandle(reader);
        reader = nullptr;
    }
    CloseHandle(outputRead);
    outputRead = nullptr;
    CloseHandle(process);
    process = nullptr;
    result.output = collected;
    return ended;
}

RunResult RunProgram(const std::string& commandLine, DWORD timeoutMs,
                     const std::vector<std::string>& environment)
{
    RunResult result;
    RunningProgram program;
    if (program.Start(commandLine, environment))
        program.Finish(result, timeoutMs);
    return result;
}

namespace {

struct FindArgs {
    DWORD processId;
    const char* windowClass;
    const std::string* title;
    HWND found;
};

BOOL CALLBACK FindEach(HWND window, LPARAM parameter)
{
    auto* args = reinterpret_cast<FindArgs*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A dialog is shown only once it has set up its controls (WM_INITDIALOG):
    // before that its caption may already be there while its texts and icon
    // are not. Only a shown window is one a user can look at.
    if (owner != args->processId || !IsWindowVisible(window))
        return TRUE;
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, args->windowClass) != 0)
        return TRUE;
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    if (*args->title != text)
        return TRUE;
    args->found = window;
    return FALSE;
}

struct ChildArgs {
    const char* windowClass;
    std::vector<std::string>* texts;
};

BOOL CALLBACK ChildEach(HWND window, LPARAM parameter)
{
    auto* args = reinterpret_cast<ChildArgs*>(parameter);
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, args->windowClass) == 0) {
        char text[4096] = {};
        // WM_GETTEXT works across processes; GetWindowText would not.
        SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 2000, nullptr);
        args->texts->push_back(text);
    }
    return TRUE;
}

} // namespace

HWND FindProcessWindow(DWORD processId, const char* windowClass, const std::string& title)
{
    FindArgs args = {processId, windowClass, &title, nullptr};
    EnumWindows(FindEach, reinterpret_cast<LPARAM>(&args));
    return args.found;
}

std::vector<std::string> ChildTexts(HWND window, const char* windowClass)
{
    std::vector<std::string> texts;
    ChildArgs args = {windowClass, &texts};
    EnumChildWindows(window, ChildEach, reinterpret_cast<LPARAM>(&args));
    return texts;
}

std::string BinPath(const std::string& fileName)
{
    return TestWorld::ProgramDirectory() + fileName;
}

} // namespace testworld
