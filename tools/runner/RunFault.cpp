#include "RunFault.h"

#include "AnsiText.h"
#include "ConsoleRun.h"
#include "ReportFile.h"
#include "RunReport.h"
#include "RunnerSeam.h"

#include "inventory/SpoolerControl.h"

#include <windows.h>

#include <cstdio>

namespace {

CRunReport* faultReport = nullptr;
CReportFile* faultFile = nullptr;
std::string runningStep = "start";
LONG ending = 0;

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// The last chance for an exception no code handled: the report is finished
// and the process ends with 1 instead of crashing. It ends at once, without
// the clean-up of an orderly exit, which state left by the fault could hang.
LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EndAfterFault("exception " + Hex(code))));
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void ReportFaultsTo(CRunReport& report, CReportFile& file)
{
    faultReport = &report;
    faultFile = &file;
    SetUnhandledExceptionFilter(EndOnUnhandledException);
}

void NoteStepStarted(const std::string& step, const char* name)
{
    runningStep = step;
    SeamStepFault(step, name);
}

int EndAfterFault(const std::string& what)
{
    // A second fault while the first is reported ends the process at once.
    if (InterlockedExchange(&ending, 1) != 0)
        TerminateProcess(GetCurrentProcess(), EXIT_FAILED);
    std::fprintf(stderr, "drvuninstc: the step %s ended by a fault (%s); the run stops\n", runningStep.c_str(),
                 what.c_str());
    std::fflush(stderr);
    // A fault is an end of the run too: a spooler this process holds stopped
    // is started again before the report says how things are.
    if (SpoolerHeldStoppedBy() == GetCurrentProcessId())
        StartSpooler();
    // So is every user's hive the run loaded.
    UnloadRunHivesNow();
    if (faultReport && faultFile) {
        faultReport->document["faultStep"] = runningStep;
        if (faultReport->document.contains("spoolerHeldStopped"))
            faultReport->document["spoolerHeldStopped"] = SpoolerHeldStoppedBy() == GetCurrentProcessId();
        faultReport->Finish(EXIT_FAILED, "failed", "the step " + runningStep + " ended by a fault (" + what + ")");
        if (!faultFile->Final(faultReport->Text()))
            std::fprintf(stderr, "drvuninstc: the report could not be written\n");
        else if (!faultFile->WrittenBeside().empty())
            std::fprintf(stderr, "drvuninstc: the last report was written to %s\n",
                         AnsiToUtf8(faultFile->WrittenBeside()).c_str());
        std::fflush(stderr);
    }
    return EXIT_FAILED;
}
