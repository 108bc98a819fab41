// The removal plan built from profiles of real script files: what goes when
// every printer goes, what a printer that stays keeps, ignore and catch-all
// profiles, the masking cascade, the masking program's profile and the
// registry entries of the final removals.
#include "scripts/PlanEntry.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptLoader.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kMakerScript[] =
    "[UnPrinterMfgs]\r\n"
    "Orvanta,OM,1\r\n"
    "Orvanta Extra,OX,1\r\n"
    "[UnPrinterDrivers]\r\n"
    "Orvanta LP-100,LP1,1\r\n"
    "Orvanta LP-200,LP2,1\r\n"
    "Veilor,VL,1\r\n"
    "[Unz_CatchAll]\r\n"
    "Orvanta Common,CA,1\r\n"
    "[Unx_Ignore]\r\n"
    "Orvanta Fax,IG,1\r\n"
    "[OM.Files]\r\nom.dll\r\n"
    "[OX.Files]\r\nox.dll\r\nshared.dll\r\n"
    "[LP1.Files]\r\nlp100.dll\r\nshared.dll\r\ncommon.hlp\r\n"
    "[LP1.Services]\r\nLpSpool\r\n"
    "[LP2.Files]\r\nlp200.dll\r\nSHARED.DLL\r\n"
    "[LP2.Monitors]\r\nOrvanta Port\r\n"
    "[VL.Files]\r\nVEILOR32.EXE\r\nveilor.ini\r\n"
    "[VL.RegistryKeys]\r\nHKLM,\"SOFTWARE\\ORVANTA\\VEILOR\",\"\",1\r\n"
    "[CA.Files]\r\ncatchall.dll\r\n"
    "[CA.Monitors]\r\nOrvanta Port\r\n"
    "[IG.Files]\r\nfax.dll\r\nCOMMON.HLP\r\n";

// A second script of the maker (its extension in capitals) and a script
// whose extension is not ".unm".
const char kOtherScript[] = "[UnPrinterDrivers]\r\nOrvanta LP-300,LP3,1\r\n[LP3.Files]\r\nlp300.dll\r\n";
const char kTextScript[] = "[UnPrinterDrivers]\r\nOrvanta LP-400,LP4,1\r\n";

std::string Join(const TextList& list)
{
    std::string out;
    for (const std::string& item : list)
        out += (out.empty() ? "" : "|") + item;
    return out;
}

CActivePrinter Printer(const char* name, const char* driver, int notSelected = 0, const char* masked = "")
{
    CActivePrinter p;
    p.printerName = name;
    p.driverName = driver;
    p.maskedName = masked;
    p.hasDriverTag = masked[0] ? 0 : 1;
    p.notSelected = notSelected;
    return p;
}

class PlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& script : {std::make_pair("RDSCRIPT.unm", kMakerScript),
                                   std::make_pair("other.UNM", kOtherScript),
                                   std::make_pair("notes.txt", kTextScript)}) {
            const std::string path = folder.Write(script.first, script.second);
            ASSERT_EQ(LoadScript(data.profiles, path.c_str()), 1) << path;
        }
        ASSERT_EQ(BuildCandidates(data, false), 1);
    }

    // The maker's four printers and another maker's printer.
    void AddPrinters(int keepLp100, int keepXy)
    {
        data.printers = {
            Printer("LP100 office", "Orvanta LP-100", keepLp100),
            Printer("LP200 lab", "Orvanta LP-200"),
            Printer("XY desk", "Orvanta XY-9", keepXy),
            Printer("Fax", "Orvanta Fax"),
        };
        CActivePrinter foreign = Printer("Other", "Foreign Laser", 1);
        foreign.hasDriverTag = 0;
        foreign.isForeign = 1;
        data.printers.push_back(foreign);
    }

    TempFolder folder;
    CUninstallData data;
};

