// Shortcuts and program groups against Wine's real shell folders, and the
// Program Manager commands against a stand-in Program Manager: Wine has none
// in a headless prefix, so a DDE server on a thread of this test answers for
// the service "PROGMAN" and records every command it is sent.
#include "removal/ShortcutRemoval.h"

#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"

#include <ddeml.h>
#include <shlobj.h>

#include <atomic>
#include <mutex>

using namespace filestest;

namespace {

// A Program Manager that accepts every command and records it.
class StandInProgramManager {
public:
    StandInProgramManager()
    {
        ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, Run, this, 0, &threadId);
        WaitForSingleObject(ready, 10000);
    }
    ~StandInProgramManager()
    {
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
        CloseHandle(ready);
        current = nullptr;
    }
    bool Serving() const { return serving; }
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return commands;
    }

private:
    static DWORD WINAPI Run(void* parameter)
    {
        auto* self = static_cast<StandInProgramManager*>(parameter);
        current = self;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        DWORD instance = 0;
        if (DdeInitializeA(&instance, Callback, APPCLASS_STANDARD | CBF_FAIL_ADVISES | CBF_FAIL_POKES |
                                                    CBF_FAIL_REQUESTS | CBF_SKIP_ALLNOTIFICATIONS,
                           0) == DMLERR_NO_ERROR) {
            self->instance = instance;
            self->service = DdeCreateStringHandleA(instance, "PROGMAN", CP_WINANSI);
            self->serving = DdeNameService(instance, self->service, nullptr, DNS_REGISTER) != nullptr;
        }
        SetEvent(self->ready);
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (instance) {
            DdeNameService(instance, self->service, nullptr, DNS_UNREGISTER);
            DdeFreeStringHandle(instance, self->service);
            DdeUninitialize(instance);
        }
        return 0;
    }

    static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ topic, HSZ, HDDEDATA data, ULONG_PTR,
                                      ULONG_PTR)
    {
        StandInProgramManager* self = current;
        if (!self)
            return nullptr;
        switch (type) {
        case XTYP_CONNECT:
            return reinterpret_cast<HDDEDATA>(
                static_cast<INT_PTR>(DdeCmpStringHandles(topic, self->service) == 0));
        case XTYP_EXECUTE: {
            char text[1024] = {};
            DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->commands.push_back(text);
            return reinterpret_cast<HDDEDATA>(static_cast<INT_PTR>(DDE_FACK));
        }
        default:
            return nullptr;
        }
    }

    static StandInProgramManager* current;
    HANDLE ready = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    DWORD instance = 0;
    HSZ service = nullptr;
    std::atomic<bool> serving{false};
    std::mutex mutex;
    std::vector<std::string> commands;
};

StandInProgramManager* StandInProgramManager::current = nullptr;

class ShortcutTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        programs = testworld::TestWorld::ShellFolder(CSIDL_PROGRAMS);
        commonPrograms = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
        startup = testworld::TestWorld::ShellFolder(CSIDL_STARTUP);
        commonStartup = testworld::TestWorld::ShellFolder(CSIDL_COMMON_STARTUP);
        ASSERT_FALSE(programs.empty() || commonPrograms.empty() || startup.empty() || commonStartup.empty());
        // Never the folders that link to the Linux home folder.
        for (const std::string* folder : {&programs, &commonPrograms, &startup, &commonStartup})
            ASSERT_NE(folder->find("Start Menu"), std::string::npos) << *folder;
    }

    void Put(const std::string& path) { ASSERT_TRUE(world.PutFile(path, "[shortcut]\r\n")) << Error(); }

    void Run(const std::vector<std::string>& shortcuts)
    {
        data.plan.Shortcuts = shortcuts;
        RemoveShortcuts(*context);
    }

    std::string programs, commonPrograms, startup, commonStartup;
};

