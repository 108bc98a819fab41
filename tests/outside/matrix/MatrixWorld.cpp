#include "MatrixWorld.h"

#include "ProgramRun.h"

#include <shlobj.h>
#include <winspool.h>


using testworld::Place;
using testworld::TestWorld;

namespace matrix {

namespace {

const char kScript[] =
    "; Uninstall script of the maker's installation (matrix world)\r\n"
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 880N,P880,1\r\n"
    "ORVANTA Pixora 660,P660,2\r\n"
    "[P880.Files]\r\n"
    "ORVMX880.DLL\r\n"
    "ORVMXCOM.DLL\r\n"
    "[P660.Files]\r\n"
    "ORVMX660.DLL\r\n"
    "ORVMXLCK.DLL\r\n"
    "ORVMXCOM.DLL\r\n"
    "[P880.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\Matrix\\P880\",,1\r\n"
    "[P660.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\Matrix\\P660\",,1\r\n"
    "HKCU,\"Software\\ORVANTA\\Matrix\",\"Pixora 660\",0\r\n"
    "[P660.DeleteIni]\r\n"
    "ORVMX.INI,Printers,Pixora 660\r\n"
    "[P660.DeleteLoadRun]\r\n"
    "\"ORVANTA Matrix Status\",ORVMXST.EXE\r\n"
    "[P660.Directorys]\r\n"
    "ORVMXSUB\r\n";

constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kOemNameKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\SetupX\\INF\\OEM Name";
constexpr char kOemFolder[] = "C:\\ORVMATRIX\\OEM\\";
constexpr char kOtherFolder[] = "C:\\QUELLONMX\\";
constexpr char kPrintersKey[] = "System\\CurrentControlSet\\Control\\Print\\Printers\\";

// Wine's spooler gives a program that is not of the NT family the "Windows
// 4.0" environment where it names none (its driver directory and drivers).
bool Win40View(Kind kind)
{
    return !IsNt(kind);
}

// The driver directory the program resolves under the family's setting.
std::string FamilyDriverDir(Kind kind)
{
    return TestWorld::PlacePath(Win40View(kind) ? Place::DriverDirW40 : Place::DriverDir);
}

std::string Sys() { return TestWorld::PlacePath(Place::SystemDir); }
std::string Win() { return TestWorld::PlacePath(Place::WindowsDir); }
std::string DataDir() { return TestWorld::CommonAppDataDirectory(); }

bool Fail(std::string& error, const std::string& what, const TestWorld& world)
{
    error = what + (world.Errors().empty() ? "" : ": " + world.Errors().front());
    return false;
}

void Add(std::vector<Item>& items, Item::Type type, const std::string& where, const std::string& what,
         bool present)
{
    items.push_back({type, where, what, present});
}

// The facts of both passes; gone1 / gone2 say whether the maker's item of
// the 880N printer / of the whole removal is gone at that point.
std::vector<Item> Expected(Kind kind, int pass)
{
    const bool last = pass == 2;
    const bool nt = IsNt(kind), win32s = kind == Kind::Win32s;
    const std::string sys = Sys(), win = Win(), drv = TestWorld::PlacePath(Place::DriverDir);
    const std::string drv40 = TestWorld::PlacePath(Place::DriverDirW40);
    const std::string famDrv = FamilyDriverDir(kind);
    std::vector<Item> items;

    // Printers and drivers.
    Add(items, Item::Printer, kPrinter880, "", false);
    Add(items, Item::Printer, kPrinter660, "", !last);
    Add(items, Item::Printer, kOtherPrinter, "", true);
    Add(items, Item::Key, std::string("HKLM\\") + kPrintersKey + kPrinter880, "", false);
    Add(items, Item::Key, std::string("HKLM\\") + kPrintersKey + kPrinter660, "", !last);
    Add(items, Item::Key, std::string("HKLM\\") + kPrintersKey + kOtherPrinter, "", true);
    // The machine's own environment is the one of NT programs; the spooler
    // calls of a 9x or Win32s program name "Windows 4.0", which every
    // family also removes explicitly, so the own one stays there.
    const bool win40 = Win40View(kind);
    Add(items, Item::Driver, kDriver880, "", win40);
    Add(items, Item::Driver, kDriver660, "", win40 || !last);
    Add(items, Item::Driver, kDriver880, "Windows 4.0", false);
    Add(items, Item::Driver, kDriver660, "Windows 4.0", !last);
    Add(items, Item::Driver, kOtherDriver, "", true);
    Add(items, Item::Driver, kOtherDriver, "Windows 4.0", true);

    // Files of the plan in the system list (system and Windows folders) and
    // the spooler list (the family's driver folder, searched two deep).
    Add(items, Item::File, sys + "ORVMX880.DLL", "", false);
    Add(items, Item::File, sys + "ORVMXCOM.DLL", "", !last);
    Add(items, Item::File, sys + "ORVMX660.DLL", "", !last);
    Add(items, Item::File, win + "ORVMX660.DLL", "", !last);
    Add(items, Item::File, famDrv + "ORVMX880.DLL", "", false);
    Add(items, Item::File, famDrv + "ORVMX660.DLL", "", !last);
    Add(items, Item::File, famDrv + "3\\ORVMX660.DLL", "", !last);
    Add(items, Item::File, famDrv + "ORVMXSUB\\ORVMXCOM.DLL", "", !last);
    // The other driver folder: only NT programs list the "Windows 4.0" one
    // beside their own; 9x and Win32s programs never search the other.
    const std::string otherDrv = win40 ? drv : drv40;
    Add(items, Item::File, otherDrv + "ORVMX660.DLL", "", !(last && nt));
    // The driver subfolder goes (once empty) on Windows 2000 and XP only.
    Add(items, Item::Folder, famDrv + "ORVMXSUB", "",
        !(last && (kind == Kind::Win2000 || kind == Kind::WinXp)));
    // XP clears the read-only attribute of the LastGood copies; they stay.
    Add(items, Item::File, win + "LastGood\\System32\\ORVMX660.DLL", "", true);
    Add(items, Item::ReadOnly, win + "LastGood\\System32\\ORVMX660.DLL", "", !(last && kind == Kind::WinXp));
    Add(items, Item::ReadOnly, win + "LastGood.Tmp\\System32\\ORVMX880.DLL", "", kind != Kind::WinXp);
    // The OEM folder named in the maker's OEMPaths key: searched three deep,
    // emptied folders and the OEM folder itself go.
    Add(items, Item::File, std::string(kOemFolder) + "ORVMX880.DLL", "", false);
    Add(items, Item::File, std::string(kOemFolder) + "data\\ORVMXCOM.DLL", "", !last);
    Add(items, Item::Folder, std::string(kOemFolder) + "data", "", !last);
    Add(items, Item::Folder, kOemFolder, "", !last);
    // The restart program goes with the last printer when no restart is
    // needed: not on 9x (always a restart), not on Win32s.
    Add(items, Item::File, sys + "ZRESTART.EXE", "", !(last && nt));
    // OEM INF files naming the recorded driver, on every family; their 9x
    // counterparts (with the "OEM Name" value) on 98 and Me.
    Add(items, Item::File, win + "inf\\oem90.inf", "", false);
    Add(items, Item::File, win + "inf\\oem91.inf", "", !last);
    const bool nineInf = kind == Kind::Win98 || kind == Kind::WinMe;
    const std::string inf9x = win + "inf\\other\\ORVANTAM9x____660.inf";
    Add(items, Item::File, inf9x, "", !(last && nineInf));
    Add(items, Item::Value, std::string("HKLM\\") + kOemNameKey, inf9x, !(last && nineInf));
    // The driver data folders from major version 6 on.
    Add(items, Item::Folder, DataDir() + kDriver880, "", kind != Kind::Vista);
    Add(items, Item::Folder, DataDir() + kDriver660, "", !(last && kind == Kind::Vista));

    // Registry keys of the plan; the maker's OEM02 key with the final
    // removals, which Win32s never reaches (every printer there counts as
    // the maker's, so the other one stays selected out).
    Add(items, Item::Key, "HKLM\\SOFTWARE\\ORVANTA\\Matrix\\P880", "", false);
    Add(items, Item::Key, "HKLM\\SOFTWARE\\ORVANTA\\Matrix\\P660", "", !last);
    Add(items, Item::Value, "HKCU\\Software\\ORVANTA\\Matrix", "Pixora 660", !last);
    Add(items, Item::Value, "HKCU\\Software\\ORVANTA\\Matrix", "Keep", true);
    Add(items, Item::Key, "HKLM\\SOFTWARE\\ORVANTA\\OEM02", "", !(last && !win32s));

    // INI line and the start-up entry: the Run value, or the Load line on Win32s.
    Add(items, Item::IniKey, win + "ORVMX.INI", "Printers\tPixora 660", !last);
    Add(items, Item::IniKey, win + "ORVMX.INI", "Printers\tPixora 660 Copy", true);
    Add(items, Item::Value, std::string("HKLM\\") + kRunKey, "ORVANTA Matrix Status", !(last && !win32s));
    Add(items, Item::LoadWord, "", "ORVMXST.EXE", !(last && win32s));

    // Another maker's items stay in every run.
    Add(items, Item::File, sys + "QLNMX01.DLL", "", true);
    Add(items, Item::File, win + "QLNMX01.DLL", "", true);
    Add(items, Item::File, drv + "QLNMX01.DLL", "", true);
    Add(items, Item::File, drv40 + "QLNMX01.DLL", "", true);
    Add(items, Item::File, std::string(kOtherFolder) + "QLNMX01.DLL", "", true);
    Add(items, Item::File, win + "inf\\oem92.inf", "", true);
    Add(items, Item::Folder, DataDir() + kOtherDriver, "", true);
    Add(items, Item::Value, "HKLM\\SOFTWARE\\Quellon\\Matrix", "Keep", true);
    Add(items, Item::Value, std::string("HKLM\\") + kRunKey, "Quellon Status", true);
    Add(items, Item::LoadWord, "", "QLNST.EXE", true);
    Add(items, Item::IniKey, win + "ORVMX.INI", "Printers\tQuellon LaserBase 5", true);
    return items;
}

} // namespace

bool Is9x(Kind kind)
{
    return kind == Kind::Win95 || kind == Kind::Win98 || kind == Kind::WinMe;
}

bool IsNt(Kind kind)
{
    return kind == Kind::Nt4 || kind == Kind::Win2000 || kind == Kind::WinXp || kind == Kind::Vista;
}

bool InstallMatrixWorld(TestWorld& world, const Family& family, std::string& error)
{
    const Kind kind = family.kind;
    const std::string sys = Sys(), win = Win(), drv = TestWorld::PlacePath(Place::DriverDir);
    const std::string drv40 = TestWorld::PlacePath(Place::DriverDirW40);
    const std::string famDrv = FamilyDriverDir(kind);
    if (sys.empty() || win.empty() || drv.empty() || drv40.empty() || DataDir().empty())
        return Fail(error, "a folder of the prefix is unknown", world);

    // Drivers in the machine's own environment (the printers need them) and
    // in "Windows 4.0" (the environment of a 9x program).
    // Driver file names of this family's own: Wine's spooler keeps a
    // configuration library it loaded, so a file of an earlier row may
    // still be in use.
    const std::string tag = family.fileTag ? family.fileTag : family.setting;
    for (const char* environment : {"", "Windows 4.0"}) {
        testworld::DriverSpec d880;
        d880.name = kDriver880;
        d880.environment = environment;
        d880.driverFile = "ORVMXD_" + tag + ".DLL";
        d880.configFile = "ORVMXC_" + tag + ".DLL";
        d880.dataFile = "ORV880N.PPD";
        testworld::DriverSpec d660 = d880;
        d660.name = kDriver660;
        d660.dataFile = "ORV660.PPD";
        testworld::DriverSpec other;
        other.name = kOtherDriver;
        other.environment = environment;
        other.driverFile = "QLND_" + tag + ".DLL";
        other.configFile = "QLNC_" + tag + ".DLL";
        other.dataFile = "QLN5.GPD";
        if (!world.InstallDriver(d880) || !world.InstallDriver(d660) || !world.InstallDriver(other))
            return Fail(error, std::string("drivers of environment '") + environment + "'", world);
    }
    testworld::PrinterSpec p880;
    p880.name = kPrinter880;
    p880.driver = kDriver880;
    p880.driverTag = true;
    testworld::PrinterSpec p660;
    p660.name = kPrinter660;
    p660.driver = kDriver660;
    p660.driverTag = true;
    testworld::PrinterSpec other;
    other.name = kOtherPrinter;
    other.driver = kOtherDriver;
    if (!world.InstallPrinter(p880) || !world.InstallPrinter(p660) || !world.InstallPrinter(other) ||
        !world.MakeDefault(kPrinter880))
        return Fail(error, "printers", world);

    const std::string program = kProgramDir;
    drive::ProgramCopy copy;
    if (!copy.Place(program, {"drvuninst.exe", "drvuninstc.exe"}, &world))
        return Fail(error, "program files: " + copy.Error(), world);
    if (!world.PutFile(program + testworld::demo::SCRIPT_NAME, kScript))
        return Fail(error, "script", world);

    const std::string content = "matrix world file\r\n";
    const std::vector<std::string> files = {
        sys + "ORVMX880.DLL", sys + "ORVMXCOM.DLL", sys + "ORVMX660.DLL", win + "ORVMX660.DLL",
        famDrv + "ORVMX880.DLL", famDrv + "ORVMX660.DLL", famDrv + "3\\ORVMX660.DLL",
        famDrv + "ORVMXSUB\\ORVMXCOM.DLL", (Win40View(kind) ? drv : drv40) + "ORVMX660.DLL",
        win + "LastGood\\System32\\ORVMX660.DLL", win + "LastGood.Tmp\\System32\\ORVMX880.DLL",
        std::string(kOemFolder) + "ORVMX880.DLL", std::string(kOemFolder) + "data\\ORVMXCOM.DLL",
        sys + "ZRESTART.EXE", DataDir() + kDriver880 + "\\ORVMX.DAT", DataDir() + kDriver660 + "\\ORVMX.DAT",
        sys + "QLNMX01.DLL", win + "QLNMX01.DLL", drv + "QLNMX01.DLL", drv40 + "QLNMX01.DLL",
        std::string(kOtherFolder) + "QLNMX01.DLL", DataDir() + kOtherDriver + "\\QLN.DAT"};
    for (const std::string& path : files)
        if (!world.PutFile(path, content))
            return Fail(error, "file " + path, world);
    for (const std::string& path : {famDrv + "3\\ORVMX660.DLL", win + "LastGood\\System32\\ORVMX660.DLL",
                                    win + "LastGood.Tmp\\System32\\ORVMX880.DLL"})
        if (!world.SetReadOnly(path))
            return Fail(error, "read-only " + path, world);
    const std::string inf9x = win + "inf\\other\\ORVANTAM9x____660.inf";
    if (!world.PutFile(win + "inf\\oem90.inf", "[Strings]\r\nPrinterName=\"ORVANTA Pixora 880N\"\r\n") ||
        !world.PutFile(win + "inf\\oem91.inf", "[Strings]\r\nPrinterName=\"ORVANTA Pixora 660\"\r\n") ||
        !world.PutFile(win + "inf\\oem92.inf", "[Strings]\r\nPrinterName=\"Quellon LaserBase 5\"\r\n") ||
        !world.PutFile(inf9x, "[Strings]\r\nPrinterName=\"ORVANTA Pixora 660\"\r\n") ||
        !world.SetRegistryString(HKEY_LOCAL_MACHINE, kOemNameKey, inf9x, "ORVANTA"))
        return Fail(error, "INF files", world);

    if (!world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\Matrix\\P880", "Model", "880N") ||
        !world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\Matrix\\P660", "Model", "660") ||
        !world.SetRegistryString(HKEY_CURRENT_USER, "Software\\ORVANTA\\Matrix", "Pixora 660", "1") ||
        !world.SetRegistryString(HKEY_CURRENT_USER, "Software\\ORVANTA\\Matrix", "Keep", "1") ||
        !world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths", "Matrix", kOemFolder) ||
        !world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quellon\\Matrix", "Keep", "1") ||
        !world.SetRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "ORVANTA Matrix Status", "C:\\ORVMXST.EXE") ||
        !world.SetRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "Quellon Status", "C:\\QLNST.EXE"))
        return Fail(error, "registry", world);
    if (!world.SetIniString(win + "ORVMX.INI", "Printers", "Pixora 660", "1") ||
        !world.SetIniString(win + "ORVMX.INI", "Printers", "Pixora 660 Copy", "1") ||
        !world.SetIniString(win + "ORVMX.INI", "Printers", "Quellon LaserBase 5", "1") ||
        !world.SetIniString("win.ini", "windows", "load", "QLNST.EXE ORVMXST.EXE"))
        return Fail(error, "INI entries", world);
    if (!world.SetWineVersion("drvuninst.exe", family.setting) ||
        !world.SetWineVersion("drvuninstc.exe", family.setting))
        return Fail(error, "version setting", world);
    return true;
}

std::vector<Item> ExpectedAfterFirstPass(Kind kind)
{
    return Expected(kind, 1);
}

std::vector<Item> ExpectedAfterSecondPass(Kind kind)
{
    return Expected(kind, 2);
}

} // namespace matrix
