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

// ---- The program's switches as arguments -------------------------------
// One reading of /MFG:, /PRN:, /UNVEILOR and /NOPICK for every front end that
// gets its arguments split as the C run-time splits them (drvuninstc,
// unmdump plan): a switch quoted as a whole ("/PRN:ORVANTA Pixora 770") is
// that switch, as is one whose value is quoted (/PRN:"ORVANTA Pixora 770").
// Each is cut by CutSwitch, the window's own rule.

// Whether the argument names one of the program's switches ("/NAME" or
// "-NAME", with or without ":values"; the name without regard to case).
bool IsProgramSwitch(const char* argument);

// Reads one such argument into switches; an empty text when it was added,
// else why it cannot be read: an empty name (a filter with no name after the
// colon, or between its commas), a value for /UNVEILOR or /NOPICK, a double
// quote left inside it. Nothing is added then.
std::string ReadProgramSwitch(const char* argument, SwitchList& switches);

// The size of the multi-text into which the listing reads the values of one
// filter switch.
constexpr unsigned long FILTER_VALUES_SIZE = 256;

// Empty when the values of every /MFG: and every /PRN: fit the listing's
// multi-text; else why not (a set that does not fit would filter out every
// printer without a word).
std::string CheckFilterSizes(const SwitchList& switches);

// The values of one filter switch as the listing uses them: every switch of
// that name into a FILTER_VALUES_SIZE multi-text (a set that does not fit
// gives none), up to the first empty value, which still counts; double
// quotes at either end trimmed.
std::vector<std::string> ReadFilterValues(const SwitchList& switches, const char* name);

// Whether one value of a filter switch picks a driver: /MFG: a driver whose
// name begins with the value, /PRN: the driver of that name; case ignored.
bool FilterPicksDriver(const char* switchName, const std::string& value, const std::string& driverName);
