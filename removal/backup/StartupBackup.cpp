// The backup and restore of start-up entries. A Run value comes back with
// RegSetValueExW in its own view with the type and bytes it had; a word of
// the Load line goes back to its place, or the whole line as it was when the
// line is what the cut left.
#include "removal/backup/StartupBackup.h"

#include "env/Handles.h"
#include "removal/IniText.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/WideText.h"

namespace {

constexpr const char* KIND = "load-run";
constexpr DWORD LOAD_LINE_BUFFER = 256;

CRestoreResult Outcome(int outcome, const char* detail, DWORD error = 0)
{
    return RestoreResultOf(outcome, detail, error);
}

// The value's type and bytes; false with the error when it cannot be read.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::string& data)
{
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    data.assign(size, '\0');
    if (rc == ERROR_SUCCESS && size)
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    data.resize(rc == ERROR_SUCCESS ? size : 0);
    return rc;
}

std::string LoadLine()
{
    char buffer[LOAD_LINE_BUFFER] = {};
    WriteProfileStringA(nullptr, nullptr, nullptr);
    DWORD length = GetProfileStringA("windows", "Load", "", buffer, LOAD_LINE_BUFFER);
    return std::string(buffer, length);
}

CRestoreResult RestoreRunValue(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    const std::wstring runKey = WideFromUtf8(fields.value("subKey", std::string()));
    const std::wstring name = WideFromUtf8(fields.value("value", std::string()));
    const REGSAM view = fields.value("view", 0u);
    std::string data;
    if (!request.backup.ReadData(request.item, "value.bin", data))
        return Outcome(RESTORE_FAILED, "data file not read");
    const DWORD type = fields.value("type", static_cast<DWORD>(REG_SZ));
    static const COSVersion platform;
    const std::wstring command(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    const std::string rule = SystemOwnedStartupRule(platform, AnsiFromWide(name).c_str(),
                                                    AnsiFromWide(command.c_str()).c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule.c_str());
    // A user's Run value goes back to HKEY_CURRENT_USER, which stands for
    // that user's hive while it is restored.
    const HKEY root = fields.value("root", std::string()) == "HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    CRegKey key;
    LONG rc = RegCreateKeyExW(root, runKey.c_str(), 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | view, nullptr, key.Out(), nullptr);
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "Run key not opened", static_cast<DWORD>(rc));
    DWORD presentType = 0;
    std::string present;
    if (ReadValue(key.Get(), name, presentType, present) == ERROR_SUCCESS) {
        if (presentType == type && present == data)
            return Outcome(RESTORE_ALREADY_PRESENT, "");
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would replace the present value");
        if (!request.replaced)
            return Outcome(RESTORE_FAILED, "what is present not saved");
        CBackupItem& replaced = request.replaced->BeginItem(KIND, request.item.identity);
        replaced.fields = fields;
        replaced.fields["type"] = presentType;
        if (!request.replaced->AddData(replaced, "value.bin", present) || !request.replaced->CommitItem(replaced)) {
            request.replaced->AbandonItem(replaced);
            return Outcome(RESTORE_FAILED, "what is present not saved");
        }
    } else if (request.whatIf) {
        return Outcome(RESTORE_RESTORED, "would be restored");
    }
    rc = RegSetValueExW(key.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
    if (rc != ERROR_SUCCESS)
        return Outcome(RESTORE_FAILED, "", static_cast<DWORD>(rc));
    if (ReadValue(key.Get(), name, presentType, present) != ERROR_SUCCESS || presentType != type || present != data)
        return Outcome(RESTORE_FAILED, "read back differs");
    return Outcome(RESTORE_RESTORED, "");
}

CRestoreResult RestoreLoadWord(CRestoreRequest& request)
{
    const nlohmann::json& fields = request.item.fields;
    const std::string word = AnsiFromWide(WideFromUtf8(fields.value("word", std::string())));
    const std::string saved = AnsiFromWide(WideFromUtf8(fields.value("loadLine", std::string())));
    const std::size_t pos = fields.value("position", 0u);
    static const COSVersion platform;
    const std::string rule = SystemOwnedStartupRule(platform, nullptr, word.c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule.c_str());
    const std::string line = LoadLine();
    if (FindLoadProgram(line, word.c_str()) != std::string::npos)
        return Outcome(RESTORE_ALREADY_PRESENT, "");
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would be restored");
    std::string restored;
    if (pos <= saved.size() && CutLoadProgram(saved, pos, word.size()) == line) {
        restored = saved; // the line is as the cut left it
    } else if (pos < line.size()) {
        restored = line.substr(0, pos) + word + " " + line.substr(pos);
    } else {
        restored = AppendToLoadLine(line, word.c_str());
    }
    if (!WriteProfileStringA("windows", "load", restored.c_str()))
        return Outcome(RESTORE_FAILED, "", GetLastError());
    if (FindLoadProgram(LoadLine(), word.c_str()) == std::string::npos)
        return Outcome(RESTORE_FAILED, "read back differs");
    return Outcome(RESTORE_RESTORED, "");
}

} // namespace

bool SaveRunValue(CRemovalContext& context, const std::string& item, const std::string& runKey, REGSAM view,
                  const char* name)
{
    if (!context.backup)
        return true;
    CRegKey key;
    const std::wstring wideName = WideFromAnsi(name);
    DWORD type = 0;
    std::string data;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideFromAnsi(runKey).c_str(), 0, KEY_QUERY_VALUE | view, key.Out()) !=
            ERROR_SUCCESS ||
        ReadValue(key.Get(), wideName, type, data) != ERROR_SUCCESS)
        return true; // not there: the removal says so
    CBackupItem& saved = context.backup->BeginItem(KIND, item);
    saved.fields["form"] = "run";
    saved.fields["subKey"] = Utf8FromAnsi(runKey);
    saved.fields["view"] = static_cast<DWORD>(view);
    saved.fields["value"] = Utf8FromWide(wideName);
    saved.fields["type"] = type;
    if (!context.backup->AddData(saved, "value.bin", data) || !context.backup->CommitItem(saved)) {
        context.backup->AbandonItem(saved);
        return false;
    }
    return true;
}

