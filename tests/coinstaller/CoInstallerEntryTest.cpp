// CoInstallerEntry called by a host program over a real device information
// set of Wine's SetupAPI (a printer element whose driver is selected from an
// INF file), with a stand-in "SETUP.EXE" that records how it was started.
#include <gtest/gtest.h>

#include <stdio.h>

#include "CoInstTestSupport.h"

using namespace coinst_test;

namespace {

const DWORD kPostProcessingRequired = 0xE0000226;  // ERROR_DI_POSTPROCESSING_REQUIRED
const DWORD kNoDriverSelected = 0xE0000203;        // ERROR_NO_DRIVER_SELECTED
const DWORD kInstallDevice = 0x02;                 // DIF_INSTALLDEVICE
const DWORD kFinishInstall = 0x1E;                 // DIF_NEWDEVICEWIZARD_FINISHINSTALL

// Where the element's driver comes from.
enum class Inf { None, WithSetup, WithoutSetup };
// What the element's DriverPath is set to afterwards.
enum class DriverPath { Unchanged, WithSetup, WithoutSetup };
// Where the setup program must have been started from.
enum class Started { Nowhere, FromInfDir, FromDriverPath };

// One row of the table. RunEntry turns the fields from function to version into the host's command
// line and Windows version; expected and started are left for the test body to check.
struct EntryCase {
    const char* name;
    DWORD function;
    // 0 is the first call; any other value makes the host set PostProcessing, the call after the
    // installation.
    DWORD post;
    // The host puts this into the context's InstallResult, so 5 plays an installation that failed
    // with error 5.
    DWORD installResult;
    Inf inf;
    DriverPath driverPath;
    const char* version;  // Wine's Windows version of the host program
    DWORD expected;
    Started started;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// EntryCase; without it a failing case would be printed as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out)
{
    *out << c.name;
}

// The hardware id and the class GUID must match those the host gives its element, or no driver can
// be selected and the host stops with a set-up error. [Install] may stay empty because the driver
// is only selected, never installed.
const char kInfText[] =
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Printer\r\n"
    "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n"
    "Provider=%Maker%\r\n"
    "DriverVer=01/01/2020,1.0.0.0\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Maker%=Models,NTamd64\r\n"
    "\r\n"
    "[Models.NTamd64]\r\n"
    "\"Coinst Test Printer\"=Install,COINSTTEST\\PRINTER\r\n"
    "\r\n"
    "[Install]\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Maker=\"ORVANTA\"\r\n";

void WriteFile(const std::string& path, const char* text)
{
    // Binary mode, so that the \r\n pairs in the text are not expanded to \r\r\n.
    FILE* file = fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function; the caller carries on, with the failure recorded.
    ASSERT_NE(nullptr, file) << path;
    fputs(text, file);
    fclose(file);
}

// One line of the stand-in's record.
struct SetupRecord {
    // The three fields stand in the order of the record's lines, which ParseRecord relies on.
    std::string program;
    std::string commandLine;
    std::string currentDir;
};

// Fills the fields line by line and stops at the first line without a closing \r\n, so a record
// cut short leaves the remaining fields empty and the later comparisons fail instead of reading
// half a line.
SetupRecord ParseRecord(const std::string& text)
{
    SetupRecord record;
    std::string* fields[] = {&record.program, &record.commandLine, &record.currentDir};
    size_t start = 0;
    for (std::string* field : fields) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        *field = text.substr(start, end - start);
        // Steps over both characters of the line end.
        start = end + 2;
    }
    return record;
}

// The command line after the program's own (possibly quoted) name.
std::string ArgumentsOf(const std::string& commandLine)
{
    // A quoted name ends after its closing quote, an unquoted one before the first blank: both
    // "C:\inf dir\SETUP.EXE" -u in quotes and SETUP.EXE -u give " -u", with the blank kept.
    size_t end = commandLine[0] == '"' ? commandLine.find('"', 1) + 1 : commandLine.find(' ');
    // A name with nothing after it has no arguments.
    if (end == std::string::npos || end > commandLine.size())
        return std::string();
    return commandLine.substr(end);
}

std::string TrimLeft(const std::string& text)
{
    // Text of blanks alone gives npos here and becomes an empty string.
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

bool SamePath(const std::string& a, const std::string& b)
{
    // Ignores case but does not normalise: a short name or a trailing backslash would count as a
    // different path.
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The folders are built once per suite and differ in what they hold: infDir_ an INF file and a
// setup program, bareInfDir_ only an INF file, driverPathDir_ only a setup program, emptyDir_
// nothing, and decoyDir_ a setup program that must not be used. The folder in which a record turns
// up therefore tells where the program was looked for.
class CoInstallerEntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The trail bytes that the INF file name below depends on belong to this code page; under
        // another one the name would no longer test the folder search.
        ASSERT_EQ(932u, GetACP()) << "the tests run in the Japanese ANSI code page";
        // Held by pointer so that the folder goes away in TearDownTestSuite, not at some point
        // during static destruction.
        root_ = new TempDir("coinst entry");
        const std::string setup = BinDir() + "coinst_setup_standin.exe";

        // An INF file name with double-byte characters whose trail byte is a
        // backslash (0x5C): only a character-wise search finds its folder.
        infDir_ = root_->Sub("inf dir");
        // In code page 932 the first character is 0x95 0x5C and the third 0x83 0x5C, so a bytewise
        // search for the last backslash would stop inside the file name and yield a folder that
        // does not exist.
        infWithSetup_ = infDir_ + "\\" + Ansi(L"表示ソフト.inf");
        WriteFile(infWithSetup_, kInfText);
        ASSERT_TRUE(CopyFileA(setup.c_str(), (infDir_ + "\\SETUP.EXE").c_str(), FALSE));

        bareInfDir_ = root_->Sub("bare inf");
        infWithoutSetup_ = bareInfDir_ + "\\printer.inf";
        WriteFile(infWithoutSetup_, kInfText);

        driverPathDir_ = root_->Sub("driver path");
        ASSERT_TRUE(CopyFileA(setup.c_str(), (driverPathDir_ + "\\SETUP.EXE").c_str(), FALSE));
        emptyDir_ = root_->Sub("empty");
        // The host runs in a folder that holds a setup program too: a setup
        // program started by a bare name (found through the search path)
        // leaves its record there.
        decoyDir_ = root_->Sub("host current dir");
        ASSERT_TRUE(CopyFileA(setup.c_str(), (decoyDir_ + "\\SETUP.EXE").c_str(), FALSE));
    }

    static void TearDownTestSuite()
    {
        delete root_;
        // The derived table suite has its own set-up and tear-down run over the same static
        // members, so the pointer must not keep the deleted folder.
        root_ = nullptr;
    }

    void SetUp() override
    {
        // Removes records of earlier tests; a stale one would satisfy WaitForRecord at once or
        // make ExpectNothingStarted fail. The two folders without a setup program are not checked
        // for records and need no clearing.
        for (const std::string& dir : {infDir_, driverPathDir_, decoyDir_})
            DeleteFileA((dir + "\\setup-run.txt").c_str());
    }

    // Runs the host; the entry's result, or 0xFFFFFFFF when the host failed.
    static DWORD RunEntry(const char* dll, const EntryCase& c)
    {
        // The host reads "-" as "leave this step out": no driver is selected, or DriverPath is not
        // touched.
        std::string inf = c.inf == Inf::WithSetup      ? infWithSetup_
                          : c.inf == Inf::WithoutSetup ? infWithoutSetup_
                                                       : std::string("-");
        std::string driverPath = c.driverPath == DriverPath::WithSetup      ? driverPathDir_
                                 : c.driverPath == DriverPath::WithoutSetup ? emptyDir_
                                                                            : std::string("-");
        char numbers[64];
        // Written in decimal, which the host's strtoul with base 0 accepts: a finish-install call
        // after error 0xE000020B becomes " 30 1 3758096907 ". Three numbers of at most ten digits
        // and four blanks fit the buffer easily.
        snprintf(numbers, sizeof numbers, " %lu %lu %lu ", c.function, c.post, c.installResult);
        // A named local, so that the setting is in place before the host starts and lasts until it
        // has ended.
        WineVersionSetting version("coinst_entry_host.exe", c.version);
        // The paths are quoted because folder names such as "inf dir" contain blanks, and the host
        // insists on exactly six arguments.
        ProcessResult run = RunProcess(Quoted(BinDir() + "coinst_entry_host.exe") + " " +
                                       Quoted(BinDir() + dll) + numbers + Quoted(inf) + " " +
                                       Quoted(driverPath),
                                       60000, decoyDir_);
        EXPECT_TRUE(run.finished);
        unsigned long result = 0;
        // The host ends with 2 and prints a "setup-error" line when its preparations fail; a
        // missing result line, as after a crash, is treated alike.
        if (run.exitCode != 0 || sscanf(run.output.c_str(), "result=%lx", &result) != 1) {
            ADD_FAILURE() << "host failed: " << run.output;
            // No row expects this value, so the caller's comparison fails as well.
            return 0xFFFFFFFF;
        }
        return result;
    }

    // Waits for the stand-in's whole record (three lines) in `dir`.
    static bool WaitForRecord(const std::string& dir, SetupRecord& record)
    {
        const std::string path = dir + "\\setup-run.txt";
        // The unsigned difference from this start value stays right even when the tick count wraps
        // to 0.
        const DWORD start = GetTickCount();
        std::string text;
        for (;;) {
            if (FileExists(path))
                text = ReadFileText(path);
            std::size_t lines = 0;
            for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
                ++lines;
            if (lines >= 3 || GetTickCount() - start >= 30000)
                break;
            Sleep(20);
        }
        // After a timeout an incomplete record is still handed back, so that the caller's
        // comparisons show what was written; only a missing file counts as not started.
        if (!FileExists(path))
            return false;
        record = ParseRecord(text);
        return true;
    }

    // Nothing was started: no stand-in runs and none left a record. A
    // program the shell started is already running when the host ends.
    static void ExpectNothingStarted()
    {
        const DWORD start = GetTickCount();
        // Waiting comes before the file checks: a setup program still running could write its
        // record just after they had passed.
        while (CountProcesses("SETUP.EXE") > 0 && GetTickCount() - start < 30000)
            Sleep(20);
        EXPECT_EQ(0, CountProcesses("SETUP.EXE"));
        EXPECT_FALSE(FileExists(infDir_ + "\\setup-run.txt")) << "started from the INF folder";
        EXPECT_FALSE(FileExists(driverPathDir_ + "\\setup-run.txt")) << "started from DriverPath";
        EXPECT_FALSE(FileExists(decoyDir_ + "\\setup-run.txt")) << "started through the search path";
    }

    static void ExpectStartedIn(const std::string& dir, const char* arguments)
    {
        SetupRecord record;
        // ASSERT, because without a record the comparisons below would only report empty fields.
        ASSERT_TRUE(WaitForRecord(dir, record)) << "the setup program was not started in " << dir;
        EXPECT_TRUE(SamePath(dir + "\\SETUP.EXE", record.program)) << record.program;
        // The program must run in its own folder, not in the current folder it would inherit from
        // the host.
        EXPECT_TRUE(SamePath(dir, record.currentDir)) << record.currentDir;
        // Leading blanks are dropped on both sides, so the number of blanks between program name
        // and arguments does not matter.
        EXPECT_EQ(TrimLeft(arguments), TrimLeft(ArgumentsOf(record.commandLine)))
            << record.commandLine;
    }

    static TempDir* root_;
    static std::string infDir_, infWithSetup_, bareInfDir_, infWithoutSetup_, driverPathDir_,
        emptyDir_, decoyDir_;
};

TempDir* CoInstallerEntryTest::root_ = nullptr;
std::string CoInstallerEntryTest::infDir_, CoInstallerEntryTest::infWithSetup_,
    CoInstallerEntryTest::bareInfDir_, CoInstallerEntryTest::infWithoutSetup_,
    CoInstallerEntryTest::driverPathDir_, CoInstallerEntryTest::emptyDir_,
    CoInstallerEntryTest::decoyDir_;

// The parameter is added in a derived class so that the plain fixture stays usable for TEST_F.
class CoInstallerEntryTable : public CoInstallerEntryTest,
                              public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CoInstallerEntryTable, AnswersAndStartsSetupAsTheTableSays)
{
    const EntryCase& c = GetParam();
    // EXPECT, so that a wrong result does not hide whether the setup program was started.
    EXPECT_EQ(c.expected, RunEntry("prncoinst.dll", c));
    switch (c.started) {
    case Started::Nowhere:
        ExpectNothingStarted();
        break;
    case Started::FromInfDir:
        ExpectStartedIn(infDir_, " -u");
        break;
    case Started::FromDriverPath:
        ExpectStartedIn(driverPathDir_, " -u");
        break;
    }
}

