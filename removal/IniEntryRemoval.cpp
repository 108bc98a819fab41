// INI entry removal: the DeleteIni entries of the plan, each the line of one
// key in one section of a file in the Windows directory. The file text is
// edited directly; for WIN.INI and SYSTEM.INI the key is also deleted through
// the profile functions, because Windows NT keeps several of their sections
// in the registry, where the file text does not reach. A line of a section
// Windows owns (or keeps in a key of its own) is judged as the value it is
// and stays, but for a printer's line of a printer that goes.
#include "removal/IniEntryRemoval.h"

#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/IniFileText.h"
#include "removal/IniText.h"
#include "removal/NameRules.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "removal/backup/IniBackup.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* KIND = "ini";

// Cuts the key's line out of the file and puts the rewritten file in its
// place. refusal names the rule when the file's text cannot be edited.
int RemoveIniEntryLineWithError(const char* path, const char* section, const char* key,
                                DWORD& error, const char*& refusal)
{
    error = ERROR_SUCCESS;
    refusal = nullptr;
    CIniAttributesKept kept(path);
    CIniFileText file;
    if (!ReadIniFileText(path, file, error, refusal))
        return 0;
    CIniLine line;
    if (!FindIniKeyLine(file.text, section, key, line))
        return 0;
    CutIniLine(file, line);
    return ReplaceIniFileText(path, file, error) ? 1 : 0;
}

// The profile file name when the file is one that Windows may keep partly in
// the registry: "win.ini" or "system.ini"; nullptr otherwise.
const char* ProfileFileOf(const char* nameAndExtension)
{
    if (EqualNoCase(nameAndExtension, "win.ini"))
        return "win.ini";
    if (EqualNoCase(nameAndExtension, "system.ini"))
        return "system.ini";
    return nullptr;
}

// The name the file system gives the file at path: the one file
// FindFirstFileA finds (it matches a short name, trailing dots and blanks),
// else the given name without trailing dots and blanks, which the file
// system drops. "WIN.INI." is WIN.INI.
std::string FileSystemName(const char* path, const char* given)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
        const std::string name = found.cFileName;
        const bool file = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        const bool another = FindNextFileA(search, &found) != FALSE;
        FindClose(search);
        if (file && !another)
            return name;
    }
    std::string name = given;
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

// Whether the profile functions still see the key (two defaults tell an
// absent key from an empty value).
bool ProfileHasKey(const char* file, const char* section, const char* key)
{
    char a[8], b[8];
    bool winIni = std::strcmp(file, "win.ini") == 0;
    if (winIni) {
        GetProfileStringA(section, key, "\x01", a, sizeof a);
        GetProfileStringA(section, key, "\x02", b, sizeof b);
    } else {
        GetPrivateProfileStringA(section, key, "\x01", a, sizeof a, file);
        GetPrivateProfileStringA(section, key, "\x02", b, sizeof b, file);
    }
    return !(std::strcmp(a, "\x01") == 0 && std::strcmp(b, "\x02") == 0);
}

// Deletes the key through the profile functions; true when it was there and
// is gone.
bool DeleteProfileKey(const char* file, const char* section, const char* key)
{
    bool winIni = std::strcmp(file, "win.ini") == 0;
    // Start from what is on disk now, not from a cached copy.
    if (winIni)
        WriteProfileStringA(nullptr, nullptr, nullptr);
    else
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
    if (!ProfileHasKey(file, section, key))
        return false;
    if (winIni) {
        WriteProfileStringA(section, key, nullptr);
        WriteProfileStringA(nullptr, nullptr, nullptr);
    } else {
        WritePrivateProfileStringA(section, key, nullptr, file);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
    }
    return !ProfileHasKey(file, section, key);
}

