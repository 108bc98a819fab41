// Removing the plan's files from the known folders, with deferred deletion of
// files in use.
#pragma once

class CRemovalContext;

// Fills the plan's OEMPaths from the maker's registry key.
void CollectOemPaths(CRemovalContext& context);
// Sets the driver directory, Windows directory and driver subfolder paths.
void PreparePaths(CRemovalContext& context);
void RemoveFiles(CRemovalContext& context);
void RemoveFileEverywhere(CRemovalContext& context, const char* fileName);
// 1 when at least one deletion had to be deferred.
int SearchAndDelete(CRemovalContext& context, const char* folder, const char* fileName, int depth,
                    int removeFolders);
