// The runner's report: one JSON object (UTF-8) that says what the run did
// with every printer and every item of the plan.
#pragma once

#include "removal/RemovalContext.h"
#include "removal/UserHives.h"
#include "inventory/LoadingSequence.h"
#include "scripts/UninstallData.h"

#include "JsonRecords.h"
#include "RunAccount.h"

#include <functional>
#include <string>

class CReportFile;

class CRunReport {
public:
    // A report of a run that has started: no exit code yet.
    CRunReport();

    // A message of the program that a window would have shown: kept as a
    // report line and written to standard error.
    void AddMessage(UINT textId, const char* ansiText);
    // A line of the runner's own (the companion's time-out), also on
    // standard error; kept under "notes", apart from the program's messages.
    void AddNote(const std::string& text);

    // The account the run acts as. When it is not a user who logs on here,
    // per-user items missing from its own hive are "not reachable", and the
    // users' printer connections and default printers are named as such.
    void SetAccount(const CRunAccount& account, bool nt);
    // The switches the run acts on: the makers and drivers it keeps to.
    void SetFilters(const SwitchList& switches);
    // Every script found, loaded or not and why.
    void SetScripts(const std::vector<CScriptLoad>& loads);
    // The last step done ("removal 5/17: printers").
    void SetStep(const char* phase, int step, int last, const char* name);
    // The printers removed ("printersToRemove" with --what-if) and those
    // that stay with the reason; with the outcomes, a picked printer that
    // stays also says why ("why", "error") and that its items were kept
    // ("itemsKept"). While steps are left, a chosen printer that the
    // printer step has not reached yet is pending ("printersPending").
    void SetPrinters(const CUninstallData& data, bool whatIf,
                     const std::vector<CItemOutcome>* outcomes = nullptr, bool stepsLeft = false);
    // The plan's thirteen lists, and under "kept" every item of the maker
    // that the plan keeps because a printer that stays still uses it.
    void SetPlan(const CUninstallData& data);
    // Every outcome the executors recorded, in the order they recorded them.
    void SetOutcomes(const std::vector<CItemOutcome>& outcomes);
    // Every printer chosen as "would remove", and every plan item: "absent"
    // when the look tells it is gone (PLAN_ITEM_GONE), else "would remove"
    // ("not reachable" for a per-user item the account cannot reach).
    void SetWouldRemove(const CUninstallData& data,
                        const std::function<int(const std::string& list, const std::string& entry)>& look);
    void SetNewDefault(const std::string& ansiName);
    // Every user of the machine (NT) with what was done in the user's hive
    // ("users"): a user's own items, and for the running user the
    // executors' per-user items of HKEY_CURRENT_USER among outcomes. Once
    // the users were listed, the per-user items are reached: the rows that
    // name the users' items as not reachable go (a user whose hive could
    // not be opened says so in its own row). Call before SetOutcomes.
    void SetUsers(const std::vector<CUserHive>& users, const std::vector<CItemOutcome>& outcomes);
    // With --what-if: every user with the plan's per-user entries (the HKCU
    // registry entries and the start-up entries) as "would remove".
    void SetUsersWouldRemove(const std::vector<CUserHive>& users, const CUninstallData& data);

    // Exit code, its meaning and for code 1 what failed: the run is over.
    void Finish(int exitCode, const char* result, const std::string& failure = {});

    // The document as text, UTF-8, ending with a line feed.
    std::string Text() const;

    // Writes the report as it stands to its file (nothing for standard
    // output, which takes the last report only).
    void Save();

    // With --what-if: whether nothing of the maker is left for this run to
    // remove: every script loaded, no printer offered, and no plan item that
    // a look can tell (a driver, a registry entry) still there.
    void SetNothingLeft(const CUninstallData& data);

    Json document;
    // Where Save writes; none until the report file was opened.
    CReportFile* file = nullptr;

private:
    // The items of the users who log on, named when the account is not one.
    void AddUnreachableUserItems(Json& items, Json& summary) const;
    Json Outcome(const std::string& kind, const std::string& item, const char* outcome) const;

    bool usersReached = true;
    int itemsSeenThere = 0; // plan items a look found still there
    bool nt = true;
    std::string unreachableReason;
};

// The system's message for a Win32 error, UTF-8, without a line end.
std::string SystemMessage(DWORD error);
// The same in the ANSI code page, for a text that is converted as a whole.
std::string SystemMessageAnsi(DWORD error);

// A text as one line of standard error: line ends and tabs become blanks.
std::string OneLine(const std::string& text);

// Whether a file's text is a report of this program (an earlier run's, which
// a new report may replace): a JSON object whose "program" is "drvuninstc"
// and whose "state" is "started" or "completed".
bool IsRunnerReport(const std::string& text);
