// Steps 4 to 7 of one removal pass in order, on a world where some printers
// stay: what goes is gone from Wine's spooler and service manager, and what a
// staying printer uses, and another maker's driver, is untouched.
#include "DriverTestWorld.h"

#include "Process.h"

#include <gtest/gtest.h>

using namespace drivertest;

namespace {

constexpr const char* DRIVER_GOES = "ORVANTA Pass 880N";
constexpr const char* DRIVER_KEPT = "ORVANTA Pass 660";
constexpr const char* DRIVER_OTHER = "Quellon Pass 5";
constexpr const char* PRINTER_GOES = "ORVANTA Pass 880N";
constexpr const char* PRINTER_KEPT = "ORVANTA Pass 660 Office";
constexpr const char* PRINTER_OTHER = "Quellon Pass 5";
constexpr const char* PROCESSOR_GOES = "ORVANTA Pass Proc";
constexpr const char* PROCESSOR_KEPT = "ORVANTA Pass Office Proc";
constexpr const char* MONITOR = "ORVANTA Pass Monitor";
constexpr const char* SERVICE = "ORVANTAPassStatus";

class RemovalPassTest : public DriverWorldTest {};

TEST_F(RemovalPassTest, WhatGoesIsGoneAndWhatStayingPrintersUseIsUntouched)
{
    for (const char* driver : {DRIVER_GOES, DRIVER_KEPT, DRIVER_OTHER})
        ASSERT_TRUE(world.InstallDriver(Driver(driver)));
    ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_GOES, DRIVER_GOES)));
    ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_KEPT, DRIVER_KEPT)));
    ASSERT_TRUE(world.InstallPrinter(Printer(PRINTER_OTHER, DRIVER_OTHER)));
    ASSERT_TRUE(world.InstallPrintProcessor(PROCESSOR_GOES, "ORVPRC81.DLL"));
    ASSERT_TRUE(world.InstallPrintProcessor(PROCESSOR_KEPT, "ORVPRC82.DLL"));
    ASSERT_TRUE(world.SetPrinterProcessor(PRINTER_GOES, PROCESSOR_GOES, "NT EMF 1.008"));
    ASSERT_TRUE(world.SetPrinterProcessor(PRINTER_KEPT, PROCESSOR_KEPT, "NT EMF 1.008"));
    ASSERT_TRUE(world.InstallMonitor(MONITOR, "ORVMON81.DLL"));
    ASSERT_TRUE(world.InstallService(SERVICE, testworld::BinPath("testworld.exe")));

    // The plan as it is built when the 660 printer stays: its driver and
    // processor are still needed and not in it.
    DriverRequest request;
    request.actions = {StepAction(STEP_DRIVERS), StepAction(STEP_MONITORS), StepAction(STEP_PROCESSORS),
                       StepAction(STEP_SERVICES)};
    request.drivers = {DRIVER_GOES};
    request.processors = {PROCESSOR_GOES};
    request.monitors = {MONITOR};
    request.services = {SERVICE};
    request.printers = {{PRINTER_GOES, DRIVER_GOES, 0, 0, 0},
                        {PRINTER_KEPT, DRIVER_KEPT, 1, 0, 0},
                        {PRINTER_OTHER, DRIVER_OTHER, 0, 1, 0}};
    // Step 3 deletes the selected printer first.
    ASSERT_TRUE(DeletePrinterNamed(PRINTER_GOES));
    request.printers[0].isRemoved = 1;
    const DriverResult result = RunHere(request);

    EXPECT_FALSE(DriverInstalled("", DRIVER_GOES));
    EXPECT_FALSE(ProcessorInstalled("", PROCESSOR_GOES));
    EXPECT_FALSE(MonitorInstalled(MONITOR));
    EXPECT_FALSE(ServiceExists(SERVICE));
    EXPECT_EQ(1, result.restartNeeded);

    EXPECT_TRUE(DriverInstalled("", DRIVER_KEPT));
    EXPECT_TRUE(DriverInstalled("", DRIVER_OTHER));
    EXPECT_TRUE(ProcessorInstalled("", PROCESSOR_KEPT));
    EXPECT_EQ(PROCESSOR_KEPT, PrinterProcessor(PRINTER_KEPT));
    EXPECT_EQ("NT EMF 1.008", PrinterDataType(PRINTER_KEPT));
    EXPECT_EQ("winprint", PrinterProcessor(PRINTER_OTHER));
    EXPECT_TRUE(ProcessorInstalled("", "winprint"));
    EXPECT_TRUE(MonitorInstalled("Local Port"));
    EXPECT_TRUE(result.Of("printer-switch").empty()) << "the only user of the processor was deleted first";
    // Only the removed driver's keys wait for the registry step.
    EXPECT_EQ(4u, result.registryKeys.size());
    for (const std::string& entry : result.registryKeys)
        EXPECT_NE(std::string::npos, entry.find(DRIVER_GOES)) << entry;
}

} // namespace
