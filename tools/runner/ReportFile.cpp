#include "ReportFile.h"

#include "env/Handles.h"
#include "RunReport.h"
#include "RunnerSeam.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

bool IsLinkOrFolder(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// A reader of the report (a fleet tool polling it, an editor) that opened it
// without sharing it for deletion makes a rename over it, or its deletion,
// fail until it closes the file. Such a read takes a moment, so the change is
// tried again for a while; a reader that holds the file longer costs this
// one change only (a later update tries again).
constexpr DWORD READER_PATIENCE_MS = 2000;
constexpr DWORD READER_RETRY_MS = 10;

bool IsHeldByReader(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

template <typename Change>
bool PatientWithReaders(const Change& change)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (change())
            return true;
        const DWORD error = GetLastError();
        if (!IsHeldByReader(error) || GetTickCount() - start >= READER_PATIENCE_MS) {
            SetLastError(error);
            return false;
        }
        Sleep(READER_RETRY_MS);
    }
}

bool ReplaceReport(const std::string& from, const std::string& to)
{
    return PatientWithReaders([&] {
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

std::string WithError(const std::string& text, DWORD error)
{
    return text + " (error " + std::to_string(error) + ": " + SystemMessage(error) + ")";
}

// Removes what an earlier run left at the path; refuses a link, a junction
// or a folder, which is opened as itself and not as what it points to.
std::string RemoveEarlierReport(const std::string& path)
{
    CFileHandle existing(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing.IsOpen()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        return WithError("the report " + path + " cannot be opened", error);
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(existing.Get(), &information))
        return WithError("the report " + path + " cannot be examined", GetLastError());
    existing.Close();
    if (IsLinkOrFolder(SeamReportAttributes(path, information.dwFileAttributes)))
        return "the report " + path + " is a folder, a link or a junction; it is not followed";
    if (!PatientWithReaders([&] { return DeleteFileA(path.c_str()) != 0; }))
        return WithError("the earlier report " + path + " cannot be removed", GetLastError());
    return {};
}

} // namespace

CReportFile::CReportFile(const std::string& path) : path(path)
{
}

std::string CReportFile::Open(const std::string& text)
{
    if (ToOutput())
        return {};
    char full[MAX_PATH];
    char* name = nullptr;
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, &name);
    if (length == 0 || length >= sizeof full || !name || !*name)
        return "the report " + path + " names no file";
    path = full;
    const std::string folder(full, name);
    const DWORD attributes = SeamReportAttributes(folder, GetFileAttributesA(folder.c_str()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return WithError("the report's folder " + folder + " does not exist", GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "the report's folder " + folder + " is not a folder";
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "the report's folder " + folder + " is a link or a junction; it is not followed";
    const std::string refused = RemoveEarlierReport(path);
    if (!refused.empty())
        return refused;
    temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
    opened = true;
    if (!Update(text))
        return WithError("the report's folder " + folder + " cannot be written", GetLastError());
    return {};
}

bool CReportFile::Update(const std::string& text)
{
    if (ToOutput() || !opened)
        return ToOutput();
    // A new file only: whatever sits at the temporary name (left by a run
    // that was stopped) is removed, never opened or followed.
    DeleteFileA(temporary.c_str());
    CFileHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                                 nullptr) &&
                       written == text.size() && FlushFileBuffers(file.Get());
    file.Close();
    // A rename replaces what is at the report's path, a link included,
    // instead of writing through it.
    if (!whole || !ReplaceReport(temporary, path)) {
        const DWORD error = GetLastError();
        DeleteFileA(temporary.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

bool CReportFile::Final(const std::string& text)
{
    if (!ToOutput())
        return Update(text);
    if (writtenToOutput)
        return true;
    writtenToOutput = true;
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
}
