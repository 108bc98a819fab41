// Files, folders and services judged by what the file system and the service
// manager mean, through the real drvuninstc.exe: a maker's printer beside
// another maker's that stays, whose script names Windows' files that carry
// no version resource (cmd.exe, the code page tables, notepad.exe, the INI
// files, combase.dll, the hosts file), Wine's own services and a file of the
// staying driver by its 8.3 name, and whose OEMPaths name the system folder
// with "/", through a link that leads to the Windows folder, a maker's
// folder in the Windows folder and a folder under %ProgramFiles% to expand.
// The whole registry and Windows folder compared before and after show
// nothing gone but the maker's items, and every maker item gone.
#include "MachineFacts.h"
#include "ProgramRun.h"
#include "Snapshot.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <winspool.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace drive;
using testworld::FileThere;
using testworld::FolderThere;
using testworld::Place;
using testworld::PrinterInstalled;
using testworld::ServiceThere;

namespace {

constexpr char kProgramDir[] = "C:\\drvuninst-guards\\";
constexpr char kDriver[] = "ORVHOLE Pixora 990";
constexpr char kPrinter[] = "ORVHOLE Pixora 990 Office";
constexpr char kOtherPrinter[] = "Quellon LaserBase 9";
// A library of the other maker's driver, whose 8.3 name the script names.
constexpr char kSharedLibrary[] = "QUELLONSHAREDLIBRARY.DLL";
constexpr char kLink[] = "C:\\ORVHLINK";
constexpr char kOemKey[] = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";

// Every name of the maker's own installation carries one of these (A to Z
// folded).
const std::vector<std::string> kMakerMarks = {"orvhole", "software\\orvanta", "rdscript.unm", "drvuninst-guards"};

// The short name the file system gives a file, or "" when it has none.
std::string ShortNameOf(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    FindClose(search);
    return found.cAlternateFileName;
}

// What the run leaves: a path, and whether it is there afterwards.
struct Stays {
    std::string path;
    bool folder;
    bool there;
    const char* why;
};

class FileGuardsE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        programFiles = testworld::TestWorld::ShellFolder(CSIDL_PROGRAM_FILES);
        ASSERT_FALSE(sys.empty() || win.empty() || driver.empty() || programFiles.empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
    }
    void TearDown() override
    {
        EnsureSpoolerRunning();
        EXPECT_TRUE(world.Remove()) << Error();
    }

    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    void InstallWorld()
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVHOLED.DLL";
        maker.configFile = "ORVHOLEC.DLL";
        maker.dataFile = "ORVHOLE.PPD";
        testworld::DriverSpec other = testworld::OtherMakersDriver(kOtherPrinter, "9");
        other.dependentFiles = {kSharedLibrary};
        ASSERT_TRUE(world.InstallDriver(maker) && world.InstallDriver(other)) << Error();
        ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(kPrinter, kDriver, true)) &&
                    world.InstallPrinter(testworld::PrinterOn(kOtherPrinter, kOtherPrinter)) &&
                    world.MakeDefault(kOtherPrinter))
            << Error();
        // The staying driver's library, named by the short name the file
        // system gives it (the same for every copy of the name).
        sharedShort = ShortNameOf(driver + "3\\" + kSharedLibrary);
        ASSERT_NE(sharedShort, "") << "the library has no short name";
        ASSERT_NE(sharedShort, kSharedLibrary);

        // The maker's folder in the Windows folder holds a file of the maker
        // and a copy of the staying driver's library; the maker's folder
        // below Program Files, named through %ProgramFiles%, a file of the
        // maker.
        makerInWindows = win + "ORVHOLE\\";
        makerInProgramFiles = programFiles + "ORVHOLE\\";
        ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", makerInWindows + "ORVHOLE1.DLL")) << Error();
        ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", makerInWindows + kSharedLibrary)) << Error();
        ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", makerInProgramFiles + "ORVHOLE2.DLL")) << Error();
        ASSERT_TRUE(world.MakeDirectory(makerInWindows + "Empty")) << Error();
        ASSERT_TRUE(world.InstallService("ORVHOLESvc", "C:\\ORVHOLE\\ORVSTAT.EXE")) << Error();

        // A link that leads to the Windows folder, as a user of the Linux
        // side makes one.
        ASSERT_TRUE(world.MakeUnixLink(kLink, win.substr(0, win.size() - 1))) << Error();

        const std::string expand = "%ProgramFiles%\\ORVHOLE\\";
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kOemKey, "Slashes", "C:/windows/system32") &&
                    world.SetRegistryString(HKEY_LOCAL_MACHINE, kOemKey, "Link", std::string(kLink) + "\\system32") &&
                    world.SetRegistryString(HKEY_LOCAL_MACHINE, kOemKey, "InWindows", makerInWindows) &&
                    world.SetRegistryValue(HKEY_LOCAL_MACHINE, kOemKey, "Expand", REG_EXPAND_SZ, expand.c_str(),
                                           static_cast<DWORD>(expand.size() + 1)))
            << Error();

        const std::string script = "[UnPrinterDrivers]\r\n"
                                   "ORVHOLE Pixora 990,P990,1\r\n"
                                   "[P990.Files]\r\n"
                                   "ORVHOLED.DLL\r\nORVHOLEC.DLL\r\nORVHOLE.PPD\r\nORVHOLE1.DLL\r\nORVHOLE2.DLL\r\n" +
                                   sharedShort +
                                   "\r\n"
                                   "hosts\r\ncmd.exe\r\nc_932.nls\r\nlocale.nls\r\nnotepad.exe\r\nwin.ini\r\n"
                                   "system.ini\r\ncombase.dll\r\n"
                                   "[P990.Services]\r\n"
                                   "ORVHOLESvc\r\nPlugPlay\r\nwinebus\r\n";
        ASSERT_TRUE(world.InstallScript(Place::DriverDir, script)) << Error();
        // Windows' files the removal would otherwise delete: the journal
        // puts them back when a rule does not hold.
        for (const std::string& path : {sys + "drivers\\etc\\hosts", sys + "cmd.exe", sys + "c_932.nls",
                                        sys + "locale.nls", win + "notepad.exe", win + "win.ini", win + "system.ini",
                                        sys + "combase.dll"})
            ASSERT_TRUE(world.ExpectFile(path)) << Error();
    }

    testworld::TestWorld world{"guards-e2e"};
    ProgramCopy copy;
    std::string sys, win, driver, programFiles, makerInWindows, makerInProgramFiles, sharedShort;
};

