// The command line of unmdump.
#pragma once

#include "inventory/CommandLine.h"

#include <string>
#include <vector>

struct DumpArguments {
    enum Command { NONE, HELP, PROFILES, PLAN, LINT, BACKUP };
    Command command = NONE;
    std::vector<std::string> scripts; // as given; for backup, the one folder
    bool printersGiven = false;
    std::string printersFile;
    bool filters = false; // /MFG or /PRN given
    // The program's switches of the plan command, read as drvuninstc reads
    // them (ReadProgramSwitch): the listing and the candidates use these.
    SwitchList switches;
    bool json = false;    // --json (lint only)
};

// Fills args from argv; an empty result, or a one-line usage error.
std::string ParseArguments(int argc, char** argv, DumpArguments& args);
