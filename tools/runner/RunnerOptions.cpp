// The runner's options. A token that begins with one "/" or "-" is one of the
// program's switches; the loading sequence reads those from the process's
// command line with the program's parser, so only their names are checked
// here.
#include "RunnerOptions.h"

#include "scripts/TextUtil.h"

#include <cstdlib>
#include <cstring>

namespace {

// The switches drvuninst.exe knows. NOPICK only chooses a view there; it is
// accepted so that the same command line can be handed to either program.
const char* const kProgramSwitches[] = {"MFG", "PRN", "UNVEILOR", "NOPICK"};

bool IsProgramSwitch(const char* token)
{
    std::string name(token + 1);
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.erase(colon);
    for (const char* known : kProgramSwitches)
        if (EqualNoCase(name.c_str(), known))
            return true;
    return false;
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

} // namespace

std::string ReadRunnerOptions(int argc, char** argv, CRunnerOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* token = argv[i] ? argv[i] : "";
        if (std::strcmp(token, "--help") == 0 || std::strcmp(token, "/?") == 0) {
            options.help = true;
        } else if (std::strcmp(token, "--what-if") == 0) {
            options.whatIf = true;
        } else if (std::strcmp(token, "--restart") == 0) {
            options.restart = true;
        } else if (std::strcmp(token, "--report") == 0) {
            if (i + 1 >= argc || !argv[i + 1][0])
                return "--report needs a file name";
            options.reportFile = argv[++i];
        } else if (std::strcmp(token, "--companion-timeout") == 0) {
            if (i + 1 >= argc || !ReadSeconds(argv[i + 1], options.companionTimeout))
                return "--companion-timeout needs a number of seconds from 0 to 86400";
            ++i;
        } else if (token[0] == '-' && token[1] == '-') {
            return std::string("unknown option ") + token;
        } else if ((token[0] == '/' || token[0] == '-') && IsProgramSwitch(token)) {
            // Read by the loading sequence.
        } else {
            return std::string("unknown argument ") + token;
        }
    }
    return {};
}
