// Start-up entries and the restart mechanisms in-process against
// Wine's registry and WIN.INI, with the platform faked where only its kind
// matters, and in a child process under Wine's version setting where the
// platform is Wine's own answer.
#include "removal/StartupEntryRemoval.h"
#include "removal/SystemRestart.h"

#include "ReginiSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace regini;
using testworld::Place;
using testworld::TestWorld;

namespace {

const std::string kRunItemPrefix = std::string("HKLM\\") + RUN_KEY + "\\";

class StartupEntries : public ::testing::Test {
protected:
    void SetUp() override { world.Remove(); }
    void TearDown() override
    {
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
    }
    void PutRunValues()
    {
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Status", "C:\\orv\\ORVSTAT.EXE"));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Other", "C:\\orv\\OTHER.EXE"));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "", "default value stays"));
    }
    TestWorld world{"regini-startup"};
};

// The Run value named by the display name, on NT and on Windows 9x; fields
// count as empty once their quotes are gone ("",FILE would name the key's
// default value).
TEST_F(StartupEntries, RunValuesOnNtAnd9x)
{
    for (int kind : {0, int(OS_WIN98), int(OS_WIN95), int(OS_NT4), int(OS_WINXP)}) {
        SCOPED_TRACE("platform kind " + std::to_string(kind));
        PutRunValues();
        CPass pass(kind);
        const TextList entries = {"\"ORVANTA Test Status\",\"ORVSTAT.EXE\"", "\"\",ORVSTAT.EXE",
                                  "\"ORVANTA Test Other\",\"\"", "NoComma", "\"ORVANTA Test Gone\",X.EXE"};
        pass.data.plan.DeleteLoadRun = entries;
        RemoveLoadRunEntries(pass.context);

        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Status"));
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Other"));
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, ""));
        EXPECT_EQ(pass.Only("load-run", kRunItemPrefix + "ORVANTA Test Status").result, RESULT_REMOVED);
        EXPECT_EQ(pass.Only("load-run", kRunItemPrefix + "ORVANTA Test Gone").result, RESULT_ABSENT);
        for (int i : {1, 2, 3}) {
            CItemOutcome refused = pass.Only("load-run", entries[i]);
            EXPECT_EQ(refused.result, RESULT_REFUSED) << entries[i];
            EXPECT_EQ(refused.detail, "field empty") << entries[i];
        }
        EXPECT_EQ(pass.Outcomes("load-run").size(), entries.size());
        EXPECT_EQ(RemoveLoadRunEntry(pass.context, "ORVANTA Test Other", "OTHER.EXE"), 1);
        ASSERT_TRUE(world.Remove());
    }
}

// A 32-bit installer writes its Run value below WOW6432Node: the value is
// found there, removed and reported as that key's (one outcome for each key
// it was in). A value whose name is one of Windows' start-up programs, or
// whose command line starts a program of Windows' own whatever the entry
// calls it (a file of a name Windows ships, a file whose version resource
// names Microsoft), stays and is refused with the rule.
TEST_F(StartupEntries, BothRunKeysAreSearchedAndWindowsStartUpProgramsStay)
{
    const std::string run32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string windows = TestWorld::PlacePath(Place::WindowsDir);
    const std::string system = TestWorld::PlacePath(Place::SystemDir);
    ASSERT_FALSE(windows.empty() || system.empty());
    // A program whose version resource names Microsoft, under a name of no table.
    const std::string helper = "C:\\ORVTESTRUN\\MSHELPER.EXE";
    ASSERT_TRUE(world.PutFile(helper, ReadFileText(system + "kernel32.dll")));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, run32, "ORVANTA Test Tray", "\"C:\\orv\\ORVTRAY.EXE\" /min"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Both", "C:\\orv\\ORVBOTH.EXE"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, run32, "ORVANTA Test Both", "C:\\orv\\ORVBOTH.EXE"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "SecurityHealth",
                                        "%windir%\\system32\\SecurityHealthSystray.exe"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Shell", windows + "explorer.exe"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Helper", helper + " -tray"));

    CPass pass;
    pass.data.plan.DeleteLoadRun = {"\"ORVANTA Test Tray\",ORVTRAY.EXE", "\"ORVANTA Test Both\",ORVBOTH.EXE",
                                    "SecurityHealth,SecurityHealthSystray.exe", "\"ORVANTA Test Shell\",ORVSHELL.EXE",
                                    "\"ORVANTA Test Helper\",ORVHELP.EXE", "\"ORVANTA Test Gone\",X.EXE"};
    RemoveLoadRunEntries(pass.context);

    const std::string item32 = "HKLM\\" + run32 + "\\";
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, run32, "ORVANTA Test Tray"));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, run32, "ORVANTA Test Both"));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Both"));
    EXPECT_EQ(pass.Only("load-run", item32 + "ORVANTA Test Tray").result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("load-run", item32 + "ORVANTA Test Both").result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("load-run", kRunItemPrefix + "ORVANTA Test Both").result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("load-run", kRunItemPrefix + "ORVANTA Test Gone").result, RESULT_ABSENT);
    struct Kept {
        const char* name;
        const char* rule; // the rule begins so
    };
    for (const Kept& kept : {Kept{"SecurityHealth", "start-up program Windows brings"},
                             Kept{"ORVANTA Test Shell", "file Windows ships"},
                             Kept{"ORVANTA Test Helper", "start-up program Windows brings: C:\\ORVTESTRUN\\MSHELPER.EXE "
                                                         "(Windows' own file: its version resource names Microsoft)"}}) {
        SCOPED_TRACE(kept.name);
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, kept.name));
        const CItemOutcome outcome = pass.Only("load-run", kRunItemPrefix + kept.name);
        EXPECT_EQ(outcome.result, RESULT_REFUSED);
        EXPECT_EQ(outcome.detail.rfind(kept.rule, 0), 0u) << outcome.detail;
    }
    EXPECT_EQ(pass.Outcomes("load-run").size(), 7u);
}

