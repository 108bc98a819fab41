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
    // The backup of what the removal takes: on unless noBackup; in
    // backupFolder, or the default folder (DefaultBackupFolder) when empty.
    bool noBackup = false;
    std::string backupFolder;
    // --restore FOLDER: the backup to put back instead of a removal; with
    // force, items present and different are replaced (what they were is
    // saved first into a new backup folder).
    std::string restoreFolder;
    bool force = false;
    // The program's switches as the runner was given them, in order; the
    // loading sequence uses these and not its own reading of the raw command
    // line.
    SwitchList switches;
};

// Reads argv; an empty text when it is usable, else a one-line reason.
std::string ReadRunnerOptions(int argc, char** argv, CRunnerOptions& options);
