// File removal: the copies of every file of the plan in the system folders,
// the spooler folders and the maker's OEM folders, deleted now or at the next
// start of Windows.
//
// A driver folder holds thousands of files, and a plan names dozens, so the
// folders are not listed once per name. Every folder a step searches is listed
// once into a folder listing (a map from name to entry), and each name is then
// looked up there; deletions and removed folders are written back into the
// listings, so that each name sees the folders exactly as a fresh listing
// would show them at that moment.
#include "removal/FileRemoval.h"

#include "env/BenchTrace.h"
#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/DeferredDeletion.h"
#include "removal/NameRules.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
#include "removal/SystemOwned.h"
#include "removal/backup/FileBackup.h"
#include "scripts/SystemNames.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr char OEM_PATHS_KEY[] = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";
constexpr char RESTART_PROGRAM[] = "ZRESTART.EXE";
constexpr char WIN32S_REGISTRATION[] = "zreg32s.ini";
constexpr int SPOOLER_DEPTH = 2;
constexpr int OEM_DEPTH = 3;

unsigned long listingsMade = 0;
unsigned long entriesListed = 0;
FolderEntrySeam entrySeam = nullptr;
ShortNameSeam shortNameSeam = nullptr;

// The attributes of the entry at path as the file system gave them, passed
// through the test seam.
DWORD SeenAttributes(const std::string& path, DWORD attributes)
{
    if (entrySeam)
        entrySeam(path.c_str(), &attributes);
    return attributes;
}

bool IsReparsePoint(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether name holds a byte beyond ASCII: letters of other scripts and
// full-width letters, whose other case the A to Z fold does not know.
bool HasNonAsciiByte(const std::string& name)
{
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Whether text holds one of the characters of set as a single-byte character.
bool HasSingleByteOf(const std::string& text, const char* set)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size())
            ++i;
        else if (std::strchr(set, text[i]))
            return true;
    }
    return false;
}

// The name without the dots and blanks at its end, which Windows drops.
std::string WithoutTrailingDotsAndBlanks(const std::string& name)
{
    const std::size_t end = name.find_last_not_of(". ");
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// A folder path without its trailing backslash (unless that is all it is).
std::string WithoutBackslash(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && EndsInBackslash(path.c_str()))
        path.pop_back();
    return path;
}

std::string WithBackslash(const std::string& folder)
{
    return EndsInBackslash(folder.c_str()) ? folder : folder + "\\";
}

// name inside folder, with one backslash between them, made in one piece: the
// searches build a path for every name in every folder they look at.
std::string PathIn(const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (!EndsInBackslash(folder.c_str()))
        path += '\\';
    path += name;
    return path;
}

