// drvuninstc.exe as fleet tools start it: a switch quoted as PowerShell and
// Start-Process quote it, a script that another program holds open, a report
// folder that is missing or a folder where the report should be, a run
// stopped from outside, a restart that cannot be started, an account that is
// not a user who logs on, and the what-if run that a detection rule reads.
// Each case runs the real runner against Wine's spooler, registry and files
// and compares the machine before and after.
#include "ProgramRun.h"
#include "ReportSchema.h"
#include "RunnerSupport.h"
#include "Process.h"
#include "Snapshot.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include "removal/RemovalSteps.h"
#include "tests/support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

using drive::ItemNamed;
using filestest::ReadText;
using testworld::KeyThere;
using testworld::Place;
using runnertest::CCompanionWindow;
using runnertest::CRestrictedToken;
using runnertest::RunAsToken;
using runnertest::RunUtf8Line;
using runnertest::TokenRun;
using Json = nlohmann::json;

namespace {

constexpr char kProgramDir[] = "C:\\drvuninst-fleet\\";
constexpr char kReportDir[] = "C:\\drvuninst-fleet-reports\\";
constexpr char kDriver770[] = "ORVANTA Pixora 770";
constexpr char kPrinter770[] = "ORVANTA Pixora 770 Fleet";
constexpr char kDriver880[] = "ORVANTA Pixora 880";
constexpr char kPrinter880[] = "ORVANTA Pixora 880 Fleet";
constexpr char kOtherDriver[] = "Quellon LaserBase 9";
constexpr char kOtherPrinter[] = "Quellon LaserBase 9";
constexpr char kUserKey[] = "Software\\ORVANTA\\FleetUser770";
constexpr DWORD kTimeout = 120000;

// The report's step while a removal's first step runs ("removal 0/17").
std::string FirstRemovalStep()
{
    return "removal " + std::to_string(STEP_PASS_START) + "/" + std::to_string(STEP_PASS_COMPLETE);
}

// The installation's script: a file and keys for each driver, one of them
// in the hive of the user who runs.
const char kScript[] = "[UnPrinterDrivers]\r\n"
                       "ORVANTA Pixora 770,P770,1\r\n"
                       "ORVANTA Pixora 880,P880,1\r\n"
                       "[P770.Files]\r\n"
                       "ORVFLT01.DLL\r\n"
                       "[P770.RegistryKeys]\r\n"
                       "HKLM,\"SOFTWARE\\ORVANTA\\Fleet770\",\"\",1\r\n"
                       "HKCU,\"Software\\ORVANTA\\FleetUser770\",\"\",1\r\n"
                       "[P880.Files]\r\n"
                       "ORVFLT02.DLL\r\n";

// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

class FleetTest : public runnertest::RunnerFixture {
protected:
    void SetUp() override
    {
        RunnerFixture::SetUp();
        EnsureSpoolerRunning();
    }
    void TearDown() override
    {
        DeleteReports();
        RemovalFixture::TearDown();
        EnsureSpoolerRunning();
    }

    void DeleteReports()
    {
        for (const std::string& name : FolderNames(kReportDir))
            DeleteFileA((kReportDir + name).c_str());
    }
    // Between the cases of one test: the world out again, reports first.
    void RemoveWorld()
    {
        DeleteReports();
        world.UnlockFiles();
        EXPECT_TRUE(world.Remove()) << Error();
    }

    std::string ReportPath(const char* name = "report.json") const { return kReportDir + std::string(name); }

    // The runner in its folder, the report folder, and the maker's two
    // drivers and printers beside another maker's default printer.
    void InstallMaker(bool withScript = true, bool withMakerPrinters = true, bool withMakerKey = true)
    {
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
        ASSERT_TRUE(world.MakeDirectory(kReportDir)) << Error();
        // Driver files of new names at every installation: Wine keeps a
        // driver's libraries loaded once its spooler used them.
        static int installation = 0;
        ++installation;
        ASSERT_TRUE(world.InstallDriver(testworld::OtherMakersDriver(kOtherDriver, "9")) &&
                    world.InstallPrinter(testworld::PrinterOn(kOtherPrinter, kOtherDriver)) &&
                    world.MakeDefault(kOtherPrinter))
            << Error();
        if (withMakerPrinters) {
            for (const char* driver : {kDriver770, kDriver880}) {
                const std::string model = std::string(driver).substr(std::string(driver).size() - 3);
                testworld::DriverSpec maker;
                maker.name = driver;
                maker.driverFile = "OF" + model + "D" + std::to_string(installation) + ".DLL";
                maker.configFile = "OF" + model + "C" + std::to_string(installation) + ".DLL";
                maker.dataFile = "OF" + model + ".PPD";
                ASSERT_TRUE(world.InstallDriver(maker) &&
                            world.InstallPrinter(testworld::PrinterOn(std::string(driver) + " Fleet", driver, true)))
                    << Error();
            }
        }
        if (withScript) {
            ASSERT_TRUE(world.InstallScript(Place::DriverDir, kScript)) << Error();
        }
        for (const char* name : {"ORVFLT01.DLL", "ORVFLT02.DLL"})
            ASSERT_TRUE(world.PutFile(sys + name, "fleet test file\r\n")) << Error();
        if (withMakerKey) {
            ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\Fleet770", "Model", "770"))
                << Error();
        }
    }

    drive::RunnerRun Run(const std::string& arguments, const std::string& report = "")
    {
        return drive::RunRunner(kProgramDir, report.empty() ? ReportPath() : report, arguments, {}, kTimeout);
    }

    // drvuninstc.exe of the program folder started under a token.
    TokenRun RunAs(HANDLE token, const std::string& arguments)
    {
        const TokenRun run =
            RunAsToken(token, "\"" + std::string(kProgramDir) + "drvuninstc.exe\" " + arguments, kTimeout);
        EXPECT_EQ("", run.failure);
        return run;
    }

    // The folder of the runner's test copy, which takes the answers Wine
    // cannot give from its environment (see tools/runner/RunnerSeam.h).
    static std::string SeamFolder() { return drive::BinFolder() + "runnerseam\\"; }

    drive::ProgramCopy copy;
};

namespace {

// The runner of the fleet folder with the arguments as written, standard
// output and error apart (a usage error's report is on standard output).
TokenRun RunLine(const std::string& arguments, DWORD timeoutMs = kTimeout)
{
    return RunAsToken(nullptr, "\"" + std::string(kProgramDir) + "drvuninstc.exe\" " + arguments, timeoutMs);
}

constexpr char kEarlierReport[] = "{\"program\": \"drvuninstc\", \"state\": \"completed\", \"exitCode\": 0, "
                                  "\"earlier\": true}\n";

} // namespace

// ---- filters ------------------------------------------------------------

TEST_F(FleetTest, AFilterQuotedWholeOrByItsValueRemovesOnlyThatDriversPrinter)
{
    for (const char* quoted : {"\"/PRN:ORVANTA Pixora 770\"", "/PRN:\"ORVANTA Pixora 770\"",
                               "\"-prn:ORVANTA Pixora 770\""}) {
        SCOPED_TRACE(quoted);
        InstallMaker();
        const drive::RunnerRun run = Run(quoted);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(0u, run.exitCode) << run.output;
        EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
        EXPECT_TRUE(testworld::PrinterListed(kPrinter880)) << "a printer of another driver was removed";
        EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter));
        EXPECT_TRUE(filestest::FileThere(sys + "ORVFLT02.DLL"));
        ASSERT_TRUE(run.report.is_object()) << run.output;
        EXPECT_EQ(Json::array({kDriver770}), run.report["filters"]["PRN"]);
        EXPECT_EQ(Json::array({kPrinter770}), run.report["printersRemoved"]);
        bool keptNotChosen = false;
        for (const Json& kept : run.report["printersKept"])
            keptNotChosen = keptNotChosen || (kept["name"] == kPrinter880 && kept["reason"] == "not chosen");
        EXPECT_TRUE(keptNotChosen) << run.report["printersKept"].dump();
        // The report alone is left in its folder: no temporary file.
        EXPECT_EQ(std::vector<std::string>{"report.json"}, FolderNames(kReportDir));
        RemoveWorld();
    }
}

