// The printer step against Wine's real spooler and registry: which printers
// go, which stay, the new default printer and its messages, connections,
// per-user values, the 9x registry entries, the printers' class keys and the
// recorded driver name. Platform families and spooler failures that Wine
// cannot produce in this process run through printers_probe.exe (Wine's
// per-program version; the fault library in bin\faultspool).
#include "removal/PrinterRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"

#include "ExpectedTexts.h"
#include "PrintersTestSupport.h"
#include "Process.h"
#include "StepSlices.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace testworld;
using namespace printers;

namespace {

constexpr const char* DRIVER_A = "ORVANTA Pixora 880N";
constexpr const char* DRIVER_B = "ORVANTA Pixora 660";
constexpr const char* PRINTER_A = "DrvTest Pixora A";
constexpr const char* PRINTER_B = "DrvTest Pixora B";
constexpr const char* PRINTER_C = "DrvTest Pixora C";
constexpr const char* PRINTER_GONE = "DrvTest Pixora Never Installed";
constexpr const char* CONNECTION = "\\\\drvtest-server\\Pixora Shared";

class CNoticeRecorder : public CRemovalFront {
public:
    void ShowNotice(UINT textId, const char* text) override { notices.push_back({textId, text}); }
    std::vector<std::pair<UINT, std::string>> notices;
};

COSVersion Platform(DWORD platformId, DWORD major, DWORD minor)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwPlatformId = platformId;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    return COSVersion(&info);
}

CActivePrinter Record(const std::string& name, const std::string& driver, bool stays,
                      bool isDefault = false)
{
    CActivePrinter printer;
    printer.printerName = name;
    printer.driverName = driver;
    printer.notSelected = stays ? 1 : 0;
    printer.isDefault = isDefault ? 1 : 0;
    return printer;
}

std::string Notice5014(const std::string& name)
{
    std::string text = ExpectedText(IDS_DEFAULT_REMOVED_NEW_DEFAULT);
    text.replace(text.find("%s"), 2, name);
    return text;
}

bool ValueExists(HKEY root, const std::string& key, const std::string& value)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    bool found = RegQueryValueExA(opened, value.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                 ERROR_SUCCESS;
    RegCloseKey(opened);
    return found;
}

DWORD PrinterAttributes(const std::string& name)
{
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr))
        return 0;
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    DWORD attributes = 0;
    if (needed && GetPrinterA(printer, 2, buffer.data(), needed, &needed))
        attributes = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->Attributes;
    ClosePrinter(printer);
    return attributes;
}

std::vector<CItemOutcome> OutcomesFor(const CRemovalContext& context, const char* kind,
                                      const std::string& itemPart)
{
    std::vector<CItemOutcome> found;
    for (const CItemOutcome& o : context.OutcomesOf(kind))
        if (o.item.find(itemPart) != std::string::npos)
            found.push_back(o);
    return found;
}

// The drivers are installed once for the whole program: Wine's spooler keeps
// a driver's configuration library loaded in the process that used it, so
// its files could not be put back between tests.
class DriversOfThisProgram : public ::testing::Environment {
public:
    void SetUp() override
    {
        TestWorld("printers-drivers").Remove(); // what a broken earlier run left
        // File names of their own: the files of a driver whose library this
        // process loaded are only deleted at the prefix's next start, and the
        // maker's usual names must be free for the programs that test after.
        DriverSpec a;
        a.name = DRIVER_A;
        a.driverFile = "PRTDRV02.DLL";
        a.configFile = "PRTCFG02.DLL";
        a.dataFile = "PRT880N.PPD";
        DriverSpec b;
        b.name = DRIVER_B;
        b.driverFile = "PRTDRV02.DLL";
        b.configFile = "PRTCFG02.DLL";
        b.dataFile = "PRT660.PPD";
        // A "Windows 4.0" copy of one driver: Win32s asks for the driver of
        // that environment when it builds the device entry.
        DriverSpec w40;
        w40.name = DRIVER_B;
        w40.environment = "Windows 4.0";
        w40.driverFile = "PRTDRV40.DLL";
        w40.configFile = "PRTCFG02.DLL";
        w40.dataFile = "PRT660.PPD";
        installed = world.InstallDriver(a) && world.InstallDriver(b) && world.InstallDriver(w40);
        if (!installed && !world.Errors().empty())
            std::fprintf(stderr, "%s\n", world.Errors().front().c_str());
    }
    void TearDown() override { world.Remove(); }

    static bool installed;

private:
    TestWorld world{"printers-drivers"};
};

bool DriversOfThisProgram::installed = false;
const ::testing::Environment* const kDrivers =
    ::testing::AddGlobalTestEnvironment(new DriversOfThisProgram);

} // namespace

bool DriversInstalled()
{
    return DriversOfThisProgram::installed;
}