bool IsDirectory(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ClearReadOnly(const std::string& path)
{
    if (path.empty() || path.size() >= MAX_PATH)
        return;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return;
    // Windows' own file keeps its attributes: its deletion is refused.
    static const COSVersion platform;
    if (!SystemOwnedFileRule(platform, path.c_str()).empty())
        return;
    ClearReadOnlyAttribute(path.c_str());
}

struct CFolderEntry {
    std::string name;      // as listed
    std::string shortName; // its 8.3 short name when the listing gave another one
    DWORD attributes = 0;
};

// One folder as listed, kept up to date with what this step deletes.
struct CFolderListing {
    bool exists = false;
    std::unordered_map<std::string, CFolderEntry> entries; // by folded name
    std::vector<std::string> subfolders;                   // folded names, in listing order
    // The entries' 8.3 short names, folded, to their folded names; made from
    // the entries when a name first asks for one. An entry that has gone from
    // entries has gone under both names.
    bool shortNamesMade = false;
    std::unordered_map<std::string, std::string> shortNames;
};

// The listings of one step, by folded folder path without trailing backslash.
class CFolderListings {
public:
    CFolderListing& Get(const std::string& folder)
    {
        // A search asks for the same folders under the same spellings once
        // per name: those are answered without folding the path again.
        auto spelled = bySpelling.find(folder);
        if (spelled != bySpelling.end())
            return *spelled->second;
        const std::string path = WithoutBackslash(folder);
        const std::string key = FoldedNoCase(path);
        auto found = listings.find(key);
        if (found == listings.end()) {
            std::unique_ptr<CFolderListing> listing(new CFolderListing);
            List(path, *listing);
            found = listings.emplace(key, std::move(listing)).first;
        }
        bySpelling.emplace(folder, found->second.get());
        return *found->second;
    }

    // The entry name went from folder (a deleted file or a removed folder).
    void Forget(const std::string& folder, const std::string& name)
    {
        auto found = listings.find(FoldedNoCase(WithoutBackslash(folder)));
        if (found == listings.end())
            return;
        CFolderListing& listing = *found->second;
        const std::string key = FoldedNoCase(name);
        listing.entries.erase(key);
        for (auto it = listing.subfolders.begin(); it != listing.subfolders.end(); ++it)
            if (*it == key) {
                listing.subfolders.erase(it);
                break;
            }
    }

    // Whether folder has a listing of this step.
    bool Has(const std::string& folder) const
    {
        return listings.count(FoldedNoCase(WithoutBackslash(folder))) != 0;
    }

    // The listing of folder is dropped: the next Get lists it afresh.
    void Drop(const std::string& folder)
    {
        listings.erase(FoldedNoCase(WithoutBackslash(folder)));
        bySpelling.clear();
    }

    // The folder itself went.
    void ForgetFolder(const std::string& folder)
    {
        const std::string path = WithoutBackslash(folder);
        auto found = listings.find(FoldedNoCase(path));
        if (found != listings.end()) {
            found->second->exists = false;
            found->second->entries.clear();
            found->second->subfolders.clear();
        }
        char drive[TEXT_SIZE], dir[TEXT_SIZE], fname[TEXT_SIZE], ext[TEXT_SIZE];
        SplitPath(path.c_str(), drive, dir, fname, ext);
        if (dir[0] == '\0' || fname[0] == '\0')
            return;
        char parent[TEXT_SIZE];
        JoinPath(parent, drive, dir, nullptr, nullptr);
        Forget(parent, std::string(fname) + ext);
    }

    // Folders a removal was tried on, in the order of the first try, and
    // whether one of the tries removed it.
    std::vector<std::string> triedFolders;
    std::map<std::string, bool> folderRemoved; // by folded path
    std::unordered_set<std::string> triedSpellings;
    // The rule that keeps a folder from being entered or removed, by the
    // spelling it was asked for, and the folders whose refusal is recorded.
    std::unordered_map<std::string, std::string> folderRules;
    std::unordered_set<std::string> refusedFolders; // by folded path

private:
    static void List(const std::string& folder, CFolderListing& listing)
    {
        const std::string pattern = PathIn(folder, "*.*");
        if (folder.empty() || pattern.size() >= MAX_PATH)
            return;
        WIN32_FIND_DATAA found;
        ++listingsMade;
        CFindHandle search(FindFirstFileA(pattern.c_str(), &found));
        if (!search.IsOpen()) {
            listing.exists = IsDirectory(GetFileAttributesA(folder.c_str()));
            return;
        }
        listing.exists = true;
        do {
            ++entriesListed;
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string key = FoldedNoCase(name);
            CFolderEntry entry;
            entry.name = name;
            entry.attributes = entrySeam ? SeenAttributes(PathIn(folder, name), found.dwFileAttributes)
                                         : found.dwFileAttributes;
            if (found.cAlternateFileName[0] != '\0')
                entry.shortName = found.cAlternateFileName;
            if (shortNameSeam) {
                char shortName[sizeof found.cAlternateFileName + 2] = {};
                std::memcpy(shortName, found.cAlternateFileName, sizeof found.cAlternateFileName);
                shortNameSeam(PathIn(folder, name).c_str(), shortName, sizeof found.cAlternateFileName);
                entry.shortName = shortName;
            }
            if (listing.entries.emplace(key, entry).second && IsDirectory(entry.attributes))
                listing.subfolders.push_back(key);
        } while (FindNextFileA(search.Get(), &found));
    }

    std::unordered_map<std::string, std::unique_ptr<CFolderListing>> listings;
    // The listings by the spelling they were asked for; a listing stays
    // where it is until it is dropped.
    std::unordered_map<std::string, CFolderListing*> bySpelling;
};

// What a step of the file removal works with: the context, the folder
// listings and the OEM folders to search.
struct CFileStep {
    CRemovalContext& context;
    CFolderListings listings;
    bool oemFoldersKnown = false;
    std::vector<std::string> oemFolders; // with trailing backslash
    // The OEMPaths values refused and why, recorded when the folders are
    // first searched.
    std::vector<std::pair<std::string, std::string>> oemRefusals; // value, rule
    bool oemRefusalsRecorded = false;

    explicit CFileStep(CRemovalContext& c) : context(c) {}
};

// An entry of a listing as the file system would find a name there.
struct CMatch {
    const CFolderEntry* entry = nullptr; // nullptr: the file system finds nothing
    std::string name;                    // the name to use in the folder's path
};

// The entry under which folder holds name as the file system matches names:
// by the A to Z fold (name itself is used, as the script spells it); with
// trailing dots and blanks dropped or by its short name, made by the file
// system or set by hand (the listed name is used); and for a name with bytes beyond ASCII (other scripts, full-width
// letters, whose other case the fold does not know) by the file system's own
// answer. Only names beyond ASCII cost a call; every other name is answered
// by the folder's one listing.
CMatch FindListed(CFolderListing& listing, const std::string& folder, const std::string& name)
{
    CMatch match;
    if (!HasNonAsciiByte(name)) {
        std::string key = FoldedNoCase(name);
        auto entry = listing.entries.find(key);
        if (entry != listing.entries.end()) {
            match.entry = &entry->second;
            match.name = name;
            return match;
        }
        if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
            key = FoldedNoCase(WithoutTrailingDotsAndBlanks(name));
            entry = listing.entries.find(key);
            if (entry != listing.entries.end()) {
                match.entry = &entry->second;
                match.name = entry->second.name;
                return match;
            }
        }
        // A short name the file system made has a "~"; one a user set by
        // hand need not, so every name the listing does not hold by its long
        // form is looked up among the short names.
        if (!listing.shortNamesMade) {
            listing.shortNamesMade = true;
            for (const auto& listed : listing.entries)
                if (!listed.second.shortName.empty())
                    listing.shortNames.emplace(FoldedNoCase(listed.second.shortName), listed.first);
        }
        auto alias = listing.shortNames.find(key);
        if (alias != listing.shortNames.end()) {
            entry = listing.entries.find(alias->second);
            if (entry != listing.entries.end()) {
                match.entry = &entry->second;
                match.name = entry->second.name;
            }
        }
        return match;
    }
    const std::string path = PathIn(folder, name);
    // FindFirstFileA reads "<", ">" and a double quote as wildcards and ":"
    // as a stream: a name with one of them is no name of a file.
    if (path.size() >= MAX_PATH || HasSingleByteOf(name, "*?<>\":|"))
        return match;
    WIN32_FIND_DATAA found;
    CFindHandle search(FindFirstFileA(path.c_str(), &found));
    if (!search.IsOpen())
        return match;
    const std::string listed = found.cFileName;
    auto entry = listing.entries.find(FoldedNoCase(listed));
    if (entry == listing.entries.end()) {
        // Made after the listing: the listing learns it, as a fresh one would show it.
        CFolderEntry made;
        made.name = listed;
        if (found.cAlternateFileName[0] != '\0')
            made.shortName = found.cAlternateFileName;
        made.attributes = SeenAttributes(PathIn(folder, listed), found.dwFileAttributes);
        entry = listing.entries.emplace(FoldedNoCase(listed), made).first;
    }
    match.entry = &entry->second;
    match.name = listed;
    return match;
}

