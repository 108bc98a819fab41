// Hook calls with a hook library built by the project (HOOKREC.DLL, copied
// under the names the plan uses) that records the four parameters it was
// called with, its own path and the current directory.
#include "removal/HookCalls.h"

#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"
#include "Process.h"

#include <sstream>

using namespace filestest;
using testworld::Place;

namespace {

struct HookCall {
    std::string hook, library, window, instance, folder, number, current;
};

std::string Hex(const void* value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(value)));
    return text;
}

std::string WithoutTrailing(std::string path)
{
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

std::string CurrentDirectory()
{
    char buffer[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

class HookTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        bin = testworld::TestWorld::ProgramDirectory();
        log = testworld::TestWorld::TempDirectory() + "hookcalls.log";
        ASSERT_TRUE(world.ExpectFile(log)) << Error();
        DeleteFileA(log.c_str());
        ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", driver + "ORVHOOK1.DLL")) << Error();
        ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", bin + "ORVHOOK1.DLL")) << Error();
        ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", bin + "ORVHOOK2.DLL")) << Error();
        savedDirectory = CurrentDirectory();
        SetCurrentDirectoryA(testworld::TestWorld::TempDirectory().c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(savedDirectory.c_str());
        if (window)
            DestroyWindow(window);
        RemovalFixture::TearDown();
    }

    std::vector<HookCall> Calls() const
    {
        std::vector<HookCall> calls;
        std::istringstream in(ReadText(log));
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            std::string field;
            while (std::getline(fields, field, '\t'))
                f.push_back(field);
            if (f.size() == 7)
                calls.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
        }
        return calls;
    }

    std::string driver, bin, log, savedDirectory;
    HWND window = nullptr;
};

TEST_F(HookTest, LibrariesComeFromTheDriverFolderFirstAndAreCalledWithTheFourParameters)
{
    // A window of another module, so that its instance is told apart from the program's.
    HINSTANCE other = GetModuleHandleA("kernel32.dll");
    window = CreateWindowExA(0, "STATIC", "removal", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, other, nullptr);
    ASSERT_NE(window, nullptr);
    context->window = window;
    data.plan.Hooks = {"ORVHOOK1.DLL,CleanUpHook", "orvhook2.dll,SecondHook", "ORVHOOK1.DLL,SecondHook",
                       "ORVHOOK1.DLL,NoSuchExport"};
    const DWORD start = GetTickCount();
    RunHooks(*context);
    const DWORD elapsed = GetTickCount() - start;

    const std::vector<HookCall> calls = Calls();
    ASSERT_EQ(calls.size(), 3u) << ReadText(log);
    const std::string libraries[] = {driver + "ORVHOOK1.DLL", bin + "orvhook2.dll", driver + "ORVHOOK1.DLL"};
    const char* hooks[] = {"CleanUpHook", "SecondHook", "SecondHook"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].hook, hooks[i]);
        EXPECT_TRUE(EqualNoCase(calls[i].library, libraries[i])) << calls[i].library;
        EXPECT_EQ(calls[i].window, Hex(window));
        EXPECT_EQ(calls[i].instance, Hex(other));
        EXPECT_TRUE(EqualNoCase(calls[i].folder, bin)) << calls[i].folder;
        EXPECT_EQ(calls[i].number, "0");
        // The library's folder is the current directory while it runs.
        char folder[MAX_PATH];
        std::snprintf(folder, sizeof folder, "%s", libraries[i].substr(0, libraries[i].find_last_of('\\')).c_str());
        EXPECT_TRUE(EqualNoCase(calls[i].current, folder)) << calls[i].current;
    }
    // Every loaded library is kept a second before it is freed.
    EXPECT_GE(elapsed, 3900u);
    EXPECT_TRUE(EqualNoCase(WithoutTrailing(CurrentDirectory()), WithoutTrailing(bin))) << CurrentDirectory();

    const CItemOutcome* missingExport = OutcomeFor(*context, "hook", driver + "ORVHOOK1.DLL,NoSuchExport");
    ASSERT_NE(missingExport, nullptr) << Describe(*context);
    EXPECT_EQ(missingExport->result, RESULT_FAILED);
    EXPECT_EQ(missingExport->error, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(HookTest, WithoutAWindowTheProgramsInstanceIsPassed)
{
    data.plan.Hooks = {"ORVHOOK2.DLL,CleanUpHook"};
    RunHooks(*context);
    const std::vector<HookCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, "0");
    EXPECT_EQ(calls[0].instance, Hex(GetModuleHandleA(nullptr)));
}

TEST_F(HookTest, EntriesWithoutLibraryOrExportLoadNothing)
{
    const std::vector<std::string> entries = {"ORVHOOK1.DLL", "ORVHOOK1.DLL,", ",CleanUpHook", ""};
    data.plan.Hooks = entries;
    const DWORD start = GetTickCount();
    RunHooks(*context);
    EXPECT_LT(GetTickCount() - start, 900u) << "a library was loaded and kept";
    EXPECT_TRUE(Calls().empty());
    for (const std::string& entry : entries) {
        const CItemOutcome* outcome = OutcomeFor(*context, "hook", entry);
        ASSERT_NE(outcome, nullptr) << entry;
        EXPECT_EQ(outcome->result, RESULT_REFUSED);
    }
}

TEST_F(HookTest, ALibraryOnlyOnTheSearchPathIsNeverLoaded)
{
    // In the current directory and the system directory, where a load by
    // bare name would find it, but neither in the driver folder nor beside
    // the program.
    const std::string temp = testworld::TestWorld::TempDirectory();
    const std::string system = testworld::TestWorld::PlacePath(Place::SystemDir);
    ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", temp + "ORVHOOK3.DLL")) << Error();
    ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", system + "ORVHOOK3.DLL")) << Error();
    data.plan.Hooks = {"ORVHOOK3.DLL,CleanUpHook", "..\\ORVHOOK3.DLL,CleanUpHook"};
    RunHooks(*context);
    EXPECT_TRUE(Calls().empty()) << ReadText(log);
    const CItemOutcome* outcome = OutcomeFor(*context, "hook", "ORVHOOK3.DLL,CleanUpHook");
    ASSERT_NE(outcome, nullptr) << Describe(*context);
    EXPECT_EQ(outcome->result, RESULT_ABSENT);
    EXPECT_EQ(GetModuleHandleA("ORVHOOK3.DLL"), nullptr);
}

TEST_F(HookTest, WithoutADriverFolderALibraryIsNeverLoadedByItsBareName)
{
    // hookhost.exe runs the hook step beside a SPOOLOPS.dll that cannot name
    // the driver directory; the library is in the system directory only,
    // where a load by bare name would find it.
    const std::string system = testworld::TestWorld::PlacePath(Place::SystemDir);
    ASSERT_TRUE(world.CopyFileTo("HOOKREC.DLL", system + "ORVHOOK4.DLL")) << Error();
    const testworld::RunResult run =
        testworld::RunProgram("\"" + testworld::BinPath("nodriverdir\\hookhost.exe") + "\" ORVHOOK4.DLL,CleanUpHook");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("hook\tORVHOOK4.DLL,CleanUpHook\tabsent"), std::string::npos) << run.output;
    EXPECT_TRUE(Calls().empty()) << ReadText(log);
}

TEST_F(HookTest, AnEmptyListLeavesTheCurrentDirectory)
{
    const std::string before = CurrentDirectory();
    RunHooks(*context);
    EXPECT_EQ(CurrentDirectory(), before);
    EXPECT_TRUE(context->outcomes.empty());
}

} // namespace
