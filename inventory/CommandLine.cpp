// Command-line switches: "/NAME:value,value" or "-NAME", in command-line order.
// Plain C++ on the text; the process's own command line is read at the Win32
// edge (ProcessCommandLine.cpp).
#include "inventory/CommandLine.h"

#include "scripts/TextUtil.h"

#include <cstring>

namespace {

constexpr std::size_t WORK_SIZE = 4096;

// The switches the program knows. NOPICK only chooses a view of the window;
// the console runner accepts it so that one command line serves both. The
// filters take names; the other two take none.
struct KnownSwitch {
    const char* name;
    bool takesNames;
};
const KnownSwitch kProgramSwitches[] = {
    {"MFG", true}, {"PRN", true}, {"UNVEILOR", false}, {"NOPICK", false}};

const KnownSwitch* FindProgramSwitch(const char* argument)
{
    if (!argument || (argument[0] != '/' && argument[0] != '-'))
        return nullptr;
    std::string name(argument + 1);
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(colon);
    for (const KnownSwitch& known : kProgramSwitches)
        if (EqualNoCase(name.c_str(), known.name))
            return &known;
    return nullptr;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

Switch CutSwitch(const char* body)
{
    Switch result;
    std::string part;
    bool quoted = false;
    bool inName = true;
    for (const char* p = body; *p; ++p) {
        const char c = *p;
        if (c == '"') {
            quoted = !quoted;
            part += c;
        } else if (!quoted && inName && c == ':') {
            result.push_back(FitText(part.c_str()));
            part.clear();
            inName = false;
        } else if (!quoted && !inName && c == ',') {
            result.push_back(FitText(part.c_str()));
            part.clear();
        } else {
            part += c;
        }
    }
    // The name without a colon, or the text after the colon or the last comma
    // (possibly empty: "/MFG:" has one empty value).
    result.push_back(FitText(part.c_str()));
    return result;
}

int ParseCommandLineText(SwitchList& switches, const char* commandLine)
{
    char work[WORK_SIZE];
    CopyText(work, sizeof work, commandLine ? commandLine : "");
    if (!work[0])
        return 0;

    int found = 0;
    char* p = work;
    while (*p) {
        // One token: up to the first space outside double quotes.
        char* token = p;
        bool quoted = false;
        while (*p && (quoted || *p != ' ')) {
            if (*p == '"')
                quoted = !quoted;
            ++p;
        }
        if (*p)
            *p++ = '\0';
        if (token[0] == '/' || token[0] == '-') {
            switches.push_back(CutSwitch(token + 1));
            found = 1;
        }
    }
    return found;
}

int SwitchValueCount(const SwitchList& switches, const char* name)
{
    int count = -1;
    for (const Switch& s : switches) {
        if (!s.empty() && EqualNoCase(s[0].c_str(), name ? name : ""))
            count = static_cast<int>(s.size()) - 1;
    }
    return count;
}

int SwitchValues(const SwitchList& switches, const char* name, char* buffer, unsigned long* size)
{
    if (!name || !*name || !size)
        return 0;

    unsigned long total = 0;
    for (const Switch& s : switches) {
        if (s.size() < 2 || !EqualNoCase(s[0].c_str(), name))
            continue;
        for (std::size_t i = 1; i < s.size(); ++i)
            total += static_cast<unsigned long>(s[i].size()) + 1;
    }
    if (total > 0)
        total += 1; // the zero that ends the multi-text
    const unsigned long stated = *size;
    *size = total;
    if (!buffer || total >= stated)
        return 0;

    char* out = buffer;
    for (const Switch& s : switches) {
        if (s.size() < 2 || !EqualNoCase(s[0].c_str(), name))
            continue;
        for (std::size_t i = 1; i < s.size(); ++i) {
            std::memcpy(out, s[i].c_str(), s[i].size() + 1);
            out += s[i].size() + 1;
        }
    }
    if (total > 0)
        *out = '\0';
    return 1;
}

bool IsProgramSwitch(const char* argument)
{
    return FindProgramSwitch(argument) != nullptr;
}

std::string ReadProgramSwitch(const char* argument, SwitchList& switches)
{
    const KnownSwitch* known = FindProgramSwitch(argument);
    if (!known)
        return std::string("unknown switch ") + (argument ? argument : "");
    // A quote that is still there after the C run-time's reading was meant
    // for another reader; the program's rule would keep it as part of a name.
    if (std::strchr(argument, '"'))
        return std::string("the switch ") + argument +
               " holds a double quote (quote the whole switch, or its value, for a name with blanks)";
    const Switch cut = CutSwitch(argument + 1);
    if (!known->takesNames) {
        if (cut.size() != 1)
            return std::string("the switch ") + argument + " takes no value";
    } else {
        if (cut.size() < 2 || (cut.size() == 2 && cut[1].empty()))
            return std::string("the switch ") + argument + " needs at least one name after the colon";
        for (std::size_t i = 1; i < cut.size(); ++i)
            if (cut[i].empty())
                return std::string("the switch ") + argument + " has an empty name between its commas";
    }
    switches.push_back(cut);
    return {};
}

std::string CheckFilterSizes(const SwitchList& switches)
{
    for (const char* name : {"MFG", "PRN"}) {
        char buffer[FILTER_VALUES_SIZE];
        unsigned long size = sizeof buffer;
        if (SwitchValues(switches, name, buffer, &size) || size == 0)
            continue;
        return std::string("the names of /") + name + ": take " + std::to_string(size) + " bytes; at most " +
               std::to_string(FILTER_VALUES_SIZE - 1) + " can be read";
    }
    return {};
}

std::vector<std::string> ReadFilterValues(const SwitchList& switches, const char* name)
{
    std::vector<std::string> values;
    char buffer[FILTER_VALUES_SIZE];
    unsigned long size = sizeof buffer;
    if (!SwitchValues(switches, name, buffer, &size) || size == 0)
        return values;
    for (const char* value = buffer; value; value = NextInMultiText(value)) {
        char text[TEXT_SIZE];
        CopyText(text, sizeof text, value);
        values.push_back(TrimChar(text, '"'));
    }
    return values;
}

bool FilterPicksDriver(const char* switchName, const std::string& value, const std::string& driverName)
{
    if (EqualNoCase(switchName ? switchName : "", "MFG"))
        return StartsWithNoCase(driverName, value);
    if (EqualNoCase(switchName ? switchName : "", "PRN"))
        return EqualNoCase(driverName, value);
    return false;
}
