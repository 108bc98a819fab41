// The two commands of unmdump. Each writes one JSON object to standard
// output and returns the exit code: 0 when at least one script loaded, 1 when
// none did, 2 for a malformed printers file (nothing written then).
#pragma once

#include "Arguments.h"

int RunProfiles(const DumpArguments& args);
int RunPlan(const DumpArguments& args);
