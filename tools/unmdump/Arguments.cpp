#include "Arguments.h"

#include "scripts/TextUtil.h"

#include <cstring>

namespace {

bool IsHelp(const char* arg)
{
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "/?") == 0;
}

// "/NAME", "-NAME", "/NAME:values": a switch of drvuninst's kind. Its name
// runs to the first colon.
bool IsSwitch(const char* arg)
{
    // A lone "/" or "-" is no switch and is taken as a command or script name. The test of the
    // second character also leaves "--" words to the option branches.
    return (arg[0] == '/' || arg[0] == '-') && arg[1] != '-' && arg[1] != '\0';
}

std::string SwitchName(const char* arg)
{
    // "/MFG:A:B" gives "MFG"; without a colon everything after the first character is the name.
    const char* colon = std::strchr(arg, ':');
    return colon ? std::string(arg + 1, colon) : std::string(arg + 1);
}

} // namespace

std::string ParseArguments(int argc, char** argv, DumpArguments& args)
{
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            args.command = DumpArguments::HELP;
            return std::string();
        }
    }

    std::vector<const char*> switches;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--printers", 10) == 0 && (arg[10] == '\0' || arg[10] == '=')) {
            if (args.printersGiven)
                return "--printers given twice";
            if (arg[10] == '=') {
                args.printersFile = arg + 11;
            } else {
                if (i + 1 >= argc)
                    return "--printers needs a file name";
                args.printersFile = argv[++i];
            }
            if (args.printersFile.empty())
                return "--printers needs a file name";
            args.printersGiven = true;
        } else if (std::strcmp(arg, "--json") == 0) {
            args.json = true;
        } else if (arg[0] == '-' && arg[1] == '-') {
            return std::string("unknown option ") + arg;
        } else if (IsSwitch(arg)) {
            switches.push_back(arg);
        } else if (args.command == DumpArguments::NONE) {
            if (std::strcmp(arg, "profiles") == 0)
                args.command = DumpArguments::PROFILES;
            else if (std::strcmp(arg, "plan") == 0)
                args.command = DumpArguments::PLAN;
            else if (std::strcmp(arg, "lint") == 0)
                args.command = DumpArguments::LINT;
            else if (std::strcmp(arg, "backup") == 0)
                args.command = DumpArguments::BACKUP;
            else
                return std::string("unknown command ") + arg + " (commands: profiles, plan, lint, backup)";
        } else {
            args.scripts.push_back(arg);
        }
    }

    if (args.command == DumpArguments::NONE)
        return "no command given (commands: profiles, plan, lint, backup; see --help)";
    if (args.json && args.command != DumpArguments::LINT)
        return "--json belongs to the lint command (the other commands always write JSON)";
    if (args.command == DumpArguments::BACKUP) {
        if (args.printersGiven)
            return "--printers belongs to the plan command";
        if (!switches.empty())
            return std::string("switch ") + switches.front() + " belongs to the plan command";
        if (args.scripts.size() != 1)
            return "backup needs one backup folder";
        return std::string();
    }
    if (args.command == DumpArguments::LINT) {
        if (args.printersGiven)
            return "--printers belongs to the plan command";
        if (!switches.empty())
            return std::string("switch ") + switches.front() + " belongs to the plan command";
        return std::string();
    }
    if (args.command == DumpArguments::PROFILES) {
        if (args.printersGiven)
            return "--printers belongs to the plan command";
        if (!switches.empty())
            return std::string("switch ") + switches.front() + " belongs to the plan command";
        return std::string();
    }

    // The plan command reads the program's switches as drvuninstc does, so
    // that a plan shows what a run with the same switches removes.
    for (const char* arg : switches) {
        const std::string name = SwitchName(arg);
        if (!EqualNoCase(name, "MFG") && !EqualNoCase(name, "PRN") && !EqualNoCase(name, "UNVEILOR"))
            return std::string("unknown switch ") + arg + " (switches: /UNVEILOR, /MFG:..., /PRN:...)";
        const std::string refused = ReadProgramSwitch(arg, args.switches);
        if (!refused.empty())
            return refused;
        args.filters = args.filters || !EqualNoCase(name, "UNVEILOR");
    }
    const std::string tooLong = CheckFilterSizes(args.switches);
    if (!tooLong.empty())
        return tooLong;
    if (args.filters && args.printersGiven)
        return "/MFG and /PRN filter the live printer listing; they do not apply to --printers";
    return std::string();
}