const char kMakerKeys[] = "HKLM,\"SOFTWARE\\ORVANTA\",\"\",0|"
                          "HKLM,\"SOFTWARE\\ORVANTA\\Filters\",\"\",1|"
                          "HKLM,\"SOFTWARE\\ORVANTA\\OEM02\",\"\",1|"
                          "HKLM,\"SOFTWARE\\ORVANTA\\PRNSET64\",\"\",1";

} // namespace

TEST_F(PlanTest, CandidatesLeaveOutIgnoreProfilesAndTheMaskingProgram)
{
    EXPECT_EQ(Join(data.candidates.Files),
              "catchall.dll|common.hlp|lp100.dll|lp200.dll|lp300.dll|om.dll|ox.dll|shared.dll");
    EXPECT_EQ(Join(data.candidates.Drivers), "Orvanta Common|Orvanta LP-100|Orvanta LP-200|Orvanta LP-300|Orvanta LP-400");
    EXPECT_EQ(Join(data.candidates.Monitors), "Orvanta Port");
    EXPECT_TRUE(data.candidates.RegistryKeys.empty());
}

TEST_F(PlanTest, EveryPrinterGoing)
{
    AddPrinters(0, 0);
    ASSERT_EQ(BuildPlan(data), 1);
    EXPECT_EQ(data.keptCount, 0); // the foreign printer does not count
    // Candidates, the masking program's items, every ".unm" script by name,
    // less what the ignore profile names (in any letter case).
    EXPECT_EQ(Join(data.plan.Files), "catchall.dll|lp100.dll|lp200.dll|lp300.dll|om.dll|other.UNM|ox.dll|"
                                     "RDSCRIPT.unm|shared.dll|veilor.ini|VEILOR32.EXE");
    EXPECT_EQ(Join(data.plan.Drivers),
              "Orvanta Common|Orvanta LP-100|Orvanta LP-200|Orvanta LP-300|Orvanta LP-400|Veilor");
    EXPECT_EQ(Join(data.plan.RegistryKeys), std::string(kMakerKeys) + "|HKLM,\"SOFTWARE\\ORVANTA\\VEILOR\",\"\",1");
    EXPECT_EQ(Join(data.plan.Monitors), "Orvanta Port");
    EXPECT_EQ(Join(data.plan.Services), "LpSpool");
    EXPECT_EQ(Join(data.stillNeeded.Files), "COMMON.HLP|fax.dll");
    EXPECT_EQ(Join(data.stillNeeded.Drivers), "Orvanta Fax");
    EXPECT_EQ(data.veilorStays, 0);
}

TEST_F(PlanTest, APrinterThatStaysKeepsItsProfileAndTheFinalRemovals)
{
    AddPrinters(1, 0);
    ASSERT_EQ(BuildPlan(data), 1);
    EXPECT_EQ(data.keptCount, 1);
    // lp100.dll, shared.dll and common.hlp belong to the kept printer; the
    // catch-all profile stays while a printer stays.
    EXPECT_EQ(Join(data.plan.Files), "lp200.dll|lp300.dll|om.dll|ox.dll");
    EXPECT_EQ(Join(data.plan.Drivers), "Orvanta LP-200|Orvanta LP-300|Orvanta LP-400");
    EXPECT_TRUE(data.plan.Monitors.empty());
    EXPECT_TRUE(data.plan.Services.empty());
    EXPECT_TRUE(data.plan.RegistryKeys.empty());
    EXPECT_EQ(Join(data.stillNeeded.Files), "catchall.dll|common.hlp|fax.dll|lp100.dll|shared.dll");
    EXPECT_EQ(data.veilorStays, 1);
}

