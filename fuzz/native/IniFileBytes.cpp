// CIni's file side for the native build: the whole file read with the C
// library's stdio into one buffer and parsed there, the store written back
// the same way. (The Windows build uses IniFile.cpp.)
#include "scripts/Ini.h"
#include "scripts/TextUtil.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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
    if (!path || std::strlen(path) >= TEXT_SIZE)
        return 0;
    fileName = path;

    FilePtr file(std::fopen(path, "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file.get());
    if (size <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return 0;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<std::size_t>(size) + 3]);
    if (!bytes)
        return 0;
    const std::size_t read = std::fread(bytes.get(), 1, static_cast<std::size_t>(size), file.get());
    file.reset();
    if (read == 0)
        return 0;
    bytes[read] = '\r';
    bytes[read + 1] = '\n';
    bytes[read + 2] = '\0';
    ParseInPlace(bytes.get());
    return 1;
}

int CIni::Save(const char* path)
{
    if (!path || !*path || std::strlen(path) >= TEXT_SIZE)
        return 0;
    FilePtr file(std::fopen(path, "wb"));
    if (!file)
        return 0;
    int entryLines = 0;
    const std::string text = FormatText(&entryLines);
    const bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    file.reset();
    if (!ok)
        return 0;
    fileName = path;
    modified = 0;
    return entryLines > 0 ? 1 : 0;
}