void TrimBlanks(std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What the removal of one entry records.
struct CIniOutcome {
    int result = RESULT_ABSENT;
    std::string detail;
    DWORD error = 0;
};

// Where an entry's key lies: the file in the Windows directory, the section
// and the key.
struct CIniTarget {
    std::string path;
    std::string folded; // path with A to Z folded: one file, however written
    std::string section;
    std::string key;
    const char* profileFile = nullptr;
};

CIniOutcome Refused(const char* rule)
{
    CIniOutcome outcome;
    outcome.result = RESULT_REFUSED;
    outcome.detail = rule;
    return outcome;
}

// Reads the entry's fields into target; false with the refusal in outcome
// when the entry names no key of a file in the Windows directory, or a line
// that is Windows' own (a line of a section Windows reads or keeps in its
// own registry key, a printer's line of a printer that stays).
bool IniTargetOf(const CRemovalContext& context, const std::string& entry, CIniTarget& target,
                 CIniOutcome& outcome)
{
    // File, section and key; text after a third comma is dropped.
    std::string fields[3];
    std::size_t first = entry.find(',');
    std::size_t second = first == std::string::npos ? first : entry.find(',', first + 1);
    if (second != std::string::npos) {
        std::size_t third = entry.find(',', second + 1);
        fields[0] = entry.substr(0, first);
        fields[1] = entry.substr(first + 1, second - first - 1);
        fields[2] = entry.substr(second + 1,
                                 (third == std::string::npos ? entry.size() : third) - second - 1);
        for (std::string& field : fields)
            TrimBlanks(field);
    }
    if (fields[0].empty() || fields[1].empty() || fields[2].empty()) {
        outcome = Refused("field empty");
        return false;
    }
    if (fields[0].size() >= TEXT_SIZE) {
        outcome = Refused("path does not fit");
        return false;
    }

    // Only the name and extension of the file count; it is looked for in the
    // Windows directory.
    char fname[TEXT_SIZE], ext[TEXT_SIZE], nameAndExtension[TEXT_SIZE];
    SplitPath(fields[0].c_str(), nullptr, nullptr, fname, ext);
    if (std::strlen(fname) + std::strlen(ext) >= TEXT_SIZE) {
        outcome = Refused("path does not fit");
        return false;
    }
    JoinPath(nameAndExtension, nullptr, nullptr, fname, ext);
    if (!IsSingleFileName(nameAndExtension)) {
        outcome = Refused("no file name");
        return false;
    }
    CFileSpec windows;
    if (!windows.SetLocation(LOC_WINDIR) || windows.dir[0] == '\0') {
        outcome = Refused("no Windows directory");
        return false;
    }
    if (std::strlen(windows.drive) + std::strlen(windows.dir) + std::strlen(nameAndExtension) >=
        MAX_PATH) {
        outcome = Refused("path does not fit");
        return false;
    }
    char path[TEXT_SIZE];
    JoinPath(path, windows.drive, windows.dir, fname, ext);
    std::string rule = SystemOwnedIniFileRule(path);
    // The line is judged in the file the name reaches, however it is spelled.
    const std::string fileName = FileSystemName(path, nameAndExtension);
    if (rule.empty())
        rule = SystemOwnedIniLineRule(context.platform, fileName.c_str(), fields[1].c_str(), fields[2].c_str(),
                                      PrintersThatGo(context));
    if (!rule.empty()) {
        outcome = Refused(rule.c_str());
        return false;
    }
    target.path = path;
    target.folded = path;
    for (char& c : target.folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    target.section = fields[1];
    target.key = fields[2];
    target.profileFile = ProfileFileOf(fileName.c_str());
    return true;
}

// A read or write that did not succeed: failed, or absent when the file or
// its folder is not there.
CIniOutcome NotRemoved(DWORD error)
{
    CIniOutcome outcome;
    const bool failed = error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND &&
                        error != ERROR_PATH_NOT_FOUND;
    outcome.result = failed ? RESULT_FAILED : RESULT_ABSENT;
    outcome.error = failed ? error : 0;
    return outcome;
}

// One entry on its own: its file read, its line cut out, the file rewritten
// (and for WIN.INI and SYSTEM.INI the key deleted through the profile
// functions).
CIniOutcome RemoveIniTarget(const CIniTarget& target)
{
    DWORD error = ERROR_SUCCESS;
    const char* refusal = nullptr;
    // Reading, finding the key line and rewriting the file in one pass.
    bool removed = RemoveIniEntryLineWithError(target.path.c_str(), target.section.c_str(),
                                               target.key.c_str(), error, refusal) != 0;
    if (refusal)
        return Refused(refusal);
    CIniOutcome outcome = NotRemoved(removed ? ERROR_SUCCESS : error);
    const bool failed = outcome.result == RESULT_FAILED;
    if (target.profileFile && !failed &&
        DeleteProfileKey(target.profileFile, target.section.c_str(), target.key.c_str()))
        removed = true;
    if (removed)
        outcome = CIniOutcome{RESULT_REMOVED, "", 0};
    return outcome;
}

// The entries of one file (not WIN.INI or SYSTEM.INI), in plan order: the
// file read once, every entry's line cut out of the text in turn and the
// text written back once, which leaves the same file and outcomes as one
// rewrite per entry. When the one rewrite fails nothing was written, and the
// entries are removed one by one as before.
void RemoveIniTargetsOfFile(CRemovalContext& context, const std::vector<const CIniTarget*>& targets,
                            const std::vector<const std::string*>& entries, std::vector<CIniOutcome*>& outcomes)
{
    const std::string& path = targets.front()->path;
    CIniAttributesKept kept(path.c_str());
    CIniFileText file;
    DWORD error = ERROR_SUCCESS;
    const char* refusal = nullptr;
    if (!ReadIniFileText(path.c_str(), file, error, refusal)) {
        for (CIniOutcome* outcome : outcomes)
            *outcome = refusal ? Refused(refusal) : NotRemoved(error);
        return;
    }
    std::vector<std::size_t> cut;
    for (std::size_t n = 0; n < targets.size(); ++n) {
        CIniLine line;
        if (file.text.empty() ||
            !FindIniKeyLine(file.text, targets[n]->section.c_str(), targets[n]->key.c_str(), line)) {
            *outcomes[n] = NotRemoved(ERROR_SUCCESS);
            continue;
        }
        if (!SaveIniLine(context, *entries[n], targets[n]->path, targets[n]->section, targets[n]->key, &file,
                         nullptr)) {
            *outcomes[n] = Refused("not saved to the backup");
            continue;
        }
        CutIniLine(file, line);
        cut.push_back(n);
    }
    if (cut.empty())
        return;
    if (ReplaceIniFileText(path.c_str(), file, error)) {
        for (std::size_t n : cut)
            *outcomes[n] = CIniOutcome{RESULT_REMOVED, "", 0};
        return;
    }
    for (std::size_t n = 0; n < targets.size(); ++n)
        if (outcomes[n]->result != RESULT_REFUSED)
            *outcomes[n] = RemoveIniTarget(*targets[n]);
}

} // namespace

long FindIniEntry(const char* path, const char* section, const char* key)
{
    if (!path || !section || !key)
        return 0;
    CIniFileText file;
    DWORD error = ERROR_SUCCESS;
    const char* refusal = nullptr;
    if (!ReadIniFileText(path, file, error, refusal) || file.text.empty())
        return 0;
    CIniLine line;
    if (!FindIniKeyLine(file.text, section, key, line))
        return 0;
    return static_cast<long>(line.keyStart) + 1;
}

int RemoveIniEntryLine(const char* path, const char* section, const char* key)
{
    if (!path || !section || !key)
        return 0;
    DWORD error = ERROR_SUCCESS;
    const char* refusal = nullptr;
    return RemoveIniEntryLineWithError(path, section, key, error, refusal);
}

void RemoveIniEntries(CRemovalContext& context)
{
    if (!context.data)
        return;
    const TextList& entries = context.data->plan.DeleteIni;
    std::vector<CIniTarget> targets(entries.size());
    std::vector<CIniOutcome> outcomes(entries.size());
    std::vector<bool> valid(entries.size(), false);
    // The entries of each file, by folded path, in the order files first occur.
    std::vector<std::string> files;
    std::unordered_map<std::string, std::vector<std::size_t>> byFile;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        valid[n] = IniTargetOf(context, entries[n], targets[n], outcomes[n]);
        if (!valid[n])
            continue;
        if (targets[n].profileFile) {
            // Windows may keep parts of these in the registry: each entry
            // edits the text and then the profile, in plan order.
            outcomes[n] = SaveIniLine(context, entries[n], targets[n].path, targets[n].section, targets[n].key,
                                      nullptr, targets[n].profileFile)
                        ? RemoveIniTarget(targets[n])
                        : Refused("not saved to the backup");
            continue;
        }
        std::vector<std::size_t>& group = byFile[targets[n].folded];
        if (group.empty())
            files.push_back(targets[n].folded);
        group.push_back(n);
    }
    for (const std::string& file : files) {
        std::vector<const CIniTarget*> group;
        std::vector<const std::string*> groupEntries;
        std::vector<CIniOutcome*> groupOutcomes;
        for (std::size_t n : byFile[file]) {
            group.push_back(&targets[n]);
            groupEntries.push_back(&entries[n]);
            groupOutcomes.push_back(&outcomes[n]);
        }
        RemoveIniTargetsOfFile(context, group, groupEntries, groupOutcomes);
    }
    for (std::size_t n = 0; n < entries.size(); ++n)
        context.Record(KIND, entries[n], outcomes[n].result, outcomes[n].detail.c_str(),
                       outcomes[n].error);
}
