// The printer listing against Wine's spooler with the demo world installed:
// tags, default printer, filters, repeated listings; through the probe
// program the platform families, the real command line, and the spooler
// failures that only the fault library can imitate.
#include "inventory/CommandLine.h"
#include "inventory/LoadingDlg.h"

#include "ExpectedTexts.h"
#include "Process.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace testworld;

namespace {

constexpr const char* PRINTER_ATTR = "ORVANTA Pixora 660 Desk"; // default by its attribute

// --- what the probe printed ---

struct ProbeOutput {
    int family = -1;
    std::vector<unsigned long> results;
    std::vector<std::vector<std::string>> printers; // the fields after "printer"
    std::string report;
    int dialog = -1;
    std::vector<std::vector<std::string>> calls; // fault library trace
};

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

ProbeOutput Parse(const std::string& output)
{
    ProbeOutput out;
    std::stringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> f = Fields(line);
        if (f.empty())
            continue;
        if (f[0] == "family" && f.size() == 2)
            out.family = std::stoi(f[1]);
        else if (f[0] == "result" && f.size() == 2)
            out.results.push_back(std::stoul(f[1]));
        else if (f[0] == "printer")
            out.printers.emplace_back(f.begin() + 1, f.end());
        else if (f[0] == "report" && f.size() == 2)
            out.report = f[1];
        else if (f[0] == "dialog" && f.size() == 2)
            out.dialog = std::stoi(f[1]);
        else if (f[0] == "call")
            out.calls.emplace_back(f.begin() + 1, f.end());
    }
    return out;
}

std::string Probe(bool fault = false)
{
    return "\"" + BinPath(fault ? "faultspool\\inventory_probe.exe" : "inventory_probe.exe") + "\"";
}

// --- in-process listing ---

std::map<std::string, CActivePrinter> ByName(const std::vector<CActivePrinter>& printers)
{
    std::map<std::string, CActivePrinter> map;
    for (const CActivePrinter& p : printers)
        map[p.printerName] = p;
    return map;
}

std::vector<CActivePrinter> List(const char* commandLine, unsigned long* result = nullptr)
{
    CLoadingDlg loading;
    loading.switches.clear();
    ParseCommandLineText(loading.switches, commandLine);
    std::vector<CActivePrinter> printers;
    const unsigned long n = loading.BuildListOfInstalledPrinters(printers);
    if (result)
        *result = n;
    return printers;
}

DWORD CountPrinters()
{
    DWORD needed = 0, returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned);
    if (needed == 0)
        return 0;
    std::vector<BYTE> buffer(needed);
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buffer.data(), needed, &needed,
                  &returned);
    return returned;
}

class DemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TestWorld("inventory-tests").Remove(); // what a broken earlier run left
        world = new TestWorld("inventory-tests");
        installed = world->InstallDemo();
    }
    static void TearDownTestSuite()
    {
        world->Remove();
        delete world;
        world = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(installed) << ::testing::PrintToString(world->Errors());
    }

    static TestWorld* world;
    static bool installed;
};

TestWorld* DemoWorld::world = nullptr;
bool DemoWorld::installed = false;

struct Expected {
    const char* printer;
    const char* driver;
    const char* masked;
    int hasDriverTag, isDefault, isForeign;
};

const Expected DEMO_RECORDS[] = {
    {demo::PRINTER_880N, demo::DRIVER_880N, "", 1, 1, 0},
    {demo::PRINTER_660, demo::DRIVER_660, "", 1, 0, 0},
    {demo::PRINTER_MASKED, demo::DRIVER_VEILOR, demo::PRINTER_880N, 0, 0, 0},
    {demo::PRINTER_OTHER, demo::DRIVER_OTHER, "", 0, 0, 1},
};

TEST_F(DemoWorld, EveryPrinterIsListedWithItsTags)
{
    unsigned long result = 0;
    const std::vector<CActivePrinter> printers = List("x.exe", &result);
    EXPECT_EQ(4ul, result);
    ASSERT_EQ(4u, printers.size());
    const auto byName = ByName(printers);
    for (const Expected& e : DEMO_RECORDS) {
        SCOPED_TRACE(e.printer);
        ASSERT_EQ(1u, byName.count(e.printer));
        const CActivePrinter& p = byName.at(e.printer);
        EXPECT_EQ(e.driver, p.driverName);
        EXPECT_EQ(e.masked, p.maskedName);
        EXPECT_EQ("", p.serverName); // a printer of this computer
        EXPECT_EQ(e.hasDriverTag, p.hasDriverTag);
        EXPECT_EQ(e.isDefault, p.isDefault);
        EXPECT_EQ(e.isForeign, p.isForeign);
        EXPECT_EQ(0, p.isRemoved);
        EXPECT_EQ(1, p.isListed);
        EXPECT_EQ(0, p.notSelected);
    }
}

