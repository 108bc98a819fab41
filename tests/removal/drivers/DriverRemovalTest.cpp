// Step 4: which installed drivers go in each environment (the candidate rule
// and the "(PSCRIPT)" rule), the registry entries queued for them, and a
// driver the spooler refuses.
#include "DriverTestWorld.h"

#include <gtest/gtest.h>

using namespace drivertest;

namespace {

constexpr const char* DRIVER_A = "ORVANTA Test A";
constexpr const char* DRIVER_B = "ORVANTA Test B";
constexpr const char* DRIVER_C = "ORVANTA Test C";
constexpr const char* DRIVER_OTHER = "Quellon Test D";
constexpr const char* VEILOR_NAMED = "Veilor Test One (PSCRIPT)";
constexpr const char* VEILOR_FREE = "Veilor Test Two (PSCRIPT)";
constexpr const char* PRINTER_A = "ORVANTA Printer A";
constexpr const char* PRINTER_B1 = "ORVANTA Printer B1";
constexpr const char* PRINTER_B2 = "ORVANTA Printer B2";
constexpr const char* PRINTER_OTHER = "Quellon Printer D";

std::string Own(const char* name)
{
    return std::string("Windows x64\\") + name;
}

class DriverRemovalTest : public DriverWorldTest {
protected:
    // The maker's drivers A, B and C, another maker's driver, two companion
    // drivers; printers on A, B (two) and the other maker's driver, and a
    // printer of the other maker named like the first companion driver.
    void InstallWorld()
    {
        for (const char* name : {DRIVER_A, DRIVER_B, DRIVER_C, DRIVER_OTHER, VEILOR_NAMED, VEILOR_FREE})
            ASSERT_TRUE(world.InstallDriver(Driver(name))) << name;
        ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_A, DRIVER_A)));
        ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_B1, DRIVER_B)));
        ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_B2, DRIVER_B)));
        ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_OTHER, DRIVER_OTHER)));
        ASSERT_TRUE(world.InstallPrinter(Printer(VEILOR_NAMED, DRIVER_OTHER)));
    }

    // The printer step's work: the selected printers are deleted first.
    static void RemoveSelectedPrinters(DriverRequest& request)
    {
        for (PrinterRecord& printer : request.printers)
            if (!printer.notSelected && !printer.isForeign)
                printer.isRemoved = DeletePrinterNamed(printer.name) ? 1 : 0;
    }

    static DriverRequest Request(bool keptFirst)
    {
        DriverRequest request;
        request.actions = {StepAction(STEP_DRIVERS)};
        request.drivers = {DRIVER_C};
        request.veilorStays = 0;
        const PrinterRecord kept = {PRINTER_B2, DRIVER_B, 1, 0, 0};
        if (keptFirst)
            request.printers.push_back(kept);
        request.printers.push_back({PRINTER_A, DRIVER_A, 0, 0, 0});
        request.printers.push_back({PRINTER_B1, DRIVER_B, 0, 0, 0});
        if (!keptFirst)
            request.printers.push_back(kept);
        request.printers.push_back({PRINTER_OTHER, DRIVER_OTHER, 0, 1, 0});
        request.printers.push_back({VEILOR_NAMED, DRIVER_OTHER, 0, 1, 0});
        return request;
    }
};