TEST_F(ShortcutTest, ItemsGoInEveryFormAndTheEmptiedGroupFolderAfterThem)
{
    const std::vector<std::string> gone = {
        programs + "ORV Group\\Pixora.lnk", programs + "ORV Group\\Pixora.PIF",
        commonPrograms + "ORV Group\\Pixora.LNK", commonPrograms + "ORV Group\\Manual.txt",
        commonPrograms + "ORV Group\\Manual.lnk", commonPrograms + "ORV Group\\Manual.pif",
    };
    const std::vector<std::string> stay = {programs + "ORV Group\\Other.lnk", startup + "Pixora.lnk",
                                           programs + "Pixora.lnk"};
    for (const std::string& path : gone)
        Put(path);
    for (const std::string& path : stay)
        Put(path);
    Run({"ORV Group", "ORV Group,Pixora.lnk", "\"ORV Group\",\"Manual.txt\""});

    for (const std::string& path : gone)
        EXPECT_FALSE(FileThere(path)) << path << "\n" << Describe(*context);
    for (const std::string& path : stay)
        EXPECT_TRUE(FileThere(path)) << path;
    // From major version 6 on the group is the all users' folder, removed when empty.
    EXPECT_FALSE(FolderThere(commonPrograms + "ORV Group"));
    EXPECT_TRUE(FolderThere(programs + "ORV Group"));
    const CItemOutcome* group = OutcomeFor(*context, "group", "ORV Group");
    ASSERT_NE(group, nullptr) << Describe(*context);
    EXPECT_EQ(group->result, RESULT_REMOVED);
    // The group came last.
    EXPECT_EQ(context->outcomes.back().kind, "group");
}

TEST_F(ShortcutTest, QuotedItemEntriesStillComeBeforeTheirGroup)
{
    // Sorted, "\"ORV Q\",A.lnk" comes before "ORV Q": walked from the end
    // alone, the group would be tried while it still holds the item.
    Put(commonPrograms + "ORV Q\\A.lnk");
    Run({"ORV Q", "\"ORV Q\",A.lnk"});
    EXPECT_FALSE(FileThere(commonPrograms + "ORV Q\\A.lnk"));
    EXPECT_FALSE(FolderThere(commonPrograms + "ORV Q")) << Describe(*context);
}

TEST_F(ShortcutTest, AGroupThatStillHoldsFilesStays)
{
    Put(commonPrograms + "ORV Full\\Kept.lnk");
    Run({"ORV Full"});
    EXPECT_TRUE(FileThere(commonPrograms + "ORV Full\\Kept.lnk"));
    const CItemOutcome* group = OutcomeFor(*context, "group", "ORV Full");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->result, RESULT_FAILED);
    EXPECT_EQ(group->error, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
}

TEST_F(ShortcutTest, StartupEntriesAlsoSearchTheStartupFoldersWithoutTheGroup)
{
    const std::vector<std::string> gone = {programs + "ORV S\\Monitor.lnk", startup + "Monitor.lnk",
                                           commonStartup + "Monitor.PIF", startup + "Monitor.exe"};
    for (const std::string& path : gone)
        Put(path);
    Put(startup + "ORV S\\Monitor.lnk"); // the group is no sub-folder of a Startup folder
    Put(startup + "Other.lnk");
    Run({"ORV S,Monitor.exe,\"startup\""});
    for (const std::string& path : gone)
        EXPECT_FALSE(FileThere(path)) << path << "\n" << Describe(*context);
    EXPECT_TRUE(FileThere(startup + "ORV S\\Monitor.lnk"));
    EXPECT_TRUE(FileThere(startup + "Other.lnk"));
    // The alternate Startup folders that Wine cannot resolve are skipped,
    // never tried relative to the current directory.
    EXPECT_EQ(context->outcomes.size(), 3u * 4u) << Describe(*context);
    for (const CItemOutcome& outcome : context->outcomes)
        EXPECT_EQ(outcome.item.compare(1, 2, ":\\"), 0) << outcome.item;

    // Without the special location only the Programs folders are searched.
    Put(startup + "Tray.lnk");
    Put(programs + "ORV S\\Tray.lnk");
    NewContext();
    Run({"ORV S,Tray.lnk,Desktop"});
    EXPECT_TRUE(FileThere(startup + "Tray.lnk"));
    EXPECT_FALSE(FileThere(programs + "ORV S\\Tray.lnk"));
}

