// Removing Start menu shortcuts and program groups.
#pragma once

class CRemovalContext;

void RemoveShortcuts(CRemovalContext& context);

// The outcome of the Program Manager command or of the folder removal.
int DeleteProgramGroup(const char* group);
// 1 when both Program Manager commands were accepted (Win32s).
int DeleteProgramItem(const char* group, const char* item);
// 1 when the Program Manager accepted the command.
int SendProgramManagerCommand(const char* command);
