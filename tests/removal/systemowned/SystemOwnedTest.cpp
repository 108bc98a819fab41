// What Windows owns, asked of Wine's real machine, and the executors that ask
// before they act: Wine's own libraries name Microsoft in their version
// resource, so their copies are never deleted or scheduled; the registry step
// refuses Windows' structure, start-up values and the keys of Windows'
// services; services, monitors and print processors of Windows stay; OEM
// folders inside the Windows directory are neither searched nor emptied; the
// groups Windows creates stay; INI entries edit text INI files only. Beside
// each, the maker's own item of the same kind goes as before.
#include "removal/FileRemoval.h"
#include "removal/DeferredDeletion.h"
#include "removal/IniEntryRemoval.h"
#include "removal/MonitorRemoval.h"
#include "removal/PrintProcessorRemoval.h"
#include "removal/RegistryRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
#include "removal/ServiceRemoval.h"
#include "removal/ShortcutRemoval.h"
#include "removal/SystemOwned.h"
#include "scripts/SystemNames.h"

#include "FilesTestSupport.h"
#include "StepSlices.h"

#include <cstring>

#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace filestest;
using testworld::Place;

namespace {

const char kCompanyRule[] = "Windows' own file: its version resource names Microsoft";

std::string SystemDir()
{
    return testworld::TestWorld::PlacePath(Place::SystemDir);
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool KeyExists(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(HKEY root, const std::string& subKey, const char* value)
{
    return RegGetValueA(root, subKey.c_str(), value, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool ServiceExists(const char* name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_CONFIG);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

class SystemOwnedTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        // The journal puts back what the removal took, Windows' own files
        // included, when a rule does not hold.
        for (const char* name : {"localui.dll", "compstui.dll"})
            ASSERT_TRUE(world.ExpectFile(SystemDir() + name)) << Error();
    }

    // Expects one outcome of kind and item with the result and, for a
    // refusal, a rule that begins with rulePrefix.
    void ExpectOutcome(const char* kind, const std::string& item, int result, const std::string& rulePrefix = "")
    {
        const CItemOutcome* outcome = OutcomeFor(*context, kind, item);
        ASSERT_NE(outcome, nullptr) << kind << " " << item << "\n" << Describe(*context);
        EXPECT_EQ(outcome->result, result) << item << ": " << outcome->detail;
        EXPECT_EQ(outcome->detail.substr(0, rulePrefix.size()), rulePrefix) << item;
    }
};

TEST_F(SystemOwnedTest, WinesOwnLibrariesNameMicrosoftAndTheMakersFilesDoNot)
{
    for (const char* name : {"kernel32.dll", "localspl.dll", "localui.dll", "winspool.drv", "user32.dll"})
        EXPECT_EQ(SystemOwnedFileRule(context->platform, (SystemDir() + name).c_str()), kCompanyRule) << name;
    const std::string processors = testworld::TestWorld::DriverDirectory();
    // The maker's stand-in driver (no version resource) and a text file.
    const std::string maker = "C:\\ORVSYS\\ORVDRV02.DLL";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", maker)) << Error();
    ASSERT_TRUE(world.PutFile("C:\\ORVSYS\\ORV880N.PPD", "*PPD-Adobe: \"4.3\"\r\n")) << Error();
    EXPECT_EQ(SystemOwnedFileRule(context->platform, maker.c_str()), "");
    EXPECT_EQ(SystemOwnedFileRule(context->platform, "C:\\ORVSYS\\ORV880N.PPD"), "");
    EXPECT_EQ(SystemOwnedFileRule(context->platform, "C:\\ORVSYS\\NOTTHERE.DLL"), "");
    // The rule reads what the file holds, not its name: a Windows library
    // under a data file's name still names Microsoft, and a text that only
    // begins as an image does ("MZ") names no one.
    ASSERT_TRUE(world.PutFile("C:\\ORVSYS\\ORVCOPY.DAT", Bytes(SystemDir() + "localui.dll"))) << Error();
    ASSERT_TRUE(world.PutFile("C:\\ORVSYS\\ORVMZ.TXT", "MZ is not an image\r\n")) << Error();
    EXPECT_EQ(SystemOwnedFileRule(context->platform, "C:\\ORVSYS\\ORVCOPY.DAT"), kCompanyRule);
    EXPECT_EQ(SystemOwnedFileRule(context->platform, "C:\\ORVSYS\\ORVMZ.TXT"), "");
}

TEST_F(SystemOwnedTest, ACopyOfAWindowsLibraryIsNeitherDeletedNorScheduledWhenInUse)
{
    const std::string copy = "C:\\ORVSYS\\LOCALUI.DLL";
    const std::string locked = "C:\\ORVSYS\\LOCALSPL.DLL";
    ASSERT_TRUE(world.PutFile(copy, Bytes(SystemDir() + "localui.dll"))) << Error();
    ASSERT_TRUE(world.PutFile(locked, Bytes(SystemDir() + "localspl.dll"))) << Error();
    // In use as a loaded library is: open for reading, shared for reading,
    // so that it cannot be deleted now.
    HANDLE inUse = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{inUse};
    ASSERT_FALSE(DeleteFileA(locked.c_str()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const std::string maker = "C:\\ORVSYS\\ORVDRV02.DLL";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", maker)) << Error();

    EXPECT_EQ(DeleteOrDefer(*context, copy.c_str()), DELETE_FAILED);
    EXPECT_EQ(DeleteOrDefer(*context, locked.c_str()), DELETE_FAILED);
    EXPECT_EQ(DeleteOrDefer(*context, maker.c_str()), DELETE_DONE);

    EXPECT_TRUE(FileThere(copy));
    EXPECT_TRUE(FileThere(locked));
    EXPECT_FALSE(DeletionPending(locked)) << "a Windows file was scheduled for the next start";
    EXPECT_FALSE(FileThere(maker));
    ExpectOutcome("file", copy, RESULT_REFUSED, kCompanyRule);
    ExpectOutcome("file", locked, RESULT_REFUSED, kCompanyRule);
    ExpectOutcome("file", maker, RESULT_REMOVED);
}

TEST_F(SystemOwnedTest, TheFilesStepKeepsWindowsOwnCopiesAndTheirAttributes)
{
    const std::string windowsFile = SystemDir() + "localui.dll";
    const std::string makerFile = SystemDir() + "ORVSYS20.DLL";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", makerFile)) << Error();
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", testworld::TestWorld::DriverDirectory() + "3\\ORVSYS20.DLL"))
        << Error();
    const DWORD attributes = GetFileAttributesA(windowsFile.c_str());
    data.plan.Files = {"localui.dll", "ORVSYS20.DLL"};

    RemoveFiles(*context);

    EXPECT_TRUE(FileThere(windowsFile));
    EXPECT_EQ(GetFileAttributesA(windowsFile.c_str()), attributes);
    EXPECT_FALSE(FileThere(makerFile));
    EXPECT_FALSE(FileThere(testworld::TestWorld::DriverDirectory() + "3\\ORVSYS20.DLL"));
    ExpectOutcome("file", windowsFile, RESULT_REFUSED, kCompanyRule);
    EXPECT_EQ(data.restartNeeded, 0);
}

TEST_F(SystemOwnedTest, AnOemFolderInsideTheWindowsDirectoryIsNeitherSearchedNorEmptied)
{
    // The value names a monitor library in the system directory: its folder
    // is the system directory.
    const std::string empty = SystemDir() + "ORVSYSEMPTY";
    ASSERT_TRUE(world.MakeDirectory(empty)) << Error();
    const std::string makerOem = "C:\\ORVSYSOEM\\Sub\\";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", makerOem + "ORVSYS30.DLL")) << Error();
    data.plan.OEMPaths = {SystemDir() + "localspl.dll", "C:\\ORVSYSOEM\\"};
    data.plan.Files = {"ORVSYS30.DLL"};

    RemoveFiles(*context);

    EXPECT_TRUE(FolderThere(empty)) << "an empty folder of the system directory was removed";
    EXPECT_FALSE(FileThere(makerOem + "ORVSYS30.DLL"));
    ExpectOutcome("folder", SystemDir() + "localspl.dll", RESULT_REFUSED, "inside the Windows directory");
}

TEST_F(SystemOwnedTest, FoldersOfWindowsAndTheShellAreRefusedAndTheMakersAreNot)
{
    const std::string windows = testworld::TestWorld::PlacePath(Place::WindowsDir);
    const std::string programFiles = testworld::TestWorld::ShellFolder(CSIDL_PROGRAM_FILES);
    const std::string profile = testworld::TestWorld::ShellFolder(CSIDL_PROFILE);
    const std::string programs = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
    const std::string appData = testworld::TestWorld::ShellFolder(CSIDL_COMMON_APPDATA);
    ASSERT_FALSE(programFiles.empty());
    const std::string users = profile.substr(0, profile.find_last_of('\\', profile.size() - 2) + 1);
    struct Case {
        std::string folder;
        const char* rulePrefix; // nullptr: the maker's
    };
    const Case cases[] = {
        {windows, "the Windows directory"},
        {windows.substr(0, windows.size() - 1), "the Windows directory"},
        {SystemDir(), "inside the Windows directory"},
        {SystemDir() + "spool\\PRINTERS\\", "inside the Windows directory"},
        {programFiles, "shell folder"},
        {appData, "shell folder"},
        {profile, "shell folder"},
        {users, "shell folder"},
        {programs, "shell folder"},
        {programFiles + "ORVANTA\\", nullptr},
        {appData + "ORVANTA\\", nullptr},
        {"C:\\ORVSYSOEM\\", nullptr},
    };
    for (const Case& c : cases) {
        const std::string rule = SystemOwnedFolderRule(c.folder.c_str());
        if (c.rulePrefix)
            EXPECT_EQ(rule.substr(0, std::strlen(c.rulePrefix)), c.rulePrefix) << c.folder << ": " << rule;
        else
            EXPECT_EQ(rule, "") << c.folder;
    }
}

// A script's registry entries naming Windows' structure beside the maker's
// keys below it. A control set of its own holds the structure, so that
// nothing the machine needs is at stake when a rule fails.
struct RegistryCase {
    std::string entry;
    int result;
    const char* rule;
};

const std::string kSet = "SYSTEM\\ControlSet009";
const std::string kVersion3 = kSet + "\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
const std::string kSessionManager = kSet + "\\Control\\Session Manager";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVSYS Pixora";
const std::string kMakerClass = "CLSID\\{0F0E0D0C-0000-0000-0000-00000000ABCD}";
const std::string kOneComponent = "ORVSYS.OneComponent";

class SystemOwnedRegistryTest : public SystemOwnedTest {
protected:
    // Puts the keys and values in and returns the entries with what each
    // must come to.
    std::vector<RegistryCase> PutRegistryWorld()
    {
        EXPECT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, kVersion3 + "\\ORVSYS 880N\\Sub")) << Error();
        EXPECT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kSessionManager, "BootExecute", "autocheck"))
            << Error();
        EXPECT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kSessionManager, "OrvSys", "maker")) << Error();
        EXPECT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, kUninstall)) << Error();
        EXPECT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, kMakerClass + "\\InprocServer32")) << Error();
        EXPECT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, kOneComponent)) << Error();
        EXPECT_TRUE(world.CreateRegistryKey(HKEY_CURRENT_USER, "Printers\\ORVSYS Printer")) << Error();
        EXPECT_TRUE(world.CreateRegistryKey(HKEY_CURRENT_USER, "Printers\\DevModes2")) << Error();
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\BITS"));
        return {
            {"HKLM,\"" + kSet + "\",\"\",1", RESULT_REFUSED, RULE_WINDOWS_KEY},
            {"HKLM,\"" + kSet + "\\Control\\Print\\Environments\",\"\",1", RESULT_REFUSED, RULE_WINDOWS_KEY},
            {"HKLM,\"" + kVersion3 + "\",\"\",1", RESULT_REFUSED, RULE_WINDOWS_KEY},
            {"HKLM,\"" + kVersion3 + "\\ORVSYS 880N\",\"\",1", RESULT_REMOVED, ""},
            {"HKLM,\"" + kSessionManager + "\",\"BootExecute\",0", RESULT_REFUSED, RULE_STARTUP_VALUE},
            // Every value of Windows' own key is Windows' own, whatever its name.
            {"HKLM,\"" + kSessionManager + "\",\"OrvSys\",0", RESULT_REFUSED, RULE_WINDOWS_VALUE},
            {"HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\",\"\",1", RESULT_REFUSED,
             RULE_WINDOWS_KEY},
            {"HKLM,\"" + kUninstall + "\",\"\",1", RESULT_REMOVED, ""},
            // The maker's own class directly below HKCR.
            {"HKCR,\"" + kOneComponent + "\",\"\",0", RESULT_REMOVED, ""},
            {"HKCR,\"" + kMakerClass + "\",\"\",1", RESULT_REMOVED, ""},
            {"HKCU,\"Printers\\DevModes2\",\"\",1", RESULT_REFUSED, RULE_WINDOWS_KEY},
            {"HKCU,\"Printers\\ORVSYS Printer\",\"\",0", RESULT_REMOVED, ""},
            {"HKLM,\"SYSTEM\\CurrentControlSet\\Services\\BITS\",\"\",1", RESULT_REFUSED,
             "key of a service Windows owns"},
        };
    }

    // The outcomes the cases name, and what is left of the keys and values.
    void ExpectRegistryOutcomes(const std::vector<RegistryCase>& cases)
    {
        for (const RegistryCase& c : cases)
            ExpectOutcome("registry", c.entry, c.result, c.rule);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kVersion3));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVersion3 + "\\ORVSYS 880N"));
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kSessionManager, "BootExecute"));
        EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kSessionManager, "OrvSys"));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstall));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kOneComponent));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kMakerClass));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Printers\\DevModes2"));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Printers\\ORVSYS Printer"));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\BITS"));
    }
};

