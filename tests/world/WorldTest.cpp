// The test world against the real prefix: the demo installation is what the
// inventory and the removal expect, and removal puts the prefix back.
#include "MachineFacts.h"
#include "Process.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <winspool.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace testworld;

namespace {

// Reads one value with two calls that can fail: opening the printer and reading its data. The code
// of whichever failed last lands in error, with 0 for success. An empty return can mean a failure
// or an empty value, so callers check error to tell them apart.
std::string PrinterData(const char* printer, const char* valueName, DWORD* error)
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_READ};
    if (!OpenPrinterA(const_cast<char*>(printer), &handle, &defaults)) {
        *error = GetLastError();
        return "";
    }
    // The buffer starts zeroed and the read is offered one byte less than its size, so the last
    // byte stays zero and the result is terminated even when the stored data is not.
    char data[256] = {};
    DWORD needed = 0;
    *error = GetPrinterDataA(handle, const_cast<char*>(valueName), nullptr,
                             reinterpret_cast<BYTE*>(data), sizeof data - 1, &needed);
    ClosePrinter(handle);
    return data;
}

// Binary mode keeps line ends as they are on disk, so contents compare byte for byte. A file that
// cannot be opened yields an empty string, not an error.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Reads the device entry of WIN.INI's windows section, which has the form "printer,driver,port".
// Without an entry the result is empty.
std::string DefaultDevice()
{
    char device[256] = {};
    GetProfileStringA("windows", "device", "", device, sizeof device);
    return device;
}

TEST(TestWorld, DemoFromTheConsoleIsInstalledAndRemovedWithoutTrace)
{
    // Has to be taken before the install, since it is the state that the last comparison of the
    // test measures the removal against.
    const std::vector<std::string> before = SnapshotPrefix();

    RunResult install = RunProgram("\"" + BinPath("testworld.exe") + "\" install demo");
    ASSERT_EQ(0u, install.exitCode) << install.output;

    DWORD error = 0;
    EXPECT_EQ("1", PrinterData(demo::PRINTER_880N, "TavrelDriver02", &error));
    EXPECT_EQ(0u, error);
    // Only the presence of the value is checked for this printer, through the error code; its text
    // is left open.
    PrinterData(demo::PRINTER_660, "TavrelDriver02", &error);
    EXPECT_EQ(0u, error);
    EXPECT_EQ(demo::PRINTER_880N, PrinterData(demo::PRINTER_MASKED, "VeilorPrinter", &error));
    // Code 2 is ERROR_FILE_NOT_FOUND from the value lookup. A printer that did not exist would
    // already fail in OpenPrinterA with a different code, so this also shows that the printer
    // itself is there.
    PrinterData(demo::PRINTER_MASKED, "TavrelDriver02", &error);
    EXPECT_EQ(2u, error); // absent
    PrinterData(demo::PRINTER_OTHER, "VeilorPrinter", &error);
    EXPECT_EQ(2u, error);
    // Position 0 together with the comma means that the whole first field is this name; a longer
    // printer name that merely begins with it would not match.
    EXPECT_EQ(0u, DefaultDevice().find(std::string(demo::PRINTER_880N) + ","));
    const std::string script = ReadWholeFile(TestWorld::DriverDirectory() + demo::SCRIPT_NAME);
    EXPECT_NE(std::string::npos, script.find("[UnPrinterDrivers]"));

    RunResult journal = RunProgram("\"" + BinPath("testworld.exe") + "\" journal");
    EXPECT_NE(std::string::npos, journal.output.find("printer\tORVANTA Pixora 880N"));

    RunResult remove = RunProgram("\"" + BinPath("testworld.exe") + "\" remove");
    ASSERT_EQ(0u, remove.exitCode) << remove.output;
    EXPECT_EQ("", SnapshotDifference(before, SnapshotPrefix()));
}

