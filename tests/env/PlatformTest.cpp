// COSVersion and IsAdministrator: each Wine version setting for real through
// the probe program, a token whose Administrators group is for deny checks
// only, and the records Wine cannot give (a token of many directory groups
// among them).
#include "env/OSVersion.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char APP_DEFAULTS[] = "Software\\Wine\\AppDefaults";
// The last part must be the file name of the program that ProbeCommand starts, since Wine looks
// the setting up by that name.
const char PROBE_DEFAULTS[] = "Software\\Wine\\AppDefaults\\envprobe.exe";

// Wine's per-program Windows version for envprobe.exe, removed again when
// the object goes (with AppDefaults itself when this created it).
class CProbeVersion {
public:
    explicit CProbeVersion(const char* version)
    {
        HKEY existing = nullptr;
        // Asked before the key is created, because RegCreateKeyExA also makes missing parents, and
        // afterwards nobody could tell who made AppDefaults.
        createdAppDefaults = RegOpenKeyExA(HKEY_CURRENT_USER, APP_DEFAULTS, 0, KEY_READ, &existing) != ERROR_SUCCESS;
        if (existing)
            RegCloseKey(existing);
        CTestKey key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, PROBE_DEFAULTS, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key.key, nullptr) == ERROR_SUCCESS)
            set = RegSetValueExA(key.key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                                 static_cast<DWORD>(std::strlen(version) + 1)) == ERROR_SUCCESS;
    }
    // The inner key goes first: RegDeleteKeyA does not remove a key that has subkeys. For the same
    // reason AppDefaults stays if another program's key has appeared in it.
    ~CProbeVersion()
    {
        DeleteTree(HKEY_CURRENT_USER, PROBE_DEFAULTS);
        if (createdAppDefaults)
            RegDeleteKeyA(HKEY_CURRENT_USER, APP_DEFAULTS);
    }
    // True only when both the key and the value were written. A test must check it, or the probe
    // would run under the default version.
    bool set = false;

private:
    bool createdAppDefaults = false;
};

// Quoted, as the directory may contain spaces.
std::string ProbeCommand()
{
    return "\"" + BinDir() + "envprobe.exe\"";
}

std::map<std::string, std::string> RunProbe(HANDLE token = nullptr)
{
    const ChildRun run = RunCaptured(ProbeCommand(), token);
    EXPECT_TRUE(run.started) << "error " << run.error;
    EXPECT_EQ(run.exitCode, 0u);
    return ParseReport(run.output);
}

std::string SystemDirectory()
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    return system;
}

// The process token with the Administrators group turned into a deny-only
// group, as an administrator holds it without elevation.
class CDenyOnlyAdminToken {
public:
    CDenyOnlyAdminToken()
    {
        HANDLE process = nullptr;
        // The restricted token's handle gets the rights of this one, so it needs not only the
        // right to duplicate but also those to start a process with the new token and to query it.
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY,
                              &process))
            return;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                     0, 0, 0, 0, 0, &admins)) {
            // Listed among the SIDs to disable, the group stays in the token but counts only where
            // access is denied. If any step fails, token stays null, and the tests check for that.
            SID_AND_ATTRIBUTES disable = {admins, 0};
            CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &token);
            FreeSid(admins);
        }
        CloseHandle(process);
    }
    ~CDenyOnlyAdminToken()
    {
        if (token)
            CloseHandle(token);
    }
    HANDLE token = nullptr;
};

// The first three fields are text as the probe prints it. family and kind are numbers and are
// turned into text for the comparison.
struct VersionCase {
    const char* setting;
    const char* platformId;
    const char* version;
    int family;
    int kind;
};