TEST_F(SystemOwnedRegistryTest, RegistryEntriesKeepWindowsStructureAndTakeTheMakersKeysBelowIt)
{
    const std::vector<RegistryCase> cases = PutRegistryWorld();
    for (const RegistryCase& c : cases)
        data.plan.RegistryKeys.push_back(c.entry);

    RemoveRegistryEntries(*context);

    ExpectRegistryOutcomes(cases);
}

// The removal view takes the registry step in slices (RunStepSlice) to keep
// answering: slices of one entry each meet the same rules and leave the
// same machine and the same outcomes, in the same order, as the whole step.
TEST_F(SystemOwnedRegistryTest, TheRegistryStepInSlicesRefusesWhatTheWholeStepRefuses)
{
    const std::vector<RegistryCase> cases = PutRegistryWorld();
    for (const RegistryCase& c : cases)
        data.plan.RegistryKeys.push_back(c.entry);
    RunStepExecutors(*context, STEP_REGISTRY);
    ExpectRegistryOutcomes(cases);
    const std::vector<CItemOutcome> whole = context->OutcomesOf("registry");

    ASSERT_EQ(PutRegistryWorld().size(), cases.size());
    data.plan.RegistryKeys.clear();
    for (const RegistryCase& c : cases)
        data.plan.RegistryKeys.push_back(c.entry);
    NewContext();
    // The step's place in its list is the entries it took; once it is done
    // it took them all.
    const int slices = testworld::SlicesTakingOneItem(
        *context, 15, [&](bool done) { return done ? cases.size() : context->sliceNext; });
    EXPECT_EQ(slices, static_cast<int>(cases.size())) << "one entry a slice";
    ExpectRegistryOutcomes(cases);
    const std::vector<CItemOutcome> sliced = context->OutcomesOf("registry");
    ASSERT_EQ(sliced.size(), whole.size()) << Describe(*context, "registry");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(sliced[i].item, whole[i].item) << i;
        EXPECT_EQ(sliced[i].result, whole[i].result) << sliced[i].item;
        EXPECT_EQ(sliced[i].detail, whole[i].detail) << sliced[i].item;
    }
}

