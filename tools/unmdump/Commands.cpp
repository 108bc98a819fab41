#include "Commands.h"

#include "AnsiText.h"
#include "JsonRecords.h"
#include "LivePrinters.h"
#include "PlanMarks.h"
#include "PrintersFile.h"
#include "inventory/CommandLine.h"
#include "env/PathRecordException.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptDiscovery.h"
#include "scripts/ScriptLoader.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void WriteUtf8(const std::string& text)
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR)
        SetConsoleOutputCP(CP_UTF8);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteJson(const Json& document)
{
    WriteUtf8(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

std::string FullPath(const std::string& given)
{
    char full[TEXT_SIZE];
    const DWORD n = GetFullPathNameA(given.c_str(), sizeof full, full, nullptr);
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
        const bool ok = LoadScript(registry, path.c_str()) != 0;
        loaded += ok ? 1 : 0;
        Json entry = Json::object();
        entry["path"] = AnsiToUtf8(path);
        entry["loaded"] = ok;
        scripts.push_back(entry);
    }
    return loaded;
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
    return loaded > 0 ? 0 : 1;
}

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

    // The candidate set as the loading sequence builds it, with "UNVEILOR"
    // read from this process's own command line.
    SwitchList switches;
    ParseCommandLine(switches);
    BuildCandidates(data, SwitchValueCount(switches, "UNVEILOR") >= 0);

    if (!args.printersGiven)
        ListLivePrinters(data.printers);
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
    out["refused"] = PlanRefusalsToJson(data.plan);
    WriteJson(out);
    return loaded > 0 ? 0 : 1;
}
