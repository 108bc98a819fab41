// Input kind "initext": the INI key-line matching and the WIN.INI "Load"
// line editing of the removal. The input is a section name, a key and a
// program name, each up to a NUL, then the file text.
//
// Holds: a key line is found exactly where a plain reading of the rules
// finds it (the first line, in a body of a section whose header begins with
// "[" + section + "]", that begins after blanks with the key followed by
// blanks and "=" or the end of the line; comment lines never); removing it
// takes that whole line and nothing else. On the Load line a program is cut
// only as a whole word with one following space, and appending adds exactly
// a space and the command.
#include "fuzz/targets/FuzzCheck.h"

#include "removal/IniText.h"
#include "scripts/TextUtil.h"

#include <string>

namespace {

unsigned char Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Whether text holds pattern at pos, A to Z folded, double-byte characters
// compared exactly (a trail byte is never folded).
bool MatchesAt(const std::string& text, std::size_t pos, const std::string& pattern)
{
    if (pos > text.size() || text.size() - pos < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(text[pos + i]);
        const unsigned char b = static_cast<unsigned char>(pattern[i]);
        if (IsLeadByte(b) && i + 1 < pattern.size()) {
            if (a != b || text[pos + i + 1] != pattern[i + 1])
                return false;
            ++i;
            continue;
        }
        if (Fold(a) != Fold(b))
            return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The rules read plainly, one line after another.
bool ReferenceFind(const std::string& text, const std::string& section, const std::string& key,
                   CIniLine& found)
{
    if (section.empty() || key.empty())
        return false;
    const std::string header = "[" + section + "]";
    bool inSection = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::size_t p = start;
        while (p < end && IsBlank(text[p]))
            ++p;
        if (p < end && text[p] == '[') {
            inSection = MatchesAt(text, p, header);
        } else if (inSection && p < end && text[p] != ';' && MatchesAt(text, p, key)) {
            std::size_t q = p + key.size();
            while (q < end && IsBlank(text[q]))
                ++q;
            const bool lineEnds = q == end || text[q] == '\n' || (text[q] == '\r' && q + 1 == end) ||
                                  (text[q] == '\r' && text[q + 1] == '\n');
            if (q < end && text[q] == '=') {
                found = {start, p, end};
                return true;
            }
            if (lineEnds) {
                found = {start, p, end};
                return true;
            }
        }
        start = end;
    }
    return false;
}

} // namespace

void CheckIniTextInput(const std::uint8_t* data, std::size_t size)
{
    CFuzzReader reader(data, size);
    const std::string section = reader.Text();
    const std::string key = reader.Text();
    const std::string program = reader.Text();
    std::string text;
    while (!reader.Empty())
        text.push_back(static_cast<char>(reader.Byte()));

    // Names taken from a script line never hold a line break.
    const bool lineNames = section.find_first_of("\r\n") == std::string::npos &&
                           key.find_first_of("\r\n") == std::string::npos;
    CIniLine line;
    const bool found = FindIniKeyLine(text, section.c_str(), key.c_str(), line);
    CIniLine expected;
    const bool expectedFound = ReferenceFind(text, section, key, expected);
    FUZZ_CHECK(!lineNames || found == expectedFound, Shown(section) + " " + Shown(key) + " in " + Shown(text));
    if (lineNames && found && expectedFound) {
        FUZZ_CHECK(line.lineStart == expected.lineStart && line.keyStart == expected.keyStart &&
                       line.lineEnd == expected.lineEnd,
                   Shown(key) + " in " + Shown(text));
        FUZZ_CHECK(line.lineEnd <= text.size(), Shown(text));
        const std::string without = WithoutLine(text, line);
        FUZZ_CHECK(without == text.substr(0, line.lineStart) + text.substr(line.lineEnd),
                   Shown(text) + " became " + Shown(without));
    }

    // The Load line: the text up to its first line feed, as one line.
    const std::string load = text.substr(0, text.find('\n'));
    const std::size_t pos = FindLoadProgram(load, program.c_str());
    if (pos != std::string::npos) {
        FUZZ_CHECK(!program.empty() && MatchesAt(load, pos, program), Shown(load) + " " + Shown(program));
        FUZZ_CHECK(pos == 0 || load[pos - 1] == ' ', Shown(load) + " " + Shown(program));
        const std::size_t after = pos + program.size();
        FUZZ_CHECK(after == load.size() || load[after] == ' ', Shown(load) + " " + Shown(program));
        const std::string cut = CutLoadProgram(load, pos, program.size());
        const std::size_t skip = after < load.size() ? 1 : 0;
        FUZZ_CHECK(cut == load.substr(0, pos) + load.substr(after + skip), Shown(load) + " became " + Shown(cut));
    }
    FUZZ_CHECK(LoadLineHolds(load, program.c_str()) == (load.find(program) != std::string::npos),
               Shown(load) + " " + Shown(program));
    FUZZ_CHECK(AppendToLoadLine(load, program.c_str()) == load + " " + program, Shown(load));
}
