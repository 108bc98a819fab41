// The runner's report: one JSON object (UTF-8) that says what the run did
// with every printer and every item of the plan.
#pragma once

#include "removal/RemovalContext.h"
#include "scripts/UninstallData.h"

#include "JsonRecords.h"

#include <string>

class CRunReport {
public:
    CRunReport();

    // A message of the program that a window would have shown: kept as a
    // report line and written to standard error.
    void AddMessage(UINT textId, const char* ansiText);
    // A line of the runner's own (timeouts, failures), also on standard error.
    void AddNote(const std::string& text);

    // The printers removed and those that stay with the reason; with the
    // outcomes, a picked printer that stays also says why ("why", "error")
    // and that its items were kept ("itemsKept").
    void SetPrinters(const CUninstallData& data, bool whatIf,
                     const std::vector<CItemOutcome>* outcomes = nullptr);
    // The plan's thirteen lists.
    void SetPlan(const CUninstallData& data);
    // Every outcome the executors recorded, in the order they recorded them.
    void SetOutcomes(const std::vector<CItemOutcome>& outcomes);
    // Every plan item and every printer chosen, as "would remove".
    void SetWouldRemove(const CUninstallData& data);
    void SetNewDefault(const std::string& ansiName);

    // Exit code, its meaning and for code 1 what failed.
    void Finish(int exitCode, const char* result, const std::string& failure = {});

    // The document as text, UTF-8, ending with a line feed.
    std::string Text() const;

    Json document;
    // Set once the report went to standard output, which takes it once.
    bool writtenToOutput = false;
};

// Writes the report to the file (empty: standard output, binary, so that
// UTF-8 arrives unchanged); false when it could not be written.
bool WriteReport(const std::string& file, CRunReport& report);

// The system's message for a Win32 error, UTF-8, without a line end.
std::string SystemMessage(DWORD error);
