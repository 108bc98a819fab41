// Every user's items in the backup and the restore. The users machine of the
// users' tests (the running user, a user logged on, a user not logged on with
// a hive file only, the default profile, and users that cannot be reached),
// removed by drvuninstc.exe with its backup, as the administrator and as
// SYSTEM (the runner's test copy), then put back by --restore: each user's
// items are in the backup with the user's SID, name and profile, and come
// back into that user's hive; each user's hive is as before the removal, and
// no hive stays loaded.
//
// Wine does not write a loaded hive's changes back to its file at unload
// (Windows does). So the removal keeps the hives it loaded (DRV_KEEP_RUN_HIVES)
// and the test writes each one back to its file (RegSaveKeyA) and unloads it,
// as Windows' unload would; and a restore that is to be looked at keeps its
// hives loaded the same way, the test reading the users not logged on
// through them. The restore that unloads its hives is looked at through the
// users whose hives stay loaded (the running user and the logged-on user)
// and through its report.
#include "UsersFixture.h"

#include "Snapshot.h"
#include "removal/backup/Backup.h"

#include <sddl.h>

#include <map>

namespace {

constexpr char kBackupFolder[] = "C:\\drvuninst-users-backup";
constexpr char kLookName[] = "DrvUsersBackupTest.Look";
// The running user's keys that hold its items and their neighbours (the
// rest of its hive is the test's and Wine's own).
const char* const kRunningUserKeys[] = {
    "Printers",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\ORVUSER",
    "Software\\Quellon",
};

// A hive's lines with the hive's own place (HKU\<name>, HKCU) cut off, so
// that one hive read under two names compares.
std::vector<std::string> HiveLines(HKEY root, const std::string& hive, const std::string& subKey = "")
{
    const std::string place = std::string(testworld::RootName(root)) + (hive.empty() ? "" : "\\" + hive);
    std::vector<std::string> lines;
    for (std::string line : testworld::SnapshotKey(root, hive.empty() ? subKey : (subKey.empty() ? hive : hive + "\\" + subKey))) {
        const std::size_t at = line.find(place);
        if (at != std::string::npos)
            line.replace(at, place.size(), "<hive>");
        lines.push_back(line);
    }
    return lines;
}

std::string OwnSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return "";
    BYTE buffer[256] = {};
    DWORD length = 0;
    std::string result;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
        char* text = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            result = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return result;
}

class UsersBackupTest : public UsersFixture {
protected:
    void TearDown() override
    {
        RegUnLoadKeyA(HKEY_USERS, kLookName);
        UsersFixture::TearDown();
        testworld::DeleteFolderTree(kBackupFolder);
    }

    static std::string RunHiveName(const TestUser& user)
    {
        return kRunPrefix + (user.sid.empty() ? std::string("Default") : user.sid);
    }

    // The users the removal reaches (the running user, the logged-on user,
    // the user not logged on and the default profile), each with a name.
    static std::vector<const TestUser*> ReachedUsers()
    {
        std::vector<const TestUser*> reached;
        for (const TestUser& user : kUsers)
            if (user.hive == Hive::LoggedOn || user.hive == Hive::FileOnly || user.hive == Hive::Default)
                reached.push_back(&user);
        return reached;
    }

    // A user's whole hive: in place when it is loaded (by the test, or by a
    // run that kept it), else loaded by the test from its file for the look.
    std::vector<std::string> LookAt(const TestUser& user, const std::string& loadedAs = "")
    {
        if (!loadedAs.empty())
            return HiveLines(HKEY_USERS, loadedAs);
        if (user.hive == Hive::LoggedOn)
            return HiveLines(HKEY_USERS, user.sid);
        const std::string file = Profile(user) + "\\NTUSER.DAT";
        EXPECT_EQ(ERROR_SUCCESS, RegLoadKeyA(HKEY_USERS, kLookName, file.c_str())) << file;
        std::vector<std::string> lines = HiveLines(HKEY_USERS, kLookName);
        EXPECT_EQ(ERROR_SUCCESS, RegUnLoadKeyA(HKEY_USERS, kLookName));
        return lines;
    }

    static std::vector<std::string> LookAtRunningUser()
    {
        std::vector<std::string> lines;
        for (const char* key : kRunningUserKeys) {
            const std::vector<std::string> part = HiveLines(HKEY_CURRENT_USER, "", key);
            lines.insert(lines.end(), part.begin(), part.end());
        }
        return lines;
    }

