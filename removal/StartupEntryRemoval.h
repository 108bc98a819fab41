// Removing the programs that Windows starts at logon: values of the "Run" key,
// or on Win32s programs of the "Load" line of WIN.INI.
#pragma once

class CRemovalContext;

void RemoveLoadRunEntries(CRemovalContext& context);

// 1 when an entry was removed.
int RemoveLoadRunEntry(const char* displayName, const char* fileName);

// Adds a program to the "Load" line of WIN.INI (Win32s); 1 when written.
int AddToLoadLine(const char* command);
