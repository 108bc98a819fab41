// The printer step and the companion wait through the real drvuninst.exe,
// driven from outside as a user would: the default-printer messages with
// the right name, the new default printer afterwards, and the wait on row 1
// while the companion stand-in runs.
#include "PrintersTestSupport.h"
#include "Process.h"
#include "RemoteUi.h"
#include "TestWorld.h"
#include "UiTestSupport.h"

#include "ExpectedTexts.h"
#include <gtest/gtest.h>
#include <winspool.h>

#include <algorithm>
#include <memory>
#include <set>

using namespace drive;
using namespace printers;
namespace demo = testworld::demo;

namespace {

constexpr DWORD kLoadingTimeout = 90000;
constexpr DWORD kRemovalTimeout = 60000;
constexpr const char* OEM02_PATHS = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";

const char kProgramDir[] = "C:\\drvuninst-printers";

std::string ProgramPath()
{
    return std::string(kProgramDir) + "\\drvuninst.exe";
}

std::string Notice5014(const std::string& name)
{
    std::string text = testworld::ExpectedText(5014);
    text.replace(text.find("%s"), 2, name);
    return text;
}

class PrinterRemovalThroughTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCompanion();
        CreateDirectoryA(kProgramDir, nullptr);
        const std::string from = testworld::TestWorld::ProgramDirectory();
        for (const char* name : {"drvuninst.exe", "SPOOLOPS.dll"})
            ASSERT_TRUE(CopyFileA((from + name).c_str(),
                                  (std::string(kProgramDir) + "\\" + name).c_str(), FALSE));
    }
    void TearDown() override
    {
        ReleaseCompanion();
        app.reset();
        const testworld::RunResult removed = WorldTool("remove");
        EXPECT_EQ(0u, removed.exitCode) << removed.output;
        for (const char* name : {"drvuninst.exe", "SPOOLOPS.dll"})
            DeleteFileA((std::string(kProgramDir) + "\\" + name).c_str());
        RemoveDirectoryA(kProgramDir);
        ResetCompanion();
    }

    // The spooler side of the world is made and undone by testworld.exe:
    // Wine's spooler loads a driver's configuration library into the process
    // that adds or deletes its printers and keeps it, and a library loaded
    // here could not be deleted when the world goes. The rest is journaled
    // here under the same journal name.
    static testworld::RunResult WorldTool(const std::string& arguments)
    {
        return testworld::RunProgram("\"" + testworld::BinPath("testworld.exe") +
                                     "\" --journal printers-e2e " + arguments);
    }

    void InstallDemo()
    {
        const testworld::RunResult installed = WorldTool("install demo");
        ASSERT_EQ(0u, installed.exitCode) << installed.output;
    }

    HWND StartAndWaitForMainWindow()
    {
        app = std::make_unique<Program>();
        EXPECT_TRUE(app->Start(ProgramPath()));
        HWND main = nullptr;
        bool ready = WaitUntil(
            [&] {
                if (!app->Running())
                    return true;
                main = FindWindowA(kMainClass, nullptr);
                if (main && ProcessOf(main) != app->pid)
                    main = nullptr;
                return Visible(main) && Enabled(main, IDC_EXIT);
            },
            kLoadingTimeout);
        EXPECT_TRUE(ready && app->Running()) << "loading did not end";
        return ready && app->Running() ? main : nullptr;
    }

    // Selects the printers by name and presses Uninstall.
    void Uninstall(HWND main, const std::vector<std::string>& names)
    {
        HWND selectView = FindView(main, IDC_PRINTER_LIST);
        ASSERT_NE(nullptr, selectView);
        RemoteList list(GetDlgItem(selectView, IDC_PRINTER_LIST), app->process);
        for (const std::string& name : names) {
            int item = list.Find(name);
            ASSERT_GE(item, 0) << name;
            list.SetSelected(item, true);
        }
        ASSERT_TRUE(WaitUntil([&] { return Enabled(main, IDC_UNINSTALL); }, 30000));
        Click(GetDlgItem(main, IDC_UNINSTALL));
        ASSERT_TRUE(WaitUntil([&] { return !Enabled(main, IDC_EXIT); }, 30000));
    }

    void Answer(const std::string& expected)
    {
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (box = FindMessageBox(app->pid)) != nullptr || !app->Running(); },
                              kRemovalTimeout))
            << "no message box came";
        ASSERT_NE(nullptr, box) << "the program ended";
        ASSERT_EQ(expected, MessageBoxText(box));
        Click(GetDlgItem(box, IDOK));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 30000));
    }

    void Exit(HWND main)
    {
        ASSERT_TRUE(WaitUntil([&] { return Enabled(main, IDC_EXIT); }, 30000));
        PostMessageA(main, WM_CLOSE, 0, 0);
        DWORD code = 0;
        EXPECT_TRUE(app->WaitExit(30000, &code));
    }

    testworld::TestWorld world{"printers-e2e"}; // the same journal as WorldTool's
    std::unique_ptr<Program> app;
};

