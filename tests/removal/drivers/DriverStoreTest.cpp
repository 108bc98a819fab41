// Step 14's driver store clean-up: OEM INF files (and their Windows 9x
// counterparts with the setup's "OEM Name" values), the driver subfolder,
// driver packages and the driver's data folder, for the recorded driver only
// while no printer that stays uses it, and never a file Windows owns.
#include "DriverTestWorld.h"

#include "removal/SystemOwned.h"
#include "scripts/SystemNames.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

using namespace drivertest;

namespace {

constexpr const char* RECORDED = "ORVANTA Store 880N";
constexpr const char* KEPT_DRIVER = "ORVANTA Store 660";
constexpr const char* OEM_NAME_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\SetupX\\INF\\OEM Name";
constexpr const char* COMPANY_RULE = "Windows' own file: its version resource names Microsoft";

std::string Inf(const std::string& printerName)
{
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n[Strings]\r\nPrinterName=\"" +
           printerName + "\"\r\n";
}

bool OemNameValue(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExA(key, path.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

class DriverStoreTest : public DriverWorldTest {
protected:
    std::string InfPath(const std::string& name) const { return WindowsDirectory() + "inf\\" + name; }
    std::string Inf9xPath(const std::string& name) const { return WindowsDirectory() + "inf\\other\\" + name; }
    std::string DataFolder(const std::string& driver) const
    {
        return testworld::TestWorld::CommonAppDataDirectory() + driver;
    }

    // A request for the recorded driver, with the kept driver's printer listed as staying.
    static DriverRequest Request(const std::vector<std::string>& actions)
    {
        DriverRequest request;
        request.actions = actions;
        request.recordedDriver = RECORDED;
        request.printers = {{"ORVANTA Store Printer", RECORDED, 0, 0, 1},
                            {"ORVANTA Store Office", KEPT_DRIVER, 1, 0, 0}};
        return request;
    }
};

struct InfCase {
    const char* file;
    const char* printerName; // nullptr: no [Strings] section
    bool readOnly;
    bool goes;
};

const InfCase kInfCases[] = {
    {"oem9101.inf", "ORVANTA Store 880N", false, true},
    {"oem9102.inf", "ORVANTA Store 880N PCL", true, true}, // read-only, contains the name
    {"oem9103.inf", "ORVANTA Store 880N,ORVANTA Store 660", false, false}, // also a kept printer's driver
    {"oem9104.inf", "orvanta store 880n", false, false},   // the name is compared with case
    {"oem9105.inf", "Quellon LaserBase 5", false, false},
    {"oem9106.inf", nullptr, false, false},
    {"oem9107.inf", "", false, false},
};

TEST_F(DriverStoreTest, OemInfFilesThatNameOnlyTheRecordedDriverGo)
{
    for (const InfCase& c : kInfCases) {
        const std::string content = c.printerName ? Inf(c.printerName) : "[Version]\r\nClass=Printer\r\n";
        ASSERT_TRUE(world.PutFile(InfPath(c.file), content)) << c.file;
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesA(InfPath(c.file).c_str(), FILE_ATTRIBUTE_READONLY));
        }
    }
    // A file that is no OEM INF file is never looked at.
    ASSERT_TRUE(world.PutFile(InfPath("orvanta9101.inf"), Inf(RECORDED)));

    const DriverResult result = RunHere(Request({"oem-inf"}));
    for (const InfCase& c : kInfCases) {
        EXPECT_EQ(!c.goes, FileExists(InfPath(c.file))) << c.file;
        if (c.goes) {
            EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "oem-inf", InfPath(c.file))) << c.file;
        }
    }
    EXPECT_EQ(RESULT_REFUSED, ResultOf(result, "oem-inf", InfPath("oem9103.inf")));
    EXPECT_TRUE(FileExists(InfPath("orvanta9101.inf")));
}

