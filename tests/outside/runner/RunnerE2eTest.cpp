// drvuninstc.exe as a software distribution tool runs it: started without a
// window of its own, its report read from a file, its exit code checked. A
// full removal leaves the prefix as the same removal through drvuninst.exe
// (driven from outside) leaves it; the report's outcomes are checked against
// the machine; --what-if changes nothing and plans what unmdump plans; a
// locked file, a user without administrator rights and a spooler that does
// not answer give their exit codes; a second run finds nothing to do; and no
// window of the runner ever exists while it runs.
#include "Process.h"
#include "ProgramRun.h"
#include "ReportSchema.h"
#include "RunnerSupport.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include "removal/RemovalSteps.h"
#include "tests/support/FilesTestSupport.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using namespace drive;
using testworld::Place;
using runnertest::CCompanionWindow;
using runnertest::CRestrictedToken;
using runnertest::RunAsToken;
using runnertest::TokenRun;

namespace {

constexpr DWORD kTimeout = 120000;
constexpr char kProgramDir[] = "C:\\drvuninst-runner\\";
constexpr char kReportDir[] = "C:\\drvuninst-reports\\";
constexpr char kDriver[] = "ORVANTA Pixora 770";
constexpr char kPrinter[] = "ORVANTA Pixora 770 Runner";
constexpr char kOtherDriver[] = "Quellon LaserBase 9";
constexpr char kOtherPrinter[] = "Quellon LaserBase 9";

// The script the installation leaves in the driver directory: files in the
// system and driver folders and a key of the maker.
const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 770,P770,1\r\n"
    "[P770.Files]\r\n"
    "ORVRUN01.DLL\r\n"
    "ORVRUN02.INI=1\r\n"
    "ORVRUNLK.DLL\r\n"
    "[P770.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\Runner770\",\"\",1\r\n";

// Whether the spooler lists the printer. The names only: opening a printer
// makes Wine load its driver's configuration library into this process and
// keep it, and the world could not put that file back.
bool PrinterInstalled(const std::string& name)
{
    return testworld::PrinterListed(name);
}

bool KeyThere(const std::string& subKey)
{
    return testworld::KeyThere(HKEY_LOCAL_MACHINE, subKey);
}

class RunnerTest : public runnertest::RunnerFixture {
protected:
    void TearDown() override
    {
        if (app && app->Running())
            PostMessageA(app->MainWindow(), WM_CLOSE, 0, 0);
        app.reset();
        for (int i = 0; i < reports; ++i)
            DeleteFileA(ReportPath(i).c_str());
        RemovalFixture::TearDown();
    }

    std::string ReportPath(int n) const { return kReportDir + std::string("report") + std::to_string(n) + ".json"; }

    // The programs in a folder of their own, and the maker's installation.
    void InstallMaker()
    {
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninst.exe", "drvuninstc.exe"}, &world)) << copy.Error();
        ASSERT_TRUE(world.MakeDirectory(kReportDir)) << Error();
        // Driver files of new names at every installation: Wine keeps a
        // driver's libraries loaded in this process once its spooler used
        // them, so a second installation could not put back the file it
        // found in their place.
        static int installation = 0;
        ++installation;
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVDRVR" + std::to_string(installation) + ".DLL";
        maker.configFile = "ORVCFGR" + std::to_string(installation) + ".DLL";
        maker.dataFile = "ORV770.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOtherPrinter, "9", kScript)) << Error();
        for (const char* name : {"ORVRUN01.DLL", "ORVRUN02.INI", "ORVRUNLK.DLL"})
            ASSERT_TRUE(world.PutFile(sys + name, "runner test file\r\n")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\Runner770",
                                            "Model", "770"))
            << Error();
    }

    // Runs the runner from its program folder with the report in a file of
    // its own, watching for its windows every 20 ms while it runs.
    RunnerRun Runner(const std::string& arguments, const std::string& folder = kProgramDir,
                     const std::vector<std::string>& environment = {})
    {
        const RunnerRun run = RunRunner(folder, ReportPath(reports++), arguments, environment, kTimeout);
        EXPECT_EQ("", run.failure);
        return run;
    }

