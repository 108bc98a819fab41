// The demo world: the maker's printers beside another maker's printer.
#include "TestWorld.h"

namespace testworld {

namespace {

// The uninstall script the maker's installation leaves in the driver directory.
const char DEMO_SCRIPT[] =
    "; Uninstall script of the ORVANTA printer drivers (test world)\r\n"
    "[UnPrinterMfgs]\r\n"
    "ORVANTA,ORVMFG,1\r\n"
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 880N,P880,1\r\n"
    "ORVANTA Pixora 660,P660,2\r\n"
    "Veilor,VEIL,3\r\n"
    "[P880.Files]\r\n"
    "ORV880N.PPD\r\n"
    "ORVDRV02.DLL\r\n"
    "ORVCFG02.DLL\r\n"
    "[P660.Files]\r\n"
    "ORV660.PPD\r\n"
    "ORVDRV02.DLL\r\n"
    "ORVCFG02.DLL\r\n"
    "[VEIL.Files]\r\n"
    "VEILOR32.EXE\r\n"
    "VEILOR.PPD\r\n";

} // namespace

DriverSpec OtherMakersDriver(const std::string& name, const std::string& tag)
{
    DriverSpec driver;
    driver.name = name;
    driver.driverFile = "QLNDRV" + tag + ".DLL";
    driver.configFile = "QLNUI" + tag + ".DLL";
    driver.dataFile = "QLN" + tag + ".GPD";
    return driver;
}

PrinterSpec PrinterOn(const std::string& name, const std::string& driver, bool driverTag)
{
    PrinterSpec printer;
    printer.name = name;
    printer.driver = driver;
    printer.driverTag = driverTag;
    return printer;
}

bool TestWorld::InstallMakerBesideOther(const DriverSpec& maker, const std::string& printer,
                                        const std::string& otherName, const std::string& otherTag,
                                        const std::string& script)
{
    return InstallDriver(maker) && InstallDriver(OtherMakersDriver(otherName, otherTag)) &&
           InstallPrinter(PrinterOn(printer, maker.name, true)) && InstallPrinter(PrinterOn(otherName, otherName)) &&
           MakeDefault(otherName) && InstallScript(Place::DriverDir, script);
}

bool TestWorld::InstallDemo()
{
    DriverSpec d880;
    d880.name = demo::DRIVER_880N;
    d880.dataFile = "ORV880N.PPD";
    DriverSpec d660;
    d660.name = demo::DRIVER_660;
    d660.dataFile = "ORV660.PPD";
    DriverSpec dVeilor;
    dVeilor.name = demo::DRIVER_VEILOR;
    dVeilor.dataFile = "VEILOR.PPD";
    PrinterSpec masked = PrinterOn(demo::PRINTER_MASKED, demo::DRIVER_VEILOR);
    masked.veilorPrinter = demo::PRINTER_880N;

    return InstallDriver(d880) && InstallDriver(d660) && InstallDriver(dVeilor) &&
           InstallDriver(OtherMakersDriver(demo::DRIVER_OTHER, "5")) &&
           InstallPrinter(PrinterOn(demo::PRINTER_880N, demo::DRIVER_880N, true)) &&
           InstallPrinter(PrinterOn(demo::PRINTER_660, demo::DRIVER_660, true)) && InstallPrinter(masked) &&
           InstallPrinter(PrinterOn(demo::PRINTER_OTHER, demo::DRIVER_OTHER)) &&
           MakeDefault(demo::PRINTER_880N) &&
           InstallScript(Place::DriverDir, DEMO_SCRIPT);
}

} // namespace testworld
