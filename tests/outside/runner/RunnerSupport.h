// What the runner's tests set up beside the fixture: the removal fixture
// with the system and driver folders, a window of the companion status
// program that counts what the runner tells it, restricted tokens as Wine
// makes them, and a run of the runner under such a token.
#pragma once

#include "tests/support/FilesTestSupport.h"

#include <nlohmann/json.hpp>
#include <windows.h>

#include <string>

namespace runnertest {

// The removal fixture with the system directory and the driver directory of
// this machine (both with a trailing backslash) named.
class RunnerFixture : public filestest::RemovalFixture {
protected:
    void SetUp() override;

    std::string sys, driverDir;
};

// A window of the companion status program in this process, which a run
// that changes the machine asks to close; it only counts the requests. The
// test's thread must dispatch messages while the runner runs (the fixture's
// runs do).
class CCompanionWindow {
public:
    CCompanionWindow();
    ~CCompanionWindow();
    CCompanionWindow(const CCompanionWindow&) = delete;
    CCompanionWindow& operator=(const CCompanionWindow&) = delete;

    // WM_CLOSE requests since the window was made.
    int Closes() const;

    static constexpr const char* kClass = "SdStatusWindowClass02";
    HWND window = nullptr;
};

// This process's token with one group for deny checks only (the
// Administrators group of an administrator without elevation, the
// INTERACTIVE group of an account that is not logged on interactively), or
// without one privilege.
class CRestrictedToken {
public:
    static CRestrictedToken WithoutGroup(const char* sidText);
    static CRestrictedToken WithoutPrivilege(const char* privilege);
    CRestrictedToken(CRestrictedToken&& other) noexcept;
    CRestrictedToken(const CRestrictedToken&) = delete;
    CRestrictedToken& operator=(const CRestrictedToken&) = delete;
    ~CRestrictedToken();

    // Whether the token holds the privilege at all (true when it cannot tell).
    bool Holds(const char* privilege) const;

    HANDLE token = nullptr;

private:
    CRestrictedToken() = default;
};

// A program started under a token (this process's own for nullptr),
// standard output and error each in a file of its own, this thread's
// messages dispatched while it runs.
struct TokenRun {
    DWORD exitCode = static_cast<DWORD>(-1);
    std::string out;
    std::string err;
    std::string failure; // "" when it started and ended in time
};
TokenRun RunAsToken(HANDLE token, const std::string& commandLine, DWORD timeoutMs);
// The same for a command line given in UTF-8 (names the ANSI code page
// cannot hold), started by CreateProcessW under this process's token.
TokenRun RunUtf8Line(const std::string& utf8CommandLine, DWORD timeoutMs);

// A report file of the runner parsed (null when it is none), checked against
// docs/report.schema.json: a report that does not follow it fails the test.
nlohmann::json ReadReport(const std::string& path);

} // namespace runnertest
