// Every user's printer items. A machine with four users besides the built-in
// accounts: the user running the test (HKEY_CURRENT_USER), a user logged on
// (the test loads the hive under HKEY_USERS\<SID> before the run), a user not
// logged on (a hive file only) and the default profile; each holds the
// maker's per-user printer values, a connection to the maker's printer shared
// by this computer, the maker's printer as its default, the script's HKCU key
// and Run value and a shortcut in its own Start menu, with another maker's
// item of each kind beside them. A fifth user's hive file is held open by
// another process. drvuninstc.exe (as the administrator, and the test copy as
// SYSTEM) removes the maker: every user's maker items go, the other maker's
// stay, each user's default printer is the printer that stays, the fifth user
// is "not reachable" with its reason, and no hive stays loaded. Wine does not
// write a loaded hive's changes back to its file: the runs that look into the
// hives they loaded keep them loaded (DRV_KEEP_RUN_HIVES) until the test has
// looked. A run ended while a hive is loaded leaves it loaded; the next run
// unloads it and does the user.
#include "UsersFixture.h"

namespace {

using UsersE2eTest = UsersFixture;

// As the administrator and as SYSTEM (the test copy of the runner): every
// user is done; the hives the run loaded are kept loaded for the look in one
// case and unloaded in the other.
TEST_F(UsersE2eTest, EveryUsersMakerItemsGoAndTheOtherMakersStay)
{
    const struct {
        const char* name;
        bool system;
        bool keepLoaded;
    } cases[] = {{"administrator, hives kept for the look", false, true}, {"SYSTEM", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallWorld();
        if (HasFatalFailure())
            return;
        std::vector<std::string> environment;
        if (c.system)
            environment.push_back("DRV_RUNNER_SEAM_SERVICE_SID=S-1-5-18");
        if (c.keepLoaded)
            environment.push_back("DRV_KEEP_RUN_HIVES=1");
        const std::string folder = c.system ? BinFolder() + "runnerseam\\" : copy.Folder();
        const RunnerRun run = RunRunner(folder, ReportPath(), "", environment, kTimeout);
        ASSERT_EQ("", run.failure) << run.output;
        ASSERT_TRUE(run.report.is_object()) << run.output;
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3010) << run.exitCode << "\n" << run.output;
        EXPECT_FALSE(testworld::PrinterInstalled(kPrinter));
        EXPECT_TRUE(testworld::PrinterInstalled(kOther));
        const Json& report = run.report;
        ASSERT_TRUE(report.contains("users")) << report.dump(1);

        // Windows' own key is refused for the running user as for the others.
        const std::vector<Json> shellFolders = ItemsOf(
            report, "registry", "HKCU,\"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\",\"\",1");
        ASSERT_EQ(1u, shellFolders.size()) << report["items"].dump(1);
        EXPECT_EQ("refused", shellFolders[0]["outcome"]) << shellFolders[0].dump();
        // The running user, in HKEY_CURRENT_USER.
        ExpectUserDone(HKEY_CURRENT_USER, "", "the running user");
        // The logged-on user, in place.
        ExpectUserDone(HKEY_USERS, kUsers[0].sid + "\\", "logged on");
        const std::string programs = std::string("\\") + kPrograms;
        for (const TestUser& user : kUsers) {
            SCOPED_TRACE(user.profile);
            const Json* row = UserRow(report, user);
            ASSERT_NE(nullptr, row) << report["users"].dump(1);
            const char* reason = user.hive == Hive::Held     ? "in use"
                                 : user.hive == Hive::Linked ? "reparse point"
                                 : user.hive == Hive::Outside ? "outside the profiles folder"
                                                              : nullptr;
            if (reason) {
                EXPECT_EQ("not reachable", (*row)["hive"]);
                EXPECT_NE(std::string::npos, (*row)["reason"].get<std::string>().find(reason)) << row->dump();
                EXPECT_TRUE((*row)["items"].empty()) << row->dump();
                EXPECT_TRUE(testworld::FileThere(Profile(user) + programs + "ORVUSER\\ORVUSER Setup.lnk"));
                continue;
            }
            EXPECT_EQ(user.hive == Hive::LoggedOn ? "logged on" : "loaded for the run", (*row)["hive"]) << row->dump();
            // What the run did in the user's hive, as the report tells it.
            bool keyRemoved = false, runRemoved = false, connectionRemoved = false, defaultSet = false;
            for (const Json& item : (*row)["items"]) {
                keyRemoved = keyRemoved || (item["kind"] == "registry" && item["outcome"] == "removed");
                runRemoved = runRemoved || (item["kind"] == "load-run" && item["outcome"] == "removed");
                connectionRemoved = connectionRemoved || (item["kind"] == "connection" && item["outcome"] == "removed");
                defaultSet = defaultSet || (item["kind"] == "default" && item["item"] == kOther);
            }
            EXPECT_TRUE(keyRemoved && runRemoved && connectionRemoved && defaultSet) << row->dump(1);
            // The user's own Start menu.
            EXPECT_FALSE(testworld::FileThere(Profile(user) + programs + "ORVUSER\\ORVUSER Setup.lnk"));
            EXPECT_FALSE(testworld::FolderThere(Profile(user) + programs + "ORVUSER"));
            EXPECT_TRUE(testworld::FileThere(Profile(user) + programs + "Quellon\\Quellon.lnk"));
            // Windows' own key stays, refused with its rule.
            bool shellFoldersRefused = false;
            for (const Json& item : (*row)["items"])
                shellFoldersRefused =
                    shellFoldersRefused || (item["kind"] == "registry" && item["outcome"] == "refused" &&
                                            item["item"].get<std::string>().find("User Shell Folders") != std::string::npos);
            EXPECT_TRUE(shellFoldersRefused) << row->dump(1);
            if ((user.hive == Hive::FileOnly || user.hive == Hive::Default) && c.keepLoaded) {
                const std::string name = kRunPrefix + (user.sid.empty() ? std::string("Default") : user.sid);
                ExpectUserDone(HKEY_USERS, name + "\\", user.profile);
            }
        }
        // Not one "not reachable" row for the users' connections or defaults.
        for (const Json& item : report["items"])
            EXPECT_NE("not reachable", item["outcome"]) << item.dump();
        EXPECT_TRUE(report["account"]["perUserItemsReached"].get<bool>());
        if (!c.keepLoaded) {
            EXPECT_TRUE(RunHivesLoaded().empty());
        }
        TearDown();
        loaded.clear();
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe", "drvuninst.exe"}, &world)) << copy.Error();
    }
}

// Through the window: the administrator picks the maker's printer and
// removes it; every user's maker items go as with the runner, the users that
// are not reachable keep theirs, and the hives the window loaded are kept
// loaded for the look (DRV_KEEP_RUN_HIVES, which the program reads from its
// environment).
TEST_F(UsersE2eTest, TheWindowRemovesEveryUsersMakerItems)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    SetEnvironmentVariableA("DRV_KEEP_RUN_HIVES", "1");
    ProgramRun app;
    const std::string started = app.Launch(copy.Path());
    SetEnvironmentVariableA("DRV_KEEP_RUN_HIVES", nullptr);
    ASSERT_EQ("", started);
    ASSERT_EQ("", app.WaitForSelection({}, kTimeout));
    ASSERT_EQ("", app.PickExactly({kPrinter}));
    ASSERT_EQ("", app.Uninstall());
    // The running user's default printer went: the one that stays is it now.
    ASSERT_EQ("", app.Answer(Text(IDS_DEFAULT_REMOVED_NEW_DEFAULT, kOther), IDOK));
    ASSERT_NO_FATAL_FAILURE(AnswerTheCompletion(app));
    DWORD code = 0;
    EXPECT_TRUE(app.WaitExit(60000, &code));
    EXPECT_FALSE(testworld::PrinterInstalled(kPrinter));

