// What a printer that stays still needs, against Wine's real spooler: a
// driver that any installed printer uses stays (Wine's spooler would delete
// it), STEP_FILES works from the listing taken while the spooler ran when the
// spooler is stopped, and a file that a driver which stays lists is kept in
// every folder.
#include "DriverTestWorld.h"

#include "removal/PrintersThatStay.h"
#include "removal/RemovalContext.h"
#include "removal/WhatStays.h"
#include "scripts/RemovalPlan.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace drivertest;
using testworld::Place;

namespace {

constexpr const char* MAKER_DRIVER = "ORVANTA Stay M";
constexpr const char* MAKER_PRINTER = "ORVANTA Stay Printer";
constexpr const char* COMPANION_DRIVER = "Veilor Stay (PSCRIPT)";

std::string Own(const std::string& name)
{
    return "Windows x64\\" + name;
}

struct InUseCase {
    const char* what;
    const char* otherPrinter;   // installed on the driver; nullptr: none
    PrinterRecord otherRecord;  // its record in the printer list; empty name: not listed
    bool planNamesDriver;       // the plan's Drivers list holds the driver
    const char* driver;         // the driver looked at
    bool stays;
};

// Whatever the spooler would answer to the deletion (Windows refuses a driver
// in use with 3001, Wine's deletes it), a driver that any installed printer
// uses stays, recorded "refused" with its rule, and none of its keys is
// queued; the same driver without such a printer goes.
TEST_F(DriverWorldTest, ADriverThatAnyInstalledPrinterUsesStays)
{
    const InUseCase cases[] = {
        {"another maker's printer on the maker's driver", "Quellon On Maker Driver",
         {"Quellon On Maker Driver", MAKER_DRIVER, 0, 1, 0}, false, MAKER_DRIVER, true},
        {"a picked printer whose removal failed", "ORVANTA Stay Failed",
         {"ORVANTA Stay Failed", MAKER_DRIVER, 0, 0, 0}, false, MAKER_DRIVER, true},
        {"a printer the filtered listing did not offer, the plan naming the driver", "ORVANTA Stay Unoffered",
         {"ORVANTA Stay Unoffered", MAKER_DRIVER, 1, 0, 0}, true, MAKER_DRIVER, true},
        {"a printer the program never listed, the plan naming the driver", "ORVANTA Stay Unlisted",
         {"", "", 0, 0, 0}, true, MAKER_DRIVER, true},
        {"the companion's driver through its rule, a printer of another name on it", "Veilor Stay Masked",
         {"", "", 0, 0, 0}, false, COMPANION_DRIVER, true},
        {"no other printer: the driver goes", nullptr, {"", "", 0, 0, 0}, true, MAKER_DRIVER, false},
        {"no printer on the companion's driver: it goes", nullptr, {"", "", 0, 0, 0}, false, COMPANION_DRIVER,
         false},
    };
    for (const InUseCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(world.InstallDriver(Driver(c.driver))) << c.driver;
        ASSERT_TRUE(world.InstallPrinter(Printer(MAKER_PRINTER, c.driver)));
        if (c.otherPrinter) {
            ASSERT_TRUE(world.InstallPrinter(Printer(c.otherPrinter, c.driver)));
        }

        DriverRequest request;
        request.actions = {StepAction(STEP_DRIVERS)};
        request.veilorStays = 0;
        if (c.planNamesDriver)
            request.drivers = {c.driver};
        // The maker's printer on the driver was picked and deleted by the
        // printer step.
        request.printers.push_back({MAKER_PRINTER, c.driver, 0, 0, DeletePrinterNamed(MAKER_PRINTER) ? 1 : 0});
        ASSERT_EQ(1, request.printers.back().isRemoved);
        if (!c.otherRecord.name.empty())
            request.printers.push_back(c.otherRecord);

        const DriverResult result = RunHere(request);
        const CItemOutcome outcome = result.For("driver", Own(c.driver));
        EXPECT_EQ(c.stays, DriverInstalled("", c.driver));
        EXPECT_EQ(c.stays ? RESULT_REFUSED : RESULT_REMOVED, outcome.result);
        if (c.stays) {
            EXPECT_EQ("in use by an installed printer", outcome.detail);
        }
        EXPECT_EQ(!c.stays, result.HasRegistryKey(NtDriverKey("Windows x64", 3, c.driver)));
        if (c.otherPrinter) {
            EXPECT_TRUE(testworld::PrinterInstalled(c.otherPrinter));
        }
        ASSERT_TRUE(world.Remove());
    }
}

// A spooler that does not answer at STEP_DRIVERS and was never listed: no driver
// is known to be free, so none goes.
TEST_F(DriverWorldTest, NoDriverGoesWhenThePrintersCannotBeListed)
{
    ASSERT_TRUE(world.InstallDriver(Driver(MAKER_DRIVER)));
    DriverRequest request;
    request.actions = {StepAction(STEP_DRIVERS)};
    request.drivers = {MAKER_DRIVER};
    const DriverResult result = RunInProbe(request, "", "enumprinters");
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_TRUE(DriverInstalled("", MAKER_DRIVER));
    const CItemOutcome outcome = result.For("driver", Own(MAKER_DRIVER));
    EXPECT_EQ(RESULT_REFUSED, outcome.result);
    EXPECT_EQ("printers could not be listed", outcome.detail);
}

class StoppedSpoolerTest : public DriverWorldTest {
protected:
    static constexpr const char* RECORDED = "ORVANTA Stay Recorded";
    std::string InfPath(const std::string& name) const { return WindowsDirectory() + "inf\\" + name; }
    static std::string Inf(const std::string& printerName)
    {
        return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n[Strings]\r\nPrinterName=\"" +
               printerName + "\"\r\n";
    }
    // The spooler started as the loading sequence leaves it (STEP_SPOOLER_START's
    // executor); STEP_SPOOLER under NT 4 stops it, the fault library's EnumPrintersA
    // then fails as Windows' does; STEP_SPOOLER_START starts it again.
    static DriverRequest Request(bool takenWhileItRan)
    {
        DriverRequest request;
        request.actions.push_back(StepAction(STEP_SPOOLER_START));
        if (takenWhileItRan)
            request.actions.push_back("take");
        for (const std::string& action :
             {StepAction(STEP_SPOOLER), std::string("oem-inf"), StepAction(STEP_SPOOLER_START)})
            request.actions.push_back(action);
        request.recordedDriver = RECORDED;
        request.printers = {{"ORVANTA Stay Recorded Printer", RECORDED, 0, 0, 1}};
        return request;
    }
};

// NT 4 stops the spooler at STEP_SPOOLER, so STEP_FILES cannot ask it which drivers
// the installed printers use. The listing the pass took while the spooler
// ran answers: the recorded driver's INF file goes when no printer uses the
// driver, and stays when one did.
TEST_F(StoppedSpoolerTest, TheInfCleanUpUsesTheListingTakenWhileTheSpoolerRan)
{
    ASSERT_TRUE(world.PutFile(InfPath("oem9141.inf"), Inf(RECORDED)));
    const DriverResult result = RunInProbe(Request(true), "nt40", "enumprinters-stopped");
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_EQ(5, result.platformKind) << "NT 4";
    EXPECT_FALSE(FileExists(InfPath("oem9141.inf"))) << result.output;
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "oem-inf", InfPath("oem9141.inf")));

    // The fault is real: without the listing taken before STEP_SPOOLER, nothing
    // is known and the INF file stays.
    ASSERT_TRUE(world.PutFile(InfPath("oem9142.inf"), Inf(RECORDED)));
    const DriverResult unknown = RunInProbe(Request(false), "nt40", "enumprinters-stopped");
    ASSERT_TRUE(unknown.ran) << unknown.output;
    EXPECT_TRUE(FileExists(InfPath("oem9142.inf")));
    EXPECT_EQ("printers could not be listed", unknown.For("oem-inf", RECORDED).detail);

    // A printer on the recorded driver that the listing saw keeps the file,
    // spooler stopped or not.
    ASSERT_TRUE(world.InstallDriver(Driver(RECORDED)));
    ASSERT_TRUE(world.InstallPrinter(Printer("Quellon Stay On Recorded", RECORDED)));
    const DriverResult kept = RunInProbe(Request(true), "nt40", "enumprinters-stopped");
    ASSERT_TRUE(kept.ran) << kept.output;
    EXPECT_TRUE(FileExists(InfPath("oem9142.inf")));
    EXPECT_EQ("in use by a kept printer", kept.For("oem-inf", RECORDED).detail);
}

