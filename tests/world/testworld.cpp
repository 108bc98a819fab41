// testworld: builds the test world in the Wine prefix and takes it out again.
//
//   testworld install demo            the maker's demo installation
//   testworld driver NAME [DATAFILE]  one printer driver with the stand-in DLLs
//   testworld printer NAME DRIVER [--tag] [--veilor PRINTER] [--default]
//                     [--attributes N]   (PRINTER_INFO_2 Attributes for AddPrinterA)
//   testworld script PLACE FILE       copies FILE as RDSCRIPT.unm to PLACE
//                                     (driverdir, driverdir3, sysdir, windir, progdir)
//   testworld version EXE VERSION     Wine's Windows version for one program
//   testworld file PLACE NAME TEXT    writes a file (PLACE as for script, or
//                                     "path" with NAME a full path)
//   testworld ini FILE SECTION KEY VALUE   an INI entry ("win.ini": WIN.INI)
//   testworld reg ROOT SUBKEY NAME TEXT    a string value (ROOT HKLM, HKCU, HKCR, HKU)
//   testworld regdword ROOT SUBKEY NAME N  a DWORD value
//   testworld remove                  undoes everything of the journal
//   testworld journal                 prints the journal
// Every command accepts --journal NAME first (default "testworld").
// Exit code 0 on success, 1 on failure (the reasons go to stderr), 2 on usage.
#include "TestWorld.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace testworld;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: testworld [--journal NAME] install demo | driver NAME [DATAFILE] |\n"
                 "       printer NAME DRIVER [--tag] [--veilor PRINTER] [--default] [--attributes N] |\n"
                 "       script PLACE FILE | version EXE VERSION | file PLACE NAME TEXT |\n"
                 "       ini FILE SECTION KEY VALUE | reg ROOT SUBKEY NAME TEXT |\n"
                 "       regdword ROOT SUBKEY NAME N | remove | journal\n");
    return 2;
}

int Report(const TestWorld& world, bool ok)
{
    for (const std::string& e : world.Errors())
        std::fprintf(stderr, "testworld: %s\n", e.c_str());
    return ok ? 0 : 1;
}

bool PlaceFromName(const std::string& name, Place& place)
{
    const struct {
        const char* name;
        Place place;
    } places[] = {
        {"driverdir", Place::DriverDir}, {"driverdir3", Place::DriverDir3},
        {"driverdirw40", Place::DriverDirW40}, {"sysdir", Place::SystemDir},
        {"windir", Place::WindowsDir}, {"progdir", Place::ProgramDir}, {"tempdir", Place::TempDir},
    };
    for (const auto& p : places) {
        if (name == p.name) {
            place = p.place;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string journal = "testworld";
    if (args.size() >= 2 && args[0] == "--journal") {
        journal = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return Usage();
    TestWorld world(journal);
    const std::string& command = args[0];

    if (command == "install" && args.size() == 2 && args[1] == "demo")
        return Report(world, world.InstallDemo());
    if (command == "remove" && args.size() == 1)
        return Report(world, world.Remove());
    if (command == "journal" && args.size() == 1) {
        for (const std::string& line : world.Entries())
            std::printf("%s\n", line.c_str());
        return 0;
    }
    if (command == "driver" && (args.size() == 2 || args.size() == 3)) {
        DriverSpec driver;
        driver.name = args[1];
        if (args.size() == 3)
            driver.dataFile = args[2];
        return Report(world, world.InstallDriver(driver));
    }
    if (command == "printer" && args.size() >= 3) {
        PrinterSpec printer;
        printer.name = args[1];
        printer.driver = args[2];
        bool makeDefault = false;
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--tag")
                printer.driverTag = true;
            else if (args[i] == "--default")
                makeDefault = true;
            else if (args[i] == "--veilor" && i + 1 < args.size())
                printer.veilorPrinter = args[++i];
            else if (args[i] == "--attributes" && i + 1 < args.size())
                printer.attributes = std::strtoul(args[++i].c_str(), nullptr, 0);
            else
                return Usage();
        }
        bool ok = world.InstallPrinter(printer);
        if (ok && makeDefault)
            ok = world.MakeDefault(printer.name);
        return Report(world, ok);
    }
    if (command == "script" && args.size() == 3) {
        Place place;
        if (!PlaceFromName(args[1], place))
            return Usage();
        std::ifstream in(args[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "testworld: cannot read %s\n", args[2].c_str());
            return 1;
        }
        std::ostringstream content;
        content << in.rdbuf();
        return Report(world, world.InstallScript(place, content.str()));
    }
    if (command == "version" && args.size() == 3)
        return Report(world, world.SetWineVersion(args[1], args[2]));
    if (command == "file" && args.size() == 4) {
        if (args[1] == "path")
            return Report(world, world.PutFile(args[2], args[3]));
        Place place;
        if (!PlaceFromName(args[1], place))
            return Usage();
        return Report(world, world.PutFileAt(place, args[2], args[3]));
    }
    if (command == "ini" && args.size() == 5)
        return Report(world, world.SetIniString(args[1], args[2], args[3], args[4]));
    if ((command == "reg" || command == "regdword") && args.size() == 5) {
        const HKEY root = RootFromName(args[1]);
        if (!root)
            return Usage();
        if (command == "reg")
            return Report(world, world.SetRegistryString(root, args[2], args[3], args[4]));
        return Report(world, world.SetRegistryDword(root, args[2], args[3],
                                                    static_cast<DWORD>(std::strtoul(args[4].c_str(), nullptr, 0))));
    }
    return Usage();
}