// Win32s: the program leaves the "Load" line; the rest keeps its letters as
// they were read; Run values are not touched there.
TEST_F(StartupEntries, Win32sLoadLine)
{
    PutRunValues();
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "Load", "First.exe OrvStat.exe \x83\x41Last.EXE"));
    CPass pass(OS_WIN32S);
    pass.data.plan.DeleteLoadRun = {"\"ORVANTA Test Status\",\"orvstat.exe\"", "Partial,stat.exe"};
    RemoveLoadRunEntries(pass.context);
    EXPECT_EQ(WinIniValue("windows", "Load"), "First.exe \x83\x41Last.EXE");
    EXPECT_EQ(pass.Only("load-run", "WIN.INI [windows] Load orvstat.exe").result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("load-run", "WIN.INI [windows] Load stat.exe").result, RESULT_ABSENT);
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Status"));
    // Once gone it is not found again.
    EXPECT_EQ(RemoveLoadRunEntry(pass.context, "x", "ORVSTAT.EXE"), 0);
}

// A line that filled the read buffer may be longer than what was read: it is
// neither cut nor added to.
TEST_F(StartupEntries, LoadLineThatFillsTheBufferStays)
{
    std::string line = "orvstat.exe";
    while (line.size() < 300)
        line += " program" + std::to_string(line.size()) + ".exe";
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "Load", line));
    CPass pass(OS_WIN32S);
    pass.data.plan.DeleteLoadRun = {"Status,ORVSTAT.EXE"};
    RemoveLoadRunEntries(pass.context);
    EXPECT_EQ(WinIniValue("windows", "Load"), line);
    CItemOutcome outcome = pass.Only("load-run", "WIN.INI [windows] Load ORVSTAT.EXE");
    EXPECT_EQ(outcome.result, RESULT_REFUSED);
    EXPECT_EQ(outcome.detail, "load line fills the buffer");
    EXPECT_EQ(AddToLoadLine("ZWININIT"), 0);
    EXPECT_EQ(WinIniValue("windows", "Load"), line);
}

TEST_F(StartupEntries, AddToLoadLineOnce)
{
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "Load", "First.exe"));
    EXPECT_EQ(AddToLoadLine("ZWININIT"), 1);
    EXPECT_EQ(WinIniValue("windows", "Load"), "First.exe ZWININIT");
    EXPECT_EQ(AddToLoadLine("ZWININIT"), 1);
    EXPECT_EQ(WinIniValue("windows", "Load"), "First.exe ZWININIT");
}

// The platform as Wine reports it under its version setting: win31 gives the
// Win32s family, win98 the 9x family.
TEST_F(StartupEntries, PlatformBranchesUnderWinesVersionSetting)
{
    PutRunValues();
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "Load", "First.exe orvstat.exe"));

    ASSERT_TRUE(world.SetWineVersion("regini_probe.exe", "win31"));
    testworld::RunResult win31 = RunProbe({"loadrun", "\"ORVANTA Test Status\",ORVSTAT.EXE"});
    ASSERT_EQ(win31.exitCode, 0u) << win31.output;
    EXPECT_NE(win31.output.find("platform\t1\t1"), std::string::npos) << win31.output;
    // The space before the last program stays, as the line is cut.
    EXPECT_EQ(WinIniValue("windows", "Load"), "First.exe ");
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Status"));

    ASSERT_TRUE(world.SetWineVersion("regini_probe.exe", "win98"));
    testworld::RunResult win98 = RunProbe({"loadrun", "\"ORVANTA Test Status\",ORVSTAT.EXE"});
    ASSERT_EQ(win98.exitCode, 0u) << win98.output;
    EXPECT_NE(win98.output.find("platform\t2\t3"), std::string::npos) << win98.output;
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, RUN_KEY, "ORVANTA Test Status"));
    bool removed = false;
    for (const ProbeOutcome& o : ProbeOutcomes(win98.output))
        removed = removed || (o.kind == "load-run" && o.result == "removed");
    EXPECT_TRUE(removed) << win98.output;
}