    // The files of every reached user's own Start menu.
    static std::vector<std::string> StartMenus()
    {
        std::vector<std::string> lines;
        for (const TestUser* user : ReachedUsers())
            for (const char* file : {"ORVUSER\\ORVUSER Setup.lnk", "Quellon\\Quellon.lnk"}) {
                const std::string path = Profile(*user) + "\\" + kPrograms + file;
                lines.push_back(path + (testworld::FileThere(path) ? " there" : " gone"));
            }
        return lines;
    }

    // What Windows' unload does and Wine's does not: each hive the run kept
    // loaded is written to its file, then unloaded.
    void WriteBackRunHives()
    {
        for (const TestUser* user : ReachedUsers()) {
            if (user->hive == Hive::LoggedOn)
                continue;
            const std::string name = RunHiveName(*user);
            HKEY hive = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_USERS, name.c_str(), 0, KEY_READ, &hive)) << name;
            const std::string file = Profile(*user) + "\\NTUSER.DAT";
            const std::string written = file + ".run";
            DeleteFileA(written.c_str());
            const LONG saved = RegSaveKeyA(hive, written.c_str(), nullptr);
            RegCloseKey(hive);
            ASSERT_EQ(ERROR_SUCCESS, saved) << written;
            ASSERT_EQ(ERROR_SUCCESS, RegUnLoadKeyA(HKEY_USERS, name.c_str())) << name;
            ASSERT_TRUE(MoveFileExA(written.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) << file;
        }
        ASSERT_TRUE(RunHivesLoaded().empty());
    }
};

