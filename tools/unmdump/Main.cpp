// unmdump: uninstall scripts as drvuninst reads them, what a removal would
// delete, and the lines of a script that drvuninst does not take as written.
#include "Arguments.h"
#include "Commands.h"

#include <cstdio>

namespace {

const char kHelp[] =
    "usage: unmdump profiles [SCRIPT ...]\n"
    "       unmdump plan [--printers FILE] [/UNVEILOR] [/MFG:...] [/PRN:...] [SCRIPT ...]\n"
    "       unmdump lint [--json] [SCRIPT ...]\n"
    "       unmdump backup FOLDER\n"
    "       unmdump --help\n"
    "\n"
    "Shows uninstall scripts (.unm) as drvuninst reads them, and what a removal would delete.\n"
    "Nothing is removed or changed.\n"
    "\n"
    "Scripts: the SCRIPT files given, or with none the files named RDSCRIPT.unm that drvuninst\n"
    "finds: in the printer driver directory, its sub-folder 3, the folder of unmdump.exe and the\n"
    "system directory. As drvuninst does, the paths are sorted without regard to case, duplicates\n"
    "are dropped, and the scripts load in that order; of a profile name defined twice the one\n"
    "loaded first stays.\n"
    "\n"
    "profiles  prints {\"scripts\":[{\"path\",\"loaded\"}], \"profiles\":[...]}: every profile of the\n"
    "          registry in registry order (sorted by name) with \"name\", \"kind\" (manufacturer,\n"
    "          driver, catch-all or ignore), \"prefix\", \"scriptPath\" and the thirteen lists\n"
    "          DeleteIni, DeleteLoadRun, UnSelfRegister, PrintProcessors, Monitors, Services,\n"
    "          Hooks, Files, Drivers, Shortcuts, OEMPaths, RegistryKeys, Directorys.\n"
    "          A script that cannot be read or has no starter entry has \"loaded\": false.\n"
    "\n"
    "plan      loads the scripts the same way, builds the removal candidates as drvuninst's\n"
    "          loading does (/UNVEILOR: the masking program's profile alone), takes the\n"
    "          printers, and prints {\"keptCount\", \"veilorStays\", \"printers\", \"candidates\",\n"
    "          \"stillNeeded\", \"plan\", \"drivers\", \"filesKept\"}: the printers after the\n"
    "          masking cascade, the thirteen lists of the candidates, of what the printers\n"
    "          that stay still need and of what the removal would delete, the drivers\n"
    "          installed on this machine with their files, and the Files entries the removal\n"
    "          keeps because a driver that stays lists them. When no printer stays, the plan also\n"
    "          holds the masking program's profile (\"Veilor\"), every loaded script by file\n"
    "          name and the maker's registry keys. Ignore profiles (Unx_Ignore) never go;\n"
    "          catch-all profiles (Unz_CatchAll) stay while any printer stays and go when\n"
    "          none does. Last comes \"refused\": each plan item the removal will refuse\n"
    "          because Windows owns it, as {\"list\", \"item\", \"rule\"} (the checks of the\n"
    "          removal itself, asked of this machine).\n"
    "          Printers: without --printers, the printers installed on this machine as\n"
    "          drvuninst lists them, with its filters /MFG:name,... /PRN:name,... and\n"
    "          /UNVEILOR; every listed printer is chosen for removal. With --printers FILE,\n"
    "          the records of FILE (UTF-8 JSON): an array of objects with the texts\n"
    "          \"printerName\", \"driverName\", \"maskedName\", \"serverName\" and the flags\n"
    "          \"hasDriverTag\", \"isDefault\", \"notSelected\" (1: the printer stays),\n"
    "          \"isForeign\", \"isRemoved\", \"isListed\" as 0 or 1. A missing field has the\n"
    "          value of a new record (texts empty, flags 0, isListed 1). /MFG and /PRN apply\n"
    "          to the live listing only.\n"
    "\n"
    "lint      checks the scripts for their authors: every line that drvuninst does not take as\n"
    "          written, and what the loader or the removal will do with it. One finding a line,\n"
    "          FILE:LINE: error|warning|note: message [check], sorted by file and line, then\n"
    "          \"N errors, M warnings in K scripts\" on standard error. --json: the findings as a\n"
    "          JSON array of {\"file\", \"line\", \"severity\", \"check\", \"message\"} instead.\n"
    "          Exit codes: 0 no error; 1 at least one error; 2 usage error or a script that\n"
    "          cannot be read.\n"
    "\n"
    "backup    reads the backup a removal kept in FOLDER (see drvuninstc --restore) and prints\n"
    "          {\"folder\", \"complete\", \"ok\", \"problems\", \"manifest\", \"files\"}: the manifest\n"
    "          with the items its journal adds, every check that failed (as drvuninstc --restore\n"
    "          makes them, but the machine's), and each data file with its item, name, size,\n"
    "          SHA-256 and whether it matches (\"ok\", \"problem\"). Exit codes: 0 every check\n"
    "          passed; 1 one failed; 2 usage error or a manifest that cannot be read.\n"
    "\n"
    "Output of profiles and plan: one JSON object, UTF-8 (texts converted from the ANSI code page).\n"
    "Exit codes: 0 at least one script loaded; 1 no script loaded; 2 usage error or a malformed\n"
    "printers file (one line on standard error naming the file and the problem; no plan).\n";

} // namespace

int main(int argc, char** argv)
{
    DumpArguments args;
    const std::string error = ParseArguments(argc, argv, args);
    if (!error.empty()) {
        std::fprintf(stderr, "unmdump: %s\n", error.c_str());
        return 2;
    }
    switch (args.command) {
    case DumpArguments::HELP:
        std::fputs(kHelp, stdout);
        return 0;
    case DumpArguments::PROFILES:
        return RunProfiles(args);
    case DumpArguments::PLAN:
        return RunPlan(args);
    case DumpArguments::LINT:
        return RunLint(args);
    case DumpArguments::BACKUP:
        return RunBackup(args);
    default:
        return 2;
    }
}
