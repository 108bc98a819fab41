#include "RunReport.h"

#include "AnsiText.h"
#include "PlanItemLook.h"
#include "ReportFile.h"

#include <cstdio>
#include <vector>

namespace {

// The report's outcome words, one vocabulary for every report (README.md and
// docs/deploying.md say what each means; docs/report.schema.json lists them).
constexpr char OUTCOME_NOT_REACHABLE[] = "not reachable";
constexpr char OUTCOME_HANDED_ON[] = "handed on";       // left to a later step of this run
constexpr char OUTCOME_SET_AS_DEFAULT[] = "set as default";
constexpr char OUTCOME_STARTED[] = "started";           // the companion program
constexpr char OUTCOME_PENDING[] = "pending";           // not reached yet
constexpr char OUTCOME_WOULD_REMOVE[] = "would remove"; // --what-if
// The detail by which an executor leaves an item to the registry step.
constexpr char REGISTRY_STEP[] = "registry step";

const char* const kSummaryOutcomes[] = {
    "removed",          "absent",        "deferred", OUTCOME_HANDED_ON, "refused",           "failed",
    OUTCOME_NOT_REACHABLE, OUTCOME_SET_AS_DEFAULT, OUTCOME_STARTED,  OUTCOME_PENDING,   OUTCOME_WOULD_REMOVE,
};

// Every outcome word with 0: the same keys in every report.
Json EmptySummary()
{
    Json summary = Json::object();
    for (const char* outcome : kSummaryOutcomes)
        summary[outcome] = 0;
    return summary;
}

// The report's word for what an executor recorded: "deferred" is only what
// waits for the next start; an item left to a later step is "handed on", the
// default printer written is "set as default", the companion "started".
const char* ReportOutcome(const CItemOutcome& outcome)
{
    if (outcome.result == RESULT_DEFERRED && outcome.detail == REGISTRY_STEP)
        return OUTCOME_HANDED_ON;
    if (outcome.result == RESULT_REMOVED && outcome.kind == "default")
        return OUTCOME_SET_AS_DEFAULT;
    if (outcome.result == RESULT_REMOVED && outcome.kind == "companion")
        return OUTCOME_STARTED;
    return RemovalResultName(outcome.result);
}

// The name of the field that carries an outcome's detail.
const char* DetailField(const char* outcome, int result)
{
    if (std::string(outcome) == OUTCOME_HANDED_ON)
        return "handedTo";
    return result == RESULT_DEFERRED ? "mechanism" : result == RESULT_REFUSED ? "rule" : "detail";
}

std::string Utf8FromWide(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size) - 1);
    return result;
}

// The time now as ISO 8601 in UTC: 2027-01-04T12:30:05Z.
std::string UtcNow()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

std::string ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? Utf8FromWide(name) : std::string();
}

// The file version of the program's own version resource: "1.0.0.0".
std::string ProgramVersion()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return "unknown";
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed)
        return "unknown";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// A script in an encoding the loader does not read (it reads the ANSI code
// page) is named as such: its first bytes are a UTF-8 byte-order mark, or
// the mark or the NUL bytes of UTF-16. nullptr for any other file.
const char* UnreadEncoding(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    unsigned char start[4] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, start, sizeof start, &read, nullptr);
    CloseHandle(file);
    if (!ok)
        return nullptr;
    if (read >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF)
        return "the file is UTF-8 with a byte-order mark; scripts are read in the ANSI code page only";
    if (read >= 2 && ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF) ||
                      (read >= 4 && (start[1] == 0 || start[0] == 0))))
        return "the file is UTF-16; scripts are read in the ANSI code page only";
    return nullptr;
}

// Why a printer that stays stays.
const char* ReasonItStays(const CUninstallData& data, const CActivePrinter& printer)
{
    // The order of the tests decides the reason: a foreign printer is named as such whatever its
    // other flags say, and one that was selected and is still here can only have failed.
    if (printer.isForeign)
        return "another maker";
    if (!printer.notSelected)
        return "removal failed";
    // The mask counts as the reason only while the printer it names is in the list, not removed
    // and not foreign; otherwise the printer simply was not chosen.
    if (!printer.maskedName.empty()) {
        for (const CActivePrinter& other : data.printers)
            if (&other != &printer && EqualNoCase(other.printerName, printer.maskedName) &&
                !other.isRemoved && !other.isForeign)
                return "masked by a printer that stays";
    }
    return "not chosen";
}

