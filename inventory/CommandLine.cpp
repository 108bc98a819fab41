// Command-line switches: "/NAME:value,value" or "-NAME", in command-line order.
// Plain C++ on the text; the process's own command line is read at the Win32
// edge (ProcessCommandLine.cpp).
#include "inventory/CommandLine.h"

#include "scripts/TextUtil.h"

#include <cstring>

namespace {

constexpr std::size_t WORK_SIZE = 4096;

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