class DriverFilesTest : public DriverWorldTest {
protected:
    static constexpr const char* KEEPER = "ORVANTA Stay Keeper";
    static constexpr const char* KEPT_FILE = "ORVKEEP9.DLL";
    static constexpr const char* GOING_FILE = "ORVGOES9.DLL";

    void InstallKeeper(bool withPrinter)
    {
        testworld::DriverSpec keeper = Driver(KEEPER);
        keeper.dependentFiles = {KEPT_FILE};
        ASSERT_TRUE(world.InstallDriver(keeper));
        if (withPrinter) {
            ASSERT_TRUE(world.InstallPrinter(Printer("Quellon Stay Keeper Printer", KEEPER)));
        }
        for (Place place : {Place::SystemDir, Place::WindowsDir, Place::DriverDir, Place::DriverDir3})
            for (const char* name : {KEPT_FILE, GOING_FILE})
                ASSERT_TRUE(world.PutFileAt(place, name, "copy"));
    }

    std::vector<std::string> Copies(const char* name)
    {
        std::vector<std::string> paths;
        for (Place place : {Place::SystemDir, Place::WindowsDir, Place::DriverDir, Place::DriverDir3})
            paths.push_back(world.PlacePath(place) + name);
        return paths;
    }
};

// A Files entry naming a file that a driver which stays lists as its own is
// never deleted nor deferred, in any folder, and is recorded "refused" with
// its rule; once that driver itself went in the pass, the file goes.
TEST_F(DriverFilesTest, AFileThatADriverWhichStaysListsIsKeptInEveryFolder)
{
    InstallKeeper(true);
    DriverRequest request;
    request.actions = {"take", "files"};
    request.files = {KEPT_FILE, std::string("orvgoes9.dll")};
    const DriverResult result = RunInProbe(request);
    ASSERT_TRUE(result.ran) << result.output;
    for (const std::string& path : Copies(KEPT_FILE))
        EXPECT_TRUE(FileExists(path)) << path;
    for (const std::string& path : Copies(GOING_FILE))
        EXPECT_FALSE(FileExists(path)) << path;
    const CItemOutcome refused = result.For("file", KEPT_FILE);
    EXPECT_EQ(RESULT_REFUSED, refused.result);
    EXPECT_EQ(std::string("listed by a driver that stays: ") + KEEPER, refused.detail);
    for (const CItemOutcome& outcome : result.Of("file"))
        EXPECT_EQ(std::string::npos, outcome.item.find("\\" + std::string(KEPT_FILE))) << outcome.item;
    EXPECT_EQ(0, result.restartNeeded);
    ASSERT_TRUE(world.Remove());

    // The same driver deleted by STEP_DRIVERS of the pass no longer keeps it.
    InstallKeeper(false);
    request.actions = {"take", StepAction(STEP_DRIVERS), "files"};
    request.drivers = {KEEPER};
    const DriverResult gone = RunInProbe(request);
    ASSERT_TRUE(gone.ran) << gone.output;
    EXPECT_EQ(RESULT_REMOVED, ResultOf(gone, "driver", Own(KEEPER)));
    for (const std::string& path : Copies(KEPT_FILE))
        EXPECT_FALSE(FileExists(path)) << path;
}