namespace {

class PrinterStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DriversInstalled());
        context.data = &data;
        context.front = &front;
        context.texts.SetModule(GetModuleHandleA(nullptr));
    }
    void TearDown() override { EXPECT_TRUE(world.Remove()) << Errors(); }

    std::string Errors() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    void Install(const std::string& name, const std::string& driver = DRIVER_A)
    {
        PrinterSpec printer;
        printer.name = name;
        printer.driver = driver;
        ASSERT_TRUE(world.InstallPrinter(printer)) << Errors();
    }

    TestWorld world{"printers"};
    CUninstallData data;
    CNoticeRecorder front;
    CRemovalContext context;
};

// --- the new default printer ---

struct DefaultCase {
    const char* name;
    std::vector<CActivePrinter> printers;
    const char* expected;
};

TEST_F(PrinterStep, TheLastPrinterThatStaysInListOrderBecomesTheDefault)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    Install(PRINTER_C);
    CActivePrinter foreignC = Record(PRINTER_C, DRIVER_A, false);
    foreignC.isForeign = 1;
    const DefaultCase cases[] = {
        {"B then C stay",
         {Record(PRINTER_A, DRIVER_A, false, true), Record(PRINTER_B, DRIVER_B, true),
          Record(PRINTER_C, DRIVER_A, true)},
         PRINTER_C},
        {"C then B stay",
         {Record(PRINTER_C, DRIVER_A, true), Record(PRINTER_B, DRIVER_B, true),
          Record(PRINTER_A, DRIVER_A, false, true)},
         PRINTER_B},
        {"another maker's printer counts as staying",
         {Record(PRINTER_B, DRIVER_B, true), Record(PRINTER_A, DRIVER_A, false, true), foreignC},
         PRINTER_C},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!PrinterInstalled(PRINTER_A))
            Install(PRINTER_A);
        ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
        data.printers = c.printers;
        front.notices.clear();
        context.outcomes.clear();

        RemovePrinters(context);

        EXPECT_FALSE(PrinterInstalled(PRINTER_A));
        EXPECT_TRUE(PrinterInstalled(PRINTER_B));
        EXPECT_TRUE(PrinterInstalled(PRINTER_C));
        ASSERT_EQ(1u, front.notices.size());
        EXPECT_EQ(5014u, front.notices[0].first);
        EXPECT_EQ(Notice5014(c.expected), front.notices[0].second);
        EXPECT_EQ(c.expected, DefaultPrinter());
        EXPECT_EQ(std::string(c.expected) + ",winspool,FILE:", DeviceEntry());
        EXPECT_TRUE(PrinterAttributes(c.expected) & PRINTER_ATTRIBUTE_DEFAULT);
        for (const CActivePrinter& p : data.printers) {
            EXPECT_EQ(p.printerName == c.expected ? 1 : 0, p.isDefault) << p.printerName;
            EXPECT_EQ(p.printerName == PRINTER_A ? 1 : 0, p.isRemoved) << p.printerName;
        }
        std::vector<CItemOutcome> made = context.OutcomesOf("default");
        ASSERT_EQ(1u, made.size());
        EXPECT_EQ(c.expected, made[0].item);
        EXPECT_EQ(RESULT_REMOVED, made[0].result);
    }
}

TEST_F(PrinterStep, WhenNothingStaysOnlyTheNoPrinterWarningIsShown)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
    data.printers = {Record(PRINTER_A, DRIVER_A, false, true), Record(PRINTER_B, DRIVER_B, false)};

    RemovePrinters(context);

    EXPECT_FALSE(PrinterInstalled(PRINTER_A));
    EXPECT_FALSE(PrinterInstalled(PRINTER_B));
    ASSERT_EQ(1u, front.notices.size());
    EXPECT_EQ(5013u, front.notices[0].first);
    EXPECT_EQ(ExpectedText(IDS_DEFAULT_REMOVED_NO_PRINTER), front.notices[0].second);
    // Make default printer was not called: its outcome would name a printer.
    std::vector<CItemOutcome> made = context.OutcomesOf("default");
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ("", made[0].item);
    EXPECT_EQ(RESULT_ABSENT, made[0].result);
}

TEST_F(PrinterStep, NoMessageWhenTheDefaultPrinterStays)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    ASSERT_TRUE(world.MakeDefault(PRINTER_B)) << Errors();
    data.printers = {Record(PRINTER_A, DRIVER_A, false), Record(PRINTER_B, DRIVER_B, true, true)};

    RemovePrinters(context);

    EXPECT_FALSE(PrinterInstalled(PRINTER_A));
    EXPECT_TRUE(front.notices.empty());
    EXPECT_TRUE(context.OutcomesOf("default").empty());
    EXPECT_EQ(PRINTER_B, DefaultPrinter());
    EXPECT_EQ(1, data.printers[1].isDefault);
}