TEST_F(SystemOwnedTest, ServicesOfWindowsStayAndTheMakersServiceGoes)
{
    ASSERT_TRUE(world.InstallService("OrvSysStatus", "C:\\ORVSYS\\ORVSTAT.EXE")) << Error();
    // A service whose image file is one of Wine's libraries.
    ASSERT_TRUE(world.InstallService("OrvSysImage", SystemDir() + "localui.dll")) << Error();
    data.plan.Services = {"OrvSysImage", "OrvSysStatus", "BITS", "RpcSs", "Spooler"};

    RemoveServices(*context);

    EXPECT_TRUE(ServiceExists("Spooler"));
    EXPECT_TRUE(ServiceExists("RpcSs"));
    EXPECT_TRUE(ServiceExists("BITS"));
    EXPECT_TRUE(ServiceExists("OrvSysImage"));
    ExpectOutcome("service", "Spooler", RESULT_REFUSED, RULE_SPOOLER_SERVICE);
    ExpectOutcome("service", "RpcSs", RESULT_REFUSED, RULE_SPOOLER_SERVICE);
    ExpectOutcome("service", "BITS", RESULT_REFUSED, "hosted in svchost");
    ExpectOutcome("service", "OrvSysImage", RESULT_REFUSED, "image file " + SystemDir() + "localui.dll is Windows' own");
    const CItemOutcome* maker = OutcomeFor(*context, "service", "OrvSysStatus");
    ASSERT_NE(maker, nullptr);
    EXPECT_TRUE(maker->result == RESULT_REMOVED || maker->result == RESULT_DEFERRED) << Describe(*context);
}