// The driver that stays and lists the file folder\name under one of the
// names the file system gives it: the name it was found by, its long name
// and its short name (made by the file system or set by hand). A script may
// name a staying driver's file by a name the driver does not list. Empty
// when no driver that stays lists it.
std::string StayingDriverOf(CFileStep& step, const std::string& folder, const std::string& name)
{
    const CWhatStays& stays = step.context.whatStays;
    std::string driver = stays.DriverListing(name);
    if (!driver.empty())
        return driver;
    CFolderListing& listing = step.listings.Get(folder);
    if (listing.exists) {
        auto entry = listing.entries.find(FoldedNoCase(name));
        if (entry != listing.entries.end()) {
            if (!entry->second.shortName.empty())
                driver = stays.DriverListing(entry->second.shortName);
            if (driver.empty() && entry->second.name != name)
                driver = stays.DriverListing(entry->second.name);
            return driver;
        }
    }
    const std::string path = PathIn(folder, name);
    if (path.size() >= MAX_PATH || HasSingleByteOf(name, "*?<>\":|"))
        return "";
    WIN32_FIND_DATAA found;
    CFindHandle search(FindFirstFileA(path.c_str(), &found));
    if (!search.IsOpen())
        return "";
    driver = stays.DriverListing(found.cFileName);
    if (driver.empty() && found.cAlternateFileName[0] != '\0')
        driver = stays.DriverListing(found.cAlternateFileName);
    return driver;
}

// Deletes folder\name (or defers it), keeping the listings current. A file
// a driver that stays lists under any of its names is kept.
int DeleteInFolder(CFileStep& step, const std::string& folder, const std::string& name)
{
    const std::string path = PathIn(folder, name);
    const std::string driver = StayingDriverOf(step, folder, name);
    if (!driver.empty()) {
        step.context.Record("file", path, RESULT_REFUSED, ("listed by a driver that stays: " + driver).c_str());
        return DELETE_FAILED;
    }
    int result = DeleteOrDefer(step.context, path.c_str(), "file");
    if (result == DELETE_DONE)
        step.listings.Forget(folder, name);
    return result;
}

// Clears the read-only attribute of folder\name when the folder's listing
// shows it set; a folder that could not be listed is asked directly. The
// listing holds every attribute the step needs, so a name that is not there
// costs no call.
void ClearListedReadOnly(CFileStep& step, const std::string& folder, const std::string& name)
{
    const std::string path = PathIn(folder, name);
    CFolderListing& listing = step.listings.Get(folder);
    if (!listing.exists) {
        ClearReadOnly(path);
        return;
    }
    const CMatch match = FindListed(listing, folder, name);
    if (match.entry && (match.entry->attributes & FILE_ATTRIBUTE_READONLY))
        ClearReadOnly(PathIn(folder, match.name));
}

// Deletes folder\name (read-only cleared first) as DeleteInFolder does, with
// the folder's one listing answering for the names the file system would not
// find there: those are recorded absent, as the failed deletion would have
// recorded them.
int DeleteListed(CFileStep& step, const std::string& folder, const std::string& name)
{
    const std::string path = PathIn(folder, name);
    CFolderListing& listing = step.listings.Get(folder);
    if (!listing.exists || path.size() >= MAX_PATH) {
        ClearListedReadOnly(step, folder, name);
        return DeleteInFolder(step, folder, name);
    }
    const CMatch match = FindListed(listing, folder, name);
    if (!match.entry) {
        step.context.Record("file", path, RESULT_ABSENT);
        return DELETE_DONE;
    }
    if (match.entry->attributes & FILE_ATTRIBUTE_READONLY)
        ClearReadOnly(PathIn(folder, match.name));
    return DeleteInFolder(step, folder, match.name);
}

