// The backup and restore of files and folders. A file is copied into the
// backup with its attributes, its three times and its security descriptor
// (owner, group, DACL); it comes back with CopyFileW from the copy, then
// SetFileTime, SetFileSecurityW and SetFileAttributesW, and is taken off the
// deletions that wait for the next start, so that a file restored after its
// deletion was deferred stays.
#include "removal/backup/FileBackup.h"

#include "removal/DeferredDeletion.h"

#include "env/Handles.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/WideText.h"

#include <shlobj.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* BYTES = "bytes";
constexpr const char* SECURITY = "security.bin";
constexpr SECURITY_INFORMATION FILE_SECURITY_PARTS =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
const wchar_t* const SESSION_MANAGER_KEY = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const PENDING_RENAMES = L"PendingFileRenameOperations";

unsigned long long FromFileTime(const FILETIME& time)
{
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTime(unsigned long long value)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

std::string SecurityOf(const std::wstring& path)
{
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), FILE_SECURITY_PARTS, nullptr, 0, &size);
    if (size == 0)
        return std::string();
    std::string descriptor(size, '\0');
    if (!GetFileSecurityW(path.c_str(), FILE_SECURITY_PARTS, &descriptor[0], size, &size))
        return std::string();
    descriptor.resize(size);
    return descriptor;
}

bool ApplySecurity(const std::wstring& path, std::string descriptor)
{
    if (descriptor.empty())
        return true;
    if (SetFileSecurityW(path.c_str(), FILE_SECURITY_PARTS, &descriptor[0]))
        return true;
    // Another owner needs a right the run may not hold: the list alone.
    return SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, &descriptor[0]) != FALSE;
}

// The whole file, read with every sharing allowed; false when it cannot be read.
bool ReadWhole(const std::wstring& path, std::string& bytes)
{
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsOpen())
        return false;
    bytes.clear();
    std::vector<char> buffer(1u << 16);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return false;
        if (read == 0)
            return true;
        bytes.append(buffer.data(), read);
    }
}

// A file's or folder's facts as the backup keeps them.
bool ReadFacts(const std::wstring& path, nlohmann::json& fields)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    fields["path"] = Utf8FromWide(path);
    fields["attributes"] = data.dwFileAttributes;
    fields["folder"] = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    fields["created"] = FromFileTime(data.ftCreationTime);
    fields["accessed"] = FromFileTime(data.ftLastAccessTime);
    fields["written"] = FromFileTime(data.ftLastWriteTime);
    fields["size"] = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// Saves what is at path into the store as an item of kind and identity.
// extraAttributes: attributes the removal took off the item before it came
// to save it (its read-only mark, cleared so that it can be deleted).
bool SaveInto(CBackupStore& store, const char* kind, const std::string& identity, const std::wstring& path,
              DWORD extraAttributes = 0)
{
    nlohmann::json fields;
    if (!ReadFacts(path, fields))
        return false;
    fields["attributes"] = fields["attributes"].get<DWORD>() | extraAttributes;
    CBackupItem& item = store.BeginItem(kind, identity);
    item.fields.update(fields); // beside the user the store gave it, if any
    const std::string security = SecurityOf(path);
    bool saved = security.empty() || store.AddData(item, SECURITY, security);
    if (saved && !fields["folder"].get<bool>())
        saved = store.AddFileCopy(item, BYTES, AnsiFromWide(path));
    if (!saved || !store.CommitItem(item)) {
        store.AbandonItem(item);
        return false;
    }
    return true;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    auto full = [](const std::wstring& path) {
        wchar_t buffer[MAX_PATH * 2];
        DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, buffer, nullptr);
        return length && length < MAX_PATH * 2 ? std::wstring(buffer, length) : path;
    };
    return lstrcmpiW(full(a).c_str(), full(b).c_str()) == 0;
}

// A pending renames entry names a path as "\??\C:\..." (or as written).
std::wstring WithoutNtPrefix(const std::wstring& name)
{
    std::wstring text = name;
    if (!text.empty() && text[0] == L'!')
        text.erase(0, 1);
    if (text.compare(0, 4, L"\\??\\") == 0)
        text.erase(0, 4);
    return text;
}

