// A whole removal and its restore, end to end: a maker's installation with
// every kind of item a removal takes (printers with their settings and
// printer data, the default among them, the users' printer values, drivers
// in three environments, a monitor with a port, a print processor, a
// service, files in the system, driver and OEM folders, one of them held in
// use so that its deletion waits for the next start, registry keys with one
// that refuses access and is taken over, INI lines, a Run value, a shortcut
// and its group, OEM INF files, the driver's data folder) is removed by the
// real drvuninstc.exe or drvuninst.exe with their backup, and
// `drvuninstc.exe --restore` puts it back. The whole machine (SnapshotMachine:
// every key of HKLM and HKU, every file below the Windows folder), the
// world's own files and folders elsewhere and, for each of the maker's files,
// its bytes, attributes and write time are the same after the restore as
// before the removal, apart from the exceptions named in Exceptions().
#include "ProgramRun.h"
#include "RemoteUi.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include "removal/RemovalSteps.h"

#include <shlobj.h>
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace drive;
using namespace testworld;

namespace {

constexpr DWORD kTimeout = 150000;
constexpr char kProgramDir[] = "C:\\drvuninst-round\\";
constexpr char kBackupParent[] = "C:\\drvuninst-round-backups";
constexpr char kDriver[] = "ORVANTA Round 550";
constexpr char kPrinter[] = "ORVANTA Round 550 Office";
constexpr char kSecondPrinter[] = "ORVANTA Round 550 Lobby";
constexpr char kOther[] = "Quellon Round 3";
constexpr char kMonitor[] = "ORVANTA Round Monitor";
constexpr char kMonitorKey[] = "System\\CurrentControlSet\\control\\Print\\Monitors\\ORVANTA Round Monitor";
constexpr char kProcessor[] = "ORVANTA Round Proc";
constexpr char kService[] = "OrvRoundSvc";
constexpr char kClassKey[] = "ORVANTA.RoundPrinter.1";
constexpr char kTree[] = "SOFTWARE\\ORVANTA\\RoundTrip";
constexpr char kLockedKey[] = "SOFTWARE\\ORVANTA\\RoundTrip\\Locked";
constexpr char kUserKey[] = "Software\\ORVANTA\\RoundUser";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kOemFolder[] = "C:\\ORVROUND\\OEM\\";
constexpr char kGroup[] = "ORV Round Group";

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Round 550,R550,1\r\n"
    "[R550.Files]\r\n"
    "ORVRT01.DLL\r\n"
    "ORVRT02.INI=1\r\n"
    "ORVRTLK.DLL\r\n"
    "[R550.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\RoundTrip\\Locked\",,0\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\RoundTrip\",,1\r\n"
    "HKCU,\"Software\\ORVANTA\\RoundUser\",\"Pixora 550\",0\r\n"
    "[R550.DeleteIni]\r\n"
    "ORVRT.INI,Printers,Round 550\r\n"
    "[R550.DeleteLoadRun]\r\n"
    "\"ORVANTA Round Status\",ORVRTST.EXE\r\n"
    "[R550.Services]\r\n"
    "OrvRoundSvc\r\n"
    "[R550.Monitors]\r\n"
    "ORVANTA Round Monitor\r\n"
    "[R550.PrintProcessors]\r\n"
    "ORVANTA Round Proc\r\n"
    "[R550.Shortcuts]\r\n"
    "ORV Round Group,Round 550.lnk\r\n"
    "ORV Round Group\r\n";

// Printer data in a nested key and a wide QWORD, which only the printer's
// whole key keeps.
bool PutNestedPrinterData(const std::string& printerName)
{
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<char*>(printerName.c_str()), &printer, &all))
        return false;
    const wchar_t text[] = L"round trip nested";
    const unsigned long long qword = 0x1122334455667788ull;
    const bool ok =
        SetPrinterDataExW(printer, L"ORVANTA\\Nested", L"Text", REG_SZ, (BYTE*)text, sizeof text) == 0 &&
        SetPrinterDataExW(printer, L"ORVANTA", L"Qword", REG_QWORD, (BYTE*)&qword, sizeof qword) == 0;
    ClosePrinter(printer);
    return ok;
}