TEST_F(DemoWorld, DefaultByAttributeBesideTheDeviceEntry)
{
    TestWorld extra("inventory-extra");
    PrinterSpec attr;
    attr.name = PRINTER_ATTR;
    attr.driver = demo::DRIVER_660;
    attr.driverTag = true;
    attr.attributes = PRINTER_ATTRIBUTE_DEFAULT;
    ASSERT_TRUE(extra.InstallPrinter(attr));
    const auto byName = ByName(List("x.exe"));
    extra.Remove();
    ASSERT_EQ(5u, byName.size());
    EXPECT_EQ(1, byName.at(PRINTER_ATTR).isDefault);
    EXPECT_EQ(1, byName.at(demo::PRINTER_880N).isDefault); // named by "device"
    EXPECT_EQ(0, byName.at(demo::PRINTER_660).isDefault);
}

TEST_F(DemoWorld, DeviceEntryNamesTheDefaultOnlyInItsExactCase)
{
    struct Case {
        const char* device;
        int isDefault880;
    } cases[] = {
        {"orvanta pixora 880n,winspool,FILE:", 0},
        {"ORVANTA PIXORA 880N", 0},
        {"ORVANTA Pixora 880N", 1},                 // no comma: the whole text
        {"ORVANTA Pixora 880N,winspool,FILE:", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        TestWorld extra("inventory-extra");
        ASSERT_TRUE(extra.SetIniString("win.ini", "windows", "device", c.device));
        const auto byName = ByName(List("x.exe"));
        extra.Remove();
        EXPECT_EQ(c.isDefault880, byName.at(demo::PRINTER_880N).isDefault);
        EXPECT_EQ(0, byName.at(demo::PRINTER_660).isDefault);
    }
}

struct FilterCase {
    const char* commandLine;
    std::set<std::string> listed;
};

const std::set<std::string> ALL = {demo::PRINTER_880N, demo::PRINTER_660, demo::PRINTER_MASKED,
                                   demo::PRINTER_OTHER};
const std::set<std::string> NONE = {};
const std::set<std::string> MAKER = {demo::PRINTER_880N, demo::PRINTER_660};

TEST_F(DemoWorld, FiltersLeaveRecordsInTheListButUnlisted)
{
    const std::string longValue(250, 'x');
    const FilterCase cases[] = {
        {"x.exe", ALL},
        {"x.exe /NOPICK", ALL},
        {"x.exe /MFG:ORVANTA", MAKER},
        {"x.exe -mfg:orvanta", MAKER},
        {"x.exe /MFG:\"ORVANTA\"", MAKER},
        {"x.exe /MFG:orvanta pixora 8", MAKER}, // "pixora" and "8" are other tokens
        {"x.exe /MFG:\"orvanta pixora 8\"", {demo::PRINTER_880N}},
        {"x.exe /MFG:Nobody,ORVANTA", MAKER},
        {"x.exe /MFG:Quellon /MFG:Veilor", {demo::PRINTER_OTHER, demo::PRINTER_MASKED}},
        {"x.exe /MFG", NONE},                      // no value can match
        {"x.exe /MFG:", ALL},                      // the empty prefix matches every driver
        {"x.exe /MFG:,Nobody", ALL},               // a first empty value is read, and ends the list
        {"x.exe /MFG:Nobody,,ORVANTA", NONE},      // a later empty value ends the list unread
        {"x.exe /PRN:\"ORVANTA Pixora 660\"", {demo::PRINTER_660}},
        {"x.exe /prn:\"orvanta PIXORA 660\"", {demo::PRINTER_660}},
        {"x.exe /PRN:ORVANTA", NONE},              // a driver name, not a prefix
        {"x.exe /PRN:", NONE},                     // the empty driver name matches none
        {"x.exe /PRN:,\"ORVANTA Pixora 660\"", NONE}, // read up to the first empty value
        {"x.exe /MFG:Quellon /PRN:\"ORVANTA Pixora 660\"", {demo::PRINTER_660, demo::PRINTER_OTHER}},
        {"x.exe /MFG /PRN:\"Quellon LaserBase 5\"", {demo::PRINTER_OTHER}},
        {"x.exe /UNVEILOR", {demo::PRINTER_MASKED}},
        {"x.exe /UNVEILOR /MFG:ORVANTA /PRN:\"ORVANTA Pixora 660\"", {demo::PRINTER_MASKED}},
        {"x.exe -unveilor:x", {demo::PRINTER_MASKED}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const std::vector<CActivePrinter> printers = List(c.commandLine);
        ASSERT_EQ(4u, printers.size()); // filtered records stay in the list
        std::set<std::string> listed;
        for (const CActivePrinter& p : printers) {
            EXPECT_EQ(p.isListed ? 0 : 1, p.notSelected) << p.printerName;
            if (p.isListed)
                listed.insert(p.printerName);
        }
        EXPECT_EQ(c.listed, listed);
    }

    // Values that need 256 bytes or more contribute nothing at all.
    const std::string tooMany = "x.exe /MFG:ORVANTA," + longValue;
    std::set<std::string> listed;
    for (const CActivePrinter& p : List(tooMany.c_str()))
        if (p.isListed)
            listed.insert(p.printerName);
    EXPECT_EQ(NONE, listed);
    const std::string fits = "x.exe /MFG:ORVANTA," + std::string(240, 'x');
    listed.clear();
    for (const CActivePrinter& p : List(fits.c_str()))
        if (p.isListed)
            listed.insert(p.printerName);
    EXPECT_EQ(MAKER, listed);
}

TEST_F(DemoWorld, ARepeatedListingReplacesItsEarlierRecords)
{
    CLoadingDlg loading;
    loading.switches.clear();
    std::vector<CActivePrinter> printers(1);
    printers[0].printerName = "kept by caller";
    EXPECT_EQ(4ul, loading.BuildListOfInstalledPrinters(printers));
    EXPECT_EQ(4ul, loading.BuildListOfInstalledPrinters(printers));
    ASSERT_EQ(5u, printers.size());
    EXPECT_EQ("kept by caller", printers[0].printerName);
    std::set<std::string> names;
    for (std::size_t i = 1; i < printers.size(); ++i)
        names.insert(printers[i].printerName);
    EXPECT_EQ(ALL, names);

    // A printer that went away between two listings is gone from the list.
    TestWorld extra("inventory-extra");
    PrinterSpec added;
    added.name = PRINTER_ATTR;
    added.driver = demo::DRIVER_660;
    ASSERT_TRUE(extra.InstallPrinter(added));
    EXPECT_EQ(5ul, loading.BuildListOfInstalledPrinters(printers));
    EXPECT_EQ(6u, printers.size());
    extra.Remove();
    EXPECT_EQ(4ul, loading.BuildListOfInstalledPrinters(printers));
    EXPECT_EQ(5u, printers.size());
}

// The loading dialog lists on a thread of its own: with a time long past,
// each call only waits for the listing a moment, the list untouched until
// the call that finds the listing over, which puts in exactly the records of
// one whole listing, replacing the earlier ones as a repeated listing does.
TEST_F(DemoWorld, AListingInSlicesGivesTheWholeListingsRecords)
{
    CLoadingDlg whole;
    whole.switches.clear();
    ParseCommandLineText(whole.switches, "x.exe /MFG:ORVANTA");
    std::vector<CActivePrinter> expected;
    const unsigned long listedWhole = whole.BuildListOfInstalledPrinters(expected);
    ASSERT_EQ(4ul, listedWhole);

    CLoadingDlg sliced;
    sliced.switches = whole.switches;
    std::vector<CActivePrinter> printers;
    for (int pass = 0; pass < 2; ++pass) {
        sliced.BeginListing(printers);
        const std::size_t before = printers.size();
        unsigned long listed = 0;
        int calls = 1;
        while (!sliced.ContinueListing(1, &listed) && calls < 5000) {
            ASSERT_EQ(before, printers.size()) << "records went in before the listing was over";
            ++calls;
        }
        EXPECT_LT(calls, 5000) << "the listing did not end";
        EXPECT_EQ(listedWhole, listed);
        ASSERT_EQ(expected.size(), printers.size());
        for (std::size_t i = 0; i < printers.size(); ++i) {
            EXPECT_EQ(expected[i].printerName, printers[i].printerName);
            EXPECT_EQ(expected[i].driverName, printers[i].driverName);
            EXPECT_EQ(expected[i].maskedName, printers[i].maskedName);
            EXPECT_EQ(expected[i].hasDriverTag, printers[i].hasDriverTag);
            EXPECT_EQ(expected[i].isDefault, printers[i].isDefault);
            EXPECT_EQ(expected[i].isForeign, printers[i].isForeign);
            EXPECT_EQ(expected[i].isListed, printers[i].isListed);
            EXPECT_EQ(expected[i].notSelected, printers[i].notSelected);
        }
    }
    // Without a limit it is one slice.
    sliced.BeginListing(printers);
    unsigned long listed = 0;
    EXPECT_TRUE(sliced.ContinueListing(0, &listed));
    EXPECT_EQ(listedWhole, listed);
}

// In slices, the printers are listed from the spooler's start on, while the
// scripts load: the listing begun by step 4 (or by step 5, after a step 4
// with nothing to do) is the one whose records step 8 puts into the list. A
// printer added once that listing is over is not among them.
TEST_F(DemoWorld, InSlicesThePrintersAreListedFromTheSpoolersStartOn)
{
    CLoadingSequence whole;
    std::vector<CActivePrinter> expected;
    ASSERT_EQ(4ul, whole.BuildListOfInstalledPrinters(expected));
    for (const int firstStep : {4, 5}) {
        SCOPED_TRACE(firstStep);
        CUninstallData data;
        CLoadingSequence sequence;
        sequence.data = &data;
        sequence.step = firstStep;
        auto runStep = [&sequence] {
            const int stepRun = sequence.step;
            for (int call = 0; call < 2000 && sequence.step == stepRun; ++call) {
                sequence.sliceUntil = GetTickCount64() + 50;
                EXPECT_EQ(0u, sequence.RunStep());
            }
        };
        runStep();
        ASSERT_EQ(firstStep + 1, sequence.step);
        EXPECT_TRUE(sequence.ListingUnderWay()) << "the listing did not begin with step " << firstStep;
        EXPECT_TRUE(data.printers.empty());

        // Five printers take milliseconds to list: this one comes later.
        Sleep(3000);
        TestWorld extra("inventory-ahead");
        PrinterSpec added;
        added.name = PRINTER_ATTR;
        added.driver = demo::DRIVER_660;
        ASSERT_TRUE(extra.InstallPrinter(added));
        while (sequence.step <= 8 && !HasFailure())
            runStep();
        EXPECT_FALSE(sequence.ListingUnderWay());
        ASSERT_EQ(expected.size(), data.printers.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].printerName, data.printers[i].printerName);
            EXPECT_EQ(expected[i].driverName, data.printers[i].driverName);
            EXPECT_EQ(expected[i].isDefault, data.printers[i].isDefault);
        }
        extra.Remove();
    }
    // Without a slice limit the listing is step 8's own.
    CUninstallData data;
    CLoadingSequence sequence;
    sequence.data = &data;
    sequence.step = 5;
    EXPECT_EQ(0u, sequence.RunStep());
    EXPECT_FALSE(sequence.ListingUnderWay());
}

