// drvuninstc: the removal of drvuninst without a window, for software
// distribution tools and scripts. It asks nothing, writes one progress line
// per step on standard error, a JSON report on standard output or in a file,
// and ends with an exit code such tools understand.
#include "ConsoleRun.h"
#include "ReportFile.h"

#include "env/PathRecordException.h"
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
    "printers of the masking program. Must run as administrator (elevated).\n"
    "\n"
    "--what-if        loads, lists and plans, reports every item as \"would remove\" and\n"
    "                 changes nothing (no printer, file, key, service, spooler or window).\n"
    "--report FILE    writes the report to FILE instead of standard output.\n"
    "--restart        restarts the machine when the removal needs a restart to finish.\n"
    "--companion-timeout SECONDS\n"
    "                 waits at most this long for the masking program (default 120), then\n"
    "                 goes on and says so in the report.\n"
    "\n"
    "Progress: one line per step on standard error. Report: one JSON object, UTF-8, with\n"
    "\"exitCode\", \"result\", \"messages\" (what drvuninst.exe would have shown),\n"
    "\"printersRemoved\", \"printersKept\" (with \"reason\": not chosen, another maker, masked\n"
    "by a printer that stays, removal failed), \"defaultPrinter\", \"restartNeeded\",\n"
    "\"plan\" (the lists of the plan, as \"unmdump plan\" prints them), \"summary\" (the number of\n"
    "items of each outcome) and \"items\": every item\n"
    "handled with its \"outcome\": removed, absent, deferred (\"mechanism\"), refused (\"rule\"),\n"
    "failed (\"error\", \"errorText\"), or with --what-if \"would remove\".\n"
    "\n"
    "Exit codes:\n"
    "  0     done, nothing pending\n"
    "  3010  done, a restart is needed to finish\n"
    "  1641  a restart was started (--restart)\n"
    "  5     not an administrator\n"
    "  1722  the print spooler did not answer\n"
    "  2     usage error\n"
    "  1     nothing could be loaded, or another failure (the report says which)\n";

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