// For a picked printer that stays: what refused its removal (the printer
// step's outcome), and that the rest of the pass kept its items.
void AddWhyItStayed(Json& entry, const CActivePrinter& printer, const std::vector<CItemOutcome>& outcomes)
{
    // The whole list is read, so a later matching failure replaces an earlier one. An empty detail
    // with error 5 gives "the spooler refused (error 5)".
    for (const CItemOutcome& outcome : outcomes) {
        if ((outcome.kind == "printer" || outcome.kind == "connection") && outcome.item == printer.printerName &&
            outcome.result == RESULT_FAILED) {
            std::string why = outcome.detail.empty() ? "the spooler refused" : outcome.detail;
            why += " (error " + std::to_string(outcome.error) + ")";
            entry["why"] = AnsiToUtf8(why);
            entry["error"] = outcome.error;
            entry["errorText"] = SystemMessage(outcome.error);
        }
        if (outcome.kind == "plan" && outcome.item == printer.printerName)
            entry["itemsKept"] = AnsiToUtf8(outcome.detail);
    }
}

Json Item(const std::string& kind, const std::string& item, const char* outcome)
{
    Json entry = Json::object();
    entry["kind"] = kind;
    entry["item"] = AnsiToUtf8(item);
    entry["outcome"] = outcome;
    return entry;
}

} // namespace

std::string SystemMessage(DWORD error)
{
    return AnsiToUtf8(SystemMessageAnsi(error));
}

std::string SystemMessageAnsi(DWORD error)
{
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, n < sizeof text ? n : 0);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' '))
        message.pop_back();
    return message;
}

std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool blank = c == '\r' || c == '\n' || c == '\t';
        if (blank && (line.empty() || line.back() == ' '))
            continue;
        line += blank ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

bool IsRunnerReport(const std::string& text)
{
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    const auto program = parsed.find("program");
    const auto state = parsed.find("state");
    return program != parsed.end() && *program == "drvuninstc" && state != parsed.end() &&
           (*state == "started" || *state == "completed");
}

CRunReport::CRunReport()
{
    document = Json::object();
    // "program" and "state" mark a file as a report of this program: only
    // such a file is replaced at the report's path (see ReportFile.h).
    document["program"] = "drvuninstc";
    document["programVersion"] = ProgramVersion();
    document["computer"] = ComputerName();
    // "started" until the run is over, then "completed" with the exit code.
    document["state"] = "started";
    document["startedAt"] = UtcNow();
    document["endedAt"] = nullptr;
    document["step"] = nullptr;
    document["faultStep"] = nullptr;
    document["whatIf"] = false;
    document["exitCode"] = nullptr;
    document["result"] = "running";
    document["filters"] = Json::object();
    document["scripts"] = Json::array();
    document["messages"] = Json::array();
    document["notes"] = Json::array();
    document["printersRemoved"] = Json::array();
    document["printersToRemove"] = Json::array();
    document["printersPending"] = Json::array();
    document["printersKept"] = Json::array();
    document["defaultPrinter"] = nullptr;
    document["restartNeeded"] = false;
    document["plan"] = Json::object();
    document["kept"] = Json::array();
    document["summary"] = EmptySummary();
    document["items"] = Json::array();
}

void CRunReport::AddMessage(UINT textId, const char* ansiText)
{
    const char* text = ansiText ? ansiText : "";
    Json line = Json::object();
    line["id"] = textId;
    line["text"] = AnsiToUtf8(text);
    document["messages"].push_back(line);
    std::fprintf(stderr, "drvuninstc: message %u: %s\n", textId, OneLine(AnsiToUtf8(text)).c_str());
    std::fflush(stderr);
}

void CRunReport::AddNote(const std::string& text)
{
    Json line = Json::object();
    line["text"] = AnsiToUtf8(text);
    document["notes"].push_back(line);
    std::fprintf(stderr, "drvuninstc: %s\n", OneLine(AnsiToUtf8(text)).c_str());
    std::fflush(stderr);
}

