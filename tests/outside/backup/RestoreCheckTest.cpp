// drvuninstc --restore through the real runner: a backup that fails any of
// its checks (a changed byte in a data file or the manifest, a data file
// missing, a folder others may write, a link inside, another machine's,
// architecture or format) ends with exit code 2, touches nothing (no
// restore, no backup of what --force would replace) and the report says
// which check failed; a backup that passes is restored item by item, and
// --what-if changes nothing.
#include "BackupFixture.h"

#include "Snapshot.h"
#include "TestWorld.h"
#include "removal/backup/BackupRun.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

using namespace backuptest;

namespace {

enum class Damage {
    DataByte,
    ManifestByte,
    DataMissing,
    ManifestMissing,
    WritableByEveryone,
    LinkInside,
    OtherMachine,
    OtherArchitecture,
    OtherFormat,
};

struct BadBackup {
    const char* name;
    Damage damage;
    const char* problem; // part of a line of the report's "problems"
};

class RestoreCheckTest : public BackupFixture, public ::testing::WithParamInterface<BadBackup> {
protected:
    void Apply(Damage damage, const std::string& folder)
    {
        const std::string data = folder + "\\items\\1\\bytes";
        switch (damage) {
        case Damage::DataByte: {
            std::string bytes = ReadBytes(data);
            ASSERT_GT(bytes.size(), 100u);
            bytes[100] ^= 0x20;
            ASSERT_TRUE(WriteBytes(data, bytes));
            break;
        }
        case Damage::ManifestByte: {
            std::string text = ReadBytes(folder + "\\manifest.json");
            const std::size_t at = text.find("\"registry\"");
            ASSERT_NE(std::string::npos, at);
            text[at + 1] = 'R';
            ASSERT_TRUE(WriteBytes(folder + "\\manifest.json", text));
            break;
        }
        case Damage::DataMissing:
            ASSERT_TRUE(DeleteFileA(data.c_str()));
            break;
        case Damage::ManifestMissing:
            ASSERT_TRUE(DeleteFileA((folder + "\\manifest.json").c_str()));
            break;
        case Damage::WritableByEveryone: {
            // Wine keeps a file's access list as its Unix mode: the users
            // it can name are the owner and everyone.
            PSECURITY_DESCRIPTOR open = nullptr;
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
                "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
            PACL dacl = nullptr;
            BOOL present = FALSE, defaulted = FALSE;
            GetSecurityDescriptorDacl(open, &present, &dacl, &defaulted);
            const DWORD error = SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                                      DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
            LocalFree(open);
            ASSERT_EQ(ERROR_SUCCESS, error);
            break;
        }
        case Damage::LinkInside: {
            const std::string elsewhere = TestFolder("drvuninst-linked");
            ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
            ASSERT_TRUE(world.MakeUnixLink(folder + "\\items\\9", elsewhere)) << Error();
            break;
        }
        case Damage::OtherMachine:
            ASSERT_TRUE(ResealManifest(folder, [](Json& m) { m["machine"] = "ANOTHERPC"; }));
            break;
        case Damage::OtherArchitecture:
            ASSERT_TRUE(ResealManifest(folder, [](Json& m) { m["architecture"] = "arm64"; }));
            break;
        case Damage::OtherFormat:
            ASSERT_TRUE(ResealManifest(folder, [](Json& m) { m["format"] = BACKUP_FORMAT_VERSION + 1; }));
            break;
        }
    }
};

TEST_P(RestoreCheckTest, ExitTwoAndNothingTouched)
{
    const BadBackup& c = GetParam();
    InstallMaker();
    const std::string folder = MakeBackup(c.name);
    Apply(c.damage, folder);
    const std::vector<std::string> before = testworld::SnapshotMachine();
    const drive::RunnerRun run = Runner("--restore \"" + folder + "\" --force");
    EXPECT_EQ(2u, run.exitCode) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(2, run.report["exitCode"]);
    EXPECT_EQ("backup check failed", run.report["result"]);
    EXPECT_EQ("completed", run.report["state"]);
    bool named = false;
    for (const Json& problem : run.report["problems"])
        named = named || problem.get<std::string>().find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << run.report["problems"].dump(1);
    for (const Json& item : run.report["items"])
        EXPECT_EQ("pending", item["outcome"]) << item.dump();
    EXPECT_TRUE(run.report["replacedBackup"].is_null());
    EXPECT_EQ(backupsBefore, testworld::FoldersIn(testworld::DefaultBackupsFolder())) << "--force made a backup";
    EXPECT_FALSE(testworld::FileThere(savedFile));
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, testworld::SnapshotMachine());
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Backup, RestoreCheckTest,
    ::testing::Values(BadBackup{"data_byte", Damage::DataByte, "items\\1\\bytes: SHA-256 differs"},
                      BadBackup{"manifest_byte", Damage::ManifestByte, "manifest.json: SHA-256 differs"},
                      BadBackup{"data_missing", Damage::DataMissing, "items\\1\\bytes: missing"},
                      BadBackup{"manifest_missing", Damage::ManifestMissing, "manifest.json cannot be read"},
                      BadBackup{"writable_by_everyone", Damage::WritableByEveryone, "writable by S-1-1-0"},
                      BadBackup{"link_inside", Damage::LinkInside, "items\\9: a link or a junction"},
                      BadBackup{"other_machine", Damage::OtherMachine, "made on ANOTHERPC"},
                      BadBackup{"other_architecture", Damage::OtherArchitecture, "arm64"},
                      BadBackup{"other_format", Damage::OtherFormat, "format is 2"}),
    [](const ::testing::TestParamInfo<BadBackup>& info) { return std::string(info.param.name); });

