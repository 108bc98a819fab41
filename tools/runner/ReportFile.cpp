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
// without sharing it for deletion makes a rename over it fail until it closes
// the file. Such a read takes a moment, so the change is tried again, for at
// most the patience given.
constexpr DWORD READER_RETRY_MS = 10;
// Larger than any report of this program: a file that size is something else.
constexpr DWORD LARGEST_REPORT = 64u * 1024 * 1024;

bool IsHeldByReader(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Tries the change until it succeeds, fails otherwise than by a reader, or
// the patience is used up; adds the time waited to spent.
template <typename Change>
bool PatientWithReaders(const Change& change, DWORD patienceMs, unsigned long& spent)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (change())
            break;
        const DWORD error = GetLastError();
        if (!IsHeldByReader(error) || GetTickCount() - start >= patienceMs) {
            spent += GetTickCount() - start;
            SetLastError(error);
            return false;
        }
        Sleep(READER_RETRY_MS);
    }
    spent += GetTickCount() - start;
    return true;
}

std::string WithError(const std::string& text, DWORD error)
{
    return text + " (error " + std::to_string(error) + ": " + SystemMessageAnsi(error) + ")";
}

// What is at the path, opened as itself (a link or junction is not
// followed): nothing, or an earlier report of this program, may be
// replaced; anything else is refused.
std::string CheckWhatIsThere(const std::string& path, unsigned long& spent)
{
    CFileHandle existing;
    const bool opened = PatientWithReaders(
        [&] {
            *existing.Out() = CreateFileA(path.c_str(), GENERIC_READ | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr);
            return existing.IsOpen();
        },
        CReportFile::LAST_PATIENCE_MS, spent);
    if (!opened) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        return WithError("the report " + path + " cannot be opened", error);
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(existing.Get(), &information))
        return WithError("the report " + path + " cannot be examined", GetLastError());
    if (IsLinkOrFolder(SeamReportAttributes(path, information.dwFileAttributes)))
        return "the report " + path + " is a folder, a link or a junction; it is not followed";
    const std::string notReport = "the file " + path +
                                  " is not a report of drvuninstc; it is left as it is (name a new file or "
                                  "delete it first)";
    if (information.nFileSizeHigh != 0 || information.nFileSizeLow > LARGEST_REPORT)
        return notReport;
    std::string text(information.nFileSizeLow, '\0');
    DWORD read = 0;
    if (!text.empty() && (!ReadFile(existing.Get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) ||
                          read != text.size()))
        return WithError("the report " + path + " cannot be read", GetLastError());
    return IsRunnerReport(text) ? std::string() : notReport;
}

} // namespace

std::string BesideReportPath(const std::string& reportPath)
{
    return reportPath + ".last.json";
}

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
    unsigned long looked = 0;
    const std::string refused = CheckWhatIsThere(path, looked);
    if (!refused.empty())
        return refused;
    temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
    opened = true;
    // The first report replaces an earlier one at once, so that no earlier
    // run's report is read as this run's; a reader gets its own patience.
    unsigned long first = 0;
    if (!Replace(path, text, LAST_PATIENCE_MS, first))
        return WithError("the report " + path + " cannot be written", GetLastError());
    return {};
}

bool CReportFile::Replace(const std::string& target, const std::string& text, unsigned long patienceMs,
                          unsigned long& spent)
{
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
    const bool moved = whole && PatientWithReaders(
                                    [&] {
                                        return MoveFileExA(temporary.c_str(), target.c_str(),
                                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
                                    },
                                    patienceMs, spent);
    if (!moved) {
        const DWORD error = GetLastError();
        DeleteFileA(temporary.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

bool CReportFile::Update(const std::string& text)
{
    if (ToOutput() || !opened)
        return ToOutput();
    const unsigned long left = patienceSpentMs < UPDATES_PATIENCE_MS ? UPDATES_PATIENCE_MS - patienceSpentMs : 0;
    return Replace(path, text, left < LAST_PATIENCE_MS ? left : LAST_PATIENCE_MS, patienceSpentMs);
}

bool CReportFile::Final(const std::string& text)
{
    if (!ToOutput()) {
        if (!opened)
            return false;
        unsigned long last = 0;
        if (Replace(path, text, LAST_PATIENCE_MS, last))
            return true;
        // The report's path is held: the last report goes beside it, where
        // only an earlier such file of this program is replaced.
        const std::string besidePath = BesideReportPath(path);
        if (!CheckWhatIsThere(besidePath, last).empty() || !Replace(besidePath, text, LAST_PATIENCE_MS, last))
            return false;
        beside = besidePath;
        return true;
    }
    if (writtenToOutput)
        return true;
    writtenToOutput = true;
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
}