void CRunReport::SetAccount(const CRunAccount& account, bool platformNT)
{
    // Kept for IsPerUserItem, whose answer for WIN.INI lines depends on the platform.
    nt = platformNT;
    // Windows 9x and Win32s have one registry for everyone.
    usersReached = !nt || account.ReachesUsers();
    unreachableReason = usersReached ? std::string() : UnreachableReason(account);
    Json entry = Json::object();
    entry["name"] = AnsiToUtf8(account.name);
    entry["sid"] = account.sid;
    entry["service"] = account.service;
    entry["interactive"] = account.interactive;
    entry["perUserItemsReached"] = usersReached;
    document["account"] = entry;
}

Json CRunReport::Outcome(const std::string& kind, const std::string& item, const char* outcome) const
{
    Json entry = Item(kind, item, outcome);
    if (std::string(outcome) == OUTCOME_NOT_REACHABLE)
        entry["reason"] = AnsiToUtf8(unreachableReason);
    return entry;
}

void CRunReport::AddUnreachableUserItems(Json& items, Json& summary) const
{
    if (usersReached)
        return;
    // Listed with the users' own printer data, which this account cannot see.
    items.push_back(Outcome("connection", "the printer connections of the users who log on",
                            OUTCOME_NOT_REACHABLE));
    items.push_back(Outcome("default", "the default printer of the users who log on", OUTCOME_NOT_REACHABLE));
    summary[OUTCOME_NOT_REACHABLE] = summary[OUTCOME_NOT_REACHABLE].get<int>() + 2;
}

void CRunReport::SetNothingLeft(const CUninstallData& data)
{
    // Counts only the plan entries that were seen on the machine. An entry whose presence cannot
    // be told, or that this account does not reach, does not prevent a true result, though it is
    // still listed among the items.
    bool nothing = itemsSeenThere == 0;
    for (const CActivePrinter& printer : data.printers)
        nothing = nothing && (printer.isForeign || printer.isRemoved || printer.notSelected);
    // One script that did not load makes the answer false, since what it names is not in the plan.
    for (const Json& script : document["scripts"])
        nothing = nothing && script["loaded"].get<bool>();
    document["nothingLeft"] = nothing;
}

void CRunReport::SetFilters(const SwitchList& switches)
{
    Json filters = Json::object();
    for (const Switch& one : switches) {
        if (one.empty())
            continue;
        std::string name = one[0];
        // Switches that differ only in case share one key.
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        // A name seen for the first time gives null, which becomes an empty array, so a switch
        // without values still shows up. A repeated switch appends: MFG with a, then mfg with b
        // and c, gives "MFG": ["a", "b", "c"].
        Json& values = filters[AnsiToUtf8(name)];
        if (!values.is_array())
            values = Json::array();
        for (std::size_t i = 1; i < one.size(); ++i)
            values.push_back(AnsiToUtf8(one[i]));
    }
    document["filters"] = filters;
}

void CRunReport::SetScripts(const std::vector<CScriptLoad>& loads)
{
    Json scripts = Json::array();
    for (const CScriptLoad& load : loads) {
        Json entry = Json::object();
        entry["path"] = AnsiToUtf8(load.path);
        entry["loaded"] = load.loaded != 0;
        if (!load.loaded) {
            const char* encoding = UnreadEncoding(load.path);
            entry["reason"] = encoding                            ? encoding
                              : load.failure == SCRIPT_NO_STARTER ? "no starter section has an entry"
                              : load.failure == SCRIPT_NOT_WHOLE
                                  ? AnsiToUtf8("the loader cannot read the whole script: " + load.unread)
                                  : "the file could not be opened or read, or is empty";
            if (load.error) {
                entry["error"] = load.error;
                entry["errorText"] = SystemMessage(load.error);
            }
        }
        scripts.push_back(entry);
    }
    document["scripts"] = scripts;
}

void CRunReport::SetStep(const char* phase, int step, int last, const char* name)
{
    // Phase "removal", step 2 of 5 and name "files" give "removal 2/5: files". Only the document
    // in memory changes; the file follows at the next Save.
    document["step"] = std::string(phase) + " " + std::to_string(step) + "/" + std::to_string(last) +
                       ": " + name;
}

