// Finding uninstall scripts on disk. Scripts are registered nowhere: driver
// packages leave "RDSCRIPT.unm" in fixed folders, which are searched by name.
#pragma once

#include "scripts/TextUtil.h"

// The file name every driver package gives its uninstall script.
extern const char* const SCRIPT_FILE_NAME; // "RDSCRIPT.unm"

// Appends the full path of every file named fileName in the folder named by
// the drive and directory of folderPath (a path without a trailing backslash
// names its parent folder). Changes the current directory, and leaves it at
// the program's own folder afterwards.
void FindScripts(TextList& target, const char* folderPath, const char* fileName);

// The search of the loading sequence: "RDSCRIPT.unm" in the printer driver
// directory, its sub-folder "3", the program's own folder and the system
// directory, into found; then sorted without regard to case and cleared of
// duplicates. Raises CFileSpecException when a folder cannot be determined.
void FindUninstallScripts(TextList& found);
