// The switches of this process's own command line.
#include "inventory/CommandLine.h"

#include <windows.h>

int ParseCommandLine(SwitchList& switches)
{
    return ParseCommandLineText(switches, GetCommandLineA());
}