TEST(TestWorld, ConsoleCommandsForFilesRegistryAndIniEntries)
{
    const std::vector<std::string> before = SnapshotPrefix();
    // Each command runs as a process of its own, and the journal name is what ties them together:
    // the single remove at the end undoes what all of them did. The option has to come before the
    // command, because the tool looks for it only as its first argument.
    const std::string tool = "\"" + BinPath("testworld.exe") + "\" --journal world-console ";
    const std::string sysIni = TestWorld::PlacePath(Place::WindowsDir) + "world-test.ini";
    const char* commands[] = {
        "file sysdir WORLDTEST.DLL stand-in",
        "file driverdir3 RDSCRIPT.unm \"[UnPrinterDrivers]\"",
        "ini win.ini windows Load WORLDTEST.EXE",
        "reg HKLM \"Software\\ORVANTA\\OEM02\\OEMPaths\" Main C:\\ORVANTA",
        "regdword HKCU Software\\ORVANTA\\RDTOOL64 Details 1",
        "version drvuninst.exe win98",
    };
    for (const char* c : commands) {
        const RunResult run = RunProgram(tool + c);
        EXPECT_EQ(0u, run.exitCode) << c << "\n" << run.output;
    }
    // Run apart from the list because its file path is only known at run time. It covers an INI
    // file given by full path, where the list covers win.ini.
    const RunResult ini = RunProgram(tool + "ini " + sysIni + " Section Key Value");
    EXPECT_EQ(0u, ini.exitCode) << ini.output;

    EXPECT_EQ("stand-in", ReadWholeFile(TestWorld::PlacePath(Place::SystemDir) + "WORLDTEST.DLL"));
    EXPECT_EQ("[UnPrinterDrivers]", ReadWholeFile(TestWorld::PlacePath(Place::DriverDir3) + "RDSCRIPT.unm"));
    char value[64] = {};
    // GetProfileStringA reads WIN.INI itself, so this shows that the tool's "win.ini" name reached
    // the real file.
    GetProfileStringA("windows", "Load", "", value, sizeof value);
    EXPECT_STREQ("WORLDTEST.EXE", value);
    GetPrivateProfileStringA("Section", "Key", "", value, sizeof value, sysIni.c_str());
    EXPECT_STREQ("Value", value);
    // RegGetValueA takes the buffer size from this variable and overwrites it with the number of
    // bytes stored, so it is set right before the call.
    DWORD size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\ORVANTA\\OEM02\\OEMPaths", "Main",
                                          RRF_RT_REG_SZ, nullptr, value, &size));
    EXPECT_STREQ("C:\\ORVANTA", value);
    // An unknown root ends in the tool's usage answer, exit code 2, before any registry call, so
    // it leaves nothing for the removal to undo.
    EXPECT_EQ(2u, RunProgram(tool + "reg HKXX a b c").exitCode);

    const RunResult remove = RunProgram(tool + "remove");
    EXPECT_EQ(0u, remove.exitCode) << remove.output;
    EXPECT_EQ("", SnapshotDifference(before, SnapshotPrefix()));
}

TEST(TestWorld, RemovalToleratesWhatTheProgramUnderTestAlreadyRemoved)
{
    const std::vector<std::string> before = SnapshotPrefix();
    {
        // The inner block ends this object's life before a second one opens the same journal, so
        // the second has only the journal to learn from about what was installed.
        TestWorld world("world-test");
        ASSERT_TRUE(world.InstallDemo());
        // What an uninstaller would do: printer, driver and files gone.
        HANDLE printer = nullptr;
        // Deleting a printer needs administer access on the handle; the PRINTER_READ used for
        // reading values would not be enough.
        PRINTER_DEFAULTSA all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterA(const_cast<char*>(demo::PRINTER_660), &printer, &all));
        // The order matters: the spooler refuses to delete a driver that a printer still uses, and
        // a deleted printer goes away only once its last handle is closed.
        ASSERT_TRUE(DeletePrinter(printer));
        ClosePrinter(printer);
        ASSERT_TRUE(DeletePrinterDriverA(nullptr, nullptr, const_cast<char*>(demo::DRIVER_660)));
        // DeletePrinterDriverA unregisters the driver but leaves its files, so files are deleted
        // separately here.
        ASSERT_TRUE(DeleteFileA((TestWorld::DriverDirectory() + demo::SCRIPT_NAME).c_str()));
        ASSERT_TRUE(DeleteFileA((TestWorld::DriverDirectory() + "ORV660.PPD").c_str()));
    }
    TestWorld again("world-test"); // a later process reads the journal
    EXPECT_TRUE(again.Remove()) << ::testing::PrintToString(again.Errors());
    EXPECT_EQ("", SnapshotDifference(before, SnapshotPrefix()));
}