// Not every version has a kind of its own: win2003 reports 5.2 and is classed with Windows 2000,
// and win7 reports 6.1 and is classed with Vista.
const VersionCase kVersionCases[] = {
    {"win31", "0", "3.10", PF_WIN32S, OS_WIN32S},
    {"win95", "1", "4.0", PF_WIN9X, OS_WIN95},
    {"win98", "1", "4.10", PF_WIN9X, OS_WIN98},
    {"winme", "1", "4.90", PF_WIN9X, OS_WINME},
    {"nt40", "2", "4.0", PF_NT, OS_NT4},
    {"win2k", "2", "5.0", PF_NT, OS_WIN2000},
    {"winxp", "2", "5.1", PF_NT, OS_WINXP},
    {"win2003", "2", "5.2", PF_NT, OS_WIN2000},
    {"vista", "2", "6.0", PF_NT, OS_VISTA},
    {"win7", "2", "6.1", PF_NT, OS_VISTA},
};

TEST(Platform, EachWineVersionSettingIsClassified)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "per-program version settings are Wine's";
    for (const VersionCase& c : kVersionCases) {
        // Lives for one pass of the loop, so the key is there before the probe starts and gone
        // before the next version is set.
        CProbeVersion setting(c.setting);
        ASSERT_TRUE(setting.set) << c.setting;
        auto report = RunProbe();
        EXPECT_EQ(report["platformId"], c.platformId) << c.setting;
        EXPECT_EQ(report["version"], c.version) << c.setting;
        EXPECT_EQ(report["family"], std::to_string(c.family)) << c.setting;
        EXPECT_EQ(report["kind"], std::to_string(c.kind)) << c.setting;
        EXPECT_EQ(report["admin"], "1") << c.setting;
    }
}

TEST(Platform, Win32sHasNoShellFoldersAndItsOwnColourFolder)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "per-program version settings are Wine's";
    const std::string color = SystemDirectory() + "\\Color";
    // The folder must be missing before the probe, or its creation proves nothing.
    const bool existed = GetFileAttributesA(color.c_str()) != INVALID_FILE_ATTRIBUTES;
    // RemoveDirectoryA takes away only an empty folder, so a folder with profiles in it is left
    // alone and the test is skipped.
    if (existed && !RemoveDirectoryA(color.c_str()))
        GTEST_SKIP() << color << " exists and is not empty";
    ASSERT_EQ(GetFileAttributesA(color.c_str()), INVALID_FILE_ATTRIBUTES);
    // Declared outside the block so that the report outlives the setting, which has to be gone
    // before the NT run further down.
    std::map<std::string, std::string> report;
    {
        CProbeVersion setting("win31");
        ASSERT_TRUE(setting.set);
        report = RunProbe();
    }
    const DWORD attributes = GetFileAttributesA(color.c_str());
    const bool created =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The folder is put back as it was before the first assertion that could leave the test early.
    if (existed)
        CreateDirectoryA(color.c_str(), nullptr);
    else
        RemoveDirectoryA(color.c_str());

    ASSERT_EQ(report["family"], "1");
    EXPECT_EQ(report["desktop"], "");
    EXPECT_EQ(report["fonts"], "");
    // The reported directory ends in a backslash, so one is added to the expected path.
    EXPECT_TRUE(_stricmp(report["colordir"].c_str(), (color + "\\").c_str()) == 0) << report["colordir"];
    EXPECT_TRUE(created) << "the Color folder is made when missing";
    // The same program on NT asks the colour library and the shell.
    auto nt = RunProbe();
    EXPECT_NE(nt["desktop"], "");
    EXPECT_NE(_stricmp(nt["colordir"].c_str(), (color + "\\").c_str()), 0) << nt["colordir"];
}

TEST(Administrator, AnEnabledAdministratorsGroupCounts)
{
    auto report = RunProbe();
    ASSERT_EQ(report["family"], "3");
    // The probe gives the group's attributes in hexadecimal, or "none" if the token lacks the
    // group.
    const unsigned long attributes = std::stoul(report["adminGroup"], nullptr, 16);
    ASSERT_NE(attributes & SE_GROUP_ENABLED, 0u) << "Wine's token should hold the group enabled";
    EXPECT_EQ(report["admin"], "1");
    // On an unknown platform the token decides as well: 1 here, and 0 with the deny-only token in
    // the next test.
    EXPECT_EQ(report["adminUnknownPlatform"], "1");
    EXPECT_EQ(IsAdministrator(COSVersion()), 1);
}