// Under /PRN: one driver's files that another driver still uses stay, and
// the report lists each such item with its reason, in the run and in the
// what-if look alike.
TEST_F(FleetTest, FilesThatAPrinterWhichStaysStillUsesAreListedAsKeptWithTheReason)
{
    InstallMaker(false);
    ASSERT_TRUE(world.InstallScript(Place::DriverDir, "[UnPrinterDrivers]\r\n"
                                                      "ORVANTA Pixora 770,P770,1\r\n"
                                                      "ORVANTA Pixora 880,P880,1\r\n"
                                                      "[P770.Files]\r\nORVFLT01.DLL\r\nORVSHARE.DLL\r\n"
                                                      "[P880.Files]\r\nORVFLT02.DLL\r\nORVSHARE.DLL\r\n"))
        << Error();
    ASSERT_TRUE(world.PutFile(sys + "ORVSHARE.DLL", "shared by both drivers\r\n")) << Error();
    for (const char* arguments : {"--what-if \"/PRN:ORVANTA Pixora 770\"", "\"/PRN:ORVANTA Pixora 770\""}) {
        SCOPED_TRACE(arguments);
        const drive::RunnerRun run = Run(arguments);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(0u, run.exitCode) << run.output;
        ASSERT_TRUE(run.report.is_object()) << run.output;
        std::vector<std::string> kept;
        for (const Json& item : run.report["kept"]) {
            EXPECT_EQ("still used by a printer that stays", item["reason"]) << item.dump();
            if (item["kind"] == "Files")
                kept.push_back(item["item"]);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ((std::vector<std::string>{"ORVFLT02.DLL", "ORVSHARE.DLL"}), kept) << run.report["kept"].dump(1);
        EXPECT_TRUE(filestest::FileThere(sys + "ORVSHARE.DLL"));
    }
    EXPECT_FALSE(filestest::FileThere(sys + "ORVFLT01.DLL"));
}

TEST_F(FleetTest, ASwitchTheRunnerCannotReadIsAUsageErrorAndNothingIsTouched)
{
    InstallMaker();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const std::string longNames = "/MFG:" + std::string(150, 'A') + "," + std::string(150, 'B');
    for (const std::string& bad :
         {std::string("/PRN:"), std::string("/MFG:"), std::string("\"/PRN:ORVANTA Pixora 770,,X\""),
          std::string("/PRN:,ORVANTA"), std::string("/UNVEILOR:yes"), std::string("/PRN:\\\"ORVANTA\\\""),
          std::string("/PRN:ORVANTA Pixora 770"), longNames}) {
        SCOPED_TRACE(bad);
        const TokenRun run = RunLine("--report " + ReportPath() + " " + bad);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(2u, run.exitCode) << run.err;
        // The report file is not touched: the usage error's report is on
        // standard output.
        EXPECT_FALSE(filestest::FileThere(ReportPath()));
        const Json report = Json::parse(run.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.out << run.err;
        EXPECT_EQ(2, report["exitCode"]);
        EXPECT_EQ("usage error", report["result"]);
        EXPECT_EQ("completed", report["state"]);
        EXPECT_FALSE(report.value("failure", "").empty());
        EXPECT_TRUE(report["items"].empty());
    }
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
}

// The process of the print spooler service; a run that stops and starts the
// spooler leaves another one.
std::vector<DWORD> SpoolerProcesses()
{
    std::vector<DWORD> ids;
    testworld::ProcessIdsNamed("spoolsv.exe", ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(FleetTest, AFilterNameThatMatchesNothingEndsWithOneAndTouchesNothing)
{
    InstallMaker();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const std::vector<DWORD> spooler = SpoolerProcesses();
    ASSERT_FALSE(spooler.empty());
    const struct {
        const char* arguments;
        const char* unmatched; // the name reported as matching nothing
    } cases[] = {
        // A printer's name where the switch takes driver names.
        {"\"/PRN:ORVANTA Pixora 770 Fleet\"", "/PRN:ORVANTA Pixora 770 Fleet"},
        // Another maker's drivers only: never removed.
        {"/MFG:QUELLON", "/MFG:QUELLON"},
        // One name of two.
        {"\"/PRN:ORVANTA Pixora 770,ORVANTA Pixora 660\"", "/PRN:ORVANTA Pixora 660"},
    };
    for (const auto& c : cases) {
        for (const char* look : {"", "--what-if "}) {
            SCOPED_TRACE(std::string(look) + c.arguments);
            const drive::RunnerRun run = Run(look + std::string(c.arguments));
            ASSERT_EQ("", run.failure);
            EXPECT_EQ(1u, run.exitCode) << run.output;
            EXPECT_NE(std::string::npos, run.output.find(std::string("the filter ") + c.unmatched + " matched no"))
                << run.output;
            ASSERT_TRUE(run.report.is_object()) << run.output;
            EXPECT_EQ("filter matched nothing", run.report["result"]);
            EXPECT_NE(std::string::npos, run.report.value("failure", "").find(c.unmatched));
            EXPECT_FALSE(run.report.value("nothingLeft", false)) << "a detection would call the removal done";
            bool listed = false;
            for (const Json& match : run.report["filterMatches"])
                listed = listed || ("/" + match["switch"].get<std::string>() + ":" +
                                        drive::Ansi(match["name"]) == c.unmatched &&
                                    !match["matched"].get<bool>() && match["printers"].empty());
            EXPECT_TRUE(listed) << run.report["filterMatches"].dump(1);
            if (std::string(c.arguments) == "/MFG:QUELLON") {
                EXPECT_EQ(Json::array({kOtherPrinter}), run.report["filterMatches"][0]["otherMakersPrinters"]);
            }
        }
    }
    EXPECT_EQ(0, companion.Closes());
    EXPECT_EQ(spooler, SpoolerProcesses()) << "the spooler was stopped";
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();

    // A name that matches: its printers and drivers are listed.
    const drive::RunnerRun look = Run("--what-if \"/PRN:ORVANTA Pixora 770\" /MFG:orvanta");
    EXPECT_EQ(0u, look.exitCode) << look.output;
    ASSERT_TRUE(look.report.is_object()) << look.output;
    const Json& matches = look.report["filterMatches"];
    ASSERT_EQ(2u, matches.size()) << matches.dump(1);
    EXPECT_EQ("MFG", matches[0]["switch"]);
    EXPECT_EQ(Json::array({kPrinter770, kPrinter880}), matches[0]["printers"]);
    EXPECT_EQ(Json::array({kDriver770, kDriver880}), matches[0]["drivers"]);
    EXPECT_EQ("PRN", matches[1]["switch"]);
    EXPECT_EQ(Json::array({kPrinter770}), matches[1]["printers"]);
    EXPECT_EQ(Json::array({kDriver770}), matches[1]["drivers"]);
    EXPECT_TRUE(matches[1]["matched"].get<bool>());
}

TEST_F(FleetTest, ARunWithNothingToRemoveLeavesTheSpoolerRunning)
{
    InstallMaker();
    const drive::RunnerRun first = Run("");
    ASSERT_EQ(0u, first.exitCode) << first.output;
    ASSERT_TRUE(first.report.is_object());
    EXPECT_TRUE(first.report["spoolerStopped"].get<bool>());
    EXPECT_NE(std::string::npos, first.output.find("loading 2/10: spooler stopped")) << first.output;
    EXPECT_EQ(std::string::npos, first.output.find("loading 2/10: spooler stopped (passed")) << first.output;
    for (const char* arguments : {"", "\"/PRN:ORVANTA Pixora 770\""}) {
        SCOPED_TRACE(arguments);
        const std::vector<DWORD> spooler = SpoolerProcesses();
        ASSERT_FALSE(spooler.empty());
        const drive::RunnerRun again = Run(arguments);
        EXPECT_EQ(0u, again.exitCode) << again.output;
        ASSERT_TRUE(again.report.is_object()) << again.output;
        EXPECT_FALSE(again.report["spoolerStopped"].get<bool>());
        EXPECT_EQ(spooler, SpoolerProcesses()) << "the spooler was stopped and started";
        EXPECT_NE(std::string::npos, again.output.find("spooler stopped (passed over: nothing to remove"))
            << again.output;
    }
}

TEST_F(FleetTest, WhatIfSaysSomethingIsLeftWhileADriverOrKeyOfThePlanStaysWithNoPrinter)
{
    const struct {
        const char* what;
        bool driver; // the 880's driver installed, with no printer
        bool key;    // the maker's key of the 770's profile
    } cases[] = {
        {"a driver of the plan", true, false},
        {"a key of the plan", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallMaker(true, false, c.key);
        if (c.driver) {
            testworld::DriverSpec maker;
            maker.name = kDriver880;
            maker.driverFile = "OFWI880D.DLL";
            maker.configFile = "OFWI880C.DLL";
            maker.dataFile = "OF880.PPD";
            ASSERT_TRUE(world.InstallDriver(maker)) << Error();
        }
        const drive::RunnerRun look = Run("--what-if");
        EXPECT_EQ(0u, look.exitCode) << look.output;
        ASSERT_TRUE(look.report.is_object()) << look.output;
        EXPECT_TRUE(look.report["printersRemoved"].empty()) << "no printer of the maker is installed";
        EXPECT_FALSE(look.report["nothingLeft"].get<bool>()) << look.report["items"].dump(1);
        RemoveWorld();
    }
}

TEST_F(FleetTest, UnmdumpPlanReadsTheFiltersAsTheRunnerDoes)
{
    InstallMaker();
    for (const char* quoted : {"\"/PRN:ORVANTA Pixora 770\"", "/PRN:\"ORVANTA Pixora 770\""}) {
        SCOPED_TRACE(quoted);
        const drive::UnmdumpRun plan = drive::RunUnmdump(std::string("plan ") + quoted);
        EXPECT_EQ(0u, plan.exitCode) << plan.err;
        ASSERT_TRUE(plan.out.is_object()) << plan.err;
        std::vector<std::string> chosen;
        for (const Json& printer : plan.out["printers"])
            if (printer["isListed"] == 1 && printer["notSelected"] == 0 && printer["isForeign"] == 0)
                chosen.push_back(drive::Ansi(printer["printerName"]));
        EXPECT_EQ(std::vector<std::string>{kPrinter770}, chosen) << plan.out["printers"].dump(1);
        const drive::RunnerRun look = Run(std::string("--what-if ") + quoted);
        ASSERT_TRUE(look.report.is_object()) << look.output;
        EXPECT_EQ(Json::array({kPrinter770}), look.report["printersToRemove"]);
        EXPECT_TRUE(look.report["printersRemoved"].empty());
        EXPECT_EQ(plan.out["plan"], look.report["plan"]);
    }
    // A switch the runner cannot read is a usage error for the plan as well.
    for (const char* bad : {"/PRN:", "/MFG:", "\"/PRN:ORVANTA Pixora 770,,X\"", "/UNVEILOR:yes"}) {
        SCOPED_TRACE(bad);
        const drive::UnmdumpRun plan = drive::RunUnmdump(std::string("plan ") + bad);
        EXPECT_EQ(2u, plan.exitCode) << plan.err;
        EXPECT_EQ(2u, Run(bad).exitCode);
    }
}

// The program's record that a run holds the spooler stopped: the process id,
// 0 when there is none.
DWORD SpoolerHoldRecord()
{
    DWORD id = 0, size = sizeof id;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\drvuninst\\SpoolerHeld", "ProcessId", RRF_RT_REG_DWORD,
                     nullptr, &id, &size) != ERROR_SUCCESS)
        return 0;
    return id;
}

TEST_F(FleetTest, ARunKilledWhileItHoldsTheSpoolerStoppedLeavesARecordAndTheNextRunStartsIt)
{
    InstallMaker();
    ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), SpoolerState());
    testworld::RunningProgram program;
    ASSERT_TRUE(program.Start("\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + ReportPath()));
    // Killed as soon as the spooler is seen stopped: in the pause between
    // the loading's stop and start (300 ms).
    bool stopped = false;
    while (program.Running() && program.ElapsedMs() < kTimeout && !stopped) {
        stopped = SpoolerState() == SERVICE_STOPPED;
        if (!stopped)
            Sleep(2);
    }
    ASSERT_TRUE(stopped) << "the run never stopped the spooler";
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, program.ProcessId());
    ASSERT_NE(nullptr, process);
    ASSERT_TRUE(TerminateProcess(process, 99));
    WaitForSingleObject(process, kTimeout);
    CloseHandle(process);
    testworld::RunResult killed;
    program.Finish(killed, kTimeout);
    ASSERT_EQ(99u, killed.exitCode);
    ASSERT_EQ(static_cast<DWORD>(SERVICE_STOPPED), SpoolerState()) << "the kill came after the spooler's start";
    EXPECT_EQ(program.ProcessId(), SpoolerHoldRecord());
    const Json last = drive::ReadJson(ReportPath());
    ASSERT_TRUE(last.is_object()) << ReadText(ReportPath());
    EXPECT_EQ("started", last["state"]);
    EXPECT_TRUE(last["spoolerHeldStopped"].get<bool>()) << last.dump(1);

    // A look that changes nothing says so and leaves it.
    const drive::RunnerRun look = Run("--what-if");
    ASSERT_TRUE(look.report.is_object()) << look.output;
    EXPECT_EQ(program.ProcessId(), look.report["spoolerLeftStopped"]["process"]);
    EXPECT_FALSE(look.report["spoolerLeftStopped"]["started"].get<bool>());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), SpoolerState());

    // A later run starts it, even one that changes nothing else.
    const drive::RunnerRun later = Run("\"/PRN:ORVANTA Pixora 660\"");
    EXPECT_EQ(1u, later.exitCode) << later.output;
    ASSERT_TRUE(later.report.is_object()) << later.output;
    EXPECT_TRUE(later.report["spoolerLeftStopped"]["started"].get<bool>()) << later.report.dump(1);
    EXPECT_TRUE(WaitForSpooler(SERVICE_RUNNING));
    EXPECT_EQ(0u, SpoolerHoldRecord());
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SOFTWARE\\drvuninst")) << "the run left its own key";
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));

    // And the removal, which holds it stopped for a while, leaves the record
    // out once it is over.
    const drive::RunnerRun removal = Run("");
    EXPECT_EQ(0u, removal.exitCode) << removal.output;
    ASSERT_TRUE(removal.report.is_object());
    EXPECT_FALSE(removal.report["spoolerHeldStopped"].get<bool>());
    EXPECT_EQ(0u, SpoolerHoldRecord());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), SpoolerState());
}

