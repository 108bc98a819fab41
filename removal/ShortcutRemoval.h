// Removing Start menu shortcuts and program groups.
#pragma once

#include <windows.h>

class COSVersion;
class CRemovalContext;

void RemoveShortcuts(CRemovalContext& context);

// The outcome of the Program Manager command (before major version 6) or of
// the removal of the empty group folder under the all users' Programs folder
// (from 6 on); 0 also when the version is unknown. error receives the Win32
// error of a failed folder removal (0 for a refused command).
int DeleteProgramGroup(const COSVersion& platform, const char* group, DWORD* error = nullptr);
// 1 when both Program Manager commands were accepted (Win32s).
int DeleteProgramItem(const char* group, const char* item);
// 1 when the Program Manager accepted the command.
int SendProgramManagerCommand(const char* command);