TEST_F(DriverStoreTest, NineXInfFilesGoWithTheirOemNameValues)
{
    const char* files[] = {"ORVANTAM9x____1.inf", "ORVANTAM9x____2.inf", "ORVANTAM9x____3.inf"};
    const char* names[] = {RECORDED, "ORVANTA Store 880N Fax", "Quellon LaserBase 5"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(world.PutFile(Inf9xPath(files[i]), Inf(names[i])));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, Inf9xPath(files[i]), "ORVANTA"));
    }
    const DriverResult result = RunHere(Request({"oem-inf-9x"}));
    // Every matching file, not only the first, with its value.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(FileExists(Inf9xPath(files[i]))) << files[i];
        EXPECT_FALSE(OemNameValue(Inf9xPath(files[i]))) << files[i];
    }
    EXPECT_TRUE(FileExists(Inf9xPath(files[2])));
    EXPECT_TRUE(OemNameValue(Inf9xPath(files[2])));
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "oem-inf", std::string("HKLM\\") + OEM_NAME_KEY + "\\" +
                                                              Inf9xPath(files[1])));
}

TEST_F(DriverStoreTest, NothingIsTouchedWithoutARecordedDriver)
{
    ASSERT_TRUE(world.PutFile(InfPath("oem9111.inf"), Inf(RECORDED)));
    ASSERT_TRUE(world.PutFile(DataFolder(RECORDED) + "\\settings.dat", "data"));
    DriverRequest request = Request({"oem-inf", "data-folder"});
    request.recordedDriver.clear();
    const DriverResult result = RunHere(request);
    EXPECT_TRUE(FileExists(InfPath("oem9111.inf")));
    EXPECT_TRUE(FileExists(DataFolder(RECORDED) + "\\settings.dat"));
    EXPECT_TRUE(result.outcomes.empty());
}

TEST_F(DriverStoreTest, ADriverThatAnInstalledPrinterUsesKeepsItsInfAndDataFolder)
{
    ASSERT_TRUE(world.PutFile(InfPath("oem9121.inf"), Inf(RECORDED)));
    ASSERT_TRUE(world.PutFile(DataFolder(RECORDED) + "\\settings.dat", "data"));
    // Kept by the printer list (a printer that stays), or only known to the
    // spooler (a printer on the driver that was never listed).
    for (bool inSpoolerOnly : {false, true}) {
        SCOPED_TRACE(inSpoolerOnly ? "printer listed by the spooler only" : "kept printer of the list");
        DriverRequest request = Request({"oem-inf", "data-folder"});
        if (inSpoolerOnly) {
            ASSERT_TRUE(world.InstallDriver(Driver(RECORDED)));
            ASSERT_TRUE(world.InstallPrinter(Printer("ORVANTA Store Unlisted", RECORDED)));
        } else {
            request.printers.push_back({"ORVANTA Store Kept", RECORDED, 1, 0, 0});
        }
        const DriverResult result = RunHere(request);
        EXPECT_TRUE(FileExists(InfPath("oem9121.inf")));
        EXPECT_TRUE(FileExists(DataFolder(RECORDED) + "\\settings.dat"));
        const CItemOutcome refused = result.For("oem-inf", RECORDED);
        EXPECT_EQ(RESULT_REFUSED, refused.result);
        EXPECT_EQ("in use by a kept printer", refused.detail);
        EXPECT_EQ(RESULT_REFUSED, ResultOf(result, "driver-data", RECORDED));
    }
}

TEST_F(DriverStoreTest, TheStepAsksTheSpoolerForItsPrintersOnce)
{
    // The OEM INF files and the data folder both need to know which printers
    // stay; nothing in the step deletes a printer, so one listing serves
    // both, whole or in slices.
    for (const std::string& action : {StepAction(STEP_FILES), SlicesAction(STEP_FILES)}) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(world.PutFile(InfPath("oem9131.inf"), Inf(RECORDED)));
        ASSERT_TRUE(world.PutFile(DataFolder(RECORDED) + "\\settings.dat", "data"));
        const DriverResult result = RunHere(Request({action}));
        EXPECT_EQ(1u, result.printerListings);
        EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "oem-inf", InfPath("oem9131.inf")));
        EXPECT_FALSE(FileExists(DataFolder(RECORDED) + "\\settings.dat"));
    }
}

