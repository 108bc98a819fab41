// filelock.exe <ready event> <path>: holds the file open as a program that
// uses it would, until it is ended: others may read it (a backup's copy can
// be made), nobody may write, rename or delete it. The named event is set
// once the file is open (exit code 2 when it cannot be opened).
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 1;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (ready) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    Sleep(INFINITE);
    CloseHandle(file);
    return 0;
}