// Removal through drvuninstc.exe with its backup, then --restore: as the
// administrator with the restore's hives kept for the look; as SYSTEM (the
// test copy of the runner, both runs) with the restore's hives unloaded; and
// as the administrator with the hive file of the user not logged on held by
// another process at the restore, so that the user is not reachable then.
TEST_F(UsersBackupTest, EveryUsersItemsAreSavedWithTheUserAndComeBackIntoTheUsersHive)
{
    const struct {
        const char* name;
        bool system;
        bool keepRestoreHives;
        bool holdAtRestore;
    } cases[] = {
        {"administrator, the restore's hives kept for the look", false, true, false},
        {"SYSTEM, the restore's hives unloaded", true, false, false},
        {"administrator, the user not logged on held at the restore", false, true, true},
    };
    const std::string ownSid = OwnSid();
    ASSERT_FALSE(ownSid.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallWorld();
        if (HasFatalFailure())
            return;
        std::map<std::string, std::vector<std::string>> before;
        for (const TestUser* user : ReachedUsers())
            before[user->profile] = LookAt(*user);
        const std::vector<std::string> runningBefore = LookAtRunningUser();
        const std::vector<std::string> menusBefore = StartMenus();

        std::vector<std::string> environment = {"DRV_KEEP_RUN_HIVES=1"};
        if (c.system)
            environment.push_back("DRV_RUNNER_SEAM_SERVICE_SID=S-1-5-18");
        const std::string folder = c.system ? BinFolder() + "runnerseam\\" : copy.Folder();
        const std::string backup = std::string(kBackupFolder) + "\\run";
        const RunnerRun removal =
            RunRunner(folder, ReportPath(), "--backup-folder \"" + backup + "\"", environment, kTimeout);
        ASSERT_EQ("", removal.failure) << removal.output;
        ASSERT_TRUE(removal.exitCode == 0 || removal.exitCode == 3010) << removal.exitCode << "\n" << removal.output;
        ExpectUserDone(HKEY_USERS, kUsers[0].sid + "\\", "logged on, after the removal");
        ExpectUserDone(HKEY_USERS, RunHiveName(kUsers[1]) + "\\", "not logged on, after the removal");
        EXPECT_NE(menusBefore, StartMenus());

        // Each reached user's items are in the backup, saved, with the user.
        CBackupReader reader;
        std::string why;
        ASSERT_TRUE(reader.Open(backup, why)) << why;
        std::vector<std::pair<std::string, std::string>> users = {{ownSid, "the running user"}};
        for (const TestUser* user : ReachedUsers())
            users.push_back({user->sid, user->profile});
        for (const auto& user : users) {
            SCOPED_TRACE(user.second);
            std::map<std::string, int> kinds;
            std::string profile;
            for (const CBackupItem& item : reader.items) {
                const auto found = item.fields.find("user");
                if (found == item.fields.end() || found->value("sid", "?") != user.first)
                    continue;
                EXPECT_FALSE(found->value("name", "").empty()) << item.kind << " " << item.identity;
                profile = found->value("profile", "");
                if (item.saved)
                    ++kinds[item.kind];
            }
            EXPECT_EQ(1, kinds["connection"]);
            // The running user's Devices value can go with the spooler's own
            // deletion of the printer, before the printers step looks at it.
            if (user.first == ownSid)
                EXPECT_LE(1, kinds["printer-value"]);
            else
                EXPECT_EQ(2, kinds["printer-value"]);
            EXPECT_EQ(1, kinds["registry"]);
            EXPECT_EQ(1, kinds["load-run"]);
            if (user.first == ownSid)
                continue; // its default is the machine's, its Start menu the standard folders
            EXPECT_EQ(user.second, profile);
            EXPECT_EQ(1, kinds["default"]);
            EXPECT_EQ(1, kinds["shortcut"]);
            EXPECT_EQ(1, kinds["group"]);
        }
        WriteBackRunHives();
        if (HasFatalFailure())
            return;

        const TestUser& offline = kUsers[1];
        if (c.holdAtRestore) {
            ASSERT_TRUE(world.LockFile(Profile(offline) + "\\NTUSER.DAT")) << Error();
        }
        std::vector<std::string> restoreEnvironment;
        if (c.keepRestoreHives)
            restoreEnvironment.push_back("DRV_KEEP_RUN_HIVES=1");
        if (c.system)
            restoreEnvironment.push_back("DRV_RUNNER_SEAM_SERVICE_SID=S-1-5-18");
        const std::string restoreReport = std::string(kProgramDir) + "restore.json";
        ASSERT_TRUE(world.ExpectFile(restoreReport)) << Error();
        const RunnerRun restore =
            RunRunner(folder, restoreReport, "--restore \"" + backup + "\"", restoreEnvironment, kTimeout);
        ASSERT_EQ("", restore.failure) << restore.output;
        ASSERT_TRUE(restore.report.is_object()) << restore.output;
        EXPECT_EQ(c.holdAtRestore ? 1u : 0u, restore.exitCode) << restore.output << restore.report.dump(1);

        // Each item back, or found as it was; a user's item names its user.
        // The held user's registry items fail with the reason, its files
        // (which need no hive) come back, and every other item is restored.
        int usersItems = 0;
        std::map<std::string, int> restoredOf; // by the user's SID
        for (const Json& item : restore.report["items"]) {
            const std::string outcome = item.value("outcome", "");
            const std::string user = item.value("user", "");
            usersItems += user.empty() ? 0 : 1;
            for (const TestUser* reached : ReachedUsers())
                if (outcome == "restored" && user.find(reached->sid.empty() ? "default profile" : reached->sid) !=
                                                 std::string::npos)
                    ++restoredOf[reached->sid];
            const bool held = c.holdAtRestore && user.find(offline.sid) != std::string::npos &&
                              item.value("kind", "") != "shortcut" && item.value("kind", "") != "group" &&
                              outcome != "nothing to restore";
            if (held) {
                EXPECT_EQ("failed", outcome) << item.dump();
                EXPECT_NE(std::string::npos, item.value("detail", "").find("not reachable")) << item.dump();
                EXPECT_NE(std::string::npos, item.value("detail", "").find("in use")) << item.dump();
                continue;
            }
            EXPECT_TRUE(outcome == "restored" || outcome == "already present" || outcome == "nothing to restore")
                << item.dump();
        }
        EXPECT_GE(usersItems, 3 * 8 + 1);
        // Each user's connection, two printer values, default printer, key,
        // Run value, shortcut and group came back (the held user's files only).
        for (const TestUser* user : ReachedUsers())
            EXPECT_EQ(c.holdAtRestore && user == &offline ? 2 : 8, restoredOf[user->sid]) << user->profile;

        // Every user's hive as before the removal.
        EXPECT_EQ(runningBefore, LookAtRunningUser()) << testworld::SnapshotDifference(runningBefore, LookAtRunningUser());
        for (const TestUser* user : ReachedUsers()) {
            SCOPED_TRACE(user->profile);
            std::string loadedAs;
            if (user->hive != Hive::LoggedOn) {
                if (!c.keepRestoreHives)
                    continue; // its hive's file does not hold what the restore wrote (Wine)
                if (c.holdAtRestore && user == &offline) {
                    // Not reachable at the restore: the hive is as the removal left it.
                    world.UnlockFiles();
                    const std::vector<std::string> now = LookAt(*user);
                    EXPECT_NE(before[user->profile], now);
                    continue;
                }
                loadedAs = RunHiveName(*user);
            }
            const std::vector<std::string> after = LookAt(*user, loadedAs);
            EXPECT_EQ(before[user->profile], after) << testworld::SnapshotDifference(before[user->profile], after);
        }
        EXPECT_EQ(menusBefore, StartMenus());
        if (!c.keepRestoreHives) {
            EXPECT_TRUE(RunHivesLoaded().empty());
        }
        TearDown();
        loaded.clear();
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe", "drvuninst.exe"}, &world)) << copy.Error();
    }
}

