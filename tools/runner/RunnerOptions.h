// The command line of drvuninstc: the program's own switches (/MFG:, /PRN:,
// /UNVEILOR, /NOPICK) and the runner's options, which begin with "--".
#pragma once

#include "inventory/CommandLine.h"

#include <string>

struct CRunnerOptions {
    bool help = false;
    bool whatIf = false;
    bool restart = false;
    std::string reportFile;         // empty: standard output
    unsigned long companionTimeout = 120; // seconds
    // The program's switches as the runner was given them, in order; the
    // loading sequence uses these and not its own reading of the raw command
    // line.
    SwitchList switches;
};

// Reads argv; an empty text when it is usable, else a one-line reason.
std::string ReadRunnerOptions(int argc, char** argv, CRunnerOptions& options);