    ExpectUserDone(HKEY_CURRENT_USER, "", "the running user");
    const std::string programs = std::string("\\") + kPrograms;
    for (const TestUser& user : kUsers) {
        SCOPED_TRACE(user.profile);
        const bool reachable = user.hive == Hive::LoggedOn || user.hive == Hive::FileOnly || user.hive == Hive::Default;
        EXPECT_EQ(!reachable, testworld::FileThere(Profile(user) + programs + "ORVUSER\\ORVUSER Setup.lnk"));
        EXPECT_TRUE(testworld::FileThere(Profile(user) + programs + "Quellon\\Quellon.lnk"));
        if (user.hive == Hive::LoggedOn)
            ExpectUserDone(HKEY_USERS, user.sid + "\\", user.profile);
        if (user.hive == Hive::FileOnly || user.hive == Hive::Default) {
            const std::string name = kRunPrefix + (user.sid.empty() ? std::string("Default") : user.sid);
            ASSERT_TRUE(KeyHere(HKEY_USERS, name)) << name;
            ExpectUserDone(HKEY_USERS, name + "\\", user.profile);
        }
    }
    // Only the hives the window loaded, none of the others.
    EXPECT_EQ(2u, RunHivesLoaded().size());
}

// The plan (unmdump plan) and the runner's --what-if list every user with
// its hive and the plan's per-user entries, and change nothing: every user's
// maker items are still there, no hive of theirs stays loaded, and a hive a
// removal has loaded now stays loaded.
TEST_F(UsersE2eTest, ThePlanAndTheWhatIfListTheUsersAndChangeNothing)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    const std::string hkcuEntry = "HKCU,\"Software\\ORVUSER\",\"\",1";
    // A hive under the removal's own name, as a removal that runs now has
    // it: a look never unloads it.
    const TestUser busy = {Hive::FileOnly, "", "C:\\orvuser-busy"};
    MakeHiveFile(busy);
    if (HasFatalFailure())
        return;
    const std::string busyName = std::string(kRunPrefix) + "S-1-5-21-770-770-770-1199";
    ASSERT_EQ(ERROR_SUCCESS, RegLoadKeyA(HKEY_USERS, busyName.c_str(), (busy.profile + "\\NTUSER.DAT").c_str()));
    loaded.push_back(busyName);
    const UnmdumpRun plan = RunUnmdump("plan");
    ASSERT_TRUE(plan.out.is_object()) << plan.err;
    const RunnerRun whatIf = RunRunner(copy.Folder(), ReportPath(), "--what-if", {}, kTimeout);
    ASSERT_EQ("", whatIf.failure) << whatIf.output;
    ASSERT_TRUE(whatIf.report.is_object()) << whatIf.output;
    for (const Json* out : {&plan.out, &whatIf.report}) {
        SCOPED_TRACE(out == &plan.out ? "unmdump plan" : "--what-if");
        ASSERT_TRUE(out->contains("users")) << out->dump(1);
        for (const TestUser& user : kUsers) {
            SCOPED_TRACE(user.profile);
            const Json* row = UserRow(*out, user);
            ASSERT_NE(nullptr, row) << (*out)["users"].dump(1);
            const bool reachable =
                user.hive == Hive::LoggedOn || user.hive == Hive::FileOnly || user.hive == Hive::Default;
            EXPECT_EQ(user.hive == Hive::LoggedOn  ? "logged on"
                      : reachable                  ? "loaded for the run"
                                                   : "not reachable",
                      (*row)["hive"]);
            bool named = false;
            for (const Json& item : (*row)["items"])
                named = named || item["item"] == hkcuEntry;
            EXPECT_EQ(reachable, named) << row->dump(1);
        }
    }
    EXPECT_EQ(std::vector<std::string>{busyName}, RunHivesLoaded());
    EXPECT_TRUE(testworld::PrinterInstalled(kPrinter));
    EXPECT_TRUE(KeyHere(HKEY_CURRENT_USER, kMakerKey));
    EXPECT_TRUE(KeyHere(HKEY_USERS, kUsers[0].sid + "\\" + kMakerKey));
    EXPECT_TRUE(ValueThere(HKEY_USERS, kUsers[0].sid + "\\" + kRun, "ORVUSER Tray"));
}

