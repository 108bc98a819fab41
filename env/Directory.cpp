// Whether a directory exists, tested by entering it.
#include "env/PathRecord.h"

#include <windows.h>

int DirectoryExists(const char* path)
{
    char current[TEXT_SIZE];
    const DWORD length = GetCurrentDirectoryA(TEXT_SIZE, current);
    // Without the current directory in hand it could not be put back.
    if (length == 0 || length >= TEXT_SIZE)
        return 0;
    if (!path || !SetCurrentDirectoryA(path))
        return 0;
    SetCurrentDirectoryA(current);
    return 1;
}