class RestartProgram : public StartupEntries {
protected:
    std::string bin = TestWorld::ProgramDirectory();
};

// Win32s, whatever the answer: ZRESTART.EXE beside the program goes into the
// zwininit list, and ZWININIT into the "Load" line once.
TEST_F(RestartProgram, PreparedOnWin32s)
{
    ASSERT_TRUE(world.PutFileAt(Place::ProgramDir, "zwininit.exe", "stand-in"));
    ASSERT_TRUE(world.PutFileAt(Place::ProgramDir, "zwininit.ini", ""));
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "Load", "First.exe"));
    CPass pass(OS_WIN32S);
    PrepareRestartProgram(pass.context);
    PrepareRestartProgram(pass.context);

    const std::string restart = bin + "ZRESTART.EXE";
    char value[64] = {};
    GetPrivateProfileStringA("RENAME", restart.c_str(), "", value, sizeof value, (bin + "zwininit.ini").c_str());
    EXPECT_STREQ(value, "NUL");
    EXPECT_EQ(WinIniValue("windows", "Load"), "First.exe ZWININIT");
    std::vector<CItemOutcome> outcomes = pass.Outcomes("restart");
    ASSERT_EQ(outcomes.size(), 4u);
    for (const CItemOutcome& o : outcomes)
        EXPECT_EQ(o.result, RESULT_DEFERRED) << o.item;
    EXPECT_EQ(outcomes[0].item, restart);
    EXPECT_EQ(outcomes[0].detail, "zwininit");
    EXPECT_EQ(outcomes[1].item, "ZWININIT");
}

TEST_F(RestartProgram, NoZwininitListWithoutZwininitBesideTheProgram)
{
    ASSERT_EQ(GetFileAttributesA((bin + "zwininit.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(world.SetIniString("win.ini", "windows", "Load", ""));
    CPass pass(OS_WIN32S);
    PrepareRestartProgram(pass.context);
    EXPECT_EQ(GetFileAttributesA((bin + "zwininit.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(pass.Only("restart", bin + "ZRESTART.EXE").result, RESULT_FAILED);
    EXPECT_EQ(WinIniValue("windows", "Load"), " ZWININIT");
}

TEST_F(RestartProgram, RunsZrestartWithItsSwitch)
{
    ASSERT_EQ(GetFileAttributesA((bin + "ZRESTART.EXE").c_str()), INVALID_FILE_ATTRIBUTES);
    CPass missing(OS_WIN32S);
    EXPECT_EQ(RunRestartProgram(missing.context), 0);
    const std::string command = "\"" + bin + "ZRESTART.EXE\" -d";
    EXPECT_EQ(missing.Only("restart", command).result, RESULT_FAILED);

    ASSERT_TRUE(world.PutFileAt(Place::ProgramDir, "ZRESTART.log", ""));
    ASSERT_TRUE(world.CopyFileTo("regini_zrestart.exe", bin + "ZRESTART.EXE"));
    CPass pass(OS_WIN32S);
    EXPECT_EQ(RunRestartProgram(pass.context), 1);
    std::string log;
    for (int i = 0; i < 100 && log.empty(); ++i) {
        Sleep(100);
        log = ReadFileText(bin + "ZRESTART.log");
    }
    EXPECT_EQ(log, "-d");
    EXPECT_EQ(pass.Only("restart", command).result, RESULT_REMOVED);
}

// The restart program is started by its full path beside the program: a
// "ZRESTART.EXE" that only the search path (the current folder, PATH) would
// find is never started.
TEST_F(RestartProgram, NeverStartedThroughTheSearchPath)
{
    ASSERT_EQ(GetFileAttributesA((bin + "ZRESTART.EXE").c_str()), INVALID_FILE_ATTRIBUTES);
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string elsewhere = std::string(temp) + "drvtest-zrestart-elsewhere\\";
    ASSERT_TRUE(world.MakeDirectory(elsewhere));
    ASSERT_TRUE(world.CopyFileTo("regini_zrestart.exe", elsewhere + "ZRESTART.EXE"));

    char oldPath[32768] = {};
    GetEnvironmentVariableA("PATH", oldPath, sizeof oldPath);
    char oldDirectory[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof oldDirectory, oldDirectory);
    SetEnvironmentVariableA("PATH", (elsewhere + ";" + oldPath).c_str());
    SetCurrentDirectoryA(elsewhere.c_str());
    CPass pass(OS_WIN32S);
    const int started = RunRestartProgram(pass.context);
    SetCurrentDirectoryA(oldDirectory);
    SetEnvironmentVariableA("PATH", oldPath);

    EXPECT_EQ(started, 0);
    Sleep(500);
    EXPECT_EQ(GetFileAttributesA((elsewhere + "ZRESTART.log").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the copy on the search path ran";
    EXPECT_EQ(pass.Only("restart", "\"" + bin + "ZRESTART.EXE\" -d").result, RESULT_FAILED);
    DeleteFileA((elsewhere + "ZRESTART.log").c_str());
}

} // namespace