TEST_F(DriverStoreTest, PrintersThatCannotBeListedKeepTheInfAndDataFolder)
{
    // Whether a printer still uses the driver is unknown when the spooler
    // does not answer (the probe's SPOOLOPS.dll; Wine's always answers).
    ASSERT_TRUE(world.PutFile(InfPath("oem9125.inf"), Inf(RECORDED)));
    ASSERT_TRUE(world.PutFile(DataFolder(RECORDED) + "\\settings.dat", "data"));
    const DriverResult result = RunInProbe(Request({"oem-inf", "data-folder"}), "", "enumprinters");
    ASSERT_TRUE(result.ran) << result.output;
    EXPECT_TRUE(FileExists(InfPath("oem9125.inf")));
    EXPECT_TRUE(FileExists(DataFolder(RECORDED) + "\\settings.dat"));
    EXPECT_EQ("printers could not be listed", result.For("oem-inf", RECORDED).detail);
    EXPECT_EQ("printers could not be listed", result.For("driver-data", RECORDED).detail);
}

TEST_F(DriverStoreTest, NoWindowsDirectoryMeansNoInfSearch)
{
    // Without the Windows directory a search would start at the drive root.
    ASSERT_TRUE(world.PutFile("C:\\inf\\oem9131.inf", Inf(RECORDED)));
    ASSERT_TRUE(world.PutFile("C:\\inf\\other\\ORVANTAM9x____9.inf", Inf(RECORDED)));
    DriverRequest request = Request({"oem-inf", "oem-inf-9x"});
    request.noWindowsDir = true;
    const DriverResult result = RunHere(request);
    EXPECT_TRUE(FileExists("C:\\inf\\oem9131.inf"));
    EXPECT_TRUE(FileExists("C:\\inf\\other\\ORVANTAM9x____9.inf"));
    ASSERT_EQ(2u, result.Of("oem-inf").size());
    EXPECT_EQ("no Windows directory", result.Of("oem-inf")[0].detail);
}

TEST_F(DriverStoreTest, DataFolderLosesItsFilesAndGoesWhenEmpty)
{
    const std::string flat = DataFolder(RECORDED);
    ASSERT_TRUE(world.PutFile(flat + "\\settings.dat", "data"));
    ASSERT_TRUE(world.PutFile(flat + "\\status.ini", "[Status]\r\n"));
    DriverResult result = RunHere(Request({"data-folder"}));
    EXPECT_FALSE(FolderExists(flat));
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver-data", flat + "\\settings.dat"));
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver-data", flat));

    // Sub-folders are not entered, so the folder stays with them.
    ASSERT_TRUE(world.PutFile(flat + "\\settings.dat", "data"));
    ASSERT_TRUE(world.PutFile(flat + "\\cache\\page.bin", "page"));
    result = RunHere(Request({"data-folder"}));
    EXPECT_FALSE(FileExists(flat + "\\settings.dat"));
    EXPECT_TRUE(FileExists(flat + "\\cache\\page.bin"));
    EXPECT_EQ(RESULT_FAILED, ResultOf(result, "driver-data", flat));
}

