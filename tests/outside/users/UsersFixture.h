// The users machine of the per-user tests: the maker's printer beside
// another maker's, and users of the test's own making beside the running
// user (a user logged on, a user not logged on with a hive file only, the
// default profile, and three that cannot be reached), each with the maker's
// and the other maker's per-user items. Shared by the users' tests and the
// backup's tests of every user's items.
#pragma once

#include "Process.h"
#include "ProgramRun.h"
#include "RemovalEnd.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <functional>
#include <string>
#include <vector>

using namespace drive;

namespace {

constexpr char kDriver[] = "ORVUSER Pixora 660";
constexpr char kPrinter[] = "ORVUSER Pixora 660 Office";
constexpr char kOther[] = "Quellon LaserBase 7";
constexpr char kProgramDir[] = "C:\\drvuninst-users\\";
constexpr char kRunPrefix[] = "DrvUninst.Run.";
constexpr DWORD kTimeout = 240000;

const std::string kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const std::string kDevModes = "Printers\\DevModes2";
const std::string kDevices = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
const std::string kConnections = "Printers\\Connections";
const std::string kWindows = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kMakerKey = "Software\\ORVUSER\\Settings";
const std::string kOtherKey = "Software\\Quellon\\Settings";
const std::string kPrograms = "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVUSER Pixora 660,P660,1\r\n"
    "[P660.Files]\r\n"
    "ORVUSERD.DLL\r\n"
    "ORVUSERC.DLL\r\n"
    "ORVUSER.PPD\r\n"
    "[P660.RegistryKeys]\r\n"
    "HKCU,\"Software\\ORVUSER\",\"\",1\r\n"
    "HKCU,\"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\",\"\",1\r\n"
    "[P660.DeleteLoadRun]\r\n"
    "\"ORVUSER Tray\",ORVTRAY.EXE\r\n"
    "[P660.Shortcuts]\r\n"
    "ORVUSER,\"ORVUSER Setup.lnk\"\r\n"
    "ORVUSER\r\n";

enum class Hive { LoggedOn, FileOnly, Default, Held, Linked, Outside };

struct TestUser {
    Hive hive;
    std::string sid;     // empty for the default profile
    std::string profile; // the profile folder
};

// Beside the running user: one logged on, one not, the default profile,
// and three that are not reachable: a hive file held open, a profile folder
// that is a link to a folder elsewhere, a profile folder outside C:\users.
const std::vector<TestUser> kUsers = {
    {Hive::LoggedOn, "S-1-5-21-770-770-770-1101", "C:\\users\\orvuser-on"},
    {Hive::FileOnly, "S-1-5-21-770-770-770-1102", "C:\\users\\orvuser-off"},
    {Hive::Default, "", "C:\\users\\Default"},
    {Hive::Held, "S-1-5-21-770-770-770-1103", "C:\\users\\orvuser-held"},
    {Hive::Linked, "S-1-5-21-770-770-770-1104", "C:\\users\\orvuser-link"},
    {Hive::Outside, "S-1-5-21-770-770-770-1105", "C:\\orvuser-outside"},
};
// The folder the linked profile leads to.
constexpr char kLinkTarget[] = "C:\\orvuser-link-target";

// A key of Windows' own in every user's hive, which the script names too.
const std::string kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::string ThisComputer()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? name : "";
}

bool EnableHivePrivileges()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    bool all = true;
    for (const char* privilege : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES wanted = {};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        all = all && LookupPrivilegeValueA(nullptr, privilege, &wanted.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr);
    }
    CloseHandle(token);
    return all;
}