// Removes an empty folder. Only an empty folder goes; the outcome of the
// folders that stay is recorded once, at the end of the step.
// The rule that keeps a folder a search would enter or remove (a folder of
// Windows or a shell root reached through a link or another spelling),
// asked once per spelling; its refusal is recorded once per folder.
std::string FolderRefusal(CFileStep& step, const std::string& folder)
{
    auto found = step.listings.folderRules.find(folder);
    if (found == step.listings.folderRules.end())
        found = step.listings.folderRules.emplace(folder, SystemOwnedFolderRule(folder.c_str())).first;
    const std::string& rule = found->second;
    if (!rule.empty() && step.listings.refusedFolders.insert(FoldedNoCase(WithoutBackslash(folder))).second)
        step.context.Record("folder", WithoutBackslash(folder), RESULT_REFUSED, rule.c_str());
    return rule;
}

void RemoveEmptyFolder(CFileStep& step, const std::string& folder)
{
    // Windows' own folders are never removed, empty or not.
    if (!FolderRefusal(step, folder).empty())
        return;
    // A folder is tried once per name of the step: a spelling tried before
    // is neither folded nor recorded again.
    if (!step.listings.triedSpellings.insert(folder).second) {
        CFolderListing& listing = step.listings.Get(folder);
        if (!listing.exists || !listing.entries.empty())
            return;
    }
    const std::string path = WithoutBackslash(folder);
    const std::string key = FoldedNoCase(path);
    if (!step.listings.folderRemoved.count(key)) {
        step.listings.triedFolders.push_back(path);
        step.listings.folderRemoved[key] = false;
    }
    CFolderListing& listing = step.listings.Get(path);
    if (!listing.exists || !listing.entries.empty())
        return;
    if (!SaveFolder(step.context, path.c_str(), "folder")) {
        step.context.Record("folder", path, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    if (!RemoveDirectoryA(path.c_str())) {
        DWORD error = GetLastError();
        step.context.Record("folder", path, RESULT_FAILED, "", error);
        return;
    }
    step.context.Record("folder", path, RESULT_REMOVED);
    step.listings.folderRemoved[key] = true;
    step.listings.ForgetFolder(path);
}

void RecordFoldersThatStay(CFileStep& step)
{
    for (const std::string& path : step.listings.triedFolders) {
        if (step.listings.folderRemoved[FoldedNoCase(path)])
            continue;
        CFolderListing& listing = step.listings.Get(path);
        if (!listing.exists)
            step.context.Record("folder", path, RESULT_ABSENT);
        else if (!listing.entries.empty())
            step.context.Record("folder", path, RESULT_FAILED, "not empty", ERROR_DIR_NOT_EMPTY);
    }
}

// Search and delete over the listings: every copy of name below folder, to
// the given depth of sub-folders. Folders whose names begin with a dot and
// reparse points (junctions, symbolic links) are never entered.
int Search(CFileStep& step, const std::string& folder, const std::string& name, int depth,
           bool removeFolders)
{
    const std::string base = WithoutBackslash(folder);
    CFolderListing& listing = step.listings.Get(base);
    if (!listing.exists)
        return 0;
    int deferred = 0;
    const CMatch match = FindListed(listing, base, name);
    // A sub-folder that is the match itself is not entered.
    const std::string key = match.entry ? FoldedNoCase(match.entry->name) : std::string();
    if (match.entry) {
        const std::string path = PathIn(base, match.name);
        if (match.entry->attributes & FILE_ATTRIBUTE_READONLY)
            ClearReadOnly(path);
        if (DeleteInFolder(step, base, match.name) == DELETE_DEFERRED)
            deferred = 1;
    }
    if (depth <= 0)
        return deferred;

    // Removing a sub-folder changes the list being walked: walk a copy.
    const std::vector<std::string> subfolders = listing.subfolders;
    for (const std::string& subKey : subfolders) {
        auto entry = listing.entries.find(subKey);
        if (entry == listing.entries.end() || (!key.empty() && subKey == key))
            continue;
        const CFolderEntry& sub = entry->second;
        if (sub.name.empty() || sub.name[0] == '.' ||
            (sub.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::string subPath = PathIn(base, sub.name);
        // A sub-folder whose own listing pattern would not fit is not entered.
        if (subPath.size() + 4 >= MAX_PATH)
            continue;
        // Below an OEM folder, a folder of Windows (the same folder under
        // another name) is neither searched nor emptied.
        if (removeFolders && !FolderRefusal(step, subPath).empty())
            continue;
        if (Search(step, subPath, name, depth - 1, removeFolders))
            deferred = 1;
        if (removeFolders)
            RemoveEmptyFolder(step, subPath);
    }
    return deferred;
}

// Whether path is a drive root ("C:\") or a share root ("\\server\share\").
bool IsRoot(const std::string& folder)
{
    char drive[TEXT_SIZE], dir[TEXT_SIZE];
    SplitPath(folder.c_str(), drive, dir, nullptr, nullptr);
    if (drive[0] != '\0')
        return std::strcmp(dir, "\\") == 0 || std::strcmp(dir, "/") == 0 || dir[0] == '\0';
    // "\\server\share\": two components after the leading separators.
    std::string rest = folder.substr(2);
    int components = 0;
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start)
            ++components;
        start = end + 1;
    }
    return components <= 2;
}

// Whether folder is an absolute path that names a folder below a drive or a
// share root: "X:\..." or "\\server\share\...", without "." or ".."
// components and without a device prefix, and not one of Windows' own: the
// rule that refuses it, or "" when none does.
std::string OemFolderRefusal(const std::string& folder)
{
    const bool drive = folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/') &&
                       ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    const bool share = folder.size() >= 2 && folder[0] == '\\' && folder[1] == '\\';
    if (!drive && !share)
        return "not absolute";
    if (share && folder.size() >= 4 && (folder[2] == '?' || folder[2] == '.') && folder[3] == '\\')
        return "device path";
    const std::string rest = drive ? folder.substr(3) : folder.substr(2);
    if (!rest.empty() && !IsConfinedRelativePath(rest.c_str()))
        return "dot component";
    if (IsRoot(folder))
        return "drive or share root";
    // The Windows directory, a folder inside or above it, a shell root.
    return SystemOwnedFolderRule(folder.c_str());
}

// The folder an OEMPaths value stands for: the folder it names when that
// exists, otherwise the folder of the file (or nothing) it names.
std::string OemFolderOf(const std::string& value)
{
    if (value.empty() || value.size() >= MAX_PATH)
        return "";
    if (!EndsInBackslash(value.c_str()) && IsDirectory(GetFileAttributesA(value.c_str())))
        return value + "\\";
    char drive[TEXT_SIZE], dir[TEXT_SIZE];
    SplitPath(value.c_str(), drive, dir, nullptr, nullptr);
    if (dir[0] == '\0')
        return "";
    char folder[TEXT_SIZE];
    JoinPath(folder, drive, dir, nullptr, nullptr);
    return folder;
}

// The OEM folders to search, learnt once; the values refused are kept to be
// recorded by OemFolders.
const std::vector<std::string>& KnownOemFolders(CFileStep& step)
{
    if (step.oemFoldersKnown || !step.context.data)
        return step.oemFolders;
    step.oemFoldersKnown = true;
    for (const std::string& value : step.context.data->plan.OEMPaths) {
        const std::string folder = OemFolderOf(value);
        if (folder.empty() || folder.size() + 1 >= MAX_PATH) {
            step.oemRefusals.emplace_back(value, "no folder");
            continue;
        }
        const std::string refusal = OemFolderRefusal(folder);
        if (!refusal.empty()) {
            step.oemRefusals.emplace_back(value, refusal);
            continue;
        }
        // A junction or symbolic link leads elsewhere: it is neither listed
        // nor searched, as no reparse point below it is entered.
        const std::string own = WithoutBackslash(folder);
        if (IsReparsePoint(SeenAttributes(own, GetFileAttributesA(own.c_str())))) {
            step.oemRefusals.emplace_back(value, "reparse point");
            continue;
        }
        step.oemFolders.push_back(folder);
    }
    return step.oemFolders;
}

// The OEM folders to search; the refused values are recorded the first time.
const std::vector<std::string>& OemFolders(CFileStep& step)
{
    KnownOemFolders(step);
    if (!step.oemRefusalsRecorded) {
        step.oemRefusalsRecorded = true;
        for (const auto& refused : step.oemRefusals)
            step.context.Record("folder", refused.first, RESULT_REFUSED, refused.second.c_str());
    }
    return step.oemFolders;
}

void RemoveEverywhere(CFileStep& step, const std::string& name)
{
    CRemovalContext& context = step.context;
    if (!context.data)
        return;
    int& restartNeeded = context.data->restartNeeded;
    const int kind = context.platform.GetKind();

    for (const std::string& folder : context.systemDirs) {
        const std::string path = PathIn(folder, name);
        if (kind == OS_WINXP && context.windowsDirPath[0] != '\0' &&
            EqualNoCase(folder.c_str(), context.windowsDirPath)) {
            // The last known good copies are not deleted, only made writable.
            const std::string windows = context.windowsDirPath;
            ClearReadOnly(windows + "LastGood\\System32\\" + name);
            ClearReadOnly(windows + "LastGood.Tmp\\System32\\" + name);
        }
        if (DeleteListed(step, folder, name) == DELETE_DEFERRED)
            restartNeeded = 1;
    }

    for (const std::string& folder : context.spoolerDirs) {
        ClearListedReadOnly(step, folder, name);
        if ((kind == OS_WIN2000 || kind == OS_WINXP) && context.driverDirPath[0] != '\0' &&
            EqualNoCase(folder.c_str(), context.driverDirPath)) {
            ClearReadOnly(std::string(context.driverDirPath) + "3\\" + name);
            if (kind == OS_WINXP && context.driverSubfolderPath[0] != '\0')
                ClearReadOnly(std::string(context.driverSubfolderPath) + name);
        }
        if (Search(step, folder, name, SPOOLER_DEPTH, false))
            restartNeeded = 1;
    }

    for (const std::string& folder : OemFolders(step)) {
        if (Search(step, folder, name, OEM_DEPTH, true))
            restartNeeded = 1;
        RemoveEmptyFolder(step, folder);
    }
}

// A file that a driver which stays lists as its own (driver, data,
// configuration, help or dependent file) is never deleted nor deferred: a
// script may name the system's core driver libraries, which every other
// printer on them needs. Without any driver listing nothing is known to be
// free, and nothing goes.
bool KeptForDriverThatStays(CRemovalContext& context, const std::string& item, const std::string& name)
{
    if (!context.whatStays.DriversKnown()) {
        context.Record("file", item, RESULT_REFUSED, "drivers could not be listed");
        return true;
    }
    const std::string driver = context.whatStays.DriverListing(name);
    if (driver.empty())
        return false;
    context.Record("file", item, RESULT_REFUSED, ("listed by a driver that stays: " + driver).c_str());
    return true;
}

// The name and extension of a Files name; empty when it names no single file.
std::string FileNameOf(const std::string& text)
{
    char fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(text.c_str(), nullptr, nullptr, fname, ext);
    return std::string(fname) + ext;
}

} // namespace

void SetFolderEntrySeam(FolderEntrySeam seam)
{
    entrySeam = seam;
}

void SetShortNameSeam(ShortNameSeam seam)
{
    shortNameSeam = seam;
}

unsigned long FolderListingsMade()
{
    return listingsMade;
}

unsigned long FolderEntriesListed()
{
    return entriesListed;
}

namespace {

// An OEMPaths value as the folder it names: the environment variables of a
// REG_EXPAND_SZ value ("%ProgramFiles%\<maker>\"), and of a REG_SZ value
// that holds them, expanded. A value whose expansion does not fit is kept as
// written (and then names no folder).
std::string ExpandedOemPath(const char* text, DWORD type)
{
    if (!text || text[0] == '\0')
        return "";
    if (type != REG_EXPAND_SZ && !std::strchr(text, '%'))
        return text;
    char expanded[TEXT_SIZE];
    const DWORD length = ExpandEnvironmentStringsA(text, expanded, sizeof expanded);
    if (length == 0 || length > sizeof expanded)
        return text;
    return expanded;
}

} // namespace

void CollectOemPaths(CRemovalContext& context)
{
    if (!context.data)
        return;
    TextList& oemPaths = context.data->plan.OEMPaths;
    CRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_PATHS_KEY, 0, KEY_ALL_ACCESS, key.Out()) ==
        ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[TEXT_SIZE];
            BYTE value[TEXT_SIZE];
            DWORD nameSize = sizeof name;
            DWORD valueSize = sizeof value;
            DWORD type = 0;
            LONG rc = RegEnumValueA(key.Get(), index, name, &nameSize, nullptr, &type, value,
                                    &valueSize);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc == ERROR_MORE_DATA)
                continue; // a name or value that does not fit is not read
            if (rc != ERROR_SUCCESS) {
                // Any other error answers every index alike (a key deleted
                // while it is read answers ERROR_KEY_DELETED): the walk ends.
                context.Record("folder", std::string("HKLM\\") + OEM_PATHS_KEY, RESULT_FAILED,
                               "OEM paths could not be read to the end", static_cast<DWORD>(rc));
                break;
            }
            // Only a text that ends inside the buffer names a folder.
            if ((type != REG_SZ && type != REG_EXPAND_SZ) || valueSize == 0 ||
                std::memchr(value, '\0', valueSize) == nullptr)
                continue;
            const std::string folder = ExpandedOemPath(reinterpret_cast<const char*>(value), type);
            if (!folder.empty())
                oemPaths.push_back(folder);
        }
    }
    SortUnique(oemPaths);
}

