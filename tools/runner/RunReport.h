// The runner's report: one JSON object (UTF-8) that says what the run did
// with every printer and every item of the plan.
#pragma once

#include "removal/RemovalContext.h"
#include "inventory/LoadingSequence.h"
#include "scripts/UninstallData.h"

#include "JsonRecords.h"

#include <string>

class CReportFile;

class CRunReport {
public:
    // A report of a run that has started: no exit code yet.
    CRunReport();

    // A message of the program that a window would have shown: kept as a
    // report line and written to standard error.
    void AddMessage(UINT textId, const char* ansiText);
    // A line of the runner's own (timeouts, failures), also on standard error.
    void AddNote(const std::string& text);

    // The switches the run acts on: the makers and drivers it keeps to.
    void SetFilters(const SwitchList& switches);
    // Every script found, loaded or not and why.
    void SetScripts(const std::vector<CScriptLoad>& loads);
    // The last step done ("removal 5/17: printers").
    void SetStep(const char* phase, int step, int last, const char* name);
    // The printers removed and those that stay with the reason.
    void SetPrinters(const CUninstallData& data, bool whatIf);
    // The plan's thirteen lists.
    void SetPlan(const CUninstallData& data);
    // Every outcome the executors recorded, in the order they recorded them.
    void SetOutcomes(const std::vector<CItemOutcome>& outcomes);
    // Every plan item and every printer chosen, as "would remove".
    void SetWouldRemove(const CUninstallData& data);
    void SetNewDefault(const std::string& ansiName);

    // Exit code, its meaning and for code 1 what failed: the run is over.
    void Finish(int exitCode, const char* result, const std::string& failure = {});

    // The document as text, UTF-8, ending with a line feed.
    std::string Text() const;

    // Writes the report as it stands to its file (nothing for standard
    // output, which takes the last report only).
    void Save();

    Json document;
    // Where Save writes; none until the report file was opened.
    CReportFile* file = nullptr;
};

// The system's message for a Win32 error, UTF-8, without a line end.
std::string SystemMessage(DWORD error);
