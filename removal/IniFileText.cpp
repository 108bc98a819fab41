// Reading an INI file for an edit and putting the edited text in its place.
#include "removal/IniFileText.h"

#include "env/Handles.h"
#include "env/PathRecord.h"

#include <cstring>
#include <vector>

namespace {

// INI files are small; a larger file is not one of them.
constexpr DWORD MAX_INI_SIZE = 16 * 1024 * 1024;

// The attributes SetFileAttributesA can give a file.
constexpr DWORD SETTABLE_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsFile(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void SetAttributes(const char* path, DWORD attributes)
{
    attributes &= SETTABLE_ATTRIBUTES;
    SetFileAttributesA(path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

// The UTF-16 text in the ANSI code page; false when a character has no
// exact form there (a best fit or the default character would change it).
bool ToAnsi(const std::wstring& wide, std::string& ansi)
{
    ansi.clear();
    if (wide.empty())
        return true;
    const int count = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count, nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return false;
    ansi.resize(size);
    lossy = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), count, &ansi[0], size, nullptr, &lossy) ==
               size &&
           !lossy;
}

// The position in wide of the start of line number n (0 first), or its size.
std::size_t WideLineStart(const std::wstring& wide, std::size_t n)
{
    std::size_t at = 0;
    for (; n > 0 && at < wide.size(); --n) {
        const std::size_t feed = wide.find(L'\n', at);
        if (feed == std::wstring::npos)
            return wide.size();
        at = feed + 1;
    }
    return at;
}

// The UTF-8 text as UTF-16; false when it is not valid UTF-8.
bool FromUtf8(const std::string& bytes, std::size_t from, std::wstring& wide)
{
    wide.clear();
    if (bytes.size() <= from)
        return true;
    const int count = static_cast<int>(bytes.size() - from);
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + from, count, nullptr, 0);
    if (size <= 0)
        return false;
    wide.resize(size);
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + from, count, &wide[0], size) == size;
}

std::string ToUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return "";
    const int count = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return "";
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

// The bytes of the file in its own encoding.
std::string Encoded(const CIniFileText& file)
{
    if (file.utf8)
        return "\xEF\xBB\xBF" + ToUtf8(file.wide);
    if (!file.utf16)
        return file.text;
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : file.wide) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

bool WriteTemporary(const char* temporary, const std::string& bytes, DWORD& error)
{
    CFileHandle file(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD count = 0;
    const bool written =
        file.IsOpen() &&
        (bytes.empty() ||
         (WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
          count == bytes.size())) &&
        FlushFileBuffers(file.Get());
    if (!written)
        error = GetLastError();
    return written;
}

typedef BOOL(WINAPI* ReplaceFileFunction)(LPCSTR, LPCSTR, LPCSTR, DWORD, LPVOID, LPVOID);

// ReplaceFileA of this system (Windows 2000 and later), or nullptr.
ReplaceFileFunction SystemReplaceFile()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<ReplaceFileFunction>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "ReplaceFileA")))
                  : nullptr;
}

} // namespace

bool ReadIniFileText(const char* path, CIniFileText& file, DWORD& error, const char*& refusal)
{
    file = CIniFileText();
    refusal = nullptr;
    std::string bytes;
    {
        CFileHandle handle(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.IsOpen()) {
            error = GetLastError();
            return false;
        }
        const DWORD size = GetFileSize(handle.Get(), nullptr);
        if (size == INVALID_FILE_SIZE || size > MAX_INI_SIZE) {
            error = size == INVALID_FILE_SIZE ? GetLastError() : ERROR_FILE_TOO_LARGE;
            return false;
        }
        bytes.resize(size);
        DWORD read = 0;
        if (size > 0 && (!ReadFile(handle.Get(), &bytes[0], size, &read, nullptr) || read != size)) {
            error = GetLastError();
            return false;
        }
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        refusal = "UTF-16 text in big-endian order";
        return false;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // UTF-8 after its byte-order mark: edited as the UTF-16 text is.
        file.utf8 = true;
        if (!FromUtf8(bytes, 3, file.wide)) {
            refusal = "UTF-8 text that is not valid UTF-8";
            return false;
        }
        if (!ToAnsi(file.wide, file.text)) {
            refusal = "UTF-8 text beyond the ANSI code page";
            return false;
        }
        return true;
    }
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
        file.text.swap(bytes);
        return true;
    }
    // UTF-16 little-endian after its byte-order mark: the keys are matched in
    // its ANSI form, and the lines cut out of both.
    if (bytes.size() % 2 != 0) {
        refusal = "UTF-16 text of an odd length";
        return false;
    }
    file.utf16 = true;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        file.wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (!ToAnsi(file.wide, file.text)) {
        refusal = "UTF-16 text beyond the ANSI code page";
        return false;
    }
    return true;
}