TEST_F(PlanTest, ThePrinterOfAManufacturerProfileUsesTheLastOfTheSameWord)
{
    AddPrinters(0, 1);
    ASSERT_EQ(BuildPlan(data), 1);
    EXPECT_EQ(data.keptCount, 1);
    // "Orvanta Extra" sorts after "Orvanta": its items stay, om.dll goes.
    // Its shared.dll also keeps the other profiles' SHARED.DLL.
    EXPECT_EQ(Join(data.plan.Files), "lp100.dll|lp200.dll|lp300.dll|om.dll");

    CUninstallProfile mfg;
    EXPECT_EQ(FindMfgProfile(data, mfg, "ORVANTA XY-9"), 1);
    EXPECT_EQ(mfg.name, "Orvanta Extra");
    EXPECT_EQ(FindMfgProfile(data, mfg, "Orvantax 1"), 0);
    EXPECT_TRUE(mfg.name.empty() && mfg.Files.empty());
    // A driver name without a blank is its own first word.
    EXPECT_EQ(FindMfgProfile(data, mfg, "orvanta"), 1);
    EXPECT_EQ(mfg.name, "Orvanta Extra");
}

TEST_F(PlanTest, SecondBuildWithAPrinterKeptDropsTheFinalRemovals)
{
    AddPrinters(0, 0);
    BuildPlan(data);
    ASSERT_FALSE(data.plan.RegistryKeys.empty());
    data.printers[0].notSelected = 1;
    BuildPlan(data);
    EXPECT_EQ(data.keptCount, 1);
    EXPECT_TRUE(data.plan.RegistryKeys.empty());
    EXPECT_EQ(Join(data.plan.Files), "lp200.dll|lp300.dll|om.dll|ox.dll");
    EXPECT_EQ(data.veilorStays, 1);
}

TEST_F(PlanTest, KeptPrinterWithoutAnyProfileStillCounts)
{
    data.printers = {Printer("LP200 lab", "Orvanta LP-200"), Printer("Zeta", "Zeta Jet 5", 1)};
    BuildPlan(data);
    EXPECT_EQ(data.keptCount, 1);
    EXPECT_TRUE(data.plan.RegistryKeys.empty());
    // Only the ignore and catch-all profiles are still needed.
    EXPECT_EQ(Join(data.plan.Files), "lp100.dll|lp200.dll|lp300.dll|om.dll|ox.dll|shared.dll");
    EXPECT_EQ(Join(data.stillNeeded.Files), "catchall.dll|COMMON.HLP|fax.dll");
    EXPECT_TRUE(data.stillNeeded.Services.empty());
}

TEST_F(PlanTest, PrintersAlreadyRemovedOrForeignOnAnUnknownDriverNeitherCountNorKeep)
{
    data.printers = {Printer("LP100 office", "Orvanta LP-100", 1), Printer("Other", "Foreign Laser", 1)};
    data.printers[0].isRemoved = 1;
    data.printers[1].isForeign = 1;
    BuildPlan(data);
    EXPECT_EQ(data.keptCount, 0);
    EXPECT_EQ(Join(data.plan.RegistryKeys), std::string(kMakerKeys) + "|HKLM,\"SOFTWARE\\ORVANTA\\VEILOR\",\"\",1");
}

// Another maker's printer installed on the maker's driver is never removed,
// so that driver's profile stays with it (files, monitors, keys), and with
// a printer staying the final removals are not added.
TEST_F(PlanTest, AnotherMakersPrinterOnTheMakersDriverKeepsThatDriversProfile)
{
    for (int notSelected : {0, 1}) {
        SCOPED_TRACE(notSelected);
        data.printers = {Printer("LP200 lab", "Orvanta LP-200"), Printer("Other", "Orvanta LP-200", notSelected)};
        data.printers[1].isForeign = 1;
        data.printers[1].hasDriverTag = 0;
        BuildPlan(data);
        EXPECT_EQ(data.keptCount, 1);
        EXPECT_TRUE(data.plan.RegistryKeys.empty());
        EXPECT_EQ(Join(data.plan.Drivers), "Orvanta LP-100|Orvanta LP-300|Orvanta LP-400");
        EXPECT_EQ(Join(data.plan.Files), "lp100.dll|lp300.dll|om.dll|ox.dll");
        EXPECT_TRUE(data.plan.Monitors.empty());
        EXPECT_EQ(Join(data.plan.Services), "LpSpool");
    }
}