// Takes the path's deletions off PendingFileRenameOperations (a pair whose
// target is empty); with remove false only looks. True when one was there.
bool PendingRenamesHold(const std::wstring& path, bool remove)
{
    CRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SESSION_MANAGER_KEY, 0, KEY_QUERY_VALUE | (remove ? KEY_SET_VALUE : 0),
                      key.Out()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.Get(), PENDING_RENAMES, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size < 2)
        return false;
    std::vector<wchar_t> data(size / 2 + 1, L'\0');
    if (RegQueryValueExW(key.Get(), PENDING_RENAMES, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    // The texts one by one, empty targets included; the list's last NUL ends it.
    std::vector<std::wstring> texts;
    std::wstring current;
    for (std::size_t i = 0; i < size / 2; ++i) {
        if (data[i] == L'\0') {
            texts.push_back(current);
            current.clear();
        } else {
            current += data[i];
        }
    }
    std::wstring kept;
    bool found = false;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        if (texts[i].empty() && texts[i + 1].empty())
            break;
        if (texts[i + 1].empty() && SamePath(WithoutNtPrefix(texts[i]), path)) {
            found = true;
            continue;
        }
        kept += texts[i] + L'\0' + texts[i + 1] + L'\0';
    }
    if (!found || !remove)
        return found;
    if (kept.empty()) {
        RegDeleteValueW(key.Get(), PENDING_RENAMES);
    } else {
        kept += L'\0';
        RegSetValueExW(key.Get(), PENDING_RENAMES, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                       static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
    }
    return true;
}

std::string Trimmed(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// The "NUL=path" lines of WININIT.INI's [rename] section.
bool WininitHolds(const std::wstring& path, bool remove)
{
    wchar_t windows[MAX_PATH];
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH - 12)
        return false;
    std::wstring name = std::wstring(windows, length);
    if (name.back() != L'\\')
        name += L'\\';
    name += L"WININIT.INI";
    std::string text;
    if (!ReadWhole(name, text))
        return false;
    std::string kept;
    bool inRename = false, found = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        const std::string trimmed = Trimmed(line.substr(0, line.find_last_not_of("\r\n") + 1));
        if (!trimmed.empty() && trimmed[0] == '[') {
            inRename = lstrcmpiA(trimmed.c_str(), "[rename]") == 0;
        } else if (inRename) {
            std::size_t equals = trimmed.find('=');
            if (equals != std::string::npos && lstrcmpiA(Trimmed(trimmed.substr(0, equals)).c_str(), "NUL") == 0 &&
                SamePath(WideFromAnsi(Trimmed(trimmed.substr(equals + 1))), path)) {
                found = true;
                continue;
            }
        }
        kept += line;
    }
    if (!found || !remove)
        return found;
    CFileHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file.IsOpen() && WriteFile(file.Get(), kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr);
}