// ---- scripts that do not load -------------------------------------------

TEST_F(FleetTest, AScriptFoundThatDoesNotLoadStopsTheRunBeforeItChangesAnything)
{
    const struct {
        const char* what;
        bool secondScript; // a second script beside the installation's
        bool lockInstalled; // the installation's own script held open
    } cases[] = {
        {"one of two scripts held open", true, false},
        {"the only script held open", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallMaker();
        const std::string installed = driverDir + "RDSCRIPT.unm";
        const std::string second = sys + "RDSCRIPT.unm";
        if (c.secondScript) {
            ASSERT_TRUE(world.InstallScript(Place::SystemDir, "[Unx_Ignore]\r\nORVANTA Pixora 880,P880,1\r\n"))
                << Error();
        }
        const std::string locked = c.lockInstalled ? installed : second;
        ASSERT_TRUE(world.LockFile(locked)) << Error();
        CCompanionWindow companion;
        ASSERT_NE(nullptr, companion.window);
        const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);

        const drive::RunnerRun run = Run("");
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(1u, run.exitCode) << run.output;
        EXPECT_EQ(0, companion.Closes()) << "the run changed the machine before it stopped";
        const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
        EXPECT_TRUE(changes.Empty()) << changes.Describe();
        EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
        EXPECT_TRUE(testworld::PrinterListed(kPrinter880));

        const Json& report = run.report;
        ASSERT_TRUE(report.is_object()) << run.output;
        EXPECT_EQ(1, report["exitCode"]);
        EXPECT_EQ("failed", report["result"]);
        EXPECT_TRUE(report["items"].empty());
        EXPECT_NE(std::string::npos, report.value("failure", "").find("could not be loaded"));
        // Every script found, loaded or not and why.
        ASSERT_EQ(c.secondScript ? 2u : 1u, report["scripts"].size()) << report["scripts"].dump(1);
        for (const Json& script : report["scripts"]) {
            const bool isLocked = _stricmp(drive::Ansi(script["path"]).c_str(), locked.c_str()) == 0;
            SCOPED_TRACE(script.dump());
            EXPECT_EQ(!isLocked, script["loaded"].get<bool>());
            if (isLocked) {
                EXPECT_EQ(ERROR_SHARING_VIOLATION, script["error"]);
                EXPECT_FALSE(script.value("reason", "").empty());
                EXPECT_FALSE(script.value("errorText", "").empty());
            }
        }
        RemoveWorld();
    }
}

// A script in an encoding the loader does not read (UTF-8 with a byte-order
// mark, UTF-16) stops the run as a script that does not load does, and the
// report names the encoding, not what the loader made of the bytes.
TEST_F(FleetTest, AScriptInAnEncodingTheLoaderDoesNotReadIsNamedAsSuch)
{
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string(kScript))
        utf16 += std::string(1, c) + std::string(1, '\0');
    const struct {
        const char* what;
        std::string content;
        const char* named;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + std::string(kScript), "UTF-8 with a byte-order mark"},
        {"UTF-16", utf16, "UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallMaker();
        ASSERT_TRUE(world.InstallScript(Place::SystemDir, c.content)) << Error();
        const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
        const drive::RunnerRun run = Run("");
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(1u, run.exitCode) << run.output;
        const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
        EXPECT_TRUE(changes.Empty()) << changes.Describe();
        ASSERT_TRUE(run.report.is_object()) << run.output;
        bool named = false;
        for (const Json& script : run.report["scripts"])
            if (!script["loaded"].get<bool>())
                named = script.value("reason", "").find(c.named) != std::string::npos;
        EXPECT_TRUE(named) << run.report["scripts"].dump(1);
        RemoveWorld();
    }
}

TEST_F(FleetTest, AScriptTheLoaderCannotReadWholeStopsTheRunAndStays)
{
    std::string extraDrivers = "[UnPrinterDrivers]\r\n";
    for (int i = 1; i <= 12; ++i)
        extraDrivers += "ORVANTA Pixora " + std::to_string(100 + i) + " Legacy,PL" + std::to_string(i) + ",1\r\n";
    // kScript ends with the 880's Files section.
    std::string manyFiles = kScript;
    for (int i = 0; i < 3000; ++i)
        manyFiles += "ORVX" + std::to_string(10000 + i) + ".DLL\r\n";
    const char nulSection[] = "[P770.Mon\0itors]\r\nORVANTA Port\r\n";
    const std::string nul = std::string(kScript) + std::string(nulSection, sizeof nulSection - 1);
    const struct {
        const char* what;
        std::string text;
        const char* limit; // in the report's reason
    } cases[] = {
        {"a NUL byte in a section name", nul, "a NUL byte on line"},
        {"twelve driver entries before the real ones", extraDrivers + std::string(kScript).substr(20),
         "260-byte limit of a starter section"},
        {"3,000 Files entries", manyFiles, "4096-byte limit of a category section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallMaker(false);
        ASSERT_TRUE(world.InstallScript(Place::DriverDir, c.text)) << Error();
        const std::string script = driverDir + "RDSCRIPT.unm";
        CCompanionWindow companion;
        ASSERT_NE(nullptr, companion.window);
        const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
        for (const char* look : {"--what-if", ""}) {
            SCOPED_TRACE(look);
            const drive::RunnerRun run = Run(look);
            ASSERT_EQ("", run.failure);
            EXPECT_EQ(1u, run.exitCode) << run.output;
            ASSERT_TRUE(run.report.is_object()) << run.output;
            EXPECT_EQ("failed", run.report["result"]);
            EXPECT_TRUE(run.report["items"].empty());
            EXPECT_FALSE(run.report.value("nothingLeft", false));
            ASSERT_EQ(1u, run.report["scripts"].size());
            EXPECT_FALSE(run.report["scripts"][0]["loaded"].get<bool>());
            EXPECT_NE(std::string::npos, run.report["scripts"][0].value("reason", "").find(c.limit))
                << run.report["scripts"].dump(1);
        }
        EXPECT_EQ(0, companion.Closes());
        const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
        EXPECT_TRUE(changes.Empty()) << changes.Describe();
        EXPECT_TRUE(filestest::FileThere(script));
        EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
        EXPECT_TRUE(testworld::PrinterListed(kPrinter880));
        RemoveWorld();
    }
}

TEST_F(FleetTest, TheScriptStaysWhenAnItemItNamesCouldNotBeRemoved)
{
    // A Files entry that names a folder: the files step cannot delete it
    // and never defers a folder.
    std::string script = kScript;
    script.replace(script.find("ORVFLT01.DLL\r\n"), 14, "ORVFLT01.DLL\r\nORVFLTDR.DLL\r\n");
    InstallMaker(false);
    ASSERT_TRUE(world.InstallScript(Place::DriverDir, script)) << Error();
    ASSERT_TRUE(world.MakeDirectory(sys + "ORVFLTDR.DLL")) << Error();
    const std::string installed = driverDir + "RDSCRIPT.unm";

    const drive::RunnerRun run = Run("");
    ASSERT_EQ("", run.failure);
    ASSERT_TRUE(run.report.is_object()) << run.output;
    const Json* folder = drive::ItemNamed(run.report, "file", sys + "ORVFLTDR.DLL");
    ASSERT_NE(nullptr, folder) << run.report["items"].dump(1);
    EXPECT_EQ("failed", (*folder)["outcome"]);
    EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
    EXPECT_FALSE(testworld::PrinterListed(kPrinter880));
    EXPECT_FALSE(filestest::FileThere(sys + "ORVFLT01.DLL"));
    EXPECT_TRUE(filestest::FileThere(installed)) << "the script went though an item it names stays";
    EXPECT_EQ(Json::array({"RDSCRIPT.unm"}), run.report["scriptsKept"]);
    EXPECT_TRUE(drive::ItemsOf(run.report, "file", installed).empty());

    // Once the folder is gone, the next run finishes and takes the script.
    ASSERT_TRUE(RemoveDirectoryA((sys + "ORVFLTDR.DLL").c_str()));
    const drive::RunnerRun last = Run("");
    EXPECT_EQ(0u, last.exitCode) << last.output;
    ASSERT_TRUE(last.report.is_object()) << last.output;
    EXPECT_FALSE(last.report.contains("scriptsKept"));
    EXPECT_FALSE(filestest::FileThere(installed));
    const Json* gone = drive::ItemNamed(last.report, "file", installed);
    ASSERT_NE(nullptr, gone) << last.report["items"].dump(1);
    EXPECT_EQ("removed", (*gone)["outcome"]);
}

TEST_F(FleetTest, NoScriptAtAllIsNothingOfTheMakerAndExitsZero)
{
    InstallMaker(false, false);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const drive::RunnerRun run = Run("");
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_TRUE(run.report["scripts"].empty());
    EXPECT_EQ(IDS_NO_SCRIPTS, run.report["messages"][0]["id"]);
    EXPECT_TRUE(run.report["printersRemoved"].empty());
    EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter));
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
}

