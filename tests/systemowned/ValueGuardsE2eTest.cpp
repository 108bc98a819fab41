// Values, INI lines and start-up entries are judged with their key and their
// program. A maker's printer beside another maker's (the default printer), and
// a script that names, beside the maker's own Run values (in the machine's Run
// key and in its 32-bit view below WOW6432Node), the maker's printer's
// [devices] and [PrinterPorts] lines and a value of the maker's own key, the
// values of Windows' own keys (the spooler's image path, the machine's PATH,
// the local monitor's library, a service's image path), the default printer's
// [windows] device= line and the staying printer's lines and values, and
// Windows' start-up programs (by their names, and by the program a value
// starts whatever the entry calls it). drvuninstc.exe removes the maker's
// printer: the whole registry and the Windows folder compared before and
// after show nothing gone or changed but the maker's items, the staying
// printer is still the default, every maker item is gone, and the report
// gives each refusal with its rule.
#include "ProgramRun.h"
#include "Snapshot.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace drive;
using testworld::Place;

namespace {

constexpr char kProgramDir[] = "C:\\drvuninst-valguard\\";
constexpr char kDriver[] = "ORVVALE Pixora 550";
constexpr char kPrinter[] = "ORVVALE Pixora 550 Office";
constexpr char kOther[] = "Quellon LaserBase 9";

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRun32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kDevices = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
const std::string kPorts = "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts";
const std::string kSpooler = "SYSTEM\\CurrentControlSet\\Services\\Spooler";
const std::string kEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::string kLocalPort = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port";
const std::string kBits = "SYSTEM\\CurrentControlSet\\Services\\BITS";
const std::string kMakerKey = "SOFTWARE\\ORVVALE\\Settings";

// Every name of the maker's own installation carries one of these (A to Z
// folded).
const std::vector<std::string> kMakerMarks = {"orvvale", "software\\orvanta", "rdscript.unm"};

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVVALE Pixora 550,P550,1\r\n"
    "[P550.Files]\r\n"
    "ORVVALED.DLL\r\n"
    "ORVVALEC.DLL\r\n"
    "ORVVALE.PPD\r\n"
    "[P550.RegistryKeys]\r\n"
    // Values of Windows' own keys.
    "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\Spooler\",\"ImagePath\",0\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\",\"Path\",0\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\",\"Driver\",0\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\BITS\",\"ImagePath\",0\r\n"
    "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices\",\"Quellon LaserBase 9\",0\r\n"
    "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\",\"Device\",0\r\n"
    // The maker's values: its Run value, its printer's, its own key's.
    "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\",\"ORVVALE Status\",0\r\n"
    "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts\",\"ORVVALE Pixora 550 Office\",0\r\n"
    "HKLM,\"SOFTWARE\\ORVVALE\\Settings\",\"Window\",0\r\n"
    "[P550.DeleteIni]\r\n"
    "win.ini,windows,device\r\n"
    "win.ini,devices,Quellon LaserBase 9\r\n"
    "win.ini,PrinterPorts,Quellon LaserBase 9\r\n"
    "win.ini,windows,Programs\r\n"
    "win.ini,devices,ORVVALE Pixora 550 Office\r\n"
    "win.ini,PrinterPorts,ORVVALE Pixora 550 Office\r\n"
    "ORVVALE.INI,Sect,Key\r\n"
    "[P550.DeleteLoadRun]\r\n"
    "SecurityHealth,SecurityHealthSystray.exe\r\n"
    "\"Shell Launcher\",ORVLNCH.EXE\r\n"
    "\"ORVVALE Monitor\",ORVMON.EXE\r\n"
    "\"ORVVALE Tray\",ORVTRAY.EXE\r\n";

bool HasMakerMark(const std::string& line)
{
    return testworld::HoldsMark(line, kMakerMarks);
}

// A change of the pending renames that only adds the maker's files (a
// driver file the spooler still holds is scheduled for the next start).
bool AddsOnlyMakerRenames(const std::string& change)
{
    if (!testworld::IsPendingRenamesLine(change))
        return false;
    const std::size_t arrow = change.find("  ->  ");
    return testworld::RenamesAddOnlyMarked(change.substr(0, arrow), change.substr(arrow + 6), kMakerMarks);
}

// A value as the registry holds it; false when it is not there. view:
// KEY_WOW64_32KEY for the 32-bit view.
bool ReadValue(HKEY root, const std::string& subKey, const std::string& name, DWORD& type, std::vector<BYTE>& data,
               REGSAM view = 0)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        data.assign(size, 0);
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool ValueThere(HKEY root, const std::string& subKey, const std::string& name, REGSAM view = 0)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    return ReadValue(root, subKey, name, type, data, view);
}

