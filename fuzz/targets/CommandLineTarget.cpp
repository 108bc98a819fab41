// Input kind "cmdline": the bytes up to the first NUL as the program's
// command line.
//
// Holds: every name and value is a text field; unless the line itself was
// cut to its 4096-byte buffer, the switches are the tokens that begin with
// "/" or "-", each cut into name and values as a reference reading cuts it;
// SwitchValueCount answers for the last switch of a name; SwitchValues
// states the size it needs, fills a buffer of exactly that size plus one
// and never writes into one that is too small.
#include "fuzz/targets/FuzzCheck.h"

#include "inventory/CommandLine.h"
#include "scripts/TextUtil.h"

#include <cstring>
#include <memory>

namespace {

// The tokens of a command line: runs up to a space outside double quotes.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (char c : line) {
        if (c == ' ' && !quoted) {
            tokens.push_back(token);
            token.clear();
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        token += c;
    }
    tokens.push_back(token);
    return tokens;
}

// A switch token's body cut as the command line's rules say: the name up to
// the first colon outside double quotes, then values at each comma outside
// them; each text a field.
Switch Reference(const std::string& body)
{
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : body) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && ((parts.size() == 1 && c == ':' ) || (parts.size() > 1 && c == ','))) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    Switch result;
    for (const std::string& part : parts)
        result.push_back(FitText(part.c_str()));
    return result;
}

void CheckValues(const SwitchList& switches, const std::string& name)
{
    std::vector<std::string> values;
    for (const Switch& s : switches)
        if (s.size() >= 2 && EqualNoCase(s[0], name))
            values.insert(values.end(), s.begin() + 1, s.end());
    std::string bytes;
    for (const std::string& v : values)
        bytes += v + '\0';
    if (!values.empty())
        bytes += '\0';

    unsigned long size = 12345;
    FUZZ_CHECK(SwitchValues(switches, name.c_str(), nullptr, &size) == 0, Shown(name));
    FUZZ_CHECK(size == bytes.size(), Shown(name) + " size " + std::to_string(size));

    // A buffer of exactly the total is too small (the total must stay below
    // the stated size); one byte more is enough.
    for (std::size_t stated : {bytes.size(), bytes.size() + 1}) {
        std::unique_ptr<char[]> buffer(new char[stated ? stated : 1]);
        std::memset(buffer.get(), 0x7F, stated ? stated : 1);
        unsigned long inOut = static_cast<unsigned long>(stated);
        const int result = SwitchValues(switches, name.c_str(), buffer.get(), &inOut);
        FUZZ_CHECK(inOut == bytes.size(), Shown(name));
        const bool fits = bytes.size() < stated;
        FUZZ_CHECK(result == (fits ? 1 : 0), Shown(name));
        if (fits)
            FUZZ_CHECK(std::memcmp(buffer.get(), bytes.data(), bytes.size()) == 0, Shown(name));
    }
}

} // namespace

void CheckCommandLineInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line = TextPart(data, size);
    SwitchList switches;
    const int found = ParseCommandLineText(switches, line.c_str());
    FUZZ_CHECK(found == (switches.empty() ? 0 : 1), "");

    const bool cut = FitText(line.c_str(), 4096).size() != line.size();
    for (const Switch& s : switches) {
        FUZZ_CHECK(!s.empty(), "");
        for (const std::string& text : s)
            FUZZ_CHECK(IsFieldText(text), Shown(text));
    }

    // Without any text cut, the switches are the tokens that begin with "/"
    // or "-", in order, each cut at its first free colon and later commas.
    std::vector<std::string> bodies;
    for (const std::string& token : Tokens(line))
        if (!token.empty() && (token[0] == '/' || token[0] == '-'))
            bodies.push_back(token.substr(1));
    if (!cut) {
        FUZZ_CHECK(bodies.size() == switches.size(), std::to_string(bodies.size()) + " tokens, " +
                                                         std::to_string(switches.size()) + " switches");
        for (std::size_t i = 0; i < bodies.size() && i < switches.size(); ++i)
            FUZZ_CHECK(Reference(bodies[i]) == switches[i], Shown(bodies[i]));
    }

    for (std::size_t i = 0; i < switches.size() && i < 32; ++i) {
        const std::string& name = switches[i][0];
        int expected = -1;
        for (const Switch& s : switches)
            if (EqualNoCase(s[0], name))
                expected = static_cast<int>(s.size()) - 1;
        FUZZ_CHECK(SwitchValueCount(switches, name.c_str()) == expected, Shown(name));
        if (!name.empty())
            CheckValues(switches, name);
    }
    for (const char* name : {"MFG", "PRN", "UNVEILOR", "NOPICK"})
        CheckValues(switches, name);
    unsigned long stated = 7;
    FUZZ_CHECK(SwitchValues(switches, "", nullptr, &stated) == 0 && stated == 7, "an empty name stores nothing");

    // Each token read as an argument (drvuninstc, unmdump plan): a switch
    // of the program added whole, with no empty name and no quote in it, or
    // refused with a reason and nothing added.
    for (const std::string& token : Tokens(line)) {
        SwitchList read;
        const std::string refused = ReadProgramSwitch(token.c_str(), read);
        FUZZ_CHECK(refused.empty() == (read.size() == 1), Shown(token));
        FUZZ_CHECK(refused.empty() || read.empty(), "a refused argument added a switch: " + Shown(token));
        if (!refused.empty())
            continue;
        FUZZ_CHECK(IsProgramSwitch(token.c_str()), Shown(token));
        const bool takesNames = EqualNoCase(read[0][0], "MFG") || EqualNoCase(read[0][0], "PRN");
        FUZZ_CHECK(takesNames ? read[0].size() >= 2 : read[0].size() == 1, Shown(token));
        for (std::size_t i = 1; i < read[0].size(); ++i)
            FUZZ_CHECK(!read[0][i].empty() && read[0][i].find('"') == std::string::npos, Shown(token));
        for (const std::string& value : ReadFilterValues(read, read[0][0].c_str()))
            FUZZ_CHECK(!value.empty() || !CheckFilterSizes(read).empty(), "an empty filter value: " + Shown(token));
    }
}
