// Matching on the text of an INI file and on the WIN.INI "Load" line. Plain
// C++ on byte buffers (double-byte aware through IsLeadByte), no windows.h,
// so the matching also builds natively.
//
// Lines end at a line feed; a carriage return before it belongs to the line
// ending. A section header is a line whose first non-blank character is "[";
// a section's body runs from the line after its header to the next header.
// A key line is a line of a body that begins (after blanks) with the key,
// followed by blanks and "=" or by the end of the line; a line that begins
// (after blanks) with ";" is a comment and never a key line. Texts compare
// without regard to case (A to Z only; double-byte characters exactly).
#pragma once

#include <cstddef>
#include <string>

// Where a key line lies in a text.
struct CIniLine {
    std::size_t lineStart = 0; // first byte of the line
    std::size_t keyStart = 0;  // first byte of the key (after the blanks)
    std::size_t lineEnd = 0;   // one past the line feed, or the end of the text
};

// Finds the first key line of key in any section named section (the header
// "[" + section + "]" compared over its own length). false when there is none
// or section or key is empty.
bool FindIniKeyLine(const std::string& text, const char* section, const char* key, CIniLine& found);

// The text without the whole line (its line ending included).
std::string WithoutLine(const std::string& text, const CIniLine& line);

// --- the "Load" line of WIN.INI: programs separated by spaces ---

// The position of the first occurrence of program in line (without regard to
// case) when it is a whole word: at the start or after a space, and followed
// by a space or the end. npos when the first occurrence is no whole word or
// there is none.
std::size_t FindLoadProgram(const std::string& line, const char* program);

// The line as read with the program at pos (length bytes) and one space
// directly after it cut out.
std::string CutLoadProgram(const std::string& line, std::size_t pos, std::size_t length);

// Whether the line already holds command (exactly, with case).
bool LoadLineHolds(const std::string& line, const char* command);
// The line with a space and the command appended.
std::string AppendToLoadLine(const std::string& line, const char* command);
