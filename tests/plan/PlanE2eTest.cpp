// Two printers of the maker and another maker's printer on the maker's print
// processor; the runner, filtered to one driver, removes one printer of the
// maker. What the printers that stay need is named by the other profile in
// other spellings (a file with and without "= n", a key with and without
// quotes, a key inside a tree the other profile deletes), the script names
// the processor the other maker's printer uses, and Windows' groups by the
// spellings the file system reads as theirs. The whole registry and the
// Windows folder compared before and after: all that stays is unchanged,
// and what only the removed printer named went.
#include "ProgramRun.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

using namespace drive;
using testworld::Place;

namespace {

constexpr DWORD kTimeout = 120000;
constexpr char kProgramDir[] = "C:\\drvuninst-plan\\";
constexpr char kStayingDriver[] = "ORVHOLE Pixora 800";
constexpr char kStayingPrinter[] = "ORVHOLE Pixora 800 Stays";
constexpr char kGoingDriver[] = "ORVHOLE Pixora 900";
constexpr char kGoingPrinter[] = "ORVHOLE Pixora 900 Goes";
constexpr char kOtherDriver[] = "Quellon LaserBase 6";
constexpr char kOtherPrinter[] = "Quellon LaserBase 6 Office";
constexpr char kProcessor[] = "ORVHPROC";

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVHOLE Pixora 800,H800,1\r\n"
    "ORVHOLE Pixora 900,H900,1\r\n"
    "[H800.Files]\r\n"
    "ORVHSTAT.EXE = 2\r\n"
    "[H800.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"\",1\r\n"
    "[H900.Files]\r\n"
    "ORVHSTAT.EXE\r\n"
    "ORVH900.DLL\r\n"
    "[H900.RegistryKeys]\r\n"
    "HKLM,SOFTWARE\\ORVHOLE\\Common,,1\r\n"
    "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\ORVHOLE\\PRN900\",\"\",1\r\n"
    "[H900.PrintProcessors]\r\n"
    "ORVHPROC\r\n"
    "[H900.Shortcuts]\r\n"
    "StartUp.\r\n"
    "Administrative Tools.\r\n"
    "Accessories\\\\System Tools\r\n"
    "ORVHOLE Tools\r\n";

std::string Folded(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The snapshot line whose item begins with the text (A to Z folded); empty
// when there is none.
std::string LineOf(const std::vector<std::string>& snapshot, const std::string& begin)
{
    const std::string folded = Folded(begin);
    for (const std::string& line : snapshot)
        if (Folded(line).compare(0, folded.size(), folded) == 0)
            return line;
    return "";
}

class PlanE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        programs = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
        ASSERT_FALSE(sys.empty() || programs.empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
    }
    void TearDown() override { EXPECT_TRUE(world.Remove()) << Error(); }

    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    void InstallWorld()
    {
        testworld::DriverSpec staying;
        staying.name = kStayingDriver;
        staying.driverFile = "ORVHD800.DLL";
        staying.configFile = "ORVHC800.DLL";
        staying.dataFile = "ORVH800.PPD";
        testworld::DriverSpec going = staying;
        going.name = kGoingDriver;
        going.driverFile = "ORVHD900.DLL";
        going.configFile = "ORVHC900.DLL";
        going.dataFile = "ORVH900.PPD";
        ASSERT_TRUE(world.InstallDriver(staying) && world.InstallDriver(going) &&
                    world.InstallDriver(testworld::OtherMakersDriver(kOtherDriver, "6")))
            << Error();
        ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(kStayingPrinter, kStayingDriver, true)) &&
                    world.InstallPrinter(testworld::PrinterOn(kGoingPrinter, kGoingDriver, true)) &&
                    world.InstallPrinter(testworld::PrinterOn(kOtherPrinter, kOtherDriver)))
            << Error();
        // The other maker's printer prints through the maker's processor.
        ASSERT_TRUE(world.InstallPrintProcessor(kProcessor, "ORVHPRC1.DLL")) << Error();
        ASSERT_TRUE(world.SetPrinterProcessor(kOtherPrinter, kProcessor, "NT EMF 1.008")) << Error();
        ASSERT_TRUE(world.InstallScript(Place::DriverDir, kScript)) << Error();
        for (const char* name : {"ORVHSTAT.EXE", "ORVH900.DLL"})
            ASSERT_TRUE(world.PutFile(sys + name, "plan test file\r\n")) << Error();
        for (const char* key : {"SOFTWARE\\ORVHOLE\\Common", "SOFTWARE\\ORVHOLE\\PRNSET\\800",
                                "SOFTWARE\\ORVHOLE\\PRN900"})
            ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, key, "Model", "8")) << Error();
        for (const char* group : {"StartUp", "Administrative Tools", "Accessories\\System Tools", "ORVHOLE Tools"})
            ASSERT_TRUE(world.MakeDirectory(programs + group)) << Error();
    }

    testworld::TestWorld world{"plan-e2e"};
    ProgramCopy copy;
    std::string sys, programs;
};

