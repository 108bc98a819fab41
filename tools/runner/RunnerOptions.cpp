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
    return IsProgramSwitch(token);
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
        } else if (std::strcmp(token, "--no-backup") == 0) {
            options.noBackup = true;
        } else if (std::strcmp(token, "--backup-folder") == 0) {
            const char* value = OptionValue(argc, argv, i);
            if (!value)
                refuse("--backup-folder needs a folder (the next argument is missing or is a switch)");
            else
                options.backupFolder = value;
        } else if (std::strcmp(token, "--restore") == 0) {
            const char* value = OptionValue(argc, argv, i);
            if (!value)
                refuse("--restore needs a backup folder (the next argument is missing or is a switch)");
            else
                options.restoreFolder = value;
        } else if (std::strcmp(token, "--force") == 0) {
            options.force = true;
        } else if (token[0] == '-' && token[1] == '-') {
            refuse(std::string("unknown option ") + token);
        } else if (IsProgramSwitch(token)) {
            refuse(ReadProgramSwitch(token, options.switches));
        } else {
            refuse(std::string("unknown argument ") + token);
        }
    }
    refuse(CheckFilterSizes(options.switches));
    if (options.noBackup && !options.backupFolder.empty())
        refuse("--no-backup and --backup-folder exclude each other");
    if (options.force && options.restoreFolder.empty())
        refuse("--force goes with --restore only");
    // A restore puts back what a backup holds: no filter, backup or
    // restart option of a removal goes with it.
    if (!options.restoreFolder.empty() &&
        (!options.switches.empty() || options.noBackup || !options.backupFolder.empty() || options.restart))
        refuse("--restore takes only --report, --what-if and --force");
    return refused;
}
