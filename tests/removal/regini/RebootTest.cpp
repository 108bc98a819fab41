// The privileged reboot for real: Wine 8 carries out ExitWindowsEx(EWX_REBOOT)
// by restarting the prefix (its pending MoveFileEx deletions run), so it runs
// only in a throwaway prefix that a script makes for it (Wine starts Unix
// programs from a Windows process). The probe first schedules the deletion
// of a marker file; without the shutdown privilege no restart is attempted
// and the marker stays; with it the prefix restarts and the marker goes.
#include "Process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Section(const std::string& output, const std::string& name)
{
    const std::string start = "--- " + name;
    std::size_t begin = output.find(start);
    if (begin == std::string::npos)
        return "";
    std::size_t end = output.find("--- ", begin + start.size());
    return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Runs the script as a Unix program. Wine hands a Unix program no pipe of a
// Windows process, so its output goes to a file under /tmp (drive Z:).
testworld::RunResult RunScript()
{
    testworld::RunResult result;
    const std::string name = "regini-reboot-" + std::to_string(GetCurrentProcessId()) + ".log";
    const std::string unixLog = "/tmp/" + name;
    const std::string windowsLog = "Z:\\tmp\\" + name;
    std::string command = std::string("/bin/bash ") + REGINI_REBOOT_SCRIPT + " " + REGINI_TOOLS_UNIX +
                          " " + REGINI_PROBE_UNIX + " " + unixLog;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        result.output = "CreateProcessA failed, error " + std::to_string(GetLastError());
        return result;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The handle of a Unix program cannot be waited for: the script's last
    // line says it is done.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 280000) {
        Sleep(500);
        std::ifstream in(windowsLog, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        result.output = text.str();
        if (result.output.find("--- end") != std::string::npos) {
            result.exitCode = result.output.find("prefix-failed") == std::string::npos ? 0 : 1;
            break;
        }
    }
    DeleteFileA(windowsLog.c_str());
    return result;
}

TEST(PrivilegedReboot, InAThrowawayPrefix)
{
    testworld::RunResult run = RunScript();
    ASSERT_EQ(run.exitCode, 0u) << run.output;

    EXPECT_NE(Section(run.output, "pending").find("pending=1"), std::string::npos) << run.output;

    // The privilege taken out of the token: enabling it fails, nothing restarts.
    const std::string refused = Section(run.output, "refused");
    EXPECT_NE(refused.find("dropped=1"), std::string::npos) << run.output;
    EXPECT_NE(refused.find("PrivilegedReboot=0"), std::string::npos) << run.output;
    EXPECT_NE(refused.find("outcome\trestart\tSeShutdownPrivilege\tfailed\t\t1300"), std::string::npos)
        << run.output;
    EXPECT_EQ(refused.find("ExitWindowsEx"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("marker-after-refused present"), std::string::npos) << run.output;

    // With the privilege: ExitWindowsEx succeeds and the prefix restarts.
    const std::string reboot = Section(run.output, "reboot");
    EXPECT_NE(reboot.find("PrivilegedReboot=1"), std::string::npos) << run.output;
    EXPECT_NE(reboot.find("outcome\trestart\tExitWindowsEx\tremoved\trestart started"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("marker-after-reboot absent"), std::string::npos) << run.output;
}

} // namespace
