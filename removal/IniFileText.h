// An INI file as the INI entry removal edits it: read whole, its key lines
// matched in the ANSI code page, and written back in its own encoding through
// a temporary file that replaces it with its attributes (and, on Windows, its
// owner and access list) kept.
#pragma once

#include "removal/IniText.h"

#include <windows.h>

#include <string>

struct CIniFileText {
    std::string text;  // the text in the ANSI code page: what keys are matched in
    bool utf16 = false; // the file is UTF-16 little-endian with a byte-order mark
    bool utf8 = false;  // the file is UTF-8 with a byte-order mark
    std::wstring wide; // then its text after the mark; text is its ANSI form
};

// Reads the whole file (opened for reading and writing, shared for reading,
// as an editor of it would). false when it cannot be opened or read (error)
// or when its text cannot be edited line for line (refusal names the rule:
// a UTF-16 text in big-endian order, a UTF-8 text that is not valid UTF-8,
// or either with characters beyond the ANSI code page, whose keys would
// otherwise seem absent). A UTF-8 file is one whose text begins with the
// mark EF BB BF; it is written back as UTF-8 with its mark.
bool ReadIniFileText(const char* path, CIniFileText& file, DWORD& error, const char*& refusal);

// Cuts a line found in file.text out of the text, and the same line out of
// the UTF-16 or UTF-8 file's text.
void CutIniLine(CIniFileText& file, const CIniLine& line);

// Writes the text in the file's own encoding to a new temporary file in the
// folder of path and puts it in the place of path with ReplaceFileA where the
// system has it (it keeps attributes, owner and access list), else by a move
// whose attributes are put back. When the replacement fails the file stays as
// it was and the temporary file goes; should the file have left its place,
// the temporary file (its only copy) is moved there or kept. error receives
// the failure.
bool ReplaceIniFileText(const char* path, const CIniFileText& file, DWORD& error);

// Keeps a file's attributes over an edit: a read-only file is made writable
// for it, and every attribute it had is put back when the guard goes, whether
// the edit went through or not.
class CIniAttributesKept {
public:
    explicit CIniAttributesKept(const char* path);
    ~CIniAttributesKept();
    CIniAttributesKept(const CIniAttributesKept&) = delete;
    CIniAttributesKept& operator=(const CIniAttributesKept&) = delete;

private:
    std::string path;
    DWORD attributes;
};
