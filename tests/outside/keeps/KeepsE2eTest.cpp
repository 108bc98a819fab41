// A removal through the real programs, run in their own folder of the prefix
// against Wine's spooler, registry and files, leaves what a printer that
// stays still needs: another maker's printer on the maker's driver keeps
// that driver, its files and the script; a picked printer whose open the
// spooler refuses keeps its settings and everything its profile names until
// a later pass removes it; STEP_FILES under NT 4 works from what was listed
// before the spooler stopped; a file that a driver which stays lists is kept
// in every folder.
#include "MachineFacts.h"
#include "ProgramRun.h"
#include "RemovalEnd.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace drive;
namespace demo = testworld::demo;
using testworld::Fact;
using testworld::Place;
using testworld::TestWorld;

namespace {

constexpr const char* kFolder = "C:\\drvuninst-keeps";
constexpr const char* FOREIGN_ON_880 = "Quellon On Pixora 880N";
constexpr const char* SHARING_DRIVER = "Quellon Shares 7";
constexpr const char* SHARING_PRINTER = "Quellon Shares 7 Office";
constexpr const char* SHARED_FILE = "ORV660.PPD"; // named by the maker's script

std::string DriverKey(const std::string& driver)
{
    return "HKLM\\System\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\" +
           driver;
}

const Json* KeptEntry(const Json& report, const std::string& printer)
{
    if (!report.contains("printersKept"))
        return nullptr;
    for (const Json& entry : report["printersKept"])
        if (entry.value("name", "") == Utf8(printer))
            return &entry;
    return nullptr;
}

class KeepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureSpoolerRunning();
        world.Remove();
        ASSERT_TRUE(world.InstallDemo()) << Errors();
    }
    void TearDown() override
    {
        EnsureSpoolerRunning();
        // The runner's report is the one file of the folder the world did not put there.
        if (!copy.Folder().empty())
            DeleteFileA((copy.Folder() + "report.json").c_str());
        EXPECT_TRUE(world.Remove()) << Errors();
    }
    std::string Errors() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    void PlaceCopy(testworld::TestWorld* journal, Library library = Library::Real)
    {
        copy.AlsoRemove("report.json");
        ASSERT_TRUE(copy.Place(kFolder, {"drvuninst.exe", "drvuninstc.exe"}, journal, library)) << copy.Error();
    }
    RunnerRun Run(const std::vector<std::string>& environment = {})
    {
        return RunRunner(copy.Folder(), copy.Folder() + "report.json", "", environment);
    }
    static std::string Dir(Place place) { return TestWorld::PlacePath(place); }

    TestWorld world{"keeps-e2e"};
    ProgramCopy copy;
};

// Another maker's printer installed on the maker's driver: the maker's
// printers go, and it keeps its queue, the driver (files and key) and,
// with a printer staying, the maker's script.
TEST_F(KeepsTest, AnotherMakersPrinterOnTheMakersDriverKeepsItsDriverAndFiles)
{
    ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(FOREIGN_ON_880, demo::DRIVER_880N))) << Errors();
    PlaceCopy(&world);

    const RunnerRun run = Run();
    ASSERT_EQ("", run.failure) << run.output;
    const Json& report = run.report;
    ASSERT_FALSE(report.is_null()) << run.output;

    const std::string drivers3 = Dir(Place::DriverDir3);
    EXPECT_EQ("", testworld::FirstDifference({
                      {Fact::Printer, demo::PRINTER_880N, "", false},
                      {Fact::Printer, demo::PRINTER_660, "", false},
                      {Fact::Printer, FOREIGN_ON_880, "", true},
                      {Fact::Driver, demo::DRIVER_880N, "", true},
                      {Fact::Driver, demo::DRIVER_660, "", false},
                      {Fact::Key, DriverKey(demo::DRIVER_880N), "", true},
                      {Fact::File, drivers3 + "ORV880N.PPD", "", true},
                      {Fact::File, drivers3 + "ORVDRV02.DLL", "", true},
                      {Fact::File, drivers3 + "ORVCFG02.DLL", "", true},
                      {Fact::File, Dir(Place::DriverDir) + "RDSCRIPT.unm", "", true},
                  }))
        << run.output;
    const std::vector<Json> driver = ItemsOf(report, "driver", std::string("Windows x64\\") + demo::DRIVER_880N);
    ASSERT_EQ(1u, driver.size()) << report.dump(1);
    EXPECT_EQ("refused", driver[0].value("outcome", ""));
    EXPECT_EQ("in use by an installed printer", driver[0].value("rule", ""));
    const Json* kept = KeptEntry(report, FOREIGN_ON_880);
    ASSERT_NE(nullptr, kept) << report.dump(1);
    EXPECT_EQ("another maker", kept->value("reason", ""));
}