TEST_F(DriverStoreTest, ADriverNameThatIsNoFolderNameMakesNoPath)
{
    // ".." would make the data folder the drive root; the others leave the
    // application data folder too.
    ASSERT_TRUE(world.PutFile("C:\\orvanta-root-9141.dat", "root"));
    ASSERT_TRUE(world.PutFile(testworld::TestWorld::CommonAppDataDirectory() + "orvanta-appdata-9141.dat", "data"));
    for (const char* name : {"..", ".", "..\\..", "C:\\", "ORVANTA/..", "D:stream"}) {
        SCOPED_TRACE(name);
        DriverRequest request = Request({"data-folder"});
        request.recordedDriver = name;
        const DriverResult result = RunHere(request);
        const CItemOutcome refused = result.For("driver-data", name);
        EXPECT_EQ(RESULT_REFUSED, refused.result);
        EXPECT_EQ("not a plain folder name", refused.detail);
        EXPECT_EQ(1u, result.outcomes.size());
    }
    EXPECT_TRUE(FileExists("C:\\orvanta-root-9141.dat"));
    EXPECT_TRUE(FileExists(testworld::TestWorld::CommonAppDataDirectory() + "orvanta-appdata-9141.dat"));
}

TEST_F(DriverStoreTest, ADataFolderPathThatDoesNotFitIsSkipped)
{
    const std::string longName(250, 'O');
    DriverRequest request = Request({"data-folder"});
    request.recordedDriver = longName;
    const DriverResult result = RunHere(request);
    ASSERT_EQ(1u, result.outcomes.size());
    EXPECT_EQ(RESULT_REFUSED, result.outcomes[0].result);
    EXPECT_EQ("path does not fit", result.outcomes[0].detail);
}

struct SubfolderCase {
    const char* label;
    std::string path;     // the driver subfolder path handed over
    bool below;           // strictly below the driver directory
};

TEST_F(DriverStoreTest, DriverSubfolderGoesOnlyStrictlyBelowTheDriverDirectory)
{
    const std::string driverDir = testworld::TestWorld::DriverDirectory();
    ASSERT_FALSE(driverDir.empty());
    const std::string windowsSub = WindowsDirectory() + "ORVSUB9151";
    ASSERT_TRUE(world.MakeDirectory(windowsSub));
    ASSERT_TRUE(world.MakeDirectory(driverDir + "ORVSUB9152"));
    ASSERT_TRUE(SetFileAttributesA((driverDir + "ORVSUB9152").c_str(), FILE_ATTRIBUTE_READONLY));

    const SubfolderCase cases[] = {
        {"the driver directory itself", driverDir, false},
        {"outside", windowsSub + "\\", false},
        {"a dot-dot component", driverDir + "..\\..\\ORVSUB9151\\", false},
        {"dot-dot inside", driverDir + "ORVSUB9152\\..\\", false},
        {"another drive form", "C:ORVSUB9152\\", false},
        {"empty", "", false},
        {"read-only and empty, below", driverDir + "ORVSUB9152\\", true},
    };
    for (const SubfolderCase& c : cases) {
        SCOPED_TRACE(c.label);
        DriverRequest request;
        request.actions = {"subfolder"};
        request.subfolder = c.path;
        const DriverResult result = RunHere(request);
        if (c.path.empty()) {
            EXPECT_TRUE(result.outcomes.empty());
        } else if (!c.below) {
            ASSERT_EQ(1u, result.outcomes.size());
            EXPECT_EQ(RESULT_REFUSED, result.outcomes[0].result);
            EXPECT_EQ("not below the driver directory", result.outcomes[0].detail);
        } else {
            EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver-subfolder", driverDir + "ORVSUB9152"));
        }
        EXPECT_TRUE(FolderExists(driverDir));
        EXPECT_TRUE(FolderExists(windowsSub));
    }
    EXPECT_FALSE(FolderExists(driverDir + "ORVSUB9152"));
}

