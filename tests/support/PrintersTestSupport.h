// Shared by the printer tests: facts about Wine's spooler and the record the
// companion stand-in keeps.
#pragma once

#include "TestWorld.h"

#include <windows.h>

#include <string>
#include <vector>

namespace printers {

using testworld::PrinterInstalled;
// GetDefaultPrinterA; empty when there is none.
std::string DefaultPrinter();
// WIN.INI [windows] "device".
std::string DeviceEntry();
// The installed local printers, in the spooler's enumeration order (flags 6, level 2).
std::vector<std::string> InstalledPrinters();

// The companion stand-in's record and release files in the temporary folder.
std::string CompanionLogPath();
std::string CompanionReleasePath();
// The record's lines ("cmdline\t...", "removed\t<printer>", "exit").
std::vector<std::string> CompanionLog();
// Lets the running stand-in end.
void ReleaseCompanion();
// Removes both files.
void ResetCompanion();

// Lines of a program's output split into tab-separated fields.
std::vector<std::vector<std::string>> OutputLines(const std::string& output);

} // namespace printers
