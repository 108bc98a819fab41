// The printer step and the companion wait through the real drvuninst.exe,
// driven from outside as a user would: the default-printer messages with
// the right name, the new default printer afterwards, and the wait on row 1
// while the companion stand-in runs.
#include "PrintersTestSupport.h"
#include "Process.h"
#include "ProgramRun.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <memory>
#include <set>

using namespace printers;
namespace demo = testworld::demo;

namespace {

constexpr DWORD kRemovalTimeout = 60000;
constexpr const char* OEM02_PATHS = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";

const char kProgramDir[] = "C:\\drvuninst-printers";

class PrinterRemovalThroughTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCompanion();
        ASSERT_TRUE(copy.Place(kProgramDir)) << copy.Error();
    }
    void TearDown() override
    {
        ReleaseCompanion();
        app.reset();
        const testworld::RunResult removed = WorldTool("remove");
        EXPECT_EQ(0u, removed.exitCode) << removed.output;
        copy.Clear();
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
        app = std::make_unique<drive::ProgramRun>();
        EXPECT_EQ("", app->Launch(copy.Path()));
        const std::string loading = app->WaitForSelection();
        EXPECT_EQ("", loading);
        return loading.empty() ? app->MainWindow() : nullptr;
    }

    // Selects the printers by name and presses Uninstall.
    void Uninstall(const std::vector<std::string>& names)
    {
        ASSERT_EQ("", app->Pick(names));
        ASSERT_EQ("", app->Uninstall());
        ASSERT_EQ("", app->WaitRemovalStarted());
    }

    void Answer(const std::string& expected) { ASSERT_EQ("", app->Answer(expected, IDOK, kRemovalTimeout)); }

    void Exit()
    {
        ASSERT_EQ("", app->WaitExitUsable());
        DWORD code = 0;
        EXPECT_EQ("", app->Close(&code));
    }

    testworld::TestWorld world{"printers-e2e"}; // the same journal as WorldTool's
    drive::ProgramCopy copy;
    std::unique_ptr<drive::ProgramRun> app;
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
    Uninstall({demo::PRINTER_880N});
    Answer(drive::Text(IDS_DEFAULT_REMOVED_NEW_DEFAULT, expected));
    Answer(drive::Text(IDS_REMOVAL_DONE));

    EXPECT_FALSE(PrinterInstalled(demo::PRINTER_880N));
    EXPECT_FALSE(PrinterInstalled(demo::PRINTER_MASKED));
    EXPECT_TRUE(PrinterInstalled(demo::PRINTER_660));
    EXPECT_TRUE(PrinterInstalled(demo::PRINTER_OTHER));
    EXPECT_EQ(expected, DefaultPrinter());
    EXPECT_EQ(expected + ",winspool,FILE:", DeviceEntry());
    Exit();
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
    HWND removeView = app->RemoveView();
    ASSERT_NE(nullptr, removeView);
    Uninstall({demo::PRINTER_880N, demo::PRINTER_660, demo::PRINTER_MASKED});

    ASSERT_TRUE(drive::WaitUntil([] { return CompanionLog().size() >= 2; }, 30000)) << "the companion did not run";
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
        EXPECT_EQ(nullptr, drive::FindMessageBox(app->pid));
        EXPECT_FALSE(drive::Enabled(main, IDC_EXIT));
        EXPECT_TRUE(drive::Visible(removeView));
        EXPECT_EQ(2u, CompanionLog().size()) << "the companion ended too early";
    }

    // It exits (with code 259); the run goes on to the end.
    ReleaseCompanion();
    Answer(drive::Text(IDS_DEFAULT_REMOVED_NO_PRINTER));
    Answer(drive::Text(IDS_REMOVAL_DONE));
    EXPECT_EQ("exit", CompanionLog().back());
    for (const char* name : {demo::PRINTER_880N, demo::PRINTER_660, demo::PRINTER_MASKED})
        EXPECT_FALSE(PrinterInstalled(name)) << name;
    Exit();
}

} // namespace
