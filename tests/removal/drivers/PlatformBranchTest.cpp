// The platform branches for real: the probe program runs the step table's
// executors under Wine's Windows version settings (read at process start).
#include "DriverTestWorld.h"

#include "Process.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace drivertest;

namespace {

constexpr const char* RECORDED = "ORVANTA Branch 880N";
constexpr const char* OEM_NAME_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\SetupX\\INF\\OEM Name";
constexpr const char* SUBFOLDER = "ORVSUB9201";

std::string Inf(const std::string& printerName)
{
    return "[Strings]\r\nPrinterName=\"" + printerName + "\"\r\n";
}

std::string PackageInf()
{
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    return std::string(system) + "\\DriverStore\\FileRepository\\prndrv64.inf_amd64_9201\\PRNDRV64.INF";
}

struct BranchCase {
    const char* setting;
    int kind;
    bool nineXInf;  // the inf\other files with their "OEM Name" values
    bool subfolder; // Windows 2000 and XP
    bool package;   // major version 6
    bool dataFolder; // major version 6 and later
};

const BranchCase kBranchCases[] = {
    {"win98", OS_WIN98, true, false, false, false},
    {"nt40", OS_NT4, false, false, false, false},
    {"win2k", OS_WIN2000, false, true, false, false},
    {"winxp", OS_WINXP, false, true, false, false},
    {"vista", OS_VISTA, false, false, true, true},
};

class PlatformBranchTest : public DriverWorldTest {};

TEST_F(PlatformBranchTest, DriverStoreCleanUpFollowsThePlatform)
{
    const std::string windows = WindowsDirectory();
    const std::string oemInf = windows + "inf\\oem9201.inf";
    const std::string nineXInf = windows + "inf\\other\\ORVANTAM9x____9201.inf";
    const std::string driverDir = testworld::TestWorld::DriverDirectory();
    const std::string subfolder = driverDir + SUBFOLDER;
    const std::string dataFolder = testworld::TestWorld::CommonAppDataDirectory() + RECORDED;

    for (const BranchCase& c : kBranchCases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(world.PutFile(oemInf, Inf(RECORDED)));
        ASSERT_TRUE(world.PutFile(nineXInf, Inf(RECORDED)));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, nineXInf, "ORVANTA"));
        ASSERT_TRUE(world.MakeDirectory(subfolder));
        ASSERT_TRUE(world.PutFile(dataFolder + "\\status.dat", "status"));
        ASSERT_TRUE(world.PutFile(PackageInf(), Inf(RECORDED)));

        DriverRequest request;
        request.actions = {StepAction(STEP_FILES)};
        request.recordedDriver = RECORDED;
        request.directorys = {SUBFOLDER};
        request.subfolder = subfolder + "\\";
        request.printers = {{"ORVANTA Branch Printer", RECORDED, 0, 0, 1}};
        const DriverResult result = RunInProbe(request, c.setting);
        ASSERT_TRUE(result.ran) << result.output;
        EXPECT_EQ(c.kind, result.platformKind);

        EXPECT_FALSE(FileExists(oemInf)) << "every platform";
        EXPECT_EQ(!c.nineXInf, FileExists(nineXInf));
        HKEY key = nullptr;
        bool value = false;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            value = RegQueryValueExA(key, nineXInf.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        EXPECT_EQ(!c.nineXInf, value);
        EXPECT_EQ(!c.subfolder, FolderExists(subfolder));
        EXPECT_EQ(c.subfolder, ResultOf(result, "driver-subfolder", subfolder) == RESULT_REMOVED);
        // Wine has no package deletion: the attempt is what shows.
        EXPECT_EQ(c.package, !result.Of("driver-package").empty());
        EXPECT_TRUE(FileExists(PackageInf()));
        EXPECT_EQ(!c.dataFolder, FileExists(dataFolder + "\\status.dat"));
        EXPECT_EQ(!c.dataFolder, FolderExists(dataFolder));
        ASSERT_TRUE(world.Remove());
    }
}

