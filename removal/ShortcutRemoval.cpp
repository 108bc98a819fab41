// Shortcut and program group removal: the shortcut files in the Programs and
// Startup folders, the program groups by a Program Manager command before
// major version 6 and as empty folders from 6 on, and single items by command
// on Win32s.
#include "removal/ShortcutRemoval.h"

#include "env/Handles.h"
#include "env/OSVersion.h"
#include "env/PathRecord.h"
#include "removal/DeferredDeletion.h"
#include "removal/NameRules.h"
#include "removal/RemovalContext.h"
#include "removal/UserHives.h"
#include "removal/backup/FileBackup.h"
#include "scripts/SystemNames.h"

#include <ddeml.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CShortcutFolder {
    int location;
    bool inGroup; // the program group is a sub-folder of the location
};

constexpr CShortcutFolder kStandardFolders[] = {
    {LOC_PROGRAMS, true},
    {LOC_COMMON_PROGRAMS, true},
};

constexpr CShortcutFolder kStartupFolders[] = {
    {LOC_PROGRAMS, true},         {LOC_COMMON_PROGRAMS, true}, {LOC_STARTUP, false},
    {LOC_ALTSTARTUP, false},      {LOC_COMMON_STARTUP, false}, {LOC_COMMON_ALTSTARTUP, false},
};

// One Shortcuts entry split into its fields, quotes stripped.
struct CShortcutEntry {
    std::string text;    // as the plan holds it
    std::string group;
    std::string item;    // empty: the entry names only its group
    bool startup = false;
};

CShortcutEntry Parse(const std::string& text)
{
    CShortcutEntry entry;
    entry.text = text;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* group = buffer.data();
    char* rest = SplitAt(group, ',');
    char* special = rest ? SplitAt(rest, ',') : nullptr;
    entry.group = TrimChar(group, '"');
    if (rest)
        entry.item = TrimChar(rest, '"');
    if (special)
        entry.startup = EqualNoCase(TrimChar(special, '"'), "STARTUP");
    return entry;
}

HDDEDATA CALLBACK IgnoreDdeEvents(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    return nullptr;
}

// The folder of a table row for the group: drive and directory with a
// trailing backslash; empty when the location cannot be resolved or the
// group does not fit.
std::string RowFolder(const CShortcutFolder& row, const std::string& group)
{
    CFileSpec place;
    place.SetLocation(row.location);
    if (place.dir[0] == '\0')
        return "";
    if (row.inGroup) {
        place.AppendSubdir(group.c_str());
        if (place.dir[0] == '\0')
            return "";
    }
    char folder[TEXT_SIZE];
    JoinPath(folder, place.drive, place.dir, nullptr, nullptr);
    return folder;
}

void RemoveItemFiles(CRemovalContext& context, const CShortcutEntry& entry)
{
    // The item's own extension is replaced by ".LNK" and ".PIF".
    char dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(entry.item.c_str(), nullptr, dir, fname, ext);
    const std::string stem = std::string(dir) + fname;
    const std::string forms[] = {stem + ext, stem + ".LNK", stem + ".PIF"};

    const CShortcutFolder* rows = entry.startup ? kStartupFolders : kStandardFolders;
    const std::size_t count = entry.startup ? sizeof kStartupFolders / sizeof kStartupFolders[0]
                                            : sizeof kStandardFolders / sizeof kStandardFolders[0];
    for (std::size_t r = 0; r < count; ++r) {
        const std::string folder = RowFolder(rows[r], entry.group);
        if (folder.empty())
            continue;
        // A read-only shortcut is made writable first, as the files step
        // does, so that it goes now; a deferred one does not ask for a restart.
        for (const std::string& form : forms) {
            const std::string path = folder + form;
            ClearReadOnlyAttribute(path.c_str());
            DeleteOrDefer(context, path.c_str(), "shortcut");
        }
    }
}