// The same through drvuninst.exe's windows: every printer picked, the
// removal run, its messages answered.
TEST_F(KeepsTest, TheWindowedProgramKeepsTheDriverOfAnotherMakersPrinterToo)
{
    ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(FOREIGN_ON_880, demo::DRIVER_880N))) << Errors();
    PlaceCopy(&world);

    ProgramRun app;
    ASSERT_EQ("", app.Launch(copy.Path()));
    ASSERT_EQ("", app.WaitForSelection());
    ASSERT_EQ("", app.Pick({demo::PRINTER_880N, demo::PRINTER_660}));
    ASSERT_EQ("", app.Uninstall());
    // The default printer went: the printer that stays becomes the default.
    ASSERT_EQ("", app.Answer(Text(IDS_DEFAULT_REMOVED_NEW_DEFAULT, FOREIGN_ON_880), IDOK));
    ASSERT_NO_FATAL_FAILURE(AnswerTheCompletion(app));
    EXPECT_EQ("", app.Close());

    EXPECT_EQ("", testworld::FirstDifference({
                      {Fact::Printer, demo::PRINTER_880N, "", false},
                      {Fact::Printer, FOREIGN_ON_880, "", true},
                      {Fact::Driver, demo::DRIVER_880N, "", true},
                      {Fact::Driver, demo::DRIVER_660, "", false},
                      {Fact::Key, DriverKey(demo::DRIVER_880N), "", true},
                      {Fact::File, Dir(Place::DriverDir3) + "ORV880N.PPD", "", true},
                  }));
}

// A picked printer whose open the spooler refuses stays installed: it keeps
// its per-user values, its driver and every file its profile names, and the
// report says why it stayed. A later pass without the fault removes it
// completely.
TEST_F(KeepsTest, APickedPrinterTheSpoolerRefusesKeepsEverythingUntilALaterPass)
{
    ASSERT_TRUE(world.SetPerUserPrinterValues(demo::PRINTER_660)) << Errors();
    PlaceCopy(&world, Library::Fault);
    const std::string drivers3 = Dir(Place::DriverDir3);

    const RunnerRun refused = Run({std::string("DRV_SPOOL_FAULT=openforremoval:") + demo::PRINTER_660 + ":5"});
    ASSERT_EQ("", refused.failure) << refused.output;
    const Json& report = refused.report;
    ASSERT_FALSE(report.is_null()) << refused.output;
    std::vector<Fact> stays = {
        {Fact::Printer, demo::PRINTER_660, "", true},
        {Fact::Driver, demo::DRIVER_660, "", true},
        {Fact::Key, DriverKey(demo::DRIVER_660), "", true},
        {Fact::File, drivers3 + "ORV660.PPD", "", true},
        {Fact::File, drivers3 + "ORVDRV02.DLL", "", true},
        {Fact::File, drivers3 + "ORVCFG02.DLL", "", true},
        {Fact::File, Dir(Place::DriverDir) + "RDSCRIPT.unm", "", true},
        {Fact::Printer, demo::PRINTER_880N, "", false},
        {Fact::Driver, demo::DRIVER_880N, "", false},
    };
    for (const std::string& key : TestWorld::PerUserPrinterKeys())
        stays.push_back({Fact::Value, "HKCU\\" + key, demo::PRINTER_660, true});
    EXPECT_EQ("", testworld::FirstDifference(stays)) << refused.output;

    const Json* kept = KeptEntry(report, demo::PRINTER_660);
    ASSERT_NE(nullptr, kept) << report.dump(1);
    EXPECT_EQ("removal failed", kept->value("reason", ""));
    EXPECT_EQ(5, kept->value("error", 0));
    EXPECT_NE("", kept->value("itemsKept", ""));
    const std::vector<Json> plan = ItemsOf(report, "plan", demo::PRINTER_660);
    ASSERT_EQ(1u, plan.size()) << report.dump(1);
    EXPECT_EQ("refused", plan[0].value("outcome", ""));
    // The plan the rest of the pass worked on keeps the printer's files.
    for (const Json& file : report["plan"]["Files"])
        EXPECT_NE(Utf8("ORV660.PPD"), file.get<std::string>());

    // The next pass, with the spooler answering, removes it and what it had.
    const RunnerRun later = Run();
    ASSERT_EQ("", later.failure) << later.output;
    std::vector<Fact> gone = {
        {Fact::Printer, demo::PRINTER_660, "", false},
        {Fact::Driver, demo::DRIVER_660, "", false},
        {Fact::Key, DriverKey(demo::DRIVER_660), "", false},
    };
    for (const std::string& key : TestWorld::PerUserPrinterKeys())
        gone.push_back({Fact::Value, "HKCU\\" + key, demo::PRINTER_660, false});
    EXPECT_EQ("", testworld::FirstDifference(gone)) << later.output;
    const std::vector<Json> file = ItemsOf(later.report, "file", drivers3 + "ORV660.PPD");
    ASSERT_EQ(1u, file.size()) << later.report.dump(1);
    const std::string outcome = file[0].value("outcome", "");
    EXPECT_TRUE(outcome == "removed" || outcome == "deferred") << outcome;
}

