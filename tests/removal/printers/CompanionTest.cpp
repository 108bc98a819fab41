// The companion masking program: found through the OEMPaths values of both
// of the maker's keys, started with " /d", and waited for through its process
// object; a stand-in plays the program (it records its command line, deletes
// the printers that mask others and exits with code 259 when released).
#include "removal/CompanionProgram.h"
#include "removal/RemovalContext.h"

#include "PrintersTestSupport.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testworld;
using namespace printers;

// The printer drivers of this program, installed once (PrinterRemovalTest.cpp).
bool DriversInstalled();

namespace {

constexpr const char* OEM02_PATHS = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";
constexpr const char* OEM_PATHS = "SOFTWARE\\ORVANTA\\OEM\\OEMPaths";
constexpr const char* BASE = "C:\\DrvTestOem\\";

struct LocationValue {
    const char* key;
    const char* name;
    DWORD type;
    std::string data;      // written with its terminator unless raw
    bool raw;              // written as given
    const char* withFile;  // a folder (below BASE) that gets the stand-in, or nullptr
};

struct LocateCase {
    const char* name;
    std::vector<LocationValue> values;
    std::string expected; // empty: not found
    const char* refusedRule; // a "companion" outcome with this rule, or nullptr
};

class CompanionProgram : public ::testing::Test {
protected:
    void SetUp() override { ResetCompanion(); }
    void TearDown() override
    {
        ReleaseCompanion();
        context.ForgetCompanion();
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        ResetCompanion();
    }

    TestWorld world{"companion"};
    CUninstallData data;
    CRemovalContext context;
};

TEST_F(CompanionProgram, IsFoundThroughTheStringValuesOfBothKeys)
{
    const std::string longFolder = std::string(BASE) + std::string(231, 'L');
    const LocateCase cases[] = {
        {"the second of two values holds it, stored without a backslash",
         {{OEM02_PATHS, "A", REG_SZ, std::string(BASE) + "empty\\", false, nullptr},
          {OEM02_PATHS, "B", REG_SZ, std::string(BASE) + "second", false, "second"}},
         std::string(BASE) + "second\\VEILOR32.EXE", nullptr},
        {"only the older key holds it",
         {{OEM_PATHS, "Old", REG_SZ, std::string(BASE) + "old\\", false, "old"}},
         std::string(BASE) + "old\\VEILOR32.EXE", nullptr},
        {"the key of the maker's other programs comes first",
         {{OEM_PATHS, "Old", REG_SZ, std::string(BASE) + "old\\", false, "old"},
          {OEM02_PATHS, "New", REG_SZ, std::string(BASE) + "new", false, "new"}},
         std::string(BASE) + "new\\VEILOR32.EXE", nullptr},
        {"an expandable string is used as stored",
         {{OEM02_PATHS, "Exp", REG_EXPAND_SZ, std::string(BASE) + "exp", false, "exp"}},
         std::string(BASE) + "exp\\VEILOR32.EXE", nullptr},
        {"a binary value is no folder",
         {{OEM02_PATHS, "Bin", REG_BINARY, std::string(BASE) + "bin\\", false, "bin"}},
         "", "not a string"},
        {"an empty value is no folder (the drive's root holds the file)",
         {{OEM02_PATHS, "Empty", REG_SZ, "", false, nullptr}}, "", "folder empty"},
        {"a relative folder is not looked up in the current directory",
         {{OEM02_PATHS, "Rel", REG_SZ, "rel", false, "rel"}}, "", "relative path"},
        {"a value that fills its buffer without a terminator",
         {{OEM02_PATHS, "Full", REG_SZ, std::string(BASE) + std::string(260 - 14, 'F'), true,
           nullptr}},
         "", "does not fit"},
        {"a path longer than the field is passed over for the next value",
         {{OEM02_PATHS, "1Long", REG_SZ, longFolder, false, "long"},
          {OEM02_PATHS, "2Short", REG_SZ, std::string(BASE) + "short", false, "short"}},
         std::string(BASE) + "short\\VEILOR32.EXE", "does not fit"},
    };
    // A copy at the drive's root and one in a folder below the current
    // directory: a value read as a relative path would find them.
    ASSERT_TRUE(world.CopyFileTo("veilor_standin.exe", "C:\\VEILOR32.EXE"));
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT_TRUE(world.MakeDirectory(BASE));
    ASSERT_TRUE(SetCurrentDirectoryA(BASE));

    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld caseWorld("companion-case");
        for (const LocationValue& v : c.values) {
            if (v.withFile) {
                std::string folder = std::string(BASE) + v.withFile;
                if (std::string(v.withFile) == "long")
                    folder = longFolder;
                ASSERT_TRUE(caseWorld.CopyFileTo("veilor_standin.exe", folder + "\\VEILOR32.EXE"))
                    << (caseWorld.Errors().empty() ? "" : caseWorld.Errors().front());
            }
            DWORD size = static_cast<DWORD>(v.data.size() + (v.raw ? 0 : 1));
            ASSERT_TRUE(caseWorld.SetRegistryValue(HKEY_LOCAL_MACHINE, v.key, v.name, v.type,
                                                   v.data.c_str(), size));
        }
        CRemovalContext locating;
        int found = LocateCompanionProgram(locating, "VEILOR32.EXE");
        EXPECT_EQ(c.expected.empty() ? 0 : 1, found);
        EXPECT_EQ(c.expected, std::string(locating.companionPath));
        bool refusedSeen = false;
        for (const CItemOutcome& o : locating.OutcomesOf("companion"))
            if (o.result == RESULT_REFUSED && c.refusedRule && o.detail == c.refusedRule)
                refusedSeen = true;
        EXPECT_EQ(c.refusedRule != nullptr, refusedSeen);
        EXPECT_TRUE(caseWorld.Remove());
    }
    SetCurrentDirectoryA(previous);
}