// The listing itself: every file a driver lists (driver, data, configuration
// and dependent files) by name and extension, without regard to case, kept
// current with the deletions.
TEST_F(DriverFilesTest, TheListingNamesEveryFileOfADriverByName)
{
    InstallKeeper(true);
    CWhatStays whatStays;
    whatStays.Take();
    ASSERT_TRUE(whatStays.PrintersKnown());
    ASSERT_TRUE(whatStays.DriversKnown());
    for (const char* name : {"ORVDRV02.DLL", "orvcfg02.dll", "ORVDATA.PPD", "orvkeep9.DLL", "C:\\x\\ORVKEEP9.DLL"})
        EXPECT_EQ(KEEPER, whatStays.DriverListing(name)) << name;
    EXPECT_EQ("", whatStays.DriverListing(GOING_FILE));
    EXPECT_EQ("Quellon Stay Keeper Printer", whatStays.PrinterUsing("orvanta stay keeper"));

    whatStays.PrinterDeleted("Quellon Stay Keeper Printer");
    EXPECT_EQ("", whatStays.PrinterUsing(KEEPER));
    whatStays.DriverDeleted(nullptr, KEEPER);
    EXPECT_EQ("", whatStays.DriverListing(KEPT_FILE));
}

} // namespace

namespace {

CUninstallProfile Profile(const char* name, const TextList& files, const TextList& services)
{
    CUninstallProfile profile;
    profile.name = name;
    profile.Files = files;
    profile.Services = services;
    profile.Drivers = {name};
    return profile;
}

// After the printer step, a picked printer that is still installed stays for
// the rest of the pass: the plan is built again with its profile kept (and
// what it shares with a printer that went), the final removals leave the
// plan, and what the printer step queued for the printers that went stays
// queued. Each such printer is recorded under "plan".
TEST(PrintersThatStay, ThePlanIsBuiltAgainKeepingWhatAPickedPrinterThatStayedNeeds)
{
    CUninstallData data;
    data.profiles = {Profile("ORVANTA Stay A", {"STAYA.DLL", "SHARED9.DLL"}, {"StayASvc"}),
                     Profile("ORVANTA Stay B", {"STAYB.DLL", "SHARED9.DLL"}, {})};
    data.profiles[0].scriptPath = "C:\\drv\\RDSCRIPT.unm";
    BuildCandidates(data, false);
    CActivePrinter a;
    a.printerName = "Stay A Printer";
    a.driverName = "ORVANTA Stay A";
    CActivePrinter b = a;
    b.printerName = "Stay B Printer";
    b.driverName = "ORVANTA Stay B";
    data.printers = {a, b};

    CRemovalContext context;
    context.data = &data;
    BuildPlan(data);
    ASSERT_EQ(0, data.keptCount);
    ASSERT_FALSE(data.plan.RegistryKeys.empty()) << "the final removals";
    // The printer step: B went (a 9x key queued for it), A stayed installed.
    const std::size_t queuedFrom = data.plan.RegistryKeys.size();
    const std::string queued = "HKLM,\"System\\CurrentControlSet\\control\\Print\\Printers\\Stay B Printer\",\"\",0";
    data.plan.RegistryKeys.push_back(queued);
    data.printers[1].isRemoved = 1;

    KeepWhatPrintersThatStayNeed(context, queuedFrom);

    EXPECT_EQ(1, data.keptCount);
    EXPECT_EQ(TextList({"STAYB.DLL"}), data.plan.Files);
    EXPECT_EQ(TextList({"ORVANTA Stay B"}), data.plan.Drivers);
    EXPECT_TRUE(data.plan.Services.empty());
    EXPECT_EQ(TextList({queued}), data.plan.RegistryKeys) << "final removals out, the queued key kept";
    EXPECT_EQ(0, data.printers[0].notSelected) << "the printer's choice is left as it was";
    const std::vector<CItemOutcome> recorded = context.OutcomesOf("plan");
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ("Stay A Printer", recorded[0].item);
    EXPECT_EQ(RESULT_REFUSED, recorded[0].result);

    // Every picked printer went: the plan is left as it is.
    data.printers[0].isRemoved = 1;
    const TextList before = data.plan.Files;
    context.outcomes.clear();
    KeepWhatPrintersThatStayNeed(context, data.plan.RegistryKeys.size());
    EXPECT_EQ(before, data.plan.Files);
    EXPECT_TRUE(context.OutcomesOf("plan").empty());
}

} // namespace