TEST_F(PrinterStep, APrinterRemovedInAnEarlierPassIsNeverTheNewDefault)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    Install(PRINTER_C);
    ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
    CActivePrinter earlier = Record(PRINTER_C, DRIVER_A, false);
    earlier.isRemoved = 1;
    CActivePrinter earlierKept = Record(PRINTER_GONE, DRIVER_A, true);
    earlierKept.isRemoved = 1;
    data.printers = {Record(PRINTER_B, DRIVER_B, true), Record(PRINTER_A, DRIVER_A, false, true),
                     earlier, earlierKept};

    RemovePrinters(context);

    ASSERT_EQ(1u, front.notices.size());
    EXPECT_EQ(Notice5014(PRINTER_B), front.notices[0].second);
    EXPECT_EQ(PRINTER_B, DefaultPrinter());
    // The record marked removed is left alone (here it is still installed).
    EXPECT_TRUE(PrinterInstalled(PRINTER_C));
    EXPECT_TRUE(OutcomesFor(context, "printer", PRINTER_C).empty());
}

// --- connections, per-user values, the recorded driver name ---

TEST_F(PrinterStep, AConnectionGoesThroughDeletePrinterConnectionOnly)
{
    ASSERT_TRUE(world.SetPerUserPrinterValues(CONNECTION)) << Errors();
    CActivePrinter connection = Record(CONNECTION, DRIVER_A, false);
    connection.serverName = "\\\\drvtest-server";
    data.printers = {connection};
    context.recordedDriverName[0] = '\0';

    RemovePrinters(context);

    std::vector<CItemOutcome> outcomes = context.OutcomesOf(nullptr);
    ASSERT_EQ(1u, outcomes.size());
    EXPECT_EQ("connection", outcomes[0].kind);
    EXPECT_EQ(CONNECTION, outcomes[0].item);
    // Wine answers success for a connection it does not know.
    EXPECT_EQ(RESULT_REMOVED, outcomes[0].result);
    EXPECT_EQ(1, data.printers[0].isRemoved);
    for (const std::string& key : TestWorld::PerUserPrinterKeys())
        EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, key, CONNECTION)) << key;
    EXPECT_STREQ("", context.recordedDriverName) << "no printer was opened";
}

TEST_F(PrinterStep, PerUserValuesGoForEverySelectedLocalPrinterOnNt)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    for (const char* name : {PRINTER_A, PRINTER_B, PRINTER_GONE})
        ASSERT_TRUE(world.SetPerUserPrinterValues(name)) << Errors();
    context.platform = Platform(VER_PLATFORM_WIN32_NT, 5, 1);
    data.printers = {Record(PRINTER_A, DRIVER_A, false), Record(PRINTER_B, DRIVER_B, true),
                     Record(PRINTER_GONE, DRIVER_A, false)};

    RemovePrinters(context);

    for (const std::string& key : TestWorld::PerUserPrinterKeys()) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, key, PRINTER_A));
        EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, key, PRINTER_GONE))
            << "a printer that did not open is cleaned all the same";
        EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, key, PRINTER_B));
    }
    EXPECT_EQ(4u, OutcomesFor(context, "printer-value", PRINTER_A).size());
    EXPECT_EQ(4u, OutcomesFor(context, "printer-value", PRINTER_GONE).size());
    EXPECT_TRUE(OutcomesFor(context, "printer-value", PRINTER_B).empty());
    EXPECT_TRUE(data.plan.RegistryKeys.empty()) << "no 9x entries on NT";

    // The printer the spooler does not know counts as gone.
    std::vector<CItemOutcome> gone = OutcomesFor(context, "printer", PRINTER_GONE);
    ASSERT_EQ(1u, gone.size());
    EXPECT_EQ(RESULT_ABSENT, gone[0].result);
    EXPECT_EQ(1, data.printers[2].isRemoved);
}

TEST_F(PrinterStep, Windows9xQueuesBothPrinterKeysAndLeavesTheUserValues)
{
    Install(PRINTER_A);
    ASSERT_TRUE(world.SetPerUserPrinterValues(PRINTER_A)) << Errors();
    context.platform = Platform(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    data.printers = {Record(PRINTER_A, DRIVER_A, false), Record(PRINTER_GONE, DRIVER_A, false),
                     Record(PRINTER_B, DRIVER_B, true), Record("Bad\\Name", DRIVER_A, false),
                     Record("Bad,Name", DRIVER_A, false)};

    RemovePrinters(context);

    const std::string base = "System\\CurrentControlSet\\control\\Print\\Printers\\";
    const std::vector<std::string> expected = {
        "HKLM,\"" + base + PRINTER_A + "\\PrinterDriverData\",\"\",0",
        "HKLM,\"" + base + PRINTER_A + "\",\"\",0",
        "HKLM,\"" + base + PRINTER_GONE + "\\PrinterDriverData\",\"\",0",
        "HKLM,\"" + base + PRINTER_GONE + "\",\"\",0",
    };
    EXPECT_EQ(expected, data.plan.RegistryKeys);
    EXPECT_FALSE(PrinterInstalled(PRINTER_A));
    // Wine's spooler keeps Devices and PrinterPorts itself; the two keys only
    // this program cleans stay untouched on 9x.
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, "Printers\\DevModes2", PRINTER_A));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, "Printers\\Settings", PRINTER_A));
    for (const char* bad : {"Bad\\Name", "Bad,Name"}) {
        std::vector<CItemOutcome> refused = OutcomesFor(context, "printer-value", bad);
        ASSERT_EQ(2u, refused.size()) << bad;
        EXPECT_EQ(RESULT_REFUSED, refused[0].result);
    }
}