TEST_F(ShortcutTest, NamesThatLeaveTheirFolderOrCarryCommandsAreRefused)
{
    const std::string outside = programs.substr(0, programs.size() - 1);
    const std::string startMenu = outside.substr(0, outside.find_last_of('\\') + 1);
    Put(startMenu + "Pixora.lnk");
    Put(programs + "Pixora.lnk");
    Put(commonPrograms + "ORV R\\Keep.lnk");
    StandInProgramManager manager;
    ASSERT_TRUE(manager.Serving());
    UsePlatform(OS_WINXP); // groups by Program Manager command
    const std::vector<std::string> refused = {
        "\"\",Pixora.lnk", "..,Pixora.lnk", "ORV R\\..\\..,Pixora.lnk", "C:\\Windows,Pixora.lnk",
        "\\ORV,Pixora.lnk", "ORV R,..\\..\\Pixora.lnk", "ORV R,C:\\Pixora.lnk", "X)][DeleteGroup(Accessories",
        "ORV(R),Keep.lnk", "ORV R,Keep[1].lnk", "\"ORV \"R\",Keep.lnk", "ORV R\\..",
        // Only dots and blanks: the folder above once Windows strips them.
        "...", ". .", " ,Pixora.lnk", "ORV R\\...,Keep.lnk", "ORV R,...",
    };
    Run(refused);
    for (const std::string& entry : refused) {
        const CItemOutcome* outcome = nullptr;
        for (const CItemOutcome& o : context->outcomes)
            if (o.item == entry)
                outcome = &o;
        ASSERT_NE(outcome, nullptr) << entry << "\n" << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_REFUSED) << entry;
    }
    EXPECT_EQ(context->outcomes.size(), refused.size()) << Describe(*context);
    EXPECT_TRUE(manager.Commands().empty()) << manager.Commands().front();
    EXPECT_TRUE(FileThere(startMenu + "Pixora.lnk"));
    EXPECT_TRUE(FileThere(programs + "Pixora.lnk"));
    EXPECT_TRUE(FileThere(commonPrograms + "ORV R\\Keep.lnk"));
}

TEST_F(ShortcutTest, BeforeVersion6TheGroupIsDeletedByProgramManagerCommand)
{
    StandInProgramManager manager;
    ASSERT_TRUE(manager.Serving()) << "the stand-in Program Manager did not register";
    Put(commonPrograms + "ORV D\\A.lnk");
    UsePlatform(OS_WINXP);
    Run({"\"ORV D\"", "ORV D,A.lnk"});
    EXPECT_FALSE(FileThere(commonPrograms + "ORV D\\A.lnk"));
    ASSERT_EQ(manager.Commands(), std::vector<std::string>{"[DeleteGroup(ORV D)]"});
    const CItemOutcome* group = OutcomeFor(*context, "group", "ORV D");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->result, RESULT_REMOVED);
    // The folder is left to the Program Manager.
    EXPECT_TRUE(FolderThere(commonPrograms + "ORV D"));
}

TEST_F(ShortcutTest, OnWin32sItemsAreDeletedByProgramManagerCommands)
{
    StandInProgramManager manager;
    ASSERT_TRUE(manager.Serving());
    UsePlatform(OS_WIN32S);
    Run({"ORV W", "ORV W,Setup"});
    const std::vector<std::string> expected = {"[ShowGroup(ORV W,1)]", "[DeleteItem(Setup)]",
                                               "[DeleteGroup(ORV W)]"};
    EXPECT_EQ(manager.Commands(), expected);
    const CItemOutcome* item = OutcomeFor(*context, "shortcut", "ORV W,Setup");
    ASSERT_NE(item, nullptr) << Describe(*context);
    EXPECT_EQ(item->result, RESULT_REMOVED);
}

TEST_F(ShortcutTest, CommandsAreNeverBuiltFromUnconfinedNames)
{
    StandInProgramManager manager;
    ASSERT_TRUE(manager.Serving());
    const COSVersion xp = PlatformOf(OS_WINXP);
    EXPECT_EQ(DeleteProgramGroup(xp, "X)][DeleteGroup(Accessories"), 0);
    EXPECT_EQ(DeleteProgramItem("ORV", "a)][DeleteGroup(Accessories"), 0);
    EXPECT_EQ(DeleteProgramItem("..\\ORV", "a.lnk"), 0);
    EXPECT_TRUE(manager.Commands().empty());
    EXPECT_EQ(DeleteProgramGroup(xp, "ORV Fine"), 1);
    EXPECT_EQ(manager.Commands(), std::vector<std::string>{"[DeleteGroup(ORV Fine)]"});
}

TEST_F(ShortcutTest, WithoutAProgramManagerTheCommandsFailAndTheGroupStays)
{
    EXPECT_EQ(SendProgramManagerCommand("[DeleteGroup(ORV N)]"), 0);
    EXPECT_EQ(DeleteProgramItem("ORV N", "Setup"), 0);
    Put(commonPrograms + "ORV N\\A.lnk");
    UsePlatform(OS_WIN98);
    Run({"ORV N"});
    const CItemOutcome* group = OutcomeFor(*context, "group", "ORV N");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->result, RESULT_FAILED);
    EXPECT_TRUE(FileThere(commonPrograms + "ORV N\\A.lnk"));
}

} // namespace