TEST_F(SystemOwnedTest, MonitorsAndPrintProcessorsOfWindowsKeepTheirKeys)
{
    const std::string monitors = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
    const std::string processors =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors\\";
    // A monitor entry whose library is Wine's own local monitor.
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, monitors + "ORVSYS Local", "Driver", "localspl.dll"))
        << Error();
    ASSERT_TRUE(world.InstallMonitor("ORVSYS Port", "ORVSYSMN.DLL")) << Error();
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, processors + "wineps"));
    data.plan.Monitors = {"Local Port", "ORVSYS Local", "ORVSYS Port"};
    data.plan.PrintProcessors = {"wineps"};

    RemoveMonitors(*context, nullptr);
    RemovePrintProcessors(*context, nullptr);

    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, monitors + "Local Port"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, monitors + "ORVSYS Local"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, monitors + "ORVSYS Port"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, processors + "wineps"));
    ExpectOutcome("monitor", "Windows x64\\Local Port", RESULT_REFUSED, RULE_WINDOWS_MONITOR);
    ExpectOutcome("monitor", "Windows x64\\ORVSYS Local", RESULT_REFUSED, "library localspl.dll is Windows' own");
    ExpectOutcome("monitor", "Windows x64\\ORVSYS Port", RESULT_REMOVED);
    ExpectOutcome("print-processor", "Windows x64\\wineps", RESULT_REFUSED, "library wineps.drv is Windows' own");
}

