// Locating and starting the companion masking program with its removal switch.
#pragma once

#include <windows.h>

class CRemoveDlg;

// 1 and the view's companion path set when the file is in one of the
// companion program locations, else 0.
int LocateCompanionProgram(CRemoveDlg& view, const char* fileName);

// The handle of the new process, or nullptr.
HANDLE StartCompanionProgram(const char* path);