void CutIniLine(CIniFileText& file, const CIniLine& line)
{
    if (file.utf16 || file.utf8) {
        // A line feed is one byte in the ANSI form and one character in the
        // wide text (no trail byte is 0x0A): the same line by its number.
        std::size_t number = 0;
        for (std::size_t i = 0; i < line.lineStart && i < file.text.size(); ++i)
            number += file.text[i] == '\n' ? 1 : 0;
        const std::size_t start = WideLineStart(file.wide, number);
        const std::size_t end = WideLineStart(file.wide, number + 1);
        file.wide.erase(start, end - start);
    }
    file.text = WithoutLine(file.text, line);
}

bool ReplaceIniFileText(const char* path, const CIniFileText& file, DWORD& error)
{
    char drive[TEXT_SIZE], dir[TEXT_SIZE], folder[TEXT_SIZE];
    SplitPath(path, drive, dir, nullptr, nullptr);
    if (dir[0] == '\0' || std::strlen(drive) + std::strlen(dir) >= MAX_PATH - 14) {
        error = ERROR_BUFFER_OVERFLOW;
        return false;
    }
    JoinPath(folder, drive, dir, nullptr, nullptr);
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(folder, "ini", 0, temporary)) {
        error = GetLastError();
        return false;
    }
    if (!WriteTemporary(temporary, Encoded(file), error)) {
        DeleteFileA(temporary);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path);

    if (ReplaceFileFunction replaceFile = SystemReplaceFile()) {
        if (replaceFile(path, temporary, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            // Windows kept the attributes; a system that did not gets them back.
            if (IsFile(attributes) && (GetFileAttributesA(path) & SETTABLE_ATTRIBUTES) !=
                                          (attributes & SETTABLE_ATTRIBUTES))
                SetAttributes(path, attributes);
            return true;
        }
        error = GetLastError();
        if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && IsFile(GetFileAttributesA(path))) {
            // The file is still in its place as it was.
            DeleteFileA(temporary);
            return false;
        }
        // The file has left its place and its text is in the temporary file
        // alone: that takes the place, or stays where it is.
        if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            if (IsFile(attributes))
                SetAttributes(path, attributes);
            return true;
        }
        error = GetLastError();
        return false;
    }

    if (MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (IsFile(attributes))
            SetAttributes(path, attributes);
        return true;
    }
    error = GetLastError();
    DeleteFileA(temporary);
    return false;
}

CIniAttributesKept::CIniAttributesKept(const char* p) : path(p ? p : ""), attributes(INVALID_FILE_ATTRIBUTES)
{
    if (path.empty())
        return;
    attributes = GetFileAttributesA(path.c_str());
    if (IsFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY))
        SetAttributes(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

CIniAttributesKept::~CIniAttributesKept()
{
    if (!IsFile(attributes))
        return;
    const DWORD now = GetFileAttributesA(path.c_str());
    if (IsFile(now) && (now & SETTABLE_ATTRIBUTES) != (attributes & SETTABLE_ATTRIBUTES))
        SetAttributes(path.c_str(), attributes);
}
