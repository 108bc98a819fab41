// Removing the plan's files from the known folders, with deferred deletion of
// files in use.
#pragma once

#include <cstddef>

class CRemovalContext;

// Fills the plan's OEMPaths from the maker's registry key.
void CollectOemPaths(CRemovalContext& context);
// Sets the driver directory, Windows directory and driver subfolder paths.
void PreparePaths(CRemovalContext& context);
// Every file of the plan's Files list, in every folder where copies live.
// Each searched folder is listed once for all the names.
void RemoveFiles(CRemovalContext& context);
// The same in slices, for a front end that must keep answering: with next 0
// the step begins; then it goes on from where next says (the step's folder
// listings wait in context.sliceState) until it is done (true) or
// GetTickCount64 reaches until after at least one folder listed or one entry
// removed (false). until 0 sets no limit. The outcomes are those of
// RemoveFiles.
bool RemoveFilesUntil(CRemovalContext& context, std::size_t& next, unsigned long long until);
void RemoveFileEverywhere(CRemovalContext& context, const char* fileName);
// 1 when at least one deletion had to be deferred.
int SearchAndDelete(CRemovalContext& context, const char* folder, const char* fileName, int depth,
                    int removeFolders);

// A test seam over what the file removal learns of a folder entry: called
// with the entry's path and the attributes the file system gave (from a
// folder listing, or of an OEM folder itself), it may change them. Wine
// cannot make a reparse point, so a test marks an entry as one here.
// nullptr (the default) leaves every entry as listed.
typedef void (*FolderEntrySeam)(const char* path, unsigned long* attributes);
void SetFolderEntrySeam(FolderEntrySeam seam);

// A test seam over the short name a folder listing gives an entry: called
// with the entry's path and its short name (empty when the listing gave
// none; size bytes at most, with room for the terminator), it may change it.
// Wine cannot set a short name by hand (SetFileShortNameA is not
// implemented), so a test gives an entry the short name a user would have
// set. nullptr (the default) leaves every short name as listed.
typedef void (*ShortNameSeam)(const char* path, char* shortName, std::size_t size);
void SetShortNameSeam(ShortNameSeam seam);

// How many folder listings (FindFirstFileA calls) and listed entries the file
// removal has made in this process; a diagnostic for the cost of a step.
unsigned long FolderListingsMade();
unsigned long FolderEntriesListed();
