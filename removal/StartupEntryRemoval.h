// Removing the programs that Windows starts at logon: values of the "Run" key,
// or on Win32s programs of the "Load" line of WIN.INI.
#pragma once

class CRemovalContext;

void RemoveLoadRunEntries(CRemovalContext& context);

// 1 when an entry was removed: the Run value named displayName (Windows 9x
// and NT), or the program fileName from the "Load" line (Win32s). The
// outcome is recorded under "load-run".
int RemoveLoadRunEntry(CRemovalContext& context, const char* displayName, const char* fileName);

// Adds a program to the "Load" line of WIN.INI (Win32s); 1 when it is there
// afterwards. A line that filled the read buffer is not rewritten: 0.
int AddToLoadLine(const char* command);
