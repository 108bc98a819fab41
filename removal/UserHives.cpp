// The users of a removal pass: the machine's profiles with their hives.
#include "removal/UserHives.h"

#include "env/Handles.h"
#include "scripts/TextUtil.h"

#include <sddl.h>

#include <cstring>
#include <mutex>

const char* const RUN_HIVE_PREFIX = "DrvUninst.Run.";
const char* const KEEP_RUN_HIVES_VARIABLE = "DRV_KEEP_RUN_HIVES";

namespace {

constexpr const char* PROFILE_LIST_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const char* HIVE_FILE = "NTUSER.DAT";
constexpr DWORD NAME_SIZE = 256;

// The well-known accounts of services, whose profiles no user logs on to:
// Windows keeps them in ProfileList as well.
const char* const kServiceAccounts[] = {
    "S-1-5-18", // LocalSystem
    "S-1-5-19", // LocalService
    "S-1-5-20", // NetworkService
};

// The hives this process loaded and has not unloaded yet, for a handler
// that ends the run without the destructors.
std::mutex loadedLock;
std::vector<std::string> loadedNames;

void NoteLoaded(const std::string& name)
{
    std::lock_guard<std::mutex> lock(loadedLock);
    loadedNames.push_back(name);
}

void NoteUnloaded(const std::string& name)
{
    std::lock_guard<std::mutex> lock(loadedLock);
    for (auto it = loadedNames.begin(); it != loadedNames.end(); ++it)
        if (*it == name) {
            loadedNames.erase(it);
            return;
        }
}

// Loading and unloading a hive needs both privileges enabled in the token.
bool EnableHivePrivileges()
{
    CKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Out()))
        return false;
    bool all = true;
    for (const char* privilege : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES wanted = {};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueA(nullptr, privilege, &wanted.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token.Get(), FALSE, &wanted, 0, nullptr, nullptr) ||
            GetLastError() == ERROR_NOT_ALL_ASSIGNED)
            all = false;
    }
    return all;
}

std::string Expanded(const std::string& text)
{
    char expanded[MAX_PATH * 2] = {};
    const DWORD n = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
    return n > 0 && n <= sizeof expanded ? std::string(expanded) : text;
}

// A text value (REG_SZ or REG_EXPAND_SZ, expanded); empty when there is none.
std::string TextValue(HKEY key, const char* name)
{
    char data[MAX_PATH * 2] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    return type == REG_EXPAND_SZ ? Expanded(data) : std::string(data);
}

// The full path of a folder without a trailing backslash; empty when it
// cannot be made.
std::string FullFolder(const std::string& path)
{
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return "";
    std::string result = full;
    while (result.size() > 3 && (result.back() == '\\' || result.back() == '/'))
        result.pop_back();
    return result;
}

std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DOMAIN\name of a SID; empty when it has no name.
std::string AccountOf(const std::string& sidText)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(sidText.c_str(), &sid))
        return "";
    char name[NAME_SIZE] = {};
    char domain[NAME_SIZE] = {};
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    std::string result;
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        result = domain[0] ? std::string(domain) + "\\" + name : std::string(name);
    LocalFree(sid);
    return result;
}

// The SID of this process's user, as text.
std::string OwnSid()
{
    CKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()))
        return "";
    DWORD length = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &length);
    if (length == 0)
        return "";
    std::vector<void*> storage((length + sizeof(void*) - 1) / sizeof(void*));
    if (!GetTokenInformation(token.Get(), TokenUser, storage.data(),
                             static_cast<DWORD>(storage.size() * sizeof(void*)), &length))
        return "";
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(storage.data())->User.Sid, &text))
        return "";
    std::string result = text;
    LocalFree(text);
    return result;
}

std::string ErrorReason(const char* what, LONG rc)
{
    return std::string(what) + " (error " + std::to_string(static_cast<DWORD>(rc)) + ")";
}

