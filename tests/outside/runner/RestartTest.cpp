// drvuninstc.exe --restart for real: Wine 8 carries out the privileged
// reboot by restarting the prefix, so it runs in a throwaway prefix that a
// script makes for it (Wine starts Unix programs from a Windows process). A
// file held open by another process can only be scheduled for deletion: the
// runner writes its report (exit code 1641) and restarts the machine.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Section(const std::string& output, const std::string& name)
{
    const std::string start = "--- " + name + "\n";
    const std::size_t begin = output.find(start);
    if (begin == std::string::npos)
        return "";
    const std::size_t end = output.find("--- ", begin + start.size());
    return output.substr(begin + start.size(),
                         end == std::string::npos ? std::string::npos : end - begin - start.size());
}

// Runs the script as a Unix program; its output goes to a file under /tmp
// (drive Z:), whose last line says the run is over.
std::string RunScript()
{
    const std::string name = "runner-restart-" + std::to_string(GetCurrentProcessId()) + ".log";
    const std::string unixLog = "/tmp/" + name;
    const std::string windowsLog = "Z:\\tmp\\" + name;
    std::string command = std::string("/bin/bash ") + RUNNER_RESTART_SCRIPT + " " + RUNNER_TOOLS_UNIX +
                          " " + RUNNER_BIN_UNIX + " " + unixLog;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return "CreateProcessA failed, error " + std::to_string(GetLastError());
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    std::string output;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 280000) {
        Sleep(500);
        std::ifstream in(windowsLog, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        output = text.str();
        if (output.find("--- end") != std::string::npos)
            break;
    }
    DeleteFileA(windowsLog.c_str());
    return output;
}

TEST(RunnerRestart, ARestartThatIsNeededIsStartedAfterTheReportIsWritten)
{
    const std::string output = RunScript();
    ASSERT_NE(output.find("--- end"), std::string::npos) << output;
    ASSERT_EQ(output.find("prefix-failed"), std::string::npos) << output;
    const std::string run = Section(output, "run");
    // The report was written before the restart began, and says so.
    EXPECT_NE(run.find("\"exitCode\": 1641"), std::string::npos) << output;
    EXPECT_NE(run.find("\"result\": \"restart started\""), std::string::npos) << output;
    EXPECT_NE(run.find("\"restartNeeded\": true"), std::string::npos) << output;
    EXPECT_NE(run.find("\"outcome\": \"deferred\""), std::string::npos) << output;
    // The prefix restarted: the spooler's process is a new one.
    EXPECT_NE(Section(output, "after").find("restarted yes"), std::string::npos) << output;
}

} // namespace
