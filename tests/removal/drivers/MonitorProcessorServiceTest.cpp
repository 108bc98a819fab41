// Steps 5 to 7: port monitors and their keys, print processors after their
// printers were moved to the standard processor, services and the restart
// they ask for.
#include "DriverTestWorld.h"

#include "Process.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace drivertest;

namespace {

constexpr const char* MONITOR = "ORVANTA Test Monitor";
constexpr const char* ORPHAN_MONITOR = "ORVANTA Orphan Monitor";
constexpr const char* MISSING_MONITOR = "ORVANTA Missing Monitor";
constexpr const char* MONITOR_KEYS = "System\\CurrentControlSet\\control\\Print\\Monitors\\";

constexpr const char* PROCESSOR = "ORVANTA Proc";
constexpr const char* IDLE_PROCESSOR = "ORVANTA Idle Proc";
constexpr const char* PROCESSOR_DRIVER = "ORVANTA Proc Driver";
constexpr const char* PRINTER_1 = "ORVANTA Proc Printer 1";
constexpr const char* PRINTER_2 = "ORVANTA Proc Printer 2";
constexpr const char* PRINTER_STANDARD = "ORVANTA Proc Printer 3";
constexpr const char* OWN_PROCESSOR_KEYS =
    "System\\CurrentControlSet\\control\\Print\\Environments\\Windows x64\\Print Processors\\";

constexpr const char* SERVICE = "ORVANTATestStatusService";
constexpr const char* MISSING_SERVICE = "ORVANTANoSuchService";

const char* const kEnvironments[] = {"Windows x64", "Windows NT x86", "Windows 4.0"};

std::string EnvItem(const char* environment, const char* name)
{
    return std::string(environment) + "\\" + name;
}

class MonitorTest : public DriverWorldTest {
protected:
    void InstallMonitors()
    {
        ASSERT_TRUE(world.InstallMonitor(MONITOR, "ORVMON91.DLL"));
        ASSERT_TRUE(MonitorInstalled(MONITOR));
        // A key the monitor's installation left without the spooler knowing it.
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, std::string(MONITOR_KEYS) + ORPHAN_MONITOR));
    }
    static DriverRequest Request()
    {
        DriverRequest request;
        request.actions = {StepAction(STEP_MONITORS)};
        request.monitors = {MONITOR, ORPHAN_MONITOR, MISSING_MONITOR, "Local Port\\Ports"};
        return request;
    }
};

TEST_F(MonitorTest, EachMonitorGoesWithItsKeyOncePerEnvironment)
{
    InstallMonitors();
    const DriverResult result = RunHere(Request());
    EXPECT_FALSE(MonitorInstalled(MONITOR));
    EXPECT_FALSE(MachineKeyExists(std::string(MONITOR_KEYS) + MONITOR));
    EXPECT_FALSE(MachineKeyExists(std::string(MONITOR_KEYS) + ORPHAN_MONITOR));
    EXPECT_TRUE(MonitorInstalled("Local Port"));
    EXPECT_TRUE(MachineKeyExists(std::string(MONITOR_KEYS) + "Local Port"));

    // The spooler deletes the monitor in the first environment; the other
    // two find it unknown (3000), which still lets the key go.
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "monitor", EnvItem("Windows x64", MONITOR)));
    EXPECT_EQ(RESULT_ABSENT, ResultOf(result, "monitor", EnvItem("Windows NT x86", MONITOR)));
    EXPECT_EQ(RESULT_ABSENT, ResultOf(result, "monitor", EnvItem("Windows 4.0", MONITOR)));
    for (const char* environment : kEnvironments)
        EXPECT_EQ(RESULT_ABSENT, ResultOf(result, "monitor", EnvItem(environment, MISSING_MONITOR)));
    // Wine takes a monitor from its key: the orphan key is a monitor to it,
    // which its deletion takes with the key.
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "monitor", EnvItem("Windows x64", ORPHAN_MONITOR)));
    // One spooler call and one key deletion per listed monitor and environment.
    // Three names the spooler is asked about, and the name with a backslash
    // refused in each environment.
    EXPECT_EQ(12u, result.Of("monitor").size());
    EXPECT_EQ(9u, result.Of("monitor-key").size());
    const CItemOutcome refused = result.For("monitor", std::string("HKLM\\") + MONITOR_KEYS + "Local Port\\Ports");
    EXPECT_EQ(RESULT_REFUSED, refused.result);
    EXPECT_EQ("name is no single key name", refused.detail);
}

