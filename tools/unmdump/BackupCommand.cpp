// unmdump backup FOLDER: what a backup holds, every data file checked
// against its size and SHA-256, as the restore checks it before it touches
// anything. Nothing is changed.
#include "AnsiText.h"
#include "Commands.h"

#include "removal/backup/Backup.h"

#include <cstdio>

int RunBackup(const DumpArguments& args)
{
    CBackupReader reader;
    std::string reason;
    if (!reader.Open(FullPath(args.scripts.front()), reason)) {
        std::fprintf(stderr, "unmdump: %s\n", AnsiToUtf8(reason).c_str());
        return 2;
    }
    const std::vector<std::string> problems = reader.Check();
    Json shown = Json::array();
    for (const std::string& problem : problems)
        shown.push_back(AnsiToUtf8(problem));
    // Each data file with the problem the check found with it: the check
    // names a data file by its place, "items\<number>\<name>: ...".
    Json files = Json::array();
    for (const CBackupItem& item : reader.items) {
        for (const CBackupDataFile& file : item.files) {
            const std::string place = "items\\" + std::to_string(item.number) + "\\" + file.name;
            Json entry = Json::object();
            entry["item"] = item.number;
            entry["kind"] = AnsiToUtf8(item.kind);
            entry["identity"] = AnsiToUtf8(item.identity);
            entry["name"] = AnsiToUtf8(file.name);
            entry["size"] = file.size;
            entry["sha256"] = file.sha256;
            entry["ok"] = true;
            for (const std::string& problem : problems) {
                if (problem.compare(0, place.size() + 1, place + ":") == 0) {
                    entry["ok"] = false;
                    entry["problem"] = AnsiToUtf8(problem.substr(place.size() + 2));
                    break;
                }
            }
            files.push_back(entry);
        }
    }
    Json document = Json::object();
    document["folder"] = AnsiToUtf8(reader.folder);
    document["complete"] = reader.complete;
    document["tornJournal"] = reader.tornJournal;
    document["ok"] = problems.empty();
    document["problems"] = shown;
    document["manifest"] = reader.manifest;
    document["files"] = files;
    WriteJson(document);
    return problems.empty() ? 0 : 1;
}