    // drvuninst.exe from outside: the maker's printer chosen, Uninstall, the
    // completion message answered, Exit.
    void RemoveThroughTheWindowedProgram()
    {
        app = std::make_unique<ProgramRun>();
        ASSERT_EQ("", app->Launch(copy.Path()));
        ASSERT_EQ("", app->WaitForSelection({}, kTimeout));
        // The window search that finds none of the runner's finds these.
        EXPECT_GT(WindowsOf(app->pid), 0);
        ASSERT_EQ("", app->Pick({kPrinter})) << "the maker's printer is not offered";
        ASSERT_EQ("", app->Uninstall());
        HWND box = app->NextMessageBox(kTimeout);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Text(IDS_REMOVAL_DONE), MessageBoxText(box));
        HWND main = app->MainWindow();
        Click(GetDlgItem(box, IDOK));
        ASSERT_TRUE(WaitUntil(
            [&] { return !app->AnswerBackupNotice() && !FindMessageBox(app->pid) && Enabled(main, IDC_EXIT); }, 30000));
        Click(GetDlgItem(main, IDC_EXIT));
        DWORD code = 0;
        EXPECT_TRUE(app->WaitExit(60000, &code));
    }

    ProgramCopy copy;
    std::unique_ptr<ProgramRun> app;
    int reports = 0;
};

// The outcomes of one kind, by item.
std::vector<Json> ItemsOf(const Json& report, const std::string& kind)
{
    std::vector<Json> found;
    for (const Json& item : report["items"])
        if (item["kind"] == kind)
            found.push_back(item);
    return found;
}