TEST_F(PrinterStep, TheRecordedDriverIsThatOfTheLastPrinterDeletedAndEachPassStartsEmpty)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    CActivePrinter connection = Record(CONNECTION, "Connection Driver", false);
    connection.serverName = "\\\\drvtest-server";
    data.printers = {Record(PRINTER_A, DRIVER_A, false), Record(PRINTER_B, DRIVER_B, false),
                     connection, Record(PRINTER_GONE, "Never Opened Driver", false)};

    RemovePrinters(context);
    EXPECT_STREQ(DRIVER_B, context.recordedDriverName);

    context.BeginPass();
    EXPECT_STREQ("", context.recordedDriverName);
    EXPECT_TRUE(context.outcomes.empty());
}

// --- the printer's class key ("UniqueID") ---

struct UniqueIdCase {
    const char* name;
    DWORD type;
    std::string data; // written with its terminator unless raw
    bool raw;         // written as given, without a terminator
    int result;
    const char* detail;
    bool classKeyGoes;
};

TEST_F(PrinterStep, TheClassKeyGoesOnlyWhenUniqueIdNamesAKey)
{
    const std::string classKey = "DrvTestPixoraClass";
    const std::string thirtyTwo(32, 'K');
    const UniqueIdCase cases[] = {
        {"a key name", REG_SZ, classKey, false, RESULT_REMOVED, "", true},
        {"blanks around it", REG_SZ, "  " + classKey + " ", false, RESULT_REMOVED, "", true},
        {"empty", REG_SZ, "", false, RESULT_REFUSED, "sub key empty", false},
        {"only blanks", REG_SZ, "    ", false, RESULT_REFUSED, "sub key empty", false},
        {"backslash first", REG_SZ, "\\" + classKey, false, RESULT_REFUSED, "backslash at an end",
         false},
        {"backslash last", REG_SZ, classKey + "\\", false, RESULT_REFUSED, "backslash at an end",
         false},
        {"a parent component", REG_SZ, classKey + "\\..", false, RESULT_REFUSED, "not a key name",
         false},
        {"not a string", REG_BINARY, classKey, false, RESULT_REFUSED, "not a string", false},
        {"fills the buffer", REG_SZ, thirtyTwo, true, RESULT_REFUSED, "does not fit", false},
        {"longer than the buffer", REG_SZ, classKey + "-and-some-more-text", false,
         RESULT_REFUSED, "does not fit", false},
        // Keys that are not the printer's: Windows' structure, its extensions
        // and the classes they name. The class the maker's own extension
        // names is the printer's (the first cases).
        {"a structural class key", REG_SZ, "CLSID", false, RESULT_REFUSED, "Windows' own class key", false},
        {"a file-extension key", REG_SZ, ".txt", false, RESULT_REFUSED, "file-extension key Windows registers",
         false},
        {"the class a Windows extension names", REG_SZ, "DrvTestIniFile", false, RESULT_REFUSED,
         "class of Windows' file extension .ini", false},
    };
    ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT, ".drvtestext", "", classKey)) << Errors();
    ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT, ".ini", "", "DrvTestIniFile")) << Errors();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, "DrvTestIniFile\\shell")) << Errors();
    // A childless class key that sorts first under HKEY_CLASSES_ROOT: an
    // empty name would open the root itself and delete this one first.
    const std::string first = "!DrvTestFirstClass";
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, first)) << Errors();
    for (const UniqueIdCase& c : cases) {
        SCOPED_TRACE(c.name);
        Install(PRINTER_A);
        ASSERT_TRUE(world.SetUniqueId(PRINTER_A, "placeholder",
                                      classKey, {"CLSID", "shell"}))
            << Errors();
        {
            HANDLE printer = nullptr;
            PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
            ASSERT_TRUE(OpenPrinterA(const_cast<char*>(PRINTER_A), &printer, &defaults));
            DWORD size = static_cast<DWORD>(c.data.size() + (c.raw ? 0 : 1));
            ASSERT_EQ(ERROR_SUCCESS,
                      SetPrinterDataA(printer, const_cast<char*>("UniqueID"), c.type,
                                      reinterpret_cast<BYTE*>(const_cast<char*>(c.data.c_str())),
                                      size));
            ClosePrinter(printer);
        }
        data.printers = {Record(PRINTER_A, DRIVER_A, false)};
        context.outcomes.clear();

        RemovePrinters(context);

        EXPECT_FALSE(PrinterInstalled(PRINTER_A));
        std::vector<CItemOutcome> outcomes = context.OutcomesOf("uniqueid");
        ASSERT_EQ(1u, outcomes.size());
        EXPECT_EQ(c.result, outcomes[0].result) << outcomes[0].item;
        EXPECT_EQ(c.detail, outcomes[0].detail);
        EXPECT_EQ(!c.classKeyGoes, KeyThere(HKEY_CLASSES_ROOT, classKey));
        EXPECT_EQ(!c.classKeyGoes, KeyThere(HKEY_CLASSES_ROOT, classKey + "\\CLSID"));
        EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, first)) << "a class key of the machine went";
        EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "CLSID"));
        if (c.classKeyGoes) {
            EXPECT_EQ("HKCR\\" + classKey, outcomes[0].item);
        }
        EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "DrvTestIniFile\\shell"));
    }
}

