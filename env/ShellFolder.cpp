// The file system path of a shell special folder.
#include "env/PathRecord.h"
#include "env/OSVersion.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace {

// The shell's allocator and one item list allocated from it.
class CShellAllocation {
public:
    CShellAllocation() = default;
    ~CShellAllocation()
    {
        if (malloc) {
            if (items)
                malloc->Free(items);
            malloc->Release();
        }
    }
    CShellAllocation(const CShellAllocation&) = delete;
    CShellAllocation& operator=(const CShellAllocation&) = delete;
    IMalloc* malloc = nullptr;
    LPITEMIDLIST items = nullptr;
};

// A drive path ("C:\...") or a network path ("\\server\..."). For virtual
// folders such as the Printers folder Wine answers a shell parsing name
// ("::{...}") instead of failing as Windows does; that names no directory.
bool IsFileSystemPath(const char* path)
{
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    return drive || (path[0] == '\\' && path[1] == '\\');
}

} // namespace

int ShellFolderPath(int csidl, char* buffer, int size)
{
    // Win32s has no shell folders.
    COSVersion os;
    if (os.IsWin32s() || !buffer || size < 1)
        return 0;

    CShellAllocation shell;
    if (FAILED(SHGetMalloc(&shell.malloc)) || !shell.malloc)
        return 0;
    char folder[TEXT_SIZE];
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &shell.items)) || !shell.items)
        return 0;
    if (!SHGetPathFromIDListA(shell.items, folder) || !IsFileSystemPath(folder))
        return 0;
    // Room for the path, a trailing backslash and the NUL.
    const std::size_t length = std::strlen(folder);
    if (length == 0 || length + 1 >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(buffer, folder, length + 1);
    AddBackslash(buffer, static_cast<std::size_t>(size));
    return 1;
}
