#include "ProgramFixture.h"


using namespace drive;

namespace details {

namespace {

const char RICH_SCRIPT[] =
    "; Uninstall script of the ORVANTA printer drivers (details view tests)\r\n"
    "[UnPrinterMfgs]\r\n"
    "ORVANTA,ORVMFG,1\r\n"
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 880N,P880,1\r\n"
    "ORVANTA Pixora 660,P660,2\r\n"
    "Veilor,VEIL,3\r\n"
    "[ORVMFG.Files]\r\n"
    "ORVMFG.HLP\r\n"
    "[ORVMFG.Monitors]\r\n"
    "ORVANTA Port Monitor\r\n"
    "[P880.DeleteIni]\r\n"
    "ORVANTA.INI,Pixora 880N,Port,extra\r\n"
    "WIN.INI,Devices\r\n"
    "[P880.DeleteLoadRun]\r\n"
    "\"Pixora Status\",\"ORVSTAT.EXE\",ignored\r\n"
    "[P880.UnSelfRegister]\r\n"
    "ORVREG.DLL,DllUnregisterServer,more\r\n"
    "[P880.PrintProcessors]\r\n"
    "ORVPROC\r\n"
    "[P880.Monitors]\r\n"
    "ORVANTA Language Monitor\r\n"
    "[P880.Services]\r\n"
    "OrvSpoolHelper\r\n"
    "[P880.Hooks]\r\n"
    "ORVHOOK.DLL,UninstallHook\r\n"
    "ORVNOEXP.DLL\r\n"
    "[P880.Files]\r\n"
    "ORV880N.PPD\r\n"
    "ORVDRV02.DLL\r\n"
    "ORVCFG02.DLL\r\n"
    "[P880.Shortcuts]\r\n"
    "\"ORVANTA\",\"Pixora 880N Status\",STARTUP\r\n"
    "ORVANTA Tools\r\n"
    "[P880.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\P880\",\"Model\",0\r\n"
    "HKCU,\"SOFTWARE\\ORVANTA\\P880\",,1\r\n"
    "[P880.Directorys]\r\n"
    "ORV880\r\n"
    "[P660.Files]\r\n"
    "ORV660.PPD\r\n"
    "ORVDRV02.DLL\r\n"
    "ORVCFG02.DLL\r\n"
    "[P660.Services]\r\n"
    "OrvSpoolHelper\r\n"
    "[P660.Hooks]\r\n"
    "ORV660HK.DLL,Bye,Now\r\n"
    "[VEIL.Files]\r\n"
    "VEILOR32.EXE\r\n"
    "VEILOR.PPD\r\n";

} // namespace

bool InstallRichWorld(testworld::TestWorld& world)
{
    namespace demo = testworld::demo;
    struct Driver {
        const char* name;
        const char* data;
    };
    const Driver drivers[] = {{demo::DRIVER_880N, "ORV880N.PPD"},
                              {demo::DRIVER_660, "ORV660.PPD"},
                              {demo::DRIVER_VEILOR, "VEILOR.PPD"},
                              {DRIVER_990, "ORV990.PPD"},
                              {DRIVER_KESTREL, "KJET1.PPD"}};
    for (const Driver& d : drivers) {
        testworld::DriverSpec wanted;
        wanted.name = d.name;
        wanted.dataFile = d.data;
        if (!world.InstallDriver(wanted))
            return false;
    }
    if (!world.InstallDriver(testworld::OtherMakersDriver(demo::DRIVER_OTHER, "5")))
        return false;

    struct Printer {
        const char* name;
        const char* driver;
        bool tag;
        const char* masks;
    };
    const Printer printers[] = {{demo::PRINTER_880N, demo::DRIVER_880N, true, ""},
                                {demo::PRINTER_660, demo::DRIVER_660, true, ""},
                                {demo::PRINTER_MASKED, demo::DRIVER_VEILOR, false, demo::PRINTER_880N},
                                {PRINTER_990, DRIVER_990, true, ""},
                                {PRINTER_KESTREL, DRIVER_KESTREL, true, ""},
                                {demo::PRINTER_OTHER, demo::DRIVER_OTHER, false, ""}};
    for (const Printer& p : printers) {
        testworld::PrinterSpec wanted;
        wanted.name = p.name;
        wanted.driver = p.driver;
        wanted.driverTag = p.tag;
        wanted.veilorPrinter = p.masks;
        if (!world.InstallPrinter(wanted))
            return false;
    }
    return world.MakeDefault(demo::PRINTER_880N) &&
           world.InstallScript(testworld::Place::DriverDir, RICH_SCRIPT);
}

void ProgramTest::SetUp()
{
    ASSERT_TRUE(copy.Place(kProgramDir)) << copy.Error();
}

void ProgramTest::TearDown()
{
    app.reset();
    EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
    copy.Clear();
}

HWND ProgramTest::StartAndWaitForMainWindow(const std::string& arguments,
                                            const std::vector<std::string>& expectedBoxes,
                                            const std::string& wineVersion)
{
    app = std::make_unique<ProgramRun>();
    const std::string started = wineVersion.empty() ? app->Launch(ProgramPath(), arguments)
                                                    : app->Launch(ProgramPath(), arguments, world, wineVersion);
    EXPECT_EQ("", started);
    const std::string loading = started.empty() ? app->WaitForSelection(expectedBoxes, kLoadingTimeout) : started;
    EXPECT_EQ("", loading);
    return loading.empty() ? app->MainWindow() : nullptr;
}

void ProgramTest::ChooseLastItemOfTheContextMenu(const std::string& onPrinter) const
{
    auto list = SelectionList();
    const int item = list->Find(onPrinter);
    ASSERT_GE(item, 0) << "not listed: " << onPrinter;
    list->RightClickItem(item);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (menu = FindPopupMenu(app->pid)) != nullptr; }, kWait))
        << "no context menu came";
    ChooseLastMenuItem(menu);
    ASSERT_TRUE(WaitUntil([&] { return FindPopupMenu(app->pid) == nullptr; }, kWait))
        << "the context menu stayed open";
}

HWND ProgramTest::OpenDetails(const std::string& onPrinter) const
{
    ChooseLastItemOfTheContextMenu(onPrinter);
    HWND view = nullptr;
    WaitUntil([&] { return (view = FindDialogWith(app->pid, IDC_DETAILS_LIST)) != nullptr; }, kWait);
    EXPECT_NE(view, nullptr) << "the details view did not open";
    return view;
}

void ProgramTest::CloseDetails(HWND view) const
{
    Click(GetDlgItem(view, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(view); }, kWait)) << "the details view stayed";
}

} // namespace details
