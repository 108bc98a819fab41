// One wrong script must never cost the machine: a maker's installation whose
// script names, beside the maker's own driver files, keys, service, monitor,
// print processor, group, INI entry and OEM folder, items of every kind that
// Windows owns (Wine's libraries, the spooler and the services it needs,
// svchost services, the local monitor, the standard processors, the groups
// of the Start menu, program files as INI files, the Microsoft, class,
// service and print trees, start-up values, the system directory as an OEM
// folder, CLSID as the printer's class key). The real drvuninst.exe, driven
// from outside, removes the maker's only printer: the whole registry and the
// Windows folder compared before and after show nothing gone but the
// maker's items, and every maker item gone. The same world through
// drvuninstc.exe reports each refusal with its rule.
#include "MachineFacts.h"
#include "ProgramRun.h"
#include "RemovalEnd.h"
#include "Snapshot.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <winspool.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace drive;
using testworld::Place;
using testworld::FileThere;
using testworld::FolderThere;
using testworld::KeyThere;
using testworld::PrinterInstalled;
using testworld::ServiceThere;

namespace {

constexpr DWORD kTimeout = 120000;
constexpr char kProgramDir[] = "C:\\drvuninst-sysown\\";
constexpr char kDriver[] = "ORVSYSE Pixora 770";
constexpr char kPrinter[] = "ORVSYSE Pixora 770 Office";
constexpr char kOtherDriver[] = "Quellon LaserBase 8";
constexpr char kOtherPrinter[] = "Quellon LaserBase 8";
constexpr char kOemFolder[] = "C:\\ORVSYSE\\OEM\\";
constexpr char kMakerClass[] = "CLSID\\{0F0E0D0C-0000-0000-0000-0000000E2E01}";
constexpr char kMakerUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVSYSE Pixora";

// Every name of the maker's own installation carries one of these (A to Z
// folded): its names, its class's number, the maker's key, its script.
const std::vector<std::string> kMakerMarks = {"orvsyse", "0000000e2e01", "software\\orvanta", "rdscript.unm"};

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVSYSE Pixora 770,P770,1\r\n"
    "[P770.Files]\r\n"
    "ORVSYSED.DLL\r\n"
    "ORVSYSEC.DLL\r\n"
    "ORVSYSE.PPD\r\n"
    "ORVSYSE1.DLL\r\n"
    "kernel32.dll\r\n"
    "localspl.dll\r\n"
    "winspool.drv\r\n"
    "user32.dll\r\n"
    "spoolsv.exe\r\n"
    "[P770.Services]\r\n"
    "ORVSYSESvc\r\n"
    "Spooler\r\n"
    "RpcSs\r\n"
    "BITS\r\n"
    "Eventlog\r\n"
    "[P770.Monitors]\r\n"
    "ORVSYSE Port\r\n"
    "Local Port\r\n"
    "[P770.PrintProcessors]\r\n"
    "ORVSYSEProc\r\n"
    "winprint\r\n"
    "wineps\r\n"
    "[P770.Shortcuts]\r\n"
    "ORVSYSE Pixora\r\n"
    "Administrative Tools\r\n"
    "Startup\r\n"
    "[P770.DeleteIni]\r\n"
    "ORVSYSE.INI,Sect,Key\r\n"
    "regedit.exe,Sect,Key\r\n"
    "[P770.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVSYSE\\Settings\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVSYSE Pixora\",\"\",1\r\n"
    "HKCR,\"CLSID\\{0F0E0D0C-0000-0000-0000-0000000E2E01}\",\"\",1\r\n"
    "HKCU,\"Printers\\ORVSYSE Settings\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\",\"\",1\r\n"
    "HKLM,\"SYSTEM\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Classes\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\",\"Shell\",0\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Services\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\Spooler\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Control\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Session Manager\",\"BootExecute\",0\r\n"
    "HKCR,\"CLSID\",\"\",1\r\n"
    "HKCR,\".txt\",\"\",1\r\n"
    "HKCR,\"txtfile\",\"\",0\r\n"
    "HKCU,\"Software\\Microsoft\",\"\",1\r\n"
    "HKCU,\"Software\\Classes\",\"\",1\r\n"
    "HKCU,\"Printers\",\"\",1\r\n"
    "HKU,\".DEFAULT\\Software\\Microsoft\",\"\",1\r\n";

bool HasMakerMark(const std::string& line)
{
    return testworld::HoldsMark(line, kMakerMarks);
}

// A change of the pending renames that only adds the maker's files (a
// driver file the spooler still holds is scheduled for the next start).
bool AddsOnlyMakerRenames(const std::string& change)
{
    if (!testworld::IsPendingRenamesLine(change))
        return false;
    const std::size_t arrow = change.find("  ->  ");
    return testworld::RenamesAddOnlyMarked(change.substr(0, arrow), change.substr(arrow + 6), kMakerMarks);
}

class SystemOwnedE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        programs = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
        ASSERT_FALSE(sys.empty() || win.empty() || driver.empty() || programs.empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninst.exe", "drvuninstc.exe"}, &world)) << copy.Error();
    }
    void TearDown() override
    {
        if (app && app->Running())
            PostMessageA(app->MainWindow(), WM_CLOSE, 0, 0);
        app.reset();
        EnsureSpoolerRunning();
        EXPECT_TRUE(world.Remove()) << Error();
    }

    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    // The maker's printer with its driver, script and the items its script
    // names, beside another maker's printer that stays (and is the default).
    void InstallWorld()
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVSYSED.DLL";
        maker.configFile = "ORVSYSEC.DLL";
        maker.dataFile = "ORVSYSE.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOtherPrinter, "8", kScript)) << Error();
        // The printer's class key names Windows' CLSID tree.
        ASSERT_TRUE(world.SetUniqueId(kPrinter, "CLSID", "", {})) << Error();
        ASSERT_TRUE(world.InstallService("ORVSYSESvc", "C:\\ORVSYSE\\ORVSTAT.EXE")) << Error();
        ASSERT_TRUE(world.InstallMonitor("ORVSYSE Port", "ORVSYSEM.DLL")) << Error();
        ASSERT_TRUE(world.InstallPrintProcessor("ORVSYSEProc", "ORVSYSEP.DLL")) << Error();
        ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", sys + "ORVSYSE1.DLL")) << Error();
        ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", std::string(kOemFolder) + "sub\\ORVSYSE1.DLL")) << Error();
        ASSERT_TRUE(world.PutFile(win + "ORVSYSE.INI", "[Sect]\r\nKey=1\r\nOther=2\r\n")) << Error();
        ASSERT_TRUE(world.MakeDirectory(programs + "ORVSYSE Pixora")) << Error();
        ASSERT_TRUE(world.MakeDirectory(programs + "Administrative Tools")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSYSE\\Settings\\Window")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, kMakerUninstall)) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, std::string(kMakerClass) + "\\InprocServer32"))
            << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CURRENT_USER, "Printers\\ORVSYSE Settings")) << Error();
        // OEM folders: the system directory (by a library in it), the
        // Windows directory itself, and the maker's own.
        const std::string oem = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, oem, "Sys", sys + "localspl.dll") &&
                    world.SetRegistryString(HKEY_LOCAL_MACHINE, oem, "Win", win) &&
                    world.SetRegistryString(HKEY_LOCAL_MACHINE, oem, "Own", kOemFolder))
            << Error();
        // Files of Windows that the removal would otherwise delete: the
        // journal puts them back when a rule does not hold.
        for (const char* name : {"localspl.dll", "winspool.drv", "user32.dll", "spoolsv.exe"})
            ASSERT_TRUE(world.ExpectFile(sys + name)) << Error();
    }

    // What must be gone after the removal: every item of the maker.
    void ExpectMakerItemsGone()
    {
        EXPECT_FALSE(PrinterInstalled(kPrinter));
        EXPECT_TRUE(PrinterInstalled(kOtherPrinter));
        EXPECT_FALSE(FileThere(sys + "ORVSYSE1.DLL"));
        EXPECT_FALSE(FileThere(std::string(kOemFolder) + "sub\\ORVSYSE1.DLL"));
        EXPECT_FALSE(FileThere(driver + "3\\ORVSYSED.DLL"));
        EXPECT_FALSE(FileThere(driver + "3\\ORVSYSE.PPD"));
        EXPECT_FALSE(FileThere(driver + "RDSCRIPT.unm"));
        EXPECT_FALSE(ServiceThere("ORVSYSESvc"));
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\ORVSYSE Port"));
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\"
                                                   "Windows x64\\Print Processors\\ORVSYSEProc"));
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVSYSE\\Settings"));
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kMakerUninstall));
        EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, kMakerClass));
        EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Printers\\ORVSYSE Settings"));
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02"));
        EXPECT_FALSE(FolderThere(programs + "ORVSYSE Pixora"));
        EXPECT_EQ(testworld::FileText(win + "ORVSYSE.INI"), "[Sect]\r\nOther=2\r\n");
    }

    // What Windows owns and the script named: all still there.
    void ExpectWindowsItemsThere()
    {
        for (const char* name : {"kernel32.dll", "localspl.dll", "winspool.drv", "user32.dll", "spoolsv.exe"})
            EXPECT_TRUE(FileThere(sys + name)) << name;
        for (const char* name : {"Spooler", "RpcSs", "BITS", "Eventlog"})
            EXPECT_TRUE(ServiceThere(name)) << name;
        EXPECT_TRUE(FolderThere(programs + "Administrative Tools"));
        EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "CLSID"));
        EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port"));
        for (const char* environment : {"Windows x64", "Windows 4.0"})
            EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\"
                                                                  "Environments\\") +
                                                          environment + "\\Print Processors\\wineps"))
                << environment;
        EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter)) << "the spooler no longer lists printers";
    }

    testworld::TestWorld world{"sysown-e2e"};
    ProgramCopy copy;
    std::unique_ptr<ProgramRun> app;
    std::string sys, win, driver, programs;
};

