// The backup and restore of INI lines (kind "ini"): the file, the section,
// the key, the exact line, the place it was cut from (its line number in the
// text as it was at that cut) and the file's encoding; for WIN.INI and
// SYSTEM.INI also the value the profile functions gave, which Windows NT may
// keep in the registry instead of the file.
#pragma once

#include "removal/IniFileText.h"
#include "removal/backup/Backup.h"

#include <string>

class CRemovalContext;

// Saves the line of key in section of the file, as the text is now, just
// before it is cut: file is the text read for the cut (nullptr: read here).
// profileFile is "win.ini" or "system.ini" when the profile functions also
// delete the key. True when saved, when there is no line to cut, or when no
// backup is kept.
bool SaveIniLine(CRemovalContext& context, const std::string& entry, const std::string& path,
                 const std::string& section, const std::string& key, const CIniFileText* file,
                 const char* profileFile);

CRestoreResult RestoreIniLine(CRestoreRequest& request);
