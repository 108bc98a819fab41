// Stand-in for the maker's setup program, copied by the tests as "SETUP.EXE"
// into a driver folder. It records how it was started: a file
// "setup-run.txt" beside itself with three lines: its own path, its command
// line and its current directory.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string selfPath(self, length);
    std::string folder = selfPath.substr(0, selfPath.find_last_of('\\') + 1);

    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    std::string record = selfPath + "\r\n" + GetCommandLineA() + "\r\n" + current + "\r\n";

    // Written under another name first, so that a reader never sees half of it.
    std::string partial = folder + "setup-run.tmp";
    HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok)
        return 1;
    return MoveFileExA(partial.c_str(), (folder + "setup-run.txt").c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}
