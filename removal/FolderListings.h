// The folder listings of the file removal. A driver folder holds thousands
// of files, and a plan names dozens, so the folders are not listed once per
// name: every folder a files step searches is listed once into a folder
// listing (a map from name to entry), and each name is then looked up there
// as the file system would match it (FindListed). Deletions and removed
// folders are written back into the listings, so that each name sees the
// folders exactly as a fresh listing would show them at that moment.
#pragma once

#include "env/PathRecord.h"
#include "scripts/TextUtil.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace files {

// The attributes of the entry at path as the file system gave them, passed
// through the test seam.
DWORD SeenAttributes(const std::string& path, DWORD attributes);

bool IsReparsePoint(DWORD attributes);

// Whether name holds a byte beyond ASCII: letters of other scripts and
// full-width letters, whose other case the A to Z fold does not know.
bool HasNonAsciiByte(const std::string& name);

// Whether text holds one of the characters of set as a single-byte character.
bool HasSingleByteOf(const std::string& text, const char* set);

// The name without the dots and blanks at its end, which Windows drops.
std::string WithoutTrailingDotsAndBlanks(const std::string& name);

// A folder path without its trailing backslash (unless that is all it is).
std::string WithoutBackslash(const std::string& folder);

std::string WithBackslash(const std::string& folder);

// name inside folder, with one backslash between them, made in one piece: the
// searches build a path for every name in every folder they look at.
std::string PathIn(const std::string& folder, const std::string& name);

bool IsDirectory(DWORD attributes);

void ClearReadOnly(const std::string& path);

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
    // Lists folder into listing (FindFirstFileA), through the test seams.
    static void List(const std::string& folder, CFolderListing& listing);

    std::unordered_map<std::string, std::unique_ptr<CFolderListing>> listings;
    // The listings by the spelling they were asked for; a listing stays
    // where it is until it is dropped.
    std::unordered_map<std::string, CFolderListing*> bySpelling;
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
CMatch FindListed(CFolderListing& listing, const std::string& folder, const std::string& name);

} // namespace files