TEST(Administrator, ADenyOnlyAdministratorsGroupDoesNotCount)
{
    CDenyOnlyAdminToken restricted;
    ASSERT_NE(restricted.token, nullptr) << GetLastError();
    auto report = RunProbe(restricted.token);
    // Checked first, since on the 9x family the token is not asked and the result would say
    // nothing about it.
    ASSERT_EQ(report["family"], "3");
    // The probe's own reading of its token: the group is there, for deny only.
    ASSERT_NE(report["adminGroup"], "none");
    const unsigned long attributes = std::stoul(report["adminGroup"], nullptr, 16);
    ASSERT_NE(attributes & SE_GROUP_USE_FOR_DENY_ONLY, 0u) << report["adminGroup"];
    EXPECT_EQ(report["admin"], "0");
    EXPECT_EQ(report["adminUnknownPlatform"], "0");
}

// A token of an administrator who is a member of many directory groups: Wine
// gives every token the same short group list, so its TokenGroups answer is
// made here, laid out as GetTokenInformation lays it out (the list, then the
// SIDs it points to, in the caller's buffer).
struct CManyGroupsToken {
    int groups = 0;                 // domain groups before Administrators
    bool administrators = true;     // Administrators is in the list
    DWORD adminAttributes = SE_GROUP_ENABLED;
    // Makes the size given by the first call too small for the second, as when the list changes
    // between the two.
    int growth = 0;                 // groups added after the first size query
    DWORD failure = 0;              // an error other than a short buffer
    int calls = 0;
};
// The reader has the fixed signature of GetTokenInformation, with no room for test data, so it
// finds its token here. It must be set before the call and serves one token at a time.
CManyGroupsToken* manyGroups = nullptr;

// A SID has 8 fixed bytes and 4 for each sub-authority: 28 bytes for a domain group, 16 for
// Administrators.
constexpr DWORD DOMAIN_SID_SIZE = 8 + 5 * 4; // S-1-5-21-a-b-c-rid
constexpr DWORD ADMIN_SID_SIZE = 8 + 2 * 4;