TEST_F(DemoWorld, TheProcessCommandLineFeedsTheFilters)
{
    const RunResult run = RunProgram(Probe() + " /PRN:\"ORVANTA Pixora 660\" -NOPICK");
    ASSERT_EQ(0u, run.exitCode) << run.output;
    const ProbeOutput out = Parse(run.output);
    ASSERT_EQ(4u, out.printers.size()) << run.output;
    for (const auto& p : out.printers)
        EXPECT_EQ(p[0] == demo::PRINTER_660 ? "1" : "0", p[9]) << p[0];
}

struct FamilyCase {
    const char* version;
    int family;
    DWORD enumLevel;
};

TEST_F(DemoWorld, EachPlatformFamilyListsAtItsOwnLevel)
{
    const FamilyCase cases[] = {
        {"win31", 1, 2}, {"win95", 2, 5}, {"win98", 2, 5}, {"winme", 2, 5},
        {"nt40", 3, 4},  {"winxp", 3, 4}, {"win10", 3, 4},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.version);
        TestWorld version("inventory-version");
        ASSERT_TRUE(version.SetWineVersion("inventory_probe.exe", c.version));
        const RunResult run = RunProgram(Probe(true), 60000, {"DRV_SPOOL_FAULT=trace"});
        version.Remove();
        ASSERT_EQ(0u, run.exitCode) << run.output;
        const ProbeOutput out = Parse(run.output);
        EXPECT_EQ(c.family, out.family);
        ASSERT_EQ(1u, out.results.size()) << run.output;
        EXPECT_EQ(4ul, out.results[0]);

        // Size query and filling call at the family's level, with flags 6;
        // the full record (level 2) per printer.
        int enumCalls = 0, detailCalls = 0;
        for (const auto& call : out.calls) {
            if (call[0] == "EnumPrintersA") {
                ++enumCalls;
                EXPECT_EQ("6", call[1]);
                EXPECT_EQ(std::to_string(c.enumLevel), call[2]);
            } else if (call[0] == "GetPrinterA") {
                ++detailCalls;
                EXPECT_EQ("2", call[2]);
            }
        }
        EXPECT_EQ(2, enumCalls);
        EXPECT_GE(detailCalls, 4);

        const bool win32s = c.family == 1;
        ASSERT_EQ(4u, out.printers.size());
        for (const auto& p : out.printers) {
            SCOPED_TRACE(p[0]);
            const bool tagged = p[0] == demo::PRINTER_880N || p[0] == demo::PRINTER_660;
            EXPECT_EQ(win32s || tagged ? "1" : "0", p[4]);                      // hasDriverTag
            EXPECT_EQ(!win32s && p[0] == demo::PRINTER_OTHER ? "1" : "0", p[7]); // isForeign
            EXPECT_EQ("", p[3]);                                                // serverName
            EXPECT_EQ(p[0] == demo::PRINTER_880N ? "1" : "0", p[5]);            // isDefault
        }
    }
}