// A processor whose library is one of Wine's own found only in the system
// directory (not in a print processor folder): the library is looked up
// there too, and the processor keeps its key.
TEST_F(SystemOwnedTest, APrintProcessorOnALibraryOfTheSystemDirectoryKeepsItsKey)
{
    const std::string processors =
        "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Print Processors\\";
    char folder[MAX_PATH] = {};
    DWORD needed = 0;
    ASSERT_TRUE(GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder,
                                            &needed));
    ASSERT_FALSE(FileThere(std::string(folder) + "\\localui.dll")) << "the library must be in the system directory only";
    ASSERT_TRUE(FileThere(SystemDir() + "localui.dll"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, processors + "ORVSYS SysProc", "Driver", "localui.dll"))
        << Error();
    data.plan.PrintProcessors = {"ORVSYS SysProc"};

    RemovePrintProcessors(*context, nullptr);

    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, processors + "ORVSYS SysProc"));
    ExpectOutcome("print-processor", "Windows x64\\ORVSYS SysProc", RESULT_REFUSED,
                  "library localui.dll is Windows' own");
}

// Windows' groups named as the file system reads their folders: every
// spelling is refused and the folder stays.
TEST_F(SystemOwnedTest, GroupsWindowsCreatesStayInEverySpellingOfTheirFolder)
{
    const std::string programs = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    for (const char* group : {"StartUp", "Administrative Tools", "Accessories\\System Tools"})
        ASSERT_TRUE(world.MakeDirectory(programs + group)) << Error();
    std::vector<std::string> spellings = {"StartUp.", "Startup . ", "Administrative Tools.",
                                          "\"Administrative Tools \"", "Accessories\\\\System Tools",
                                          "Accessories//System Tools.", "Accessories. \\System Tools\\"};
    // The folders by their short names, which the file system finds too.
    for (const char* group : {"Administrative Tools", "Accessories\\System Tools"}) {
        char shortPath[MAX_PATH] = {};
        const DWORD length = GetShortPathNameA((programs + group).c_str(), shortPath, sizeof shortPath);
        ASSERT_TRUE(length > 0 && length < sizeof shortPath) << group;
        char shortPrograms[MAX_PATH] = {};
        ASSERT_NE(GetShortPathNameA(programs.c_str(), shortPrograms, sizeof shortPrograms), 0u);
        const std::string relative = std::string(shortPath).substr(std::strlen(shortPrograms));
        ASSERT_NE(relative, group) << "no short name differs from the long one";
        spellings.push_back(relative);
    }
    for (const std::string& spelling : spellings)
        data.plan.Shortcuts.push_back(spelling);

    RemoveShortcuts(*context);

    for (const char* group : {"StartUp", "Administrative Tools", "Accessories\\System Tools"})
        EXPECT_TRUE(FolderThere(programs + group)) << group;
    for (const std::string& spelling : spellings)
        ExpectOutcome("group", spelling, RESULT_REFUSED, RULE_WINDOWS_GROUP);
}