BOOL WINAPI ReadManyGroups(HANDLE, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD size, PDWORD length)
{
    CManyGroupsToken& token = *manyGroups;
    ++token.calls;
    if (kind != TokenGroups || token.failure) {
        SetLastError(token.failure ? token.failure : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With 200 groups and a growth of 30, the first call asks for room for 201 entries and the
    // second for 231. The caller's buffer is then short again and it has to ask once more.
    const int domain = token.groups + (token.calls > 1 ? token.growth : 0);
    const DWORD count = static_cast<DWORD>(domain) + (token.administrators ? 1 : 0);
    // Counted from the start of the array, because TOKEN_GROUPS itself already contains one entry.
    const DWORD listSize = static_cast<DWORD>(offsetof(TOKEN_GROUPS, Groups)) + count * sizeof(SID_AND_ATTRIBUTES);
    // For 200 groups and Administrators in a 64-bit program this is 8 + 201 * 16 + 200 * 28 + 16 =
    // 8840 bytes.
    const DWORD needed = listSize + static_cast<DWORD>(domain) * DOMAIN_SID_SIZE +
                         (token.administrators ? ADMIN_SID_SIZE : 0);
    *length = needed;
    // The needed size has been written by now, so a caller with a short or empty buffer learns how
    // much to provide.
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* list = static_cast<TOKEN_GROUPS*>(buffer);
    // The SIDs lie behind the list in the same buffer, so the pointers in the list are good only
    // as long as the caller keeps that buffer.
    BYTE* sids = static_cast<BYTE*>(buffer) + listSize;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    list->GroupCount = count;
    for (int i = 0; i < domain; ++i) {
        PSID sid = sids;
        // Has to come before the sub-authorities are written, as it sets how many there are.
        InitializeSid(sid, &nt, 5);
        // The last number differs for each group, so no two SIDs are equal, and none of them is
        // the Administrators SID.
        const DWORD rids[5] = {SECURITY_NT_NON_UNIQUE, 1111, 2222, 3333, 10000u + static_cast<DWORD>(i)};
        for (DWORD r = 0; r < 5; ++r)
            *GetSidSubAuthority(sid, r) = rids[r];
        list->Groups[i].Sid = sid;
        list->Groups[i].Attributes = SE_GROUP_ENABLED | SE_GROUP_MANDATORY;
        sids += DOMAIN_SID_SIZE;
    }
    if (token.administrators) {
        PSID sid = sids;
        InitializeSid(sid, &nt, 2);
        *GetSidSubAuthority(sid, 0) = SECURITY_BUILTIN_DOMAIN_RID;
        *GetSidSubAuthority(sid, 1) = DOMAIN_ALIAS_RID_ADMINS;
        // Administrators takes the last slot, so a reader that stops early or cuts the list misses
        // it.
        list->Groups[domain].Sid = sid;
        list->Groups[domain].Attributes = token.adminAttributes;
    }
    return TRUE;
}

TEST(Administrator, AMemberOfManyGroupsIsReadWhole)
{
    // The answer is 1 only if the group is in the list and enabled. Deny-only, merely mandatory,
    // absent and unreadable all give 0.
    const struct {
        const char* what;
        CManyGroupsToken token;
        int expected;
    } cases[] = {
        {"200 groups, Administrators last", {200, true, SE_GROUP_ENABLED}, 1},
        {"1000 groups, Administrators last", {1000, true, SE_GROUP_ENABLED | SE_GROUP_OWNER}, 1},
        {"200 groups, Administrators for deny checks only", {200, true, SE_GROUP_USE_FOR_DENY_ONLY}, 0},
        {"200 groups, Administrators not enabled", {200, true, SE_GROUP_MANDATORY}, 0},
        {"200 groups, no Administrators", {200, false}, 0},
        {"a list that grew after its size was given", {200, true, SE_GROUP_ENABLED, 30}, 1},
        {"a list that cannot be read", {200, true, SE_GROUP_ENABLED, 0, ERROR_ACCESS_DENIED}, 0},
        {"a short list", {3, true, SE_GROUP_ENABLED}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, because the reader counts its calls in it and growth depends
        // on that count.
        CManyGroupsToken token = c.token;
        manyGroups = &token;
        // The process handle only fills the parameter; ReadManyGroups does not look at it.
        EXPECT_EQ(TokenHoldsAdministrators(GetCurrentProcess(), ReadManyGroups), c.expected);
        // The size asked first, then the list read in that size.
        if (!c.token.failure) {
            // One call for the size and one for the data. A list that cannot be read may end after
            // the first, so it is left out.
            EXPECT_GE(token.calls, 2);
        }
    }
    // The token it pointed to was local to the loop and no longer exists.
    manyGroups = nullptr;
    // The first case needs more room than a fixed buffer of 4096 bytes.
    EXPECT_GT(offsetof(TOKEN_GROUPS, Groups) + 201 * sizeof(SID_AND_ATTRIBUTES) + 200 * DOMAIN_SID_SIZE, 4096u);
}

TEST(Administrator, TheProcessTokenIsReadThroughTheSameCheck)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token));
    // Without a second argument the real token is read, so this also requires that the tests run
    // with the Administrators group enabled.
    EXPECT_EQ(TokenHoldsAdministrators(token), 1);
    CloseHandle(token);
    CDenyOnlyAdminToken restricted;
    ASSERT_NE(restricted.token, nullptr) << GetLastError();
    EXPECT_EQ(TokenHoldsAdministrators(restricted.token), 0);
}

TEST(Administrator, Windows9xNeverAsksTheToken)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "per-program version settings are Wine's";
    CDenyOnlyAdminToken restricted;
    ASSERT_NE(restricted.token, nullptr) << GetLastError();
    for (const char* setting : {"win98", "win31"}) {
        CProbeVersion version(setting);
        ASSERT_TRUE(version.set);
        // With this same token the NT family answers 0, so the 1 expected below shows that the
        // token was not consulted.
        auto report = RunProbe(restricted.token);
        EXPECT_NE(report["family"], "3") << setting;
        EXPECT_EQ(report["admin"], "1") << setting;
    }
    const std::string color = SystemDirectory() + "\\Color";
    RemoveDirectoryA(color.c_str()); // made by the win31 run
}

