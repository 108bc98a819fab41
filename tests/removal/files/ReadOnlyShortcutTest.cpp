// A read-only shortcut is deleted at once, not deferred to the next start:
// its read-only attribute is cleared first, as the files step clears it.
#include "removal/ShortcutRemoval.h"

#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"

#include <shlobj.h>

using namespace filestest;

namespace {

class ReadOnlyShortcutTest : public RemovalFixture {};

TEST_F(ReadOnlyShortcutTest, AReadOnlyShortcutIsDeletedNotDeferred)
{
    const std::string programs = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
    const std::string startup = testworld::TestWorld::ShellFolder(CSIDL_COMMON_STARTUP);
    ASSERT_NE(programs.find("Start Menu"), std::string::npos) << programs;
    ASSERT_NE(startup.find("Start Menu"), std::string::npos) << startup;
    const std::vector<std::string> shortcuts = {programs + "ORV RO\\Status.lnk", programs + "ORV RO\\Status.PIF",
                                                startup + "Status.LNK"};
    for (const std::string& path : shortcuts) {
        ASSERT_TRUE(world.PutFile(path, "[shortcut]\r\n")) << Error();
        ASSERT_TRUE(world.SetReadOnly(path)) << Error();
        ASSERT_TRUE(IsReadOnly(path));
    }
    UsePlatform(OS_VISTA);
    data.plan.Shortcuts = {"ORV RO,Status.lnk,STARTUP", "\"ORV RO\""};
    RemoveShortcuts(*context);

    for (const std::string& path : shortcuts) {
        EXPECT_FALSE(FileThere(path)) << path << "\n" << Describe(*context);
        EXPECT_FALSE(DeletionPending(path)) << path;
        const CItemOutcome* outcome = OutcomeFor(*context, "shortcut", path);
        ASSERT_NE(outcome, nullptr) << path << "\n" << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_REMOVED) << path;
    }
    // Emptied now, the group folder goes in the same pass.
    EXPECT_FALSE(FolderThere(programs + "ORV RO")) << Describe(*context);
    EXPECT_EQ(PendingRenames(), savedRenames);
    EXPECT_EQ(data.restartNeeded, 0);
}

} // namespace