// After the printer step a picked printer that is still installed stays:
// the plan of the rest of the pass keeps everything its profile names and
// everything it shares, and the final removals go out of it. Nothing more is
// chosen: a masking printer of a printer that stayed is left as it was.
TEST_F(PlanTest, AfterThePrinterStepAPickedPrinterStillInstalledStays)
{
    data.printers = {Printer("LP100 office", "Orvanta LP-100"), Printer("LP200 lab", "Orvanta LP-200"),
                     Printer("Masked", "Orvanta LP-300", 1, "LP100 office")};
    data.printers[1].isRemoved = 1; // deleted by the printer step
    // The first build, before the printer step, chose the masking printer.
    data.printers[2].notSelected = 1;
    data.printers[2].isRemoved = 1;
    BuildPlan(data);
    ASSERT_EQ(data.keptCount, 0);
    ASSERT_NE(Join(data.plan.Files).find("lp100.dll"), std::string::npos);

    ASSERT_EQ(BuildPlanAfterPrinterStep(data), 1);
    EXPECT_EQ(data.keptCount, 1);
    EXPECT_EQ(Join(data.plan.Files), "lp200.dll|lp300.dll|om.dll|ox.dll");
    EXPECT_EQ(Join(data.plan.Drivers), "Orvanta LP-200|Orvanta LP-300|Orvanta LP-400");
    EXPECT_TRUE(data.plan.Services.empty());
    EXPECT_TRUE(data.plan.RegistryKeys.empty());
    EXPECT_EQ(data.veilorStays, 1);
    EXPECT_EQ(Join(data.stillNeeded.Files), "catchall.dll|common.hlp|fax.dll|lp100.dll|shared.dll");

    // No cascade after the printer step: an unselected masking printer of
    // the printer that stayed stays unselected.
    data.printers[2].isRemoved = 0;
    data.printers[2].notSelected = 1;
    BuildPlanAfterPrinterStep(data);
    EXPECT_EQ(data.printers[2].notSelected, 1);
    EXPECT_EQ(data.keptCount, 2);
    BuildPlan(data);
    EXPECT_EQ(data.printers[2].notSelected, 0) << "the first build does cascade";
}

TEST_F(PlanTest, NoPrintersAtAllGivesEverythingAndTheFinalRemovals)
{
    BuildPlan(data);
    EXPECT_EQ(data.keptCount, 0);
    EXPECT_NE(Join(data.plan.Files).find("RDSCRIPT.unm"), std::string::npos);
    EXPECT_EQ(Join(data.plan.Files).find("notes"), std::string::npos); // not a ".unm" script
}

TEST_F(PlanTest, MaskingPrintersFollowThePrinterTheyName)
{
    struct Case {
        const char* what;
        std::vector<CActivePrinter> printers;
        const char* notSelected; // flags after the build, in list order
        int kept;
    } cases[] = {
        {"removing X takes its masking printer along",
         {Printer("X", "Orvanta LP-100"), Printer("Mask of X", "Orvanta LP-200", 1, "x")}, "00", 0},
        {"a masking printer removed by itself leaves X",
         {Printer("X", "Orvanta LP-100", 1), Printer("Mask of X", "Orvanta LP-200", 0, "X")}, "10", 1},
        {"a chain in list order follows to the end",
         {Printer("X", "Orvanta LP-100"), Printer("M1", "Orvanta LP-200", 1, "X"),
          Printer("M2", "Orvanta LP-200", 1, "M1")},
         "000", 0},
        {"one pass: a printer selected after the pass went by selects nothing",
         {Printer("M2", "Orvanta LP-200", 1, "M1"), Printer("M1", "Orvanta LP-200", 1, "X"),
          Printer("X", "Orvanta LP-100")},
         "100", 1},
        {"a removed printer takes nothing along",
         {Printer("X", "Orvanta LP-100"), Printer("Mask of X", "Orvanta LP-200", 1, "X")}, "11", 1},
    };
    // In the last case X is already removed.
    cases[4].printers[0].isRemoved = 1;
    cases[4].printers[0].notSelected = 1;
    for (Case& c : cases) {
        data.printers = c.printers;
        BuildPlan(data);
        std::string flags;
        for (const CActivePrinter& p : data.printers)
            flags += char('0' + p.notSelected);
        EXPECT_EQ(flags, c.notSelected) << c.what;
        EXPECT_EQ(data.keptCount, c.kept) << c.what;
    }
}