TEST_F(PlatformBranchTest, WindowsNineXQueuesTheDriverKeyOfItsOwnEnvironment)
{
    const char* driver = "ORVANTA Branch 9x";
    ASSERT_TRUE(world.InstallDriver(Driver(driver, "Windows 4.0")));
    DriverRequest request;
    request.actions = {StepAction(STEP_DRIVERS)};
    request.drivers = {driver};
    const DriverResult result = RunInProbe(request, "win98");
    ASSERT_TRUE(result.ran) << result.output;
    ASSERT_EQ(OS_WIN98, result.platformKind);
    EXPECT_FALSE(DriverInstalled("Windows 4.0", driver));
    ASSERT_EQ(1u, result.registryKeys.size());
    EXPECT_TRUE(result.HasRegistryKey(
        std::string("System\\CurrentControlSet\\control\\Print\\Environments\\Windows 4.0\\Drivers\\") + driver))
        << result.registryKeys[0];
}

TEST_F(PlatformBranchTest, NtFourQueuesTheFourVersionKeys)
{
    const char* driver = "ORVANTA Branch NT4";
    ASSERT_TRUE(world.InstallDriver(Driver(driver)));
    DriverRequest request;
    request.actions = {StepAction(STEP_DRIVERS)};
    request.drivers = {driver};
    const DriverResult result = RunInProbe(request, "nt40");
    ASSERT_TRUE(result.ran) << result.output;
    ASSERT_EQ(OS_NT4, result.platformKind);
    EXPECT_FALSE(DriverInstalled("", driver));
    ASSERT_EQ(4u, result.registryKeys.size());
    for (int version = 0; version < 4; ++version)
        EXPECT_TRUE(result.HasRegistryKey(NtDriverKey("Windows x64", version, driver)));
}

TEST_F(PlatformBranchTest, WindowsNineXTouchesNoService)
{
    const char* service = "ORVANTABranchService";
    ASSERT_TRUE(world.InstallService(service, testworld::BinPath("testworld.exe")));
    DriverRequest request;
    request.actions = {StepAction(STEP_SERVICES)};
    request.services = {service};
    const DriverResult result = RunInProbe(request, "win98");
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_TRUE(ServiceExists(service));
    EXPECT_TRUE(result.Of("service").empty());
    EXPECT_EQ(0, result.restartNeeded);
    // The same request on the NT family.
    const DriverResult nt = RunInProbe(request, "winxp");
    EXPECT_FALSE(ServiceExists(service));
    EXPECT_EQ(1, nt.restartNeeded);
}

TEST_F(PlatformBranchTest, Win32sDeletesNoMonitorKey)
{
    DriverRequest request;
    request.actions = {StepAction(STEP_MONITORS)};
    request.monitors = {"ORVANTA Branch Missing Monitor"};
    const DriverResult win32s = RunInProbe(request, "win31");
    ASSERT_TRUE(win32s.ran) << win32s.output;
    ASSERT_EQ(OS_WIN32S, win32s.platformKind);
    EXPECT_EQ(3u, win32s.Of("monitor").size()) << "one spooler call per environment";
    EXPECT_TRUE(win32s.Of("monitor-key").empty());
    const DriverResult nineX = RunInProbe(request, "win95");
    ASSERT_EQ(OS_WIN95, nineX.platformKind);
    EXPECT_EQ(3u, nineX.Of("monitor-key").size());
}

TEST_F(PlatformBranchTest, WindowsNineXDeletesTheProcessorKeyOfWindows40)
{
    const char* processor = "ORVANTA Branch Proc";
    ASSERT_TRUE(world.InstallPrintProcessor(processor, "ORVPRC99.DLL", "Windows 4.0"));
    const std::string key =
        std::string("System\\CurrentControlSet\\control\\Print\\Environments\\Windows 4.0\\Print Processors\\") +
        processor;
    ASSERT_TRUE(MachineKeyExists(key));
    DriverRequest request;
    request.actions = {StepAction(STEP_PROCESSORS)};
    request.processors = {processor};
    const DriverResult result = RunInProbe(request, "win98");
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_FALSE(MachineKeyExists(key));
    EXPECT_FALSE(ProcessorInstalled("Windows 4.0", processor));
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "print-processor-key", "HKLM\\" + key));
}

} // namespace