TEST_F(FleetTest, MakerPrintersWithNoScriptAreNamedAndNothingIsRemoved)
{
    InstallMaker(false, true);
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const std::vector<DWORD> spooler = SpoolerProcesses();
    for (const char* arguments : {"", "--what-if", "\"/PRN:ORVANTA Pixora 770\""}) {
        SCOPED_TRACE(arguments);
        const drive::RunnerRun run = Run(arguments);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(1u, run.exitCode) << run.output;
        ASSERT_TRUE(run.report.is_object()) << run.output;
        EXPECT_TRUE(run.report["scripts"].empty());
        EXPECT_NE(std::string::npos, run.report.value("failure", "").find("no uninstall script was found"));
        EXPECT_NE(std::string::npos, run.output.find("the files of their drivers are not known")) << run.output;
        const Json& without = run.report["withoutScript"];
        const bool all = std::string(arguments).find("/PRN") == std::string::npos;
        EXPECT_EQ(all ? Json::array({kPrinter770, kPrinter880}) : Json::array({kPrinter770}), without["printers"]);
        EXPECT_EQ(all ? Json::array({kDriver770, kDriver880}) : Json::array({kDriver770}), without["drivers"]);
        EXPECT_FALSE(without["filesKnown"].get<bool>());
        EXPECT_FALSE(run.report.value("nothingLeft", false));
        EXPECT_TRUE(run.report["items"].empty() || std::string(arguments) == "--what-if");
    }
    EXPECT_EQ(0, companion.Closes());
    EXPECT_EQ(spooler, SpoolerProcesses());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
    EXPECT_TRUE(testworld::PrinterListed(kPrinter880));
}

// ---- the report ---------------------------------------------------------

TEST_F(FleetTest, AReportThatCannotBeKeptStopsTheRunBeforeItChangesAnything)
{
    InstallMaker();
    ASSERT_TRUE(world.MakeDirectory(ReportPath("is-a-folder.json"))) << Error();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    for (const std::string& report :
         {std::string("C:\\drvuninst-fleet-missing\\report.json"), ReportPath("is-a-folder.json")}) {
        SCOPED_TRACE(report);
        const drive::RunnerRun run = Run("", report);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(2u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("nothing was changed")) << run.output;
    }
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
}

TEST_F(FleetTest, ARunStoppedFromOutsideLeavesItsOwnReportWholeAndNoEarlierOne)
{
    InstallMaker();
    // The masking program's profile: with nothing of the maker staying, its
    // program is started and waited for (it runs until it is released).
    ASSERT_TRUE(world.InstallScript(Place::SystemDir, "[UnPrinterDrivers]\r\nVeilor,VEIL,3\r\n"
                                                      "[VEIL.Files]\r\nVEILOR32.EXE\r\n"))
        << Error();
    const std::string release = testworld::TestWorld::TempDirectory() + "veilor-standin.release";
    const std::string log = testworld::TestWorld::TempDirectory() + "veilor-standin.log";
    DeleteFileA(release.c_str());
    DeleteFileA(log.c_str());
    ASSERT_TRUE(world.InstallCompanion("C:\\DrvFleetOem\\veil", "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths", "Veilor"))
        << Error();
    // An earlier run's report that must not be read as this run's.
    {
        std::ofstream earlier(ReportPath(), std::ios::binary);
        earlier << "{\"program\": \"drvuninstc\", \"state\": \"completed\", \"exitCode\": 0, \"earlier\": true}\n";
    }

    testworld::RunningProgram program;
    ASSERT_TRUE(program.Start("\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + ReportPath() +
                              " --companion-timeout 60"));
    // Every read of the report while it runs finds a whole report.
    int reads = 0, broken = 0;
    std::string waiting, offSchema;
    Json seen;
    bool companionWaitedFor = false;
    while (program.Running() && program.ElapsedMs() < 60000) {
        const std::string text = ReadText(ReportPath());
        if (!text.empty()) {
            ++reads;
            seen = Json::parse(text, nullptr, false);
            // The runner's reports, not the earlier one the test put there.
            if (!seen.is_discarded() && !seen.contains("earlier") && offSchema.empty())
                offSchema = drive::ReportSchemaErrors(seen);
            if (seen.is_discarded())
                ++broken;
            else if (seen.value("step", Json()).is_string() &&
                     seen["step"].get<std::string>().rfind(FirstRemovalStep(), 0) == 0 &&
                     ReadText(log).find("cmdline") != std::string::npos) {
                companionWaitedFor = true;
                break; // the plan is known and the companion runs: the runner waits for it
            }
        }
        Sleep(10);
    }
    if (!program.Running()) {
        testworld::RunResult ended;
        program.Finish(ended, 5000);
        FAIL() << "the runner ended before it waited for the companion: exit " << ended.exitCode << " after "
               << ended.elapsedMs << " ms; its last report: " << seen.dump() << "\nthe companion's log: "
               << ReadText(log) << "\nits output:\n"
               << ended.output;
    }
    EXPECT_TRUE(companionWaitedFor) << "in " << program.ElapsedMs()
                                    << " ms the runner did not come to wait for the companion; its last report: "
                                    << seen.dump();
    // The runner waits for the companion: it is stopped as a time-out stops it.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, program.ProcessId());
    ASSERT_NE(nullptr, process);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    testworld::RunResult result;
    program.Finish(result, 5000);
    std::ofstream(release, std::ios::binary) << "go\n";

    EXPECT_GT(reads, 0);
    EXPECT_EQ(0, broken) << "a read found part of a report";
    EXPECT_EQ("", offSchema) << "a report read during the run does not follow docs/report.schema.json";
    const Json report = runnertest::ReadReport(ReportPath());
    ASSERT_TRUE(report.is_object()) << ReadText(ReportPath());
    EXPECT_FALSE(report.contains("earlier")) << "the earlier run's report survived";
    EXPECT_EQ("started", report["state"]);
    EXPECT_TRUE(report["exitCode"].is_null());
    EXPECT_EQ("running", report["result"]);
    EXPECT_EQ(2u, report["scripts"].size());
    EXPECT_TRUE(report["endedAt"].is_null());
    // The printer step was not reached: the maker's printers are pending,
    // none of them "removal failed".
    EXPECT_EQ(Json::array({kPrinter770, kPrinter880}), report["printersPending"]);
    EXPECT_EQ(2, report["summary"]["pending"]);
    for (const Json& kept : report["printersKept"])
        EXPECT_NE("removal failed", kept["reason"]) << kept.dump();
    // The plan was known and is in the report.
    ASSERT_TRUE(report["plan"].is_object());
    EXPECT_FALSE(report["plan"]["Files"].empty()) << report["plan"].dump();
    // Let the stand-in end before the world goes.
    EXPECT_TRUE(drive::WaitUntil([&] { return ReadText(log).find("exit") != std::string::npos; }, 20000))
        << "the companion stand-in was not released";
    EXPECT_TRUE(drive::WaitUntil([] { return drive::ProcessesNamed("VEILOR32.EXE") == 0; }, 20000))
        << "the companion stand-in did not end";
}

// A fleet tool that polls the report opens it as msvcrt's fopen does, shared
// for reading and writing but not for deletion, which makes a deletion of
// the file or a rename over it fail while it is open. A reader that keeps
// opening the report for a moment, from an earlier run's report on through
// the whole run, delays the runner's changes of it and costs none of them:
// the earlier report goes, and the run ends with its last report and 0. The
// reader lets go for 30 ms at a time, longer than the runner's 10 ms between
// two tries, so every pause meets one (with 5 ms pauses the last report was
// lost now and then: a try fell in no pause for 2 s).
TEST_F(FleetTest, AReaderHoldingTheReportForAMomentDelaysItsUpdatesAndLosesNone)
{
    InstallMaker();
    std::ofstream(ReportPath(), std::ios::binary)
        << "{\"program\": \"drvuninstc\", \"state\": \"completed\", \"earlier\": true}\n";
    std::atomic<bool> ended{false};
    std::atomic<int> holds{0};
    std::thread reader([&] {
        while (!ended) {
            HANDLE file = CreateFileA(ReportPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ++holds;
                Sleep(150);
                CloseHandle(file);
            }
            Sleep(30);
        }
    });
    // The reader holds the earlier report before the runner starts.
    EXPECT_TRUE(drive::WaitUntil([&] { return holds > 0; }, 5000));
    testworld::RunningProgram program;
    const bool started = program.Start("\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + ReportPath());
    testworld::RunResult result;
    const bool finished = started && program.Finish(result, kTimeout);
    ended = true;
    reader.join();
    ASSERT_TRUE(started);
    ASSERT_TRUE(finished) << "the runner did not end";
    EXPECT_GT(holds.load(), 2) << "the reader never held the report";
    EXPECT_EQ(0u, result.exitCode) << result.output;
    const Json report = runnertest::ReadReport(ReportPath());
    ASSERT_TRUE(report.is_object()) << result.output;
    EXPECT_FALSE(report.contains("earlier")) << "the earlier run's report survived";
    EXPECT_EQ("completed", report["state"]);
    EXPECT_EQ(0, report["exitCode"]);
    EXPECT_EQ(Json::array({kPrinter770, kPrinter880}), report["printersRemoved"]);
    EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
    EXPECT_EQ(std::vector<std::string>{"report.json"}, FolderNames(kReportDir)) << "a temporary file was left";
}

// A link or junction at the report's path, or as its folder, is refused
// before anything is removed. Wine makes no reparse points, so the test copy
// of the runner is told that the path's attributes carry one.
TEST_F(FleetTest, AReportPathOrFolderThatIsAReparsePointIsRefusedBeforeAnythingIsRemoved)
{
    InstallMaker();
    const std::string folder(kReportDir);
    const struct {
        const char* what;
        std::string marked;
        std::string refusal;
    } cases[] = {{"a link at the report's path", ReportPath(),
                  "the report " + ReportPath() + " is a folder, a link or a junction"},
                 {"a junction as the report's folder", folder.substr(0, folder.size() - 1),
                  "the report's folder " + folder + " is a link or a junction"}};
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string earlier = "{\"program\": \"drvuninstc\", \"state\": \"completed\", \"earlier\": true}\n";
        std::ofstream(ReportPath(), std::ios::binary) << earlier;
        // Run directly: the fixture's RunRunner deletes the report first.
        const testworld::RunResult run =
            testworld::RunProgram("\"" + SeamFolder() + "drvuninstc.exe\" --report " + ReportPath(), kTimeout,
                                  {"DRV_RUNNER_SEAM_REPARSE=" + c.marked});
        EXPECT_EQ(2u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.refusal)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("it is not followed; nothing was changed")) << run.output;
        // What sits at the path is neither removed nor written.
        EXPECT_EQ(earlier, ReadText(ReportPath()));
        EXPECT_EQ(std::vector<std::string>{"report.json"}, FolderNames(kReportDir));
    }
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
    EXPECT_TRUE(testworld::PrinterListed(kPrinter880));
}

