// Small pieces the spooler's savers and restorers share.
#pragma once

#include "removal/backup/Backup.h"

#include "env/Handles.h"

#include <windows.h>

#include <string>

namespace spoolerbackup {

inline CRestoreResult Outcome(int outcome, const std::string& detail = "", DWORD error = 0)
{
    return RestoreResultOf(outcome, detail, error);
}

// A text field of an item ("" when it is missing or no text).
inline std::string FieldText(const nlohmann::json& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() && found->is_string() ? found->get<std::string>() : std::string();
}

inline unsigned long long FieldNumber(const nlohmann::json& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() && found->is_number_unsigned() ? found->get<unsigned long long>() : 0;
}

inline bool FieldFlag(const nlohmann::json& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() && found->is_boolean() && found->get<bool>();
}

// Commits an item begun, or drops it when any piece failed.
inline bool CommitOrAbandon(CBackupStore& store, CBackupItem& item, bool whole)
{
    if (whole && store.CommitItem(item))
        return true;
    store.AbandonItem(item);
    return false;
}

// A file's bytes (read, write and delete sharing); false when it does not read.
inline bool ReadFileBytes(const std::wstring& path, std::string& bytes)
{
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x40000000)
        return false;
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    return bytes.empty() ||
           (ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

// Whether the file at path holds the bytes of the item's data file.
inline bool FileHoldsData(const CRestoreRequest& request, const std::string& dataName, const std::wstring& path)
{
    std::string saved, present;
    return request.backup.ReadData(request.item, dataName, saved) && ReadFileBytes(path, present) &&
           saved == present;
}

// Copies the item's data file to path (an existing file is not replaced
// unless replace); false with the error.
inline bool PutDataFile(const CRestoreRequest& request, const std::string& dataName, const std::wstring& path,
                        bool replace, DWORD& error)
{
    const std::string source = request.backup.DataPath(request.item, dataName);
    const int length = MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, source.c_str(), -1, &wide[0], length);
    if (!CopyFileW(wide.c_str(), path.c_str(), replace ? FALSE : TRUE)) {
        error = GetLastError();
        return false;
    }
    // The copy takes the backup's access list and times otherwise.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return true;
}

// A file's last write time as one number (0 when it does not read).
inline unsigned long long FileWriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

inline bool SetFileWriteTime(const std::wstring& path, unsigned long long time)
{
    if (time == 0)
        return true;
    CFileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    FILETIME written = {static_cast<DWORD>(time & 0xFFFFFFFF), static_cast<DWORD>(time >> 32)};
    return SetFileTime(file.Get(), nullptr, nullptr, &written) != 0;
}

} // namespace spoolerbackup