// A run ended while it has a user's hive loaded leaves the hive loaded (Wine,
// as Windows, keeps it past the process); the next run unloads it first,
// loads it again and does the user, and leaves no hive loaded.
TEST_F(UsersE2eTest, AHiveLeftLoadedByAStoppedRunIsUnloadedAndTheUserDone)
{
    InstallWorld();
    if (HasFatalFailure())
        return;
    {
        testworld::RunningProgram program;
        ASSERT_TRUE(program.Start("\"" + copy.Folder() + "drvuninstc.exe\" --report " + ReportPath()));
        while (program.Running() && RunHivesLoaded().empty() && program.ElapsedMs() < kTimeout)
            Sleep(2);
        testworld::RunResult ended;
        program.Finish(ended, 0); // ended at once while the hive is loaded
    }
    // What the ended run's report file left beside the report.
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA((ReportPath() + ".tmp*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do
            testworld::DeleteAndWaitUntilGone(std::string(kProgramDir) + found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    const std::vector<std::string> left = RunHivesLoaded();
    ASSERT_FALSE(left.empty()) << "the run ended before it loaded a hive";

    // The printer may be gone already; a second run does the rest.
    const RunnerRun run = RunRunner(copy.Folder(), ReportPath(), "", {}, kTimeout);
    ASSERT_EQ("", run.failure) << run.output;
    ASSERT_TRUE(run.report.is_object()) << run.output;
    EXPECT_TRUE(RunHivesLoaded().empty());
    const Json* row = UserRow(run.report, kUsers[1]);
    ASSERT_NE(nullptr, row) << run.report.dump(1);
    EXPECT_EQ("loaded for the run", (*row)["hive"]);
    bool keyRemoved = false;
    for (const Json& item : (*row)["items"])
        keyRemoved = keyRemoved || (item["kind"] == "registry" && item["outcome"] == "removed");
    EXPECT_TRUE(keyRemoved) << row->dump(1);
}

} // namespace
