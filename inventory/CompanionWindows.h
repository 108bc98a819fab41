// Asking the other running programs of the printer software family to close,
// each found by the class of its top-level window.
#pragma once

#include <windows.h>

// Sends WM_CLOSE to every known companion window, then broadcasts the
// registered message "RDShutdown02". Always 1.
int CloseCompanionPrograms();

// Sends WM_CLOSE with the given parameters to the first top-level window of
// that class. 1 when a window was found and its handler returned 0, else 0.
int CloseCompanionWindow(const char* className, WPARAM wParam, LPARAM lParam);