// ---- a restart that cannot be started ------------------------------------

TEST_F(FleetTest, ARestartThatFailsEndsWith3010AndTheLastReportSaysSo)
{
    CRestrictedToken token = CRestrictedToken::WithoutPrivilege(SE_SHUTDOWN_NAME);
    ASSERT_NE(nullptr, token.token) << GetLastError();
    // Without the privilege the restart cannot start: this prefix must not restart.
    ASSERT_FALSE(token.Holds(SE_SHUTDOWN_NAME));
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "report in a file" : "report on standard output");
        InstallMaker();
        ASSERT_TRUE(world.LockFile(sys + "ORVFLT01.DLL")) << Error();
        const TokenRun run = RunAs(token.token, toFile ? "--restart --report " + ReportPath() : "--restart");
        EXPECT_EQ(3010u, run.exitCode) << run.err;
        const Json report = toFile ? runnertest::ReadReport(ReportPath()) : Json::parse(run.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.out << run.err;
        EXPECT_EQ(3010, report["exitCode"]);
        EXPECT_EQ("restart needed", report["result"]);
        EXPECT_EQ("completed", report["state"]);
        EXPECT_TRUE(report["restartNeeded"].get<bool>());
        ASSERT_FALSE(report["messages"].empty());
        EXPECT_EQ(IDS_RESTART_FAILED, report["messages"].back()["id"]);
        const Json* restart = ItemNamed(report, "restart", SE_SHUTDOWN_NAME);
        ASSERT_NE(nullptr, restart) << report["items"].dump(1);
        EXPECT_EQ("failed", (*restart)["outcome"]);
        EXPECT_EQ(ERROR_NOT_ALL_ASSIGNED, (*restart)["error"]);
        if (!toFile) {
            // One report on standard output, not the one written before the restart.
            // (The backup folder's name holds the time, which may read "1641".)
            EXPECT_FALSE(std::regex_search(run.out, std::regex("\"exitCode\"\\s*:\\s*1641"))) << run.out;
        }
        RemoveWorld();
    }
}

// ---- the command line and the report file --------------------------------

// An option that takes a value never takes a missing one or a switch: the
// line is a usage error (2) that touches nothing, the report file included,
// and no file is named after the switch.
TEST_F(FleetTest, AnOptionWithoutItsValueIsAUsageErrorThatTouchesNothing)
{
    InstallMaker();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const std::string report = ReportPath();
    for (const std::string& line :
         {std::string("--report --what-if"), std::string("--what-if --report"),
          std::string("--report /PRN:ORVANTA"), std::string("--report -mfg:ORVANTA"), std::string("--report /?"),
          std::string("--companion-timeout --report ") + report, std::string("--report ") + report + " /PRN:",
          std::string("--report ") + report + " --companion-timeout"}) {
        SCOPED_TRACE(line);
        const TokenRun run = RunLine(line);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(2u, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("usage")) << run.err;
        const Json usage = Json::parse(run.out, nullptr, false);
        ASSERT_TRUE(usage.is_object()) << run.out;
        EXPECT_EQ(2, usage["exitCode"]);
        EXPECT_EQ("usage error", usage["result"]);
        EXPECT_TRUE(usage["items"].empty());
        EXPECT_FALSE(filestest::FileThere(report)) << "a usage error wrote the report file";
        for (const std::string& folder : {std::string(kProgramDir), std::string(kReportDir),
                                          testworld::TestWorld::TempDirectory()})
            for (const std::string& name : FolderNames(folder))
                EXPECT_NE('-', name[0]) << "a file named after a switch: " << folder << name;
    }
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
}

// A file at the report's path is replaced only when it is an earlier report
// of this program; any other file ends the run with 2 before anything runs,
// whatever the run was asked to do, and stays as it was.
TEST_F(FleetTest, AFileThatIsNoEarlierReportIsNeverReplaced)
{
    InstallMaker();
    char windows[MAX_PATH] = {};
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, sizeof windows));
    const std::string winIni = std::string(windows) + "\\win.ini";
    ASSERT_TRUE(filestest::FileThere(winIni));
    const std::string notes = ReportPath("notes.json");
    ASSERT_TRUE(world.PutFile(notes, "{\"program\": \"another tool\", \"state\": \"completed\"}\n") &&
                world.PutFile(ReportPath("notes.txt"), "not JSON at all\r\n") &&
                world.PutFile(ReportPath("list.json"), "[\"drvuninstc\", \"completed\"]\n"))
        << Error();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const struct {
        std::string path;
        const char* arguments;
    } cases[] = {
        {winIni, ""},           {winIni, "--what-if"},           {winIni, "/PRN:"},
        {notes, ""},            {ReportPath("notes.txt"), "--what-if"}, {ReportPath("list.json"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.arguments);
        const std::string content = testworld::FileText(c.path);
        const TokenRun run = RunLine("--report " + c.path + " " + c.arguments);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(2u, run.exitCode) << run.err;
        EXPECT_EQ(content, testworld::FileText(c.path)) << "the file was replaced";
        EXPECT_TRUE(run.err.find("nothing was changed") != std::string::npos ||
                    run.err.find("usage") != std::string::npos)
            << run.err;
    }
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));

    // An earlier report of this program is replaced.
    ASSERT_TRUE(world.PutFile(ReportPath(), kEarlierReport)) << Error();
    const drive::RunnerRun run = Run("--what-if");
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_FALSE(run.report.contains("earlier"));
    EXPECT_EQ("completed", run.report["state"]);
}