TEST_F(DriverRemovalTest, CandidatesAreThePlanAndDriversOnlyRemovedPrintersUsed)
{
    // The kept printer of driver B before and after the removed one.
    for (bool keptFirst : {true, false}) {
        SCOPED_TRACE(keptFirst ? "kept printer first" : "kept printer last");
        InstallWorld();
        DriverRequest request = Request(keptFirst);
        RemoveSelectedPrinters(request);
        const DriverResult result = RunHere(request);

        EXPECT_FALSE(DriverInstalled("", DRIVER_A));
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver", Own(DRIVER_A)));
        EXPECT_FALSE(DriverInstalled("", DRIVER_C)) << "named by the plan";
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver", Own(DRIVER_C)));
        EXPECT_EQ(RESULT_ABSENT, ResultOf(result, "driver", std::string("Windows 4.0\\") + DRIVER_C))
            << "the plan's driver is not installed there";
        EXPECT_TRUE(DriverInstalled("", DRIVER_B)) << "a kept printer uses it";
        EXPECT_EQ(-1, ResultOf(result, "driver", Own(DRIVER_B)));
        EXPECT_TRUE(DriverInstalled("", DRIVER_OTHER));
        EXPECT_EQ(-1, ResultOf(result, "driver", Own(DRIVER_OTHER)));
        // The companion's drivers go with the companion, unless a printer
        // has exactly the driver's name.
        EXPECT_TRUE(DriverInstalled("", VEILOR_NAMED));
        const CItemOutcome named = result.For("driver", Own(VEILOR_NAMED));
        EXPECT_EQ(RESULT_REFUSED, named.result);
        EXPECT_EQ("printer of that name", named.detail);
        EXPECT_FALSE(DriverInstalled("", VEILOR_FREE));
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver", Own(VEILOR_FREE)));
        ASSERT_TRUE(world.Remove());
    }
}

TEST_F(DriverRemovalTest, CompanionDriversStayWhenTheCompanionStays)
{
    InstallWorld();
    DriverRequest request = Request(false);
    request.veilorStays = 1;
    RemoveSelectedPrinters(request);
    const DriverResult result = RunHere(request);
    EXPECT_TRUE(DriverInstalled("", VEILOR_FREE));
    EXPECT_TRUE(DriverInstalled("", VEILOR_NAMED));
    EXPECT_EQ(-1, ResultOf(result, "driver", Own(VEILOR_FREE)));
    EXPECT_EQ(-1, ResultOf(result, "driver", Own(VEILOR_NAMED)));
    EXPECT_FALSE(DriverInstalled("", DRIVER_A));
}

TEST_F(DriverRemovalTest, KeysOfTheOwnEnvironmentAreQueuedForADeletedDriver)
{
    InstallWorld();
    DriverRequest request = Request(false);
    RemoveSelectedPrinters(request);
    const DriverResult result = RunHere(request);
    for (const char* driver : {DRIVER_A, DRIVER_C, VEILOR_FREE})
        for (int version = 0; version < 4; ++version) {
            const std::string key = NtDriverKey("Windows x64", version, driver);
            EXPECT_TRUE(result.HasRegistryKey(key)) << key;
            EXPECT_EQ(RESULT_DEFERRED, ResultOf(result, "driver-key", "HKLM\\" + key)) << key;
            EXPECT_FALSE(result.HasRegistryKey(NtDriverKey("Windows NT x86", version, driver)))
                << "the 32-bit environment's key of the same name is not this driver's";
        }
    // Nothing for the drivers that stay.
    for (const std::string& entry : result.registryKeys) {
        EXPECT_EQ(std::string::npos, entry.find(DRIVER_B)) << entry;
        EXPECT_EQ(std::string::npos, entry.find(VEILOR_NAMED)) << entry;
        EXPECT_EQ(std::string::npos, entry.find(DRIVER_OTHER)) << entry;
    }
    EXPECT_EQ(12u, result.registryKeys.size());
}

