// Restart. No restart is started yet.
#include "removal/SystemRestart.h"

int PrivilegedReboot()
{
    return 0;
}

void PrepareRestartProgram()
{
}

int RunRestartProgram()
{
    return 0;
}