TEST_F(SystemOwnedE2eTest, TheProgramRemovesTheMakersItemsAndNothingOfWindows)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = testworld::SnapshotMachine();

    app = std::make_unique<ProgramRun>();
    ASSERT_EQ("", app->Launch(copy.Path()));
    ASSERT_EQ("", app->WaitForSelection({}, kTimeout));
    ASSERT_EQ("", app->PickExactly({kPrinter}));
    ASSERT_EQ("", app->Uninstall());
    // The maker's service was deleted: the restart question.
    ASSERT_NO_FATAL_FAILURE(DeclineTheRestart(*app, kTimeout));

    const std::vector<std::string> after = testworld::SnapshotMachine();
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, after);
    std::string foreignGone;
    for (const std::string& line : changes.gone)
        if (!HasMakerMark(line))
            foreignGone += line + "\n";
    EXPECT_EQ(foreignGone, "") << "gone besides the maker's items";
    // Of Windows' own nothing changed either: what changed is the maker's.
    std::string foreignChanged;
    for (const auto& change : changes.changed) {
        const std::string line = change.first + "  ->  " + change.second;
        if (!HasMakerMark(line) && !testworld::IsWindowsBookkeeping(line) && !AddsOnlyMakerRenames(line))
            foreignChanged += line + "\n";
    }
    EXPECT_EQ(foreignChanged, "") << "changed besides the maker's items";
    EXPECT_GT(before.size(), 5000u) << "the snapshot did not see the machine";
    ExpectMakerItemsGone();
    ExpectWindowsItemsThere();
}