bool SaveUserRunValue(CRemovalContext& context, const std::string& item, HKEY key, const std::string& runKey,
                      const char* name)
{
    if (!context.backup)
        return true;
    const std::wstring wideName = WideFromAnsi(name);
    DWORD type = 0;
    std::string data;
    if (ReadValue(key, wideName, type, data) != ERROR_SUCCESS)
        return true; // not there: the removal says so
    CBackupItem& saved = context.backup->BeginItem(KIND, item);
    saved.fields["form"] = "run";
    saved.fields["root"] = "HKCU";
    saved.fields["subKey"] = Utf8FromAnsi(runKey);
    saved.fields["view"] = 0u;
    saved.fields["value"] = Utf8FromWide(wideName);
    saved.fields["type"] = type;
    if (!context.backup->AddData(saved, "value.bin", data) || !context.backup->CommitItem(saved)) {
        context.backup->AbandonItem(saved);
        return false;
    }
    return true;
}

bool SaveLoadWord(CRemovalContext& context, const std::string& item, const std::string& line, std::size_t pos,
                  const char* word)
{
    if (!context.backup)
        return true;
    CBackupItem& saved = context.backup->BeginItem(KIND, item);
    saved.fields["form"] = "load";
    saved.fields["word"] = Utf8FromAnsi(word);
    saved.fields["loadLine"] = Utf8FromAnsi(line);
    saved.fields["position"] = pos;
    if (!context.backup->AddData(saved, "line.txt", line) || !context.backup->CommitItem(saved)) {
        context.backup->AbandonItem(saved);
        return false;
    }
    return true;
}

CRestoreResult RestoreStartupEntry(CRestoreRequest& request)
{
    return request.item.fields.value("form", std::string()) == "load" ? RestoreLoadWord(request)
                                                                       : RestoreRunValue(request);
}
