// Checks of uninstall scripts for their authors: every line that drvuninst
// does not take as written, with what the loader or the removal will do with
// it. Plain C++ on the scripts' bytes (no windows.h): the scripts are parsed
// by the INI text store and read by the script loader's own operations, and
// the removal's confinement rules decide what removal refuses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum LintSeverity { LINT_ERROR, LINT_WARNING, LINT_NOTE };

// "error", "warning" or "note".
const char* LintSeverityName(LintSeverity severity);

// One script to check.
struct LintScript {
    std::string path;  // full path, as the loader is given it (ANSI)
    std::string shown; // the name its findings carry (ANSI)
    std::string bytes; // the whole file
};

struct LintFinding {
    std::string file; // the script's shown name
    int line = 0;     // 1 for the first line of the file
    LintSeverity severity = LINT_ERROR;
    std::string check;   // short name of the check, such as "registry-root"
    std::string message; // ANSI text: what is wrong and what will happen
};

// Checks the scripts, which must come in the order the loader reads them
// (full paths sorted without regard to case, duplicates dropped): of a
// profile name defined twice, the definition read first wins. The findings
// come sorted by script (in that order), then by line.
std::vector<LintFinding> LintScripts(const std::vector<LintScript>& scripts);