TEST(Platform, TheDefaultConstructorReadsGetVersionEx)
{
    OSVERSIONINFOA info = {};
    // GetVersionExA tells by this size which structure it was given and fails if it is not set.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    const COSVersion os;
    // Five DWORDs and a text of 128 characters: 20 + 128 = 148 bytes.
    EXPECT_EQ(sizeof os.versionInfo, 148u);
    // Every byte is compared, including the size field and what follows the end of the service
    // pack text.
    EXPECT_EQ(std::memcmp(&os.versionInfo, &info, sizeof info), 0);
    EXPECT_EQ(os.GetFamily(), COSVersion(&info).GetFamily());
    EXPECT_EQ(os.GetKind(), COSVersion(&info).GetKind());
}

TEST(Platform, AFailedVersionReadIsNoPlatform)
{
    const COSVersion os(nullptr);
    EXPECT_EQ(os.GetFamily(), PF_UNKNOWN);
    EXPECT_EQ(os.GetKind(), OS_UNKNOWN);
    // The three answers are added up so that one check shows that none of them is set.
    EXPECT_EQ(os.IsWin32s() + os.IsWin9x() + os.IsNT(), 0);
    // Platform id 0 is the id of Win32s, so a zeroed record alone could be taken for that
    // platform; the family must still be unknown.
    const OSVERSIONINFOA zero = {};
    EXPECT_EQ(std::memcmp(&os.versionInfo, &zero, sizeof zero), 0);
}

TEST(Platform, RecordsWineCannotGive)
{
    const struct {
        DWORD platformId, major, minor;
        int family, kind;
    } cases[] = {
        {1, 4, 1, PF_WIN9X, OS_UNKNOWN},   // a 9x minor version not listed
        {1, 4, 11, PF_WIN9X, OS_UNKNOWN},
        {1, 5, 0, PF_WIN9X, OS_WIN95},     // 9x looks at the minor version only
        {2, 3, 51, PF_NT, OS_NT3},
        {2, 3, 10, PF_NT, OS_NT3},
        {2, 5, 3, PF_NT, OS_WIN2000},      // 5.x other than 5.1
        {2, 6, 2, PF_NT, OS_VISTA},
        {2, 6, 3, PF_NT, OS_VISTA},
        {2, 7, 0, PF_NT, OS_UNKNOWN},
        {2, 10, 0, PF_NT, OS_UNKNOWN},     // a manifested Windows 10 read
        {2, 2, 0, PF_NT, OS_UNKNOWN},
        {0, 3, 11, PF_WIN32S, OS_WIN32S},
        {3, 4, 0, PF_UNKNOWN, OS_UNKNOWN}, // Windows CE
        {7, 6, 1, PF_UNKNOWN, OS_UNKNOWN},
    };
    for (const auto& c : cases) {
        OSVERSIONINFOA info = {};
        // Filled in as the system would do it, so that the record compared at the end is a
        // complete one.
        info.dwOSVersionInfoSize = sizeof info;
        info.dwPlatformId = c.platformId;
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        const COSVersion os(&info);
        EXPECT_EQ(os.GetFamily(), c.family) << c.platformId << " " << c.major << "." << c.minor;
        EXPECT_EQ(os.GetKind(), c.kind) << c.platformId << " " << c.major << "." << c.minor;
        // The answers are the numbers 1 and 0, and for a known family exactly one of the three is
        // 1.
        EXPECT_EQ(os.IsWin32s(), c.family == PF_WIN32S ? 1 : 0);
        EXPECT_EQ(os.IsWin9x(), c.family == PF_WIN9X ? 1 : 0);
        EXPECT_EQ(os.IsNT(), c.family == PF_NT ? 1 : 0);
        // The object must keep the whole record unchanged, even when it cannot classify the
        // version.
        EXPECT_EQ(std::memcmp(&os.versionInfo, &info, sizeof info), 0);
    }
}

} // namespace