// An item of the restore report and its outcome, for the messages.
std::string Outcomes(const Json& report)
{
    std::string text;
    if (!report.is_object() || !report.contains("items"))
        return "no restore report\n";
    for (const Json& item : report["items"])
        text += item.value("kind", "") + " " + item.value("item", "") + ": " + item.value("outcome", "") + " " +
                item.value("detail", "") + "\n";
    return text;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        backupsBefore = testworld::FoldersIn(testworld::DefaultBackupsFolder());
    }
    void TearDown() override
    {
        if (app && app->Running())
            app->Close(nullptr, 20000);
        app.reset();
        world.UnlockFiles();
        for (int i = 0; i < reports; ++i)
            DeleteFileA(ReportPath(i).c_str());
        EXPECT_TRUE(world.Remove()) << Error();
        testworld::DeleteFolderTree(kBackupParent);
        for (const std::string& name : testworld::FoldersIn(testworld::DefaultBackupsFolder()))
            if (!std::binary_search(backupsBefore.begin(), backupsBefore.end(), name))
                testworld::DeleteFolderTree(testworld::DefaultBackupsFolder() + "\\" + name);
    }
    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }
    std::string ReportPath(int n) const { return std::string(kProgramDir) + "round" + std::to_string(n) + ".json"; }
    RunnerRun Runner(const std::string& arguments)
    {
        const RunnerRun run = RunRunner(kProgramDir, ReportPath(reports++), arguments, {}, kTimeout);
        EXPECT_EQ("", run.failure);
        return run;
    }

    void Put(const std::string& path, const std::string& content = "round trip file\r\n")
    {
        ASSERT_TRUE(world.PutFile(path, content)) << Error();
    }

    // The maker's installation with an item of every kind.
    void InstallMaker()
    {
        sys = TestWorld::PlacePath(Place::SystemDir);
        win = TestWorld::PlacePath(Place::WindowsDir);
        driverDir = TestWorld::PlacePath(Place::DriverDir);
        const std::string programs = TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
        ASSERT_FALSE(sys.empty() || win.empty() || driverDir.empty() || programs.empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninst.exe", "drvuninstc.exe"}, &world)) << copy.Error();

        // Printers on the maker's driver (one the default, with printer
        // data, a class key and the users' values) beside another maker's.
        DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVRTD.DLL";
        maker.configFile = "ORVRTC.DLL";
        maker.dataFile = "ORVRT.PPD";
        maker.dependentFiles = {"ORVRTDEP.INI"};
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOther, "3", kScript)) << Error();
        for (const char* environment : {"Windows NT x86", "Windows 4.0"}) {
            DriverSpec other = maker;
            other.environment = environment;
            ASSERT_TRUE(world.InstallDriver(other)) << Error();
        }
        PrinterSpec second = PrinterOn(kSecondPrinter, kDriver, true);
        ASSERT_TRUE(world.InstallPrinter(second)) << Error();
        ASSERT_TRUE(world.MakeDefault(kPrinter)) << Error();
        ASSERT_TRUE(PutNestedPrinterData(kPrinter));
        const DWORD trays = 4;
        ASSERT_TRUE(world.PutPrinterData(kSecondPrinter, "ORVANTA Trays", REG_DWORD, &trays, sizeof trays)) << Error();
        ASSERT_TRUE(world.SetUniqueId(kPrinter, kClassKey, kClassKey, {"CLSID"})) << Error();
        ASSERT_TRUE(world.SetPerUserPrinterValues(kPrinter)) << Error();

        // A monitor with a port of its own, a print processor, a service.
        ASSERT_TRUE(world.InstallMonitor(kMonitor, "ORVMONRT.DLL")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\Ports\\ORVRT1:",
                                            "Address", "192.0.2.55"))
            << Error();
        ASSERT_TRUE(world.InstallPrintProcessor(kProcessor, "ORVPRCRT.DLL")) << Error();
        ASSERT_TRUE(world.InstallService(kService, sys + "orvroundsvc.exe")) << Error();

        // Files in the system, Windows, driver and OEM folders; one held
        // open, so that its deletion is scheduled for the next start.
        for (const std::string& path : {sys + "ORVRT01.DLL", win + "ORVRT01.DLL", driverDir + "ORVRT01.DLL",
                                        driverDir + "3\\ORVRT02.INI", std::string(kOemFolder) + "ORVRT01.DLL",
                                        std::string(kOemFolder) + "data\\ORVRT02.INI"})
            Put(path);
        ASSERT_TRUE(world.SetReadOnly(driverDir + "3\\ORVRT02.INI")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths", "Round",
                                            kOemFolder))
            << Error();
        locked = sys + "ORVRTLK.DLL";
        Put(locked, "held open\r\n");
        ASSERT_TRUE(world.LockFile(locked)) << Error();
        // The driver's data folder and its OEM INF file.
        Put(TestWorld::CommonAppDataDirectory() + kDriver + "\\ORVRT.DAT");
        Put(win + "inf\\oem95.inf", "[Strings]\r\nPrinterName=\"ORVANTA Round 550\"\r\n");
        Put(win + "inf\\oem95.PNF", "precompiled stand-in\r\n");
        Put(win + "inf\\oem96.inf", "[Strings]\r\nPrinterName=\"Quellon Round 3\"\r\n");

        // Registry keys: a tree with a nested key of every value shape and a
        // key that refuses access (taken over to be deleted), a user's value.
        const BYTE binary[] = {0x00, 0x01, 0xfe, 0xff, 0x00};
        const char multi[] = "one\0two\0";
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kTree, "Model", "550")) << Error();
        ASSERT_TRUE(world.SetRegistryDword(HKEY_LOCAL_MACHINE, std::string(kTree) + "\\Settings", "Copies", 3))
            << Error();
        ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, std::string(kTree) + "\\Settings", "Blob", REG_BINARY,
                                           binary, sizeof binary))
            << Error();
        ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, std::string(kTree) + "\\Settings", "Names",
                                           REG_MULTI_SZ, multi, sizeof multi))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kLockedKey, "Secret", "kept")) << Error();
        ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, kLockedKey)) << Error();
        lockedDacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, kLockedKey);
        ASSERT_FALSE(lockedDacl.empty());
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kUserKey, "Pixora 550", "1")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kUserKey, "Keep", "1")) << Error();

        // An INI line beside one that stays, a Run value, a shortcut in its group.
        ASSERT_TRUE(world.SetIniString(win + "ORVRT.INI", "Printers", "Round 550", "1")) << Error();
        ASSERT_TRUE(world.SetIniString(win + "ORVRT.INI", "Printers", "Round 550 Copy", "2")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "ORVANTA Round Status", "C:\\ORVRTST.EXE"))
            << Error();
        ASSERT_TRUE(world.MakeDirectory(programs + kGroup)) << Error();
        Put(programs + kGroup + "\\Round 550.lnk", "shortcut stand-in\r\n");

        // Listing an environment makes its keys in Wine; the removal lists
        // every one, so they are made before the first snapshot.
        for (const char* environment : REMOVAL_ENVIRONMENTS) {
            DWORD needed = 0, returned = 0;
            EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, nullptr, 0, &needed, &returned);
            EnumPrintProcessorsA(nullptr, const_cast<char*>(environment), 1, nullptr, 0, &needed, &returned);
        }
    }

    // The whole machine, the world's items outside the Windows folder, and
    // the details of its files; without the exceptions.
    std::vector<std::string> Machine() const
    {
        std::vector<std::string> lines = SnapshotMachine();
        const std::vector<std::string> scope = SnapshotRemovalScope(&world);
        lines.insert(lines.end(), scope.begin(), scope.end());
        const std::vector<std::string> details = SnapshotWorldFiles(world);
        lines.insert(lines.end(), details.begin(), details.end());
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        std::vector<std::string> kept;
        for (const std::string& line : lines) {
            if (Excepted(line))
                continue;
            // An INI file whose line was taken and put back is written twice:
            // its bytes and attributes are compared, its write time is the
            // restore's. The backup keeps lines (the file's other lines may
            // change meanwhile), not the file.
            if (line.compare(0, 6, "bytes ") == 0 && HoldsMark(line, {"\\orvrt.ini\t"}))
                kept.push_back(line.substr(0, line.rfind('\t')));
            else
                kept.push_back(line);
        }
        return kept;
    }

    // What the comparison leaves out, each with its reason.
    static bool Excepted(const std::string& line)
    {
        // Windows' own bookkeeping: the service manager counts the control
        // sets in use up when the spooler restarts.
        if (IsWindowsBookkeeping(line))
            return true;
        // The backups and the reports the runs leave.
        if (HoldsMark(line, {"drvuninst-round-backups", "drvuninst\\backups\\", "\\drvuninst-round\\round"}))
            return true;
        // Wine's own record of the window system's settings, which the
        // first window of the prefix makes (not Windows' registry).
        if (HoldsMark(line, {"\\software\\wine\\temporary system parameters"}))
            return true;
        return false;
    }

    // Removes the maker's printers with drvuninst.exe, driven as a user
    // drives it: both picked, Uninstall pressed, the new default's notice
    // answered, the restart question (the held file) answered No. The backup
    // folder it made.
    std::string RemoveThroughTheWindow()
    {
        app = std::make_unique<ProgramRun>();
        EXPECT_EQ("", app->Launch(copy.Path("drvuninst.exe")));
        EXPECT_EQ("", app->WaitForSelection({}, kTimeout));
        EXPECT_EQ("", app->Pick({kPrinter, kSecondPrinter}));
        EXPECT_EQ("", app->Uninstall());
        const std::string format = Text(IDS_DEFAULT_REMOVED_NEW_DEFAULT);
        const std::string newDefault = format.substr(0, format.find("%s"));
        for (;;) {
            HWND box = app->NextMessageBox(kTimeout);
            if (!box) {
                ADD_FAILURE() << "the removal ended without its closing message";
                break;
            }
            const std::string text = MessageBoxText(box);
            if (text.compare(0, newDefault.size(), newDefault) == 0) {
                EXPECT_EQ("", app->Press(box, IDOK));
                continue;
            }
            if (text == Text(IDS_RESTART_QUESTION)) {
                EXPECT_EQ("", app->Press(box, IDNO));
                EXPECT_TRUE(app->WaitExit(60000, nullptr)) << "the program did not end after the restart question";
                break;
            }
            ADD_FAILURE() << "unexpected message: " << Utf8(text);
            app->Press(box, IDOK);
            break;
        }
        std::vector<std::string> made;
        for (const std::string& name : testworld::FoldersIn(testworld::DefaultBackupsFolder()))
            if (!std::binary_search(backupsBefore.begin(), backupsBefore.end(), name))
                made.push_back(name);
        EXPECT_EQ(1u, made.size()) << "backup folders made by the window";
        if (made.empty())
            return "";
        const std::string folder = testworld::DefaultBackupsFolder() + "\\" + made.front();
        // The window named the folder after its closing message.
        EXPECT_EQ(std::vector<std::string>{Text(IDS_BACKUP_KEPT, folder)}, app->backupNotices);
        return folder;
    }

    // What a round trip must show: the removal took every kind, the restore
    // put back each item, and the machine is as before.
    void ExpectTakenAndRestored(const std::vector<std::string>& before, const std::string& folder)
    {
        EXPECT_FALSE(PrinterListed(kPrinter));
        EXPECT_FALSE(ServiceThere(kService));
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kTree));
        EXPECT_FALSE(FileThere(sys + "ORVRT01.DLL"));
        EXPECT_FALSE(FileThere(std::string(kOemFolder) + "ORVRT01.DLL"));
        EXPECT_FALSE(FolderThere(TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS) + kGroup));
        const SnapshotChanges taken = CompareSnapshots(before, Machine());
        ASSERT_FALSE(taken.Empty()) << "the removal took nothing";

        const RunnerRun restore = Runner("--restore \"" + folder + "\"");
        EXPECT_EQ(0u, restore.exitCode) << restore.output << Outcomes(restore.report);
        EXPECT_EQ("completed", restore.report.value("state", "")) << restore.output;
        // Every item of the backup came back or was found as it was.
        for (const Json& item : restore.report.value("items", Json::array())) {
            const std::string outcome = item.value("outcome", "");
            EXPECT_TRUE(outcome == "restored" || outcome == "already present" || outcome == "nothing to restore")
                << item.dump();
        }
        EXPECT_TRUE(PrinterListed(kPrinter));
        EXPECT_TRUE(PrinterListed(kSecondPrinter));
        // The key that refused access has its access list back.
        EXPECT_EQ(lockedDacl, TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, kLockedKey));
        char name[512] = "";
        DWORD size = sizeof name;
        EXPECT_TRUE(GetDefaultPrinterA(name, &size));
        EXPECT_STREQ(kPrinter, name);

        const SnapshotChanges changes = CompareSnapshots(before, Machine());
        EXPECT_TRUE(changes.Empty()) << changes.Describe(40) << Outcomes(restore.report);

        // A second restore finds everything present and changes nothing.
        const std::vector<std::string> restored = Machine();
        const RunnerRun again = Runner("--restore \"" + folder + "\"");
        EXPECT_EQ(0u, again.exitCode) << again.output << Outcomes(again.report);
        for (const Json& item : again.report.value("items", Json::array())) {
            const std::string outcome = item.value("outcome", "");
            EXPECT_TRUE(outcome == "already present" || outcome == "nothing to restore") << item.dump();
        }
        const SnapshotChanges twice = CompareSnapshots(restored, Machine());
        EXPECT_TRUE(twice.Empty()) << twice.Describe(20);
    }

    TestWorld world{"roundtrip"};
    ProgramCopy copy;
    std::unique_ptr<ProgramRun> app;
    std::vector<std::string> backupsBefore;
    std::string sys, win, driverDir, locked, lockedDacl;
    int reports = 0;
};