TEST(TestWorld, WhatExistedBeforeIsPutBack)
{
    const std::string temp = TestWorld::TempDirectory();
    const std::string file = temp + "world-old.txt";
    const std::string ini = temp + "world-old.ini";
    const char* key = "Software\\ORVANTA\\WorldTest";
    // The test's own things, there before the world.
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the snapshot is taken.
        std::ofstream(file, std::ios::binary) << "old content";
        ASSERT_TRUE(WritePrivateProfileStringA("Main", "Kept", "old", ini.c_str()));
        HKEY k = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &k, nullptr));
        // The size counts the terminating zero: three letters of "old" plus one is 4.
        RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
        RegCloseKey(k);
    }
    // Taken after the test's own items exist, so that they belong to the state the removal has to
    // restore.
    const std::vector<std::string> before = SnapshotPrefix();

    TestWorld world("world-test");
    ASSERT_TRUE(world.PutFile(file, "new content"));
    ASSERT_TRUE(world.SetIniString(ini, "Main", "Kept", "new"));
    ASSERT_TRUE(world.SetIniString(ini, "Added", "Fresh", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, key, "v", "new"));
    ASSERT_TRUE(world.SetRegistryDword(HKEY_CURRENT_USER, key, "added", 7));
    // Neither Deep nor Er exists yet, so the removal has to take away two nested keys while
    // keeping the parent that was there before.
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, std::string(key) + "\\Deep\\Er", "x", "y"));
    ASSERT_TRUE(world.SetWineVersion("world-probe.exe", "win98"));
    EXPECT_EQ("new content", ReadWholeFile(file));
    // Guards the comparison after the removal: if the snapshot could not see these changes, an
    // empty difference later would prove nothing.
    EXPECT_NE(before, SnapshotPrefix());

    EXPECT_TRUE(world.Remove()) << ::testing::PrintToString(world.Errors());
    EXPECT_EQ("", SnapshotDifference(before, SnapshotPrefix()));
    EXPECT_EQ("old content", ReadWholeFile(file));
    char value[16] = {};
    GetPrivateProfileStringA("Main", "Kept", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ("old", value);
    // The default "gone" tells a missing entry from one that exists but is empty.
    GetPrivateProfileStringA("Added", "Fresh", "gone", value, sizeof value, ini.c_str());
    EXPECT_STREQ("gone", value);

    // The world put these back instead of deleting them, so the test clears away its own items.
    // The last call fails while the ORVANTA key still has other subkeys, which keeps those intact.
    DeleteFileA(file.c_str());
    DeleteFileA(ini.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ORVANTA\\WorldTest");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ORVANTA");
}

