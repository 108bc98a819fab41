// The backup and restore of start-up entries (kind "load-run"): a value of
// the Run key in the registry view it was in, with its type and bytes; or
// the word of the "Load" line of WIN.INI with its place in the line.
#pragma once

#include "removal/backup/Backup.h"

#include <windows.h>

#include <string>

class CRemovalContext;

// Saves the Run value name of runKey (below HKLM, in the view) just before
// it is deleted. True when saved, when it is not there, or no backup is kept.
bool SaveRunValue(CRemovalContext& context, const std::string& item, const std::string& runKey, REGSAM view,
                  const char* name);
// Saves the word of the Load line at pos just before it is cut from line.
bool SaveLoadWord(CRemovalContext& context, const std::string& item, const std::string& line, std::size_t pos,
                  const char* word);

CRestoreResult RestoreStartupEntry(CRestoreRequest& request);