void PreparePaths(CRemovalContext& context)
{
    context.windowsDirPath[0] = '\0';
    context.driverDirPath[0] = '\0';
    context.driverSubfolderPath[0] = '\0';

    CFileSpec windows;
    if (windows.SetLocation(LOC_WINDIR) && windows.dir[0] != '\0')
        JoinPath(context.windowsDirPath, windows.drive, windows.dir, nullptr, nullptr);
    CFileSpec drivers;
    if (drivers.SetLocation(LOC_PRINTDRIVERDIR) && drivers.dir[0] != '\0')
        JoinPath(context.driverDirPath, drivers.drive, drivers.dir, nullptr, nullptr);

    if (!context.data)
        return;
    TextList& folders = context.data->plan.Directorys;
    SortUnique(folders);
    if (folders.empty() || context.driverDirPath[0] == '\0')
        return;
    std::string entry = folders.front();
    // "Sub\" and "Sub" name the same sub-folder.
    while (!entry.empty() && (EndsInBackslash(entry.c_str()) || entry.back() == '/'))
        entry.pop_back();
    if (!IsSafeShortcutName(entry.c_str())) {
        context.Record("folder", folders.front(), RESULT_REFUSED, "not a confined folder name");
        return;
    }
    if (const char* rule = SystemDriverFolderRule(entry.c_str())) {
        context.Record("folder", folders.front(), RESULT_REFUSED, rule);
        return;
    }
    const std::string subfolder = std::string(context.driverDirPath) + entry + "\\";
    if (subfolder.size() >= TEXT_SIZE) {
        context.Record("folder", subfolder, RESULT_REFUSED, "path does not fit");
        return;
    }
    std::memcpy(context.driverSubfolderPath, subfolder.c_str(), subfolder.size() + 1);
}