TEST_F(PrinterStep, APrinterWithoutUniqueIdHasNoClassKeyToClean)
{
    Install(PRINTER_A);
    data.printers = {Record(PRINTER_A, DRIVER_A, false)};
    RemovePrinters(context);
    std::vector<CItemOutcome> outcomes = context.OutcomesOf("uniqueid");
    ASSERT_EQ(1u, outcomes.size());
    EXPECT_EQ(RESULT_ABSENT, outcomes[0].result);
    EXPECT_FALSE(PrinterInstalled(PRINTER_A));
}

TEST_F(PrinterStep, AClassKeyWhoseSubKeysHaveSubKeysStays)
{
    const std::string classKey = "DrvTestDeepClass";
    Install(PRINTER_A);
    ASSERT_TRUE(world.SetUniqueId(PRINTER_A, classKey, classKey, {"shell", "shell\\open"}))
        << Errors();
    data.printers = {Record(PRINTER_A, DRIVER_A, false)};

    RemovePrinters(context);

    std::vector<CItemOutcome> outcomes = context.OutcomesOf("uniqueid");
    ASSERT_EQ(1u, outcomes.size());
    EXPECT_EQ(RESULT_FAILED, outcomes[0].result);
    EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, classKey + "\\shell\\open"));
    EXPECT_FALSE(PrinterInstalled(PRINTER_A)) << "the printer goes all the same";
}

// --- through the probe: Wine's Windows version and the fault library ---

struct ProbeRun {
    int family = -1;
    std::vector<std::pair<std::string, std::string>> notices;
    std::vector<std::vector<std::string>> outcomes; // kind item result detail error
    std::vector<std::string> registry;
    std::map<std::string, std::pair<int, int>> records; // isRemoved, isDefault
    std::string recorded;
    std::string device;
    int result = -1;
    std::vector<std::string> broadcasts; // lParam texts
    std::vector<std::pair<unsigned long, unsigned long>> setJobs;
    std::string output;

    std::vector<std::vector<std::string>> Outcomes(const std::string& kind,
                                                   const std::string& itemPart) const
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& o : outcomes)
            if (o.size() >= 5 && o[0] == kind && o[1].find(itemPart) != std::string::npos)
                found.push_back(o);
        return found;
    }
};

ProbeRun RunProbe(const std::vector<std::string>& arguments, const std::string& fault = "",
                  const std::string& version = "")
{
    TestWorld versionWorld("printers-version");
    if (!version.empty())
        versionWorld.SetWineVersion("printers_probe.exe", version);
    std::string command =
        "\"" + BinPath(fault.empty() ? "printers_probe.exe" : "faultspool\\printers_probe.exe") + "\"";
    for (const std::string& a : arguments)
        command += " \"" + a + "\"";
    std::vector<std::string> environment;
    if (!fault.empty())
        environment.push_back("DRV_SPOOL_FAULT=" + fault);
    RunResult run = RunProgram(command, 60000, environment);
    versionWorld.Remove();

    ProbeRun probe;
    probe.output = run.output;
    for (const auto& f : OutputLines(run.output)) {
        if (f[0] == "family" && f.size() == 2)
            probe.family = std::stoi(f[1]);
        else if (f[0] == "notice" && f.size() == 3)
            probe.notices.push_back({f[1], f[2]});
        else if (f[0] == "outcome")
            probe.outcomes.emplace_back(f.begin() + 1, f.end());
        else if (f[0] == "registry" && f.size() == 2)
            probe.registry.push_back(f[1]);
        else if (f[0] == "record" && f.size() == 4)
            probe.records[f[1]] = {std::stoi(f[2]), std::stoi(f[3])};
        else if (f[0] == "recorded")
            probe.recorded = f.size() > 1 ? f[1] : "";
        else if (f[0] == "device")
            probe.device = f.size() > 1 ? f[1] : "";
        else if (f[0] == "result" && f.size() == 2)
            probe.result = std::stoi(f[1]);
        else if (f[0] == "broadcast" && f.size() == 4)
            probe.broadcasts.push_back(f[3]);
        else if (f[0] == "call" && f.size() == 4 && f[1] == "SetJobA")
            probe.setJobs.push_back({std::stoul(f[2]), std::stoul(f[3])});
    }
    return probe;
}