TEST_F(PrinterRemovalThroughTheProgram, TheLastPrinterThatStaysBecomesTheDefaultAndIsNamed)
{
    ASSERT_NO_FATAL_FAILURE(InstallDemo());
    ASSERT_EQ(demo::PRINTER_880N, DefaultPrinter());
    // The program lists printers in the spooler's order; the masked printer
    // goes with the printer it masks.
    const std::set<std::string> staying = {demo::PRINTER_660, demo::PRINTER_OTHER};
    std::string expected;
    for (const std::string& name : InstalledPrinters())
        if (staying.count(name))
            expected = name;
    ASSERT_FALSE(expected.empty());

    HWND main = StartAndWaitForMainWindow();
    ASSERT_NE(nullptr, main);
    Uninstall(main, {demo::PRINTER_880N});
    Answer(Notice5014(expected));
    Answer(testworld::ExpectedText(5053));

    EXPECT_FALSE(PrinterInstalled(demo::PRINTER_880N));
    EXPECT_FALSE(PrinterInstalled(demo::PRINTER_MASKED));
    EXPECT_TRUE(PrinterInstalled(demo::PRINTER_660));
    EXPECT_TRUE(PrinterInstalled(demo::PRINTER_OTHER));
    EXPECT_EQ(expected, DefaultPrinter());
    EXPECT_EQ(expected + ",winspool,FILE:", DeviceEntry());
    Exit(main);
}

TEST_F(PrinterRemovalThroughTheProgram, TheCompanionRunsOnRowOneThenNoPrinterStays)
{
    ASSERT_NO_FATAL_FAILURE(InstallDemo());
    // Without the other maker's printer nothing stays, so the plan removes
    // the companion program too and runs it first. The probe deletes it in
    // a process of its own.
    const testworld::RunResult deleted = testworld::RunProgram(
        "\"" + testworld::BinPath("printers_probe.exe") + "\" remove \"" + demo::PRINTER_OTHER + "|" +
        demo::DRIVER_OTHER + "||\"");
    ASSERT_EQ(0u, deleted.exitCode) << deleted.output;
    ASSERT_FALSE(PrinterInstalled(demo::PRINTER_OTHER));
    ASSERT_TRUE(world.InstallCompanion("C:\\DrvTestOem\\e2e", OEM02_PATHS, "Veilor"));

    HWND main = StartAndWaitForMainWindow();
    ASSERT_NE(nullptr, main);
    HWND removeView = FindView(main, IDC_ROW_TEXT_FIRST);
    ASSERT_NE(nullptr, removeView);
    Uninstall(main, {demo::PRINTER_880N, demo::PRINTER_660, demo::PRINTER_MASKED});

    ASSERT_TRUE(WaitUntil([] { return CompanionLog().size() >= 2; }, 30000)) << "the companion did not run";
    std::vector<std::string> log = CompanionLog();
    EXPECT_EQ("cmdline\t /d", log[0]);
    EXPECT_EQ(std::string("removed\t") + demo::PRINTER_MASKED, log[1]);
    EXPECT_FALSE(PrinterInstalled(demo::PRINTER_MASKED));

    // While it runs the view stays on row 1: the printer step has not run,
    // nothing is asked and Exit waits. (Which row is bold cannot be read from
    // another process: Wine answers WM_GETFONT sent from outside with 0, for
    // every control; the removal view's own tests check the bold row.)
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        Sleep(400);
        EXPECT_TRUE(PrinterInstalled(demo::PRINTER_880N));
        EXPECT_TRUE(PrinterInstalled(demo::PRINTER_660));
        EXPECT_EQ(nullptr, FindMessageBox(app->pid));
        EXPECT_FALSE(Enabled(main, IDC_EXIT));
        EXPECT_TRUE(Visible(removeView));
        EXPECT_EQ(2u, CompanionLog().size()) << "the companion ended too early";
    }

    // It exits (with code 259); the run goes on to the end.
    ReleaseCompanion();
    Answer(testworld::ExpectedText(5013));
    Answer(testworld::ExpectedText(5053));
    EXPECT_EQ("exit", CompanionLog().back());
    for (const char* name : {demo::PRINTER_880N, demo::PRINTER_660, demo::PRINTER_MASKED})
        EXPECT_FALSE(PrinterInstalled(name)) << name;
    Exit(main);
}

} // namespace