// One entry of the plan's Files list, removed everywhere.
void RemoveEntry(CFileStep& step, const std::string& entry, bool& registrationNamed)
{
    const std::string text = entry.substr(0, entry.find('='));
    if (text.empty())
        return;
    if (EqualNoCase(text.c_str(), WIN32S_REGISTRATION))
        registrationNamed = true;
    const std::string name = FileNameOf(text);
    if (!IsSingleFileName(name.c_str())) {
        step.context.Record("file", entry, RESULT_REFUSED, "not a single file name");
        return;
    }
    if (KeptForDriverThatStays(step.context, entry, name))
        return;
    RemoveEverywhere(step, name);
}

// After the entries: the restart program, the Win32s registration file and
// the folders that stay.
void FinishFiles(CFileStep& step, bool registrationNamed)
{
    CRemovalContext& context = step.context;
    CUninstallData& data = *context.data;
    if (data.keptCount == 0 && !context.platform.IsWin32s() && !data.restartNeeded)
        RemoveEverywhere(step, RESTART_PROGRAM);

    if (data.keptCount == 0 && context.platform.IsWin32s() && registrationNamed &&
        context.windowsDirPath[0] != '\0') {
        const std::string path = std::string(context.windowsDirPath) + WIN32S_REGISTRATION;
        if (DeferThroughZwininit(path.c_str()))
            context.Record("file", path, RESULT_DEFERRED, DeferralMechanism(OS_WIN32S));
        else
            context.Record("file", path, RESULT_FAILED, "zwininit (not written)");
    }
    RecordFoldersThatStay(step);
}