void RemoveGroup(CRemovalContext& context, const CShortcutEntry& entry)
{
    DWORD error = 0;
    const bool byCommand = context.platform.versionInfo.dwMajorVersion < 6;
    if (!byCommand && !SaveProgramGroup(context, entry.group)) {
        context.Record("group", entry.group, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    if (DeleteProgramGroup(context.platform, entry.group.c_str(), &error))
        context.Record("group", entry.group, RESULT_REMOVED, byCommand ? "Program Manager" : "");
    else if (byCommand)
        context.Record("group", entry.group, RESULT_FAILED, "Program Manager did not accept");
    else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        context.Record("group", entry.group, RESULT_ABSENT);
    else
        context.Record("group", entry.group, RESULT_FAILED, error == ERROR_DIR_NOT_EMPTY ? "not empty" : "",
                       error);
}

// The group folder below the all users' Programs folder by the long name the
// file system gives it, relative to that folder: "ADMINI~1" is found as the
// folder Administrative Tools. Empty when the folder is not there.
std::string GroupFolderLongName(const std::string& group)
{
    char programs[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs)) || programs[0] == '\0')
        return "";
    char longPrograms[MAX_PATH] = {};
    DWORD length = GetLongPathNameA(programs, longPrograms, sizeof longPrograms);
    if (length == 0 || length >= sizeof longPrograms)
        return "";
    const std::string path = std::string(programs) + "\\" + group;
    char longPath[MAX_PATH] = {};
    if (path.size() >= MAX_PATH)
        return "";
    length = GetLongPathNameA(path.c_str(), longPath, sizeof longPath);
    if (length == 0 || length >= sizeof longPath)
        return "";
    const std::size_t base = std::strlen(longPrograms);
    if (std::strlen(longPath) <= base || !EqualNoCase(std::string(longPath, base), longPrograms))
        return "";
    return longPath + base;
}

// Why a group-only entry is never removed: a group Windows creates, by the
// name the entry gives or by the folder the file system finds for it.
const char* WindowsGroupRule(const std::string& group)
{
    if (const char* rule = SystemProgramGroupRule(group.c_str()))
        return rule;
    const std::string found = GroupFolderLongName(group);
    return found.empty() ? nullptr : SystemProgramGroupRule(found.c_str());
}

void RemoveEntry(CRemovalContext& context, const CShortcutEntry& entry)
{
    const char* kind = entry.item.empty() ? "group" : "shortcut";
    if (entry.group.empty()) {
        context.Record(kind, entry.text, RESULT_REFUSED, "group empty");
        return;
    }
    // Group and item become paths and Program Manager commands: they stay
    // inside their folder and hold nothing a command would read.
    if (!IsSafeShortcutName(entry.group.c_str())) {
        context.Record(kind, entry.text, RESULT_REFUSED, "group not a confined name");
        return;
    }
    if (entry.item.empty()) {
        if (const char* rule = WindowsGroupRule(entry.group)) {
            context.Record(kind, entry.text, RESULT_REFUSED, rule);
            return;
        }
        RemoveGroup(context, entry);
        return;
    }
    if (!IsSafeShortcutName(entry.item.c_str())) {
        context.Record(kind, entry.text, RESULT_REFUSED, "item not a confined name");
        return;
    }
    if (context.platform.IsWin32s()) {
        if (DeleteProgramItem(entry.group.c_str(), entry.item.c_str()))
            context.Record(kind, entry.group + "," + entry.item, RESULT_REMOVED, "Program Manager");
        else
            context.Record(kind, entry.group + "," + entry.item, RESULT_FAILED,
                           "Program Manager did not accept");
        return;
    }
    RemoveItemFiles(context, entry);
}

// Formats a Program Manager command; empty when it does not fit.
std::string Command(const char* format, const char* first, const char* second = nullptr)
{
    char command[2 * TEXT_SIZE + 32];
    int length = second ? std::snprintf(command, sizeof command, format, first, second)
                        : std::snprintf(command, sizeof command, format, first);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof command)
        return "";
    return command;
}