// The [RENAME] list of zwininit.ini beside the program (Win32s, NT 3).
bool ZwininitHolds(const std::wstring& path, bool remove)
{
    char module[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    if (length == 0 || length >= sizeof module)
        return false;
    std::string list(module, length);
    list.erase(list.find_last_of('\\') + 1);
    list += "zwininit.ini";
    if (GetFileAttributesA(list.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    const std::string key = AnsiFromWide(path);
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA("RENAME", key.c_str(), "", value, sizeof value, list.c_str());
    if (lstrcmpiA(value, "NUL") != 0)
        return false;
    if (remove)
        WritePrivateProfileStringA("RENAME", key.c_str(), nullptr, list.c_str());
    return true;
}

CRestoreResult Outcome(int outcome, const char* detail, DWORD error = 0)
{
    return RestoreResultOf(outcome, detail, error);
}

// Makes the folders above path that are not there.
void MakeParents(const std::wstring& path)
{
    for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

// The attributes a comparison looks at: the archive mark is the system's own
// (it sets it on every write).
DWORD Compared(DWORD attributes)
{
    return attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);
}

CRestoreResult RestoreFolder(CRestoreRequest& request, const std::wstring& path)
{
    const nlohmann::json& saved = request.item.fields;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Outcome(RESTORE_NEWER_PRESENT, "a file has its name");
        if (Compared(attributes) == Compared(saved.value("attributes", 0u)))
            return Outcome(RESTORE_ALREADY_PRESENT, "");
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "");
    }
    if (request.whatIf)
        return Outcome(RESTORE_RESTORED, "would be restored");
    MakeParents(path);
    if (attributes == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(path.c_str(), nullptr))
        return Outcome(RESTORE_FAILED, "", GetLastError());
    std::string security;
    if (request.backup.ReadData(request.item, SECURITY, security))
        ApplySecurity(path, security);
    SetFileAttributesW(path.c_str(), saved.value("attributes", 0u) & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    const DWORD after = GetFileAttributesW(path.c_str());
    if (after == INVALID_FILE_ATTRIBUTES || Compared(after) != Compared(saved.value("attributes", 0u)))
        return Outcome(RESTORE_FAILED, "read back differs");
    return Outcome(RESTORE_RESTORED, "");
}

// Whether the file at path holds what the backup holds, with its attributes.
bool SameFile(const std::wstring& path, const std::string& bytes, const nlohmann::json& saved, bool withTime)
{
    std::string present;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!ReadWhole(path, present) || present != bytes ||
        !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    if (Compared(data.dwFileAttributes) != Compared(saved.value("attributes", 0u)))
        return false;
    return !withTime || FromFileTime(data.ftLastWriteTime) == saved.value("written", 0ull);
}

CRestoreResult RestoreFile(CRestoreRequest& request, const std::wstring& path)
{
    const nlohmann::json& saved = request.item.fields;
    std::string bytes;
    if (!request.backup.ReadData(request.item, BYTES, bytes))
        return Outcome(RESTORE_FAILED, "data file not read");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return Outcome(RESTORE_NEWER_PRESENT, "a folder has its name");
        if (SameFile(path, bytes, saved, false)) {
            // Still there (its deletion was deferred): what is left to undo
            // is the deletion that waits for the next start.
            if (!IsPendingDeletion(path))
                return Outcome(RESTORE_ALREADY_PRESENT, "");
            if (request.whatIf)
                return Outcome(RESTORE_RESTORED, "would be taken off the deletions at the next start");
            TakeOffPendingDeletions(path);
            if (IsPendingDeletion(path))
                return Outcome(RESTORE_FAILED, "still on the deletions at the next start");
            return Outcome(RESTORE_RESTORED, "taken off the deletions at the next start");
        }
        // The removal clears a file's read-only mark before it deletes it: a
        // run stopped in between leaves the file as saved but for that mark,
        // which is the removal's own change and goes back.
        const DWORD savedAttributes = saved.value("attributes", 0u);
        nlohmann::json unmarked = saved;
        unmarked["attributes"] = savedAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if ((savedAttributes & FILE_ATTRIBUTE_READONLY) && SameFile(path, bytes, unmarked, false)) {
            if (request.whatIf)
                return Outcome(RESTORE_RESTORED, "its read-only mark would be put back");
            TakeOffPendingDeletions(path);
            if (!SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
                return Outcome(RESTORE_FAILED, "attributes not set", GetLastError());
            if (!SameFile(path, bytes, saved, false))
                return Outcome(RESTORE_FAILED, "read back differs");
            if (IsPendingDeletion(path))
                return Outcome(RESTORE_FAILED, "still on the deletions at the next start");
            return Outcome(RESTORE_RESTORED, "read-only mark put back");
        }
        if (!request.force)
            return Outcome(RESTORE_NEWER_PRESENT, "");
        if (request.whatIf)
            return Outcome(RESTORE_RESTORED, "would replace the present file");
        if (!request.replaced ||
            !SaveInto(*request.replaced, request.item.kind.c_str(), request.item.identity, path))
            return Outcome(RESTORE_FAILED, "what is present not saved");
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    } else if (request.whatIf) {
        return Outcome(RESTORE_RESTORED, "would be restored");
    }
    MakeParents(path);
    const std::wstring copy = WideFromAnsi(request.backup.DataPath(request.item, BYTES));
    if (!CopyFileW(copy.c_str(), path.c_str(), FALSE))
        return Outcome(RESTORE_FAILED, "not copied", GetLastError());
    {
        CFileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        const FILETIME created = ToFileTime(saved.value("created", 0ull));
        const FILETIME accessed = ToFileTime(saved.value("accessed", 0ull));
        const FILETIME written = ToFileTime(saved.value("written", 0ull));
        if (!file.IsOpen() || !SetFileTime(file.Get(), &created, &accessed, &written))
            return Outcome(RESTORE_FAILED, "times not set", GetLastError());
    }
    std::string security;
    if (request.backup.ReadData(request.item, SECURITY, security) && !ApplySecurity(path, security))
        return Outcome(RESTORE_FAILED, "security not set", GetLastError());
    const DWORD savedAttributes = saved.value("attributes", 0u);
    if (!SetFileAttributesW(path.c_str(), savedAttributes ? savedAttributes : FILE_ATTRIBUTE_NORMAL))
        return Outcome(RESTORE_FAILED, "attributes not set", GetLastError());
    TakeOffPendingDeletions(path);
    if (!SameFile(path, bytes, saved, true))
        return Outcome(RESTORE_FAILED, "read back differs");
    if (IsPendingDeletion(path))
        return Outcome(RESTORE_FAILED, "still on the deletions at the next start");
    return Outcome(RESTORE_RESTORED, "");
}

} // namespace

bool SaveFile(CRemovalContext& context, const char* path, const char* kind)
{
    if (!context.backup || !path)
        return true;
    const std::wstring wide = WideFromAnsi(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true; // nothing to keep: the removal says what it found
    return SaveInto(*context.backup, kind, path, wide,
                    ReadOnlyClearedByRemoval(path) ? FILE_ATTRIBUTE_READONLY : 0);
}

bool SaveFolder(CRemovalContext& context, const char* path, const char* kind)
{
    if (!context.backup || !path)
        return true;
    const std::wstring wide = WideFromAnsi(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return SaveInto(*context.backup, kind, path, wide);
}

bool SaveProgramGroup(CRemovalContext& context, const std::string& group)
{
    if (!context.backup)
        return true;
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, folder)) || folder[0] == '\0')
        return true; // no such folder: the removal says what it finds
    const std::wstring path = WideFromAnsi(std::string(folder) + "\\" + group);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    return SaveInto(*context.backup, "group", group, path);
}

