// Private messages of the main window.
#pragma once

#include <windows.h>

constexpr UINT UM_ENABLE_UNINSTALL = WM_USER + 103; // 1127
constexpr UINT UM_START_REMOVAL = WM_USER + 104;    // 1128
constexpr UINT UM_REMOVAL_DONE = WM_USER + 105;     // 1129