TEST_F(CompanionProgram, RunsWithTheRemovalSwitchAndIsWaitedForUntilItEnds)
{
    ASSERT_TRUE(DriversInstalled());
    PrinterSpec plain;
    plain.name = "DrvTest Companion Plain";
    plain.driver = "ORVANTA Pixora 880N";
    PrinterSpec masked;
    masked.name = "DrvTest Companion Masked";
    masked.driver = plain.driver;
    masked.veilorPrinter = plain.name;
    ASSERT_TRUE(world.InstallPrinter(plain) && world.InstallPrinter(masked));
    ASSERT_TRUE(world.InstallCompanion(std::string(BASE) + "run", OEM02_PATHS, "Veilor"));
    context.data = &data;
    data.veilorStays = 0;

    ASSERT_EQ(1, WaitForCompanion(context));
    ASSERT_NE(nullptr, context.companionProcess);
    EXPECT_EQ(std::string(BASE) + "run\\VEILOR32.EXE", context.companionPath);
    HANDLE watched = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), context.companionProcess, GetCurrentProcess(),
                                &watched, 0, FALSE, DUPLICATE_SAME_ACCESS));

    // It starts, reads its command line and removes the printer that masks.
    DWORD start = GetTickCount();
    while (CompanionLog().size() < 2 && GetTickCount() - start < 30000)
        Sleep(20);
    std::vector<std::string> log = CompanionLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("cmdline\t /d", log[0]);
    EXPECT_EQ("removed\t" + masked.name, log[1]);
    EXPECT_FALSE(PrinterInstalled(masked.name));
    EXPECT_TRUE(PrinterInstalled(plain.name));

    // Still running: every look says wait.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, WaitForCompanion(context));
        Sleep(50);
    }

    // Released, it exits with 259; the wait ends all the same.
    ReleaseCompanion();
    int waiting = 1;
    start = GetTickCount();
    while ((waiting = WaitForCompanion(context)) == 1 && GetTickCount() - start < 30000)
        Sleep(50);
    EXPECT_EQ(0, waiting) << "the wait did not end after the program exited";
    EXPECT_EQ(nullptr, context.companionProcess);
    DWORD exitCode = 0;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watched, 0));
    GetExitCodeProcess(watched, &exitCode);
    EXPECT_EQ(259u, exitCode);
    CloseHandle(watched);

    std::vector<CItemOutcome> outcomes = context.OutcomesOf("companion");
    ASSERT_EQ(1u, outcomes.size());
    EXPECT_EQ(RESULT_REMOVED, outcomes[0].result);
    EXPECT_EQ("started with /d", outcomes[0].detail);
}

COSVersion Win32s()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwPlatformId = VER_PLATFORM_WIN32s;
    info.dwMajorVersion = 3;
    info.dwMinorVersion = 10;
    return COSVersion(&info);
}

TEST_F(CompanionProgram, OnWin32sItsWindowIsWatchedWhenItCannotBeStarted)
{
    // A file that opens but is no program: it is found, but does not start.
    ASSERT_TRUE(world.PutFile(std::string(BASE) + "win32s\\VEILOR32.EXE", "not a program"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM02_PATHS, "Veilor",
                                    std::string(BASE) + "win32s"));
    context.data = &data;
    context.platform = Win32s();

    ASSERT_EQ(1, WaitForCompanion(context)) << "Win32s waits for the window instead";
    EXPECT_EQ(CRemovalContext::COMPANION_PLACEHOLDER, context.companionProcess);
    std::vector<CItemOutcome> outcomes = context.OutcomesOf("companion");
    ASSERT_EQ(1u, outcomes.size());
    EXPECT_EQ(RESULT_FAILED, outcomes[0].result);

    HWND window = CreateWindowExA(0, "#32770", "Veilor", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1, WaitForCompanion(context));
    EXPECT_EQ(1, WaitForCompanion(context));
    DestroyWindow(window);
    EXPECT_EQ(0, WaitForCompanion(context));
    EXPECT_EQ(nullptr, context.companionProcess);

    // On the other families a program that does not start is not waited for.
    context.platform = COSVersion();
    context.outcomes.clear();
    EXPECT_EQ(0, WaitForCompanion(context));
    EXPECT_EQ(nullptr, context.companionProcess);
    EXPECT_EQ(RESULT_FAILED, context.OutcomesOf("companion").at(0).result);
}

TEST_F(CompanionProgram, NothingStartsWhenTheProgramStaysOrCannotBeFound)
{
    ASSERT_TRUE(world.InstallCompanion(std::string(BASE) + "stays", OEM02_PATHS, "Veilor"));
    context.data = &data;
    data.veilorStays = 1;
    EXPECT_EQ(0, WaitForCompanion(context));
    EXPECT_EQ(nullptr, context.companionProcess);
    EXPECT_TRUE(context.OutcomesOf("companion").empty());

    // Not stated anywhere: one pass through, recorded as absent.
    ASSERT_TRUE(world.Remove());
    data.veilorStays = 0;
    EXPECT_EQ(0, WaitForCompanion(context));
    EXPECT_EQ(nullptr, context.companionProcess);
    std::vector<CItemOutcome> outcomes = context.OutcomesOf("companion");
    ASSERT_EQ(1u, outcomes.size());
    EXPECT_EQ(RESULT_ABSENT, outcomes[0].result);
    Sleep(200);
    EXPECT_TRUE(CompanionLog().empty()) << "the program ran";
}

} // namespace
