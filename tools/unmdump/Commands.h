// The two commands of unmdump. Each writes one JSON object to standard
// output and returns the exit code: 0 when at least one script loaded, 1 when
// none did, 2 for a malformed printers file (nothing written then).
#pragma once

#include "Arguments.h"
#include "JsonRecords.h"

#include <string>

int RunProfiles(const DumpArguments& args);
int RunPlan(const DumpArguments& args);

// Checks scripts for their authors: findings on standard output (one a line,
// or a JSON array with --json), a summary line on standard error. 0 without
// an error, 1 with one, 2 when a script cannot be read.
int RunLint(const DumpArguments& args);

// A backup folder's manifest with each data file checked: JSON on standard
// output; 0 when every check passed, 1 when one failed, 2 when the manifest
// cannot be read.
int RunBackup(const DumpArguments& args);

// Shared by the commands: UTF-8 text and JSON documents on standard output.
void WriteUtf8(const std::string& text);
void WriteJson(const Json& document);

// The full path of a script named on the command line; as given when it
// cannot be made full within a text field (it then fails to load).
std::string FullPath(const std::string& given);
