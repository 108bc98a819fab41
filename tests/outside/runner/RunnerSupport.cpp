#include "RunnerSupport.h"

#include "Process.h"
#include "ProgramRun.h"
#include "ReportSchema.h"
#include "TestWorld.h"

#include <sddl.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace runnertest {

using Json = nlohmann::json;

Json ReadReport(const std::string& path)
{
    const Json report = drive::ReadJson(path);
    if (report.is_object()) {
        const std::string errors = drive::ReportSchemaErrors(report);
        EXPECT_EQ("", errors) << path << " does not follow docs/report.schema.json";
    }
    return report;
}

namespace {

int closeRequests = 0;

// Output files the test can delete while a process the run started (the
// console host) still holds the handle it inherited.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

LRESULT CALLBACK CompanionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ++closeRequests;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HANDLE DuplicableProcessToken()
{
    HANDLE process = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY, &process);
    return process;
}

} // namespace

void RunnerFixture::SetUp()
{
    RemovalFixture::SetUp();
    sys = testworld::TestWorld::PlacePath(testworld::Place::SystemDir);
    driverDir = testworld::TestWorld::PlacePath(testworld::Place::DriverDir);
    ASSERT_FALSE(sys.empty() || driverDir.empty());
}

CCompanionWindow::CCompanionWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CompanionProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    window = CreateWindowExA(0, kClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    closeRequests = 0;
}

CCompanionWindow::~CCompanionWindow()
{
    if (window)
        DestroyWindow(window);
    UnregisterClassA(kClass, GetModuleHandleA(nullptr));
}

int CCompanionWindow::Closes() const
{
    return closeRequests;
}

CRestrictedToken CRestrictedToken::WithoutGroup(const char* sidText)
{
    CRestrictedToken made;
    PSID sid = nullptr;
    HANDLE process = DuplicableProcessToken();
    if (process && ConvertStringSidToSidA(sidText, &sid)) {
        SID_AND_ATTRIBUTES disable = {sid, 0};
        CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &made.token);
        LocalFree(sid);
    }
    if (process)
        CloseHandle(process);
    return made;
}

CRestrictedToken CRestrictedToken::WithoutPrivilege(const char* privilege)
{
    CRestrictedToken made;
    HANDLE process = DuplicableProcessToken();
    LUID_AND_ATTRIBUTES remove = {};
    if (process && LookupPrivilegeValueA(nullptr, privilege, &remove.Luid))
        CreateRestrictedToken(process, 0, 0, nullptr, 1, &remove, 0, nullptr, &made.token);
    if (process)
        CloseHandle(process);
    return made;
}

CRestrictedToken::CRestrictedToken(CRestrictedToken&& other) noexcept : token(other.token)
{
    other.token = nullptr;
}

CRestrictedToken::~CRestrictedToken()
{
    if (token)
        CloseHandle(token);
}

bool CRestrictedToken::Holds(const char* privilege) const
{
    LUID luid;
    DWORD length = 0;
    if (!token || !LookupPrivilegeValueA(nullptr, privilege, &luid))
        return true;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &length);
    std::vector<void*> storage(length / sizeof(void*) + 1);
    if (!GetTokenInformation(token, TokenPrivileges, storage.data(),
                             static_cast<DWORD>(storage.size() * sizeof(void*)), &length))
        return true;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(storage.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
        if (privileges->Privileges[i].Luid.LowPart == luid.LowPart &&
            privileges->Privileges[i].Luid.HighPart == luid.HighPart)
            return true;
    return false;
}

namespace {

// A program started by start (given the start-up information; false when it
// did not start), its output collected as RunAsToken says.
TokenRun RunStarted(const std::function<BOOL(STARTUPINFOA&, PROCESS_INFORMATION&)>& start, const char* how,
                    DWORD timeoutMs)
{
    TokenRun run;
    const std::string folder = testworld::TestWorld::TempDirectory();
    const std::string outPath = folder + "runner-token-out.txt";
    const std::string errPath = folder + "runner-token-err.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, kShareAll, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, kShareAll, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = testworld::StartupWithOutput(out, err);
    PROCESS_INFORMATION process = {};
    if (start(startup, process)) {
        CloseHandle(process.hThread);
        const DWORD start = GetTickCount();
        bool ended = false;
        while (!(ended = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) &&
               GetTickCount() - start < timeoutMs) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        if (!ended) {
            run.failure = "the program did not end in time";
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
    } else {
        run.failure = std::string(how) + " failed: " + std::to_string(GetLastError());
    }
    CloseHandle(out);
    CloseHandle(err);
    run.out = testworld::FileText(outPath);
    run.err = testworld::FileText(errPath);
    // A report on standard output follows the guide's schema too.
    const Json report = Json::parse(run.out, nullptr, false);
    if (!report.is_discarded() && report.is_object() && run.failure.empty()) {
        const std::string errors = drive::ReportSchemaErrors(report);
        if (!errors.empty())
            run.failure = "the report does not follow docs/report.schema.json:\n" + errors;
    }
    // Gone before the caller looks at the prefix: a test that compares the
    // prefix before and after the run must not see the run's own output.
    if (!testworld::DeleteAndWaitUntilGone(outPath) || !testworld::DeleteAndWaitUntilGone(errPath))
        run.failure = "the run's output files were still there 10 s after it ended";
    return run;
}

} // namespace

TokenRun RunAsToken(HANDLE token, const std::string& commandLine, DWORD timeoutMs)
{
    std::string line = commandLine;
    return RunStarted(
        [&](STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
            return token ? CreateProcessAsUserA(token, nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                                nullptr, nullptr, &startup, &process)
                         : testworld::StartProcess(nullptr, &line[0], TRUE, CREATE_NO_WINDOW, startup, process);
        },
        token ? "CreateProcessAsUserA" : "CreateProcessA", timeoutMs);
}

TokenRun RunUtf8Line(const std::string& utf8CommandLine, DWORD timeoutMs)
{
    std::wstring line(utf8CommandLine.size() + 1, L'\0');
    line.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8CommandLine.c_str(), -1, &line[0],
                                                             static_cast<int>(line.size()))));
    return RunStarted(
        [&](STARTUPINFOA& ansi, PROCESS_INFORMATION& process) {
            STARTUPINFOW startup = {};
            startup.cb = sizeof startup;
            startup.dwFlags = ansi.dwFlags;
            startup.hStdInput = ansi.hStdInput;
            startup.hStdOutput = ansi.hStdOutput;
            startup.hStdError = ansi.hStdError;
            return CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &process);
        },
        "CreateProcessW", timeoutMs);
}

} // namespace runnertest