// The same through drvuninst.exe's windows: the fault reaches the program
// through its environment (a plain variable set before it starts).
TEST_F(KeepsTest, TheWindowedProgramKeepsAPickedPrinterTheSpoolerRefuses)
{
    ASSERT_TRUE(world.SetPerUserPrinterValues(demo::PRINTER_660)) << Errors();
    PlaceCopy(&world, Library::Fault);
    const auto removeOnce = [this](bool refused) {
        if (refused)
            SetEnvironmentVariableA("DRV_SPOOL_FAULT", (std::string("openforremoval:") + demo::PRINTER_660 + ":5").c_str());
        ProgramRun app;
        const std::string launched = app.Launch(copy.Path());
        SetEnvironmentVariableA("DRV_SPOOL_FAULT", nullptr);
        ASSERT_EQ("", launched);
        ASSERT_EQ("", app.WaitForSelection());
        ASSERT_EQ("", app.Pick({demo::PRINTER_660}));
        ASSERT_EQ("", app.Uninstall());
        ASSERT_NO_FATAL_FAILURE(AnswerTheCompletion(app));
        EXPECT_EQ("", app.Close());
    };

    removeOnce(true);
    std::vector<Fact> stays = {
        {Fact::Printer, demo::PRINTER_660, "", true},
        {Fact::Driver, demo::DRIVER_660, "", true},
        {Fact::Key, DriverKey(demo::DRIVER_660), "", true},
        {Fact::File, Dir(Place::DriverDir3) + "ORV660.PPD", "", true},
    };
    for (const std::string& key : TestWorld::PerUserPrinterKeys())
        stays.push_back({Fact::Value, "HKCU\\" + key, demo::PRINTER_660, true});
    EXPECT_EQ("", testworld::FirstDifference(stays));

    removeOnce(false);
    std::vector<Fact> gone = {
        {Fact::Printer, demo::PRINTER_660, "", false},
        {Fact::Driver, demo::DRIVER_660, "", false},
        {Fact::Key, DriverKey(demo::DRIVER_660), "", false},
    };
    for (const std::string& key : TestWorld::PerUserPrinterKeys())
        gone.push_back({Fact::Value, "HKCU\\" + key, demo::PRINTER_660, false});
    EXPECT_EQ("", testworld::FirstDifference(gone));
}

