// The DLL's message dialog (template 101).
#pragma once

#include <windows.h>

// Runs the message dialog modally: `caption` as window caption, `message` in
// its text field. 1 for the OK button, 0 when it was closed otherwise.
INT_PTR ShowMessageDialog(HWND owner, const char* message, const char* caption);
