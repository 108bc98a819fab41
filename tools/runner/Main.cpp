// drvuninstc: the removal of drvuninst without a window, for software
// distribution tools and scripts. It asks nothing, writes one progress line
// per step on standard error, a JSON report on standard output or in a file,
// and ends with an exit code such tools understand.
#include "AnsiText.h"
#include "ConsoleRun.h"
#include "ReportFile.h"
#include "RunFault.h"
#include "RunReport.h"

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
    "printers of the masking program. A name with blanks is quoted, the whole switch\n"
    "(\"/PRN:ORVANTA Pixora 770\") or its value (/PRN:\"ORVANTA Pixora 770\"). A switch that\n"
    "cannot be read (an empty name, a value for /UNVEILOR, a quote left inside it, names\n"
    "longer than 255 bytes in all) is a usage error. Must run as administrator (elevated).\n"
    "When a script that was found does not load, nothing is changed (exit code 1).\n"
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
    "(every script loaded, no printer offered, no driver or key of the plan still there).\n"
    "\n"
    "Exit codes:\n"
    "  0     done, nothing pending\n"
    "  3010  done, a restart is needed to finish (also when --restart could not start it)\n"
    "  1641  a restart was started (--restart)\n"
    "  5     not an administrator\n"
    "  1722  the print spooler did not answer\n"
    "  2     usage error, or the report's folder is missing or cannot be written\n"
    "  1     a script found did not load, or another failure (the report says which)\n";

bool SystemLeadByte(unsigned char b)
{
    return IsDBCSLeadByte(b) != 0;
}

// A line of the runner's own on standard error (UTF-8, one line).
void ErrorLine(const std::string& ansiText)
{
    std::fprintf(stderr, "drvuninstc: %s\n", OneLine(AnsiToUtf8(ansiText)).c_str());
    std::fflush(stderr);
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
    // A usage error touches nothing, not even the report file: its report
    // goes to standard output.
    CRunReport report;
    if (!usage.empty()) {
        ErrorLine(usage + " (drvuninstc --help shows the usage)");
        report.Finish(EXIT_USAGE, "usage error", usage);
        CReportFile(std::string()).Final(report.Text());
        return EXIT_USAGE;
    }

    // The report file is made ready before anything else: a file there that
    // is no earlier report, or a folder that cannot take the report, stops
    // the run before it changes anything.
    CReportFile out(options.reportFile);
    const std::string unusable = out.Open(report.Text());
    if (!unusable.empty()) {
        ErrorLine(unusable + "; nothing was changed");
        return EXIT_USAGE;
    }
    report.file = &out;
    ReportFaultsTo(report, out);

    int code = EXIT_FAILED;
    try {
        code = RunUnattended(options, report);
    } catch (const CFileSpecException&) {
        report.Finish(EXIT_FAILED, "failed", "a folder the program needs cannot be determined");
        code = EXIT_FAILED;
    } catch (const std::bad_alloc&) {
        report.Finish(EXIT_FAILED, "failed", "out of memory");
        code = EXIT_FAILED;
    } catch (const std::exception& fault) {
        return EndAfterFault(std::string("C++ exception: ") + fault.what());
    } catch (...) {
        return EndAfterFault("C++ exception");
    }
    if (!out.Final(report.Text())) {
        ErrorLine(std::string("the report could not be written to ") +
                  (out.ToOutput() ? std::string("standard output") : out.Path()));
        if (code == EXIT_DONE)
            code = EXIT_FAILED;
    } else if (!out.WrittenBeside().empty()) {
        ErrorLine(out.Path() + " could not be replaced; the last report was written to " + out.WrittenBeside());
    }
    return code;
}
