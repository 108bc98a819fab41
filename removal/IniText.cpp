// Matching on INI text and on the "Load" line.
#include "removal/IniText.h"

#include "scripts/TextUtil.h"

#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

unsigned char Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Whether text[pos, end) begins with prefix, without regard to case; the
// bytes of a double-byte character compare exactly.
bool StartsWithNoCase(const std::string& text, std::size_t pos, std::size_t end, const char* prefix)
{
    std::size_t length = std::strlen(prefix);
    if (end - pos < length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char p = static_cast<unsigned char>(prefix[i]);
        unsigned char t = static_cast<unsigned char>(text[pos + i]);
        if (IsLeadByte(p) && i + 1 < length) {
            if (p != t || static_cast<unsigned char>(prefix[i + 1]) !=
                              static_cast<unsigned char>(text[pos + i + 1]))
                return false;
            ++i;
            continue;
        }
        if (Fold(p) != Fold(t))
            return false;
    }
    return true;
}

// One line: [start, contentEnd) without the line ending, next is the start of
// the following line.
struct LineSpan {
    std::size_t start;
    std::size_t contentEnd;
    std::size_t next;
};

LineSpan LineAt(const std::string& text, std::size_t start)
{
    std::size_t feed = text.find('\n', start);
    std::size_t next = feed == std::string::npos ? text.size() : feed + 1;
    std::size_t contentEnd = feed == std::string::npos ? text.size() : feed;
    if (contentEnd > start && text[contentEnd - 1] == '\r')
        --contentEnd;
    return {start, contentEnd, next};
}

std::size_t FirstNonBlank(const std::string& text, const LineSpan& line)
{
    std::size_t p = line.start;
    while (p < line.contentEnd && IsBlank(text[p]))
        ++p;
    return p;
}

bool IsHeader(const std::string& text, const LineSpan& line)
{
    std::size_t p = FirstNonBlank(text, line);
    return p < line.contentEnd && text[p] == '[';
}

// Whether the line is a key line of key; keyStart receives where the key begins.
bool IsKeyLine(const std::string& text, const LineSpan& line, const char* key, std::size_t& keyStart)
{
    std::size_t p = FirstNonBlank(text, line);
    if (p >= line.contentEnd || text[p] == ';')
        return false;
    if (!StartsWithNoCase(text, p, line.contentEnd, key))
        return false;
    std::size_t after = p + std::strlen(key);
    while (after < line.contentEnd && IsBlank(text[after]))
        ++after;
    if (after < line.contentEnd && text[after] != '=')
        return false;
    keyStart = p;
    return true;
}

} // namespace

bool FindIniKeyLine(const std::string& text, const char* section, const char* key, CIniLine& found)
{
    if (!section || !key || section[0] == '\0' || key[0] == '\0')
        return false;
    const std::string header = std::string("[") + section + "]";
    bool inSection = false;
    for (std::size_t start = 0; start < text.size();) {
        LineSpan line = LineAt(text, start);
        if (IsHeader(text, line)) {
            inSection = StartsWithNoCase(text, FirstNonBlank(text, line), line.contentEnd,
                                         header.c_str());
        } else if (inSection) {
            std::size_t keyStart = 0;
            if (IsKeyLine(text, line, key, keyStart)) {
                found.lineStart = line.start;
                found.keyStart = keyStart;
                found.lineEnd = line.next;
                return true;
            }
        }
        start = line.next;
    }
    return false;
}

std::string WithoutLine(const std::string& text, const CIniLine& line)
{
    return text.substr(0, line.lineStart) + text.substr(line.lineEnd);
}

std::size_t FindLoadProgram(const std::string& line, const char* program)
{
    if (!program || program[0] == '\0')
        return std::string::npos;
    const std::size_t length = std::strlen(program);
    // Each word of the line begins at the start or after a space; a space is
    // never the trail byte of a double-byte character, so every such place is
    // a character boundary. The program is compared there with the bytes of
    // a double-byte character taken exactly (a trail byte of A to Z is part
    // of another character, not a letter to fold).
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        if (pos > 0 && line[pos - 1] != ' ')
            continue;
        if (!StartsWithNoCase(line, pos, line.size(), program))
            continue;
        const std::size_t end = pos + length;
        if (end == line.size() || line[end] == ' ')
            return pos;
    }
    return std::string::npos;
}

std::string CutLoadProgram(const std::string& line, std::size_t pos, std::size_t length)
{
    std::size_t end = pos + length;
    if (end < line.size() && line[end] == ' ')
        ++end;
    return line.substr(0, pos) + line.substr(end);
}

bool LoadLineHolds(const std::string& line, const char* command)
{
    return command && line.find(command) != std::string::npos;
}

std::string AppendToLoadLine(const std::string& line, const char* command)
{
    return line + " " + (command ? command : "");
}
