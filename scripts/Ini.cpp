// CIni: parsing INI text in place and answering the script loader's queries.
#include "scripts/Ini.h"

#include "scripts/TextUtil.h"

#include <cstring>
#include <new>

namespace {

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The first "]" of a section line. Double-byte characters are stepped over
// whole: in code page 932 a trail byte can be 0x5D, and cutting there would
// leave half a character in the name.
char* FindClosingBracket(char* text)
{
    for (char* p = text; *p; ++p) {
        if (*p == ']')
            return p;
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1])
            ++p;
    }
    return nullptr;
}

} // namespace

int CIni::LoadFromBuffer(const char* data, std::size_t size)
{
    if (!sections.empty() || !data || size == 0)
        return 0;
    char* text = new (std::nothrow) char[size + 3];
    if (!text)
        return 0;
    std::memcpy(text, data, size);
    FindNulByte(text, size);
    text[size] = '\r';
    text[size + 1] = '\n';
    text[size + 2] = '\0';
    ParseInPlace(text);
    delete[] text;
    return 1;
}

void CIni::FindNulByte(const char* text, std::size_t size)
{
    nulLine = 0;
    const void* nul = std::memchr(text, '\0', size);
    if (!nul)
        return;
    const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    int line = 1;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= size || text[i + 1] != '\n')))
            ++line;
    nulLine = line;
}

void CIni::ParseInPlace(char* text)
{
    char* line = text;
    int lineNumber = 1;
    while (*line) {
        // Cut the line at its first CR or LF and consume the whole run,
        // counting the lines it ends: CR LF is one line break, so is a lone
        // CR or LF.
        char* end = line;
        while (*end && !IsLineBreak(*end))
            ++end;
        char* next = end;
        int breaks = 0;
        while (IsLineBreak(*next)) {
            if (*next == '\n' || next[1] != '\n')
                ++breaks;
            ++next;
        }
        *end = '\0';

        const char first = *line;
        if (first == ' ' || first == ';') {
            // ignored line
            if (first == ' ' && keepSkippedLines)
                skippedLines.push_back({lineNumber, CIniSkippedLine::BLANK_FIRST, line});
        } else if (first == '[') {
            if (char* close = FindClosingBracket(line + 1)) {
                *close = '\0';
                CIniSection section;
                section.name = FitText(line + 1);
                section.line = lineNumber;
                section.nameLength = static_cast<std::size_t>(close - (line + 1));
                sections.push_back(std::move(section));
            } else if (keepSkippedLines) {
                skippedLines.push_back({lineNumber, CIniSkippedLine::NO_BRACKET, line});
            }
        } else if (first != '\0' && sections.empty()) {
            if (keepSkippedLines)
                skippedLines.push_back({lineNumber, CIniSkippedLine::BEFORE_SECTION, line});
        } else if (first != '\0') {
            SplitAt(line, ';');
            char* value = SplitAt(line, '=');
            CIniEntry entry;
            entry.line = lineNumber;
            entry.hasEquals = value != nullptr;
            // Key and value are fields of 259 bytes; longer texts are cut
            // there, never inside a double-byte character, and no blank is
            // left at either end by the cut. The lengths before the cut are
            // kept for the lint command.
            entry.keyLength = std::strlen(TrimChar(line, ' '));
            entry.key = TrimField(line, ' ');
            if (value) {
                entry.valueLength = std::strlen(TrimChar(value, ' '));
                entry.value = TrimField(value, ' ');
            }
            sections.back().entries.push_back(std::move(entry));
        }
        lineNumber += breaks;
        line = next;
    }
    modified = 0;
}

std::string CIni::FormatText(int* entryLines) const
{
    std::string out;
    int lines = 0;
    for (const CIniSection& section : sections) {
        out += '[';
        out += section.name;
        out += "]\r\n";
        for (const CIniEntry& entry : section.entries) {
            out += entry.key;
            if (!entry.value.empty()) {
                out += '=';
                out += entry.value;
            }
            out += "\r\n";
            ++lines;
        }
        out += "\r\n";
    }
    if (entryLines)
        *entryLines = lines;
    return out;
}

const CIniSection* CIni::FindSection(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    if (sectionsIndexed != sections.size()) {
        // The first lookup after the sections changed indexes them again.
        firstSection.clear();
        for (std::size_t i = 0; i < sections.size(); ++i)
            firstSection.emplace(FoldedNoCase(sections[i].name), i);
        sectionsIndexed = sections.size();
    }
    const auto found = firstSection.find(FoldedNoCase(name));
    if (found == firstSection.end())
        return nullptr;
    if (found->second < sections.size() && EqualNoCase(sections[found->second].name.c_str(), name))
        return &sections[found->second];
    for (const CIniSection& section : sections) {
        if (EqualNoCase(section.name.c_str(), name))
            return &section;
    }
    return nullptr;
}

int CIni::GetEntryCount(const char* name) const
{
    const CIniSection* section = FindSection(name);
    return section ? static_cast<int>(section->entries.size()) : 0;
}

int CIni::GetSectionKeys(const char* name, char* buffer, std::size_t size) const
{
    return CollectSection(name, buffer, size, false);
}

int CIni::GetSectionLines(const char* name, char* buffer, std::size_t size) const
{
    return CollectSection(name, buffer, size, true);
}

int CIni::CollectSection(const char* name, char* buffer, std::size_t size, bool withValues) const
{
    if (!buffer)
        return 0;
    const CIniSection* section = FindSection(name);
    if (!section || section->entries.empty())
        return 0;

    std::size_t total = 0;
    bool tooSmall = false;
    std::string text;
    for (const CIniEntry& entry : section->entries) {
        text = entry.key;
        if (withValues && !entry.value.empty()) {
            text += '=';
            text += entry.value;
        }
        // The joined entry text is a 259-byte field too.
        if (text.size() >= TEXT_SIZE)
            text = FitText(text.c_str());
        total += text.size() + 1;
        if (total < size) {
            char* place = buffer + (total - text.size() - 1);
            std::memcpy(place, text.c_str(), text.size() + 1);
            buffer[total] = '\0';
        } else {
            tooSmall = true;
        }
    }
    const int result = static_cast<int>(total);
    return tooSmall ? -result : result;
}