// The comparison names the item that went, the one that changed and the one
// that came, in each of its reaches; the removal scope sees the spooler's
// objects and the world's own files outside the listed folders; the whole
// machine sees a key anywhere.
TEST(MachineComparison, NamesWhatWentWhatChangedAndWhatCame)
{
    const std::string outside = "C:\\drvworld-compare\\kept.txt";
    const char* key = "Software\\ORVANTA\\CompareTest";
    const char* farKey = "Software\\QuellonCompareTest";
    TestWorld world("world-compare");
    ASSERT_TRUE(world.PutFile(outside, "one"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, key, "changes", "old"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, key, "goes", "x"));
    DriverSpec driver;
    driver.name = "ORVANTA Compare Driver";
    driver.dataFile = "ORVCMP.PPD";
    ASSERT_TRUE(world.InstallDriver(driver)) << ::testing::PrintToString(world.Errors());

    // The world's journal grows with every change the test makes.
    const auto scopeNow = [&] { return SnapshotWithout(SnapshotRemovalScope(&world), {".journal"}); };
    const std::vector<std::string> scope = scopeNow();
    const std::vector<std::string> machine = SnapshotMachine();
    // The binary search relies on the snapshot being sorted. The 3 at the end of the line matches
    // the three bytes of "one".
    EXPECT_TRUE(std::binary_search(scope.begin(), scope.end(), "file " + outside + "\t3"));
    EXPECT_TRUE(std::find_if(scope.begin(), scope.end(), [](const std::string& line) {
                    return line.rfind("driver ", 0) == 0 && line.find("\tORVANTA Compare Driver") != std::string::npos;
                }) != scope.end());
    // Two snapshots with nothing done in between must compare equal, otherwise the counts expected
    // below could not be exact.
    EXPECT_TRUE(CompareSnapshots(scope, scopeNow()).Empty()) << CompareSnapshots(scope, scopeNow()).Describe();

    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &k));
    // These edits go straight to the registry, past the world, so they stand for changes made by
    // another program.
    RegSetValueExA(k, "changes", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 4);
    RegDeleteValueA(k, "goes");
    RegCloseKey(k);
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, farKey, "came", "1"));

    const SnapshotChanges inScope = CompareSnapshots(scope, scopeNow());
    ASSERT_EQ(1u, inScope.gone.size()) << inScope.Describe();
    EXPECT_NE(std::string::npos, inScope.gone[0].find("CompareTest\tgoes\t"));
    ASSERT_EQ(1u, inScope.changed.size()) << inScope.Describe();
    EXPECT_NE(std::string::npos, inScope.changed[0].second.find("CompareTest\tchanges\t"));
    EXPECT_NE(std::string::npos, inScope.Describe().find("gone: val HKCU\\Software\\ORVANTA\\CompareTest\tgoes"));
    // The far key is none of the prefix form's trees; the world names it.
    EXPECT_FALSE(inScope.added.empty()) << inScope.Describe();

    const SnapshotChanges whole = CompareSnapshots(machine, SnapshotMachine());
    bool farSeen = false;
    // The machine-wide lists are searched for the expected lines, not counted, so unrelated
    // changes elsewhere do not fail the test.
    for (const std::string& line : whole.added)
        farSeen = farSeen || line.find("QuellonCompareTest\tcame") != std::string::npos;
    EXPECT_TRUE(farSeen) << whole.Describe();
    bool goneSeen = false;
    for (const std::string& line : whole.gone)
        goneSeen = goneSeen || line.find("CompareTest\tgoes") != std::string::npos;
    EXPECT_TRUE(goneSeen) << whole.Describe();

    // Deleted only now, because the file would otherwise be a second item in the list of gone
    // lines that was expected to hold exactly one.
    ASSERT_TRUE(DeleteFileA(outside.c_str()));
    const SnapshotChanges fileGone = CompareSnapshots(scope, scopeNow());
    EXPECT_NE(std::string::npos, fileGone.Describe().find("gone: file " + outside)) << fileGone.Describe();
    // Without the lines of what the test changed, nothing differs.
    const std::vector<std::string> changedHere = {"drvworld-compare", "\tgoes\t", "\tchanges\t", "QuellonCompareTest"};
    // Both sides are filtered, since lines that went exist only in the old snapshot and lines that
    // came only in the new one.
    EXPECT_TRUE(CompareSnapshots(SnapshotWithout(scope, changedHere),
                                 SnapshotWithout(scopeNow(), changedHere))
                    .Empty());

    // The removal must succeed although a file and a value it journaled have already been deleted.
    // RemoveDirectoryA below deletes the folder only if it is empty.
    EXPECT_TRUE(world.Remove()) << ::testing::PrintToString(world.Errors());
    RegDeleteTreeA(HKEY_CURRENT_USER, key);
    RemoveDirectoryA("C:\\drvworld-compare");
}

// A fact names the first item that is not as the test expects.
TEST(MachineFacts, TheFirstFactThatDoesNotHoldIsNamed)
{
    const std::string there = TestWorld::TempDirectory() + "facts-there.txt";
    const std::string absent = TestWorld::TempDirectory() + "facts-absent.txt";
    std::ofstream(there, std::ios::binary) << "x";
    // Clears a possible leftover of an earlier run; the result is ignored because the file is
    // normally missing.
    DeleteFileA(absent.c_str());
    EXPECT_EQ("", FirstDifference({{Fact::File, there, "", true}, {Fact::File, absent, "", false}}));
    // The last member of a fact says whether the item should exist. The first fact holds here, so
    // the message names the second.
    EXPECT_EQ("file " + absent + " must stay but is gone",
              FirstDifference({{Fact::File, there, "", true}, {Fact::File, absent, "", true}}));
    // Both files are expected to be gone. The absent one meets that, so the existing one is named.
    EXPECT_EQ("file " + there + " must be gone but stays", FirstDifference(FilesThere({there, absent}, false)));
    EXPECT_EQ("", FirstDifference({{Fact::Key, "HKLM\\System\\CurrentControlSet\\Control\\Print", "", true},
                                   {Fact::Printer, "No Such Printer Anywhere", "", false}}));
    DeleteFileA(there.c_str());
}

