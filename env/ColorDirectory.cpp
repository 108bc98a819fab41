// The colour profile directory: the colour management library's answer, or
// the system directory's "Color" sub directory where there is none.
#include "env/PathRecord.h"
#include "env/Handles.h"
#include "env/OSVersion.h"

#include <windows.h>

#include <cstring>

namespace {

using GetColorDirectoryFn = BOOL(WINAPI*)(PCSTR machine, PSTR buffer, PDWORD size);

int AskColorLibrary(char* buffer, int size)
{
    // Loaded for this one call: nothing of it is kept.
    CLibrary mscms(LoadLibraryA("mscms.dll"));
    if (!mscms.IsOpen())
        return 0;
    const auto getColorDirectory = reinterpret_cast<GetColorDirectoryFn>(
        reinterpret_cast<void*>(GetProcAddress(mscms.Get(), "GetColorDirectoryA")));
    if (!getColorDirectory)
        return 0;
    // The caller's own buffer size, so the library never writes past it.
    DWORD bytes = static_cast<DWORD>(size);
    return getColorDirectory(nullptr, buffer, &bytes);
}

} // namespace

int GetColorDirectory(char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    COSVersion os;
    if (!os.IsWin32s()) {
        const int result = AskColorLibrary(buffer, size);
        if (result)
            return result;
    }

    char color[TEXT_SIZE];
    const UINT length = GetSystemDirectoryA(color, TEXT_SIZE);
    if (length == 0 || length >= TEXT_SIZE)
        return 0;
    if (!AddBackslash(color, TEXT_SIZE) || std::strlen(color) + sizeof "Color" > TEXT_SIZE)
        return 0;
    std::strcat(color, "Color");
    if (std::strlen(color) >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(buffer, color, std::strlen(color) + 1);
    if (!DirectoryExists(color))
        CreateDirectoryA(color, nullptr);
    return 1;
}