TEST_F(DriverStoreTest, ADriverSubfolderWithFilesStays)
{
    const std::string driverDir = testworld::TestWorld::DriverDirectory();
    ASSERT_TRUE(world.PutFile(driverDir + "ORVSUB9161\\ORV.DAT", "data"));
    DriverRequest request;
    request.actions = {"subfolder"};
    request.subfolder = driverDir + "ORVSUB9161\\";
    const DriverResult result = RunHere(request);
    EXPECT_TRUE(FileExists(driverDir + "ORVSUB9161\\ORV.DAT"));
    EXPECT_EQ(RESULT_FAILED, ResultOf(result, "driver-subfolder", driverDir + "ORVSUB9161"));
    request.subfolder = driverDir + "ORVSUB9169\\";
    EXPECT_EQ(RESULT_ABSENT, ResultOf(RunHere(request), "driver-subfolder", driverDir + "ORVSUB9169"));
}

TEST_F(DriverStoreTest, DriverPackagesNeedTheSpoolerFunctionWineLacks)
{
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    const std::string repository = std::string(system) + "\\DriverStore\\FileRepository\\";
    const std::string inf = repository + "prndrv64.inf_amd64_9171\\PRNDRV64.INF";
    ASSERT_TRUE(world.PutFile(inf, Inf(RECORDED)));
    ASSERT_TRUE(world.PutFile(repository + "otherdrv.inf_amd64_9171\\OTHERDRV.INF", Inf("Quellon")));

    const DriverResult result = RunHere(Request({"packages"}));
    ASSERT_EQ(6, result.majorVersion);
    // Wine 8's winspool.drv has no DeletePrinterDriverPackageA: the package
    // is named and left.
    ASSERT_EQ(1u, result.Of("driver-package").size());
    const CItemOutcome package = result.Of("driver-package")[0];
    EXPECT_TRUE(EqualNoCase(package.item, inf)) << package.item;
    EXPECT_EQ(RESULT_FAILED, package.result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), package.error);
    EXPECT_TRUE(FileExists(inf));
}

// Windows' own file among what the recorded driver left is refused with its
// rule, whatever folder it lies in. Wine's libraries name Microsoft in their
// version resource, so a copy of one in the driver's data folder is Windows'
// own for real; a file named as one Windows ships is too. The folder then
// stays with them.
TEST_F(DriverStoreTest, WindowsOwnFilesInTheDataFolderStayWithTheirRule)
{
    char system[MAX_PATH] = {};
    ASSERT_NE(0u, GetSystemDirectoryA(system, sizeof system));
    std::ifstream in(std::string(system) + "\\localui.dll", std::ios::binary);
    std::ostringstream library;
    library << in.rdbuf();
    ASSERT_FALSE(library.str().empty());

    const std::string flat = DataFolder(RECORDED);
    ASSERT_TRUE(world.PutFile(flat + "\\ORVHELP.DLL", library.str()));
    ASSERT_TRUE(world.PutFile(flat + "\\spoolsv.exe", "not a program"));
    ASSERT_TRUE(world.PutFile(flat + "\\settings.dat", "data"));

    const DriverResult result = RunHere(Request({"data-folder"}));
    EXPECT_TRUE(FileExists(flat + "\\ORVHELP.DLL"));
    EXPECT_TRUE(FileExists(flat + "\\spoolsv.exe"));
    EXPECT_FALSE(FileExists(flat + "\\settings.dat"));
    const CItemOutcome copy = result.For("driver-data", flat + "\\ORVHELP.DLL");
    EXPECT_EQ(RESULT_REFUSED, copy.result);
    EXPECT_EQ(COMPANY_RULE, copy.detail);
    const CItemOutcome named = result.For("driver-data", flat + "\\spoolsv.exe");
    EXPECT_EQ(RESULT_REFUSED, named.result);
    EXPECT_EQ(RULE_WINDOWS_FILE_NAME, named.detail);
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "driver-data", flat + "\\settings.dat"));
    EXPECT_TRUE(FolderExists(flat));
    EXPECT_EQ(RESULT_FAILED, ResultOf(result, "driver-data", flat));
}