TEST_F(PlanTest, UnveilorSwitchMakesTheMaskingProgramTheOnlyCandidate)
{
    ASSERT_EQ(BuildCandidates(data, true), 1);
    EXPECT_EQ(data.candidates.name, "Veilor");
    EXPECT_EQ(Join(data.candidates.Files), "veilor.ini|VEILOR32.EXE");
    // With a printer kept only the masking program's items are planned.
    AddPrinters(1, 0);
    BuildPlan(data);
    EXPECT_EQ(Join(data.plan.Files), "veilor.ini|VEILOR32.EXE");
    EXPECT_EQ(Join(data.plan.Drivers), "Veilor");
    EXPECT_EQ(Join(data.plan.RegistryKeys), "HKLM,\"SOFTWARE\\ORVANTA\\VEILOR\",\"\",1");
    EXPECT_EQ(data.veilorStays, 0);

    // Without the switch its items are not candidates.
    ASSERT_EQ(BuildCandidates(data, false), 1);
    BuildPlan(data);
    EXPECT_EQ(Join(data.plan.Files).find("eilor"), std::string::npos);
    EXPECT_EQ(data.veilorStays, 1);
}

TEST_F(PlanTest, WithoutAVeilorProfileTheSwitchChangesNothing)
{
    CUninstallData other;
    const std::string path = folder.Write("plain.unm", kOtherScript);
    ASSERT_EQ(LoadScript(other.profiles, path.c_str()), 1);
    ASSERT_EQ(BuildCandidates(other, true), 1);
    EXPECT_EQ(Join(other.candidates.Files), "lp300.dll");

    CUninstallData none;
    EXPECT_EQ(BuildCandidates(none, false), 0);
    BuildPlan(none);
    EXPECT_TRUE(none.plan.Files.empty());
    EXPECT_EQ(Join(none.plan.RegistryKeys), kMakerKeys);
}

TEST(VeilorStays, ExecutableNameByPlatformFamily)
{
    OSVERSIONINFOA nt = {};
    nt.dwOSVersionInfoSize = sizeof nt;
    nt.dwPlatformId = VER_PLATFORM_WIN32_NT;
    nt.dwMajorVersion = 6;
    OSVERSIONINFOA win32s = nt;
    win32s.dwPlatformId = VER_PLATFORM_WIN32s;
    win32s.dwMajorVersion = 3;
    win32s.dwMinorVersion = 10;
    OSVERSIONINFOA win9x = nt;
    win9x.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    win9x.dwMajorVersion = 4;

    struct Case {
        const char* entry;
        const OSVERSIONINFOA* os;
        int stays;
    } cases[] = {
        {"veilor32.exe", &nt, 0},
        {"veilor32.exe", &win32s, 1},
        {"veilor32.exe", &win9x, 0},
        {"Veilor.exe", &win32s, 0},
        {"VEILOR.EXE", &nt, 1},
        // The file removal reads the part before "=" and of it the name.
        {"VEILOR32.EXE=1", &nt, 0},
        {"C:\\ORVANTA\\Veilor32.Exe", &nt, 0},
        {"VEILOR32.EXE.BAK", &nt, 1},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        CUninstallData data;
        data.osVersion = COSVersion(c.os);
        const std::string path = folder.Write("v" + std::to_string(++n) + ".unm",
                                              std::string("[UnPrinterDrivers]\r\nD,P,1\r\n[P.Files]\r\n") +
                                                  c.entry + "\r\n");
        ASSERT_EQ(LoadScript(data.profiles, path.c_str()), 1);
        BuildCandidates(data, false);
        BuildPlan(data);
        EXPECT_EQ(data.veilorStays, c.stays) << c.entry << " on platform " << c.os->dwPlatformId;
    }
}