TEST_F(DemoWorld, TheLevelTwoBufferIsOfferedToTheNextPrinter)
{
    const RunResult run = RunProgram(Probe(true), 60000, {"DRV_SPOOL_FAULT=trace"});
    const ProbeOutput out = Parse(run.output);
    // First printer: size query, then the read; later printers whose record
    // fits the buffer: one call each.
    int withoutBuffer = 0, detailCalls = 0;
    for (const auto& call : out.calls) {
        if (call[0] == "GetPrinterA") {
            ++detailCalls;
            withoutBuffer += call[3] == "0";
        }
    }
    EXPECT_EQ(1, withoutBuffer) << run.output;
    EXPECT_LT(detailCalls, 8);
}

TEST_F(DemoWorld, FailingEnumerationComposesTheReport)
{
    const RunResult run = RunProgram(Probe(true), 60000, {"DRV_SPOOL_FAULT=enum"});
    const ProbeOutput out = Parse(run.output);
    ASSERT_EQ(1u, out.results.size()) << run.output;
    EXPECT_EQ(0ul, out.results[0]);
    EXPECT_TRUE(out.printers.empty());
    EXPECT_EQ(0u, out.report.find("CLoadingDlg::BuildListOfInstalledPrinters failed \\nFunction: EnumPrinters "
                                  "\\nLast Error Code: 122 \\nDesc: failed to enum printers \\nBytes needed: "))
        << out.report;
    EXPECT_NE(std::string::npos, out.report.find(" \\nbytes returned: 0")) << out.report;
}

