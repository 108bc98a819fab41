// Stands in for the restart program "ZRESTART.EXE": writes its command line
// to "ZRESTART.log" beside itself and exits without restarting anything.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return 1;
    char* slash = std::strrchr(path, '\\');
    if (!slash || static_cast<std::size_t>(slash - path) + 14 >= sizeof path)
        return 1;
    std::strcpy(slash + 1, "ZRESTART.log");
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, commandLine, static_cast<DWORD>(std::strlen(commandLine)), &written, nullptr);
    CloseHandle(file);
    return 0;
}
