// Deleting a file now or at the next start of Windows.
#include "removal/DeferredDeletion.h"

#include "env/BenchTrace.h"
#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/FileBackup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Errors that say the file exists but cannot go now: it is open or refused.
bool IsInUseError(DWORD error)
{
    // Access denied is also what DeleteFileA reports for a directory or a read-only file, so this
    // answer alone does not prove the file is open; DeleteOrDefer pairs it with IsExistingFile.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

bool IsExistingFile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program's own folder with a trailing backslash; false when unknown.
bool ProgramFolder(char* folder, std::size_t size)
{
    char module[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    // A return equal to the buffer size means the path was cut off, and a cut path would yield a
    // wrong folder.
    if (length == 0 || length >= sizeof module)
        return false;
    char drive[TEXT_SIZE], dir[TEXT_SIZE];
    SplitPath(module, drive, dir, nullptr, nullptr);
    // Using >= keeps one byte for the terminator.
    if (dir[0] == '\0' || std::strlen(drive) + std::strlen(dir) >= size)
        return false;
    JoinPath(folder, drive, dir, nullptr, nullptr);
    return true;
}

// Whether the last section header of an INI text is [RENAME] (any case).
// A header is a line whose first non-blank character is "[".
bool LastSectionIsRename(const std::string& text)
{
    // Each later header overwrites this one, so "[rename]", an entry and then "[Other]" leaves
    // "[Other]" and the answer is false. Text without a header leaves it empty, which is false
    // too.
    std::string last;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        std::size_t p = lineStart;
        while (p < lineEnd && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p < lineEnd && text[p] == '[') {
            // The search may run past this line, hence the check against lineEnd. A header with no
            // "]" on its own line counts as an unnamed section, so the caller adds a fresh
            // [RENAME].
            std::size_t close = text.find(']', p);
            last = close != std::string::npos && close < lineEnd ? text.substr(p, close - p + 1)
                                                                  : std::string();
        }
        lineStart = lineEnd + 1;
    }
    return EqualNoCase(last.c_str(), "[RENAME]");
}

bool WriteAll(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    // A short write counts as failure even when WriteFile itself succeeds.
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// A file's identity on its volume (serial number and file index), "" when
// the file cannot be opened to ask.
std::string FileIdentity(const char* path)
{
    CFileHandle file(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file.IsOpen() || !GetFileInformationByHandle(file.Get(), &info))
        return std::string();
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

// The files whose read-only attribute this process cleared, by identity.
std::vector<std::string>& ReadOnlyCleared()
{
    static std::vector<std::string> identities;
    return identities;
}

} // namespace

void ClearReadOnlyAttribute(const char* path)
{
    if (!path || path[0] == '\0' || std::strlen(path) >= MAX_PATH)
        return;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return;
    const std::string identity = FileIdentity(path);
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (SetFileAttributesA(path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL) && !identity.empty())
        ReadOnlyCleared().push_back(identity);
}

bool ReadOnlyClearedByRemoval(const char* path)
{
    if (!path || ReadOnlyCleared().empty())
        return false;
    const std::string identity = FileIdentity(path);
    const std::vector<std::string>& cleared = ReadOnlyCleared();
    return !identity.empty() && std::find(cleared.begin(), cleared.end(), identity) != cleared.end();
}

// Gives only the text for the record. Its cases must stay grouped like the switch in
// DeleteOrDefer, or the record names a mechanism that was not used.
const char* DeferralMechanism(int platformKind)
{
    switch (platformKind) {
    case OS_WIN32S:
    case OS_NT3:
        return "zwininit";
    case OS_WIN95:
    case OS_WIN98:
    case OS_WINME:
        return "WININIT.INI";
    default:
        return "MoveFileEx";
    }
}

CDeletionProfile DeletionProfile;

int DeleteOrDefer(CRemovalContext& context, const char* path, const char* kind)
{
    if (!path || path[0] == '\0' || std::strlen(path) >= MAX_PATH) {
        context.Record(kind, path ? path : "", RESULT_REFUSED, "path does not fit");
        return DELETE_FAILED;
    }
    // Windows' own file is neither deleted nor scheduled: at the next start
    // the system would delete it with rights the administrator did not have.
    CBenchPart rulePart(DeletionProfile.rule);
    const std::string rule = SystemOwnedFileRule(context.platform, path);
    rulePart.End();
    if (!rule.empty()) {
        context.Record(kind, path, RESULT_REFUSED, rule.c_str());
        return DELETE_FAILED;
    }
    // Kept in the backup before it is deleted or scheduled.
    if (!SaveFile(context, path, kind)) {
        context.Record(kind, path, RESULT_REFUSED, "not saved to the backup");
        return DELETE_FAILED;
    }
    CBenchPart deletionPart(DeletionProfile.deletion);
    if (DeleteFileA(path)) {
        context.Record(kind, path, RESULT_REMOVED);
        return DELETE_DONE;
    }
    DWORD error = GetLastError();
    if (error < 4) {
        context.Record(kind, path, RESULT_ABSENT);
        return DELETE_DONE;
    }
    if (!IsInUseError(error) || !IsExistingFile(path)) {
        context.Record(kind, path, RESULT_FAILED, "", error);
        return DELETE_FAILED;
    }

    int platformKind = context.platform.GetKind();
    const char* mechanism = DeferralMechanism(platformKind);
    int scheduled = 0;
    switch (platformKind) {
    case OS_WIN32S:
    case OS_NT3:
        scheduled = DeferThroughZwininit(path);
        break;
    case OS_WIN95:
    case OS_WIN98:
    case OS_WINME:
        scheduled = DeferThroughWininit(path);
        break;
    default:
        scheduled = MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 1 : 0;
        break;
    }
    std::string detail = mechanism;
    if (!scheduled)
        detail += " (not written)";
    context.Record(kind, path, RESULT_DEFERRED, detail.c_str(), error);
    return DELETE_DEFERRED;
}

int DeferThroughZwininit(const char* path)
{
    char folder[MAX_PATH];
    if (!ProgramFolder(folder, sizeof folder))
        return 0;
    std::string program = std::string(folder) + "zwininit.exe";
    std::string list = std::string(folder) + "zwininit.ini";
    // Both names have the same length, so one check covers the program too.
    if (list.size() >= MAX_PATH)
        return 0;
    // Opened only to prove that the helper is there; without it no entry is written.
    CFileHandle exe(CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!exe.IsOpen())
        return 0;
    exe.Close();
    // The path is the key here, so scheduling the same file twice rewrites one entry instead of
    // adding another.
    return WritePrivateProfileStringA("RENAME", path, "NUL", list.c_str()) ? 1 : 0;
}

// Here every entry has the key NUL, and the profile API would replace the previous one, so the
// line is appended to the file by hand.
int DeferThroughWininit(const char* path)
{
    char windows[MAX_PATH];
    UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows || !AddBackslash(windows, sizeof windows))
        return 0;
    std::string name = std::string(windows) + "WININIT.INI";
    if (name.size() >= MAX_PATH)
        return 0;

    CFileHandle file(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return 0;

    // What the file holds decides what goes before the new line: CR LF when
    // the file does not end with one, a header when its last section is
    // another one (or it has none).
    std::string text;
    DWORD size = GetFileSize(file.Get(), nullptr);
    if (size != INVALID_FILE_SIZE && size > 0) {
        text.resize(size);
        DWORD read = 0;
        // An incomplete read stops before anything is written, since the ending and last section
        // would be judged from partial text.
        if (!ReadFile(file.Get(), &text[0], size, &read, nullptr) || read != size)
            return 0;
    }
    std::string addition;
    // A file ending in "[RENAME]\r\nNUL=C:\a.dll" gets "\r\nNUL=C:\b.dll\r\n"; an empty one gets
    // the header and the entry, with no leading line break.
    if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0))
        addition += "\r\n";
    if (!LastSectionIsRename(text))
        addition += "[RENAME]\r\n";
    addition += "NUL=";
    addition += path;
    addition += "\r\n";

    // INVALID_SET_FILE_POINTER can also be a valid low half of a position, so only the last error
    // tells a failure.
    if (SetFilePointer(file.Get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return 0;
    return WriteAll(file.Get(), addition) ? 1 : 0;
}