namespace {

// The only printer that stays after the printer step is one the list never
// held (installed later, or the listing could not open it): the plan is
// built again all the same, its driver's profile stays, and the final
// removals (scripts, the maker's keys) leave the plan.
TEST_F(DriverWorldTest, ThePlanIsBuiltAgainWhenTheOnlyPrinterThatStaysIsOneTheListDoesNotHold)
{
    constexpr const char* STAYING_DRIVER = "ORVANTA Stay U";
    constexpr const char* STAYING_PRINTER = "ORVANTA Stay Unlisted U";
    ASSERT_TRUE(world.InstallDriver(Driver(STAYING_DRIVER)));
    ASSERT_TRUE(world.InstallPrinter(Printer(STAYING_PRINTER, STAYING_DRIVER)));

    CUninstallData data;
    data.profiles = {Profile("ORVANTA Stay G", {"STAYG.DLL", "SHAREDU.DLL"}, {}),
                     Profile(STAYING_DRIVER, {"STAYU.DLL", "SHAREDU.DLL"}, {"StayUSvc"})};
    data.profiles[0].scriptPath = "C:\\drv\\RDSCRIPT.unm";
    BuildCandidates(data, false);
    CActivePrinter picked;
    picked.printerName = "ORVANTA Stay Picked G";
    picked.driverName = "ORVANTA Stay G";
    data.printers = {picked};

    CRemovalContext context;
    context.data = &data;
    BuildPlan(data);
    ASSERT_EQ(0, data.keptCount);
    ASSERT_FALSE(data.plan.RegistryKeys.empty()) << "the final removals";
    ASSERT_EQ(TextList({"StayUSvc"}), data.plan.Services);
    // The printer step deleted the picked printer.
    data.printers[0].isRemoved = 1;

    KeepWhatPrintersThatStayNeed(context, data.plan.RegistryKeys.size());

    EXPECT_EQ(1, data.keptCount);
    EXPECT_EQ(TextList({"STAYG.DLL"}), data.plan.Files);
    EXPECT_EQ(TextList({"ORVANTA Stay G"}), data.plan.Drivers);
    EXPECT_TRUE(data.plan.Services.empty());
    EXPECT_TRUE(data.plan.RegistryKeys.empty()) << "the maker's keys stay with the printer";
    const std::vector<CItemOutcome> recorded = context.OutcomesOf("plan");
    ASSERT_EQ(1u, recorded.size());
    EXPECT_EQ(STAYING_PRINTER, recorded[0].item);
    EXPECT_EQ(RESULT_REFUSED, recorded[0].result);
}

} // namespace
