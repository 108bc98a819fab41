// drvuninstc: the removal of drvuninst without a window, for software
// distribution tools and scripts. It asks nothing, writes one progress line
// per step on standard error, a JSON report on standard output or in a file,
// and ends with an exit code such tools understand.
#include "ConsoleRun.h"
#include "ReportFile.h"

#include "env/PathRecordException.h"
#include "inventory/RemovalLock.h"
#include "scripts/TextUtil.h"

#include <windows.h>

#include <cstdio>
#include <new>

namespace {

const char kHelp[] =
    "usage: drvuninstc [/MFG:name,...] [/PRN:driver,...] [/UNVEILOR] [--what-if]\n"
    "                  [--report FILE] [--restart] [--companion-timeout SECONDS] [--help]\n"
    "\n"
    "Removes the maker's printers, drivers and everything their uninstall scripts name, as\n"
    "drvuninst.exe does, without a window and without a question. Every printer that the\n"
    "filtered listing offers is removed: /MFG: keeps the printers whose driver name begins\n"
    "with one of the names, /PRN: those whose driver is one of the names, /UNVEILOR the\n"
    "printers of the masking program. A name with blanks is quoted, the whole switch\n"
    "(\"/PRN:ORVANTA Pixora 770\") or its value (/PRN:\"ORVANTA Pixora 770\"). A switch that\n"
    "cannot be read (an empty name, a value for /UNVEILOR, a quote left inside it, names\n"
    "longer than 255 bytes in all) is a usage error. Must run as administrator (elevated).\n"
    "When a script that was found does not load (also one the loader cannot read whole), when\n"
    "a filter name matches no printer of the maker and no driver its scripts name, or when\n"
    "printers of the maker are installed with no script, nothing is changed (exit code 1).\n"
    "Only one removal runs on a machine at a time (exit code 1618 for a second one).\n"
    "\n"
    "--what-if        loads, lists and plans, reports what a removal would do and changes\n"
    "                 nothing (no printer, file, key, service, spooler or window).\n"
    "--report FILE    writes the report to FILE instead of standard output. Its folder must\n"
    "                 exist and be writable; an earlier report there is removed first.\n"
    "--restart        restarts the machine when the removal needs a restart to finish.\n"
    "--companion-timeout SECONDS\n"
    "                 waits at most this long for the masking program (default 120), then\n"
    "                 goes on and says so in the report.\n"
    "\n"
    "Progress: one line per step on standard error. Report: one JSON object, UTF-8; a report\n"
    "file is written at the start and replaced after every step (\"state\": \"started\"), the\n"
    "last one says \"state\": \"completed\" with the exit code. It holds \"exitCode\", \"result\",\n"
    "\"step\", \"account\" (the account that ran, and whether it reaches the users' per-user\n"
    "items), \"filters\", \"scripts\" (each script found: \"loaded\", or \"reason\" and \"error\"),\n"
    "\"messages\" (what drvuninst.exe would have shown), \"printersRemoved\", \"printersKept\"\n"
    "(with \"reason\": not chosen, another maker, masked by a printer that stays, removal\n"
    "failed), \"defaultPrinter\", \"restartNeeded\", \"plan\" (the lists of the plan, as\n"
    "\"unmdump plan\" prints them), \"summary\" (the number of items of each outcome) and\n"
    "\"items\": every item handled with its \"outcome\": removed, absent, deferred\n"
    "(\"mechanism\"), refused (\"rule\"), failed (\"error\", \"errorText\"), not reachable\n"
    "(\"reason\": a per-user item of users this account does not reach, as SYSTEM), or with\n"
    "--what-if \"would remove\" (\"absent\" for a driver or key already gone) and \"nothingLeft\"\n"
    "(every script loaded, no printer offered, no driver or key of the plan still there, every\n"
    "filter name matched), \"filterMatches\" (each filter name with the printers and drivers\n"
    "it matched), \"spoolerHeldStopped\" (this run holds the spooler stopped now).\n"
    "\n"
    "Exit codes:\n"
    "  0     done, nothing pending\n"
    "  3010  done, a restart is needed to finish (also when --restart could not start it)\n"
    "  1641  a restart was started (--restart)\n"
    "  5     not an administrator\n"
    "  1722  the print spooler did not answer\n"
    "  1618  another removal (drvuninst.exe or drvuninstc.exe) runs on this machine; nothing\n"
    "        was changed and no report was written\n"
    "  2     usage error, or the report's folder is missing or cannot be written\n"
    "  1     a script found did not load, a filter name matched nothing, printers of the maker\n"
    "        with no script, or another failure (the report says which)\n";

bool SystemLeadByte(unsigned char b)
{
    return IsDBCSLeadByte(b) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    SetLeadByteTest(SystemLeadByte);
    // No error box of the system either: a missing disk or a crash must not
    // wait for someone to click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    CRunnerOptions options;
    const std::string usage = ReadRunnerOptions(argc, argv, options);
    if (options.help && usage.empty()) {
        std::fputs(kHelp, stdout);
        return EXIT_DONE;
    }

    // One removal at a time on the machine, the window's included. Taken
    // before the report file is touched: a second run started beside a
    // first never writes over the first one's report.
    CRemovalLock lock;
    if (!lock.Acquire()) {
        if (lock.error == ERROR_ALREADY_EXISTS)
            std::fprintf(stderr, "drvuninstc: another installation is in progress (another removal of drvuninst "
                                 "or drvuninstc runs on this machine); nothing was changed\n");
        else
            std::fprintf(stderr, "drvuninstc: the machine-wide lock %s cannot be made (error %lu); nothing was "
                                 "changed\n", REMOVAL_LOCK_NAME, static_cast<unsigned long>(lock.error));
        return EXIT_ANOTHER_RUN;
    }

    // The report file is made ready before anything else: an earlier run's
    // report goes, and a folder that cannot take the report stops the run
    // before it changes anything.
    CReportFile out(options.reportFile);
    CRunReport report;
    const std::string unusable = out.Open(report.Text());
    if (!unusable.empty()) {
        std::fprintf(stderr, "drvuninstc: %s; nothing was changed\n", unusable.c_str());
        return EXIT_USAGE;
    }
    if (!usage.empty()) {
        std::fprintf(stderr, "drvuninstc: %s (drvuninstc --help shows the usage)\n", usage.c_str());
        report.Finish(EXIT_USAGE, "usage error", usage);
        out.Final(report.Text());
        return EXIT_USAGE;
    }
    report.file = &out;

    int code = EXIT_FAILED;
    try {
        code = RunUnattended(options, report);
    } catch (const CFileSpecException&) {
        report.Finish(EXIT_FAILED, "failed", "a folder the program needs cannot be determined");
        code = EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        report.Finish(EXIT_FAILED, "failed", "out of memory");
        code = EXIT_FAILED;
    }
    if (!out.Final(report.Text())) {
        std::fprintf(stderr, "drvuninstc: the report could not be written to %s\n",
                     out.ToOutput() ? "standard output" : out.Path().c_str());
        if (code == EXIT_DONE)
            code = EXIT_FAILED;
    }
    return code;
}
