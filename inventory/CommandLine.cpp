// Command-line switches.
#include "inventory/CommandLine.h"

#include <windows.h>

int ParseCommandLine(SwitchList& switches)
{
    return ParseCommandLineText(switches, GetCommandLineA());
}