// Why a profile folder is not one to work on: it is missing, is a reparse
// point (it or a folder it lies in, below the profiles folder), or lies
// outside the profiles folder. Empty when it is fine.
std::string FolderRule(const std::string& folder, const std::string& profilesFolder)
{
    if (folder.empty())
        return "no profile folder";
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "the profile folder is not there";
    if (profilesFolder.empty())
        return "the profiles folder is not known";
    const std::string inside = profilesFolder + "\\";
    if (folder.size() <= inside.size() || !EqualNoCase(folder.substr(0, inside.size()).c_str(), inside.c_str()))
        return "the profile folder lies outside the profiles folder " + profilesFolder;
    // The folder and every folder between it and the profiles folder: a
    // link among them leads elsewhere.
    for (std::string at = folder; at.size() > profilesFolder.size(); at = at.substr(0, at.find_last_of('\\'))) {
        const DWORD here = GetFileAttributesA(at.c_str());
        if (here != INVALID_FILE_ATTRIBUTES && (here & FILE_ATTRIBUTE_REPARSE_POINT))
            return "the profile folder is a reparse point (" + at + ")";
    }
    return "";
}

bool KeyExists(HKEY root, const std::string& subKey)
{
    CRegKey key;
    return RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

// Opens the user's hive: in place when HKEY_USERS\<SID> is there, else
// loaded from the profile's hive file under the program's own name.
void OpenHive(CUserHive& user, const std::string& ownSid, bool privileges, const std::string& namePrefix)
{
    if (!user.sid.empty() && KeyExists(HKEY_USERS, user.sid)) {
        user.keyName = user.sid;
        user.state = HIVE_LOGGED_ON;
        user.runningUser = EqualNoCase(user.sid.c_str(), ownSid.c_str());
    } else {
        const std::string file = user.profile + "\\" + HIVE_FILE;
        const DWORD attributes = GetFileAttributesA(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            user.reason = "the profile has no hive file " + file;
            return;
        }
        if (!privileges) {
            user.reason = "the hive cannot be loaded: SeBackupPrivilege and SeRestorePrivilege cannot be enabled";
            return;
        }
        const std::string name = namePrefix + (user.sid.empty() ? "Default" : user.sid);
        const LONG rc = RegLoadKeyA(HKEY_USERS, name.c_str(), file.c_str());
        if (rc != ERROR_SUCCESS) {
            user.reason = ErrorReason(rc == ERROR_SHARING_VIOLATION || rc == ERROR_LOCK_VIOLATION
                                          ? "the hive file is in use by another process"
                                          : "the hive file cannot be loaded",
                                      rc);
            return;
        }
        NoteLoaded(name);
        user.keyName = name;
        user.state = HIVE_LOADED_FOR_RUN;
    }
    const LONG rc = RegOpenKeyExA(HKEY_USERS, user.keyName.c_str(), 0, KEY_ALL_ACCESS, &user.root);
    if (rc != ERROR_SUCCESS) {
        user.root = nullptr;
        if (user.state == HIVE_LOADED_FOR_RUN && RegUnLoadKeyA(HKEY_USERS, user.keyName.c_str()) == ERROR_SUCCESS)
            NoteUnloaded(user.keyName);
        user.state = HIVE_NOT_REACHABLE;
        user.reason = ErrorReason("the hive does not open", rc);
    }
}

// The folder of the default profile: ProfileList's "Default" value, else
// "Default" in the profiles folder.
std::string DefaultProfileFolder(HKEY list, const std::string& profilesFolder)
{
    const std::string named = TextValue(list, "Default");
    if (!named.empty())
        return FullFolder(named);
    return profilesFolder.empty() ? "" : profilesFolder + "\\Default";
}

} // namespace

const char* UserHiveStateName(int state)
{
    switch (state) {
    case HIVE_LOGGED_ON:
        return "logged on";
    case HIVE_LOADED_FOR_RUN:
        return "loaded for the run";
    }
    return "not reachable";
}

int UnloadRunHivesLeft()
{
    std::vector<std::string> left;
    {
        char name[NAME_SIZE];
        for (DWORD i = 0; RegEnumKeyA(HKEY_USERS, i, name, sizeof name) == ERROR_SUCCESS; ++i)
            if (std::strncmp(name, RUN_HIVE_PREFIX, std::strlen(RUN_HIVE_PREFIX)) == 0)
                left.push_back(name);
    }
    if (left.empty())
        return 0;
    EnableHivePrivileges();
    int unloaded = 0;
    for (const std::string& name : left)
        if (RegUnLoadKeyA(HKEY_USERS, name.c_str()) == ERROR_SUCCESS)
            ++unloaded;
    return unloaded;
}

