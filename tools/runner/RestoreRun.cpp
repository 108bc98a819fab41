// The restore: the backup checked, its items handed to their kinds'
// restorers in order, one outcome per item in the report.
#include "RestoreRun.h"

#include "AnsiText.h"
#include "ConsoleRun.h"
#include "RunFault.h"

#include "env/OSVersion.h"
#include "removal/backup/Backup.h"
#include "removal/backup/BackupRun.h"
#include "scripts/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The report's words for what the restore did, one vocabulary for every
// restore report (docs/restore-report.schema.json lists them).
constexpr char OUTCOME_WOULD_RESTORE[] = "would restore"; // --what-if
constexpr char OUTCOME_PENDING[] = "pending";             // not reached yet

const char* const kRestoreOutcomes[] = {
    "restored", "already present", "newer present", "refused", "failed", "nothing to restore",
    OUTCOME_WOULD_RESTORE, OUTCOME_PENDING,
};

// The report is replaced at most this often while items are restored (and
// at the end of each kind): a backup of thousands of items would otherwise
// rewrite a growing report thousands of times.
constexpr DWORD REPORT_PERIOD_MS = 500;

constexpr char CHECK_FAILED[] = "backup check failed";

Json EmptySummary()
{
    Json summary = Json::object();
    for (const char* outcome : kRestoreOutcomes)
        summary[outcome] = 0;
    return summary;
}

void ProgressLine(const std::string& line)
{
    std::fprintf(stderr, "drvuninstc: %s\n", OneLine(AnsiToUtf8(line)).c_str());
    std::fflush(stderr);
}

// Whether the removal took the item, or may have taken part of it: it was
// saved, and its outcome (if the run recorded one before it was stopped) is
// that it went, goes at the next start, or failed. A failed removal may
// have taken part of what it saved (a tree walk that stopped at a key it
// could not open), and its restorer, which looks at what is there first,
// completes it or finds it present.
bool RemovalTookIt(const CBackupItem& item, std::string& why)
{
    if (!item.saved) {
        why = "nothing was saved of it";
        if (item.result >= 0)
            why += std::string(" (the removal: ") + RemovalResultName(item.result) + ")";
        return false;
    }
    if (item.result == RESULT_REFUSED || item.result == RESULT_ABSENT) {
        why = std::string("the removal did not take it (") + RemovalResultName(item.result) + ")";
        return false;
    }
    return true;
}

const CKindRestorer* RestorerOf(const std::string& kind)
{
    for (const CKindRestorer& restorer : KindRestorers())
        if (kind == restorer.kind)
            return &restorer;
    return nullptr;
}

// The checks a restore makes before it touches anything: the backup's own
// (manifest, data files, links, access list) and that it is a backup of
// this machine, of this architecture, in a format this program reads.
std::vector<std::string> CheckBackup(const CBackupReader& reader)
{
    std::vector<std::string> problems = reader.Check();
    const int format = reader.manifest.value("format", 0);
    if (format != BACKUP_FORMAT_VERSION)
        problems.push_back("the backup's format is " + std::to_string(format) + "; this program reads format " +
                           std::to_string(BACKUP_FORMAT_VERSION));
    std::string machine;
    if (!Utf8ToAnsi(reader.manifest.value("machine", std::string()), machine))
        machine = reader.manifest.value("machine", std::string());
    const std::string here = BackupMachineName();
    if (!EqualNoCase(machine, here))
        problems.push_back("the backup was made on " + machine + ", this is " + here);
    const std::string architecture = reader.manifest.value("architecture", std::string());
    const std::string ours = BackupMachineArchitecture();
    if (architecture != ours)
        problems.push_back("the backup was made on an " + architecture + " machine, this one is " + ours);
    return problems;
}

Json BackupEntry(const CBackupReader& reader)
{
    Json entry = Json::object();
    entry["folder"] = AnsiToUtf8(reader.folder);
    entry["complete"] = reader.complete;
    entry["items"] = reader.items.size();
    for (const char* name : {"machine", "architecture", "runId", "started", "programVersion", "windowsVersion"})
        if (reader.manifest.contains(name) && reader.manifest[name].is_string())
            entry[name] = reader.manifest[name];
    if (reader.manifest.contains("format") && reader.manifest["format"].is_number_integer())
        entry["format"] = reader.manifest["format"];
    return entry;
}

