// Helpers shared by the ui tests.
#pragma once

#include <windows.h>

#include <string>

// A UTF-8 text in the process's ANSI code page (the code page of LoadStringA).
std::string Ansi(const char* utf8);

// Dispatches the messages that are waiting, for about the given time.
void PumpMessages(DWORD milliseconds = 0);

// A hidden top-level window that owns the views under test.
HWND CreateHostWindow(int x = 100, int y = 100, int width = 500, int height = 400,
                      DWORD style = WS_POPUP);

// The text of a list-view item's column.
std::string ListItemText(HWND list, int item, int column);