// Where a user's own Start menu folders are named in the user's hive.
constexpr const char* USER_SHELL_FOLDERS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* SHELL_FOLDERS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* DEFAULT_PROGRAMS = "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// A user's Programs or Startup folder (valueName "Programs", "Startup") as
// the user's hive names it, %USERPROFILE% standing for the user's profile
// folder, with a trailing backslash; the folder Windows gives a new profile
// when the hive names none. Empty when it lies outside the user's profile
// folder or a folder on its way there is a reparse point: a user's
// shortcuts are in the user's own profile.
std::string UserShellFolder(const CUserHive& user, const char* valueName)
{
    std::string folder;
    for (const char* keyName : {USER_SHELL_FOLDERS_KEY, SHELL_FOLDERS_KEY}) {
        CRegKey key;
        if (!folder.empty() || RegOpenKeyExA(user.root, keyName, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
            continue;
        char data[MAX_PATH] = {};
        DWORD size = sizeof data - 1;
        DWORD type = 0;
        if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            folder = data;
    }
    const std::string variable = "%USERPROFILE%";
    if (folder.size() >= variable.size() && EqualNoCase(folder.substr(0, variable.size()), variable))
        folder = user.profile + folder.substr(variable.size());
    if (folder.empty())
        folder = user.profile + "\\" + DEFAULT_PROGRAMS + (std::string(valueName) == "Startup" ? "\\Startup" : "");
    // Any other variable would be the running account's, not the user's.
    if (folder.find('%') != std::string::npos)
        return "";
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full)
        return "";
    std::string path = full;
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    const std::string inside = user.profile + "\\";
    if (path.size() <= inside.size() || !EqualNoCase(path.substr(0, inside.size()), inside))
        return "";
    for (std::string at = path; at.size() > user.profile.size(); at = at.substr(0, at.find_last_of('\\'))) {
        const DWORD attributes = GetFileAttributesA(at.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return "";
    }
    return path + "\\";
}

// One entry in one user's own Start menu: the item's files in the group
// below the user's Programs folder (and in the user's Startup folder for a
// STARTUP entry), or the group folder when it is empty.
void RemoveUserEntry(CRemovalContext& context, const CUserHive& user, const CShortcutEntry& entry)
{
    const char* kind = entry.item.empty() ? "group" : "shortcut";
    if (entry.group.empty() || !IsSafeShortcutName(entry.group.c_str()) ||
        (!entry.item.empty() && !IsSafeShortcutName(entry.item.c_str())))
        return; // refused as the running user's entry, with its rule
    const std::string programs = UserShellFolder(user, "Programs");
    if (programs.empty()) {
        context.Record(kind, entry.text, RESULT_REFUSED, "the user's Programs folder lies outside the profile");
        return;
    }
    const std::string groupFolder = programs + entry.group;
    if (entry.item.empty()) {
        if (const char* rule = WindowsGroupRule(entry.group)) {
            context.Record(kind, groupFolder, RESULT_REFUSED, rule);
            return;
        }
        // Kept in the backup, as the user's, before it goes.
        if (!SaveFolder(context, groupFolder.c_str(), kind)) {
            context.Record(kind, groupFolder, RESULT_REFUSED, "not saved to the backup");
            return;
        }
        if (RemoveDirectoryA(groupFolder.c_str())) {
            context.Record(kind, groupFolder, RESULT_REMOVED);
            return;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            context.Record(kind, groupFolder, RESULT_ABSENT);
        else
            context.Record(kind, groupFolder, RESULT_FAILED, error == ERROR_DIR_NOT_EMPTY ? "not empty" : "", error);
        return;
    }
    std::vector<std::string> folders = {groupFolder + "\\"};
    if (entry.startup) {
        const std::string startup = UserShellFolder(user, "Startup");
        if (!startup.empty())
            folders.push_back(startup);
    }
    char dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(entry.item.c_str(), nullptr, dir, fname, ext);
    const std::string stem = std::string(dir) + fname;
    for (const std::string& folder : folders) {
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        for (const std::string& form : {stem + ext, stem + ".LNK", stem + ".PIF"}) {
            const std::string path = folder + form;
            if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                continue;
            ClearReadOnlyAttribute(path.c_str());
            DeleteOrDefer(context, path.c_str(), "shortcut");
        }
    }
}

// The entries in every user's own Start menu folders, the running user's
// excepted (its folders are the standard ones above).
void RemoveUsersShortcuts(CRemovalContext& context, const std::vector<CShortcutEntry>& entries)
{
    if (!context.platform.IsNT())
        return;
    for (CUserHive& user : PassUsers(context)) {
        if (!user.Reachable() || user.runningUser)
            continue;
        CRecordForUser recording(context, user);
        for (int pass = 0; pass < 2; ++pass)
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                if (it->item.empty() == (pass == 1))
                    RemoveUserEntry(context, user, *it);
    }
}

} // namespace

void RemoveShortcuts(CRemovalContext& context)
{
    if (!context.data)
        return;
    TextList& shortcuts = context.data->plan.Shortcuts;
    SortUnique(shortcuts);

    std::vector<CShortcutEntry> entries;
    for (const std::string& text : shortcuts)
        entries.push_back(Parse(text));
    // Last entry first, and every entry with an item before the entries that
    // name only a group, so that a group is emptied before it is deleted.
    for (int pass = 0; pass < 2; ++pass)
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->item.empty() == (pass == 1))
                RemoveEntry(context, *it);
    RemoveUsersShortcuts(context, entries);
}

int DeleteProgramGroup(const COSVersion& platform, const char* group, DWORD* error)
{
    if (error)
        *error = 0;
    if (!group || !IsSafeShortcutName(group) ||
        (platform.versionInfo.dwPlatformId == 0 && platform.versionInfo.dwMajorVersion == 0))
        return 0;
    if (platform.versionInfo.dwMajorVersion < 6) {
        const std::string command = Command("[DeleteGroup(%s)]", group);
        return command.empty() ? 0 : SendProgramManagerCommand(command.c_str());
    }
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE, nullptr, 0, folder)) ||
        folder[0] == '\0' || !AddBackslash(folder, sizeof folder)) {
        if (error)
            *error = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    const std::string path = std::string(folder) + group;
    if (path.size() >= MAX_PATH) {
        if (error)
            *error = ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    if (RemoveDirectoryA(path.c_str()))
        return 1;
    if (error)
        *error = GetLastError();
    return 0;
}

int DeleteProgramItem(const char* group, const char* item)
{
    if (!group || !item || !IsSafeShortcutName(group) || !IsSafeShortcutName(item))
        return 0;
    const std::string show = Command("[ShowGroup(%s,1)]", group);
    if (show.empty() || !SendProgramManagerCommand(show.c_str()))
        return 0;
    const std::string remove = Command("[DeleteItem(%s)]", item);
    return !remove.empty() && SendProgramManagerCommand(remove.c_str()) ? 1 : 0;
}

int SendProgramManagerCommand(const char* command)
{
    if (!command)
        return 0;
    DWORD instance = 0;
    if (DdeInitializeA(&instance, IgnoreDdeEvents, APPCMD_CLIENTONLY | CBF_SKIP_ALLNOTIFICATIONS, 0) !=
        DMLERR_NO_ERROR)
        return 0;
    int accepted = 0;
    HSZ service = DdeCreateStringHandleA(instance, "PROGMAN", CP_WINANSI);
    if (service) {
        HCONV conversation = DdeConnect(instance, service, service, nullptr);
        if (conversation) {
            HDDEDATA result = DdeClientTransaction(
                reinterpret_cast<LPBYTE>(const_cast<char*>(command)),
                static_cast<DWORD>(std::strlen(command) + 1), conversation, nullptr, CF_TEXT,
                XTYP_EXECUTE, 5000, nullptr);
            accepted = result ? 1 : 0;
            DdeDisconnect(conversation);
        }
        DdeFreeStringHandle(instance, service);
    }
    DdeUninitialize(instance);
    return accepted;
}