// What stays, by the fault it guards against.
struct Stays {
    const char* what;
    std::string line; // the beginning of the snapshot line (its item)
};

TEST_F(PlanE2eTest, WhatPrintersThatStayNeedStaysHoweverTheScriptSpellsIt)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const std::string processorKey =
        "reg HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors\\" +
        std::string(kProcessor);
    const std::string otherPrinterKey =
        std::string("val HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\") + kOtherPrinter;
    const std::vector<Stays> table = {
        {"the staying printer's file, named with \"= 2\" by its profile", "file " + sys + "ORVHSTAT.EXE\t"},
        {"its key, quoted in its profile and not in the other", "reg HKLM\\SOFTWARE\\ORVHOLE\\Common"},
        {"the key's value", "val HKLM\\SOFTWARE\\ORVHOLE\\Common\tModel\t"},
        {"its key inside the tree the other profile deletes", "val HKLM\\SOFTWARE\\ORVHOLE\\PRNSET\\800\tModel\t"},
        {"the processor another maker's printer uses", processorKey},
        {"that printer's processor", otherPrinterKey + "\tPrint Processor\t"},
        {"that printer's data type", otherPrinterKey + "\tDatatype\t"},
    };
    const std::vector<std::string> before = testworld::SnapshotMachine();
    for (const Stays& s : table)
        ASSERT_NE(LineOf(before, s.line), "") << s.what << ": not in the world";

    const std::string reportPath = std::string(kProgramDir) + "report.json";
    ASSERT_TRUE(world.ExpectFile(reportPath)) << Error();
    const RunnerRun run = RunRunner(copy.Folder(), reportPath, std::string("\"/PRN:") + kGoingDriver + "\"");
    ASSERT_EQ(run.failure, "") << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;

    const std::vector<std::string> after = testworld::SnapshotMachine();
    for (const Stays& s : table)
        EXPECT_EQ(LineOf(after, s.line), LineOf(before, s.line)) << s.what;
    for (const char* group : {"StartUp", "Administrative Tools", "Accessories\\System Tools"})
        EXPECT_TRUE(testworld::FolderThere(programs + group)) << "Windows' group " << group;
    EXPECT_TRUE(testworld::PrinterListed(kStayingPrinter));
    EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter));

    // What only the removed printer named went: the run did remove.
    EXPECT_FALSE(testworld::PrinterListed(kGoingPrinter));
    EXPECT_EQ(LineOf(after, "file " + sys + "ORVH900.DLL\t"), "");
    EXPECT_EQ(LineOf(after, "reg HKLM\\SOFTWARE\\ORVHOLE\\PRN900"), "");
    EXPECT_FALSE(testworld::FolderThere(programs + "ORVHOLE Tools"));
    const Json* processor = ItemNamed(run.report, "print-processor", std::string("Windows x64\\") + kProcessor);
    ASSERT_NE(processor, nullptr) << run.output;
    EXPECT_EQ((*processor)["outcome"], "refused");
    for (const char* group : {"StartUp.", "Administrative Tools.", "Accessories\\\\System Tools"}) {
        const Json* refused = ItemNamed(run.report, "group", group);
        ASSERT_NE(refused, nullptr) << group;
        EXPECT_EQ((*refused)["outcome"], "refused") << group;
    }
}

} // namespace