TEST_F(MonitorTest, AMonitorTheSpoolerRefusesKeepsItsKey)
{
    // Wine's spooler deletes every monitor it knows; the probe's SPOOLOPS.dll
    // refuses this one as in use (3008).
    InstallMonitors();
    const DriverResult result = RunInProbe(Request(), "", std::string("deletemonitor:") + MONITOR);
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_TRUE(MonitorInstalled(MONITOR));
    EXPECT_TRUE(MachineKeyExists(std::string(MONITOR_KEYS) + MONITOR));
    for (const char* environment : kEnvironments) {
        const CItemOutcome monitor = result.For("monitor", EnvItem(environment, MONITOR));
        EXPECT_EQ(RESULT_FAILED, monitor.result) << environment;
        EXPECT_EQ(static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE), monitor.error);
    }
    const std::vector<CItemOutcome> keys = result.Of("monitor-key");
    int refusedKeys = 0;
    for (const CItemOutcome& key : keys)
        if (EqualNoCase(key.item, std::string("HKLM\\") + MONITOR_KEYS + MONITOR)) {
            EXPECT_EQ(RESULT_REFUSED, key.result);
            ++refusedKeys;
        }
    EXPECT_EQ(3, refusedKeys);
    // The others are not held back by it.
    EXPECT_FALSE(MachineKeyExists(std::string(MONITOR_KEYS) + ORPHAN_MONITOR));
}

TEST_F(MonitorTest, AMonitorKeyThatDoesNotFitIsSkipped)
{
    DriverRequest request;
    request.actions = {StepAction(STEP_MONITORS)};
    request.monitors = {std::string(230, 'M')};
    const DriverResult result = RunHere(request);
    ASSERT_EQ(3u, result.outcomes.size()) << "one refusal per environment, no spooler call";
    for (const CItemOutcome& outcome : result.outcomes) {
        EXPECT_EQ("monitor", outcome.kind);
        EXPECT_EQ(RESULT_REFUSED, outcome.result);
        EXPECT_EQ("key does not fit", outcome.detail);
    }
}

class ProcessorTest : public DriverWorldTest {
protected:
    void InstallProcessors()
    {
        ASSERT_TRUE(world.InstallPrintProcessor(PROCESSOR, "ORVPRC91.DLL"));
        ASSERT_TRUE(world.InstallPrintProcessor(IDLE_PROCESSOR, "ORVPRC92.DLL"));
        ASSERT_TRUE(world.InstallDriver(Driver(PROCESSOR_DRIVER)));
        for (const char* printer : {PRINTER_1, PRINTER_2, PRINTER_STANDARD})
            ASSERT_TRUE(world.InstallPrinter(Printer(printer, PROCESSOR_DRIVER)));
        ASSERT_TRUE(world.SetPrinterProcessor(PRINTER_1, PROCESSOR, "NT EMF 1.008"));
        ASSERT_TRUE(world.SetPrinterProcessor(PRINTER_2, "orvanta proc", "NT EMF 1.008"));
        ASSERT_EQ(PROCESSOR, PrinterProcessor(PRINTER_1));
        ASSERT_TRUE(ProcessorInstalled("", PROCESSOR));
    }
    // The two printers on the processor were deleted by the pass (the
    // spooler lists a deleted printer until its jobs are done): they are
    // switched, and the processor goes. A printer the pass did not delete
    // stays, and keeps the processor (below).
    static DriverRequest Request()
    {
        DriverRequest request;
        request.actions = {StepAction(STEP_PROCESSORS)};
        request.processors = {PROCESSOR, IDLE_PROCESSOR, "WINPRINT", "ORVANTA Missing Proc"};
        request.printers = {{PRINTER_1, PROCESSOR_DRIVER, 0, 0, 1}, {PRINTER_2, PROCESSOR_DRIVER, 0, 0, 1}};
        return request;
    }
};

