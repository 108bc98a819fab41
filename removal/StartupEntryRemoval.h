// Removing the programs that Windows starts at logon: values of the "Run" key,
// or on Win32s programs of the "Load" line of WIN.INI.
#pragma once

#include <string>

class CRemovalContext;

void RemoveLoadRunEntries(CRemovalContext& context);

// 1 when an entry was removed: the Run value named displayName (Windows 9x
// and NT; on NT of the machine's Run key and of its 32-bit view below
// WOW6432Node), or the program fileName from the "Load" line (Win32s). A
// value whose name or program is one of Windows' start-up programs
// (SystemOwnedStartupRule, on the entry's names and on the command line the
// value holds) is refused. The outcomes are recorded under "load-run": one
// per view the value was in, or one "absent".
int RemoveLoadRunEntry(CRemovalContext& context, const char* displayName, const char* fileName);

// The same entry in every user's own Run key (NT; each user of the pass,
// the running one included, removal/UserHives.h), recorded under "load-run"
// in that user's items as "HKCU\<Run key>\<name>".
void RemoveUsersRunValues(CRemovalContext& context, const std::string& displayName, const std::string& fileName);

// Adds a program to the "Load" line of WIN.INI (Win32s); 1 when it is there
// afterwards. A line that filled the read buffer is not rewritten: 0.
int AddToLoadLine(const char* command);