// An INF file has no version resource: what makes one Windows' own is the
// system's file protection or TrustedInstaller as its owner, which Wine never
// gives. The seam of removal/SystemOwned.h answers them for chosen files.
bool EndsWithNoCase(const char* text, const char* end)
{
    const std::size_t a = lstrlenA(text), b = lstrlenA(end);
    return a >= b && lstrcmpiA(text + a - b, end) == 0;
}

bool ProtectedInf(const char* path)
{
    return EndsWithNoCase(path, "\\oem9181.inf") || EndsWithNoCase(path, "\\ORVANTAM9x____81.inf");
}

bool InstallerInf(const char* path)
{
    return EndsWithNoCase(path, "\\oem9182.inf");
}

struct SignalsForTest {
    CProtectionSignals signals;
    SignalsForTest()
    {
        signals.fileProtected = ProtectedInf;
        signals.fileOwnedByInstaller = InstallerInf;
        SetProtectionSignalsForTest(&signals);
    }
    ~SignalsForTest() { SetProtectionSignalsForTest(nullptr); }
};

TEST_F(DriverStoreTest, OemInfFilesWindowsProtectsStayWithTheirRuleAndAttributes)
{
    for (const char* name : {"oem9181.inf", "oem9182.inf", "oem9183.inf"})
        ASSERT_TRUE(world.PutFile(InfPath(name), Inf(RECORDED))) << name;
    ASSERT_TRUE(SetFileAttributesA(InfPath("oem9181.inf").c_str(), FILE_ATTRIBUTE_READONLY));
    const DWORD attributes = GetFileAttributesA(InfPath("oem9181.inf").c_str());
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);

    DriverResult result;
    {
        SignalsForTest signals;
        result = RunHere(Request({"oem-inf"}));
    }
    ASSERT_EQ(6, result.majorVersion) << "both signals are asked on Vista and later";
    EXPECT_TRUE(FileExists(InfPath("oem9181.inf")));
    EXPECT_TRUE(FileExists(InfPath("oem9182.inf")));
    EXPECT_FALSE(FileExists(InfPath("oem9183.inf")));
    EXPECT_EQ(attributes, GetFileAttributesA(InfPath("oem9181.inf").c_str()))
        << "a refused file keeps its attributes";
    const CItemOutcome protectedInf = result.For("oem-inf", InfPath("oem9181.inf"));
    EXPECT_EQ(RESULT_REFUSED, protectedInf.result);
    EXPECT_EQ("Windows' own file: protected by the system", protectedInf.detail);
    const CItemOutcome installerInf = result.For("oem-inf", InfPath("oem9182.inf"));
    EXPECT_EQ(RESULT_REFUSED, installerInf.result);
    EXPECT_EQ("Windows' own file: owned by TrustedInstaller", installerInf.detail);
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "oem-inf", InfPath("oem9183.inf")));
}

TEST_F(DriverStoreTest, AProtectedNineXInfFileKeepsItsOemNameValue)
{
    const std::string protectedInf = Inf9xPath("ORVANTAM9x____81.inf");
    const std::string makerInf = Inf9xPath("ORVANTAM9x____82.inf");
    for (const std::string& path : {protectedInf, makerInf}) {
        ASSERT_TRUE(world.PutFile(path, Inf(RECORDED)));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, path, "ORVANTA"));
    }
    DriverResult result;
    {
        SignalsForTest signals;
        result = RunHere(Request({"oem-inf-9x"}));
    }
    EXPECT_TRUE(FileExists(protectedInf));
    EXPECT_TRUE(OemNameValue(protectedInf));
    const CItemOutcome refused = result.For("oem-inf", protectedInf);
    EXPECT_EQ(RESULT_REFUSED, refused.result);
    EXPECT_EQ("Windows' own file: protected by the system", refused.detail);
    EXPECT_EQ(-1, ResultOf(result, "oem-inf", std::string("HKLM\\") + OEM_NAME_KEY + "\\" + protectedInf));
    EXPECT_FALSE(FileExists(makerInf));
    EXPECT_FALSE(OemNameValue(makerInf));
}

} // namespace
