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

// A field cut out of a longer text: TrimChar, then the text cut as FitText
// cuts it for a field of fieldSize bytes (which drops half a double-byte
// character at the end), repeated until neither changes it; in place.
char* TrimField(char* text, char c, std::size_t fieldSize = TEXT_SIZE);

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

// The text up to its first NUL with A-Z folded as CompareNoCase folds them:
// two texts are EqualNoCase exactly when their folded forms are equal, so the
// folded form can key a map.
std::string FoldedNoCase(const std::string& text);

// Stable sort without regard to case, then drop every entry equal (without
// regard to case) to its predecessor, so the first form of an item stays.
void SortUnique(TextList& list);

// Whether byte b is the lead byte of a double-byte character in the ANSI code
// page. The test in force defaults to AnsiCodePageLeadByte; SetLeadByteTest
// replaces it (nullptr restores the default).
bool IsLeadByte(unsigned char b);
void SetLeadByteTest(bool (*test)(unsigned char));

// The lead-byte test of the ANSI code page the program runs with. Defined by
// the platform edge: the system's own test on Windows (env/AnsiCodePage.cpp),
// code page 932 in the native build of the portable code.
bool AnsiCodePageLeadByte(unsigned char b);

// Fixed lead-byte tables: code page 932 (0x81-0x9F and 0xE0-0xFC) and a
// single-byte code page (none).
bool IsLeadByte932(unsigned char b);
bool IsLeadByteSingle(unsigned char b);

// Whether the last character of text is a lead byte with nothing after it:
// half a double-byte character.
bool EndsInLoneLeadByte(const char* text);

// The longest prefix of src that fits a field of fieldSize bytes (fieldSize-1
// bytes and a NUL) without splitting a double-byte character. A lead byte at
// the very end of src is half a character and is never kept, so a text made
// here never ends in one (appending to it cannot fuse its last byte with the
// next character).
std::string FitText(const char* src, std::size_t fieldSize = TEXT_SIZE);

// Copies src into dst (dstSize bytes) the same way; dst is always terminated.
void CopyText(char* dst, std::size_t dstSize, const char* src);
