#include "Commands.h"

#include "AnsiText.h"
#include "JsonRecords.h"
#include "LivePrinters.h"
#include "PlanMarks.h"
#include "PrintersFile.h"
#include "inventory/CommandLine.h"
#include "env/PathRecord.h"
#include "env/PathRecordException.h"
#include "removal/RegistryEntry.h"
#include "removal/RemovalSteps.h"
#include "removal/UserHives.h"
#include "removal/WhatStays.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptDiscovery.h"
#include "scripts/ScriptLoader.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void WriteUtf8(const std::string& text)
{
    // Text already buffered has to leave before the mode changes, or its line ends would no longer
    // be translated. The stream stays binary afterwards, so a line feed is written as one byte.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    // Only a character device such as a console needs the code page; a file or pipe receives the
    // same bytes without it.
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR)
        SetConsoleOutputCP(CP_UTF8);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteJson(const Json& document)
{
    // With the replace handler, a byte sequence that is not UTF-8 becomes U+FFFD; the default
    // handler would throw and no document would be written.
    WriteUtf8(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

std::string FullPath(const std::string& given)
{
    char full[TEXT_SIZE];
    const DWORD n = GetFullPathNameA(given.c_str(), sizeof full, full, nullptr);
    // When the buffer is too small the call returns the size needed, so that case, like a failure,
    // falls back to the path as given.
    return (n > 0 && n < sizeof full) ? std::string(full) : given;
}

namespace {

// The scripts in the order the program loads them, each loaded into the
// registry; their paths and results as the "scripts" array.
int LoadScripts(const DumpArguments& args, ProfileList& registry, Json& scripts)
{
    TextList paths;
    if (args.scripts.empty()) {
        FindUninstallScripts(paths);
    } else {
        for (const std::string& given : args.scripts)
            paths.push_back(FullPath(given));
        SortUnique(paths);
    }
    int loaded = 0;
    scripts = Json::array();
    for (const std::string& path : paths) {
        ScriptLoadFailure failure = SCRIPT_LOADED;
        std::string unread;
        const bool ok = LoadScript(registry, path.c_str(), &failure, &unread) != 0;
        loaded += ok ? 1 : 0;
        Json entry = Json::object();
        entry["path"] = AnsiToUtf8(path);
        entry["loaded"] = ok;
        // As drvuninstc reports it: a script that cannot be read whole is
        // one that does not load, and the part it cannot read is named.
        if (failure == SCRIPT_NOT_WHOLE)
            entry["reason"] = AnsiToUtf8("the loader cannot read the whole script: " + unread);
        scripts.push_back(entry);
    }
    return loaded;
}

// The drivers the removal would delete: the plan's and those of the chosen
// printers that no printer which stays shares, less every driver a printer
// that stays uses (the driver step refuses those).
TextList DriversThatGo(const CUninstallData& data)
{
    TextList staying;
    // A printer already removed neither holds its driver back nor adds it to those that go.
    for (const CActivePrinter& printer : data.printers)
        if (!printer.isRemoved && (printer.notSelected || printer.isForeign))
            staying.push_back(printer.driverName);
    auto stays = [&staying](const std::string& driver) {
        for (const std::string& kept : staying)
            if (EqualNoCase(kept, driver))
                return true;
        return false;
    };
    TextList going;
    // If the plan names drivers A and B and a staying printer uses "b", only A goes, as the
    // comparison ignores case.
    for (const std::string& driver : data.plan.Drivers)
        if (!stays(driver))
            going.push_back(driver);
    for (const CActivePrinter& printer : data.printers)
        if (!printer.isRemoved && !printer.notSelected && !printer.isForeign && !stays(printer.driverName))
            going.push_back(printer.driverName);
    return going;
}

// The live drivers with their files, and the plan's Files entries that a
// driver which stays lists: the file removal keeps those.
void AddLiveDrivers(const CUninstallData& data, Json& out)
{
    CWhatStays live;
    live.ListDrivers();
    out["drivers"] = Json::array();
    for (const CWhatStays::CListedDriver& driver : live.Drivers()) {
        Json entry = Json::object();
        entry["environment"] = AnsiToUtf8(driver.environment);
        entry["name"] = AnsiToUtf8(driver.name);
        entry["files"] = Json::array();
        for (const std::string& file : driver.files)
            entry["files"].push_back(AnsiToUtf8(file));
        out["drivers"].push_back(entry);
    }
    // The deletions are applied to a copy, for every driver that goes and in each environment.
    // This must be done before DriverListing is asked, or files would be reported as kept on
    // account of drivers that are themselves going.
    CWhatStays staying = live;
    for (const std::string& driver : DriversThatGo(data))
        for (const char* environment : REMOVAL_ENVIRONMENTS)
            staying.DriverDeleted(environment, driver);
    out["filesKept"] = Json::array();
    for (const std::string& entry : data.plan.Files) {
        char fname[TEXT_SIZE], ext[TEXT_SIZE];
        // Only the part before the first "=" is the file: "x.dll=1" gives "x.dll", and an entry
        // without "=" is used whole. An empty text, or one too long for the buffers below, is
        // passed over.
        const std::string text = entry.substr(0, entry.find('='));
        if (text.empty() || text.size() >= TEXT_SIZE)
            continue;
        SplitPath(text.c_str(), nullptr, nullptr, fname, ext);
        // The lookup uses name and extension alone, so a folder in the entry plays no part.
        const std::string driver = staying.DriverListing(std::string(fname) + ext);
        if (driver.empty())
            continue;
        Json kept = Json::object();
        kept["file"] = AnsiToUtf8(entry);
        kept["rule"] = AnsiToUtf8("listed by a driver that stays: " + driver);
        out["filesKept"].push_back(kept);
    }
}

} // namespace

int RunProfiles(const DumpArguments& args)
{
    ProfileList registry;
    Json scripts;
    int loaded = 0;
    try {
        loaded = LoadScripts(args, registry, scripts);
    } catch (const CFileSpecException&) {
        std::fprintf(stderr, "unmdump: a script folder cannot be determined\n");
        return 1;
    }
    Json out = Json::object();
    out["scripts"] = scripts;
    out["profiles"] = Json::array();
    for (const CUninstallProfile& profile : registry)
        out["profiles"].push_back(ProfileToJson(profile));
    WriteJson(out);
    // The document is written even when nothing loaded; its "scripts" array then shows which paths
    // were tried.
    return loaded > 0 ? 0 : 1;
}

namespace {

// Every user of the machine (NT) whose hive the removal works in, with the
// plan's entries it would remove there: the HKCU registry entries, the
// start-up entries (the user's own Run key) and, but for the user who runs,
// the shortcuts of the user's own Start menu. A user whose hive cannot be
// opened (or loaded: that needs an elevated run) is "not reachable" with its
// reason.
Json UsersToJson(const CUninstallData& data)
{
    Json rows = Json::array();
    CUserHives users;
    users.Build(true);
    for (const CUserHive& user : users.users) {
        Json row = Json::object();
        row["sid"] = user.sid;
        row["name"] = AnsiToUtf8(user.name);
        row["profile"] = AnsiToUtf8(user.profile);
        row["hive"] = UserHiveStateName(user.state);
        row["reason"] = AnsiToUtf8(user.reason);
        row["runningUser"] = user.runningUser;
        Json items = Json::array();
        const auto add = [&items](const char* list, const std::string& entry) {
            Json item = Json::object();
            item["list"] = list;
            item["item"] = AnsiToUtf8(entry);
            items.push_back(item);
        };
        if (user.state != HIVE_NOT_REACHABLE) {
            for (const std::string& entry : data.plan.RegistryKeys)
                if (ParseRegistryEntry(entry.c_str()).root == REG_ROOT_HKCU)
                    add("RegistryKeys", entry);
            for (const std::string& entry : data.plan.DeleteLoadRun)
                add("DeleteLoadRun", entry);
            if (!user.runningUser)
                for (const std::string& entry : data.plan.Shortcuts)
                    add("Shortcuts", entry);
        }
        row["items"] = items;
        rows.push_back(row);
    }
    return rows;
}

} // namespace

int RunPlan(const DumpArguments& args)
{
    CUninstallData data;
    // A malformed printers file stops everything before any plan exists.
    if (args.printersGiven) {
        std::string error;
        if (!ReadPrintersFile(args.printersFile.c_str(), data.printers, error)) {
            std::fprintf(stderr, "unmdump: %s: %s\n", args.printersFile.c_str(), error.c_str());
            return 2;
        }
    }

    Json scripts;
    int loaded = 0;
    try {
        loaded = LoadScripts(args, data.profiles, scripts);
    } catch (const CFileSpecException&) {
        std::fprintf(stderr, "unmdump: a script folder cannot be determined\n");
        return 1;
    }

    // The candidate set as the loading sequence builds it, with the switches
    // as the arguments gave them.
    BuildCandidates(data, SwitchValueCount(args.switches, "UNVEILOR") >= 0);

    if (!args.printersGiven)
        ListLivePrinters(data.printers, args.switches);
    BuildPlan(data);

    Json out = Json::object();
    out["keptCount"] = data.keptCount;
    out["veilorStays"] = data.veilorStays ? 1 : 0;
    out["printers"] = Json::array();
    for (const CActivePrinter& printer : data.printers)
        out["printers"].push_back(PrinterToJson(printer));
    out["candidates"] = ListsToJson(data.candidates);
    out["stillNeeded"] = ListsToJson(data.stillNeeded);
    out["plan"] = ListsToJson(data.plan);
    AddLiveDrivers(data, out);
    out["refused"] = PlanRefusalsToJson(data.plan, data.printers);
    if (COSVersion().IsNT())
        out["users"] = UsersToJson(data);
    WriteJson(out);
    return loaded > 0 ? 0 : 1;
}