// The finish-install rows with a driver use an INF folder that also holds a setup program, so a
// start from there instead of from DriverPath would be noticed.
const EntryCase kEntryCases[] = {
    // DIF_INSTALLDEVICE: first asks to be called again after the installation.
    {"InstallDevicePreAsksForPostProcessing", kInstallDevice, 0, 0, Inf::WithSetup,
     DriverPath::Unchanged, "win7", kPostProcessingRequired, Started::Nowhere},
    {"InstallDevicePreAfterFailureStillAsks", kInstallDevice, 0, 5, Inf::WithSetup,
     DriverPath::Unchanged, "win7", kPostProcessingRequired, Started::Nowhere},
    {"InstallDevicePostPassesFailureThrough", kInstallDevice, 1, 5, Inf::WithSetup,
     DriverPath::Unchanged, "win7", 5, Started::Nowhere},
    {"InstallDevicePostStartsSetupFromInfFolder", kInstallDevice, 1, 0, Inf::WithSetup,
     DriverPath::Unchanged, "win7", 0, Started::FromInfDir},
    {"InstallDevicePostWithoutSetupProgramIsFine", kInstallDevice, 1, 0, Inf::WithoutSetup,
     DriverPath::Unchanged, "win7", 0, Started::Nowhere},
    {"InstallDevicePostWithoutDriverReportsSetupApiError", kInstallDevice, 1, 0, Inf::None,
     DriverPath::Unchanged, "win7", kNoDriverSelected, Started::Nowhere},
    // DIF_NEWDEVICEWIZARD_FINISHINSTALL: the same rules on either pass.
    {"FinishInstallPreStartsSetupFromDriverPath", kFinishInstall, 0, 0, Inf::WithSetup,
     DriverPath::WithSetup, "win7", 0, Started::FromDriverPath},
    {"FinishInstallPostStartsSetupFromDriverPath", kFinishInstall, 1, 0, Inf::WithSetup,
     DriverPath::WithSetup, "win7", 0, Started::FromDriverPath},
    {"FinishInstallPrePassesFailureThrough", kFinishInstall, 0, 5, Inf::WithSetup,
     DriverPath::WithSetup, "win7", 5, Started::Nowhere},
    {"FinishInstallPostPassesFailureThrough", kFinishInstall, 1, 0xE000020B, Inf::WithSetup,
     DriverPath::WithSetup, "win7", 0xE000020B, Started::Nowhere},
    {"FinishInstallWithoutSetupProgramAsksForPostProcessing", kFinishInstall, 0, 0, Inf::WithSetup,
     DriverPath::WithoutSetup, "win7", kPostProcessingRequired, Started::Nowhere},
    {"FinishInstallWithoutDriverReportsSetupApiError", kFinishInstall, 0, 0, Inf::None,
     DriverPath::WithSetup, "win7", kNoDriverSelected, Started::Nowhere},
    // Only Windows 6 and later start the program after the wizard.
    {"FinishInstallOnXpDoesNothing", kFinishInstall, 0, 0, Inf::WithSetup, DriverPath::WithSetup,
     "winxp", 0, Started::Nowhere},
    {"FinishInstallOnServer2003DoesNothing", kFinishInstall, 1, 0, Inf::WithSetup,
     DriverPath::WithSetup, "win2003", 0, Started::Nowhere},
    {"FinishInstallOnVistaStartsSetup", kFinishInstall, 0, 0, Inf::WithSetup, DriverPath::WithSetup,
     "vista", 0, Started::FromDriverPath},
    {"FinishInstallOnXpStillPassesFailureThrough", kFinishInstall, 0, 5, Inf::WithSetup,
     DriverPath::WithSetup, "winxp", 5, Started::Nowhere},
    // Every other function code: 0, whatever the pass and result.
    {"SelectDeviceIsIgnored", 0x01, 0, 0, Inf::WithSetup, DriverPath::WithSetup, "win7", 0,
     Started::Nowhere},
    {"RemoveAfterFailureIsIgnored", 0x05, 1, 5, Inf::WithSetup, DriverPath::WithSetup, "win7", 0,
     Started::Nowhere},
    {"InstallDeviceFilesIsIgnored", 0x22, 1, 0, Inf::WithSetup, DriverPath::WithSetup, "win7", 0,
     Started::Nowhere},
    {"SelectBestCompatibleDriverIsIgnored", 0x17, 0, 5, Inf::WithSetup, DriverPath::WithSetup,
     "win7", 0, Started::Nowhere},
};

INSTANTIATE_TEST_SUITE_P(Table, CoInstallerEntryTable, ::testing::ValuesIn(kEntryCases),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and consist of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Without a string table the arguments are the built-in "i".
TEST_F(CoInstallerEntryTest, BuiltInArgumentsWithoutStringTable)
{
    // RunEntry does not look at the name, the expected result or the start folder; the two checks
    // below state them.
    const EntryCase c = {"", kInstallDevice, 1, 0, Inf::WithSetup, DriverPath::Unchanged, "win7",
                         0, Started::FromInfDir};
    EXPECT_EQ(0u, RunEntry("prncoinst_builtin.dll", c));
    ExpectStartedIn(infDir_, "i");
}

} // namespace