// A printer that stays on the processor: the processor and its key stay in
// every environment, and neither printer is switched, whatever the list
// says of the printer (not picked, another maker's, not in the list, picked
// but its deletion failed).
TEST_F(ProcessorTest, APrinterThatStaysKeepsItsProcessorAndIsNeverSwitched)
{
    struct StayCase {
        const char* label;
        std::vector<PrinterRecord> printers; // PRINTER_2 went; PRINTER_1 as listed here
    };
    const StayCase cases[] = {
        {"not picked", {{PRINTER_1, PROCESSOR_DRIVER, 1, 0, 0}, {PRINTER_2, PROCESSOR_DRIVER, 0, 0, 1}}},
        {"another maker's", {{PRINTER_1, PROCESSOR_DRIVER, 0, 1, 0}, {PRINTER_2, PROCESSOR_DRIVER, 0, 0, 1}}},
        {"not in the list", {{PRINTER_2, PROCESSOR_DRIVER, 0, 0, 1}}},
        {"picked, its deletion failed", {{PRINTER_1, PROCESSOR_DRIVER, 0, 0, 0}, {PRINTER_2, PROCESSOR_DRIVER, 0, 0, 1}}},
    };
    for (const StayCase& c : cases) {
        SCOPED_TRACE(c.label);
        InstallProcessors();
        ASSERT_TRUE(world.SetPrinterProcessor(PRINTER_2, PROCESSOR, "NT EMF 1.008"));
        DriverRequest request = Request();
        request.printers = c.printers;
        const DriverResult result = RunHere(request);

        EXPECT_EQ(PROCESSOR, PrinterProcessor(PRINTER_1));
        EXPECT_EQ("NT EMF 1.008", PrinterDataType(PRINTER_1));
        EXPECT_EQ(PROCESSOR, PrinterProcessor(PRINTER_2)) << "nothing is switched while the processor stays";
        EXPECT_TRUE(result.Of("printer-switch").empty());
        EXPECT_TRUE(ProcessorInstalled("", PROCESSOR));
        EXPECT_TRUE(MachineKeyExists(std::string(OWN_PROCESSOR_KEYS) + PROCESSOR));
        const CItemOutcome kept = result.For("print-processor", EnvItem("Windows x64", PROCESSOR));
        EXPECT_EQ(RESULT_REFUSED, kept.result);
        EXPECT_EQ(std::string("used by a printer that stays: ") + PRINTER_1, kept.detail);
        // The processor no printer uses goes as before.
        EXPECT_FALSE(ProcessorInstalled("", IDLE_PROCESSOR));
        ASSERT_TRUE(world.Remove());
    }
}

TEST_F(ProcessorTest, PrintersMoveToTheStandardProcessorAndTheProcessorGoes)
{
    InstallProcessors();
    const DriverResult result = RunHere(Request());
    for (const char* printer : {PRINTER_1, PRINTER_2}) {
        EXPECT_EQ("WinPrint", PrinterProcessor(printer)) << printer;
        EXPECT_EQ("RAW", PrinterDataType(printer)) << printer;
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "printer-switch", printer)) << printer;
    }
    EXPECT_EQ("winprint", PrinterProcessor(PRINTER_STANDARD));
    EXPECT_EQ(2u, result.Of("printer-switch").size()) << "the idle processor needs no switch";

    // Wine's DeletePrintProcessorA answers success and keeps the processor;
    // the key of the own environment takes it out of the spooler's list.
    for (const char* processor : {PROCESSOR, IDLE_PROCESSOR}) {
        SCOPED_TRACE(processor);
        EXPECT_FALSE(ProcessorInstalled("", processor));
        EXPECT_FALSE(MachineKeyExists(std::string(OWN_PROCESSOR_KEYS) + processor));
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "print-processor", EnvItem("Windows x64", processor)));
        EXPECT_EQ(RESULT_REMOVED,
                  ResultOf(result, "print-processor-key", std::string("HKLM\\") + OWN_PROCESSOR_KEYS + processor));
    }
    // The standard processor is never acted on, in any letter case.
    EXPECT_TRUE(ProcessorInstalled("", "winprint"));
    const CItemOutcome standard = result.For("print-processor", EnvItem("Windows x64", "winprint"));
    EXPECT_EQ(RESULT_REFUSED, standard.result);
    EXPECT_EQ("standard print processor", standard.detail);
    EXPECT_TRUE(ProcessorInstalled("", "wineps"));
    EXPECT_EQ(RESULT_ABSENT, ResultOf(result, "print-processor", EnvItem("Windows x64", "ORVANTA Missing Proc")));
}

struct ProcessorFaultCase {
    const char* label;
    std::string fault;
    const char* keptProcessor; // stays installed with its key
    const char* goneProcessor; // goes all the same
};