TEST_F(DriverRemovalTest, EachEnvironmentLosesItsDriverAndQueuesItsOwnKeys)
{
    const char* name = "ORVANTA Test Everywhere";
    for (const char* environment : {"", "Windows NT x86", "Windows 4.0"})
        ASSERT_TRUE(world.InstallDriver(Driver(name, environment))) << environment;
    ASSERT_TRUE(DriverInstalled("Windows 4.0", name));
    ASSERT_TRUE(DriverInstalled("Windows NT x86", name));

    DriverRequest request;
    request.actions = {StepAction(STEP_DRIVERS)};
    request.drivers = {name};
    const DriverResult result = RunHere(request);
    for (const char* environment : {"Windows x64", "Windows NT x86", "Windows 4.0"}) {
        SCOPED_TRACE(environment);
        EXPECT_FALSE(DriverInstalled(environment, name));
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver", std::string(environment) + "\\" + name));
        for (int version = 0; version < 4; ++version)
            EXPECT_TRUE(result.HasRegistryKey(NtDriverKey(environment, version, name)));
    }
    // The environments in the step's order: the machine's own first.
    const std::vector<CItemOutcome> drivers = result.Of("driver");
    ASSERT_EQ(3u, drivers.size()) << "installed in all three, absent in none";
    EXPECT_EQ(std::string("Windows x64\\") + name, drivers[0].item);
    EXPECT_EQ(std::string("Windows NT x86\\") + name, drivers[1].item);
    EXPECT_EQ(std::string("Windows 4.0\\") + name, drivers[2].item);
}

// The removal view takes the step in slices: with a time long past, each
// slice takes one environment's listing or one of its drivers, the spooler is
// asked once for the printers of all three environments, and the slices
// together do and record what the whole step does.
TEST_F(DriverRemovalTest, InSlicesEachSliceTakesOneDriverAndAllGiveTheWholeResult)
{
    std::vector<std::string> outcomes[2];
    TextList keys[2];
    int slices = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "whole" : "in slices");
        InstallWorld();
        ASSERT_TRUE(world.InstallDriver(Driver(DRIVER_C, "Windows NT x86")));
        DriverRequest request = Request(false);
        request.actions = {run == 0 ? StepAction(STEP_DRIVERS) : SlicesAction(STEP_DRIVERS)};
        RemoveSelectedPrinters(request);
        const DriverResult result = RunHere(request);
        EXPECT_EQ(1u, result.printerListings) << "one printer listing for the three environments";
        for (const CItemOutcome& o : result.outcomes)
            outcomes[run].push_back(o.kind + " " + o.item + " " + RemovalResultName(o.result) + " " + o.detail);
        keys[run] = result.registryKeys;
        slices = result.slices;
        EXPECT_FALSE(DriverInstalled("", DRIVER_A));
        EXPECT_FALSE(DriverInstalled("Windows NT x86", DRIVER_C));
        EXPECT_TRUE(DriverInstalled("", DRIVER_B));
        ASSERT_TRUE(world.Remove());
    }
    // At least the three listings and every driver of the machine's own
    // environment (six installed) each in a slice of its own.
    EXPECT_GE(slices, 3 + 6);
    EXPECT_GE(outcomes[0].size(), 5u);
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(keys[1], keys[0]);
}

TEST_F(DriverRemovalTest, ARefusedDriverKeepsItsRegistryKeys)
{
    // Wine's spooler deletes a driver that a printer still uses; the probe's
    // SPOOLOPS.dll refuses it as Windows does (3001, in use).
    InstallWorld();
    DriverRequest request = Request(false);
    RemoveSelectedPrinters(request);
    const DriverResult result = RunInProbe(request, "", std::string("deletedriver:") + DRIVER_A);
    ASSERT_TRUE(result.ran) << result.output;
    const CItemOutcome refused = result.For("driver", Own(DRIVER_A));
    EXPECT_EQ(RESULT_FAILED, refused.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE), refused.error);
    EXPECT_TRUE(DriverInstalled("", DRIVER_A));
    for (int version = 0; version < 4; ++version) {
        EXPECT_FALSE(result.HasRegistryKey(NtDriverKey("Windows x64", version, DRIVER_A)));
        EXPECT_TRUE(result.HasRegistryKey(NtDriverKey("Windows x64", version, DRIVER_C)));
    }
    EXPECT_FALSE(DriverInstalled("", DRIVER_C));
}

} // namespace
