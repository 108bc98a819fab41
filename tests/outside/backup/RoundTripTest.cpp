// The round trip: a maker's installation removed by the real drvuninstc.exe
// with its backup, then put back by drvuninstc --restore; the machine
// (SnapshotMachine: every registry key and value, every file below the
// Windows folder) is then as it was before the removal, apart from what the
// README lists as beyond the platform. Each case names the kinds whose
// restorers it needs and waits (skipped) until KindRestorers has them all;
// a case is a world, the runner's filters and those kinds.
#include "BackupFixture.h"

#include "Snapshot.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace backuptest;

namespace {

struct RoundTripCase {
    const char* name;
    std::vector<const char*> kinds; // the restorers the case needs
    // Builds the case's world beyond the maker's installation of the fixture.
    std::function<void(BackupFixture&)> more;
    const char* filters; // the runner's switches
};

class RoundTripTest : public BackupFixture, public ::testing::WithParamInterface<RoundTripCase> {
public:
    // The lines of a snapshot the round trip does not compare: what the
    // README lists as beyond the platform (none yet).
    static std::vector<std::string> Comparable(const std::vector<std::string>& snapshot)
    {
        // Windows' own bookkeeping (the control sets counted up when the
        // spooler restarts) is no part of what the removal takes.
        std::vector<std::string> lines;
        for (const std::string& line : testworld::SnapshotWithout(snapshot, {}))
            if (!testworld::IsWindowsBookkeeping(line))
                lines.push_back(line);
        return lines;
    }
};

std::string MissingRestorers(const std::vector<const char*>& kinds)
{
    std::string missing;
    for (const char* kind : kinds) {
        bool found = false;
        for (const CKindRestorer& restorer : KindRestorers())
            found = found || std::string(restorer.kind) == kind;
        if (!found)
            missing += std::string(missing.empty() ? "" : ", ") + kind;
    }
    return missing;
}

TEST_P(RoundTripTest, RemovedThenRestoredIsTheSameMachine)
{
    const RoundTripCase& c = GetParam();
    const std::string missing = MissingRestorers(c.kinds);
    if (!missing.empty())
        GTEST_SKIP() << "no restorer yet for: " << missing;
    InstallMaker();
    if (c.more)
        c.more(*this);
    const std::vector<std::string> before = testworld::SnapshotMachine();
    const std::string folder = TestFolder("drvuninst-roundtrip") + "\\" + c.name;
    const drive::RunnerRun removal = Runner(std::string(c.filters) + " --backup-folder \"" + folder + "\"");
    ASSERT_TRUE(removal.exitCode == 0 || removal.exitCode == 3010) << removal.output;
    ASSERT_EQ(true, removal.report["backup"]["complete"]);
    ASSERT_FALSE(testworld::CompareSnapshots(before, testworld::SnapshotMachine()).Empty())
        << "the removal changed nothing";

    const drive::RunnerRun restore = Runner("--restore \"" + folder + "\"");
    ASSERT_TRUE(restore.report.is_object()) << restore.output;
    EXPECT_EQ(0, restore.report["summary"]["failed"]) << restore.report["items"].dump(1);
    EXPECT_EQ(0, restore.report["summary"]["refused"]) << restore.report["items"].dump(1);
    EXPECT_TRUE(restore.exitCode == 0 || restore.exitCode == 3010) << restore.report.dump(1);
    const testworld::SnapshotChanges changes =
        testworld::CompareSnapshots(Comparable(before), Comparable(testworld::SnapshotMachine()));
    EXPECT_TRUE(changes.Empty()) << changes.Describe(20);

    // Restored once more: every item is already present, nothing changes.
    const std::vector<std::string> restored = testworld::SnapshotMachine();
    const drive::RunnerRun again = Runner("--restore \"" + folder + "\"");
    EXPECT_EQ(0u, again.exitCode) << again.report.dump(1);
    EXPECT_EQ(0, again.report["summary"]["restored"]);
    EXPECT_TRUE(testworld::CompareSnapshots(restored, testworld::SnapshotMachine()).Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Backup, RoundTripTest,
    ::testing::Values(
        // The fixture's installation: the maker's printer on its driver, its
        // files in the system folder, its key.
        RoundTripCase{"maker_installation", {"printer", "driver", "file", "registry"}, nullptr, ""}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

class SavedKindsTest : public BackupFixture {};

// Whatever a removal saves, the restore has a restorer for: the kinds of the
// saved items of a removal of the maker's installation are all in
// KindRestorers, and the manifest holds the removal's outcomes.
TEST_F(SavedKindsTest, EveryKindSavedHasARestorer)
{
    InstallMaker();
    const std::string folder = TestFolder("drvuninst-roundtrip") + "\\kinds";
    const drive::RunnerRun removal = Runner("--backup-folder \"" + folder + "\"");
    ASSERT_TRUE(removal.exitCode == 0 || removal.exitCode == 3010) << removal.output;
    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    std::set<std::string> recorded;
    for (const CBackupItem& item : reader.items) {
        recorded.insert(item.kind);
        if (item.saved)
            EXPECT_EQ("", MissingRestorers({item.kind.c_str()})) << item.identity;
    }
    for (const char* kind : {"printer", "driver", "file", "registry"})
        EXPECT_EQ(1u, recorded.count(kind)) << "the manifest holds no outcome of kind " << kind;
}

} // namespace
