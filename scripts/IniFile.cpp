// CIni: the file side. Load reads the whole file with one read and parses it
// in that buffer; Save writes the store back; a store marked modified saves
// itself when destroyed (nothing in this program marks one, so scripts are
// never rewritten).
#include "scripts/Ini.h"
#include "env/Handles.h"

#include "scripts/TextUtil.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace {

// Owns a file handle for one Load or Save.
// Owns the read buffer.
struct CTextBuffer {
    explicit CTextBuffer(std::size_t size) : bytes(new (std::nothrow) char[size]) {}
    ~CTextBuffer() { delete[] bytes; }
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;
    char* bytes;
};

} // namespace

CIni::~CIni()
{
    if (modified)
        Save(fileName.c_str());
}

int CIni::Load(const char* path)
{
    if (!sections.empty())
        return 0;
    // A path that does not fit a text field would name another file.
    if (!path || std::strlen(path) >= TEXT_SIZE)
        return 0;
    fileName = path;

    CFileHandle file(CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return 0;

    LARGE_INTEGER fileSize;
    // One ReadFile reads at most a DWORD of bytes; the buffer adds three.
    if (!GetFileSizeEx(file.Get(), &fileSize) || fileSize.QuadPart <= 0 ||
        fileSize.QuadPart > static_cast<LONGLONG>(MAXDWORD - 3))
        return 0;
    const DWORD size = static_cast<DWORD>(fileSize.QuadPart);

    CTextBuffer buffer(static_cast<std::size_t>(size) + 3);
    if (!buffer.bytes)
        return 0;
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer.bytes, size, &read, nullptr))
        return 0;
    file.Close();
    if (read == 0)
        return 0;

    FindNulByte(buffer.bytes, read);
    // The last line always ends with a line break.
    buffer.bytes[read] = '\r';
    buffer.bytes[read + 1] = '\n';
    buffer.bytes[read + 2] = '\0';
    ParseInPlace(buffer.bytes);
    return 1;
}

int CIni::Save(const char* path)
{
    if (!path || !*path || std::strlen(path) >= TEXT_SIZE)
        return 0;
    CFileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return 0;

    int entryLines = 0;
    const std::string text = FormatText(&entryLines);
    DWORD written = 0;
    const bool ok = text.empty() ||
                    (WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                     written == text.size());
    file.Close();
    if (!ok)
        return 0;
    fileName = path;
    modified = 0;
    return entryLines > 0 ? 1 : 0;
}