TEST_F(SystemOwnedTest, GroupsWindowsCreatesStayAndTheMakersEmptyGroupGoes)
{
    const std::string programs = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    ASSERT_TRUE(world.MakeDirectory(programs + "Administrative Tools")) << Error();
    ASSERT_TRUE(world.MakeDirectory(programs + "ORVSYS Pixora")) << Error();
    data.plan.Shortcuts = {"\"Administrative Tools\"", "ORVSYS Pixora", "Startup"};

    RemoveShortcuts(*context);

    EXPECT_TRUE(FolderThere(programs + "Administrative Tools"));
    EXPECT_FALSE(FolderThere(programs + "ORVSYS Pixora"));
    ExpectOutcome("group", "\"Administrative Tools\"", RESULT_REFUSED, RULE_WINDOWS_GROUP);
    ExpectOutcome("group", "Startup", RESULT_REFUSED, RULE_WINDOWS_GROUP);
    ExpectOutcome("group", "ORVSYS Pixora", RESULT_REMOVED);
}

TEST_F(SystemOwnedTest, IniEntriesEditTextIniFilesOnly)
{
    const std::string text = "[Sect]\r\nKey=1\r\nOther=2\r\n";
    const std::string binary = std::string("MZ\x90\0\x03\0\0\0", 8) + "\r\n" + text;
    const std::string nul = std::string("[Sect]\r\nKey=1\0\0\0\0\r\n", 19);
    ASSERT_TRUE(world.PutFileAt(Place::WindowsDir, "ORVSYS.DLL", text)) << Error();
    ASSERT_TRUE(world.PutFileAt(Place::WindowsDir, "ORVSYSB.INI", binary)) << Error();
    ASSERT_TRUE(world.PutFileAt(Place::WindowsDir, "ORVSYSN.INI", nul)) << Error();
    ASSERT_TRUE(world.PutFileAt(Place::WindowsDir, "ORVSYS.INI", text)) << Error();
    data.plan.DeleteIni = {"ORVSYS.DLL,Sect,Key", "ORVSYSB.INI,Sect,Key", "ORVSYSN.INI,Sect,Key",
                           "ORVSYS.INI,Sect,Key"};

    RemoveIniEntries(*context);

    const std::string windows = testworld::TestWorld::PlacePath(Place::WindowsDir);
    EXPECT_EQ(ReadText(windows + "ORVSYS.DLL"), text);
    EXPECT_EQ(ReadText(windows + "ORVSYSB.INI"), binary);
    EXPECT_EQ(ReadText(windows + "ORVSYSN.INI"), nul);
    EXPECT_EQ(ReadText(windows + "ORVSYS.INI"), "[Sect]\r\nOther=2\r\n");
    ExpectOutcome("ini", "ORVSYS.DLL,Sect,Key", RESULT_REFUSED, RULE_PROGRAM_INI);
    ExpectOutcome("ini", "ORVSYSB.INI,Sect,Key", RESULT_REFUSED, "not a text INI file: a program or library");
    ExpectOutcome("ini", "ORVSYSN.INI,Sect,Key", RESULT_REFUSED, "not a text INI file: binary data");
    ExpectOutcome("ini", "ORVSYS.INI,Sect,Key", RESULT_REMOVED);
}