void CRunReport::SetPrinters(const CUninstallData& data, bool whatIf,
                             const std::vector<CItemOutcome>* outcomes, bool stepsLeft)
{
    Json removed = Json::array();
    Json pending = Json::array();
    Json kept = Json::array();
    const auto reached = [&](const CActivePrinter& printer) {
        if (outcomes)
            for (const CItemOutcome& outcome : *outcomes)
                if ((outcome.kind == "printer" || outcome.kind == "connection") &&
                    EqualNoCase(outcome.item, printer.printerName))
                    return true;
        return false;
    };
    for (const CActivePrinter& printer : data.printers) {
        const bool chosen = !printer.isForeign && !printer.isRemoved && !printer.notSelected;
        if (whatIf ? chosen : printer.isRemoved != 0) {
            removed.push_back(AnsiToUtf8(printer.printerName));
        } else if (!whatIf && stepsLeft && chosen && !reached(printer)) {
            pending.push_back(AnsiToUtf8(printer.printerName));
        } else if (!printer.isRemoved) {
            Json entry = Json::object();
            entry["name"] = AnsiToUtf8(printer.printerName);
            entry["reason"] = ReasonItStays(data, printer);
            if (outcomes && !printer.isForeign && !printer.notSelected)
                AddWhyItStayed(entry, printer, *outcomes);
            kept.push_back(entry);
        }
    }
    document["printersRemoved"] = whatIf ? Json::array() : removed;
    document["printersToRemove"] = whatIf ? removed : Json::array();
    document["printersPending"] = pending;
    document["printersKept"] = kept;
}

void CRunReport::SetPlan(const CUninstallData& data)
{
    document["plan"] = ListsToJson(data.plan);
    // What a printer that stays still needs, of what the scripts name.
    Json kept = Json::array();
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const TextList& candidates = data.candidates.List(i);
        for (const std::string& entry : data.stillNeeded.List(i)) {
            bool named = false;
            for (const std::string& candidate : candidates)
                named = named || EqualNoCase(candidate, entry);
            if (!named)
                continue;
            Json item = Json::object();
            item["kind"] = CUninstallProfile::ListName(i);
            item["item"] = AnsiToUtf8(entry);
            item["reason"] = "still used by a printer that stays";
            kept.push_back(item);
        }
    }
    document["kept"] = kept;
}

void CRunReport::SetOutcomes(const std::vector<CItemOutcome>& outcomes)
{
    Json items = Json::array();
    Json summary = EmptySummary();
    for (const CItemOutcome& outcome : outcomes) {
        // Missing from this account's own hive says nothing about the users'.
        const char* name = !usersReached && outcome.result == RESULT_ABSENT &&
                                   IsPerUserItem(outcome.kind, outcome.item, nt)
                               ? OUTCOME_NOT_REACHABLE
                               : ReportOutcome(outcome);
        Json& count = summary[name];
        count = count.get<int>() + 1;
        Json entry = Outcome(outcome.kind, outcome.item, name);
        if (!outcome.detail.empty())
            entry[DetailField(name, outcome.result)] = AnsiToUtf8(outcome.detail);
        if (outcome.result == RESULT_FAILED || outcome.error != 0) {
            entry["error"] = outcome.error;
            entry["errorText"] = SystemMessage(outcome.error);
        }
        items.push_back(entry);
    }
    AddUnreachableUserItems(items, summary);
    summary[OUTCOME_PENDING] = static_cast<int>(document["printersPending"].size());
    document["summary"] = summary;
    document["items"] = items;
}

void CRunReport::SetWouldRemove(const CUninstallData& data,
                                const std::function<int(const std::string&, const std::string&)>& look)
{
    Json items = Json::array();
    Json summary = EmptySummary();
    const auto add = [&](const std::string& kind, const std::string& item, const char* outcome) {
        items.push_back(Outcome(kind, item, outcome));
        summary[outcome] = summary[outcome].get<int>() + 1;
    };
    for (const CActivePrinter& printer : data.printers)
        if (!printer.isForeign && !printer.isRemoved && !printer.notSelected)
            add("printer", printer.printerName, OUTCOME_WOULD_REMOVE);
    itemsSeenThere = 0;
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const char* list = CUninstallProfile::ListName(i);
        for (const std::string& entry : data.plan.List(i)) {
            if (!usersReached && IsPerUserItem(list, entry, nt)) {
                add(list, entry, OUTCOME_NOT_REACHABLE);
                continue;
            }
            const int presence = look(list, entry);
            itemsSeenThere += presence == PLAN_ITEM_THERE ? 1 : 0;
            add(list, entry, presence == PLAN_ITEM_GONE ? "absent" : OUTCOME_WOULD_REMOVE);
        }
    }
    AddUnreachableUserItems(items, summary);
    document["summary"] = summary;
    document["items"] = items;
}

