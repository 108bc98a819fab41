// The runner's backup through the real drvuninstc.exe: on by default in
// %ProgramData%\drvuninst\Backups\<UTC time>-<run id>, elsewhere with
// --backup-folder, none with --no-backup (the report says so); the manifest
// holds every outcome of the removal; a backup folder below a link, or a
// volume without the space the backup needs, stops the run before anything
// is removed.
#include "BackupFixture.h"

#include "Snapshot.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace backuptest;

namespace {

class RunnerBackupTest : public BackupFixture {};

std::string Utf8Of(const std::string& ansi)
{
    return drive::Utf8(ansi);
}

TEST_F(RunnerBackupTest, OnByDefaultInProgramDataWithEveryOutcome)
{
    InstallMaker();
    const drive::RunnerRun run = Runner("");
    ASSERT_EQ(0u, run.exitCode) << run.output;
    const Json& backup = run.report["backup"];
    ASSERT_TRUE(backup.is_object()) << run.report.dump(1);
    EXPECT_EQ(true, backup["kept"]);
    EXPECT_EQ(true, backup["complete"]);
    const std::string folder = drive::Ansi(backup["folder"].get<std::string>());
    const std::string prefix = testworld::DefaultBackupsFolder() + "\\";
    ASSERT_EQ(0u, folder.find(prefix)) << folder;
    EXPECT_TRUE(std::regex_match(folder.substr(prefix.size()),
                                 std::regex("[0-9]{8}T[0-9]{6}Z-[0-9a-f]{4}-[0-9a-f]{4}")))
        << folder;
    // The space the backup was reckoned to take holds the maker's large file.
    EXPECT_GE(backup["spaceNeeded"].get<unsigned long long>(), kLargeBytes);

    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_TRUE(reader.complete);
    EXPECT_EQ("", [&] {
        std::string all;
        for (const std::string& problem : reader.Check())
            all += problem + "\n";
        return all;
    }());
    EXPECT_EQ(drive::Ansi(run.report["computer"].get<std::string>()), reader.manifest.value("machine", ""));
    EXPECT_EQ(BACKUP_FORMAT_VERSION, reader.manifest.value("format", 0));
    EXPECT_TRUE(reader.manifest["plan"].contains("Files")) << reader.manifest["plan"].dump();
    // Every outcome of the report is an item of the manifest, with the same
    // result.
    std::set<std::string> manifestItems;
    for (const CBackupItem& item : reader.items)
        manifestItems.insert(Utf8Of(item.kind) + "\t" + Utf8Of(item.identity) + "\t" + RemovalResultName(item.result));
    int compared = 0;
    for (const Json& item : run.report["items"]) {
        const std::string outcome = item["outcome"];
        if (outcome != "removed" && outcome != "refused" && outcome != "failed" && outcome != "absent")
            continue;
        ++compared;
        EXPECT_EQ(1u, manifestItems.count(item["kind"].get<std::string>() + "\t" + item["item"].get<std::string>() +
                                          "\t" + outcome))
            << item.dump();
    }
    EXPECT_GT(compared, 3);
    EXPECT_EQ(backup["items"].get<std::size_t>(), [&] {
        std::size_t saved = 0;
        for (const CBackupItem& item : reader.items)
            saved += item.saved ? 1 : 0;
        return saved;
    }());
}

TEST_F(RunnerBackupTest, BackupFolderAndNoBackup)
{
    InstallMaker();
    const std::string folder = TestFolder("drvuninst-named") + "\\run one";
    const drive::RunnerRun run = Runner("--backup-folder \"" + folder + "\"");
    ASSERT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ(Utf8Of(folder), run.report["backup"]["folder"]);
    EXPECT_TRUE(testworld::FileThere(folder + "\\manifest.json"));
    EXPECT_EQ(backupsBefore, testworld::FoldersIn(testworld::DefaultBackupsFolder())) << "a backup was also made in the default folder";
    EXPECT_FALSE(testworld::PrinterListed(kPrinter));

    // The maker's installation again, removed without a backup.
    world.Remove();
    InstallMaker();
    const drive::RunnerRun bare = Runner("--no-backup");
    ASSERT_EQ(0u, bare.exitCode) << bare.output;
    EXPECT_EQ(Json({{"kept", false}}), bare.report["backup"]);
    bool said = false;
    for (const Json& note : bare.report["notes"])
        said = said || note["text"].get<std::string>().find("--no-backup") != std::string::npos;
    EXPECT_TRUE(said) << bare.report["notes"].dump();
    EXPECT_EQ(backupsBefore, testworld::FoldersIn(testworld::DefaultBackupsFolder()));
    EXPECT_FALSE(testworld::PrinterListed(kPrinter));
}

// Whatever stops the backup stops the run before the removal touches
// anything: the machine is as it was.
struct Refusal {
    const char* name;
    const char* folder;      // below C:\drvuninst-refused; a link there leads to C:\drvuninst-elsewhere
    bool seamFree;           // the test copy, told the volume has 1 MiB free
    unsigned exitCode;
    const char* failure;     // part of the report's "failure"
};

class RunnerBackupRefusalTest : public RunnerBackupTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RunnerBackupRefusalTest, RemovesNothing)
{
    const Refusal& c = GetParam();
    InstallMaker();
    const std::string root = TestFolder("drvuninst-refused");
    const std::string elsewhere = TestFolder("drvuninst-elsewhere");
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    ASSERT_TRUE(world.MakeUnixLink(root + "\\link", elsewhere)) << Error();
    const std::vector<std::string> before = testworld::SnapshotRemovalScope(&world);
    const std::string folder = root + "\\" + c.folder;
    const drive::RunnerRun run =
        Runner("--backup-folder \"" + folder + "\"",
               c.seamFree ? std::vector<std::string>{"DRV_RUNNER_SEAM_BACKUP_FREE=1048576"} : std::vector<std::string>{},
               c.seamFree);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
    EXPECT_EQ(c.exitCode, run.report["exitCode"].get<unsigned>());
    EXPECT_NE(std::string::npos, run.report.value("failure", "").find(c.failure)) << run.report.value("failure", "");
    const testworld::SnapshotChanges changes =
        testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_TRUE(testworld::PrinterListed(kPrinter));
    EXPECT_TRUE(testworld::FoldersIn(elsewhere).empty()) << "written through the link";
    if (c.seamFree) {
        EXPECT_EQ("backup space short", run.report["result"]);
        EXPECT_EQ(1048576u, run.report["backup"]["spaceFree"].get<unsigned long long>());
        EXPECT_GT(run.report["backup"]["spaceNeeded"].get<unsigned long long>(), kLargeBytes);
        EXPECT_FALSE(testworld::FolderThere(folder)) << "the backup folder was made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backup, RunnerBackupRefusalTest,
    ::testing::Values(Refusal{"folder_is_a_link", "link", false, 1, "link or a junction"},
                      Refusal{"folder_below_a_link", "link\\Backups\\run", false, 1, "link or a junction"},
                      Refusal{"volume_short_of_space", "run", true, 112, "the backup needs"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Options that do not go together touch nothing, the report file included.
TEST_F(RunnerBackupTest, OptionsThatExcludeEachOther)
{
    InstallMaker();
    for (const char* arguments :
         {"--no-backup --backup-folder C:\\x", "--force", "--restore C:\\x /PRN:\"ORVANTA Pixora 990\"",
          "--restore C:\\x --no-backup", "--restore C:\\x --restart", "--backup-folder", "--restore"}) {
        const drive::RunnerRun run = Runner(arguments);
        EXPECT_EQ(2u, run.exitCode) << arguments << "\n" << run.output;
        EXPECT_TRUE(run.report.is_null()) << arguments;
    }
    EXPECT_TRUE(testworld::PrinterListed(kPrinter));
}

} // namespace
