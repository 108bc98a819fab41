// Removing the plan's files from the known folders, with deferred deletion of
// files in use.
#pragma once

class COSVersion;
class CRemoveDlg;

// Fills the plan's OEMPaths from the maker's registry key.
void CollectOemPaths(CRemoveDlg& view);
// Sets the driver directory, Windows directory and driver subfolder paths.
void PreparePaths(CRemoveDlg& view);
void RemoveFiles(CRemoveDlg& view);
void RemoveFileEverywhere(CRemoveDlg& view, const char* fileName);

// 1 when at least one deletion had to be deferred.
int SearchAndDelete(CRemoveDlg& view, const char* folder, const char* fileName, int depth,
                    int removeFolders);

// Deferred deletion, by platform kind. DeleteOrDefer: 1 when the file is gone
// or was never there, 0 when its deletion was deferred to the next start.
int DeleteOrDefer(const COSVersion& platform, const char* path);
// 1 when the line was written to the zwininit list.
int DeferThroughZwininit(const char* path);
void DeferThroughWininit(const char* path);
