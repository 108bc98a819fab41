// drvuninstc: the removal of drvuninst without a window, for software
// distribution tools and scripts. It asks nothing, writes one progress line
// per step on standard error, a JSON report on standard output or in a file,
// and ends with an exit code such tools understand.
#include "AnsiText.h"
#include "ConsoleRun.h"
#include "ReportFile.h"
#include "RestoreRun.h"
#include "RunFault.h"
#include "RunReport.h"

#include "env/PathRecordException.h"
#include "inventory/RemovalLock.h"
#include "scripts/TextUtil.h"

#include <windows.h>

#include <cstdio>
#include <new>

namespace {

const char kHelp[] =
    "usage: drvuninstc [/MFG:name,...] [/PRN:driver,...] [/UNVEILOR] [--what-if]\n"
    "                  [--report FILE] [--restart] [--companion-timeout SECONDS]\n"
    "                  [--backup-folder PATH | --no-backup] [--help]\n"
    "       drvuninstc --restore FOLDER [--report FILE] [--what-if] [--force]\n"
    "\n"
    "Removes the maker's printers, drivers and everything their uninstall scripts name, as\n"
    "drvuninst.exe does, without a window and without a question. Every printer that the\n"
    "filtered listing offers is removed: /MFG: keeps the printers whose driver name begins\n"
    "with one of the names, /PRN: those whose driver is one of the names, /UNVEILOR the\n"
    "printers of the masking program. A name with blanks is quoted, the whole switch\n"
    "(\"/PRN:ORVANTA Pixora 770\") or its value (/PRN:\"ORVANTA Pixora 770\"). A switch that\n"
    "cannot be read (an empty name, a value for /UNVEILOR, a quote left inside it, names\n"
    "longer than 255 bytes in all), or an option whose value is missing or is a switch\n"
    "(--report --what-if), is a usage error: nothing is touched, the report file included\n"
    "(that report goes to standard output). Must run as administrator (elevated), from a\n"
    "folder whose name the ANSI code page can hold. When a script that was found does not\n"
    "load (also one the loader cannot read whole), when a filter name matches no printer of\n"
    "the maker and no driver its scripts name, or when printers of the maker are installed\n"
    "with no script, nothing is changed (exit code 1). Only one removal runs on a machine at\n"
    "a time (exit code 1618 for a second one).\n"
    "\n"
    "--what-if        loads, lists and plans, reports what a removal would do and changes\n"
    "                 nothing (no printer, file, key, service, spooler or window).\n"
    "--report FILE    writes the report to FILE instead of standard output. Its folder must\n"
    "                 exist and be writable; a file there is replaced only when it is an\n"
    "                 earlier report of this program. When the last report cannot replace\n"
    "                 FILE (a reader holds it), it is written to FILE.last.json.\n"
    "--restart        restarts the machine when the removal needs a restart to finish.\n"
    "--companion-timeout SECONDS\n"
    "                 waits at most this long for the masking program (default 120), then\n"
    "                 goes on and says so in the report's \"notes\".\n"
    "--backup-folder PATH\n"
    "                 keeps the backup of what the removal takes in PATH (a new or empty\n"
    "                 folder, no link or junction on the way) instead of\n"
    "                 %ProgramData%\\drvuninst\\Backups\\<UTC time>-<run id>. The backup is\n"
    "                 made before anything is removed; the report's \"backup\" names it.\n"
    "--no-backup      keeps no backup (the report says so): what is removed cannot be restored.\n"
    "--restore FOLDER puts back what the backup in FOLDER holds. The backup is checked first\n"
    "                 (manifest, every data file's size and SHA-256, machine name,\n"
    "                 architecture, format, no link inside, writable only by SYSTEM and\n"
    "                 Administrators); when a check fails nothing is touched (exit code 2).\n"
    "                 An item present and identical is \"already present\", present and\n"
    "                 different \"newer present\" and left as it is.\n"
    "--force          with --restore: replaces items present and different, after saving\n"
    "                 them into a new backup folder (the report's \"replacedBackup\").\n"
    "\n"
    "Progress: one line per event on standard error, UTF-8. Report: one JSON object, UTF-8\n"
    "(docs/report.schema.json); a report file is written at the start and replaced after\n"
    "every step (\"state\": \"started\"), the last one says \"state\": \"completed\" with the exit\n"
    "code. It holds \"program\", \"programVersion\", \"computer\", \"startedAt\", \"endedAt\" (UTC),\n"
    "\"exitCode\", \"result\", \"step\", \"faultStep\", \"account\", \"filters\", \"filterMatches\"\n"
    "(each filter name with the printers and drivers it matched), \"scripts\", \"scriptsKept\"\n"
    "(scripts not deleted because an item failed), \"withoutScript\" (printers of the maker\n"
    "found with no script), \"messages\" (what drvuninst.exe would have shown), \"notes\" (the\n"
    "runner's own), \"printersRemoved\", \"printersToRemove\" (--what-if), \"printersPending\",\n"
    "\"printersKept\" (with \"reason\"), \"defaultPrinter\", \"restartNeeded\", \"plan\", \"kept\"\n"
    "(items a printer that stays still uses), \"spoolerHeldStopped\" (this run holds the\n"
    "spooler stopped now), \"spoolerLeftStopped\" (an earlier run left it stopped),\n"
    "\"summary\" (the same keys in every report) and \"items\": every item with its \"outcome\":\n"
    "removed, absent, deferred (goes at the next start, \"mechanism\"), handed on (left to a\n"
    "later step, \"handedTo\"), set as default, started (the masking program), refused\n"
    "(\"rule\"), failed (\"error\", \"errorText\"), not reachable (\"reason\"), pending (not\n"
    "reached yet), would remove (--what-if); with --what-if also \"nothingLeft\" (every script\n"
    "loaded, no printer offered, no driver or key of the plan still there, every filter name\n"
    "matched).\n"
    "\n"
    "Exit codes:\n"
    "  0     done, nothing pending\n"
    "  3010  done, a restart is needed to finish (also when --restart could not start it)\n"
    "  1641  a restart was started (--restart)\n"
    "  5     not an administrator\n"
    "  112   the backup would not fit on its volume; nothing was removed\n"
    "  1722  the print spooler did not answer\n"
    "  1618  another removal (drvuninst.exe or drvuninstc.exe) runs on this machine; nothing\n"
    "        was changed and no report was written\n"
    "  2     usage error, the report cannot be kept, or the program's folder has a name\n"
    "        the ANSI code page cannot hold\n"
    "  1     a script found did not load, a filter name matched nothing, printers of the maker\n"
    "        with no script, a fault in a step, or another failure (the report says which)\n"
    "With --restore: 0 every item restored or present, 3010 restored but a restart is needed\n"
    "to finish, 1 an item was not restored (refused, failed), 2 usage error or a check of the\n"
    "backup failed (nothing touched), 5 not an administrator, 1618 another removal runs.\n";

// Adapts IsDBCSLeadByte, which takes a BYTE, returns a BOOL and has the Windows calling
// convention, to the plain function given to SetLeadByteTest. It answers for the system's ANSI
// code page.
bool SystemLeadByte(unsigned char b)
{
    return IsDBCSLeadByte(b) != 0;
}

// The program finds its scripts and texts through its folder's ANSI name: a
// folder whose name the ANSI code page cannot hold (C:\스크립트\ under code
// page 932) would be read as another name, "?" for each such character, and
// its script never found. An empty text when the name is held, else why (UTF-8).
std::string UnheldProgramFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return "the program's own path cannot be read";
    // A UTF-8 ANSI code page holds every name (and takes neither flag).
    if (GetACP() == CP_UTF8)
        return {};
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, static_cast<int>(length), nullptr, 0,
                                         nullptr, &usedDefault);
    if (size > 0 && !usedDefault)
        return {};
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L'\\') + 1);
    std::string utf8(folder.size() * 4 + 1, '\0');
    utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, &utf8[0],
                                                             static_cast<int>(utf8.size()), nullptr, nullptr)));
    if (!utf8.empty())
        utf8.pop_back();
    return "the program's folder " + utf8 + " has a name that the ANSI code page (" + std::to_string(GetACP()) +
           ") cannot hold, so its script and files could not be found; run the program from a folder whose "
           "name it can hold";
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

    // One removal at a time on the machine, the window's included. Taken
    // before anything else: a second run started beside a first says so,
    // whatever its arguments, and never writes over the first one's report.
    CRemovalLock lock;
    if (!lock.Acquire()) {
        if (lock.error == ERROR_ALREADY_EXISTS)
            ErrorLine("another installation is in progress (another removal of drvuninst or drvuninstc runs on "
                      "this machine); nothing was changed");
        else
            ErrorLine(std::string("the machine-wide lock ") + REMOVAL_LOCK_NAME + " cannot be made (error " +
                      std::to_string(lock.error) + "); nothing was changed");
        return EXIT_ANOTHER_RUN;
    }

    // A usage error touches nothing, not even the report file: its report
    // goes to standard output. So does a program folder it cannot read.
    CRunReport report;
    const std::string unheld = UnheldProgramFolder();
    if (!unheld.empty()) {
        std::fprintf(stderr, "drvuninstc: %s; nothing was changed\n", unheld.c_str());
        report.Finish(EXIT_USAGE, "usage error");
        report.document["failure"] = unheld;
        CReportFile(std::string()).Final(report.Text());
        return EXIT_USAGE;
    }
    if (!usage.empty()) {
        ErrorLine(usage + " (drvuninstc --help shows the usage)");
        report.Finish(EXIT_USAGE, "usage error", usage);
        CReportFile(std::string()).Final(report.Text());
        return EXIT_USAGE;
    }

    // The report file is made ready before anything else: a file there that
    // is no earlier report, or a folder that cannot take the report, stops
    // the run before it changes anything.
    const bool restore = !options.restoreFolder.empty();
    if (restore)
        report.document = RestoreReportStart(report.document, options);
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
        code = restore ? RunRestore(options, report) : RunUnattended(options, report);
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