// A reader that holds the report from the first report to the end of the
// run (an editor, a tool that never closes it) delays the run by a few
// seconds in all, not by every update; the last report then goes beside the
// report under its documented name, and standard error names that file.
TEST_F(FleetTest, AReaderHoldingTheReportForTheWholeRunCostsSecondsAndTheLastReportGoesBeside)
{
    InstallMaker();
    std::atomic<bool> ended{false};
    std::atomic<bool> holding{false};
    std::thread reader([&] {
        HANDLE file = INVALID_HANDLE_VALUE;
        while (!ended && file == INVALID_HANDLE_VALUE) {
            file = CreateFileA(ReportPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            Sleep(1);
        }
        holding = file != INVALID_HANDLE_VALUE;
        while (!ended)
            Sleep(10);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    });
    testworld::RunningProgram program;
    const bool started = program.Start("\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + ReportPath());
    testworld::RunResult result;
    const bool finished = started && program.Finish(result, kTimeout);
    ended = true;
    reader.join();
    ASSERT_TRUE(finished) << "the runner did not end";
    ASSERT_TRUE(holding.load()) << "the reader never held the report";
    EXPECT_EQ(0u, result.exitCode) << result.output;
    // Every update waiting its own 2 s took some 40 s; the runner waits 3 s
    // for all updates and 2 s for the last report.
    EXPECT_LT(result.elapsedMs, 25000u) << result.output;
    const std::string beside = ReportPath("report.json.last.json");
    const Json last = runnertest::ReadReport(beside);
    ASSERT_TRUE(last.is_object()) << result.output;
    EXPECT_EQ("completed", last["state"]);
    EXPECT_EQ(0, last["exitCode"]);
    EXPECT_EQ(Json::array({kPrinter770, kPrinter880}), last["printersRemoved"]);
    EXPECT_NE(std::string::npos, result.output.find(beside)) << result.output;
    // The held report is the run's first report, whole.
    const Json held = runnertest::ReadReport(ReportPath());
    ASSERT_TRUE(held.is_object());
    EXPECT_EQ("started", held["state"]);
    EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
}

// The report is there from the run's first moment to its end: an update
// replaces it by a rename and never deletes it first, so that a reader (or a
// run stopped from outside) never finds no report.
TEST_F(FleetTest, TheReportIsThereFromTheFirstReportToTheLastWithoutAGap)
{
    InstallMaker();
    testworld::RunningProgram program;
    ASSERT_TRUE(program.Start("\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + ReportPath()));
    long looks = 0, missing = 0;
    bool seen = false;
    while (program.Running() && program.ElapsedMs() < kTimeout) {
        const bool there = GetFileAttributesA(ReportPath().c_str()) != INVALID_FILE_ATTRIBUTES;
        seen = seen || there;
        if (seen) {
            ++looks;
            missing += there ? 0 : 1;
        }
    }
    testworld::RunResult result;
    ASSERT_TRUE(program.Finish(result, 5000));
    EXPECT_EQ(0u, result.exitCode) << result.output;
    EXPECT_TRUE(seen);
    EXPECT_GT(looks, 1000) << "too few looks to tell";
    EXPECT_EQ(0, missing) << "of " << looks << " looks during the run";
}

// The first report is written when the run starts: a report that cannot be
// written there (here its path is 255 characters, so that the temporary file
// beside it passes MAX_PATH, which CreateFileA refuses; Wine gives no folder
// that exists and refuses files) stops the run with 2 before anything is
// changed.
TEST_F(FleetTest, AReportThatCannotBeWrittenAtTheStartStopsTheRunBeforeItChangesAnything)
{
    InstallMaker();
    const std::string folder = kReportDir + std::string(200, 'f') + "\\";
    ASSERT_TRUE(world.MakeDirectory(folder)) << Error();
    const std::string report = folder + std::string(255 - folder.size(), 'r');
    ASSERT_EQ(255u, report.size());
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const TokenRun run = RunLine("--report " + report);
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(2u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("cannot be written (error 206")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("nothing was changed")) << run.err;
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
    EXPECT_TRUE(FolderNames(folder).empty());
}

namespace {

// Whether a text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || (more == 1 && c < 0xC2) || i + more >= text.size() + (more == 0 ? 1 : 0))
            return false;
        unsigned long code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (t & 0x3F);
        }
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    return lines;
}

std::string SystemText(DWORD error)
{
    char text[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
        --n;
    return std::string(text, n);
}

} // namespace

// Standard error is UTF-8 like the report, the program's messages (code page
// 932 texts, some of several lines) and the system's error texts alike, and
// holds one line per event: no line broken, no step named twice.
TEST_F(FleetTest, StandardErrorIsUtf8WithOneLinePerEvent)
{
    InstallMaker();
    ASSERT_TRUE(world.LockFile(sys + "ORVFLT01.DLL")) << Error();
    const std::string longFolder = kReportDir + std::string(200, 'f') + "\\";
    ASSERT_TRUE(world.MakeDirectory(longFolder)) << Error();
    const struct {
        const char* what;
        std::string arguments;
        DWORD exitCode;
        std::string expected; // ANSI; must appear as UTF-8
    } cases[] = {
        {"a removal that needs a restart", "--report " + ReportPath(), 3010,
         drive::Text(IDS_RESTART_QUESTION).substr(0, 20)},
        {"a report that cannot be written", "--report " + longFolder + std::string(255 - longFolder.size(), 'r'), 2,
         SystemText(ERROR_FILENAME_EXCED_RANGE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TokenRun run = RunLine(c.arguments);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
        EXPECT_TRUE(IsUtf8(run.err)) << run.err;
        ASSERT_FALSE(c.expected.empty());
        EXPECT_NE(std::string::npos, run.err.find(drive::Utf8(c.expected))) << run.err;
        std::vector<std::string> seen;
        for (const std::string& line : Lines(run.err)) {
            EXPECT_EQ(0u, line.rfind("drvuninstc: ", 0)) << "a line that is no event of its own: " << line;
            EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), line)) << "twice: " << line;
            seen.push_back(line);
        }
        EXPECT_GT(seen.size(), c.exitCode == 2 ? 0u : 20u) << run.err;
    }
}

namespace {

std::wstring Wide(const std::string& utf8)
{
    std::wstring text(utf8.size() + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], static_cast<int>(text.size()))));
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace

// A program folder whose name code page 932 cannot hold (Korean letters):
// the runner and its script beside it there would be read as C:\????\, so the
// run is refused with 2 and a message that names the folder, and nothing is
// changed.
TEST_F(FleetTest, AProgramFolderTheAnsiCodePageCannotHoldIsRefused)
{
    ASSERT_EQ(932u, GetACP());
    InstallMaker();
    const std::string folder = "C:\\\xEC\x8A\xA4\xED\x81\xAC\xEB\xA6\xBD\xED\x8A\xB8\\"; // C:\스크립트\ in UTF-8
    const std::wstring wideFolder = Wide(folder);
    ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::vector<std::string> names = {"drvuninstc.exe", "SPOOLOPS.dll"};
    for (const std::string& name : names)
        ASSERT_TRUE(CopyFileW(Wide(kProgramDir + name).c_str(), (wideFolder + Wide(name)).c_str(), FALSE))
            << name << " " << GetLastError();
    {
        HANDLE script = CreateFileW((wideFolder + L"RDSCRIPT.unm").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, script);
        DWORD written = 0;
        WriteFile(script, kScript, sizeof kScript - 1, &written, nullptr);
        CloseHandle(script);
    }
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const TokenRun run = RunUtf8Line("\"" + folder + "drvuninstc.exe\" --report " + ReportPath(), kTimeout);
    EXPECT_EQ("", run.failure);
    EXPECT_EQ(2u, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(folder + " has a name that the ANSI code page (932) cannot hold"))
        << run.err;
    const Json report = Json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(2, report["exitCode"]);
    EXPECT_NE(std::string::npos, report.value("failure", "").find(folder)) << report.dump();
    EXPECT_FALSE(filestest::FileThere(ReportPath()));
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
    // Lint of the script there names the same problem, not error 123.
    const TokenRun lint =
        RunUtf8Line("\"" + testworld::BinPath("unmdump.exe") + "\" lint " + folder + "RDSCRIPT.unm", kTimeout);
    EXPECT_EQ("", lint.failure);
    EXPECT_NE(0u, lint.exitCode);
    EXPECT_NE(std::string::npos,
              lint.err.find(folder + "RDSCRIPT.unm: the name has characters that the ANSI code page (932) cannot hold"))
        << lint.err;
    EXPECT_EQ(std::string::npos, lint.err.find("error 123")) << lint.err;
    for (const std::string& name : {std::string("drvuninstc.exe"), std::string("SPOOLOPS.dll"),
                                    std::string("RDSCRIPT.unm")})
        EXPECT_TRUE(DeleteFileW((wideFolder + Wide(name)).c_str())) << name;
    EXPECT_TRUE(RemoveDirectoryW(wideFolder.c_str()));
}

// A fault while a step runs (the test copy makes one) ends the run with 1
// and a whole report that names the step, never with a crash.
TEST_F(FleetTest, AFaultInAStepEndsWithOneAndAWholeReportThatNamesIt)
{
    const struct {
        const char* step;
        const char* kind;
    } cases[] = {
        {"printers", "access"},
        {"printers", "exception"},
        {"scripts loaded", "access"},
        // The removal's loading holds the spooler stopped in its pause.
        {"loading 3/10: pause", "access"},
        {"loading 3/10: pause", "exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.kind);
        InstallMaker();
        const drive::RunnerRun run =
            drive::RunRunner(SeamFolder(), ReportPath(), "",
                             {std::string("DRV_RUNNER_SEAM_FAULT=") + c.step,
                              std::string("DRV_RUNNER_SEAM_FAULT_KIND=") + c.kind},
                             kTimeout);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(1u, run.exitCode) << run.output;
        ASSERT_TRUE(run.report.is_object()) << run.output;
        EXPECT_EQ("completed", run.report["state"]);
        EXPECT_EQ(1, run.report["exitCode"]);
        EXPECT_EQ("failed", run.report["result"]);
        ASSERT_TRUE(run.report["faultStep"].is_string()) << run.report.dump(1);
        EXPECT_NE(std::string::npos, run.report["faultStep"].get<std::string>().find(c.step));
        EXPECT_NE(std::string::npos, run.report.value("failure", "").find(c.step));
        EXPECT_NE(std::string::npos, run.output.find("ended by a fault")) << run.output;
        // A fault is an end of the run too: the spooler runs again and the
        // record of its hold is gone.
        EXPECT_TRUE(WaitForSpooler(SERVICE_RUNNING));
        EXPECT_EQ(0u, SpoolerHoldRecord());
        EXPECT_FALSE(run.report.value("spoolerHeldStopped", false)) << run.report.dump(1);
        EnsureSpoolerRunning();
        RemoveWorld();
    }
}

// On Windows the shutdown that --restart starts can end the process before
// the call returns: the report file already says 1641 then.
TEST_F(FleetTest, TheReportSays1641BeforeTheRestartStarts)
{
    InstallMaker();
    ASSERT_TRUE(world.LockFile(sys + "ORVFLT01.DLL")) << Error();
    const drive::RunnerRun run =
        drive::RunRunner(SeamFolder(), ReportPath(), "--restart", {"DRV_RUNNER_SEAM_RESTART_ENDS=1"}, kTimeout);
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(1641u, run.exitCode) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ("completed", run.report["state"]);
    EXPECT_EQ(1641, run.report["exitCode"]);
    EXPECT_EQ("restart started", run.report["result"]);
    EXPECT_TRUE(run.report["restartNeeded"].get<bool>());
}

// ---- an account that is not a user who logs on ---------------------------

// Whether logged on interactively or not, the run reaches the users through
// their hives: the account is named as it is, the users are listed, and no
// item is "not reachable".
TEST_F(FleetTest, AnAccountThatIsNoLoggedOnUserReachesTheUsersThroughTheirHives)
{
    const struct {
        const char* what;
        bool interactive;
    } cases[] = {{"a user logged on interactively", true}, {"an account without INTERACTIVE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallMaker();
        ASSERT_FALSE(KeyThere(HKEY_CURRENT_USER, kUserKey));
        CRestrictedToken token = c.interactive ? CRestrictedToken::WithoutPrivilege(SE_BACKUP_NAME)
                                               : CRestrictedToken::WithoutGroup("S-1-5-4");
        ASSERT_NE(nullptr, token.token) << GetLastError();
        const TokenRun run = RunAs(token.token, "--report " + ReportPath());
        EXPECT_EQ(0u, run.exitCode) << run.err;
        const Json report = runnertest::ReadReport(ReportPath());
        ASSERT_TRUE(report.is_object()) << run.err;
        EXPECT_FALSE(testworld::PrinterListed(kPrinter770));

        const Json& account = report["account"];
        EXPECT_EQ(c.interactive, account["interactive"].get<bool>()) << account.dump();
        EXPECT_TRUE(account["perUserItemsReached"].get<bool>());
        EXPECT_FALSE(account["service"].get<bool>());
        EXPECT_FALSE(account.value("name", "").empty());
        EXPECT_EQ(0u, account.value("sid", "").rfind("S-1-5-", 0)) << account.dump();

        const Json* userKey = ItemNamed(report, "registry", "HKCU,\"Software\\ORVANTA\\FleetUser770\",\"\",1");
        ASSERT_NE(nullptr, userKey) << report["items"].dump(1);
        EXPECT_EQ("absent", (*userKey)["outcome"]);
        ASSERT_TRUE(report.contains("users")) << report.dump(1);
        EXPECT_FALSE(report["users"].empty());
        // The machine's own key is reached by every account.
        const Json* machineKey = ItemNamed(report, "registry", "HKLM,\"SOFTWARE\\ORVANTA\\Fleet770\",\"\",1");
        ASSERT_NE(nullptr, machineKey);
        EXPECT_EQ("removed", (*machineKey)["outcome"]);
        int unreachable = 0;
        for (const Json& item : report["items"]) {
            if (item["outcome"] != "not reachable")
                continue;
            ++unreachable;
            EXPECT_FALSE(item.value("reason", "").empty()) << item.dump();
        }
        EXPECT_EQ(unreachable, report["summary"]["not reachable"]);
        EXPECT_EQ(0, unreachable);
        EXPECT_EQ(nullptr, ItemNamed(report, "connection", "the printer connections of the users who log on"));
        EXPECT_EQ(nullptr, ItemNamed(report, "default", "the default printer of the users who log on"));
        RemoveWorld();
    }
}

// SYSTEM and the other service accounts, as Intune and Configuration Manager
// run the runner: the account is named, and the users are reached through
// their hives, so no item is "not reachable" (tests/outside/users shows what
// is done in each). Wine gives no such token, so the test copy of the runner
// reads the account's SID as given.
TEST_F(FleetTest, AServiceAccountIsNamedAndReachesTheUsersThroughTheirHives)
{
    const struct {
        const char* sid;
        const char* name; // as the account lookup names it, in any case
    } cases[] = {{"S-1-5-18", "SYSTEM"}, {"S-1-5-20", "NETWORK SERVICE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sid);
        InstallMaker();
        ASSERT_FALSE(KeyThere(HKEY_CURRENT_USER, kUserKey));
        const drive::RunnerRun run = drive::RunRunner(SeamFolder(), ReportPath(), "",
                                                      {std::string("DRV_RUNNER_SEAM_SERVICE_SID=") + c.sid}, kTimeout);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(0u, run.exitCode) << run.output;
        const Json& report = run.report;
        ASSERT_TRUE(report.is_object()) << run.output;
        EXPECT_FALSE(testworld::PrinterListed(kPrinter770));

        const Json& account = report["account"];
        EXPECT_EQ(c.sid, account.value("sid", "")) << account.dump();
        EXPECT_TRUE(account["service"].get<bool>());
        // The test's own token is an interactive one: the service account alone decides.
        EXPECT_TRUE(account["interactive"].get<bool>());
        EXPECT_TRUE(account["perUserItemsReached"].get<bool>());
        std::string name = account.value("name", "");
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
        EXPECT_NE(std::string::npos, name.find(c.name)) << account.dump();

        const Json* userKey = ItemNamed(report, "registry", "HKCU,\"Software\\ORVANTA\\FleetUser770\",\"\",1");
        ASSERT_NE(nullptr, userKey) << report["items"].dump(1);
        EXPECT_EQ("absent", (*userKey)["outcome"]);
        const Json* machineKey = ItemNamed(report, "registry", "HKLM,\"SOFTWARE\\ORVANTA\\Fleet770\",\"\",1");
        ASSERT_NE(nullptr, machineKey);
        EXPECT_EQ("removed", (*machineKey)["outcome"]);
        for (const Json& entry : report["items"])
            EXPECT_NE("not reachable", entry["outcome"]) << entry.dump();
        EXPECT_EQ(0, report["summary"]["not reachable"].get<int>());
        ASSERT_TRUE(report.contains("users")) << report.dump(1);
        EXPECT_FALSE(report["users"].empty());
        RemoveWorld();
    }
}

// The answers are only the test copy's: the runner that ships reads neither
// variable, and the test copy takes no SID but a service account's, so that
// it can never make a run reach more than its token does.
TEST_F(FleetTest, OnlyTheTestCopyTakesTheAnswersAndOnlyThoseThatMakeARunMoreCautious)
{
    InstallMaker();
    const struct {
        const char* what;
        std::string folder;
        std::vector<std::string> environment;
    } cases[] = {{"the shipped runner", kProgramDir,
                  {"DRV_RUNNER_SEAM_SERVICE_SID=S-1-5-18", "DRV_RUNNER_SEAM_REPARSE=" + ReportPath()}},
                 {"the test copy given a user's SID", SeamFolder(),
                  {"DRV_RUNNER_SEAM_SERVICE_SID=S-1-5-21-1-2-3-500"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const drive::RunnerRun run = drive::RunRunner(c.folder, ReportPath(), "--what-if", c.environment, kTimeout);
        ASSERT_EQ("", run.failure);
        EXPECT_EQ(0u, run.exitCode) << run.output;
        ASSERT_TRUE(run.report.is_object()) << run.output;
        const Json& account = run.report["account"];
        EXPECT_NE("S-1-5-18", account.value("sid", "")) << account.dump();
        EXPECT_NE("S-1-5-21-1-2-3-500", account.value("sid", "")) << account.dump();
        EXPECT_FALSE(account["service"].get<bool>());
        EXPECT_TRUE(account["perUserItemsReached"].get<bool>());
    }
    EXPECT_TRUE(testworld::PrinterListed(kPrinter770));
}

// ---- detection ------------------------------------------------------------

TEST_F(FleetTest, WhatIfSaysNothingIsLeftOnlyWhenTheRemovalHasNothingMoreToDo)
{
    InstallMaker();
    const drive::RunnerRun first = Run("--what-if");
    EXPECT_EQ(0u, first.exitCode) << first.output;
    ASSERT_TRUE(first.report.is_object()) << first.output;
    EXPECT_FALSE(first.report["nothingLeft"].get<bool>());

    // A subset: after its removal, the same subset has nothing left while
    // the other printer of the maker stays.
    const drive::RunnerRun subset = Run("\"/PRN:ORVANTA Pixora 770\"");
    EXPECT_EQ(0u, subset.exitCode) << subset.output;
    const drive::RunnerRun subsetLook = Run("--what-if \"/PRN:ORVANTA Pixora 770\"");
    EXPECT_EQ(0u, subsetLook.exitCode) << subsetLook.output;
    ASSERT_TRUE(subsetLook.report.is_object()) << subsetLook.output;
    EXPECT_TRUE(subsetLook.report["nothingLeft"].get<bool>()) << subsetLook.report.dump(1);
    const drive::RunnerRun wholeLook = Run("--what-if");
    ASSERT_TRUE(wholeLook.report.is_object()) << wholeLook.output;
    EXPECT_FALSE(wholeLook.report["nothingLeft"].get<bool>()) << "the 880's printer is still there";

    // A script that does not load: the look fails and says nothing is left
    // nowhere.
    ASSERT_TRUE(world.LockFile(driverDir + "RDSCRIPT.unm")) << Error();
    const drive::RunnerRun lockedLook = Run("--what-if");
    EXPECT_EQ(1u, lockedLook.exitCode) << lockedLook.output;
    ASSERT_TRUE(lockedLook.report.is_object());
    EXPECT_FALSE(lockedLook.report.value("nothingLeft", false));
    world.UnlockFiles();

    const drive::RunnerRun all = Run("");
    EXPECT_EQ(0u, all.exitCode) << all.output;
    EXPECT_FALSE(testworld::PrinterListed(kPrinter880));
    const drive::RunnerRun lastLook = Run("--what-if");
    EXPECT_EQ(0u, lastLook.exitCode) << lastLook.output;
    ASSERT_TRUE(lastLook.report.is_object()) << lastLook.output;
    EXPECT_TRUE(lastLook.report["nothingLeft"].get<bool>()) << lastLook.report.dump(1);
    EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter));
}

// ---- one removal at a time ----------------------------------------------

// The machine's removal lock, as a running drvuninst.exe or drvuninstc.exe
// holds it.
class CRemovalLockHeld {
public:
    CRemovalLockHeld() : mutex(CreateMutexA(nullptr, TRUE, "Global\\drvuninst.removal")) {}
    ~CRemovalLockHeld()
    {
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
    }
    CRemovalLockHeld(const CRemovalLockHeld&) = delete;
    CRemovalLockHeld& operator=(const CRemovalLockHeld&) = delete;
    HANDLE mutex;
};

TEST_F(FleetTest, ASecondStartWhileARemovalRunsEndsWith1618AndTouchesNoReport)
{
    InstallMaker();
    const std::string earlier = "{\"earlier\": true}\n";
    ASSERT_TRUE(world.PutFile(ReportPath(), earlier)) << Error();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    {
        CRemovalLockHeld held;
        ASSERT_NE(nullptr, held.mutex);
        ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "a run is under way already";
        for (const char* arguments : {"", "--what-if", "/PRN:"}) {
            SCOPED_TRACE(arguments);
            testworld::RunningProgram program;
            ASSERT_TRUE(program.Start("\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " +
                                      ReportPath() + " " + arguments));
            testworld::RunResult result;
            ASSERT_TRUE(program.Finish(result, kTimeout));
            EXPECT_EQ(1618u, result.exitCode) << result.output;
            EXPECT_NE(std::string::npos, result.output.find("another installation is in progress")) << result.output;
            EXPECT_EQ(earlier, ReadText(ReportPath())) << "the report of the run under way was touched";
        }
    }
    EXPECT_EQ(0, companion.Closes());
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();

    // Once the lock is free, the same start runs.
    const drive::RunnerRun run = Run("");
    ASSERT_EQ("", run.failure);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
}

TEST_F(FleetTest, TwoRunnersStartedTogetherRemoveOnceAndLeaveTheOneReportWhole)
{
    InstallMaker();
    // Two package runs at once, both with the package's report path.
    testworld::RunningProgram first, second;
    const std::string line = "\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + ReportPath();
    ASSERT_TRUE(first.Start(line));
    ASSERT_TRUE(second.Start(line));
    testworld::RunResult one, two;
    ASSERT_TRUE(first.Finish(one, kTimeout));
    ASSERT_TRUE(second.Finish(two, kTimeout));
    std::vector<DWORD> codes = {one.exitCode, two.exitCode};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ((std::vector<DWORD>{0u, 1618u}), codes) << one.output << "\n----\n" << two.output;

    const Json report = drive::ReadJson(ReportPath());
    ASSERT_TRUE(report.is_object()) << ReadText(ReportPath());
    EXPECT_EQ("completed", report["state"]);
    EXPECT_EQ(0, report["exitCode"]);
    EXPECT_EQ(2u, report["printersRemoved"].size()) << report["printersRemoved"].dump();
    // No item that the other run took away first is reported as failed.
    for (const Json& item : report["items"])
        EXPECT_NE("failed", item["outcome"]) << item.dump();
    EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
    EXPECT_FALSE(testworld::PrinterListed(kPrinter880));
    EXPECT_FALSE(filestest::FileThere(sys + "ORVFLT01.DLL"));
    EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter));
}

} // namespace

// ---- the deployment guide -------------------------------------------------

namespace {

constexpr char kPackageDir[] = "C:\\drvuninst-package\\";

// Output files the test can delete while a process the run started (the
// console host) still holds the handle it inherited.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string SourceFile(const std::string& relative)
{
    return std::string("Z:") + RUNNER_SOURCE_UNIX + "/" + relative;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The fenced code blocks of a Markdown text: language and lines.
struct CodeBlock {
    std::string language;
    std::vector<std::string> lines;
};
std::vector<CodeBlock> CodeBlocks(const std::string& text)
{
    std::vector<CodeBlock> blocks;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("```", 0) == 0) {
            inside = !inside;
            if (inside)
                blocks.push_back({line.substr(3), {}});
            continue;
        }
        if (inside && !line.empty())
            blocks.back().lines.push_back(line);
    }
    return blocks;
}

// A command line run by cmd.exe in a folder, as a distribution tool runs a
// package's command there; the full exit code.
DWORD RunCmdLine(const std::string& folder, const std::string& command)
{
    // /s with the line in quotes: cmd.exe reads it as typed at its prompt.
    std::string line = "cmd.exe /s /c \"" + command + "\"";
    const std::string log = testworld::TestWorld::TempDirectory() + "fleet-cmd.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, kShareAll, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = testworld::StartupWithOutput(out, out);
    PROCESS_INFORMATION process = {};
    DWORD code = static_cast<DWORD>(-1);
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, kTimeout);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    testworld::DeleteAndWaitUntilGone(log);
    return code;
}