class RestoreRunTest : public BackupFixture {};

// A backup that passes its checks: every item has an outcome and none is
// left pending; an item the removal never saved is "nothing to restore";
// --what-if reports the same items and changes nothing.
TEST_F(RestoreRunTest, EveryItemGetsAnOutcome)
{
    InstallMaker();
    const std::string folder = MakeBackup("good");
    const std::vector<std::string> before = testworld::SnapshotMachine();
    const drive::RunnerRun look = Runner("--restore \"" + folder + "\" --what-if");
    ASSERT_TRUE(look.report.is_object()) << look.output;
    EXPECT_EQ(Json::array(), look.report["problems"]);
    EXPECT_EQ(true, look.report["whatIf"]);
    const testworld::SnapshotChanges changes = testworld::CompareSnapshots(before, testworld::SnapshotMachine());
    EXPECT_TRUE(changes.Empty()) << changes.Describe();
    EXPECT_EQ(backupsBefore, testworld::FoldersIn(testworld::DefaultBackupsFolder()));

    const drive::RunnerRun run = Runner("--restore \"" + folder + "\"");
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_EQ(Json::array(), run.report["problems"]);
    EXPECT_EQ("completed", run.report["state"]);
    ASSERT_EQ(3u, run.report["items"].size()) << run.report.dump(1);
    EXPECT_EQ(0, run.report["summary"]["pending"]);
    bool failed = false;
    for (const Json& item : run.report["items"]) {
        EXPECT_NE("pending", item["outcome"]) << item.dump();
        failed = failed || item["outcome"] == "failed" || item["outcome"] == "refused";
        if (item["kind"] == "service") {
            EXPECT_EQ("nothing to restore", item["outcome"]) << item.dump();
        }
    }
    // The exit code follows the outcomes.
    EXPECT_EQ(failed ? 1u : 0u, run.exitCode) << run.report.dump(1);
    EXPECT_EQ(run.exitCode, run.report["exitCode"].get<unsigned>());
    // The items in the restorers' order: files before registry trees.
    EXPECT_EQ("file", run.report["items"][0]["kind"]);
}

// --force makes a backup of what it replaces before it touches anything,
// in a folder of its own beside the others.
TEST_F(RestoreRunTest, ForceKeepsABackupOfWhatItReplaces)
{
    InstallMaker();
    const std::string folder = MakeBackup("forced");
    const drive::RunnerRun run = Runner("--restore \"" + folder + "\" --force");
    ASSERT_TRUE(run.report.is_object()) << run.output;
    const Json& replaced = run.report["replacedBackup"];
    ASSERT_TRUE(replaced.is_object()) << run.report.dump(1);
    EXPECT_EQ(true, replaced["complete"]);
    const std::string replacedFolder = drive::Ansi(replaced["folder"].get<std::string>());
    EXPECT_EQ(0u, replacedFolder.find(testworld::DefaultBackupsFolder() + "\\")) << replacedFolder;
    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(replacedFolder, reason)) << reason;
    EXPECT_TRUE(reader.complete);
    EXPECT_TRUE(reader.Check().empty());
    EXPECT_EQ(replaced["items"].get<std::size_t>(), reader.items.size());
}

} // namespace

namespace {

// unmdump backup FOLDER prints the manifest with every data file checked.
TEST_F(RestoreRunTest, UnmdumpBackupChecksEachDataFile)
{
    InstallMaker();
    const std::string folder = MakeBackup("listed");
    const drive::UnmdumpRun good = drive::RunUnmdump("backup \"" + folder + "\"");
    ASSERT_EQ(0u, good.exitCode) << good.err;
    EXPECT_EQ(true, good.out["ok"]);
    EXPECT_EQ(true, good.out["complete"]);
    ASSERT_EQ(2u, good.out["files"].size()) << good.out.dump(1);
    EXPECT_EQ(3u, good.out["manifest"]["items"].size());
    EXPECT_EQ(drive::Utf8(savedFile), good.out["files"][0]["identity"]);

    const std::string data = folder + "\\items\\1\\bytes";
    std::string bytes = ReadBytes(data);
    bytes[7] ^= 1;
    ASSERT_TRUE(WriteBytes(data, bytes));
    const drive::UnmdumpRun bad = drive::RunUnmdump("backup \"" + folder + "\"");
    EXPECT_EQ(1u, bad.exitCode) << bad.err;
    EXPECT_EQ(false, bad.out["ok"]);
    ASSERT_EQ(2u, bad.out["files"].size()) << bad.out.dump(1);
    EXPECT_EQ(false, bad.out["files"][0]["ok"]);
    EXPECT_EQ("SHA-256 differs", bad.out["files"][0]["problem"]);
    EXPECT_EQ(true, bad.out["files"][1]["ok"]);

    const drive::UnmdumpRun none = drive::RunUnmdump("backup \"" + folder + "\\nothing\"");
    EXPECT_EQ(2u, none.exitCode);
    EXPECT_NE(std::string::npos, none.err.find("manifest")) << none.err;
}

} // namespace