// A restore over a user who changed since the removal: --what-if says what
// it would do and changes nothing; a user's default printer chosen since is
// "newer present" and stays; --force puts the saved one back after keeping
// the user's present choice, as that user's item, in the backup of what it
// replaced.
TEST_F(UsersBackupTest, AUsersNewerDefaultStaysUnlessForcedAndForceKeepsItAsTheUsers)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const TestUser& on = kUsers[0];
    const std::string deviceBefore = StringOf(HKEY_USERS, on.sid + "\\" + kWindows, "Device");
    const std::string backup = std::string(kBackupFolder) + "\\run";
    const RunnerRun removal = RunRunner(copy.Folder(), ReportPath(), "--backup-folder \"" + backup + "\"",
                                        {"DRV_KEEP_RUN_HIVES=1"}, kTimeout);
    ASSERT_EQ("", removal.failure) << removal.output;
    ASSERT_TRUE(removal.exitCode == 0 || removal.exitCode == 3010) << removal.output;
    WriteBackRunHives();
    if (HasFatalFailure())
        return;
    const std::string chosen = "Chosen Since,winspool,FILE:";
    ASSERT_TRUE(SetString(HKEY_USERS, on.sid + "\\" + kWindows, "Device", chosen));
    const std::vector<std::string> changed = LookAt(on);

    const std::string restoreReport = std::string(kProgramDir) + "restore.json";
    ASSERT_TRUE(world.ExpectFile(restoreReport)) << Error();
    const auto defaultOf = [&](const Json& report) {
        for (const Json& item : report["items"])
            if (item.value("kind", "") == "default" && item.value("user", "").find(on.sid) != std::string::npos)
                return item;
        return Json();
    };

    const RunnerRun whatIf = RunRunner(copy.Folder(), restoreReport, "--restore \"" + backup + "\" --what-if", {},
                                       kTimeout);
    ASSERT_TRUE(whatIf.report.is_object()) << whatIf.output;
    EXPECT_EQ("newer present", defaultOf(whatIf.report).value("outcome", "")) << whatIf.report.dump(1);
    int wouldRestore = 0;
    for (const Json& item : whatIf.report["items"])
        if (item.value("user", "").find(on.sid) != std::string::npos && item.value("outcome", "") == "would restore")
            ++wouldRestore;
    EXPECT_EQ(7, wouldRestore) << whatIf.report.dump(1);
    EXPECT_EQ(changed, LookAt(on));
    EXPECT_TRUE(RunHivesLoaded().empty());

    const RunnerRun plain = RunRunner(copy.Folder(), restoreReport, "--restore \"" + backup + "\"", {}, kTimeout);
    ASSERT_TRUE(plain.report.is_object()) << plain.output;
    EXPECT_EQ(0u, plain.exitCode) << plain.output;
    EXPECT_EQ("newer present", defaultOf(plain.report).value("outcome", "")) << plain.report.dump(1);
    EXPECT_EQ(chosen, StringOf(HKEY_USERS, on.sid + "\\" + kWindows, "Device"));

    const RunnerRun forced = RunRunner(copy.Folder(), restoreReport, "--restore \"" + backup + "\" --force", {},
                                       kTimeout);
    ASSERT_TRUE(forced.report.is_object()) << forced.output;
    EXPECT_EQ(0u, forced.exitCode) << forced.output;
    EXPECT_EQ("restored", defaultOf(forced.report).value("outcome", "")) << forced.report.dump(1);
    EXPECT_EQ(deviceBefore, StringOf(HKEY_USERS, on.sid + "\\" + kWindows, "Device"));
    ASSERT_TRUE(forced.report["replacedBackup"].is_object()) << forced.report.dump(1);
    const std::string replacedFolder = forced.report["replacedBackup"].value("folder", "");
    CBackupReader replaced;
    std::string why;
    ASSERT_TRUE(replaced.Open(replacedFolder, why)) << why;
    int kept = 0;
    for (const CBackupItem& item : replaced.items) {
        const auto user = item.fields.find("user");
        if (item.kind == "default" && user != item.fields.end() && user->value("sid", "") == on.sid &&
            item.fields.value("device", "") == chosen)
            ++kept;
    }
    EXPECT_EQ(1, kept);
    testworld::DeleteFolderTree(replacedFolder);
    EXPECT_TRUE(RunHivesLoaded().empty());
}

} // namespace