TEST(PlanOperations, MergeKeepsTheTargetsFormAndSubtractKeepsOrder)
{
    CUninstallProfile target;
    target.name = "target";
    target.isMfg = 1;
    target.Files = {"b.dll", "A.DLL"};
    CUninstallProfile source;
    source.name = "source";
    source.Files = {"a.dll", "C.dll"};
    source.Hooks = {"h.dll,Fn"};
    MergeProfile(target, source);
    EXPECT_EQ(target.name, "target");
    EXPECT_EQ(target.isMfg, 1);
    EXPECT_EQ(Join(target.Files), "A.DLL|b.dll|C.dll");
    EXPECT_EQ(Join(target.Hooks), "h.dll,Fn");

    CUninstallProfile list;
    list.Files = {"z.dll", "B.dll", "a.dll", "b.DLL"};
    list.Hooks = {"keep"};
    CUninstallProfile away;
    away.Files = {"b.dll"};
    SubtractProfile(list, away);
    EXPECT_EQ(Join(list.Files), "z.dll|a.dll");
    EXPECT_EQ(Join(list.Hooks), "keep");
}

// One entry that stays against one the plan would remove: the plan keeps
// the second out exactly when its executor would act on what the first
// names, however either is spelled.
struct StayCase {
    int list;
    const char* staying;
    const char* planned;
    bool kept;
};

const StayCase kStayCases[] = {
    // Files: the name and extension, without "= n", blanks, folder or case.
    {PLAN_FILES, "ORVHSTAT.EXE=2", "ORVHSTAT.EXE", true},
    {PLAN_FILES, "ORVHSTAT.EXE", "orvhstat.exe=1", true},
    {PLAN_FILES, "ORVHSTAT.EXE", "system32\\ORVHSTAT.EXE", true},
    {PLAN_FILES, "ORVHSTAT.EXE", " ORVHSTAT.EXE. ", true},
    {PLAN_FILES, "ORVHSTAT.EXE", "ORVHSTAT.DLL", false},
    {PLAN_FILES, "ORVHSTAT.EXE", "ORVHSTAT2.EXE=2", false},
    // RegistryKeys: the key as parsed, its values, and the trees above it.
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"\",1", "HKLM,SOFTWARE\\ORVHOLE\\Common,,1", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"\",1", "hklm, \"\\software\\orvhole\\common\\\" ,\"\",0", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"\",1", "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"\",0", "HKLM,\"SOFTWARE\\ORVHOLE\",\"\",0", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"Model\",0", "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1", "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"\",0", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1", "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"Model\",0", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"Path\",0", "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"\",0", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"\",0", "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"path\",0", true},
    {PLAN_REGISTRY_KEYS, "HKCR,\"ORVHOLE.Doc\",\"\",1", "HKLM,\"SOFTWARE\\Classes\\ORVHOLE.Doc\",\"\",1", true},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"Path\",0", "HKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"Other\",0", false},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET2\",\"\",1", "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1", false},
    {PLAN_REGISTRY_KEYS, "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"\",0", "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\\Sub\",\"\",1", false},
    {PLAN_REGISTRY_KEYS, "HKCU,\"SOFTWARE\\ORVHOLE\",\"\",1", "HKLM,\"SOFTWARE\\ORVHOLE\",\"\",1", false},
    // Shortcuts: the group and item as the file system reads them, the
    // item without the extension the removal replaces.
    {PLAN_SHORTCUTS, "ORVHOLE Tools,Status.lnk", "\"ORVHOLE Tools\",\"Status.lnk\"", true},
    {PLAN_SHORTCUTS, "ORVHOLE Tools,Status.lnk", "orvhole tools.,Status.pif", true},
    {PLAN_SHORTCUTS, "ORVHOLE Tools\\Sub,Status", "ORVHOLE Tools//Sub\\,Status.lnk,STARTUP", true},
    {PLAN_SHORTCUTS, "ORVHOLE Tools", "ORVHOLE Tools\\", true},
    {PLAN_SHORTCUTS, "ORVHOLE Tools,Status.lnk", "ORVHOLE Tools,Monitor.lnk", false},
    // The other lists: their fields as their executors read them.
    {PLAN_DELETE_INI, "ORVHOLE.INI,Settings,Path", "C:\\WINDOWS\\orvhole.ini, Settings ,Path", true},
    {PLAN_DELETE_INI, "ORVHOLE.INI,Settings,Path", "ORVHOLE.INI,Settings,Other", false},
    {PLAN_DELETE_LOAD_RUN, "ORVHSTAT,ORVHSTAT.EXE", "\"ORVHSTAT\", orvhstat.exe", true},
    {PLAN_HOOKS, "ORVHHOOK.DLL,Remove", "C:\\ORVHOLE\\orvhhook.dll,Remove", true},
    {PLAN_SERVICES, "ORVHSvc", " orvhsvc ", true},
    {PLAN_PRINT_PROCESSORS, "ORVHPROC", "orvhproc", true},
    {PLAN_MONITORS, "ORVHOLE Port", "ORVHOLE Port 2", false},
    {PLAN_DIRECTORYS, "ORVHOLE", "orvhole\\", true},
};

