// Start-up entry removal: the DeleteLoadRun entries of the plan. On Windows
// 9x and NT a program starts at logon through a value of the "Run" key named
// by text IDS_RUN_KEY (in both registry views of 64-bit Windows); on Win32s through
// the "Load" line of WIN.INI. A start-up program of Windows' own stays.
#include "removal/StartupEntryRemoval.h"

#include "env/Handles.h"
#include "removal/IniText.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "resources/resource.h"
#include "removal/UserHives.h"
#include "removal/backup/StartupBackup.h"

#include <string>
#include <vector>

namespace {

constexpr const char* KIND = "load-run";
// The "Load" line is read into a buffer of this many characters.
constexpr DWORD LOAD_LINE_BUFFER = 256;

void FlushProfileCache()
{
    WriteProfileStringA(nullptr, nullptr, nullptr);
}

// Reads the "Load" line; false when it filled the buffer, so that what was
// read may not be all of it.
bool ReadLoadLine(std::string& line)
{
    char buffer[LOAD_LINE_BUFFER] = {};
    DWORD length = GetProfileStringA("windows", "Load", "", buffer, LOAD_LINE_BUFFER);
    if (length >= LOAD_LINE_BUFFER - 1)
        return false;
    line.assign(buffer, length);
    return true;
}

void TrimField(std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    first = text.find_first_not_of('"');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of('"') - first + 1);
}

// The views of the Run key a program may have been written to: the
// machine's own, and on 64-bit Windows the 32-bit view below WOW6432Node,
// where a 32-bit installer writes. The item names each as its key path.
struct CRunView {
    REGSAM view;
    std::string item;
};

std::vector<CRunView> RunViews(const CRemovalContext& context, const std::string& runKey)
{
    std::vector<CRunView> views = {{0, "HKLM\\" + runKey}};
    // Only a 64-bit Windows (every NT this program runs on) has the 32-bit
    // view; it mirrors SOFTWARE.
    const std::string software = "SOFTWARE\\";
    if (context.platform.IsNT() && runKey.size() > software.size() &&
        EqualNoCase(runKey.substr(0, software.size()), software))
        views.push_back({KEY_WOW64_32KEY, "HKLM\\SOFTWARE\\WOW6432Node\\" + runKey.substr(software.size())});
    return views;
}

// The command line a Run value holds (empty when it holds no text); the
// error of the query, ERROR_FILE_NOT_FOUND when the value is not there.
LONG RunValueText(HKEY key, const char* name, std::string& text)
{
    DWORD type = 0, size = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    text.clear();
    if (rc != ERROR_SUCCESS)
        return rc;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && size <= 64 * 1024) {
        std::vector<char> data(size + 1, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS)
            text = data.data();
    }
    return ERROR_SUCCESS;
}

int RemoveRunValue(CRemovalContext& context, const char* displayName, const char* fileName)
{
    const std::string runKey = context.texts.GetText(IDS_RUN_KEY);
    if (runKey.empty()) {
        context.Record(KIND, displayName, RESULT_REFUSED, "no Run key text");
        return 0;
    }
    const std::vector<CRunView> views = RunViews(context, runKey);
    // A start-up program of Windows' own, by the entry's names.
    const std::string named = SystemOwnedStartupRule(context.platform, displayName, fileName);
    if (!named.empty()) {
        context.Record(KIND, views.front().item + "\\" + displayName, RESULT_REFUSED, named.c_str());
        return 0;
    }
    int removed = 0;
    bool recorded = false;
    for (const CRunView& view : views) {
        const std::string item = view.item + "\\" + displayName;
        CRegKey key;
        LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, runKey.c_str(), 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE | view.view, key.Out());
        std::string command;
        if (rc == ERROR_SUCCESS)
            rc = RunValueText(key.Get(), displayName, command);
        if (rc == ERROR_FILE_NOT_FOUND)
            continue; // no such key or value in this view
        recorded = true;
        if (rc != ERROR_SUCCESS) {
            context.Record(KIND, item, RESULT_FAILED, "", static_cast<DWORD>(rc));
            continue;
        }
        // The program the value starts, whatever the entry calls it.
        const std::string rule = SystemOwnedStartupRule(context.platform, displayName, command.c_str());
        if (!rule.empty()) {
            context.Record(KIND, item, RESULT_REFUSED, rule.c_str());
            continue;
        }
        if (!SaveRunValue(context, item, runKey, view.view, displayName)) {
            context.Record(KIND, item, RESULT_REFUSED, "not saved to the backup");
            continue;
        }
        rc = RegDeleteValueA(key.Get(), displayName);
        if (rc == ERROR_SUCCESS) {
            context.Record(KIND, item, RESULT_REMOVED);
            removed = 1;
        } else {
            context.Record(KIND, item, rc == ERROR_FILE_NOT_FOUND ? RESULT_ABSENT : RESULT_FAILED, "",
                           rc == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(rc));
        }
    }
    // In none of the views: one outcome for the entry.
    if (!recorded)
        context.Record(KIND, views.front().item + "\\" + displayName, RESULT_ABSENT);
    return removed;
}

