// Command-line switches: "/NAME:value,value" or "-NAME".
#pragma once

#include <string>
#include <vector>

// One switch: its name first, then its values in order.
using Switch = std::vector<std::string>;
using SwitchList = std::vector<Switch>;

// Appends the switches of GetCommandLineA; 1 when at least one was found.
int ParseCommandLine(SwitchList& switches);
// The same for a given command line (the Win32 entry passes GetCommandLineA).
int ParseCommandLineText(SwitchList& switches, const char* commandLine);

// Cuts one switch token (after its "/" or "-") into name and values. The name
// ends at the first colon outside double quotes; the rest is cut at every
// comma outside double quotes. Quotes stay part of the texts.
Switch CutSwitch(const char* body);

// Number of values of the last switch of that name; -1 when absent.
int SwitchValueCount(const SwitchList& switches, const char* name);

// Collects the values of every switch of that name into a multi-text.
int SwitchValues(const SwitchList& switches, const char* name, char* buffer, unsigned long* size);
