// Texts of the DLL's string table, with the built-in text used when a string
// cannot be loaded.
#pragma once

#include <windows.h>

// Reads text `id` into `buffer` (`size` bytes); `builtin` (nullptr: empty)
// when the string table has no such text.
void LoadModuleText(UINT id, char* buffer, int size, const char* builtin);

// File name and arguments of the maker's setup program (texts 101 and 102).
struct SetupProgramTexts {
    char file[260];
    char arguments[260];

    void Load();
};
