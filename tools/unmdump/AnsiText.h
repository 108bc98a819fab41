// Texts between the process's ANSI code page (scripts, printer records) and
// UTF-8 (the JSON that unmdump reads and writes).
#pragma once

#include <string>

// Bytes the code page cannot map are shown as U+FFFD.
std::string AnsiToUtf8(const std::string& ansi);

// false when the text is not valid UTF-8 or holds a character the ANSI code
// page has no byte sequence for (no best-fit substitutes: a printer name
// must come out exactly).
bool Utf8ToAnsi(const std::string& utf8, std::string& ansi);
