// The system kinds' round trip through the real drvuninstc.exe: the maker's
// files and key removed by a run with its backup, then `--restore` of that
// backup: the machine's lines of those items (every key and value below the
// key, the files with their sizes) are as before the removal. Over a changed
// machine a restore leaves a newer file as it is, and --force puts the
// backup's file back after keeping the newer one in a backup of its own.
#include "BackupFixture.h"

#include "Snapshot.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

using namespace backuptest;

namespace {

class SystemRoundTripTest : public BackupFixture {
protected:
    // The machine's lines of the maker's files and key.
    static std::vector<std::string> MakersItems()
    {
        std::vector<std::string> lines;
        for (const std::string& line : testworld::SnapshotMachine())
            if (testworld::HoldsMark(line, {"orvbak0", "backup990"}))
                lines.push_back(line);
        return lines;
    }
    static std::string Outcomes(const Json& report)
    {
        std::string text;
        for (const Json& item : report["items"])
            text += item.value("kind", "") + " " + item.value("item", item.value("identity", "")) + ": " +
                    item.value("outcome", "") + "\n";
        return text;
    }
    std::string Removal()
    {
        const drive::RunnerRun run = Runner("");
        EXPECT_EQ(0u, run.exitCode) << run.output;
        if (!run.report.is_object() || !run.report["backup"].is_object())
            return std::string();
        return drive::Ansi(run.report["backup"]["folder"].get<std::string>());
    }
};

TEST_F(SystemRoundTripTest, FilesAndKeysComeBackAsTheyWere)
{
    InstallMaker();
    const std::vector<std::string> before = MakersItems();
    ASSERT_GE(before.size(), 5u) << testworld::SnapshotDifference({}, before);
    const std::string folder = Removal();
    ASSERT_FALSE(folder.empty());
    const testworld::SnapshotChanges removed = testworld::CompareSnapshots(before, MakersItems());
    ASSERT_FALSE(removed.Empty()) << "the removal took nothing";

    const drive::RunnerRun run = Runner("--restore \"" + folder + "\"");
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(0u, run.exitCode) << Outcomes(run.report) << run.report.dump(1);
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, MakersItems());
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
}

TEST_F(SystemRoundTripTest, ANewerFileStaysUnlessForcedAndForceKeepsIt)
{
    InstallMaker();
    const std::vector<std::string> before = MakersItems();
    const std::string folder = Removal();
    ASSERT_FALSE(folder.empty());
    // The maker's file is back with other bytes, before the restore.
    const std::string changedFile = sys + kFiles[1];
    ASSERT_TRUE(WriteBytes(changedFile, "installed again, newer\r\n"));

    const drive::RunnerRun kept = Runner("--restore \"" + folder + "\"");
    ASSERT_TRUE(kept.report.is_object()) << kept.output;
    bool newer = false;
    for (const Json& item : kept.report["items"])
        newer = newer || (item["outcome"] == "newer present" &&
                          item.dump().find(kFiles[1]) != std::string::npos);
    EXPECT_TRUE(newer) << Outcomes(kept.report) << kept.report.dump(1);
    EXPECT_EQ("installed again, newer\r\n", ReadBytes(changedFile));

    const drive::RunnerRun forced = Runner("--restore \"" + folder + "\" --force");
    ASSERT_TRUE(forced.report.is_object()) << forced.output;
    EXPECT_EQ(0u, forced.exitCode) << Outcomes(forced.report) << forced.report.dump(1);
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, MakersItems());
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    ASSERT_TRUE(forced.report["replacedBackup"].is_object()) << forced.report.dump(1);
    CBackupReader replaced;
    std::string reason;
    ASSERT_TRUE(replaced.Open(drive::Ansi(forced.report["replacedBackup"]["folder"].get<std::string>()), reason))
        << reason;
    ASSERT_EQ(1u, replaced.items.size());
    std::string bytes;
    ASSERT_TRUE(replaced.ReadData(replaced.items.front(), "bytes", bytes));
    EXPECT_EQ("installed again, newer\r\n", bytes);
}

} // namespace
