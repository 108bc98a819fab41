// Locating and starting the companion masking program with its removal switch,
// and waiting for it before anything of the plan is removed.
#pragma once

#include <windows.h>

class CRemovalContext;

// 1 and the context's companion path set when the file is in one of the
// companion program locations, else 0.
int LocateCompanionProgram(CRemovalContext& context, const char* fileName);
// The handle of the new process, or nullptr.
HANDLE StartCompanionProgram(const char* path);
// One look at the companion program (STEP_COMPANION of a pass): starts it when the
// plan removes it, and answers 1 while it is still running.
int WaitForCompanion(CRemovalContext& context);