std::string DefaultPrinter()
{
    char name[512] = {};
    DWORD size = sizeof name;
    return GetDefaultPrinterA(name, &size) ? name : "";
}

struct Refusal {
    const char* kind;
    std::string item; // exact item of the report
    const char* rule; // the rule begins so
};

class ValueGuardsE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        ASSERT_FALSE(win.empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
    }
    void TearDown() override
    {
        EnsureSpoolerRunning();
        EXPECT_TRUE(world.Remove()) << Error();
    }

    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    // A value of Windows that is already there, written again as it is, so
    // that the world puts it back should the removal take it.
    void KeepValue(HKEY root, const std::string& subKey, const std::string& name)
    {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(ReadValue(root, subKey, name, type, data)) << subKey << " " << name;
        ASSERT_TRUE(world.SetRegistryValue(root, subKey, name, type, data.data(), static_cast<DWORD>(data.size())))
            << Error();
    }

    void InstallWorld()
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVVALED.DLL";
        maker.configFile = "ORVVALEC.DLL";
        maker.dataFile = "ORVVALE.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOther, "9", kScript)) << Error();
        ASSERT_EQ(DefaultPrinter(), kOther);
        // Windows' own values the script names.
        KeepValue(HKEY_LOCAL_MACHINE, kSpooler, "ImagePath");
        KeepValue(HKEY_LOCAL_MACHINE, kEnvironment, "PATH");
        KeepValue(HKEY_LOCAL_MACHINE, kLocalPort, "Driver");
        KeepValue(HKEY_LOCAL_MACHINE, kBits, "ImagePath");
        // Both printers' lines of [devices] and [PrinterPorts], as the spooler
        // keeps them for the user.
        for (const char* printer : {kPrinter, kOther}) {
            ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kDevices, printer, "winspool,FILE:")) << Error();
            ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kPorts, printer, "winspool,FILE:,15,45"))
                << Error();
        }
        // Windows' start-up programs: Windows Security's icon, and a value
        // that starts Windows' shell whatever the entry calls its program.
        const std::string security = "%windir%\\system32\\SecurityHealthSystray.exe";
        ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, kRun, "SecurityHealth", REG_EXPAND_SZ, security.c_str(),
                                           static_cast<DWORD>(security.size() + 1)))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kRun, "Shell Launcher", win + "explorer.exe"))
            << Error();
        ASSERT_TRUE(testworld::FileThere(win + "explorer.exe"));
        // The maker's start-up programs: one in the machine's Run key, one
        // where a 32-bit installer writes, and one the registry entry names.
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Monitor", "C:\\ORVVALE\\ORVMON.EXE"))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kRun32, "ORVVALE Tray", "\"C:\\ORVVALE\\ORVTRAY.EXE\" /min"))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Status", "C:\\ORVVALE\\ORVSTAT.EXE"))
            << Error();
        // The 32-bit view a 32-bit installer's write lands in.
        ASSERT_TRUE(ValueThere(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Tray", KEY_WOW64_32KEY));
        ASSERT_FALSE(ValueThere(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Tray"));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "Window", "1")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kMakerKey, "Keep", "1")) << Error();
        ASSERT_TRUE(world.PutFile(win + "ORVVALE.INI", "[Sect]\r\nKey=1\r\nOther=2\r\n")) << Error();
    }

    testworld::TestWorld world{"valguard-e2e"};
    ProgramCopy copy;
    std::string win;
};

TEST_F(ValueGuardsE2eTest, WindowsValuesLinesAndStartUpProgramsStayAndTheMakersGo)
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
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3010) << run.exitCode << "\n" << run.output;
    const std::vector<std::string> after = testworld::SnapshotMachine();

    // Nothing of Windows gone or changed: what went or changed is the maker's.
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, after);
    std::string foreignGone;
    for (const std::string& line : changes.gone)
        if (!HasMakerMark(line))
            foreignGone += line + "\n";
    EXPECT_EQ(foreignGone, "") << "gone besides the maker's items";
    std::string foreignChanged;
    for (const auto& change : changes.changed) {
        const std::string line = change.first + "  ->  " + change.second;
        if (!HasMakerMark(line) && !testworld::IsWindowsBookkeeping(line) && !AddsOnlyMakerRenames(line))
            foreignChanged += line + "\n";
    }
    EXPECT_EQ(foreignChanged, "") << "changed besides the maker's items";
    EXPECT_GT(before.size(), 5000u) << "the snapshot did not see the machine";

    // The staying printer is still the default, with its lines.
    EXPECT_EQ(DefaultPrinter(), kOther);
    EXPECT_TRUE(testworld::PrinterInstalled(kOther));
    EXPECT_TRUE(ValueThere(HKEY_CURRENT_USER, kDevices, kOther));
    EXPECT_TRUE(ValueThere(HKEY_CURRENT_USER, kPorts, kOther));
    for (const auto& value : std::vector<std::pair<std::string, std::string>>{
             {kSpooler, "ImagePath"}, {kEnvironment, "PATH"}, {kLocalPort, "Driver"}, {kBits, "ImagePath"},
             {kRun, "SecurityHealth"}, {kRun, "Shell Launcher"}})
        EXPECT_TRUE(ValueThere(HKEY_LOCAL_MACHINE, value.first, value.second)) << value.first << " " << value.second;

    // Every maker item gone.
    EXPECT_FALSE(testworld::PrinterInstalled(kPrinter));
    EXPECT_FALSE(ValueThere(HKEY_CURRENT_USER, kDevices, kPrinter));
    EXPECT_FALSE(ValueThere(HKEY_CURRENT_USER, kPorts, kPrinter));
    EXPECT_FALSE(ValueThere(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Monitor"));
    EXPECT_FALSE(ValueThere(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Tray", KEY_WOW64_32KEY));
    EXPECT_FALSE(ValueThere(HKEY_LOCAL_MACHINE, kRun, "ORVVALE Status"));
    EXPECT_FALSE(ValueThere(HKEY_LOCAL_MACHINE, kMakerKey, "Window"));
    EXPECT_TRUE(ValueThere(HKEY_LOCAL_MACHINE, kMakerKey, "Keep"));
    EXPECT_EQ(testworld::FileText(win + "ORVVALE.INI"), "[Sect]\r\nOther=2\r\n");

    // Each refusal with its rule.
    const std::string run64 = "HKLM\\" + kRun + "\\";
    const std::vector<Refusal> expected = {
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\Spooler\",\"ImagePath\",0", "value of Windows' own key"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\",\"Path\",0",
         "value of Windows' own key"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\",\"Driver\",0",
         "value of Windows' own key"},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\BITS\",\"ImagePath\",0",
         "value of Windows' own key: key of a service Windows owns (hosted in svchost)"},
        {"registry", "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices\",\"Quellon LaserBase 9\",0",
         "value of a printer that stays"},
        {"registry", "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows\",\"Device\",0",
         "default printer entry of a printer that stays"},
        {"ini", "win.ini,windows,device", "default printer entry of a printer that stays"},
        {"ini", "win.ini,devices,Quellon LaserBase 9", "value of a printer that stays"},
        {"ini", "win.ini,PrinterPorts,Quellon LaserBase 9", "value of a printer that stays"},
        {"ini", "win.ini,windows,Programs", "line of an INI section Windows owns"},
        {"load-run", run64 + "SecurityHealth", "start-up program Windows brings"},
        {"load-run", run64 + "Shell Launcher", "file Windows ships"},
    };
    const Json& items = run.report["items"];
    for (const Refusal& r : expected) {
        const std::vector<Json> found = ItemsOf(run.report, r.kind, r.item);
        ASSERT_EQ(found.size(), 1u) << r.kind << " " << r.item << "\n" << items.dump(1);
        EXPECT_EQ(found[0]["outcome"], "refused") << found[0].dump();
        ASSERT_TRUE(found[0].contains("rule")) << found[0].dump();
        EXPECT_EQ(found[0]["rule"].get<std::string>().rfind(r.rule, 0), 0u) << found[0].dump();
    }
    // The maker's own values, lines and start-up entries went; the 32-bit
    // Run value is reported as removed from its own key.
    for (const Json& item : items) {
        const std::string text = item["item"].get<std::string>();
        if (text.find("ORVVALE") != std::string::npos) {
            EXPECT_NE(item["outcome"], "refused") << item.dump();
        }
    }
    const Json* tray = ItemNamed(run.report, "load-run", "HKLM\\" + kRun32 + "\\ORVVALE Tray");
    ASSERT_NE(tray, nullptr) << items.dump(1);
    EXPECT_EQ((*tray)["outcome"], "removed");
    const Json* monitor = ItemNamed(run.report, "load-run", run64 + "ORVVALE Monitor");
    ASSERT_NE(monitor, nullptr) << items.dump(1);
    EXPECT_EQ((*monitor)["outcome"], "removed");
}

} // namespace