TEST_F(RoundTrip, TheRunnersRemovalComesBackWhole)
{
    InstallMaker();
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = Machine();
    const std::string folder = std::string(kBackupParent) + "\\runner";
    const RunnerRun removal = Runner("--backup-folder " + folder);
    // The held file waits for the next start.
    EXPECT_EQ(3010u, removal.exitCode) << removal.output;
    ASSERT_TRUE(removal.report.is_object()) << removal.output;
    EXPECT_EQ(true, removal.report["backup"].value("complete", false)) << removal.report["backup"].dump();
    // The key that refuses access went (Wine's RegDeleteKeyA deletes it as
    // it is; its access list comes back with the restore), the held file
    // waits for the next start.
    const Json* lockedKey = ItemNamed(removal.report, "registry", std::string("HKLM,\"") + kLockedKey + "\",,0");
    ASSERT_NE(nullptr, lockedKey) << removal.output;
    EXPECT_EQ("removed", lockedKey->value("outcome", "")) << lockedKey->dump();
    const Json* held = ItemNamed(removal.report, "file", locked);
    ASSERT_NE(nullptr, held) << removal.output;
    EXPECT_EQ("deferred", held->value("outcome", "")) << held->dump();
    // Every item went, was not there, or waits for the next start.
    for (const Json& item : removal.report.value("items", Json::array())) {
        const std::string outcome = item.value("outcome", "");
        const std::string kind = item.value("kind", "");
        EXPECT_TRUE(outcome == "removed" || outcome == "absent" || outcome == "deferred" ||
                    (kind == "default" && outcome == "set as default") ||
                    (kind == "driver-key" && outcome == "handed on") ||
                    // The maker's root key: it holds the keys of another program.
                    (kind == "registry" && outcome == "refused" &&
                     item.value("item", "").find("SOFTWARE\\ORVANTA\",\"\",0") != std::string::npos))
            << item.dump();
    }
    ExpectTakenAndRestored(before, folder);
}