TEST_F(SystemOwnedTest, TheSpoolersVersionFolderIsNoDriverSubFolder)
{
    data.plan.Directorys = {"3"};
    PreparePaths(*context);
    EXPECT_STREQ(context->driverSubfolderPath, "");
    ExpectOutcome("folder", "3", RESULT_REFUSED, RULE_SPOOLER_FOLDER);
    context->outcomes.clear();
    data.plan.Directorys = {"ORVSYS Pixora"};
    PreparePaths(*context);
    EXPECT_EQ(lstrcmpiA(context->driverSubfolderPath, (testworld::TestWorld::DriverDirectory() + "ORVSYS Pixora\\").c_str()), 0)
        << context->driverSubfolderPath;
}

// Wine keeps a key's owner as it is set (unlike a file's), so a key owned
// by TrustedInstaller can be made for real. Its owner is put back at the
// end: TrustedInstaller's key would refuse the world's clean-up.
TEST_F(SystemOwnedTest, AKeyWhoseOwnerIsTrustedInstallerIsNeverTakenOver)
{
    const std::string installerKey = "SOFTWARE\\ORVANTA\\ORVSYSTI\\Installer";
    const std::string makerKey = "SOFTWARE\\ORVANTA\\ORVSYSTI\\Maker";
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, installerKey)) << Error();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, makerKey)) << Error();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, installerKey.c_str(), 0, READ_CONTROL | WRITE_OWNER, &key),
              ERROR_SUCCESS);
    std::vector<BYTE> original(512);
    DWORD size = static_cast<DWORD>(original.size());
    ASSERT_EQ(RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION, original.data(), &size), ERROR_SUCCESS);
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    PSID installer = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&ntAuthority, 6, 80, 956008885u, 3418522649u, 1831038044u, 1850952155u,
                                         2060913331u, 0, 0, &installer));
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&descriptor, installer, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    const std::string list = testworld::TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, installerKey);

    EXPECT_EQ(TakeOverRule(context->platform, HKEY_LOCAL_MACHINE, installerKey.c_str()),
              "Windows' own key: owned by TrustedInstaller");
    CSavedKeySecurity saved;
    EXPECT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, installerKey.c_str(), &saved), 0);
    EXPECT_EQ(testworld::TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, installerKey), list)
        << "the key's access list was replaced";
    EXPECT_EQ(TakeOverRule(context->platform, HKEY_LOCAL_MACHINE, makerKey.c_str()), "");
    CSavedKeySecurity makerSaved;
    EXPECT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, makerKey.c_str(), &makerSaved), 1);
    EXPECT_TRUE(makerSaved.Restore());

    EXPECT_EQ(RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION, original.data()), ERROR_SUCCESS);
    RegCloseKey(key);
    FreeSid(installer);
}