class CRestoreRun {
public:
    CRestoreRun(const CRunnerOptions& options, CRunReport& report) : options(options), report(report) {}
    int Run();

private:
    int Finish(int code, const char* result, const std::string& failure = {});
    void SetItem(std::size_t index, const char* outcome, const CRestoreResult& result);
    void SaveNow(bool always);

    const CRunnerOptions& options;
    CRunReport& report;
    CBackupReader reader;
    CBackupStore replaced;
    bool replacedMade = false;
    Json summary = EmptySummary();
    DWORD lastSave = 0;
};

void CRestoreRun::SaveNow(bool always)
{
    if (!always && GetTickCount() - lastSave < REPORT_PERIOD_MS)
        return;
    report.document["summary"] = summary;
    if (replacedMade) {
        Json& entry = report.document["replacedBackup"];
        entry["folder"] = AnsiToUtf8(replaced.Folder());
        entry["items"] = replaced.Items();
        entry["bytes"] = replaced.Bytes();
        entry["complete"] = replaced.IsComplete();
    }
    report.Save();
    lastSave = GetTickCount();
}

int CRestoreRun::Finish(int code, const char* result, const std::string& failure)
{
    report.document["summary"] = summary;
    report.Finish(code, result, failure);
    return code;
}

void CRestoreRun::SetItem(std::size_t index, const char* outcome, const CRestoreResult& result)
{
    Json& entry = report.document["items"][index];
    const std::string before = entry["outcome"].get<std::string>();
    summary[before] = summary[before].get<int>() - 1;
    entry["outcome"] = outcome;
    summary[outcome] = summary[outcome].get<int>() + 1;
    if (!result.detail.empty())
        entry["detail"] = AnsiToUtf8(result.detail);
    if (result.error) {
        entry["error"] = result.error;
        entry["errorText"] = SystemMessage(result.error);
    }
    if (result.waitsRestart)
        entry["restartNeeded"] = true;
}