std::string PrinterArgument(const std::string& name, const std::string& driver, const std::string& flags)
{
    return name + "|" + driver + "|" + flags + "|";
}

TEST_F(PrinterStep, OnlyTheFirstHundredPendingJobsAreCancelledThenDeleted)
{
    for (int jobs : {150, 7}) {
        SCOPED_TRACE(jobs);
        Install(PRINTER_A);
        ProbeRun run = RunProbe({"remove", PrinterArgument(PRINTER_A, DRIVER_A, "")},
                                "jobs:" + std::to_string(jobs));
        const int cancelled = std::min(jobs, 100);
        ASSERT_EQ(static_cast<size_t>(2 * cancelled), run.setJobs.size()) << run.output;
        for (int i = 0; i < cancelled; ++i) {
            EXPECT_EQ(std::make_pair(1000ul + i, 3ul), run.setJobs[2 * i]);
            EXPECT_EQ(std::make_pair(1000ul + i, 5ul), run.setJobs[2 * i + 1]);
        }
        EXPECT_FALSE(PrinterInstalled(PRINTER_A));
    }
}

TEST_F(PrinterStep, APrinterThatDoesNotOpenStaysUnlessTheSpoolerDoesNotKnowIt)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
    ProbeRun run = RunProbe({"remove", PrinterArgument(PRINTER_A, DRIVER_A, "d"), PrinterArgument(PRINTER_B, DRIVER_B, "s"),
                             PrinterArgument(PRINTER_GONE, DRIVER_A, "")},
                            std::string("openprinter:") + PRINTER_A + ":5");
    ASSERT_EQ(1u, run.records.count(PRINTER_A)) << run.output;
    EXPECT_EQ(0, run.records[PRINTER_A].first) << "refused, not gone";
    EXPECT_EQ(1, run.records[PRINTER_GONE].first) << "unknown to the spooler: gone";
    EXPECT_TRUE(PrinterInstalled(PRINTER_A));
    auto refused = run.Outcomes("printer", PRINTER_A);
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ("failed", refused[0][2]);
    EXPECT_EQ("5", refused[0][4]);
    EXPECT_EQ("absent", run.Outcomes("printer", PRINTER_GONE).at(0)[2]);
    // The default printer is still installed: no new default, no message.
    EXPECT_TRUE(run.notices.empty());
    EXPECT_EQ(PRINTER_A, DefaultPrinter());
    EXPECT_EQ("", run.recorded);
}

TEST_F(PrinterStep, TheDriverIsRecordedOnlyWhenItsPrinterWasDeleted)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    ProbeRun run = RunProbe({"remove", PrinterArgument(PRINTER_A, DRIVER_A, ""), PrinterArgument(PRINTER_B, DRIVER_B, "")},
                            std::string("deleteprinter:") + PRINTER_B);
    EXPECT_EQ(DRIVER_A, run.recorded) << run.output;
    EXPECT_FALSE(PrinterInstalled(PRINTER_A));
    EXPECT_TRUE(PrinterInstalled(PRINTER_B));
    EXPECT_EQ(0, run.records[PRINTER_B].first);
    auto failed = run.Outcomes("printer", PRINTER_B);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ("failed", failed[0][2]);
}

TEST_F(PrinterStep, WithoutTheFullRecordNoDefaultIsWrittenAndNothingAnnounced)
{
    Install(PRINTER_A);
    Install(PRINTER_B, DRIVER_B);
    ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
    const std::string fault = std::string("getprinter:") + PRINTER_B;

    ProbeRun direct = RunProbe({"default", PRINTER_B}, fault);
    EXPECT_EQ(0, direct.result) << direct.output;
    EXPECT_EQ(PRINTER_A, DefaultPrinter());
    EXPECT_EQ(0u, PRINTER_ATTRIBUTE_DEFAULT & PrinterAttributes(PRINTER_B));

    ProbeRun removal = RunProbe({"remove", PrinterArgument(PRINTER_A, DRIVER_A, "d"), PrinterArgument(PRINTER_B, DRIVER_B, "s")},
                                fault);
    EXPECT_FALSE(PrinterInstalled(PRINTER_A));
    EXPECT_TRUE(removal.notices.empty()) << removal.output;
    EXPECT_NE(PRINTER_B + std::string(",winspool,FILE:"), DeviceEntry());
    EXPECT_EQ(0, removal.records[PRINTER_B].second) << "the default flags stay as they were";
    EXPECT_EQ(1, removal.records[PRINTER_A].second);
    auto failed = removal.Outcomes("default", PRINTER_B);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ("failed", failed[0][2]);
}