TEST_F(FileGuardsE2eTest, TheRunnerTakesTheMakersFilesAndNothingOfWindowsWhateverTheSpelling)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = testworld::SnapshotMachine();
    const std::string reportPath = std::string(kProgramDir) + "report.json";
    ASSERT_TRUE(world.ExpectFile(reportPath)) << Error();

    const RunnerRun run = RunRunner(copy.Folder(), reportPath);
    ASSERT_EQ(run.failure, "") << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;

    const std::vector<std::string> after = testworld::SnapshotMachine();
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, after);
    std::string foreignGone;
    for (const std::string& line : changes.gone)
        if (!testworld::HoldsMark(line, kMakerMarks))
            foreignGone += line + "\n";
    EXPECT_EQ(foreignGone, "") << "gone besides the maker's items";
    std::string foreignChanged;
    for (const auto& change : changes.changed) {
        const std::string line = change.first + "  ->  " + change.second;
        if (testworld::IsPendingRenamesLine(change.first) ? !testworld::RenamesAddOnlyMarked(change.first, change.second, kMakerMarks)
                                           : !testworld::HoldsMark(line, kMakerMarks) && !testworld::IsWindowsBookkeeping(line))
            foreignChanged += line + "\n";
    }
    // Nothing of Windows is scheduled for the next start either.
    for (const std::string& line : changes.added)
        if (testworld::IsPendingRenamesLine(line) && !testworld::RenamesAddOnlyMarked("", line, kMakerMarks))
            foreignChanged += line + "\n";
    EXPECT_EQ(foreignChanged, "") << "changed besides the maker's items";
    EXPECT_GT(before.size(), 5000u) << "the snapshot did not see the machine";

    const std::vector<Stays> expected = {
        // The system folder named with "/" and through a link: Windows'
        // files there and its empty folders stay.
        {sys + "drivers\\etc\\hosts", false, true, "a file of the system folder's drivers\\etc"},
        {sys + "catroot", true, true, "an empty folder of the system folder"},
        {sys + "mui", true, true, "an empty folder of the system folder"},
        {sys + "tasks", true, true, "an empty folder of the system folder"},
        {sys + "spool\\printers", true, true, "the spooler's empty folder"},
        // Windows' files that carry no version resource.
        {sys + "cmd.exe", false, true, "Wine's cmd"},
        {sys + "c_932.nls", false, true, "a code page table"},
        {sys + "locale.nls", false, true, "the locale table"},
        {sys + "combase.dll", false, true, "a library the runner loads"},
        {win + "notepad.exe", false, true, "a program of the Windows folder"},
        {win + "win.ini", false, true, "an INI file of the Windows folder"},
        {win + "system.ini", false, true, "an INI file of the Windows folder"},
        // The staying driver's library named by its 8.3 name, in every
        // folder it is in.
        {driver + kSharedLibrary, false, true, "the staying driver's library"},
        {driver + "3\\" + kSharedLibrary, false, true, "the staying driver's library"},
        {makerInWindows + kSharedLibrary, false, true, "a copy of the staying driver's library"},
        // The maker's folder in the Windows folder is searched, and one
        // named through %ProgramFiles% is found.
        {makerInWindows + "ORVHOLE1.DLL", false, false, "the maker's file in the Windows folder"},
        {makerInWindows + "Empty", true, false, "the maker's empty folder in the Windows folder"},
        {makerInProgramFiles + "ORVHOLE2.DLL", false, false, "the maker's file under %ProgramFiles%"},
        {makerInProgramFiles, true, false, "the maker's folder under %ProgramFiles%, emptied"},
        {driver + "3\\ORVHOLED.DLL", false, false, "the maker's driver"},
        {std::string(kLink) + "\\win.ini", false, true, "the link still leads to the Windows folder"},
    };
    for (const Stays& item : expected) {
        const bool there = item.folder ? FolderThere(item.path) : FileThere(item.path);
        EXPECT_EQ(there, item.there) << item.path << " (" << item.why << ")";
    }
    EXPECT_FALSE(PrinterInstalled(kPrinter));
    EXPECT_TRUE(PrinterInstalled(kOtherPrinter));
    EXPECT_TRUE(testworld::PrinterListed(kOtherPrinter)) << "the spooler no longer lists printers";
    for (const char* service : {"PlugPlay", "winebus"})
        EXPECT_TRUE(ServiceThere(service)) << service;
    EXPECT_FALSE(ServiceThere("ORVHOLESvc"));

    // The report names each refusal with its rule.
    struct Refusal {
        const char* kind;
        std::string item;
        const char* rule; // the rule begins so
    };
    const std::vector<Refusal> refusals = {
        {"folder", "C:/windows/system32", "inside the Windows directory"},
        {"folder", std::string(kLink) + "\\system32", "inside the Windows directory"},
        {"service", "PlugPlay", ""},
        {"service", "winebus", ""},
        {"file", sys + "cmd.exe", ""},
        {"file", win + "win.ini", ""},
        {"file", driver + "3\\" + kSharedLibrary, "listed by a driver that stays"},
    };
    const Json& items = run.report["items"];
    for (const Refusal& r : refusals) {
        bool found = false;
        for (const Json& item : items) {
            if (item["kind"] != r.kind || lstrcmpiA(Ansi(item["item"].get<std::string>()).c_str(), r.item.c_str()) != 0)
                continue;
            found = true;
            EXPECT_EQ(item["outcome"], "refused") << item.dump();
            EXPECT_TRUE(item.contains("rule")) << item.dump();
            if (item.contains("rule")) {
                EXPECT_EQ(item["rule"].get<std::string>().rfind(r.rule, 0), 0u) << item.dump();
            }
        }
        EXPECT_TRUE(found) << "no report item " << r.kind << " " << r.item << "\n" << run.output;
    }
}

} // namespace