bool SetString(HKEY root, const std::string& subKey, const std::string& name, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool ValueThere(HKEY root, const std::string& subKey, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

std::string StringOf(HKEY root, const std::string& subKey, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    char data[512] = {};
    DWORD size = sizeof data - 1;
    RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return data;
}

bool KeyHere(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The keys below HKEY_USERS whose names begin with the runner's own prefix.
std::vector<std::string> RunHivesLoaded()
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(HKEY_USERS, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        if (std::string(name).rfind(kRunPrefix, 0) == 0)
            names.push_back(name);
    return names;
}

// The maker's and the other maker's per-user items in a user's hive.
bool FillUser(HKEY root)
{
    const std::string computer = ThisComputer();
    bool ok = true;
    for (const char* printer : {kPrinter, kOther}) {
        ok = ok && SetString(root, kDevModes, printer, "devmode");
        ok = ok && SetString(root, kDevices, printer, "winspool,FILE:");
        ok = ok && SetString(root, kConnections + "\\,," + computer + "," + printer, "Server", "\\\\" + computer);
    }
    ok = ok && SetString(root, kWindows, "Device", std::string(kPrinter) + ",winspool,FILE:");
    ok = ok && SetString(root, kMakerKey, "Window", "1");
    ok = ok && SetString(root, kOtherKey, "Window", "1");
    ok = ok && SetString(root, kShellFolders, "TestFolder", "none");
    ok = ok && SetString(root, kRun, "ORVUSER Tray", "C:\\ORVUSER\\ORVTRAY.EXE");
    ok = ok && SetString(root, kRun, "Quellon Tray", "C:\\Quellon\\QTRAY.EXE");
    return ok;
}

class UsersFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnableHivePrivileges());
        ASSERT_TRUE(RunHivesLoaded().empty());
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe", "drvuninst.exe"}, &world)) << copy.Error();
    }
    void TearDown() override
    {
        world.UnlockFiles();
        for (const std::string& name : loaded)
            RegUnLoadKeyA(HKEY_USERS, name.c_str());
        for (const std::string& name : RunHivesLoaded())
            RegUnLoadKeyA(HKEY_USERS, name.c_str());
        EnsureSpoolerRunning();
        EXPECT_TRUE(world.Remove()) << Error();
    }

    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }
    // Where the user's files are made: a linked profile's target.
    static std::string Profile(const TestUser& user)
    {
        return user.hive == Hive::Linked ? std::string(kLinkTarget) : user.profile;
    }

    // A hive file made from a key this test builds, for a user of its own.
    void MakeHiveFile(const TestUser& user)
    {
        const std::string built = "Software\\DrvUsersTestHive";
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, built.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        const bool filled = FillUser(key);
        const std::string file = Profile(user) + "\\NTUSER.DAT";
        ASSERT_TRUE(world.MakeDirectory(Profile(user))) << Error();
        ASSERT_TRUE(world.ExpectFile(file)) << Error();
        const LONG saved = RegSaveKeyA(key, file.c_str(), nullptr);
        RegCloseKey(key);
        RegDeleteTreeA(HKEY_CURRENT_USER, built.c_str());
        ASSERT_TRUE(filled);
        ASSERT_EQ(ERROR_SUCCESS, saved) << file;
    }

    void InstallWorld()
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.driverFile = "ORVUSERD.DLL";
        maker.configFile = "ORVUSERC.DLL";
        maker.dataFile = "ORVUSER.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOther, "7", kScript)) << Error();
        ASSERT_TRUE(world.MakeDefault(kPrinter)) << Error();
        // The running user's items, journaled by the world.
        const std::string computer = ThisComputer();
        for (const char* printer : {kPrinter, kOther}) {
            ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kDevModes, printer, "devmode")) << Error();
            ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kDevices, printer, "winspool,FILE:")) << Error();
            ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kConnections + "\\,," + computer + "," + printer,
                                                "Server", "\\\\" + computer))
                << Error();
        }
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kMakerKey, "Window", "1")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kOtherKey, "Window", "1")) << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kRun, "ORVUSER Tray", "C:\\ORVUSER\\ORVTRAY.EXE"))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kRun, "Quellon Tray", "C:\\Quellon\\QTRAY.EXE"))
            << Error();
        // Every other user: a profile entry, a folder, a hive file, shortcuts.
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kProfileList, "Default", "C:\\users\\Default"))
            << Error();
        ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kShellFolders, "TestFolder", "none")) << Error();
        for (const TestUser& user : kUsers) {
            if (!user.sid.empty()) {
                ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kProfileList + "\\" + user.sid,
                                                    "ProfileImagePath", user.profile))
                    << Error();
            }
            MakeHiveFile(user);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(world.PutFile(Profile(user) + "\\" + kPrograms + "ORVUSER\\ORVUSER Setup.lnk", "link"))
                << Error();
            ASSERT_TRUE(world.PutFile(Profile(user) + "\\" + kPrograms + "Quellon\\Quellon.lnk", "link")) << Error();
            if (user.hive == Hive::LoggedOn) {
                ASSERT_EQ(ERROR_SUCCESS,
                          RegLoadKeyA(HKEY_USERS, user.sid.c_str(), (Profile(user) + "\\NTUSER.DAT").c_str()));
                loaded.push_back(user.sid);
            }
            if (user.hive == Hive::Held) {
                ASSERT_TRUE(world.LockFile(Profile(user) + "\\NTUSER.DAT")) << Error();
            }
            if (user.hive == Hive::Linked) {
                ASSERT_TRUE(world.MakeUnixLink(user.profile, kLinkTarget)) << Error();
            }
        }
        ASSERT_TRUE(world.ExpectFile(ReportPath())) << Error();
    }

    static std::string ReportPath() { return std::string(kProgramDir) + "report.json"; }

    static const Json* UserRow(const Json& report, const TestUser& user)
    {
        if (!report.contains("users"))
            return nullptr;
        for (const Json& row : report["users"])
            if (row["sid"] == user.sid && row["profile"] == user.profile)
                return &row;
        return nullptr;
    }

    // The maker's items gone from the hive at root\prefix, the other maker's
    // there, the default printer the one that stays.
    static void ExpectUserDone(HKEY root, const std::string& prefix, const std::string& who)
    {
        SCOPED_TRACE(who);
        const std::string computer = ThisComputer();
        EXPECT_FALSE(ValueThere(root, prefix + kDevModes, kPrinter));
        EXPECT_TRUE(ValueThere(root, prefix + kDevModes, kOther));
        EXPECT_FALSE(ValueThere(root, prefix + kDevices, kPrinter));
        EXPECT_TRUE(ValueThere(root, prefix + kDevices, kOther));
        EXPECT_FALSE(KeyHere(root, prefix + kConnections + "\\,," + computer + "," + kPrinter));
        EXPECT_TRUE(KeyHere(root, prefix + kConnections + "\\,," + computer + "," + kOther));
        EXPECT_EQ(0u, StringOf(root, prefix + kWindows, "Device").rfind(std::string(kOther) + ",", 0))
            << StringOf(root, prefix + kWindows, "Device");
        EXPECT_FALSE(KeyHere(root, prefix + "Software\\ORVUSER"));
        EXPECT_TRUE(KeyHere(root, prefix + kOtherKey));
        EXPECT_FALSE(ValueThere(root, prefix + kRun, "ORVUSER Tray"));
        EXPECT_TRUE(ValueThere(root, prefix + kRun, "Quellon Tray"));
        EXPECT_TRUE(ValueThere(root, prefix + kShellFolders, "TestFolder"));
    }

    testworld::TestWorld world{"users-e2e"};
    ProgramCopy copy;
    std::vector<std::string> loaded; // hives this test loaded
};

} // namespace