TEST_F(SystemOwnedTest, ClassKeysOfWindowsExtensionsAreRefusedAndTheMakersAreNot)
{
    // Windows' extension ".ini" names "inifile"; a class it names under
    // another name is Windows' as well, whatever the depth.
    ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT, ".ini", "", "OrvSysIniAlias")) << Error();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, "OrvSysIniAlias\\shell\\open")) << Error();
    EXPECT_EQ(SystemOwnedClassKeyRule("OrvSysIniAlias"), "class of Windows' file extension .ini");
    EXPECT_EQ(SystemOwnedClassKeyRule("orvsysinialias\\shell\\open"), "class of Windows' file extension .ini");
    EXPECT_EQ(SystemOwnedClassKeyRule(".ini"), RULE_EXTENSION_KEY);
    EXPECT_EQ(SystemOwnedClassKeyRule("CLSID"), RULE_CLASS_KEY);
    // The maker's extension and the class it names are the maker's.
    ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT, ".orvsysx", "", "OrvSysXFile")) << Error();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, "OrvSysXFile\\shell")) << Error();
    EXPECT_EQ(SystemOwnedClassKeyRule("OrvSysXFile"), "");
    EXPECT_EQ(SystemOwnedClassKeyRule(".orvsysx"), "");
    EXPECT_EQ(SystemOwnedClassKeyRule("ORVSYS.Pixora880N"), "");
}

TEST_F(SystemOwnedTest, ClassesWhoseHandlerIsWindowsOwnFileAreRefused)
{
    const std::string sys = SystemDir();
    struct HandlerCase {
        const char* className;
        const char* key;   // below the class
        std::string value; // its default value
        bool refused;
    };
    const HandlerCase cases[] = {
        {"ORVSYS.ShellServer", "\\InprocServer32", sys + "shell32.dll", true},
        {"ORVSYS.ComClass", "\\CLSID", "{0F0E0D0C-0000-0000-0000-00000000C0DE}", true},
        {"ORVSYS.Hosted", "\\shell\\open\\command", "rundll32.exe shell32.dll,OpenAs_RunDLL %1", true},
        {"ORVSYS.MakerHosted", "\\shell\\open\\command", "rundll32.exe C:\\ORVSYS\\Status.dll,Open %1", false},
        {"ORVSYS.MakerServer", "\\InprocServer32", "C:\\ORVSYS\\Server.dll", false},
    };
    // The server of the class "ORVSYS.ComClass" names as its CLSID.
    ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT,
                                        "CLSID\\{0F0E0D0C-0000-0000-0000-00000000C0DE}\\InprocServer32", "",
                                        sys + "ole32.dll"))
        << Error();
    for (const HandlerCase& c : cases) {
        ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT, std::string(c.className) + c.key, "", c.value))
            << Error();
        const std::string rule = SystemOwnedClassKeyRule(c.className);
        if (c.refused) {
            EXPECT_EQ(rule.rfind("class whose handler ", 0), 0u) << c.className << ": " << rule;
        } else {
            EXPECT_EQ(rule, "") << c.className;
        }
        // The registry step asks the same of a key directly below HKCR.
        EXPECT_EQ(SystemOwnedKeyRule(context->platform, HKEY_CLASSES_ROOT, c.className), rule) << c.className;
    }
    // A CLSID's own key by its server.
    EXPECT_EQ(SystemOwnedKeyRule(context->platform, HKEY_CLASSES_ROOT, "CLSID\\{0F0E0D0C-0000-0000-0000-00000000C0DE}")
                  .rfind("class whose handler ", 0),
              0u);
}

} // namespace
