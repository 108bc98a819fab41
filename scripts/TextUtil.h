// Text helpers shared by every subsystem. Plain C++ on byte buffers: no
// windows.h, so the script parsing can also be built natively.
//
// Texts are narrow strings in the ANSI code page held in 260-byte fields
// (at most 259 bytes and a NUL). Case-insensitive means: A-Z folded to a-z,
// bytes compared unsigned, no locale.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t TEXT_SIZE = 260;

using TextList = std::vector<std::string>;

// Writes a NUL over the first occurrence of separator and returns the text
// after it; nullptr when the separator does not occur (quotes do not protect).
char* SplitAt(char* text, char separator);

// The next text of a multi-text (NUL-terminated texts ended by one more NUL);
// nullptr when the current or the next text is empty.
const char* NextInMultiText(const char* text);

// Removes every occurrence of c at both ends, in place; returns text.
char* TrimChar(char* text, char c);

// ASCII-only case-insensitive three-way comparison and equality.
int CompareNoCase(const char* a, const char* b);
inline int CompareNoCase(const std::string& a, const std::string& b)
{
    return CompareNoCase(a.c_str(), b.c_str());
}
bool EqualNoCase(const char* a, const char* b);
inline bool EqualNoCase(const std::string& a, const std::string& b)
{
    return EqualNoCase(a.c_str(), b.c_str());
}

// Stable sort without regard to case, then drop every entry equal (without
// regard to case) to its predecessor, so the first form of an item stays.
void SortUnique(TextList& list);

// Whether byte b is the lead byte of a double-byte character in the ANSI code
// page. Defaults to code page 932; the Windows side installs the system's own
// test at start-up (IsDBCSLeadByte).
bool IsLeadByte(unsigned char b);
void SetLeadByteTest(bool (*test)(unsigned char));

// The longest prefix of src that fits a field of fieldSize bytes (fieldSize-1
// bytes and a NUL) without splitting a double-byte character.
std::string FitText(const char* src, std::size_t fieldSize = TEXT_SIZE);

// Copies src into dst (dstSize bytes) the same way; dst is always terminated.
void CopyText(char* dst, std::size_t dstSize, const char* src);
