// drvuninst.exe driven from outside with a maker's installation whose plan
// names files in the system, spooler and OEM folders, a shortcut group and a
// hook: after the removal the plan's files are gone and everything else is
// where it was; a file held open by another process is scheduled for the next
// start (MoveFileEx on the prefix's default version), the run ends with the
// restart question (answered No), and after Wine restarts the prefix
// (wineboot -r) the file is gone.
#include "MachineFacts.h"
#include "ProgramRun.h"
#include "RemovalEnd.h"
#include "Process.h"
#include "TestWorld.h"

#include "FilesTestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <winspool.h>

#include <sstream>

using namespace drive;
using namespace filestest;
using testworld::Fact;
using testworld::Place;
using testworld::PrinterInstalled;

namespace {

constexpr DWORD kTimeout = 90000;
constexpr char kProgramDir[] = "C:\\drvuninst-files\\";
constexpr char kDriver[] = "ORVANTA Pixora 990";
constexpr char kPrinter[] = "ORVANTA Pixora 990 Files";
constexpr char kOtherPrinter[] = "Quellon LaserBase 7";
constexpr char kOemFolder[] = "C:\\ORVE2E\\Maker\\";

// The script the installation leaves in the driver directory. The shortcut
// group and the hook library carry the names the test puts there.
const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 990,P990,1\r\n"
    "[P990.Files]\r\n"
    "ORVE2E01.DLL\r\n"
    "ORVE2E02.INI=1\r\n"
    "ORVE2ELK.DLL\r\n"
    "[P990.Shortcuts]\r\n"
    "ORV E2E Group,Pixora 990.lnk\r\n"
    "ORV E2E Group\r\n"
    "[P990.Hooks]\r\n"
    "ORVE2EHK.DLL,CleanUpHook\r\n";

class FilesE2eTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        commonPrograms = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
        hookLog = testworld::TestWorld::TempDirectory() + "hookcalls.log";
        ASSERT_FALSE(sys.empty() || driver.empty() || commonPrograms.empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninst.exe"}, &world)) << copy.Error();
    }
    void TearDown() override
    {
        if (app && app->Running())
            PostMessageA(app->MainWindow(), WM_CLOSE, 0, 0);
        app.reset();
        RemovalFixture::TearDown();
    }

    void InstallMaker()
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.dataFile = "ORV990.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOtherPrinter, "7", kScript)) << Error();
    }

    void Put(const std::string& path) { ASSERT_TRUE(world.PutFile(path, "test file\r\n")) << Error(); }
    void PutAll(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            Put(path);
    }

    // The plan's files gone, every other one still there.
    static void ExpectFiles(const std::vector<std::string>& planned, const std::vector<std::string>& others)
    {
        for (const Fact& fact : testworld::FilesThere(planned, false))
            EXPECT_EQ("", testworld::FirstDifference({fact}));
        for (const Fact& fact : testworld::FilesThere(others, true))
            EXPECT_EQ("", testworld::FirstDifference({fact}));
    }

    // Starts the program, picks the maker's printer, presses Uninstall and
    // answers the restart question with No; the removal view's window in
    // removeView and the main window's module instance in instance.
    void RemoveTheMakersPrinter(HWND& removeView, LONG_PTR& instance)
    {
        app = std::make_unique<ProgramRun>();
        ASSERT_EQ("", app->Launch(copy.Path()));
        ASSERT_EQ("", app->WaitForSelection({}, kTimeout));
        HWND main = app->MainWindow();
        removeView = app->RemoveView();
        ASSERT_NE(app->SelectView(), nullptr);
        ASSERT_NE(removeView, nullptr);
        instance = GetWindowLongPtrA(main, GWLP_HINSTANCE);
        ASSERT_NE(instance, 0);
        ASSERT_EQ("", app->Pick({kPrinter})) << "the maker's printer is not offered";
        ASSERT_EQ("", app->Uninstall());

        // A file could only be scheduled: the restart question.
        DeclineTheRestart(*app, kTimeout);
    }

    // Wine's restart of the prefix (what a restart of Windows does with
    // the scheduled deletions).
    void RestartThePrefix()
    {
        world.UnlockFiles();
        const testworld::RunResult boot = testworld::RunProgram("wineboot.exe -r", 180000);
        EXPECT_EQ(boot.exitCode, 0u) << boot.output;
    }

    std::string sys, win, driver, commonPrograms, hookLog;
    drive::ProgramCopy copy;
    std::unique_ptr<ProgramRun> app;
};