// Under Windows 98 the same refused printer keeps both of its printer keys
// (nothing is queued for it), while the printer that went has both queued;
// the later pass queues them for the printer when it goes.
TEST_F(KeepsTest, UnderWindows98ARefusedPrinterKeepsItsPrinterKeys)
{
    // A 9x program asks for "Windows 4.0" drivers, and finds the script
    // beside itself (its driver directory is that environment's).
    for (const char* name : {demo::DRIVER_880N, demo::DRIVER_660}) {
        testworld::DriverSpec w40;
        w40.name = name;
        w40.environment = "Windows 4.0";
        w40.driverFile = "ORVDRV98.DLL";
        w40.configFile = "ORVCFG98.DLL";
        w40.dataFile = std::string(name) == demo::DRIVER_880N ? "ORV880N.PPD" : "ORV660.PPD";
        ASSERT_TRUE(world.InstallDriver(w40)) << Errors();
    }
    std::string script;
    {
        const std::string path = Dir(Place::DriverDir) + "RDSCRIPT.unm";
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
        char buffer[4096];
        DWORD read = 0;
        ReadFile(file, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(file);
        script.assign(buffer, read);
    }
    ASSERT_TRUE(world.SetWineVersion("drvuninstc.exe", "win98")) << Errors();
    PlaceCopy(&world, Library::Fault);
    ASSERT_TRUE(world.PutFile(copy.Folder() + "RDSCRIPT.unm", script)) << Errors();
    const std::string printers = "HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\";

    const RunnerRun refused = Run({std::string("DRV_SPOOL_FAULT=openforremoval:") + demo::PRINTER_660 + ":5"});
    ASSERT_EQ("", refused.failure) << refused.output;
    ASSERT_FALSE(refused.report.is_null()) << refused.output;
    EXPECT_EQ("", testworld::FirstDifference({{Fact::Printer, demo::PRINTER_660, "", true},
                                              {Fact::Key, printers + demo::PRINTER_660, "", true},
                                              {Fact::Printer, demo::PRINTER_880N, "", false}}))
        << refused.output;
    const std::string base = "HKLM\\System\\CurrentControlSet\\control\\Print\\Printers\\";
    for (const std::string& key : {base + demo::PRINTER_660, base + demo::PRINTER_660 + "\\PrinterDriverData"}) {
        EXPECT_TRUE(ItemsOf(refused.report, "printer-value", key).empty()) << key;
        for (const Json& entry : refused.report["plan"]["RegistryKeys"])
            EXPECT_EQ(std::string::npos, entry.get<std::string>().find(Utf8(demo::PRINTER_660))) << entry;
    }
    EXPECT_EQ(1u, ItemsOf(refused.report, "printer-value", base + demo::PRINTER_880N).size())
        << refused.report.dump(1);

    const RunnerRun later = Run();
    ASSERT_EQ("", later.failure) << later.output;
    EXPECT_EQ("", testworld::FirstDifference({{Fact::Printer, demo::PRINTER_660, "", false},
                                              {Fact::Key, printers + demo::PRINTER_660, "", false}}))
        << later.output;
    const std::vector<Json> queued = ItemsOf(later.report, "printer-value", base + demo::PRINTER_660);
    ASSERT_EQ(1u, queued.size()) << later.report.dump(1);
    // Left by the printers step to the registry step of the same run: handed
    // on, not deferred (nothing waits for the next start).
    EXPECT_EQ("handed on", queued[0].value("outcome", ""));
    EXPECT_EQ("registry step", queued[0].value("handedTo", ""));
}

// NT 4 stops the spooler at STEP_SPOOLER, and Windows' spooler then lists no
// printers (the fault library imitates it). Step 14 still removes the
// recorded driver's OEM INF files, from the listing taken before the stop.
TEST_F(KeepsTest, UnderNt4TheInfFilesOfTheRecordedDriverGoWithTheSpoolerStopped)
{
    const std::string inf = Dir(Place::WindowsDir) + "inf\\";
    const std::string inf880 = inf + "oem9161.inf";
    const std::string inf660 = inf + "oem9162.inf";
    const std::string infVeilor = inf + "oem9163.inf";
    for (const auto& file : {std::make_pair(inf880, demo::DRIVER_880N), std::make_pair(inf660, demo::DRIVER_660),
                             std::make_pair(infVeilor, demo::DRIVER_VEILOR)})
        ASSERT_TRUE(world.PutFile(file.first, std::string("[Version]\r\nClass=Printer\r\n[Strings]\r\nPrinterName=\"") +
                                                  file.second + "\"\r\n"))
            << Errors();
    ASSERT_TRUE(world.SetWineVersion("drvuninstc.exe", "nt40")) << Errors();
    PlaceCopy(&world, Library::Fault);

    const RunnerRun run = Run({"DRV_SPOOL_FAULT=stopped"});
    ASSERT_EQ("", run.failure) << run.output;
    ASSERT_FALSE(run.report.is_null()) << run.output;
    EXPECT_EQ("", testworld::FirstDifference({{Fact::Printer, demo::PRINTER_880N, "", false},
                                              {Fact::Printer, demo::PRINTER_660, "", false}}))
        << run.output;
    // The recorded driver is the driver of the last printer deleted (the
    // masked printer, on the companion's driver).
    int removed = 0;
    for (const std::string& path : {inf880, inf660, infVeilor}) {
        for (const Json& entry : ItemsOf(run.report, "oem-inf", path)) {
            EXPECT_EQ("removed", entry.value("outcome", "")) << path;
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << path;
            ++removed;
        }
    }
    EXPECT_EQ(1, removed) << run.report.dump(1);
    for (const Json& entry : run.report["items"])
        if (entry.value("kind", "") == "oem-inf") {
            EXPECT_NE("refused", entry.value("outcome", "")) << entry.dump();
        }
}

// Another maker's driver that stays lists a file the maker's script names:
// that file stays in every folder, the report and unmdump plan say so.
TEST_F(KeepsTest, AFileThatADriverWhichStaysListsIsKeptInEveryFolder)
{
    testworld::DriverSpec sharing = testworld::OtherMakersDriver(SHARING_DRIVER, "7");
    sharing.dependentFiles = {SHARED_FILE};
    ASSERT_TRUE(world.InstallDriver(sharing)) << Errors();
    ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(SHARING_PRINTER, SHARING_DRIVER))) << Errors();
    std::vector<std::string> copies;
    for (Place place : {Place::SystemDir, Place::WindowsDir, Place::DriverDir}) {
        ASSERT_TRUE(world.PutFileAt(place, SHARED_FILE, "copy")) << Errors();
        copies.push_back(Dir(place) + SHARED_FILE);
    }
    copies.push_back(Dir(Place::DriverDir3) + SHARED_FILE);
    PlaceCopy(&world);

    const UnmdumpRun preview = RunUnmdump("plan");
    bool previewed = false;
    for (const Json& entry : preview.out["filesKept"])
        previewed = previewed || (entry.value("file", "") == SHARED_FILE &&
                                  entry.value("rule", "") == std::string("listed by a driver that stays: ") + SHARING_DRIVER);
    EXPECT_TRUE(previewed) << preview.out.dump(1) << preview.err;

    const RunnerRun run = Run();
    ASSERT_EQ("", run.failure) << run.output;
    ASSERT_FALSE(run.report.is_null()) << run.output;
    EXPECT_EQ("", testworld::FirstDifference(testworld::FilesThere(copies, true))) << run.output;
    EXPECT_EQ("", testworld::FirstDifference({{Fact::Printer, demo::PRINTER_660, "", false},
                                              {Fact::Driver, demo::DRIVER_660, "", false},
                                              {Fact::Printer, SHARING_PRINTER, "", true}}));
    const std::vector<Json> file = ItemsOf(run.report, "file", SHARED_FILE);
    ASSERT_EQ(1u, file.size()) << run.report.dump(1);
    EXPECT_EQ("refused", file[0].value("outcome", ""));
    EXPECT_EQ(std::string("listed by a driver that stays: ") + SHARING_DRIVER, file[0].value("rule", ""));
}

} // namespace