TEST_F(ProcessorTest, AProcessorStaysWhenAPrinterOrTheSpoolerHoldsIt)
{
    // Wine lets every printer be changed, always lists its printers and
    // answers every processor deletion with success; the probe's SPOOLOPS.dll
    // refuses.
    const ProcessorFaultCase cases[] = {
        {"a printer that cannot be switched", std::string("setprinter:") + PRINTER_1, PROCESSOR, IDLE_PROCESSOR},
        {"printers that cannot be listed", "enumprinters", PROCESSOR, nullptr},
        {"a deletion the spooler refuses", std::string("deleteprocessor:") + IDLE_PROCESSOR, IDLE_PROCESSOR,
         PROCESSOR},
    };
    for (const ProcessorFaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        InstallProcessors();
        const DriverResult result = RunInProbe(Request(), "", c.fault);
        ASSERT_TRUE(result.ran) << result.output;
        EXPECT_TRUE(ProcessorInstalled("", c.keptProcessor));
        EXPECT_TRUE(MachineKeyExists(std::string(OWN_PROCESSOR_KEYS) + c.keptProcessor));
        const int kept = ResultOf(result, "print-processor", EnvItem("Windows x64", c.keptProcessor));
        EXPECT_TRUE(kept == RESULT_REFUSED || kept == RESULT_FAILED) << kept;
        if (c.goneProcessor) {
            EXPECT_FALSE(ProcessorInstalled("", c.goneProcessor));
            EXPECT_FALSE(MachineKeyExists(std::string(OWN_PROCESSOR_KEYS) + c.goneProcessor));
        }
        ASSERT_TRUE(world.Remove());
    }
}

TEST_F(ProcessorTest, SwitchingAnswersOneOnlyAfterAListingThatAnswered)
{
    InstallProcessors();
    DriverRequest request;
    request.actions = {std::string("switch:") + IDLE_PROCESSOR};
    EXPECT_EQ(1, RunInProbe(request).switchResult) << "no printer uses it";
    EXPECT_EQ(0, RunInProbe(request, "", "enumprinters").switchResult);
    request.actions = {std::string("switch:") + PROCESSOR};
    EXPECT_EQ(0, RunInProbe(request, "", std::string("setprinter:") + PRINTER_2).switchResult);
    EXPECT_EQ("WinPrint", PrinterProcessor(PRINTER_1)) << "the other printer is switched all the same";
    EXPECT_TRUE(EqualNoCase(PrinterProcessor(PRINTER_2), PROCESSOR)) << PrinterProcessor(PRINTER_2);
    EXPECT_EQ(1, RunInProbe(request).switchResult);
    EXPECT_EQ("WinPrint", PrinterProcessor(PRINTER_2));
}

class ServiceTest : public DriverWorldTest {};

TEST_F(ServiceTest, ADeletedServiceAsksForARestart)
{
    ASSERT_TRUE(world.InstallService(SERVICE, testworld::BinPath("testworld.exe")));
    ASSERT_TRUE(ServiceExists(SERVICE));
    DriverRequest request;
    request.actions = {StepAction(STEP_SERVICES)};
    request.services = {MISSING_SERVICE};
    DriverResult result = RunHere(request);
    EXPECT_EQ(0, result.restartNeeded) << "a name that matches no service changes nothing";
    EXPECT_EQ(RESULT_ABSENT, ResultOf(result, "service", MISSING_SERVICE));
    EXPECT_TRUE(ServiceExists(SERVICE));

    request.services = {SERVICE, MISSING_SERVICE};
    result = RunHere(request);
    EXPECT_EQ(1, result.restartNeeded);
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "service", SERVICE));
    EXPECT_FALSE(ServiceExists(SERVICE));
}

TEST_F(ServiceTest, AServiceAlreadyMarkedForDeletionStillAsksForARestart)
{
    ASSERT_TRUE(world.InstallService(SERVICE, testworld::BinPath("testworld.exe")));
    // An open handle keeps a deleted service until it is closed.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, manager);
    SC_HANDLE held = OpenServiceA(manager, SERVICE, SERVICE_ALL_ACCESS);
    ASSERT_NE(nullptr, held);
    ASSERT_TRUE(DeleteService(held));

    DriverRequest request;
    request.actions = {StepAction(STEP_SERVICES)};
    request.services = {SERVICE};
    const DriverResult result = RunHere(request);
    CloseServiceHandle(held);
    CloseServiceHandle(manager);
    const CItemOutcome service = result.For("service", SERVICE);
    EXPECT_EQ(1, result.restartNeeded) << service.result << " " << service.error;
    EXPECT_EQ(RESULT_DEFERRED, service.result) << service.error;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE), service.error);
    EXPECT_FALSE(ServiceExists(SERVICE));
}

} // namespace