TEST_F(FilesE2eTest, PlanFilesGoTheLockedOneAtTheNextStart)
{
    InstallMaker();
    if (HasFatalFailure())
        return;
    // The plan's files, in every kind of folder the removal searches.
    const std::vector<std::string> planned = {
        sys + "ORVE2E01.DLL", win + "ORVE2E01.DLL", driver + "ORVE2E01.DLL", driver + "3\\ORVE2E01.DLL",
        driver + "3\\sub\\ORVE2E02.INI", std::string(kOemFolder) + "ORVE2E01.DLL",
        std::string(kOemFolder) + "data\\ORVE2E02.INI", commonPrograms + "ORV E2E Group\\Pixora 990.lnk",
    };
    // What is not the plan's.
    const std::vector<std::string> others = {
        sys + "ORVE2EKEEP.DLL", driver + "ORVE2EKEEP.DLL", std::string(kOemFolder) + "setup.log",
        driver + ".hidden\\ORVE2E01.DLL", commonPrograms + "ORV E2E Other\\Pixora 990.lnk",
        driver + "ORV990.PPD", driver + "QLN7.GPD",
    };
    PutAll(planned);
    PutAll(others);
    const std::string locked = sys + "ORVE2ELK.DLL";
    Put(locked);
    ASSERT_TRUE(world.LockFile(locked)) << Error();
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths", "E2E",
                                        kOemFolder))
        << Error();
    ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", driver + "ORVE2EHK.DLL")) << Error();
    ASSERT_TRUE(world.ExpectFile(hookLog)) << Error();
    DeleteFileA(hookLog.c_str());

    HWND removeView = nullptr;
    LONG_PTR programInstance = 0;
    RemoveTheMakersPrinter(removeView, programInstance);
    if (HasFatalFailure())
        return;

    ExpectFiles(planned, others);
    EXPECT_FALSE(FolderThere(std::string(kOemFolder) + "data")) << "an emptied OEM folder stays";
    EXPECT_FALSE(FolderThere(commonPrograms + "ORV E2E Group")) << "the emptied group stays";
    EXPECT_TRUE(PrinterInstalled(kOtherPrinter));
    EXPECT_TRUE(FileThere(locked));
    EXPECT_TRUE(DeletionPending(locked)) << "the locked file was not scheduled";

    // The hook ran with the removal view's window, the program's instance
    // and folder, and the driver folder as the current directory.
    std::istringstream calls(ReadText(hookLog));
    std::string line;
    ASSERT_TRUE(std::getline(calls, line)) << "the hook was not called";
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');)
        f.push_back(field);
    ASSERT_EQ(f.size(), 7u) << line;
    char instance[32];
    std::snprintf(instance, sizeof instance, "%llx",
                  static_cast<unsigned long long>(programInstance));
    char window[32];
    std::snprintf(window, sizeof window, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(removeView)));
    EXPECT_EQ(f[2], window);
    EXPECT_EQ(f[3], instance) << "not the program's module instance";
    EXPECT_TRUE(EqualNoCase(f[4], kProgramDir)) << f[4];
    EXPECT_EQ(f[5], "0");
    EXPECT_TRUE(EqualNoCase(f[6] + "\\", driver)) << f[6];
    EXPECT_FALSE(std::getline(calls, line)) << "called twice";

    // Wine's restart of the prefix carries out the scheduled deletion.
    RestartThePrefix();
    EXPECT_FALSE(FileThere(locked)) << "the scheduled deletion did not happen at the restart";
    EXPECT_FALSE(DeletionPending(locked));
}

TEST_F(FilesE2eTest, OnWindows98TheLockedFileGoesThroughWininitIni)
{
    // The program runs under Wine's Windows 98 setting: its driver folder is
    // the "Windows 4.0" one, where the script lives too.
    ASSERT_TRUE(world.SetWineVersion("drvuninst.exe", "win98")) << Error();
    const std::string driver40 = testworld::TestWorld::PlacePath(Place::DriverDirW40);
    ASSERT_FALSE(driver40.empty());
    InstallMaker();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(world.InstallScript(Place::DriverDirW40, kScript)) << Error();
    const std::vector<std::string> planned = {sys + "ORVE2E01.DLL", driver40 + "ORVE2E01.DLL",
                                              driver40 + "sub\\ORVE2E02.INI",
                                              std::string(kOemFolder) + "ORVE2E01.DLL"};
    const std::vector<std::string> others = {sys + "ORVE2EKEEP.DLL", driver40 + "ORVE2EKEEP.DLL"};
    PutAll(planned);
    PutAll(others);
    const std::string locked = std::string(kOemFolder) + "data\\ORVE2ELK.DLL";
    Put(locked);
    ASSERT_TRUE(world.LockFile(locked)) << Error();
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths", "E2E",
                                        kOemFolder))
        << Error();
    const std::string wininit = win + "WININIT.INI";
    ASSERT_TRUE(world.ExpectFile(wininit)) << Error();
    DeleteFileA(wininit.c_str());

    HWND removeView = nullptr;
    LONG_PTR instance = 0;
    RemoveTheMakersPrinter(removeView, instance);
    if (HasFatalFailure())
        return;

    ExpectFiles(planned, others);
    EXPECT_TRUE(FileThere(locked));
    EXPECT_TRUE(FolderThere(std::string(kOemFolder) + "data")) << "the folder of a file in use went";
    EXPECT_FALSE(DeletionPending(locked)) << "Windows 98 has no move on restart";
    EXPECT_EQ(ReadText(wininit), "[RENAME]\r\nNUL=" + locked + "\r\n");

    RestartThePrefix();
    EXPECT_FALSE(FileThere(locked)) << "WININIT.INI was not carried out at the restart";
}

} // namespace