// Which folder the file system means by a path: its volume and file index;
// false when the folder cannot be opened.
bool FolderIdentity(const std::string& folder, std::pair<DWORD, ULONGLONG>& identity)
{
    CFileHandle handle(CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.IsOpen() || !GetFileInformationByHandle(handle.Get(), &info))
        return false;
    identity.first = info.dwVolumeSerialNumber;
    identity.second = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The files step taken in slices. Before the entries, the folders their
// searches will read are listed, one folder a unit, in the order and to the
// depths the searches go (sub-folders as Search enters them), so that no
// entry has to list a whole tree. A listing made then is the one a search
// would make later: nothing but this step changes the folders, and it writes
// its changes into the listing of the path it changed them through. A folder
// the file system also knows under another path (a spelling with "/", a
// nested OEM folder named another way) would miss the changes made through
// the other path: such listings are dropped again, and the searches list them
// when they come to them, as in one whole step. Two paths of one folder,
// listed while nothing changed it, give the same entries, so only folders
// whose listings look alike are asked for their identity (which costs the
// system more than a listing); of those, one whose identity cannot be read
// is dropped too.
struct CFileSlices {
    explicit CFileSlices(CRemovalContext& context) : step(context) {}

    CFileStep step;
    bool registrationNamed = false;
    bool listed = false;                                   // every folder listed
    std::vector<std::pair<std::string, int>> toList;       // folder and depth, last first
    std::map<std::string, int> walked;                     // by folded path: depth walked
    std::vector<std::string> firstListed;                  // folders that exist, as first listed
    std::size_t nextEntry = 0;

    // What two listings of one folder share: the number of entries and two
    // sums over their folded names that do not depend on the order.
    static std::tuple<std::size_t, std::size_t, std::size_t> LooksOf(const CFolderListing& listing)
    {
        std::size_t sum = 0, mixed = 0;
        const std::hash<std::string> hash;
        for (const auto& entry : listing.entries) {
            const std::size_t h = hash(entry.first);
            sum += h;
            mixed ^= h * 0x9E3779B97F4A7C15ull + (h >> 29);
        }
        return std::make_tuple(listing.entries.size(), sum, mixed);
    }

    void Begin()
    {
        CRemovalContext& context = step.context;
        std::vector<std::pair<std::string, int>> order;
        for (const std::string& folder : context.systemDirs)
            order.emplace_back(folder, 0);
        for (const std::string& folder : context.spoolerDirs)
            order.emplace_back(folder, SPOOLER_DEPTH);
        for (const std::string& folder : KnownOemFolders(step))
            order.emplace_back(folder, OEM_DEPTH);
        toList.assign(order.rbegin(), order.rend());
    }

    // Lists the next folder of the walk; false when none is left.
    bool ListNext()
    {
        if (toList.empty())
            return false;
        const std::string folder = WithoutBackslash(toList.back().first);
        const int depth = toList.back().second;
        toList.pop_back();
        const std::string key = FoldedNoCase(folder);
        auto seen = walked.find(key);
        if (seen != walked.end() && seen->second >= depth)
            return true;
        const bool first = seen == walked.end();
        walked[key] = depth;
        CFolderListing& listing = step.listings.Get(folder);
        if (first && listing.exists)
            firstListed.push_back(folder);
        if (depth <= 0 || !listing.exists)
            return true;
        // Pushed last first, so that they are listed in listing order.
        for (auto it = listing.subfolders.rbegin(); it != listing.subfolders.rend(); ++it) {
            auto entry = listing.entries.find(*it);
            if (entry == listing.entries.end())
                continue;
            const CFolderEntry& sub = entry->second;
            if (sub.name.empty() || sub.name[0] == '.' || (sub.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            const std::string subPath = PathIn(folder, sub.name);
            if (subPath.size() + 4 >= MAX_PATH)
                continue;
            toList.emplace_back(subPath, depth - 1);
        }
        return true;
    }

    // The listings that might miss changes made through another path go.
    void DropShared()
    {
        std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::vector<std::string>> alike;
        for (const std::string& folder : firstListed)
            alike[LooksOf(step.listings.Get(folder))].push_back(folder);
        std::map<std::pair<DWORD, ULONGLONG>, std::vector<std::string>> pathsOf; // by identity
        std::vector<std::string> unknown;                                        // identity not read
        for (const auto& group : alike) {
            if (group.second.size() < 2)
                continue;
            for (const std::string& folder : group.second) {
                std::pair<DWORD, ULONGLONG> identity;
                if (FolderIdentity(folder, identity))
                    pathsOf[identity].push_back(folder);
                else
                    unknown.push_back(folder);
            }
        }
        for (const auto& paths : pathsOf)
            if (paths.second.size() > 1)
                for (const std::string& folder : paths.second)
                    step.listings.Drop(folder);
        for (const std::string& folder : unknown)
            step.listings.Drop(folder);
    }
};

void RemoveFiles(CRemovalContext& context)
{
    if (!context.data)
        return;
    SortUnique(context.data->plan.Files);
    // The drivers that stay, asked once more; where the spooler does not
    // answer, the pass's own listing (taken while it ran) answers.
    context.whatStays.ListDrivers();
    CFileStep step(context);
    bool registrationNamed = false;
    for (const std::string& entry : context.data->plan.Files)
        RemoveEntry(step, entry, registrationNamed);
    FinishFiles(step, registrationNamed);
}

namespace {

// Traces the deletions' share of a slice of the files step when it ends.
struct CDeletionsTraced {
    CDeletionsTraced() { DeletionProfile = CDeletionProfile(); }
    ~CDeletionsTraced()
    {
        if (!BenchTraceOn())
            return;
        BenchTrace("part_files_windows_own_test", STEP_FILES, DeletionProfile.rule);
        BenchTrace("part_files_deletions", STEP_FILES, DeletionProfile.deletion);
        DeletionProfile = CDeletionProfile();
    }
    CDeletionsTraced(const CDeletionsTraced&) = delete;
    CDeletionsTraced& operator=(const CDeletionsTraced&) = delete;
};

} // namespace

bool RemoveFilesUntil(CRemovalContext& context, std::size_t& next, unsigned long long until)
{
    if (!context.data)
        return true;
    std::shared_ptr<CFileSlices> slices = std::static_pointer_cast<CFileSlices>(context.sliceState);
    if (next == 0 || !slices) {
        CBenchSpan span("part_files_begin", STEP_FILES);
        SortUnique(context.data->plan.Files);
        context.whatStays.ListDrivers();
        slices = std::make_shared<CFileSlices>(context);
        slices->Begin();
        context.sliceState = slices;
    }
    const TextList& entries = context.data->plan.Files;
    CBenchSpan span(slices->listed ? "part_files_entries" : "part_files_walk", STEP_FILES);
    CDeletionsTraced deletionsTraced;
    for (bool any = false;; any = true) {
        if (until && any && GetTickCount64() >= until)
            return false;
        ++next;
        if (!slices->listed) {
            if (slices->ListNext())
                continue;
            slices->listed = true;
            slices->DropShared();
        }
        if (slices->nextEntry >= entries.size())
            break;
        RemoveEntry(slices->step, entries[slices->nextEntry++], slices->registrationNamed);
    }
    CBenchSpan finish("part_files_finish", STEP_FILES);
    FinishFiles(slices->step, slices->registrationNamed);
    context.sliceState.reset();
    return true;
}

void RemoveFileEverywhere(CRemovalContext& context, const char* fileName)
{
    if (!fileName)
        return;
    const std::string name = FileNameOf(fileName);
    if (!IsSingleFileName(name.c_str())) {
        context.Record("file", fileName, RESULT_REFUSED, "not a single file name");
        return;
    }
    context.whatStays.ListDrivers();
    if (KeptForDriverThatStays(context, fileName, name))
        return;
    CFileStep step(context);
    RemoveEverywhere(step, name);
    RecordFoldersThatStay(step);
}

int SearchAndDelete(CRemovalContext& context, const char* folder, const char* fileName, int depth,
                    int removeFolders)
{
    if (!folder || !fileName || folder[0] == '\0')
        return 0;
    const std::string name = FileNameOf(fileName);
    if (!IsSingleFileName(name.c_str())) {
        context.Record("file", fileName, RESULT_REFUSED, "not a single file name");
        return 0;
    }
    const std::string refusal = OemFolderRefusal(WithBackslash(folder));
    if (!refusal.empty()) {
        context.Record("folder", folder, RESULT_REFUSED, refusal.c_str());
        return 0;
    }
    CFileStep step(context);
    int deferred = Search(step, folder, name, depth, removeFolders != 0);
    RecordFoldersThatStay(step);
    return deferred;
}
