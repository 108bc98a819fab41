// Removing INI entries by editing the file text line by line.
#pragma once

class CRemovalContext;

void RemoveIniEntries(CRemovalContext& context);

// The position of the key in the file text (above 0), or 0.
long FindIniEntry(const char* path, const char* section, const char* key);

// 1 when the file was rewritten without the key's line. The new text goes to
// a temporary file in the same folder that then replaces the file, so a
// failure leaves the file as it was.
int RemoveIniEntryLine(const char* path, const char* section, const char* key);