// A tree deletion that stops halfway: the walk deletes the sub keys it can
// list and fails at one that shuts it out, so the removal records the tree
// failed although it took part of it. The backup holds the whole tree, and
// the restore completes it.
TEST_F(RoundTrip, ATreeTheRemovalTookPartOfComesBackWhole)
{
    ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
    const char script[] =
        "[UnPrinterDrivers]\r\n"
        "ORVANTA Round 550,R550,1\r\n"
        "[R550.RegistryKeys]\r\n"
        "HKLM,\"SOFTWARE\\ORVANTA\\RoundHalf\",,1\r\n";
    DriverSpec maker;
    maker.name = kDriver;
    maker.driverFile = "ORVRTD.DLL";
    maker.configFile = "ORVRTC.DLL";
    maker.dataFile = "ORVRT.PPD";
    ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOther, "3", script)) << Error();
    const std::string tree = "SOFTWARE\\ORVANTA\\RoundHalf";
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, tree, "Model", "550")) << Error();
    ASSERT_TRUE(world.SetRegistryDword(HKEY_LOCAL_MACHINE, tree + "\\Settings", "Copies", 2)) << Error();
    // Listed first by the walk, which cannot look into it.
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, tree + "\\Locked", "Secret", "kept")) << Error();
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, tree + "\\Locked")) << Error();
    const std::string dacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, tree + "\\Locked");
    // The walk's failure makes the removal take the tree's key over to
    // delete it, and give its list back when that fails too.
    const std::string treeDacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, tree);
    ASSERT_FALSE(treeDacl.empty());
    // Asked about, an environment gets its keys and its driver folder in
    // Wine; the removal asks about every one.
    for (const char* environment : REMOVAL_ENVIRONMENTS) {
        DWORD needed = 0, returned = 0;
        EnumPrinterDriversA(nullptr, const_cast<char*>(environment), 2, nullptr, 0, &needed, &returned);
        EnumPrintProcessorsA(nullptr, const_cast<char*>(environment), 1, nullptr, 0, &needed, &returned);
        char directory[MAX_PATH] = "";
        GetPrinterDriverDirectoryA(nullptr, const_cast<char*>(environment), 1, reinterpret_cast<BYTE*>(directory),
                                   sizeof directory, &needed);
    }
    const std::vector<std::string> before = Machine();

    const std::string folder = std::string(kBackupParent) + "\\half";
    const RunnerRun removal = Runner("--backup-folder " + folder);
    const Json* item = ItemNamed(removal.report, "registry", "HKLM,\"" + tree + "\",,1");
    ASSERT_NE(nullptr, item) << removal.output;
    EXPECT_EQ("failed", item->value("outcome", "")) << item->dump();
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, tree + "\\Settings")) << "the walk took nothing";
    ASSERT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, tree));

    const RunnerRun restore = Runner("--restore \"" + folder + "\"");
    EXPECT_EQ(0u, restore.exitCode) << restore.output << Outcomes(restore.report);
    const Json* restored = ItemNamed(restore.report, "registry", "HKLM,\"" + tree + "\",,1");
    ASSERT_NE(nullptr, restored) << Outcomes(restore.report);
    EXPECT_EQ("restored", restored->value("outcome", "")) << restored->dump();
    EXPECT_EQ(dacl, TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, tree + "\\Locked"));
    EXPECT_EQ(treeDacl, TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, tree));
    const SnapshotChanges changes = CompareSnapshots(before, Machine());
    EXPECT_TRUE(changes.Empty()) << changes.Describe(20) << Outcomes(restore.report);
}

TEST_F(RoundTrip, TheWindowsRemovalComesBackWhole)
{
    InstallMaker();
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = Machine();
    const std::string folder = RemoveThroughTheWindow();
    if (HasFatalFailure() || folder.empty())
        return;
    ExpectTakenAndRestored(before, folder);
}

} // namespace