// The release package's runner and install.cmd in the package folder, as an
// administrator unpacks them; deleted with the copy.
void PlaceInstallPackage(drive::ProgramCopy& package)
{
    ASSERT_TRUE(package.Place(kPackageDir, {"drvuninstc.exe"})) << package.Error();
    ASSERT_TRUE(CopyFileA(SourceFile("tools/runner/deploy/install.cmd").c_str(),
                          (std::string(kPackageDir) + "install.cmd").c_str(), FALSE))
        << GetLastError();
    package.AlsoRemove("install.cmd");
}

std::string InstalledFolder()
{
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("ProgramW6432", folder, sizeof folder))
        GetEnvironmentVariableA("ProgramFiles", folder, sizeof folder);
    return std::string(folder) + "\\drvuninst\\";
}

void RemoveInstalledFolder()
{
    const std::string folder = InstalledFolder();
    for (const std::string& name : FolderNames(folder))
        DeleteFileA((folder + name).c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace

TEST_F(FleetTest, EveryCmdLineOfTheGuideRunsAndMakesTheFoldersItNeeds)
{
    InstallMaker();
    RemoveInstalledFolder();
    drive::ProgramCopy package;
    ASSERT_NO_FATAL_FAILURE(PlaceInstallPackage(package));
    const std::string installed = InstalledFolder();

    const std::vector<CodeBlock> blocks = CodeBlocks(ReadText(SourceFile("docs/deploying.md")));
    int run = 0;
    bool installedOnce = false;
    for (const CodeBlock& block : blocks) {
        if (block.language != "bat")
            continue;
        for (std::string line : block.lines) {
            SCOPED_TRACE(line);
            // The start-up script's share is the package folder here.
            const std::string share = "\\\\server\\share\\drvuninst\\";
            if (line.rfind(share, 0) == 0)
                line = kPackageDir + line.substr(share.size());
            const bool install = line.find("install.cmd") != std::string::npos;
            const bool look = line.find("--what-if") != std::string::npos;
            if (install && !installedOnce) {
                // The command that needs the program's folder makes it.
                ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(installed.c_str()));
            }
            const DWORD code = RunCmdLine(kPackageDir, line);
            ++run;
            EXPECT_EQ(0u, code);
            if (install) {
                installedOnce = true;
                EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((installed + "drvuninstc.exe").c_str()));
                const Json report = runnertest::ReadReport(installed + "report.json");
                ASSERT_TRUE(report.is_object());
                EXPECT_EQ("completed", report["state"]);
                EXPECT_EQ(static_cast<int>(code), report["exitCode"]);
                EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
                EXPECT_FALSE(testworld::PrinterListed(kPrinter880));
            }
            if (look) {
                const Json report = runnertest::ReadReport(installed + "what-if.json");
                ASSERT_TRUE(report.is_object());
                EXPECT_TRUE(report["whatIf"].get<bool>());
                EXPECT_TRUE(report["nothingLeft"].get<bool>()) << report.dump(1);
            }
        }
    }
    EXPECT_TRUE(installedOnce);
    EXPECT_GE(run, 5);
    EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter));
    RemoveInstalledFolder();
}

