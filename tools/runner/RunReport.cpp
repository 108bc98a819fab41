#include "RunReport.h"

#include "AnsiText.h"
#include "PlanItemLook.h"
#include "ReportFile.h"

#include <cstdio>

namespace {

// Why a printer that stays stays.
const char* ReasonItStays(const CUninstallData& data, const CActivePrinter& printer)
{
    if (printer.isForeign)
        return "another maker";
    if (!printer.notSelected)
        return "removal failed";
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
    document["program"] = "drvuninstc";
    // "started" until the run is over, then "completed" with the exit code.
    document["state"] = "started";
    document["step"] = nullptr;
    document["whatIf"] = false;
    document["exitCode"] = nullptr;
    document["result"] = "running";
    document["filters"] = Json::object();
    document["scripts"] = Json::array();
    document["messages"] = Json::array();
    document["printersRemoved"] = Json::array();
    document["printersKept"] = Json::array();
    document["defaultPrinter"] = nullptr;
    document["restartNeeded"] = false;
    document["plan"] = Json::object();
    document["summary"] = Json::object();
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
    line["id"] = 0;
    line["text"] = AnsiToUtf8(text);
    document["messages"].push_back(line);
    std::fprintf(stderr, "drvuninstc: %s\n", OneLine(AnsiToUtf8(text)).c_str());
    std::fflush(stderr);
}

void CRunReport::SetAccount(const CRunAccount& account, bool platformNT)
{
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
    if (std::string(outcome) == "not reachable")
        entry["reason"] = AnsiToUtf8(unreachableReason);
    return entry;
}

void CRunReport::AddUnreachableUserItems(Json& items, Json& summary) const
{
    if (usersReached)
        return;
    // Listed with the users' own printer data, which this account cannot see.
    items.push_back(Outcome("connection", "the printer connections of the users who log on",
                            "not reachable"));
    items.push_back(Outcome("default", "the default printer of the users who log on", "not reachable"));
    summary["not reachable"] = summary.value("not reachable", 0) + 2;
}

void CRunReport::SetNothingLeft(const CUninstallData& data)
{
    bool nothing = itemsSeenThere == 0;
    for (const CActivePrinter& printer : data.printers)
        nothing = nothing && (printer.isForeign || printer.isRemoved || printer.notSelected);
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
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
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
            entry["reason"] = load.failure == SCRIPT_NO_STARTER
                                  ? "no starter section has an entry"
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
    document["step"] = std::string(phase) + " " + std::to_string(step) + "/" + std::to_string(last) +
                       ": " + name;
}

void CRunReport::SetPrinters(const CUninstallData& data, bool whatIf,
                             const std::vector<CItemOutcome>* outcomes)
{
    Json removed = Json::array();
    Json kept = Json::array();
    for (const CActivePrinter& printer : data.printers) {
        const bool goes = whatIf ? (!printer.isForeign && !printer.isRemoved && !printer.notSelected)
                                 : printer.isRemoved != 0;
        if (goes) {
            removed.push_back(AnsiToUtf8(printer.printerName));
        } else if (!printer.isRemoved) {
            Json entry = Json::object();
            entry["name"] = AnsiToUtf8(printer.printerName);
            entry["reason"] = ReasonItStays(data, printer);
            if (outcomes && !printer.isForeign && !printer.notSelected)
                AddWhyItStayed(entry, printer, *outcomes);
            kept.push_back(entry);
        }
    }
    document["printersRemoved"] = removed;
    document["printersKept"] = kept;
}

void CRunReport::SetPlan(const CUninstallData& data)
{
    document["plan"] = ListsToJson(data.plan);
}

void CRunReport::SetOutcomes(const std::vector<CItemOutcome>& outcomes)
{
    Json items = Json::array();
    Json summary = Json::object();
    for (int result = RESULT_REMOVED; result <= RESULT_FAILED; ++result)
        summary[RemovalResultName(result)] = 0;
    summary["not reachable"] = 0;
    for (const CItemOutcome& outcome : outcomes) {
        // Missing from this account's own hive says nothing about the users'.
        const char* name = !usersReached && outcome.result == RESULT_ABSENT &&
                                   IsPerUserItem(outcome.kind, outcome.item, nt)
                               ? "not reachable"
                               : RemovalResultName(outcome.result);
        Json& count = summary[name];
        count = count.get<int>() + 1;
        Json entry = Outcome(outcome.kind, outcome.item, name);
        if (!outcome.detail.empty()) {
            const char* name = outcome.result == RESULT_DEFERRED  ? "mechanism"
                               : outcome.result == RESULT_REFUSED ? "rule"
                                                                  : "detail";
            entry[name] = AnsiToUtf8(outcome.detail);
        }
        if (outcome.result == RESULT_FAILED || outcome.error != 0) {
            entry["error"] = outcome.error;
            entry["errorText"] = SystemMessage(outcome.error);
        }
        items.push_back(entry);
    }
    AddUnreachableUserItems(items, summary);
    document["summary"] = summary;
    document["items"] = items;
}

void CRunReport::SetWouldRemove(const CUninstallData& data,
                                const std::function<int(const std::string&, const std::string&)>& look)
{
    Json items = Json::array();
    Json summary = Json::object();
    summary["would remove"] = 0;
    summary["absent"] = 0;
    summary["not reachable"] = 0;
    const auto add = [&](const std::string& kind, const std::string& item, const char* outcome) {
        items.push_back(Outcome(kind, item, outcome));
        summary[outcome] = summary[outcome].get<int>() + 1;
    };
    for (const CActivePrinter& printer : data.printers)
        if (!printer.isForeign && !printer.isRemoved && !printer.notSelected)
            add("printer", printer.printerName, "would remove");
    itemsSeenThere = 0;
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const char* list = CUninstallProfile::ListName(i);
        for (const std::string& entry : data.plan.List(i)) {
            if (!usersReached && IsPerUserItem(list, entry, nt)) {
                add(list, entry, "not reachable");
                continue;
            }
            const int presence = look(list, entry);
            itemsSeenThere += presence == PLAN_ITEM_THERE ? 1 : 0;
            add(list, entry, presence == PLAN_ITEM_GONE ? "absent" : "would remove");
        }
    }
    AddUnreachableUserItems(items, summary);
    document["summary"] = summary;
    document["items"] = items;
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
    document["exitCode"] = exitCode;
    document["result"] = result;
    if (!failure.empty())
        document["failure"] = AnsiToUtf8(failure);
}

std::string CRunReport::Text() const
{
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void CRunReport::Save()
{
    if (file)
        file->Update(Text());
}
