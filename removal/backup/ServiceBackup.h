// The backup and restore of services (kind "service"): the configuration the
// service manager gives, the description, the dependencies as the service's
// key holds them (DependOnService, DependOnGroup: the manager's answer may
// leave them out), and the whole service key.
#pragma once

#include "removal/backup/Backup.h"

#include <windows.h>

#include <string>

class CRemovalContext;

// Saves the service the removal is about to delete, through its open handle.
// True when saved or when no backup is kept.
bool SaveService(CRemovalContext& context, SC_HANDLE service, const std::string& name);

CRestoreResult RestoreService(CRestoreRequest& request);