// A window that exists but is not shown yet (a dialog before the end of its
// WM_INITDIALOG) is not found; once shown it is.
TEST(ProcessWindows, OnlyAShownWindowIsFound)
{
    const std::string caption = "world-test window being set up";
    // The style lacks WS_VISIBLE, so the window exists with its final class and caption but stays
    // hidden until ShowWindow.
    HWND window = CreateWindowExA(0, "#32770", caption.c_str(), WS_POPUP | WS_CAPTION, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window != nullptr);
    EXPECT_EQ(nullptr, FindProcessWindow(GetCurrentProcessId(), "#32770", caption));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    EXPECT_EQ(window, FindProcessWindow(GetCurrentProcessId(), "#32770", caption));
    // Class and caption still match and the window is shown, so only the different process id can
    // make the search come back empty.
    EXPECT_EQ(nullptr, FindProcessWindow(GetCurrentProcessId() + 4, "#32770", caption));
    DestroyWindow(window);
}

// A test's look at a file never holds up what the program or the system does
// with it: Wine's restart archives WININIT.INI by a rename, once, and a test
// polling the file without sharing it for deletion once kept it in place.
TEST(FileText, ATestsLookNeverHoldsUpARenameOrADeletionOfTheFile)
{
    const std::string folder = TestWorld::TempDirectory();
    const std::string file = folder + "world-look.ini", moved = folder + "world-look.bak";
    DeleteFileA(moved.c_str());
    for (const char* change : {"rename", "delete"}) {
        SCOPED_TRACE(change);
        {
            std::ofstream(file, std::ios::binary) << "[rename]\r\nNUL=C:\\x.dll\r\n";
        }
        ASSERT_EQ("[rename]\r\nNUL=C:\\x.dll\r\n", FileText(file));
        HANDLE looking = OpenForLooking(file);
        ASSERT_NE(INVALID_HANDLE_VALUE, looking);
        const bool done = std::string(change) == "rename"
                              ? MoveFileExA(file.c_str(), moved.c_str(), MOVEFILE_REPLACE_EXISTING) != 0
                              : DeleteFileA(file.c_str()) != 0;
        const DWORD error = GetLastError();
        CloseHandle(looking);
        EXPECT_TRUE(done) << "error " << error;
        EXPECT_FALSE(FileThere(file));
        EXPECT_EQ("", FileText(file));
    }
    EXPECT_TRUE(FileThere(moved));
    DeleteFileA(moved.c_str());
    DeleteFileA(file.c_str());
}

// A file that a console program had as its output, deleted once the program
// has ended, is gone when the deletion helper returns: under Wine the ended
// program's handle stays for some tens of milliseconds, and a
// test comparing the prefix before and after the run once saw it there.
TEST(DeleteAndWaitUntilGone, AChildsOutputFileIsGoneWhenItReturns)
{
    const std::string file = TestWorld::TempDirectory() + "world-child-output.txt";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE output = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherit, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, output);
        STARTUPINFOA startup = StartupWithOutput(output, output);
        PROCESS_INFORMATION child = {};
        // A console program of the build: its usage goes to the file.
        std::string line = "\"" + TestWorld::ProgramDirectory() + "unmdump.exe\"";
        const bool started = StartProcess(nullptr, &line[0], TRUE, CREATE_NO_WINDOW, startup, child) != 0;
        CloseHandle(output);
        ASSERT_TRUE(started) << GetLastError();
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(child.hProcess, 30000));
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        EXPECT_NE("", FileText(file));

        EXPECT_TRUE(DeleteAndWaitUntilGone(file));
        EXPECT_FALSE(FileThere(file));
    }
}

// A program of the build that crashes ends with its exception code, soon:
// Wine's debugger writes its backtrace instead of showing a dialog that
// nobody answers without a display (a crash during a prefix's start once
// held a suite entry until its timeout).
TEST(Prefix, ACrashingProgramEndsWithItsExceptionCode)
{
    const RunResult run = RunProgram("\"" + TestWorld::ProgramDirectory() + "crashprobe.exe\"", 60000);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), run.exitCode)
        << "elapsed " << run.elapsedMs << " ms; output:\n" << run.output;
    EXPECT_LT(run.elapsedMs, 30000u) << run.output;
}

} // namespace