TEST(PlanOperations, SubtractTakesOutWhatActsOnWhatStaysHoweverSpelled)
{
    for (const StayCase& c : kStayCases) {
        SCOPED_TRACE(std::string(CUninstallProfile::ListName(c.list)) + ": " + c.staying + " / " + c.planned);
        CUninstallProfile plan;
        plan.List(c.list) = {c.planned, "ORVHOTHER.UNRELATED"};
        CUninstallProfile stays;
        stays.List(c.list) = {c.staying};
        SubtractProfile(plan, stays);
        EXPECT_EQ(Join(plan.List(c.list)), c.kept ? "ORVHOTHER.UNRELATED"
                                                  : std::string(c.planned) + "|ORVHOTHER.UNRELATED");
        // The same reading answers for one entry alone.
        EXPECT_EQ(CStayingEntries(c.list, {c.staying}).Keeps(c.planned), c.kept);
    }
}

// Two printers of the maker, one picked: what the staying printer's profile
// names in its own spelling stays, the tree that holds its key stays whole.
TEST(PlanOperations, APrinterThatStaysKeepsItsItemsInTheOtherProfilesSpelling)
{
    TempFolder folder;
    const std::string path = folder.Write(
        "RDSCRIPT.unm",
        "[UnPrinterDrivers]\r\nORVHOLE 800,H8,1\r\nORVHOLE 900,H9,1\r\n"
        "[H8.Files]\r\nORVHSTAT.EXE = 2\r\nORVH800.DLL\r\n"
        "[H8.RegistryKeys]\r\nHKLM,\"SOFTWARE\\ORVHOLE\\Common\",\"\",1\r\nHKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\\800\",\"\",1\r\n"
        "[H9.Files]\r\nORVHSTAT.EXE\r\nORVH900.DLL\r\n"
        "[H9.RegistryKeys]\r\nHKLM,SOFTWARE\\ORVHOLE\\Common,,1\r\nHKLM,\"SOFTWARE\\ORVHOLE\\PRNSET\",\"\",1\r\n"
        "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET900\",\"\",1\r\n");
    CUninstallData data;
    ASSERT_EQ(LoadScript(data.profiles, path.c_str()), 1);
    ASSERT_EQ(BuildCandidates(data, false), 1);
    data.printers = {Printer("ORVHOLE 800 Stays", "ORVHOLE 800", 1), Printer("ORVHOLE 900 Goes", "ORVHOLE 900")};
    BuildPlan(data);
    EXPECT_EQ(data.keptCount, 1);
    EXPECT_EQ(Join(data.plan.Files), "ORVH900.DLL");
    EXPECT_EQ(Join(data.plan.RegistryKeys), "HKLM,\"SOFTWARE\\ORVHOLE\\PRNSET900\",\"\",1");
}