int RemoveFromLoadLine(CRemovalContext& context, const char* fileName)
{
    const std::string item = std::string("WIN.INI [windows] Load ") + fileName;
    const std::string named = SystemOwnedStartupRule(context.platform, nullptr, fileName);
    if (!named.empty()) {
        context.Record(KIND, item, RESULT_REFUSED, named.c_str());
        return 0;
    }
    FlushProfileCache();
    std::string line;
    if (!ReadLoadLine(line)) {
        context.Record(KIND, item, RESULT_REFUSED, "load line fills the buffer");
        return 0;
    }
    std::size_t pos = FindLoadProgram(line, fileName);
    if (pos == std::string::npos) {
        context.Record(KIND, item, RESULT_ABSENT);
        return 0;
    }
    // Cut from the line as it was read, so the other programs keep their
    // letters as they were.
    if (!SaveLoadWord(context, item, line, pos, fileName)) {
        context.Record(KIND, item, RESULT_REFUSED, "not saved to the backup");
        return 0;
    }
    const std::string rest = CutLoadProgram(line, pos, std::string(fileName).size());
    BOOL written = WriteProfileStringA("windows", "load", rest.c_str());
    DWORD error = written ? ERROR_SUCCESS : GetLastError();
    FlushProfileCache();
    if (!written) {
        context.Record(KIND, item, RESULT_FAILED, "", error);
        return 0;
    }
    context.Record(KIND, item, RESULT_REMOVED);
    return 1;
}

} // namespace

int RemoveLoadRunEntry(CRemovalContext& context, const char* displayName, const char* fileName)
{
    if (!displayName || !fileName)
        return 0;
    if (context.platform.IsWin32s())
        return RemoveFromLoadLine(context, fileName);
    return RemoveRunValue(context, displayName, fileName);
}

namespace {

// The value named displayName of one user's own Run key (the key of text
// 5001 in the user's hive), by the same rules as the machine's.
void RemoveUserRunValue(CRemovalContext& context, const CUserHive& user, const std::string& displayName,
                        const std::string& fileName)
{
    const std::string runKey = context.texts.GetText(IDS_RUN_KEY);
    if (runKey.empty())
        return;
    const std::string item = "HKCU\\" + runKey + "\\" + displayName;
    const std::string named = SystemOwnedStartupRule(context.platform, displayName.c_str(), fileName.c_str());
    CRegKey key;
    LONG rc = RegOpenKeyExA(user.root, runKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Out());
    std::string command;
    if (rc == ERROR_SUCCESS)
        rc = RunValueText(key.Get(), displayName.c_str(), command);
    if (rc == ERROR_FILE_NOT_FOUND) {
        context.Record(KIND, item, RESULT_ABSENT);
        return;
    }
    if (rc != ERROR_SUCCESS) {
        context.Record(KIND, item, RESULT_FAILED, "", static_cast<DWORD>(rc));
        return;
    }
    const std::string rule =
        named.empty() ? SystemOwnedStartupRule(context.platform, displayName.c_str(), command.c_str()) : named;
    if (!rule.empty()) {
        context.Record(KIND, item, RESULT_REFUSED, rule.c_str());
        return;
    }
    if (!SaveUserRunValue(context, item, key.Get(), runKey, displayName.c_str())) {
        context.Record(KIND, item, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    rc = RegDeleteValueA(key.Get(), displayName.c_str());
    if (rc == ERROR_SUCCESS)
        context.Record(KIND, item, RESULT_REMOVED);
    else
        context.Record(KIND, item, rc == ERROR_FILE_NOT_FOUND ? RESULT_ABSENT : RESULT_FAILED, "",
                       rc == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(rc));
}

} // namespace

void RemoveUsersRunValues(CRemovalContext& context, const std::string& displayName, const std::string& fileName)
{
    if (!context.platform.IsNT())
        return;
    for (CUserHive& user : PassUsers(context)) {
        if (!user.Reachable())
            continue;
        CRecordForUser recording(context, user);
        RemoveUserRunValue(context, user, displayName, fileName);
    }
}

void RemoveLoadRunEntries(CRemovalContext& context)
{
    if (!context.data)
        return;
    for (const std::string& entry : context.data->plan.DeleteLoadRun) {
        std::size_t comma = entry.find(',');
        if (comma == std::string::npos) {
            context.Record(KIND, entry, RESULT_REFUSED, "field empty");
            continue;
        }
        std::string displayName = entry.substr(0, comma);
        std::string fileName = entry.substr(comma + 1);
        // Emptiness counts after the quotes are gone: "",FILE names nothing.
        TrimField(displayName);
        TrimField(fileName);
        if (displayName.empty() || fileName.empty()) {
            context.Record(KIND, entry, RESULT_REFUSED, "field empty");
            continue;
        }
        RemoveLoadRunEntry(context, displayName.c_str(), fileName.c_str());
        RemoveUsersRunValues(context, displayName, fileName);
    }
}

int AddToLoadLine(const char* command)
{
    if (!command || command[0] == '\0')
        return 0;
    std::string line;
    if (!ReadLoadLine(line))
        return 0;
    if (LoadLineHolds(line, command))
        return 1;
    return WriteProfileStringA("windows", "Load", AppendToLoadLine(line, command).c_str()) ? 1 : 0;
}
