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
    DriverSpec dOther;
    dOther.name = demo::DRIVER_OTHER;
    dOther.driverFile = "QLNDRV5.DLL";
    dOther.configFile = "QLNUI5.DLL";
    dOther.dataFile = "QLN5.GPD";

    PrinterSpec p880;
    p880.name = demo::PRINTER_880N;
    p880.driver = demo::DRIVER_880N;
    p880.driverTag = true;
    PrinterSpec p660;
    p660.name = demo::PRINTER_660;
    p660.driver = demo::DRIVER_660;
    p660.driverTag = true;
    PrinterSpec masked;
    masked.name = demo::PRINTER_MASKED;
    masked.driver = demo::DRIVER_VEILOR;
    masked.veilorPrinter = demo::PRINTER_880N;
    PrinterSpec other;
    other.name = demo::PRINTER_OTHER;
    other.driver = demo::DRIVER_OTHER;

    return InstallDriver(d880) && InstallDriver(d660) && InstallDriver(dVeilor) && InstallDriver(dOther) &&
           InstallPrinter(p880) && InstallPrinter(p660) && InstallPrinter(masked) && InstallPrinter(other) &&
           MakeDefault(demo::PRINTER_880N) &&
           InstallScript(Place::DriverDir, DEMO_SCRIPT);
}

} // namespace testworld