TEST_F(DemoWorld, FailingFullRecordKeepsEarlierRecordsAndIsReplacedNextTime)
{
    const RunResult run = RunProgram(Probe(true) + " -probe-twice", 60000,
                                     {std::string("DRV_SPOOL_FAULT=getprinter:") + demo::PRINTER_880N});
    const ProbeOutput out = Parse(run.output);
    ASSERT_EQ(2u, out.results.size()) << run.output;
    EXPECT_EQ(0ul, out.results[0]);
    EXPECT_EQ(0ul, out.results[1]);
    // Enumeration order is by name: the 660 comes before the 880N and stays,
    // once, after both listings.
    ASSERT_EQ(1u, out.printers.size()) << run.output;
    EXPECT_EQ(demo::PRINTER_660, out.printers[0][0]);
    EXPECT_EQ(0u, out.report.find("CLoadingDlg::BuildListOfInstalledPrinters failed \\nFunction: GetPrinter "
                                  "\\nLast Error Code: 122 \\nDesc: unable to GetPrinter level 2 data "
                                  "\\nhPrinter: "))
        << out.report;
    EXPECT_NE(std::string::npos, out.report.find(" \\nBuffer: ")) << out.report;
}

TEST_F(DemoWorld, ASizeOfZeroIsAskedForAgainAfterAPause)
{
    // The same listing without a fault shows how long the program takes
    // without any pause on this machine at this moment.
    const RunResult plain = RunProgram(Probe(true), 60000, {"DRV_SPOOL_FAULT=emptyfirst:0"});
    ASSERT_EQ(1u, Parse(plain.output).results.size()) << plain.output;
    const RunResult run = RunProgram(Probe(true), 60000, {"DRV_SPOOL_FAULT=emptyfirst:2"});
    const ProbeOutput out = Parse(run.output);
    ASSERT_EQ(1u, out.results.size()) << run.output;
    EXPECT_EQ(4ul, out.results[0]);
    EXPECT_EQ(4u, out.printers.size());
    EXPECT_GE(run.elapsedMs, 3900u); // two pauses of 2000 ms
    // Not three: a third pause would add 2000 ms to the run without any.
    EXPECT_LT(run.elapsedMs, plain.elapsedMs + 5500u) << "without pauses " << plain.elapsedMs;
}

