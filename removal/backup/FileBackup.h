// The backup and restore of files and folders: the files step's files and
// folders, shortcuts and groups, OEM INF and PNF files, driver-data folders
// (kinds "file", "folder", "shortcut", "group", "oem-inf", "driver-data").
// A file keeps its bytes, attributes, times and security; a folder its
// attributes and security. A file whose deletion is deferred is copied
// before it is scheduled, and a restored file is taken off the deletions
// that wait for the next start.
#pragma once

#include "removal/backup/Backup.h"

#include <string>

class CRemovalContext;

// Saves the file at path under kind, just before it is deleted or scheduled
// for deletion. True when saved, when the file is not there, or when no
// backup is kept.
bool SaveFile(CRemovalContext& context, const char* path, const char* kind);
// Saves the folder at path (attributes and security) under kind, just before
// it is removed. True when saved, when it is not there or no backup is kept.
bool SaveFolder(CRemovalContext& context, const char* path, const char* kind);

// Saves the folder of a program group of the common start menu (identity:
// the group's name) before the group is deleted.
bool SaveProgramGroup(CRemovalContext& context, const std::string& group);

// Takes the file off every list of deletions at the next start: the pending
// renames (PendingFileRenameOperations), WININIT.INI's [rename] section and
// zwininit.ini's beside the program. True when it was on one of them.
bool TakeOffPendingDeletions(const std::wstring& path);
// Whether the file is on one of those lists.
bool IsPendingDeletion(const std::wstring& path);

// The restorer of all the kinds above: a file or a folder, by its fields.
CRestoreResult RestoreFileItem(CRestoreRequest& request);
