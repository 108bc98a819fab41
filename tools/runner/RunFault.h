// A fault while a step runs (an access violation, a C++ exception that no
// step caught) ends the run as a failure the report names, never as a crash:
// the report is finished with exit code 1 and the step, written, and the
// process ends with 1.
#pragma once

#include <string>

class CRunReport;
class CReportFile;

// The report and its file that a fault finishes; set once, before the run.
void ReportFaultsTo(CRunReport& report, CReportFile& file);

// The step that starts now ("removal 5/17: printers"), named by a fault that
// ends it; its short name is what the test copy's fault trigger matches.
void NoteStepStarted(const std::string& step, const char* name);

// Finishes the report for a fault of the given description, writes it and
// a line on standard error. Returns the exit code (1).
int EndAfterFault(const std::string& what);