TEST_F(DemoWorld, ASpoolerThatDoesNotAnswerIsToldAndEndsTheLoading)
{
    RunningProgram probe;
    ASSERT_TRUE(probe.Start(Probe(true) + " -probe-dialog", {"DRV_SPOOL_FAULT=rpc"}));
    const std::string caption = ExpectedText(IDS_CAPTION);
    HWND box = nullptr;
    while (!box && probe.Running() && probe.ElapsedMs() < 60000) {
        Sleep(50);
        box = FindProcessWindow(probe.ProcessId(), "#32770", caption);
    }
    ASSERT_TRUE(box != nullptr) << "no message box";
    const DWORD shownAfter = probe.ElapsedMs();
    // The box's window may be there a moment before its text is.
    std::vector<std::string> texts = ChildTexts(box, "Static");
    const std::string notResponding = ExpectedText(IDS_SPOOLER_NOT_RESPONDING);
    for (int tries = 0; tries < 100 && std::find(texts.begin(), texts.end(), notResponding) == texts.end();
         ++tries) {
        Sleep(50);
        texts = ChildTexts(box, "Static");
    }
    // The box has no owner window, and a stop icon beside the text.
    EXPECT_EQ(nullptr, GetWindow(box, GW_OWNER));
    bool iconShown = false;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
            iconShown = SendMessageA(child, STM_GETICON, 0, 0) != 0;
    }
    EXPECT_TRUE(iconShown);
    PostMessageA(box, WM_COMMAND, IDOK, 0);

    RunResult run;
    ASSERT_TRUE(probe.Finish(run, 30000));
    EXPECT_GE(shownAfter, 5800u); // after three pauses of 2000 ms
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), ExpectedText(IDS_SPOOLER_NOT_RESPONDING)));
    const ProbeOutput out = Parse(run.output);
    ASSERT_EQ(1u, out.results.size()) << run.output;
    EXPECT_EQ(0ul, out.results[0]);
    EXPECT_EQ(0, out.dialog); // ended by the listing with 0
    EXPECT_TRUE(out.printers.empty());
}

// No demo world: the prefix holds no printer at all.
TEST(NoPrinters, ThreePausesThenNothingAndNoMessage)
{
    ASSERT_EQ(0u, CountPrinters()) << "the prefix is expected to hold no printers";
    RunningProgram probe;
    ASSERT_TRUE(probe.Start(Probe() + " -probe-dialog"));
    const std::string caption = ExpectedText(IDS_CAPTION);
    bool boxSeen = false;
    while (probe.Running() && probe.ElapsedMs() < 60000) {
        Sleep(100);
        boxSeen = boxSeen || FindProcessWindow(probe.ProcessId(), "#32770", caption) != nullptr;
    }
    RunResult run;
    ASSERT_TRUE(probe.Finish(run, 1000));
    EXPECT_FALSE(boxSeen);
    EXPECT_GE(run.elapsedMs, 5900u);
    const ProbeOutput out = Parse(run.output);
    ASSERT_EQ(1u, out.results.size()) << run.output;
    EXPECT_EQ(0ul, out.results[0]);
    EXPECT_EQ(7, out.dialog); // the listing did not end the dialog
    EXPECT_TRUE(out.printers.empty());
    EXPECT_TRUE(out.report.empty());
}

} // namespace