namespace {

Json UserRow(const CUserHive& user)
{
    Json row = Json::object();
    row["sid"] = user.sid;
    row["name"] = AnsiToUtf8(user.name);
    row["profile"] = AnsiToUtf8(user.profile);
    row["hive"] = UserHiveStateName(user.state);
    row["reason"] = AnsiToUtf8(user.reason);
    row["runningUser"] = user.runningUser;
    row["items"] = Json::array();
    return row;
}

Json OutcomeEntry(const CItemOutcome& outcome)
{
    const char* name = ReportOutcome(outcome);
    Json entry = Item(outcome.kind, outcome.item, name);
    if (!outcome.detail.empty())
        entry[DetailField(name, outcome.result)] = AnsiToUtf8(outcome.detail);
    if (outcome.result == RESULT_FAILED || outcome.error != 0) {
        entry["error"] = outcome.error;
        entry["errorText"] = SystemMessage(outcome.error);
    }
    return entry;
}

// The executors' items of HKEY_CURRENT_USER (and the running user's
// connections and default printer), which are the running user's.
bool IsRunningUsersItem(const CItemOutcome& outcome)
{
    return outcome.kind == "connection" || outcome.kind == "default" ||
           IsPerUserItem(outcome.kind, outcome.item, true);
}

} // namespace

void CRunReport::SetUsers(const std::vector<CUserHive>& users, const std::vector<CItemOutcome>& outcomes)
{
    Json rows = Json::array();
    for (const CUserHive& user : users) {
        Json row = UserRow(user);
        if (user.runningUser)
            for (const CItemOutcome& outcome : outcomes)
                if (IsRunningUsersItem(outcome))
                    row["items"].push_back(OutcomeEntry(outcome));
        for (const CItemOutcome& outcome : user.items)
            row["items"].push_back(OutcomeEntry(outcome));
        rows.push_back(row);
    }
    document["users"] = rows;
    if (nt && !users.empty()) {
        usersReached = true;
        if (document.contains("account"))
            document["account"]["perUserItemsReached"] = true;
    }
}

void CRunReport::SetUsersWouldRemove(const std::vector<CUserHive>& users, const CUninstallData& data)
{
    Json rows = Json::array();
    for (const CUserHive& user : users) {
        Json row = UserRow(user);
        if (user.state != HIVE_NOT_REACHABLE) {
            for (const std::string& entry : data.plan.RegistryKeys)
                if (IsPerUserItem("RegistryKeys", entry, true))
                    row["items"].push_back(Item("RegistryKeys", entry, OUTCOME_WOULD_REMOVE));
            for (const std::string& entry : data.plan.DeleteLoadRun)
                row["items"].push_back(Item("DeleteLoadRun", entry, OUTCOME_WOULD_REMOVE));
            for (const std::string& entry : data.plan.Shortcuts)
                if (!user.runningUser)
                    row["items"].push_back(Item("Shortcuts", entry, OUTCOME_WOULD_REMOVE));
        }
        rows.push_back(row);
    }
    document["users"] = rows;
    if (nt && !users.empty()) {
        usersReached = true;
        if (document.contains("account"))
            document["account"]["perUserItemsReached"] = true;
    }
}

void CRunReport::SetNewDefault(const std::string& ansiName)
{
    if (ansiName.empty())
        document["defaultPrinter"] = nullptr;
    else
        document["defaultPrinter"] = AnsiToUtf8(ansiName);
}

void CRunReport::Finish(int exitCode, const char* result, const std::string& failure)
{
    document["state"] = "completed";
    document["endedAt"] = UtcNow();
    document["exitCode"] = exitCode;
    document["result"] = result;
    if (!failure.empty())
        document["failure"] = AnsiToUtf8(failure);
}

std::string CRunReport::Text() const
{
    // Bytes that are not valid UTF-8 become the replacement character instead of an exception.
    // That matters because main asks for the last text outside its try block.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void CRunReport::Save()
{
    // The result is dropped on purpose: a failed write in between does not stop the run, and main
    // checks the last one through Final.
    if (file)
        file->Update(Text());
}