// A snapshot without the test world's own journal and backups, and without
// the driver libraries that each installation names anew.
std::vector<std::string> WithoutJournal(const std::vector<std::string>& snapshot)
{
    return testworld::SnapshotWithout(snapshot, {"\\files.journal", "\\files.backup", "\\ORVDRVR", "\\ORVCFGR"});
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST_F(RunnerTest, FullRemovalLeavesTheMachineAsTheWindowedProgramAndSaysWhatItDid)
{
    InstallMaker();
    const std::vector<std::string> installed = testworld::SnapshotPrefix();
    RemoveThroughTheWindowedProgram();
    const std::vector<std::string> afterWindowed = testworld::SnapshotPrefix();
    EXPECT_NE("", testworld::SnapshotDifference(installed, afterWindowed)) << "the program removed nothing";
    ASSERT_TRUE(world.Remove()) << Error();

    InstallMaker();
    const RunnerRun run = Runner("");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ("", testworld::SnapshotDifference(WithoutJournal(afterWindowed),
                                                WithoutJournal(testworld::SnapshotPrefix())))
        << "the two programs left different machines";
    EXPECT_GT(run.looks, 0);
    EXPECT_EQ(0, run.windowsSeen) << "the runner made a window";

    // One progress line per removal step, in order.
    std::size_t at = 0;
    for (int step = STEP_PASS_START; step <= STEP_PASS_COMPLETE; ++step) {
        const std::string line =
            "removal " + std::to_string(step) + "/" + std::to_string(STEP_PASS_COMPLETE) + ":";
        const std::size_t found = run.output.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << run.output;
        if (found != std::string::npos)
            at = found;
    }

    const Json& report = run.report;
    ASSERT_TRUE(report.is_object()) << run.output;
    EXPECT_EQ(0, report["exitCode"]);
    EXPECT_EQ("done", report["result"]);
    EXPECT_EQ(Json::array({kPrinter}), report["printersRemoved"]);
    ASSERT_EQ(1u, report["printersKept"].size());
    EXPECT_EQ(kOtherPrinter, report["printersKept"][0]["name"]);
    EXPECT_EQ("another maker", report["printersKept"][0]["reason"]);
    EXPECT_EQ(kOtherPrinter, report["defaultPrinter"]);
    EXPECT_FALSE(report["restartNeeded"].get<bool>());
    const Json& messages = report["messages"];
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(IDS_REMOVAL_DONE, messages.back()["id"]);

    // Every outcome matches the machine.
    int removed = 0;
    for (const Json& item : report["items"]) {
        const std::string kind = item["kind"], name = item["item"], outcome = item["outcome"];
        SCOPED_TRACE(kind + " " + name + " " + outcome);
        ASSERT_TRUE(outcome == "removed" || outcome == "absent" || outcome == "handed on" ||
                    outcome == "set as default" || outcome == "started" || outcome == "refused" ||
                    outcome == "failed");
        // Nothing waits for the next start in a run that needs no restart;
        // what an executor leaves to the registry step is handed on.
        if (outcome == "handed on") {
            EXPECT_EQ("registry step", item.value("handedTo", "")) << item.dump();
        }
        if (outcome == "failed") {
            EXPECT_TRUE(item.contains("error") && item.contains("errorText"));
        }
        if (kind == "file" && (outcome == "removed" || outcome == "absent")) {
            EXPECT_FALSE(filestest::FileThere(name));
        }
        if (kind == "file" && outcome == "failed") {
            EXPECT_TRUE(filestest::FileThere(name));
        }
        if (kind == "printer" && outcome == "removed") {
            EXPECT_FALSE(PrinterInstalled(name));
        }
        if (kind == "printer" && outcome == "failed") {
            EXPECT_TRUE(PrinterInstalled(name));
        }
        removed += outcome == "removed" ? 1 : 0;
    }
    // The plan's files each named, the printer, the maker's key.
    for (const char* name : {"ORVRUN01.DLL", "ORVRUN02.INI", "ORVRUNLK.DLL"}) {
        bool named = false;
        for (const Json& item : ItemsOf(report, "file"))
            named = named || (Upper(item["item"]) == Upper(sys + name) && item["outcome"] == "removed");
        EXPECT_TRUE(named) << name << " is not reported removed";
        EXPECT_FALSE(filestest::FileThere(sys + name));
    }
    bool printerNamed = false;
    for (const Json& item : ItemsOf(report, "printer"))
        printerNamed = printerNamed || (item["item"] == kPrinter && item["outcome"] == "removed");
    EXPECT_TRUE(printerNamed);
    EXPECT_FALSE(KeyThere("SOFTWARE\\ORVANTA\\Runner770"));
    EXPECT_GE(removed, 5);
    EXPECT_EQ(removed, report["summary"]["removed"]);
    EXPECT_EQ(0, report["summary"]["deferred"]);
    EXPECT_GT(report["summary"]["handed on"].get<int>(), 0) << report["summary"].dump();
    EXPECT_TRUE(report["printersPending"].empty());
    // When, where and which program.
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD computerSize = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
    EXPECT_EQ(drive::Utf8(computer), report["computer"]);
    EXPECT_EQ("1.0.0.0", report["programVersion"]);
    ASSERT_TRUE(report["startedAt"].is_string() && report["endedAt"].is_string()) << report.dump();
    EXPECT_LE(report["startedAt"].get<std::string>(), report["endedAt"].get<std::string>());
    SYSTEMTIME now;
    GetSystemTime(&now);
    char year[8];
    std::snprintf(year, sizeof year, "%04u-", now.wYear);
    EXPECT_EQ(0u, report["endedAt"].get<std::string>().rfind(year, 0)) << report["endedAt"];
    const Json& plan = report["plan"];
    ASSERT_TRUE(plan.is_object());
    // The three files and, as nothing of the maker stays, the script itself.
    EXPECT_EQ(4u, plan["Files"].size());

    // A second run finds nothing to do.
    const std::vector<std::string> afterFirst = testworld::SnapshotPrefix();
    const RunnerRun second = Runner("");
    EXPECT_EQ(0u, second.exitCode) << second.output;
    ASSERT_TRUE(second.report.is_object()) << second.output;
    EXPECT_EQ(0, second.windowsSeen);
    EXPECT_TRUE(second.report["printersRemoved"].empty());
    for (const Json& item : second.report["items"])
        EXPECT_NE("removed", item["outcome"]) << item.dump();
    EXPECT_EQ("", testworld::SnapshotDifference(afterFirst, testworld::SnapshotPrefix()));
}

TEST_F(RunnerTest, WhatIfChangesNothingAndPlansWhatUnmdumpPlans)
{
    InstallMaker();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotPrefix();
    const RunnerRun run = Runner("--what-if");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ(0, companion.Closes()) << "a window was told to close";
    EXPECT_EQ("", testworld::SnapshotDifference(before, testworld::SnapshotPrefix()));
    EXPECT_TRUE(PrinterInstalled(kPrinter));
    EXPECT_EQ(0, run.windowsSeen);
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_TRUE(run.report["whatIf"].get<bool>());
    // What would go is said as such: nothing was removed.
    EXPECT_EQ(Json::array({kPrinter}), run.report["printersToRemove"]);
    EXPECT_TRUE(run.report["printersRemoved"].empty());
    for (const Json& item : run.report["items"])
        EXPECT_TRUE(item["outcome"] == "would remove" || item["outcome"] == "absent") << item.dump();
    EXPECT_EQ(0, run.report["summary"]["removed"]);
    EXPECT_GT(run.report["summary"]["would remove"].get<int>(), 0);

    const UnmdumpRun dump = RunUnmdump("plan");
    const Json& unmdumpPlan = dump.out;
    EXPECT_EQ(0u, dump.exitCode) << dump.err;
    ASSERT_TRUE(unmdumpPlan.is_object()) << dump.err;
    EXPECT_EQ(unmdumpPlan["plan"], run.report["plan"]);
    EXPECT_EQ(4u, run.report["plan"]["Files"].size());

    // Every item of the plan, and the printer, as "would remove", or as
    // "absent" when the look tells it is gone already (a driver, a key).
    std::size_t planItems = 0;
    for (auto& list : run.report["plan"].items())
        planItems += list.value().size();
    ASSERT_EQ(planItems + 1, run.report["items"].size());
    int wouldRemove = 0;
    for (const Json& item : run.report["items"]) {
        SCOPED_TRACE(item.dump());
        if (item["outcome"] == "absent") {
            ASSERT_EQ("RegistryKeys", item["kind"]);
            const std::string entry = item["item"];
            const std::size_t open = entry.find('"'), close = entry.find('"', open + 1);
            ASSERT_NE(std::string::npos, close);
            EXPECT_FALSE(KeyThere(entry.substr(open + 1, close - open - 1)));
        } else {
            EXPECT_EQ("would remove", item["outcome"]);
            ++wouldRemove;
        }
    }
    EXPECT_EQ(wouldRemove, run.report["summary"]["would remove"]);
    EXPECT_FALSE(run.report["nothingLeft"].get<bool>());
}

TEST_F(RunnerTest, ALockedFileIsDeferredAndARestartIsNeeded)
{
    InstallMaker();
    ASSERT_TRUE(world.LockFile(sys + "ORVRUNLK.DLL")) << Error();
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const RunnerRun run = Runner("");
    EXPECT_EQ(3010u, run.exitCode) << run.output;
    // A run that removes asks the companion programs to close (twice: before
    // and after the listing), as the windowed program does.
    EXPECT_EQ(2, companion.Closes());
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(3010, run.report["exitCode"]);
    EXPECT_TRUE(run.report["restartNeeded"].get<bool>());
    bool deferred = false;
    for (const Json& item : ItemsOf(run.report, "file")) {
        if (Upper(item["item"]) == Upper(sys + "ORVRUNLK.DLL")) {
            EXPECT_EQ("deferred", item["outcome"]);
            EXPECT_TRUE(item.contains("mechanism"));
            deferred = item["outcome"] == "deferred";
        }
    }
    EXPECT_TRUE(deferred) << run.report["items"].dump(1);
    EXPECT_TRUE(filestest::DeletionPending(sys + "ORVRUNLK.DLL"));
    EXPECT_EQ(IDS_RESTART_QUESTION, run.report["messages"].back()["id"]);
}

TEST_F(RunnerTest, ADenyOnlyAdministratorGetsFiveAndNothingIsTouched)
{
    InstallMaker();
    // A companion program that must not be told anything.
    CCompanionWindow companion;
    ASSERT_NE(nullptr, companion.window);
    const std::vector<std::string> before = testworld::SnapshotPrefix();

    // The Administrators group for deny checks only, as an administrator
    // holds it without elevation.
    const CRestrictedToken restricted = CRestrictedToken::WithoutGroup("S-1-5-32-544");
    ASSERT_NE(nullptr, restricted.token);
    const std::string report = ReportPath(reports++);
    const TokenRun run = RunAsToken(
        restricted.token, "\"" + std::string(kProgramDir) + "drvuninstc.exe\" --report " + report, kTimeout);
    ASSERT_EQ("", run.failure);
    const DWORD code = run.exitCode;

    EXPECT_EQ(5u, code);
    EXPECT_EQ(0, companion.Closes());
    EXPECT_EQ("", testworld::SnapshotDifference(before, testworld::SnapshotPrefix()));
    EXPECT_TRUE(PrinterInstalled(kPrinter));
    const Json parsed = runnertest::ReadReport(report);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(5, parsed["exitCode"]);
    EXPECT_EQ("not an administrator", parsed["result"]);
    EXPECT_TRUE(parsed["items"].empty());
    ASSERT_EQ(1u, parsed["messages"].size());
    EXPECT_EQ(IDS_NO_ADMINISTRATOR, parsed["messages"][0]["id"]);
}

TEST_F(RunnerTest, ASpoolerThatDoesNotAnswerGives1722)
{
    InstallMaker();
    const std::vector<std::string> before = testworld::SnapshotPrefix();
    const RunnerRun run = Runner("", FaultFolder(), {"DRV_SPOOL_FAULT=rpc"});
    EXPECT_EQ(1722u, run.exitCode) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ("spooler did not answer", run.report["result"]);
    EXPECT_EQ(IDS_SPOOLER_NOT_RESPONDING, run.report["messages"].back()["id"]);
    EXPECT_TRUE(run.report["items"].empty());
    EXPECT_EQ(0, run.windowsSeen) << "a message box or window came";
    EXPECT_EQ("", testworld::SnapshotDifference(before, testworld::SnapshotPrefix()));
}

TEST_F(RunnerTest, APrinterTheSpoolerKeepsIsReportedFailedAndStays)
{
    InstallMaker();
    const RunnerRun run = Runner("", FaultFolder(),
                                 {std::string("DRV_SPOOL_FAULT=deleteprinter:") + kPrinter});
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_TRUE(PrinterInstalled(kPrinter));
    bool failed = false;
    for (const Json& item : ItemsOf(run.report, "printer"))
        if (item["item"] == kPrinter) {
            EXPECT_EQ("failed", item["outcome"]);
            EXPECT_EQ(5, item["error"]);
            EXPECT_FALSE(item["errorText"].get<std::string>().empty());
            failed = item["outcome"] == "failed";
        }
    EXPECT_TRUE(failed) << run.report["items"].dump(1);
    EXPECT_TRUE(run.report["printersRemoved"].empty());
    ASSERT_FALSE(run.report["printersKept"].empty());
    bool keptAsFailed = false;
    for (const Json& kept : run.report["printersKept"])
        keptAsFailed = keptAsFailed || (kept["name"] == kPrinter && kept["reason"] == "removal failed");
    EXPECT_TRUE(keptAsFailed) << run.report["printersKept"].dump();
}

std::string TempFile(const char* name)
{
    return testworld::TestWorld::TempDirectory() + name;
}

TEST_F(RunnerTest, TheCompanionIsStartedAndWaitedForAtMostTheTimeout)
{
    InstallMaker();
    // The masking program's profile: with nothing of the maker staying, its
    // program goes too and is started with its removal switch first.
    ASSERT_TRUE(world.InstallScript(Place::SystemDir, "[UnPrinterDrivers]\r\nVeilor,VEIL,3\r\n"
                                                      "[VEIL.Files]\r\nVEILOR32.EXE\r\n"))
        << Error();
    DeleteFileA(TempFile("veilor-standin.log").c_str());
    DeleteFileA(TempFile("veilor-standin.release").c_str());
    ASSERT_TRUE(world.InstallCompanion("C:\\DrvRunnerOem\\veil", "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths",
                                       "Veilor"))
        << Error();
    const DWORD start = GetTickCount();
    const RunnerRun run = Runner("--companion-timeout 3");
    const DWORD elapsed = GetTickCount() - start;
    // The stand-in runs until it is released (at most 60 s): the runner went
    // on after the timeout.
    std::ofstream(TempFile("veilor-standin.release"), std::ios::binary) << "go\n";
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_TRUE(run.exitCode == 0u || run.exitCode == 3010u) << run.output;
    EXPECT_GE(elapsed, 3000u);
    EXPECT_LT(elapsed, 40000u);
    bool started = false;
    for (const Json& item : ItemsOf(run.report, "companion"))
        started = started || (item["outcome"] == "started" && item["detail"] == "started with /d");
    EXPECT_TRUE(started) << run.report["items"].dump(1);
    bool noted = false;
    for (const Json& note : run.report["notes"])
        noted = noted || note["text"].get<std::string>().find("still runs after 3 s") != std::string::npos;
    EXPECT_TRUE(noted) << run.report["notes"].dump(1);
    // The runner's note is none of the program's messages, which have ids.
    for (const Json& message : run.report["messages"])
        EXPECT_NE(0, message["id"]) << message.dump();
    EXPECT_FALSE(PrinterInstalled(kPrinter));
    std::ifstream log(TempFile("veilor-standin.log"), std::ios::binary);
    std::string first;
    std::getline(log, first);
    EXPECT_EQ("cmdline\t /d", first.substr(0, first.find_last_not_of("\r") + 1));
    // The stand-in ends before the world goes: its log says so first, and its
    // file can go only once its process has ended.
    EXPECT_TRUE(WaitUntil([] {
        std::ifstream in(TempFile("veilor-standin.log"), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("exit") != std::string::npos;
    }, 10000)) << "the companion stand-in was not released";
    EXPECT_TRUE(WaitUntil([] { return drive::ProcessesNamed("VEILOR32.EXE") == 0; }, 10000))
        << "the companion stand-in did not end";
}

TEST_F(RunnerTest, TheWindowStartedWhileARemovalRunsSaysSoAndEndsWith1618)
{
    InstallMaker();
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    // The lock as a running drvuninstc.exe holds it.
    HANDLE held = CreateMutexA(nullptr, TRUE, "Global\\drvuninst.removal");
    ASSERT_NE(nullptr, held);
    app = std::make_unique<ProgramRun>();
    ASSERT_EQ("", app->Launch(copy.Path()));
    const std::string text = Ansi("別のプリンタのアンインストールがこのコンピュータで実行中です。\n"
                                  "終了してから、もう一度アンインストールを実行してください。");
    EXPECT_EQ("", app->Answer(text, IDOK));
    DWORD code = 0;
    EXPECT_TRUE(app->WaitExit(kTimeout, &code));
    EXPECT_EQ(1618u, code);
    ReleaseMutex(held);
    CloseHandle(held);
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(PrinterInstalled(kPrinter));

    // The window holds the lock while it runs: a runner started beside it
    // ends at once.
    app = std::make_unique<ProgramRun>();
    ASSERT_EQ("", app->Launch(copy.Path()));
    ASSERT_EQ("", app->WaitForSelection({}, kTimeout));
    const RunnerRun beside = Runner("--what-if");
    EXPECT_EQ(1618u, beside.exitCode) << beside.output;
    EXPECT_FALSE(beside.report.is_object()) << "the runner wrote a report";
    DWORD closed = 0;
    EXPECT_EQ("", app->Close(&closed));
}

TEST(RunnerCommandLine, UsageErrorsGiveTwoAndHelpNamesEveryExitCode)
{
    const std::string exe = "\"" + testworld::BinPath("drvuninstc.exe") + "\"";
    for (const char* bad : {"--bogus", "--report", "--companion-timeout", "--companion-timeout x",
                            "plain", "/NOSUCH"}) {
        SCOPED_TRACE(bad);
        const testworld::RunResult run = testworld::RunProgram(exe + " " + bad, 30000);
        EXPECT_EQ(2u, run.exitCode) << run.output;
    }
    const testworld::RunResult help = testworld::RunProgram(exe + " --help", 30000);
    EXPECT_EQ(0u, help.exitCode);
    for (const char* code : {" 0 ", " 3010 ", " 1641 ", " 5 ", " 1722 ", " 1618 ", " 2 ", " 1 "})
        EXPECT_NE(std::string::npos, help.output.find(code)) << code;
}

// The schema check that every runner test makes says "" for a real report
// and names what a report may not hold.
TEST(RunnerReportSchema, TheCheckFindsWhatTheSchemaForbids)
{
    const std::string exe = "\"" + testworld::BinPath("drvuninstc.exe") + "\"";
    const TokenRun run = RunAsToken(nullptr, exe + " /PRN:", 30000);
    ASSERT_EQ("", run.failure);
    const Json report = Json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ("", drive::ReportSchemaErrors(report));
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        const char* named; // in the errors
    } cases[] = {
        {"no start time", [](Json& r) { r.erase("startedAt"); }, "startedAt"},
        {"a time that is no UTC time", [](Json& r) { r["endedAt"] = "4 January 2027"; }, "/endedAt"},
        {"a summary key of one report only", [](Json& r) { r["summary"]["bogus"] = 1; }, "/summary/bogus"},
        {"a summary without pending", [](Json& r) { r["summary"].erase("pending"); }, "pending"},
        {"a state of no report", [](Json& r) { r["state"] = "running"; }, "/state"},
        {"a message without its id", [](Json& r) { r["messages"].push_back({{"id", 0}, {"text", "x"}}); },
         "/messages/0/id"},
        {"an outcome word of no vocabulary",
         [](Json& r) { r["items"].push_back({{"kind", "file"}, {"item", "x"}, {"outcome", "gone"}}); },
         "/items/0/outcome"},
        {"a count below zero", [](Json& r) { r["summary"]["removed"] = -1; }, "/summary/removed"},
        {"another program", [](Json& r) { r["program"] = "other"; }, "/program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json changed = report;
        c.change(changed);
        const std::string errors = drive::ReportSchemaErrors(changed);
        EXPECT_NE(std::string::npos, errors.find(c.named)) << errors;
    }
}

} // namespace
