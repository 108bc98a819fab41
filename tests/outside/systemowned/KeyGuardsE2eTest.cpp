// Registry entries and printers' class keys are judged by the key the
// registry acts on. A maker's printers beside another maker's printer, a
// script whose RegistryKeys name Windows' trees through the links Wine keeps
// (HKCR\Wow6432Node\TypeLib and AppId, the 9x Time Zones key), links the test
// makes into Windows' trees, trees only Windows writes (HARDWARE, SECURITY,
// Select, MountedDevices, Hardware Profiles) and, beside them, the maker's
// own class, extension and keys (one spelt with blanks around its fields,
// one with a link inside it); a start-up value named through a link to
// Winlogon; printers whose "UniqueID" names keys inside
// Windows' classes. The real drvuninstc.exe removes the maker's printers:
// nothing of Windows went, every maker item went, and the report gives each
// refusal with its rule.
#include "ProgramRun.h"
#include "RegistryLinks.h"
#include "Snapshot.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace drive;
using testworld::KeyThere;
using testworld::PrinterInstalled;

namespace {

constexpr char kProgramDir[] = "C:\\drvuninst-keyguard\\";
constexpr char kDriver[] = "ORVHOLE Pixora 990";
constexpr char kPrinter[] = "ORVHOLE Pixora 990";
constexpr char kHttpPrinter[] = "ORVHOLE Pixora 990 Web";
constexpr char kShellPrinter[] = "ORVHOLE Pixora 990 Shell";
constexpr char kOtherPrinter[] = "Quellon LaserBase 9";

// The links the test makes (below the user's key of the maker): one into
// Windows' TypeLib tree, one to a key of the maker; and one inside a maker
// key that a deltree takes, leading to Windows' time zones.
constexpr char kLinkToTypeLib[] = "Software\\ORVHOLE\\TypeLibLink";
constexpr char kLinkToMaker[] = "Software\\ORVHOLE\\MakerLink";
constexpr char kLinkInMakerKey[] = "SOFTWARE\\ORVANTA\\X\\Zones";
// A link to Winlogon, whose "Shell" a value entry names through it.
constexpr char kLinkToWinlogon[] = "Software\\ORVHOLE\\LogonLink";

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVHOLE Pixora 990,P990,1\r\n"
    "[P990.Files]\r\n"
    "ORVHOLED.DLL\r\n"
    "[P990.RegistryKeys]\r\n"
    // Windows' trees through Wine's own links and as whole trees.
    "HKCR,\"Wow6432Node\\TypeLib\",\"\",1\r\n"
    "HKCR,\"Wow6432Node\\AppId\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\",\"\",1\r\n"
    "HKLM,\"HARDWARE\\DESCRIPTION\",\"\",1\r\n"
    "HKLM,\"SECURITY\\Policy\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\Select\",\"\",0\r\n"
    "HKLM,\"SYSTEM\\MountedDevices\",\"\",1\r\n"
    // The links the test made.
    "HKCU,\"Software\\ORVHOLE\\TypeLibLink\",\"\",1\r\n"
    "HKCU,\"Software\\ORVHOLE\\MakerLink\",\"\",1\r\n"
    "HKCU,\"Software\\ORVHOLE\\LogonLink\",\"Shell\",0\r\n"
    // The maker's own: a class and an extension directly below HKCR, a key
    // spelt with blanks around its fields, the key a link led to.
    "HKCR,\"ORVHOLE.StatusMonitor\",\"\",1\r\n"
    "HKCR,\".orvh\",\"\",1\r\n"
    "\"HKLM\" , \"SOFTWARE\\ORVANTA\\X\" , \"\" ,1\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\Y\",\"\",1\r\n";

// Every name of the maker's own carries one of these (A to Z folded).
const std::vector<std::string> kMakerMarks = {"orvhole", "software\\orvanta", "rdscript.unm", ".orvh"};

// The number of sub-keys of a key; -1 when it does not open.
int SubKeyCount(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD count = 0;
    const LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? static_cast<int>(count) : -1;
}

struct Expected {
    const char* kind;
    std::string item;    // exact item of the report
    const char* outcome; // "refused" or "removed"
    const char* rule;    // a refusal's rule begins so
};

class KeyGuardsE2eTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error(); }
    void TearDown() override
    {
        EnsureSpoolerRunning();
        testworld::DeleteRegistryLink(HKEY_CURRENT_USER, kLinkToTypeLib);
        testworld::DeleteRegistryLink(HKEY_CURRENT_USER, kLinkToMaker);
        testworld::DeleteRegistryLink(HKEY_LOCAL_MACHINE, kLinkInMakerKey);
        testworld::DeleteRegistryLink(HKEY_CURRENT_USER, kLinkToWinlogon);
        EXPECT_TRUE(world.Remove()) << Error();
    }

    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    void InstallWorld()
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVHOLED.DLL";
        maker.configFile = "ORVHOLEC.DLL";
        maker.dataFile = "ORVHOLE.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOtherPrinter, "9", kScript)) << Error();
        ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(kHttpPrinter, kDriver, true))) << Error();
        ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(kShellPrinter, kDriver, true))) << Error();
        // The maker's class, named by its printer and by its extension.
        ASSERT_TRUE(world.SetUniqueId(kPrinter, "ORVHOLE.Printer", "ORVHOLE.Printer", {"shell", "CLSID"}))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_CLASSES_ROOT, ".orvh", "", "ORVHOLE.Printer")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, "ORVHOLE.StatusMonitor\\CurVer")) << Error();
        // Printers whose class key would be inside Windows' classes: the
        // browser's command (Wine's own) and the shell's handler list of
        // every file (put there for the test, a Windows key to the run).
        ASSERT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "http\\shell\\open\\command"));
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Sharing"))
            << Error();
        ASSERT_TRUE(world.SetUniqueId(kHttpPrinter, "http\\shell\\open\\command", "", {})) << Error();
        ASSERT_TRUE(world.SetUniqueId(kShellPrinter, "*\\shellex\\ContextMenuHandlers", "", {})) << Error();
        // The maker's keys; the links.
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\X\\Sub")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\Y\\Sub")) << Error();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_CURRENT_USER, "Software\\ORVHOLE")) << Error();
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_CURRENT_USER, kLinkToTypeLib, L"\\Registry\\Machine\\Software\\Classes\\TypeLib"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_CURRENT_USER, kLinkToMaker, L"\\Registry\\Machine\\Software\\ORVANTA\\Y"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, kLinkInMakerKey,
                             L"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"));
        ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_CURRENT_USER, kLinkToWinlogon,
                             L"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"));
        ASSERT_TRUE(testworld::RegistryLinkThere(HKEY_CLASSES_ROOT, "Wow6432Node\\TypeLib")) << "Wine's link is not there";
        ASSERT_TRUE(testworld::RegistryLinkThere(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones"));
    }

    testworld::TestWorld world{"keyguard-e2e"};
    ProgramCopy copy;
};