bool TakeOffPendingDeletions(const std::wstring& path)
{
    bool found = PendingRenamesHold(path, true);
    found = WininitHolds(path, true) || found;
    found = ZwininitHolds(path, true) || found;
    return found;
}

bool IsPendingDeletion(const std::wstring& path)
{
    return PendingRenamesHold(path, false) || WininitHolds(path, false) || ZwininitHolds(path, false);
}

CRestoreResult RestoreFileItem(CRestoreRequest& request)
{
    // The path as saved; an item without it names its path as its identity.
    const std::wstring path = request.item.fields.contains("path")
                            ? WideFromUtf8(request.item.fields.value("path", std::string()))
                            : WideFromAnsi(request.item.identity);
    if (path.size() < 4 || path[1] != L':' || path[2] != L'\\')
        return Outcome(RESTORE_FAILED, "no full path in the backup");
    static const COSVersion platform;
    const std::string ansi = AnsiFromWide(path);
    const bool folder = request.item.fields.value("folder", false);
    const std::string rule = folder ? SystemOwnedFolderRule(ansi.c_str()) : SystemOwnedFileRule(platform, ansi.c_str());
    if (!rule.empty())
        return Outcome(RESTORE_REFUSED, rule.c_str());
    return folder ? RestoreFolder(request, path) : RestoreFile(request, path);
}
