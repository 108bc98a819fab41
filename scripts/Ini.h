// The in-memory INI text store that reads uninstall scripts.
//
// One file is held as an ordered list of sections, each an ordered list of
// key and value pairs. Its parsing rules are its own, not those of the
// Windows profile functions: a line whose first character is a blank or ";"
// is ignored, the text from the first ";" of an entry line on is a comment,
// names may repeat (every line makes a record), and any run of CR and LF ends
// a line. Script authors rely on exactly these rules.
//
// The parser and the queries are plain C++ on a byte buffer; the file access
// (Load, Save, and the save-on-destroy of a modified store) is the Win32 edge
// in IniFile.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// Where each record came from: its line in the file (1 for the first line;
// CR LF, LF and a lone CR each end one line) and the lengths its texts had
// there, before a text was cut to its field. The queries never read these;
// they serve tools that tell a script's author about its lines.
struct CIniEntry {
    std::string key;
    std::string value;
    int line = 0;
    std::size_t keyLength = 0;   // bytes in the file, blanks trimmed
    std::size_t valueLength = 0; // bytes in the file, blanks trimmed
    bool hasEquals = false;      // the line held an "=" before any ";"
};

struct CIniSection {
    std::string name; // at most 259 bytes
    std::vector<CIniEntry> entries;
    int line = 0;
    std::size_t nameLength = 0; // bytes between "[" and "]" in the file
};

// A line that made no record, kept only when CIni::keepSkippedLines is set.
struct CIniSkippedLine {
    enum Reason {
        BLANK_FIRST,    // its first character is a blank
        BEFORE_SECTION, // an entry line before the first section line
        NO_BRACKET,     // begins with "[" but holds no "]"
    };
    int line = 0;
    Reason reason = BLANK_FIRST;
    std::string text; // the whole line as read
};

class CIni {
public:
    CIni() = default;
    CIni(const CIni&) = delete;
    CIni& operator=(const CIni&) = delete;

    // Writes the store back first when it is marked modified.
    virtual ~CIni();

    // Reads and parses the file once; 1 on success, 0 for a missing,
    // unreadable or empty file or a store that already holds a section.
    virtual int Load(const char* path);

    // Parses size bytes of INI text as Load parses a file's contents (the
    // same rules, the same refusals); for in-memory use and fuzzing.
    int LoadFromBuffer(const char* data, std::size_t size);

    // Writes every section and entry (no comments); 1 when at least one entry
    // line was written, 0 otherwise or when the file cannot be written.
    int Save(const char* path);

    // The text Save writes; entryLines receives the number of entry lines.
    std::string FormatText(int* entryLines) const;

    // The first section whose name equals name without regard to case
    // (looked up in an index that the parser keeps beside the sections).
    const CIniSection* FindSection(const char* name) const;

    // Number of entries of the section; 0 when absent or the name is empty.
    int GetEntryCount(const char* name) const;

    // Multi-texts of the section's keys, or of its lines (key "=" value, or
    // the key alone when the value is empty). The result is the length
    // counted (each text with one NUL), negated when the buffer was too small;
    // 0 when there is nothing. A text longer than 259 bytes is cut to 259
    // bytes without splitting a double-byte character, as every text field
    // is (keys and values were already cut so when the file was read).
    int GetSectionKeys(const char* name, char* buffer, std::size_t size) const;
    int GetSectionLines(const char* name, char* buffer, std::size_t size) const;

    std::vector<CIniSection> sections;
    std::string fileName;
    int modified = 0;

    // The line of the first NUL byte of the text Load or LoadFromBuffer was
    // given (counted as the parser counts lines), 0 when it holds none. The
    // parser reads nothing from that byte on.
    int nulLine = 0;

    // Set before Load to have the lines that make no record listed in
    // skippedLines (comment lines, starting with ";", are not listed).
    bool keepSkippedLines = false;
    std::vector<CIniSkippedLine> skippedLines;

private:
    // The first section of each folded name, made by the first lookup for
    // sectionsIndexed sections (the parser only ever adds sections, so a
    // change of their number makes it anew). A lookup checks the section it
    // finds and searches section by section when the names were changed.
    mutable std::unordered_map<std::string, std::size_t> firstSection;
    mutable std::size_t sectionsIndexed = 0;

    // Parses a NUL-terminated text whose last line ends with a line break,
    // writing NULs over separators; then modified := 0.
    void ParseInPlace(char* text);
    // Sets nulLine for size bytes of text.
    void FindNulByte(const char* text, std::size_t size);
    int CollectSection(const char* name, char* buffer, std::size_t size, bool withValues) const;
};
