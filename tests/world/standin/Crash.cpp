// crashprobe.exe: ends with an access violation, as a program that writes
// through a null pointer does. The suite's prefixes must let such a process
// end on its own, without a dialog that waits for an answer.
#include <windows.h>

int main()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
