// The spooler's kinds through the real drvuninstc.exe: a removal with the
// backup on takes the maker's printer (the default, with printer data in a
// nested key, a class key and the users' values), its driver in the three
// environments, a monitor with a port and a print processor; --restore of
// that backup puts them back, and the removal scope's snapshot after the
// restore equals the one before the removal. A second --restore finds every
// item present.
#include "ProgramRun.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include "removal/RemovalSteps.h"

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace drive;
using namespace testworld;

namespace {

constexpr DWORD kTimeout = 120000;
constexpr char kProgramDir[] = "C:\\drvuninst-spoolbk\\";
constexpr char kBackupFolder[] = "C:\\drvuninst-spoolbk-backups\\run1";
constexpr char kBackupParent[] = "C:\\drvuninst-spoolbk-backups";
constexpr char kDriver[] = "ORVANTA Backup 770";
constexpr char kPrinter[] = "ORVANTA Backup 770 Runner";
constexpr char kOther[] = "Quellon Backup 9";
constexpr char kMonitor[] = "ORVANTA Run Monitor";
constexpr char kMonitorKey[] = "System\\CurrentControlSet\\control\\Print\\Monitors\\ORVANTA Run Monitor";
constexpr char kProcessor[] = "ORVANTA Run Proc";
constexpr char kClassKey[] = "ORVANTA.RunPrinter.1";

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Backup 770,B770,1\r\n"
    "[B770.Monitors]\r\n"
    "ORVANTA Run Monitor\r\n"
    "[B770.PrintProcessors]\r\n"
    "ORVANTA Run Proc\r\n";

bool PutNestedPrinterData(const std::string& printerName)
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(printerName.c_str()), &printer, &all))
        return false;
    const wchar_t text[] = L"runner nested";
    const unsigned long long qword = 0x0102030405060708ull;
    const bool ok =
        SetPrinterDataExW(printer, L"ORVANTA\\Nested", L"Text", REG_SZ, (BYTE*)text, sizeof text) == 0 &&
        SetPrinterDataExW(printer, L"ORVANTA", L"Qword", REG_QWORD, (BYTE*)&qword, sizeof qword) == 0;
    ClosePrinter(printer);
    return ok;
}

// The restore report's outcome of each item of the spooler's kinds.
std::map<std::string, std::string> SpoolerOutcomes(const Json& report)
{
    std::map<std::string, std::string> outcomes;
    if (!report.is_object() || !report.contains("items"))
        return outcomes;
    for (const Json& item : report["items"]) {
        const std::string kind = item.value("kind", "");
        for (const char* mine : {"printer", "driver", "monitor", "print-processor", "uniqueid", "default",
                                 "printer-value", "driver-key", "monitor-key", "print-processor-key"})
            if (kind == mine)
                outcomes[kind + " " + item.value("item", "")] =
                    item.value("outcome", "") + " " + item.value("detail", "");
    }
    return outcomes;
}

std::string Describe(const std::map<std::string, std::string>& outcomes)
{
    std::string text;
    for (const auto& entry : outcomes)
        text += entry.first + ": " + entry.second + "\n";
    return text;
}

