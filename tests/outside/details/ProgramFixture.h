// drvuninst.exe copied into its own folder of the prefix, started and driven
// from this process with a test world installed; every message box that a
// step expects is answered by its text.
#pragma once

#include "RemoteDetails.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace details {

constexpr DWORD kLoadingTimeout = drive::kLoadingTimeout;
constexpr DWORD kWait = drive::kStepTimeout;

const char kProgramDir[] = "C:\\drvuninst-details";
const char kSwitchKey[] = "SOFTWARE\\ORVANTA\\RDTOOL64";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with the arguments and waits until its main window
    // offers the selection; nullptr (and a failure) otherwise.
    // Message boxes of the loading that show one of the expected texts are
    // answered with OK. A version names Wine's Windows version for the
    // program (set through the world).
    HWND StartAndWaitForMainWindow(const std::string& arguments = "",
                                   const std::vector<std::string>& expectedBoxes = {},
                                   const std::string& wineVersion = "");
    HWND MainWindow() const { return app->MainWindow(); }
    HWND SelectView() const { return app->SelectView(); }
    // The selection list of the running program.
    std::unique_ptr<drive::RemoteList> SelectionList() const { return app->Selection(); }
    // Selects exactly the printers of that name (ANSI).
    void Pick(const std::vector<std::string>& printers) const { app->PickExactly(printers); }
    // Right click on a picked printer, then the last item of the menu.
    void ChooseLastItemOfTheContextMenu(const std::string& onPrinter) const;
    // Opens the details view through the context menu; nullptr on failure.
    HWND OpenDetails(const std::string& onPrinter) const;
    // Presses Close and waits until the view has gone.
    void CloseDetails(HWND view) const;

    std::string ProgramPath() const { return copy.Path(); }

    testworld::TestWorld world{"details"};
    drive::ProgramCopy copy;
    std::unique_ptr<drive::ProgramRun> app;
};

using testworld::PrinterInstalled;

// The demo printers with a richer script: every category used, a
// manufacturer profile, a printer of the maker whose driver has no profile of
// its own (990), one whose driver has none at all (Kestrel), another maker's
// printer.
bool InstallRichWorld(testworld::TestWorld& world);
constexpr const char* PRINTER_990 = "ORVANTA Pixora 990";
constexpr const char* DRIVER_990 = "ORVANTA Pixora 990";
constexpr const char* PRINTER_KESTREL = "Kestrel Jet 1";
constexpr const char* DRIVER_KESTREL = "Kestrel Jet 1";

} // namespace details
