// The runner's options and the program's switches. The switches are read from
// the arguments as the C run-time split them, so a switch quoted as a whole
// ("/PRN:Quellon LaserBase 9") is that switch, as is one whose value is quoted
// (/PRN:"Quellon LaserBase 9"). They are cut into name and values by the
// program's own rule, and the loading sequence acts on exactly this list:
// the program's reading of the raw command line, where a token that begins
// with a quote is no switch, never decides what is removed. Whatever cannot be
// read as a switch the listing would take at its word is a usage error, so
// that a filter is never lost and a run never removes more than it was asked.
#include "RunnerOptions.h"

#include "scripts/TextUtil.h"

#include <cstdlib>
#include <cstring>

namespace {

// The switches drvuninst.exe knows. NOPICK only chooses a view there; it is
// accepted so that the same command line can be handed to either program.
// The filters take names; the other two take none.
struct KnownSwitch {
    const char* name;
    bool takesNames;
};
const KnownSwitch kProgramSwitches[] = {
    {"MFG", true}, {"PRN", true}, {"UNVEILOR", false}, {"NOPICK", false}};

// The size of the multi-text into which the listing reads a filter's values;
// a set that does not fit would filter out every printer without a word.
constexpr unsigned long LISTING_FILTER_SIZE = 256;

const KnownSwitch* FindProgramSwitch(const char* token)
{
    std::string name(token + 1);
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(colon);
    for (const KnownSwitch& known : kProgramSwitches)
        if (EqualNoCase(name.c_str(), known.name))
            return &known;
    return nullptr;
}

// One switch argument; an empty text when it was added to the list.
std::string ReadProgramSwitch(const char* token, const KnownSwitch& known, SwitchList& switches)
{
    // A quote that is still there after the C run-time's reading was meant
    // for another reader; the program's rule would keep it as part of a name.
    if (std::strchr(token, '"'))
        return std::string("the switch ") + token + " holds a double quote (quote the whole switch, "
                                                    "or its value, for a name with blanks)";
    const Switch cut = CutSwitch(token + 1);
    if (!known.takesNames) {
        if (cut.size() != 1)
            return std::string("the switch ") + token + " takes no value";
    } else {
        if (cut.size() < 2 || (cut.size() == 2 && cut[1].empty()))
            return std::string("the switch ") + token + " needs at least one name after the colon";
        for (std::size_t i = 1; i < cut.size(); ++i)
            if (cut[i].empty())
                return std::string("the switch ") + token + " has an empty name between its commas";
    }
    switches.push_back(cut);
    return {};
}

// The values of every switch of that name must fit the listing's buffer.
std::string CheckFilterSize(const SwitchList& switches, const char* name)
{
    char buffer[LISTING_FILTER_SIZE];
    unsigned long size = sizeof buffer;
    if (SwitchValues(switches, name, buffer, &size) || size == 0)
        return {};
    return std::string("the names of /") + name + ": take " + std::to_string(size) +
           " bytes; at most " + std::to_string(LISTING_FILTER_SIZE - 1) + " can be read";
}

// A whole number of seconds from 0 to one day.
bool ReadSeconds(const char* text, unsigned long& seconds)
{
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    if (std::strlen(text) > 6)
        return false;
    seconds = std::strtoul(text, nullptr, 10);
    return seconds <= 86400;
}

// Whether an argument is one of the runner's options or the program's
// switches: an option that takes a value never takes such an argument as its
// value ("--report --what-if" names no report file and asks for a look).
bool IsSwitch(const char* token)
{
    if (token[0] == '-' && token[1] == '-')
        return true;
    if (std::strcmp(token, "/?") == 0)
        return true;
    return (token[0] == '/' || token[0] == '-') && FindProgramSwitch(token) != nullptr;
}

// The value of an option, or nullptr when the next argument is missing,
// empty or itself a switch (which is then read as a switch).
const char* OptionValue(int argc, char** argv, int& i)
{
    if (i + 1 >= argc || !argv[i + 1] || !argv[i + 1][0] || IsSwitch(argv[i + 1]))
        return nullptr;
    return argv[++i];
}

} // namespace

std::string ReadRunnerOptions(int argc, char** argv, CRunnerOptions& options)
{
    // The first reason is the answer; the rest of the line is still read
    // (for --help), but a line with a usage error touches nothing, the
    // report file included.
    std::string refused;
    const auto refuse = [&refused](const std::string& reason) {
        if (refused.empty())
            refused = reason;
    };
    for (int i = 1; i < argc; ++i) {
        const char* token = argv[i] ? argv[i] : "";
        const KnownSwitch* known = nullptr;
        if (std::strcmp(token, "--help") == 0 || std::strcmp(token, "/?") == 0) {
            options.help = true;
        } else if (std::strcmp(token, "--what-if") == 0) {
            options.whatIf = true;
        } else if (std::strcmp(token, "--restart") == 0) {
            options.restart = true;
        } else if (std::strcmp(token, "--report") == 0) {
            const char* value = OptionValue(argc, argv, i);
            if (!value)
                refuse("--report needs a file name (the next argument is missing or is a switch)");
            else
                options.reportFile = value;
        } else if (std::strcmp(token, "--companion-timeout") == 0) {
            const char* value = OptionValue(argc, argv, i);
            if (!value || !ReadSeconds(value, options.companionTimeout))
                refuse("--companion-timeout needs a number of seconds from 0 to 86400");
        } else if (token[0] == '-' && token[1] == '-') {
            refuse(std::string("unknown option ") + token);
        } else if ((token[0] == '/' || token[0] == '-') && (known = FindProgramSwitch(token))) {
            refuse(ReadProgramSwitch(token, *known, options.switches));
        } else {
            refuse(std::string("unknown argument ") + token);
        }
    }
    for (const char* filter : {"MFG", "PRN"})
        refuse(CheckFilterSize(options.switches, filter));
    return refused;
}