TEST_F(KeyGuardsE2eTest, KeysAreJudgedByWhatTheyResolveToAndTheMakersOwnGo)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const int typeLibs = SubKeyCount(HKEY_CLASSES_ROOT, "TypeLib");
    const int zones = SubKeyCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones");
    ASSERT_GT(typeLibs, 10);
    ASSERT_GT(zones, 100);
    const std::vector<std::string> before = testworld::SnapshotMachine();

    const std::string reportPath = std::string(kProgramDir) + "report.json";
    ASSERT_TRUE(world.ExpectFile(reportPath)) << Error();
    const RunnerRun run = RunRunner(copy.Folder(), reportPath);
    ASSERT_EQ(run.failure, "") << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;

    // Nothing of Windows went or changed.
    const std::vector<std::string> after = testworld::SnapshotMachine();
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, after);
    std::string foreignGone;
    std::size_t goneCount = 0;
    for (const std::string& line : changes.gone)
        if (!testworld::HoldsMark(line, kMakerMarks) && ++goneCount <= 40)
            foreignGone += line + "\n";
    EXPECT_EQ(goneCount, 0u) << "gone besides the maker's items (the first 40):\n" << foreignGone;
    std::string foreignChanged;
    for (const auto& change : changes.changed) {
        const std::string line = change.first + "  ->  " + change.second;
        if (!testworld::HoldsMark(line, kMakerMarks) && !testworld::IsWindowsBookkeeping(line))
            foreignChanged += line + "\n";
    }
    EXPECT_EQ(foreignChanged, "") << "changed besides the maker's items";
    EXPECT_GT(before.size(), 5000u) << "the snapshot did not see the machine";
    EXPECT_EQ(SubKeyCount(HKEY_CLASSES_ROOT, "TypeLib"), typeLibs);
    EXPECT_EQ(SubKeyCount(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"), zones);
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current"));
    EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "http\\shell\\open\\command"));
    EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Sharing"));
    EXPECT_TRUE(testworld::RegistryLinkThere(HKEY_CLASSES_ROOT, "Wow6432Node\\TypeLib"));
    // The link into Windows' tree is judged by its target and stays.
    EXPECT_TRUE(testworld::RegistryLinkThere(HKEY_CURRENT_USER, kLinkToTypeLib));

    // Every maker item went: its printers, its class and extension, its
    // keys, the link to its own key and the link inside its key (as links).
    EXPECT_FALSE(PrinterInstalled(kPrinter));
    EXPECT_FALSE(PrinterInstalled(kHttpPrinter));
    EXPECT_FALSE(PrinterInstalled(kShellPrinter));
    EXPECT_TRUE(PrinterInstalled(kOtherPrinter));
    EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, "ORVHOLE.Printer"));
    EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, "ORVHOLE.StatusMonitor"));
    EXPECT_FALSE(KeyThere(HKEY_CLASSES_ROOT, ".orvh"));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\X"));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\Y"));
    EXPECT_FALSE(testworld::RegistryLinkThere(HKEY_CURRENT_USER, kLinkToMaker));
    EXPECT_FALSE(testworld::RegistryLinkThere(HKEY_LOCAL_MACHINE, kLinkInMakerKey));

    // Each entry's outcome, a refusal with its rule.
    const char* const own = "Windows' own key";
    const std::vector<Expected> expected = {
        {"registry", "HKCR,\"Wow6432Node\\TypeLib\",\"\",1", "refused", own},
        {"registry", "HKCR,\"Wow6432Node\\AppId\",\"\",1", "refused", own},
        {"registry", "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones\",\"\",1", "refused", own},
        {"registry", "HKLM,\"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\",\"\",1", "refused", own},
        {"registry", "HKLM,\"HARDWARE\\DESCRIPTION\",\"\",1", "refused", own},
        {"registry", "HKLM,\"SECURITY\\Policy\",\"\",1", "refused", own},
        {"registry", "HKLM,\"SYSTEM\\Select\",\"\",0", "refused", own},
        {"registry", "HKLM,\"SYSTEM\\MountedDevices\",\"\",1", "refused", own},
        {"registry", "HKCU,\"Software\\ORVHOLE\\TypeLibLink\",\"\",1", "refused", own},
        {"registry", "HKCU,\"Software\\ORVHOLE\\MakerLink\",\"\",1", "removed", ""},
        {"registry", "HKCU,\"Software\\ORVHOLE\\LogonLink\",\"Shell\",0", "refused", "value of Windows' own key"},
        {"registry", "HKCR,\"ORVHOLE.StatusMonitor\",\"\",1", "removed", ""},
        {"registry", "HKCR,\".orvh\",\"\",1", "removed", ""},
        {"registry", "\"HKLM\" , \"SOFTWARE\\ORVANTA\\X\" , \"\" ,1", "removed", ""},
        {"registry", "HKLM,\"SOFTWARE\\ORVANTA\\Y\",\"\",1", "removed", ""},
        {"uniqueid", "HKCR\\ORVHOLE.Printer", "removed", ""},
        {"uniqueid", "HKCR\\http\\shell\\open\\command", "refused", "Windows' own class key"},
        {"uniqueid", "HKCR\\*\\shellex\\ContextMenuHandlers", "refused", "Windows' own class key"},
    };
    const Json& items = run.report["items"];
    for (const Expected& e : expected) {
        bool found = false;
        for (const Json& item : items) {
            if (item["kind"] != e.kind || lstrcmpiA(Ansi(item["item"].get<std::string>()).c_str(), e.item.c_str()) != 0)
                continue;
            found = true;
            EXPECT_EQ(item["outcome"], e.outcome) << item.dump();
            if (std::string(e.outcome) == "refused") {
                ASSERT_TRUE(item.contains("rule")) << item.dump();
                EXPECT_EQ(item["rule"].get<std::string>().rfind(e.rule, 0), 0u) << item.dump();
            }
        }
        EXPECT_TRUE(found) << "no report item " << e.kind << " " << e.item << "\n" << run.output;
    }
}

} // namespace
