// The command line of drvuninstc: the program's own switches (/MFG:, /PRN:,
// /UNVEILOR, read by the program's parser when the loading runs) and the
// runner's options, which begin with "--".
#pragma once

#include <string>

struct CRunnerOptions {
    bool help = false;
    bool whatIf = false;
    bool restart = false;
    std::string reportFile;         // empty: standard output
    unsigned long companionTimeout = 120; // seconds
};

// Reads argv; an empty text when it is usable, else a one-line reason.
std::string ReadRunnerOptions(int argc, char** argv, CRunnerOptions& options);
