// drvuninst.exe's backup through its real windows, driven from outside: a
// removal keeps its backup in %ProgramData%\drvuninst\Backups, and after the
// completion message a message of its own names the folder.
#include "BackupFixture.h"

#include "RemoteUi.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace backuptest;

namespace {

class WindowBackupTest : public BackupFixture {};

TEST_F(WindowBackupTest, TheFolderIsNamedAfterTheCompletionMessage)
{
    InstallMaker();
    ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninst.exe", "drvuninstc.exe"}, &world)) << copy.Error();
    drive::ProgramRun app;
    app.passOverBackupNotices = false;
    ASSERT_EQ("", app.Launch(copy.Path("drvuninst.exe")));
    ASSERT_EQ("", app.WaitForSelection({}, kTimeout));
    ASSERT_EQ("", app.Pick({kPrinter}));
    ASSERT_EQ("", app.Uninstall());
    // The completion message first, its text as it always was.
    ASSERT_EQ("", app.Answer(IDS_REMOVAL_DONE, IDOK, kTimeout));
    // Then the folder, which the removal made before it removed anything.
    HWND box = app.NextMessageBox(kTimeout);
    ASSERT_NE(nullptr, box) << "no message named the backup";
    std::vector<std::string> made;
    for (const std::string& name : testworld::FoldersIn(testworld::DefaultBackupsFolder()))
        if (std::find(backupsBefore.begin(), backupsBefore.end(), name) == backupsBefore.end())
            made.push_back(name);
    ASSERT_EQ(1u, made.size());
    const std::string folder = testworld::DefaultBackupsFolder() + "\\" + made.front();
    EXPECT_EQ(drive::Text(IDS_BACKUP_KEPT, folder), drive::MessageBoxText(box));
    ASSERT_EQ("", app.Press(box, IDOK));
    ASSERT_EQ("", app.WaitExitUsable());
    EXPECT_FALSE(testworld::PrinterListed(kPrinter));

    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_TRUE(reader.complete);
    EXPECT_TRUE(reader.Check().empty());
    bool printerRecorded = false;
    for (const CBackupItem& item : reader.items)
        printerRecorded = printerRecorded || (item.kind == "printer" && item.identity == kPrinter &&
                                              item.result == RESULT_REMOVED);
    EXPECT_TRUE(printerRecorded) << "the manifest does not hold the printer's outcome";
    DWORD code = 0;
    EXPECT_EQ("", app.Close(&code));
}

} // namespace
