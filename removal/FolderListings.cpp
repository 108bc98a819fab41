// The folder listings of the file removal: listing a folder once, matching
// names against a listing as the file system would, and the path helpers the
// file removal shares.
#include "removal/FolderListings.h"

#include "env/Handles.h"
#include "env/OSVersion.h"
#include "removal/DeferredDeletion.h"
#include "removal/FileRemoval.h"
#include "removal/SystemOwned.h"

#include <cstring>

namespace {

unsigned long listingsMade = 0;
unsigned long entriesListed = 0;
FolderEntrySeam entrySeam = nullptr;
ShortNameSeam shortNameSeam = nullptr;

} // namespace

namespace files {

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

void CFolderListings::List(const std::string& folder, CFolderListing& listing)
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

} // namespace files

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
