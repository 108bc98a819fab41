// What the front ends need to keep a backup of a removal pass: the run's
// facts for the manifest, the folder a backup goes to by default, and the
// space check made before the first removal.
#pragma once

#include "removal/backup/Backup.h"

#include <string>

class CRemovalContext;
class COSVersion;

// A short id of this run ("1a2b-3c4d"): the process and the moment it began.
std::string NewBackupRunId();
// The backup folder of a run: %ProgramData%\drvuninst\Backups\<UTC
// time>-<run id> (the Windows folder's drvuninst\Backups where the platform
// has no common application data folder).
std::string DefaultBackupFolder(const std::string& runId);
// The computer's name, and the machine's own architecture ("x64", "x86",
// "arm64"), as a manifest names them and a restore compares them.
std::string BackupMachineName();
std::string BackupMachineArchitecture();
// The manifest's facts of this run.
CBackupRunFacts CurrentBackupFacts(const COSVersion& platform, const std::string& runId, const nlohmann::json& plan);

// What the backup of the pass will take, summed before the first removal:
// every file of the drivers the plan removes (in every environment), every
// file the plan's Files list names where the files step finds it (the system
// folders, the spooler folders and their sub-folders), and an allowance for
// each other item of the plan (a key tree, a service, a printer's settings).
unsigned long long BackupSpaceNeeded(CRemovalContext& context);
// The allowance for an item whose size is not known before it is saved.
constexpr unsigned long long BACKUP_ITEM_ALLOWANCE = 64 * 1024;

// The bytes free to this account on the volume of folder (of the nearest
// folder above it that exists); false when the platform cannot tell.
bool BackupSpaceFree(const std::string& folder, unsigned long long& freeBytes);