// A picked printer whose deletion the spooler refuses stays installed and
// keeps its settings: no per-user values deleted on NT, no printer keys
// queued on Windows 9x. The same printer deleted without the fault loses
// them (both 9x keys queued, in order; the four NT values gone).
struct StaysCase {
    const char* version;
    const char* fault;
    bool deleted;
};

TEST_F(PrinterStep, APrinterThatStaysKeepsItsSettingsAndADeletedOneLosesThem)
{
    const std::string deleteFault = std::string("deleteprinter:") + PRINTER_A;
    const std::string openFault = std::string("openprinter:") + PRINTER_A + ":5";
    const StaysCase cases[] = {
        {"win98", deleteFault.c_str(), false}, {"win98", openFault.c_str(), false},
        {"win98", "", true},                   {"nt40", deleteFault.c_str(), false},
        {"winxp", openFault.c_str(), false},   {"winxp", "", true},
    };
    const std::string base = "System\\CurrentControlSet\\control\\Print\\Printers\\";
    const std::vector<std::string> both = {
        "HKLM,\"" + base + PRINTER_A + "\\PrinterDriverData\",\"\",0",
        "HKLM,\"" + base + PRINTER_A + "\",\"\",0",
    };
    for (const StaysCase& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.fault);
        if (!PrinterInstalled(PRINTER_A))
            Install(PRINTER_A);
        ASSERT_TRUE(world.SetPerUserPrinterValues(PRINTER_A)) << Errors();
        ProbeRun run = RunProbe({"remove", PrinterArgument(PRINTER_A, DRIVER_A, "")}, c.fault, c.version);
        const bool nt = std::string(c.version) != "win98";
        EXPECT_EQ(nt ? 3 : 2, run.family) << run.output;
        EXPECT_EQ(!c.deleted, PrinterInstalled(PRINTER_A));
        EXPECT_EQ(c.deleted ? "removed" : "failed", run.Outcomes("printer", PRINTER_A).at(0)[2]);
        EXPECT_EQ(c.deleted ? 1 : 0, run.records[PRINTER_A].first);
        if (nt) {
            EXPECT_TRUE(run.registry.empty());
            EXPECT_EQ(!c.deleted, ValueExists(HKEY_CURRENT_USER, "Printers\\Settings", PRINTER_A));
            EXPECT_EQ(!c.deleted, ValueExists(HKEY_CURRENT_USER, "Printers\\DevModes2", PRINTER_A));
            EXPECT_EQ(c.deleted ? 4u : 0u, run.Outcomes("printer-value", "HKCU").size());
        } else {
            EXPECT_EQ(c.deleted ? both : std::vector<std::string>(), run.registry);
            EXPECT_EQ(c.deleted ? 2u : 0u, run.Outcomes("printer-value", "HKLM").size());
        }
    }
}

struct FamilyCase {
    const char* version;
    int family;
    bool perUser;      // the four per-user values are deleted
    bool queues9x;     // the two RegistryKeys entries per printer
    const char* deviceWord; // nullptr: no device entry written
    const char* broadcastLParam;
};

TEST_F(PrinterStep, EachPlatformFamilyCleansAndAnnouncesInItsOwnWay)
{
    const FamilyCase cases[] = {
        {"win98", 2, false, true, nullptr, "set"},
        {"nt40", 3, true, false, "winspool", "null"},
        {"winxp", 3, true, false, "winspool", "null"},
        {"win31", 1, false, false, "PRTDRV40", "null"},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.version);
        Install(PRINTER_A);
        if (!PrinterInstalled(PRINTER_B))
            Install(PRINTER_B, DRIVER_B);
        ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
        ASSERT_TRUE(world.SetPerUserPrinterValues(PRINTER_A)) << Errors();
        const std::string before = DeviceEntry();

        ProbeRun run = RunProbe({"remove", PrinterArgument(PRINTER_A, DRIVER_A, "d"), PrinterArgument(PRINTER_B, DRIVER_B, "s")},
                                "", c.version);

        EXPECT_EQ(c.family, run.family) << run.output;
        EXPECT_FALSE(PrinterInstalled(PRINTER_A));
        EXPECT_TRUE(PrinterInstalled(PRINTER_B));
        EXPECT_EQ(!c.perUser, ValueExists(HKEY_CURRENT_USER, "Printers\\Settings", PRINTER_A));
        EXPECT_EQ(c.perUser ? 4u : 0u, run.Outcomes("printer-value", "HKCU").size());
        EXPECT_EQ(c.queues9x ? 2u : 0u, run.registry.size());
        if (c.deviceWord) {
            EXPECT_EQ(std::string(PRINTER_B) + "," + c.deviceWord + ",FILE:", run.device);
        } else {
            EXPECT_NE(std::string(PRINTER_B) + ",winspool,FILE:", run.device) << before;
        }
        EXPECT_TRUE(PrinterAttributes(PRINTER_B) & PRINTER_ATTRIBUTE_DEFAULT);
        ASSERT_EQ(1u, run.notices.size());
        EXPECT_EQ(std::to_string(IDS_DEFAULT_REMOVED_NEW_DEFAULT), run.notices[0].first);
        ASSERT_FALSE(run.broadcasts.empty());
        for (const std::string& lParam : run.broadcasts)
            EXPECT_EQ(c.broadcastLParam, lParam);

        // The attribute stays on the printer; the next case starts afresh.
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterA(const_cast<char*>(PRINTER_B), &printer, &defaults)) {
            DeletePrinter(printer);
            ClosePrinter(printer);
        }
    }
}