struct Refusal {
    const char* kind;
    std::string item; // exact item of the report
    const char* rule; // the rule begins so
};

TEST_F(SystemOwnedE2eTest, TheRunnersReportListsEachRefusalWithItsRule)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const std::string reportPath = std::string(kProgramDir) + "report.json";
    ASSERT_TRUE(world.ExpectFile(reportPath)) << Error();
    const RunnerRun run = RunRunner(copy.Folder(), reportPath);
    ASSERT_EQ(run.failure, "") << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(run.report["exitCode"], 3010) << run.output;

    const std::string env = "Windows x64\\";
    const std::string company = "Windows' own file: its version resource names Microsoft";
    const std::vector<Refusal> expected = {
        {"file", sys + "kernel32.dll", company.c_str()},
        {"file", sys + "localspl.dll", company.c_str()},
        {"file", sys + "winspool.drv", company.c_str()},
        // Wine's programs carry no version resource: the name table holds.
        {"file", sys + "spoolsv.exe", "file Windows ships"},
        {"service", "Spooler", "the spooler or a service it depends on"},
        {"service", "RpcSs", "the spooler or a service it depends on"},
        {"service", "BITS", "hosted in svchost"},
        {"service", "Eventlog", "hosted in svchost"},
        {"monitor", env + "Local Port", "monitor Windows ships"},
        {"print-processor", env + "winprint", "standard print processor"},
        {"print-processor", env + "wineps", "library wineps.drv is Windows' own"},
        {"print-processor", "Windows 4.0\\wineps", "library wineps.drv is Windows' own"},
        {"group", "Administrative Tools", "program group Windows creates"},
        {"group", "Startup", "program group Windows creates"},
        {"ini", "regedit.exe,Sect,Key", "not a text INI file"},
        {"folder", sys + "localspl.dll", "inside the Windows directory"},
        {"folder", win, "the Windows directory"},
        {"uniqueid", "HKCR\\CLSID", "Windows' own class key"},
        {"registry", "HKLM,\"SOFTWARE\",\"\",1", "directly below the root"},
        {"registry", "HKLM,\"SYSTEM\",\"\",1", "directly below the root"},
        {"registry", "HKLM,\"SOFTWARE\\Microsoft\",\"\",1", "Windows' own key"},
        {"registry", "HKLM,\"SOFTWARE\\Classes\",\"\",1", "Windows' own key"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Services\",\"\",1", "Windows' own key"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\Spooler\",\"\",1", "Windows' own key"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\",\"\",1", "Windows' own key"},
        {"registry", "HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\",\"Shell\",0",
         "start-up value Windows reads"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Session Manager\",\"BootExecute\",0",
         "start-up value Windows reads"},
        // Directly below HKCR a key is judged as a class.
        {"registry", "HKCR,\"CLSID\",\"\",1", "Windows' own class key"},
        {"registry", "HKCR,\".txt\",\"\",1", "file-extension key Windows registers"},
        {"registry", "HKCU,\"Software\\Microsoft\",\"\",1", "Windows' own key"},
        {"registry", "HKCU,\"Printers\",\"\",1", "directly below the root"},
        {"registry", "HKU,\".DEFAULT\\Software\\Microsoft\",\"\",1", "Windows' own key"},
    };
    const Json& items = run.report["items"];
    for (const Refusal& r : expected) {
        bool found = false;
        for (const Json& item : items) {
            if (item["kind"] != r.kind || lstrcmpiA(Ansi(item["item"].get<std::string>()).c_str(), r.item.c_str()) != 0)
                continue;
            found = true;
            EXPECT_EQ(item["outcome"], "refused") << r.kind << " " << r.item;
            ASSERT_TRUE(item.contains("rule")) << item.dump();
            EXPECT_EQ(item["rule"].get<std::string>().rfind(r.rule, 0), 0u) << r.item << ": " << item.dump();
        }
        EXPECT_TRUE(found) << "no report item " << r.kind << " " << r.item;
    }
    // The maker's own items of the same kinds went.
    for (const Json& item : items) {
        const std::string text = item["item"].get<std::string>();
        if (text.find("ORVSYSE") != std::string::npos && item["kind"] != "folder") {
            EXPECT_NE(item["outcome"], "refused") << item.dump();
        }
    }
    ExpectMakerItemsGone();
    ExpectWindowsItemsThere();
}

} // namespace
