// Delete or defer and the three deferral mechanisms against Wine's real files
// and registry: a file held open by another process is scheduled with
// MoveFileExA on NT, as a "NUL=" line of WININIT.INI on Windows 9x and in the
// zwininit list on Win32s and NT 3 (only when zwininit.exe is beside the
// program); the platform kind comes from a version record given to the
// context.
#include "removal/DeferredDeletion.h"
#include "removal/FileRemoval.h"
#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"

using namespace filestest;
using testworld::Place;

namespace {

class DeferralTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        bin = testworld::TestWorld::ProgramDirectory();
        locked = std::string("C:\\ORVLOCK\\") + "ORVLOCK1.DLL";
        ASSERT_TRUE(world.PutFile(locked, "in use\r\n")) << Error();
        ASSERT_TRUE(world.LockFile(locked)) << Error();
        wininit = win + "WININIT.INI";
        ASSERT_TRUE(world.ExpectFile(wininit)) << Error();
        DeleteFileA(wininit.c_str());
        zwininitList = bin + "zwininit.ini";
        ASSERT_TRUE(world.ExpectFile(zwininitList)) << Error();
        DeleteFileA(zwininitList.c_str());
    }

    void ZwininitBesideTheProgram()
    {
        ASSERT_TRUE(world.PutFile(bin + "zwininit.exe", "stand-in\r\n")) << Error();
    }

    std::string ZwininitValue(const std::string& path)
    {
        char value[64] = {};
        GetPrivateProfileStringA("RENAME", path.c_str(), "", value, sizeof value, zwininitList.c_str());
        return value;
    }

    std::string win, bin, locked, wininit, zwininitList;
};