TEST(PlanOperations, FindProfileByNameCopiesOrClears)
{
    CUninstallData data;
    CUninstallProfile a;
    a.name = "Orvanta LP-100";
    a.Files = {"x"};
    data.profiles = {a};
    CUninstallProfile target;
    target.name = "stale";
    target.Files = {"stale"};
    EXPECT_EQ(FindProfileByName(data, target, "ORVANTA lp-100"), 1);
    EXPECT_EQ(target.name, "Orvanta LP-100");
    EXPECT_EQ(Join(target.Files), "x");
    EXPECT_EQ(FindProfileByName(data, target, "Orvanta LP"), 0);
    EXPECT_TRUE(target.name.empty());
    EXPECT_TRUE(target.Files.empty());
}

TEST(PlanOperations, AddRegistryEntryFormsAndRefusals)
{
    struct Case {
        HKEY root;
        const char* subKey;
        const char* value;
        int deltree;
        int result;
        const char* entry;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02", "", 1, 1, "HKLM,\"SOFTWARE\\ORVANTA\\OEM02\",\"\",1"},
        {HKEY_CLASSES_ROOT, "CLSID\\{x}", nullptr, 0, 1, "HKCR,\"CLSID\\{x}\",\"\",0"},
        {HKEY_CURRENT_USER, "Printers\\Settings", "LP100 office", 7, 1,
         "HKCU,\"Printers\\Settings\",\"LP100 office\",1"},
        {HKEY_USERS, ".DEFAULT\\Software", "v", 0, 1, "HKU,\".DEFAULT\\Software\",\"v\",0"},
        {HKEY_CURRENT_CONFIG, "System", "", 0, 0, nullptr},
        {HKEY_LOCAL_MACHINE, "", "v", 0, 0, nullptr},
        {HKEY_LOCAL_MACHINE, nullptr, "v", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        CUninstallProfile p;
        p.RegistryKeys = {"first"};
        EXPECT_EQ(AddRegistryEntry(p, c.root, c.subKey, c.value, c.deltree), c.result);
        if (c.entry) {
            ASSERT_EQ(p.RegistryKeys.size(), 2u);
            EXPECT_EQ(p.RegistryKeys[1], c.entry); // appended, not sorted
        } else {
            EXPECT_EQ(p.RegistryKeys.size(), 1u);
        }
    }
    // An entry that would not fit a text field is refused, not cut.
    CUninstallProfile p;
    const std::string fits(259 - std::string("HKLM,\"\",\"\",1").size(), 'k');
    EXPECT_EQ(AddRegistryEntry(p, HKEY_LOCAL_MACHINE, fits.c_str(), "", 1), 1);
    EXPECT_EQ(AddRegistryEntry(p, HKEY_LOCAL_MACHINE, (fits + "k").c_str(), "", 1), 0);
    EXPECT_EQ(p.RegistryKeys.size(), 1u);
}

TEST_F(PlanTest, FinalRemovalsOnlyWhenNoPrinterStays)
{
    CUninstallProfile target;
    data.keptCount = 1;
    AddFinalRemovals(data, target);
    EXPECT_TRUE(target.Files.empty());
    EXPECT_TRUE(target.RegistryKeys.empty());

    data.keptCount = 0;
    AddFinalRemovals(data, target);
    // Appended in order, not sorted: the masking program's profile, the
    // scripts by name, then the maker keys in their fixed order.
    EXPECT_EQ(target.RegistryKeys.size(), 5u);
    EXPECT_EQ(target.RegistryKeys[1], "HKLM,\"SOFTWARE\\ORVANTA\\OEM02\",\"\",1");
    EXPECT_EQ(target.RegistryKeys[4], "HKLM,\"SOFTWARE\\ORVANTA\",\"\",0");
    EXPECT_EQ(target.Files.front(), "veilor.ini");
    EXPECT_EQ(target.Files.back(), "RDSCRIPT.unm"); // "Veilor" is the last profile
}