TEST_F(FleetTest, TwoInstallCmdsAtOnceRemoveOnceAndLeaveOneWholeReport)
{
    InstallMaker();
    RemoveInstalledFolder();
    drive::ProgramCopy package;
    ASSERT_NO_FATAL_FAILURE(PlaceInstallPackage(package));
    const std::string installed = InstalledFolder();
    // The package ran once on this machine before (a look).
    ASSERT_EQ(0u, RunCmdLine(kPackageDir, "install.cmd --what-if"));

    // Two deployments of the package at once.
    PROCESS_INFORMATION runs[2] = {};
    for (PROCESS_INFORMATION& run : runs) {
        std::string line = "cmd.exe /s /c \"" + std::string(kPackageDir) + "install.cmd\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(testworld::StartProcess(nullptr, &line[0], FALSE, CREATE_NO_WINDOW, startup, run));
    }
    std::vector<DWORD> codes;
    for (PROCESS_INFORMATION& run : runs) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.hProcess, kTimeout));
        DWORD code = 0;
        GetExitCodeProcess(run.hProcess, &code);
        codes.push_back(code);
        CloseHandle(run.hThread);
        CloseHandle(run.hProcess);
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ((std::vector<DWORD>{0u, 1618u}), codes);
    const Json report = drive::ReadJson(installed + "report.json");
    ASSERT_TRUE(report.is_object()) << ReadText(installed + "report.json");
    EXPECT_EQ("completed", report["state"]);
    EXPECT_EQ(0, report["exitCode"]);
    EXPECT_EQ(2u, report["printersRemoved"].size()) << report.dump(1);
    EXPECT_FALSE(testworld::PrinterListed(kPrinter770));
    EXPECT_FALSE(testworld::PrinterListed(kPrinter880));
    RemoveInstalledFolder();
}

// A second install.cmd replaces the installed program while the first may
// be about to start it: the program's path must never name a missing file
// (the first one then fails to start, 9009, or its library is gone). A
// reader watches the installed files while install.cmd runs again and again.
TEST_F(FleetTest, AnInstallCmdReplacesTheInstalledProgramWithoutAMomentWhereItIsMissing)
{
    RemoveInstalledFolder();
    drive::ProgramCopy package;
    ASSERT_NO_FATAL_FAILURE(PlaceInstallPackage(package));
    const std::string installed = InstalledFolder();
    ASSERT_EQ(0u, RunCmdLine(kPackageDir, "install.cmd --what-if"));

    std::atomic<bool> stop{false};
    std::atomic<int> missing{0}, looks{0};
    std::thread watcher([&] {
        while (!stop) {
            for (const char* name : {"drvuninstc.exe", "SPOOLOPS.dll"})
                if (GetFileAttributesA((installed + name).c_str()) == INVALID_FILE_ATTRIBUTES)
                    ++missing;
            ++looks;
        }
    });
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0u, RunCmdLine(kPackageDir, "install.cmd --what-if")) << i;
    stop = true;
    watcher.join();
    EXPECT_GT(looks.load(), 100);
    EXPECT_EQ(0, missing.load()) << "of " << looks.load() << " looks";
    // No copy on its way is left behind.
    for (const std::string& name : FolderNames(installed))
        EXPECT_TRUE(name == "drvuninstc.exe" || name == "SPOOLOPS.dll" || name == "report.json") << name;
    RemoveInstalledFolder();
}

TEST_F(FleetTest, ThePowerShellOfTheGuideUsesTheRunnersSwitchesAndOnlyItsOwnFolder)
{
    const std::string guide = ReadText(SourceFile("docs/deploying.md"));
    const std::vector<CodeBlock> blocks = CodeBlocks(guide);
    const testworld::RunResult help =
        testworld::RunProgram("\"" + drive::BinFolder() + "drvuninstc.exe\" --help", 30000);
    ASSERT_EQ(0u, help.exitCode);

    // A what-if report, for the fields the detection script reads.
    InstallMaker();
    const drive::RunnerRun look = Run("--what-if");
    ASSERT_TRUE(look.report.is_object()) << look.output;

    int powershell = 0;
    std::vector<std::string> detection;
    for (const CodeBlock& block : blocks) {
        ASSERT_TRUE(block.language == "bat" || block.language == "powershell") << block.language;
        powershell += block.language == "powershell" ? 1 : 0;
        for (const std::string& line : block.lines) {
            SCOPED_TRACE(line);
            const std::string lower = Lower(line);
            // Places a standard user can write, or that no command makes.
            for (const char* unsafe : {"temp", "programdata", "c:\\tools", "appdata", "public"})
                EXPECT_EQ(std::string::npos, lower.find(unsafe)) << unsafe;
            // Every option is one the runner has.
            for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
                std::size_t end = at + 2;
                while (end < line.size() && (std::isalpha(static_cast<unsigned char>(line[end])) || line[end] == '-'))
                    ++end;
                const std::string option = line.substr(at, end - at);
                EXPECT_NE(std::string::npos, help.output.find(option)) << option;
            }
            // The program's folder is the one install.cmd makes.
            for (std::size_t at = lower.find("\\drvuninst"); at != std::string::npos;
                 at = lower.find("\\drvuninst", at + 1)) {
                const char next = at + 10 < lower.size() ? lower[at + 10] : '\0';
                if (next == 'c' || next == '.' || next == '-')
                    continue; // a file name (drvuninstc.exe), not the folder
                if (EndsWith(lower.substr(0, at), ".")) // .\ : the package folder
                    continue;
                const std::string before = lower.substr(0, at);
                const bool own = EndsWith(before, "%programw6432%") || EndsWith(before, "$env:programw6432");
                const bool share = EndsWith(before, "\\\\server\\share");
                EXPECT_TRUE(own || share) << "a folder of its own: " << line.substr(0, at + 10);
            }
            // A filter with blanks is quoted whole.
            for (const char* filter : {"/PRN:", "/MFG:"}) {
                const std::size_t at = line.find(filter);
                if (at != std::string::npos) {
                    EXPECT_TRUE(at > 0 && (line[at - 1] == '"' || line[at - 1] == '\'')) << filter;
                }
            }
            // The report's fields the scripts read exist in a what-if report.
            for (std::size_t at = line.find("$report."); at != std::string::npos;
                 at = line.find("$report.", at + 1)) {
                std::size_t end = at + 8;
                while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])))
                    ++end;
                const std::string field = line.substr(at + 8, end - at - 8);
                EXPECT_TRUE(look.report.contains(field)) << field;
            }
        }
        if (block.language == "powershell" && std::any_of(block.lines.begin(), block.lines.end(), [](const std::string& l) {
                return l.find("nothingLeft") != std::string::npos;
            }))
            detection = block.lines;
    }
    EXPECT_GE(powershell, 3);
    // The guide's detection script is the one the package carries.
    std::vector<std::string> shipped;
    std::istringstream in(ReadText(SourceFile("tools/runner/deploy/detect-removed.ps1")));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            shipped.push_back(line);
    }
    ASSERT_FALSE(detection.empty());
    EXPECT_EQ(shipped, detection);
}