int CRestoreRun::Run()
{
    COSVersion platform;
    if (!IsAdministrator(platform))
        return Finish(EXIT_NOT_ADMINISTRATOR, "not an administrator",
                      "a restore must run as administrator (elevated); nothing was touched");

    ProgressLine("restore: checking " + options.restoreFolder);
    std::string reason;
    if (!reader.Open(options.restoreFolder, reason)) {
        report.document["problems"] = Json::array({AnsiToUtf8(reason)});
        return Finish(EXIT_USAGE, CHECK_FAILED, reason + "; nothing was touched");
    }
    report.document["backup"] = BackupEntry(reader);
    const std::vector<std::string> problems = CheckBackup(reader);
    Json shown = Json::array();
    for (const std::string& problem : problems)
        shown.push_back(AnsiToUtf8(problem));
    report.document["problems"] = shown;
    if (!problems.empty()) {
        ProgressLine("restore: the backup did not pass its checks: " + problems.front());
        return Finish(EXIT_USAGE, CHECK_FAILED,
                      std::to_string(problems.size()) + " check(s) of the backup failed (see \"problems\"), the "
                                                         "first: " +
                          problems.front() + "; nothing was touched");
    }
    if (!reader.complete)
        report.AddNote("the backup is of a run that was stopped midway; what it holds is restored");

    // The order: each kind's restorer in its place, the items of one kind in
    // the manifest's order; a kind no restorer knows comes last and fails.
    std::vector<std::size_t> order(reader.items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto place = [&](std::size_t index) {
        const CKindRestorer* restorer = RestorerOf(reader.items[index].kind);
        return restorer ? restorer->order : INT_MAX;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return place(a) < place(b); });
    Json items = Json::array();
    for (std::size_t index : order) {
        const CBackupItem& item = reader.items[index];
        Json entry = Json::object();
        entry["kind"] = AnsiToUtf8(item.kind);
        entry["item"] = AnsiToUtf8(item.identity);
        entry["outcome"] = OUTCOME_PENDING;
        items.push_back(entry);
    }
    summary[OUTCOME_PENDING] = static_cast<int>(items.size());
    report.document["items"] = items;
    SaveNow(true);

    if (options.force && !options.whatIf) {
        const std::string runId = NewBackupRunId();
        Json plan = Json::object();
        plan["replacedByRestoreOf"] = AnsiToUtf8(reader.folder);
        std::string why;
        if (!replaced.Create(DefaultBackupFolder(runId), CurrentBackupFacts(platform, runId, plan), why))
            return Finish(EXIT_FAILED, "failed",
                          "the backup of what --force replaces cannot be made: " + why + "; nothing was touched");
        replacedMade = true;
        SaveNow(true);
    }

    bool failed = false, waits = false;
    // The report is saved whole at the end of each restorer's items (the
    // items no restorer knows come last, together, whatever their kinds).
    int lastPlace = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const CBackupItem& item = reader.items[order[at]];
        const int itemPlace = place(order[at]);
        if (at == 0 || itemPlace != lastPlace) {
            if (at > 0)
                SaveNow(true);
            lastPlace = itemPlace;
            ProgressLine("restore: " + item.kind);
        }
        CRestoreResult result;
        std::string why;
        const CKindRestorer* restorer = RestorerOf(item.kind);
        if (!RemovalTookIt(item, why)) {
            result.outcome = RESTORE_NOTHING;
            result.detail = why;
        } else if (!restorer) {
            result.outcome = RESTORE_FAILED;
            result.detail = "this program has no restore for items of the kind " + item.kind;
        } else {
            CRestoreRequest request{reader, item, options.whatIf, options.force, replacedMade ? &replaced : nullptr};
            NoteStepStarted("restore " + item.kind, item.kind.c_str());
            result = restorer->restore(request);
        }
        const char* outcome = options.whatIf && result.outcome == RESTORE_RESTORED ? OUTCOME_WOULD_RESTORE
                                                                                   : RestoreOutcomeName(result.outcome);
        SetItem(at, outcome, result);
        failed = failed || result.outcome == RESTORE_FAILED || result.outcome == RESTORE_REFUSED;
        waits = waits || (result.waitsRestart && result.outcome == RESTORE_RESTORED);
        SaveNow(false);
    }
    if (replacedMade && !replaced.Complete())
        report.AddNote("the manifest of the backup of what was replaced could not be written at its end; its "
                       "journal holds every item");
    SaveNow(true);
    report.document["restartNeeded"] = waits && !options.whatIf;
    if (options.whatIf)
        return Finish(failed ? EXIT_FAILED : EXIT_DONE, failed ? "what-if: not everything would be restored"
                                                               : "what-if: nothing changed");
    if (failed)
        return Finish(EXIT_FAILED, "not everything restored");
    if (waits)
        return Finish(EXIT_RESTART_NEEDED, "restart needed");
    return Finish(EXIT_DONE, "restored");
}

} // namespace

Json RestoreReportStart(const Json& runnerDocument, const CRunnerOptions& options)
{
    Json document = Json::object();
    for (const char* name : {"program", "programVersion", "computer", "state", "startedAt", "endedAt", "exitCode",
                             "result", "messages", "notes"})
        document[name] = runnerDocument.contains(name) ? runnerDocument[name] : Json();
    document["operation"] = "restore";
    document["step"] = nullptr;
    document["faultStep"] = nullptr;
    document["whatIf"] = options.whatIf;
    document["force"] = options.force;
    document["backupFolder"] = AnsiToUtf8(options.restoreFolder);
    document["problems"] = Json::array();
    document["replacedBackup"] = nullptr;
    document["restartNeeded"] = false;
    document["summary"] = EmptySummary();
    document["items"] = Json::array();
    return document;
}

int RunRestore(const CRunnerOptions& options, CRunReport& report)
{
    CRestoreRun run(options, report);
    return run.Run();
}