TEST_F(DeferralTest, TheLockedFileCannotGoNow)
{
    EXPECT_FALSE(DeleteFileA(locked.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

struct KindCase {
    int kind;
    const char* mechanism;
};

class DeferralKindTest : public DeferralTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DeferralKindTest, LockedFileIsScheduledByTheMechanismOfThePlatform)
{
    const KindCase& c = GetParam();
    ZwininitBesideTheProgram();
    UsePlatform(c.kind);
    EXPECT_EQ(DeleteOrDefer(*context, locked.c_str()), DELETE_DEFERRED);
    EXPECT_TRUE(FileThere(locked));
    const CItemOutcome* outcome = OutcomeFor(*context, "file", locked);
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->result, RESULT_DEFERRED);
    EXPECT_EQ(outcome->detail, c.mechanism);
    EXPECT_EQ(outcome->error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    const std::string mechanism = c.mechanism;
    EXPECT_EQ(DeletionPending(locked), mechanism == "MoveFileEx");
    EXPECT_EQ(FileThere(wininit), mechanism == "WININIT.INI");
    if (mechanism == "WININIT.INI") {
        EXPECT_EQ(ReadText(wininit), "[RENAME]\r\nNUL=" + locked + "\r\n");
    }
    EXPECT_EQ(ZwininitValue(locked), mechanism == "zwininit" ? "NUL" : "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeferralKindTest,
                         ::testing::Values(KindCase{OS_WIN32S, "zwininit"}, KindCase{OS_NT3, "zwininit"},
                                           KindCase{OS_WIN95, "WININIT.INI"}, KindCase{OS_WIN98, "WININIT.INI"},
                                           KindCase{OS_WINME, "WININIT.INI"}, KindCase{OS_NT4, "MoveFileEx"},
                                           KindCase{OS_WIN2000, "MoveFileEx"}, KindCase{OS_WINXP, "MoveFileEx"},
                                           KindCase{OS_VISTA, "MoveFileEx"}));

TEST_F(DeferralTest, WithoutZwininitNothingIsWrittenButARestartIsStillNeeded)
{
    for (int kind : {OS_WIN32S, OS_NT3}) {
        NewContext();
        UsePlatform(kind);
        data.restartNeeded = 0;
        data.keptCount = 1;
        data.plan.OEMPaths = {"C:\\ORVLOCK\\"};
        data.plan.Files = {"ORVLOCK1.DLL"};
        PreparePaths(*context);
        RemoveFiles(*context);
        EXPECT_EQ(data.restartNeeded, 1) << kind;
        EXPECT_FALSE(FileThere(zwininitList)) << kind;
        const CItemOutcome* outcome = OutcomeFor(*context, "file", locked);
        ASSERT_NE(outcome, nullptr) << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_DEFERRED);
        EXPECT_EQ(outcome->detail, "zwininit (not written)");
        EXPECT_EQ(DeferThroughZwininit(locked.c_str()), 0);
    }
    EXPECT_TRUE(FileThere(locked));
    EXPECT_FALSE(DeletionPending(locked));
}

TEST_F(DeferralTest, ALockedFileInAnOemFolderSetsTheRestartAndKeepsItsFolder)
{
    data.keptCount = 1;
    data.plan.OEMPaths = {"C:\\ORVLOCK"}; // an existing folder named without a backslash
    data.plan.Files = {"orvlock1.dll"};
    PreparePaths(*context);
    RemoveFiles(*context);
    EXPECT_EQ(data.restartNeeded, 1);
    EXPECT_TRUE(DeletionPending(locked)) << Describe(*context);
    EXPECT_TRUE(FolderThere("C:\\ORVLOCK"));
}

TEST_F(DeferralTest, WhatIsNotInUseIsNeverDeferred)
{
    ASSERT_TRUE(world.PutFile("C:\\ORVLOCK\\free.dll", "free")) << Error();
    ASSERT_TRUE(world.MakeDirectory("C:\\ORVLOCK\\folder.dll")) << Error();
    struct Case {
        std::string path;
        int result;
        int outcome;
    };
    const Case cases[] = {
        {"C:\\ORVLOCK\\free.dll", DELETE_DONE, RESULT_REMOVED},
        {"C:\\ORVLOCK\\missing.dll", DELETE_DONE, RESULT_ABSENT},
        {"C:\\ORVNOFOLDER\\missing.dll", DELETE_DONE, RESULT_ABSENT},
        {"C:\\ORVLOCK\\folder.dll", DELETE_FAILED, RESULT_FAILED},
        {"C:\\ORVLOCK\\" + std::string(260, 'x'), DELETE_FAILED, RESULT_REFUSED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeleteOrDefer(*context, c.path.c_str()), c.result) << c.path;
        const std::vector<CItemOutcome> outcomes = context->OutcomesOf("file");
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes.back().result, c.outcome) << c.path;
        EXPECT_FALSE(DeletionPending(c.path)) << c.path;
    }
    EXPECT_TRUE(FolderThere("C:\\ORVLOCK\\folder.dll"));
    EXPECT_EQ(PendingRenames(), savedRenames);
}

struct WininitCase {
    const char* before; // nullptr: no file
    const char* added;  // what follows the old text; "@" stands for the path
};

class WininitTest : public DeferralTest, public ::testing::WithParamInterface<WininitCase> {};

TEST_P(WininitTest, NulLineGoesIntoARenameSectionOnALineOfItsOwn)
{
    const WininitCase& c = GetParam();
    if (c.before) {
        ASSERT_TRUE(world.PutFile(wininit, c.before)) << Error();
    }
    const std::string path = "C:\\ORVLOCK\\ORVLOCK1.DLL";
    EXPECT_EQ(DeferThroughWininit(path.c_str()), 1);
    std::string added = c.added;
    added.replace(added.find('@'), 1, path);
    EXPECT_EQ(ReadText(wininit), std::string(c.before ? c.before : "") + added);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, WininitTest,
    ::testing::Values(WininitCase{nullptr, "[RENAME]\r\nNUL=@\r\n"}, WininitCase{"", "[RENAME]\r\nNUL=@\r\n"},
                      WininitCase{"[RENAME]\r\nNUL=C:\\a.dll\r\n", "NUL=@\r\n"},
                      WininitCase{"[rename]\r\nNUL=C:\\a.dll", "\r\nNUL=@\r\n"},
                      WininitCase{"[Rename]\r\nNUL=C:\\a.dll\n", "\r\nNUL=@\r\n"},
                      WininitCase{"[RENAME]\r\nNUL=C:\\a.dll\r\n[Other]\r\nx=1", "\r\n[RENAME]\r\nNUL=@\r\n"},
                      WininitCase{"[Other]\r\nx=1\r\n", "[RENAME]\r\nNUL=@\r\n"},
                      WininitCase{"; nothing\r\n", "[RENAME]\r\nNUL=@\r\n"},
                      WininitCase{"[Other]\r\n x=[RENAME]\r\n", "[RENAME]\r\nNUL=@\r\n"},
                      WininitCase{"[Other]\r\n  [RENAME]\r\nNUL=C:\\a.dll\r\n", "NUL=@\r\n"}));

TEST_F(DeferralTest, ZwininitListOnlyBesideZwininitExe)
{
    const std::string path = "C:\\ORVLOCK\\ORVLOCK1.DLL";
    EXPECT_EQ(DeferThroughZwininit(path.c_str()), 0);
    EXPECT_FALSE(FileThere(zwininitList));
    ZwininitBesideTheProgram();
    EXPECT_EQ(DeferThroughZwininit(path.c_str()), 1);
    EXPECT_EQ(ZwininitValue(path), "NUL");
}

} // namespace