// --- in slices ---

// The removal view takes the printer step in slices: with a time long past,
// each slice takes one printer of the list, and the slices together do and
// record what the whole step does, in its order: the default printer that
// went in the first slice moves to the last printer that stays, seen in a
// later one. Slices of the view's length (the next slice of printers begun
// at once, what stays kept in the same call when there is room) give the
// same result too.
TEST_F(PrinterStep, InSlicesEachSliceTakesOnePrinterAndAllGiveTheWholeResult)
{
    constexpr int RUNS = 3;
    constexpr unsigned long long VIEW_SLICE_MS = 50;
    std::vector<std::string> outcomes[RUNS];
    std::vector<std::pair<UINT, std::string>> notices[RUNS];
    std::string defaults[RUNS];
    int slices = 0;
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE(run == 0 ? "whole" : run == 1 ? "in slices" : "in slices of the view's length");
        for (const char* name : {PRINTER_A, PRINTER_B, PRINTER_C})
            if (!PrinterInstalled(name))
                Install(name, name == PRINTER_B ? DRIVER_B : DRIVER_A);
        ASSERT_TRUE(world.MakeDefault(PRINTER_A)) << Errors();
        data.plan = CUninstallProfile();
        data.printers = {Record(PRINTER_A, DRIVER_A, false, true), Record(PRINTER_B, DRIVER_B, true),
                         Record(PRINTER_GONE, DRIVER_A, false), Record(PRINTER_C, DRIVER_A, false)};
        front.notices.clear();
        context.outcomes.clear();
        if (run == 0) {
            RunStepExecutors(context, STEP_PRINTERS);
        } else if (run == 1) {
            slices = testworld::SlicesTakingOneItem(context, 3,
                                                    [this](bool) { return context.OutcomesOf("printer").size(); });
            EXPECT_EQ(context.sliceStep, -1) << "the step is done";
            EXPECT_FALSE(context.sliceState);
        } else {
            bool done = false;
            for (int call = 0; call < 10000 && !done; ++call)
                done = RunStepSlice(context, STEP_PRINTERS, GetTickCount64() + VIEW_SLICE_MS);
            EXPECT_TRUE(done);
            EXPECT_EQ(context.sliceStep, -1) << "the step is done";
            EXPECT_FALSE(context.sliceState);
        }
        for (const CItemOutcome& o : context.outcomes)
            outcomes[run].push_back(o.kind + " " + o.item + " " + RemovalResultName(o.result) + " " + o.detail +
                                    " " + std::to_string(o.error));
        notices[run] = front.notices;
        defaults[run] = DefaultPrinter();
        EXPECT_FALSE(PrinterInstalled(PRINTER_A));
        EXPECT_TRUE(PrinterInstalled(PRINTER_B));
        EXPECT_FALSE(PrinterInstalled(PRINTER_C));
    }
    // One printer a slice: the three the step deletes or finds gone (the
    // foreign one is passed over) each in a call of its own.
    EXPECT_EQ(slices, 3) << "one printer a slice";
    EXPECT_EQ(defaults[0], PRINTER_B);
    EXPECT_EQ(defaults[1], defaults[0]);
    ASSERT_EQ(notices[0].size(), 1u);
    EXPECT_EQ(notices[1], notices[0]);
    EXPECT_GE(outcomes[0].size(), 3u);
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_EQ(defaults[2], defaults[0]);
    EXPECT_EQ(notices[2], notices[0]);
    EXPECT_EQ(outcomes[2], outcomes[0]);

    // Without a limit the step is one slice.
    data.printers.clear();
    EXPECT_TRUE(RunStepSlice(context, STEP_PRINTERS, 0));
}

} // namespace