void UnloadRunHivesNow()
{
    std::lock_guard<std::mutex> lock(loadedLock);
    for (const std::string& name : loadedNames)
        RegUnLoadKeyA(HKEY_USERS, name.c_str());
    loadedNames.clear();
}

CUserHives::~CUserHives()
{
    Release();
}

void CUserHives::Build(bool look)
{
    Release();
    users.clear();
    if (!look)
        UnloadRunHivesLeft();
    const std::string namePrefix =
        look ? std::string(RUN_HIVE_PREFIX) + "Look" + std::to_string(GetCurrentProcessId()) + "." : RUN_HIVE_PREFIX;
    const bool privileges = EnableHivePrivileges();
    const std::string ownSid = OwnSid();

    CRegKey list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PROFILE_LIST_KEY, 0, KEY_READ, list.Out()) != ERROR_SUCCESS)
        return;
    const std::string profilesFolder = FullFolder(TextValue(list.Get(), "ProfilesDirectory"));
    char sid[NAME_SIZE];
    for (DWORD i = 0; RegEnumKeyA(list.Get(), i, sid, sizeof sid) == ERROR_SUCCESS; ++i) {
        bool service = false;
        for (const char* account : kServiceAccounts)
            service = service || EqualNoCase(sid, account);
        if (service)
            continue;
        CRegKey entry;
        if (RegOpenKeyExA(list.Get(), sid, 0, KEY_READ, entry.Out()) != ERROR_SUCCESS)
            continue;
        const std::string given = TextValue(entry.Get(), "ProfileImagePath");
        const std::string folder = given.empty() ? "" : FullFolder(given);
        // A profile whose folder is gone is no user of this machine any more.
        const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        CUserHive user;
        user.sid = sid;
        user.profile = folder;
        user.name = AccountOf(user.sid);
        if (user.name.empty())
            user.name = LastComponent(folder);
        user.reason = FolderRule(folder, profilesFolder);
        if (user.reason.empty())
            OpenHive(user, ownSid, privileges, namePrefix);
        users.push_back(std::move(user));
    }

    const std::string defaultFolder = DefaultProfileFolder(list.Get(), profilesFolder);
    const DWORD attributes = defaultFolder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(defaultFolder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CUserHive user;
        user.profile = defaultFolder;
        user.name = "Default";
        user.reason = FolderRule(defaultFolder, profilesFolder);
        if (user.reason.empty())
            OpenHive(user, ownSid, privileges, namePrefix);
        users.push_back(std::move(user));
    }
}

void CUserHives::Release()
{
    char keep[8] = {};
    const bool keepLoaded = GetEnvironmentVariableA(KEEP_RUN_HIVES_VARIABLE, keep, sizeof keep) > 0 &&
                            std::strcmp(keep, "1") == 0;
    bool privileges = false;
    for (CUserHive& user : users) {
        if (user.root) {
            RegCloseKey(user.root);
            user.root = nullptr;
        }
        if (user.state != HIVE_LOADED_FOR_RUN || keepLoaded)
            continue;
        if (!privileges)
            privileges = EnableHivePrivileges();
        // Windows writes the hive's changes back to its file as it unloads.
        const LONG rc = RegUnLoadKeyA(HKEY_USERS, user.keyName.c_str());
        if (rc == ERROR_SUCCESS)
            NoteUnloaded(user.keyName);
    }
}

CRecordForUser::CRecordForUser(CRemovalContext& context, CUserHive& user)
    : context(context), before(context.recordInto)
{
    context.recordInto = &user.items;
}

CRecordForUser::~CRecordForUser()
{
    context.recordInto = before;
}

std::vector<CUserHive>& PassUsers(CRemovalContext& context)
{
    static std::vector<CUserHive> none;
    if (!context.userHives) {
        none.clear();
        return none;
    }
    return context.userHives->users;
}