class SpoolerRestoreRun : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int i = 0; i < reports; ++i)
            DeleteFileA(ReportPath(i).c_str());
        EXPECT_TRUE(world.Remove()) << Error();
        testworld::DeleteFolderTree(kBackupFolder);
        RemoveDirectoryA(kBackupParent);
    }
    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }
    std::string ReportPath(int n) const { return std::string(kProgramDir) + "report" + std::to_string(n) + ".json"; }
    RunnerRun Runner(const std::string& arguments)
    {
        const RunnerRun run = RunRunner(kProgramDir, ReportPath(reports++), arguments, {}, kTimeout);
        EXPECT_EQ("", run.failure);
        return run;
    }
    // The removal scope without the program's copy, the backups, the world's
    // journal, and the uninstall script: that file is a "file" item, which
    // the files kind's restore puts back, not the spooler's.
    std::vector<std::string> Scope() const
    {
        std::vector<std::string> lines;
        for (const std::string& line :
             SnapshotWithout(SnapshotRemovalScope(&world), {"drvuninst-spoolbk", "\\files.journal", "\\files.backup", "\\RDSCRIPT.unm"}))
            if (!IsWindowsBookkeeping(line))
                lines.push_back(line);
        return lines;
    }

    void InstallMaker()
    {
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
        DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVBKR1.DLL";
        maker.configFile = "ORVBKR1C.DLL";
        maker.dataFile = "ORVBKR1.PPD";
        maker.dependentFiles = {"ORVBKR1.INI"};
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOther, "9", kScript)) << Error();
        for (const char* environment : {"Windows NT x86", "Windows 4.0"}) {
            DriverSpec other = maker;
            other.environment = environment;
            ASSERT_TRUE(world.InstallDriver(other)) << Error();
        }
        ASSERT_TRUE(world.MakeDefault(kPrinter)) << Error();
        ASSERT_TRUE(PutNestedPrinterData(kPrinter));
        ASSERT_TRUE(world.SetUniqueId(kPrinter, kClassKey, kClassKey, {"CLSID"})) << Error();
        ASSERT_TRUE(world.SetPerUserPrinterValues(kPrinter)) << Error();
        ASSERT_TRUE(world.InstallMonitor(kMonitor, "ORVMON94.DLL")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\Ports\\ORVR1:",
                                            "Address", "192.0.2.8"))
            << Error();
        ASSERT_TRUE(world.InstallPrintProcessor(kProcessor, "ORVPRC94.DLL")) << Error();
        // Listing an environment makes its keys in Wine; the removal lists
        // every one, so they are made before the first snapshot.
        for (const char* environment : REMOVAL_ENVIRONMENTS) {
            DWORD needed = 0, returned = 0;
            EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, nullptr, 0, &needed, &returned);
            EnumPrintProcessorsA(nullptr, const_cast<char*>(environment), 1, nullptr, 0, &needed, &returned);
        }
    }

    TestWorld world{"spoolerrun"};
    ProgramCopy copy;
    int reports = 0;
};

TEST_F(SpoolerRestoreRun, ARunnersRemovalComesBackWithRestore)
{
    InstallMaker();
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = Scope();

    const RunnerRun removal = Runner(std::string("--backup-folder ") + kBackupFolder);
    EXPECT_EQ(0u, removal.exitCode) << removal.output;
    EXPECT_FALSE(PrinterListed(kPrinter));
    ASSERT_FALSE(CompareSnapshots(before, Scope()).Empty()) << "the removal took nothing";

    // --what-if says what would be put back and changes nothing.
    const std::vector<std::string> removed = Scope();
    const RunnerRun whatIf = Runner(std::string("--restore ") + kBackupFolder + " --what-if");
    const auto planned = SpoolerOutcomes(whatIf.report);
    EXPECT_EQ(0u, whatIf.exitCode) << Describe(planned);
    for (const char* expected : {"printer ORVANTA Backup 770 Runner", "driver Windows x64\\ORVANTA Backup 770",
                                 "monitor Windows x64\\ORVANTA Run Monitor", "print-processor Windows x64\\ORVANTA Run Proc"}) {
        ASSERT_TRUE(planned.count(expected)) << expected << "\n" << Describe(planned);
        EXPECT_EQ(0u, planned.at(expected).rfind("would restore", 0)) << expected << ": " << planned.at(expected);
    }
    const SnapshotChanges untouched = CompareSnapshots(removed, Scope());
    EXPECT_TRUE(untouched.Empty()) << untouched.Describe(20);

    const RunnerRun restore = Runner(std::string("--restore ") + kBackupFolder);
    const auto outcomes = SpoolerOutcomes(restore.report);
    EXPECT_EQ(0u, restore.exitCode) << restore.output << Describe(outcomes);
    for (const char* expected : {"printer ORVANTA Backup 770 Runner", "driver Windows x64\\ORVANTA Backup 770",
                                 "driver Windows NT x86\\ORVANTA Backup 770", "driver Windows 4.0\\ORVANTA Backup 770",
                                 "monitor Windows x64\\ORVANTA Run Monitor",
                                 "print-processor Windows x64\\ORVANTA Run Proc", "uniqueid HKCR\\ORVANTA.RunPrinter.1",
                                 "default Quellon Backup 9"}) {
        ASSERT_TRUE(outcomes.count(expected)) << expected << "\n" << Describe(outcomes);
        EXPECT_EQ(0u, outcomes.at(expected).rfind("restored", 0)) << expected << ": " << outcomes.at(expected);
    }
    const SnapshotChanges changes = CompareSnapshots(before, Scope());
    EXPECT_TRUE(changes.Empty()) << changes.Describe(20) << Describe(outcomes);

    const RunnerRun again = Runner(std::string("--restore ") + kBackupFolder);
    EXPECT_EQ(0u, again.exitCode) << again.output;
    for (const auto& entry : SpoolerOutcomes(again.report))
        EXPECT_TRUE(entry.second.rfind("already present", 0) == 0 || entry.second.rfind("nothing", 0) == 0)
            << entry.first << ": " << entry.second;
}

} // namespace
