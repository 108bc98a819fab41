// File removal: the copies of every file of the plan in the system folders,
// the spooler folders and the maker's OEM folders, deleted now or at the next
// start of Windows. The folders are searched through one listing each
// (removal/FolderListings.h); the OEM folders are judged in
// removal/OemFolders.h.
#include "removal/FileRemoval.h"

#include "env/BenchTrace.h"
#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/DeferredDeletion.h"
#include "removal/FolderListings.h"
#include "removal/NameRules.h"
#include "removal/OemFolders.h"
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

using namespace files;

namespace {

constexpr char RESTART_PROGRAM[] = "ZRESTART.EXE";
constexpr char WIN32S_REGISTRATION[] = "zreg32s.ini";
constexpr int SPOOLER_DEPTH = 2;
constexpr int OEM_DEPTH = 3;

// What a step of the file removal works with: the context, the folder
// listings and the OEM folders to search.
struct CFileStep {
    CRemovalContext& context;
    CFolderListings listings;
    COemFolders oem;

    explicit CFileStep(CRemovalContext& c) : context(c) {}
};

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

    for (const std::string& folder : OemFolders(step.context, step.oem)) {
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
        for (const std::string& folder : KnownOemFolders(step.context, step.oem))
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

