// Placement of the message dialog.
#pragma once

#include <windows.h>

// Moves `window` (size unchanged, no repaint) near the centre of the screen:
// vertically centred, horizontally centred to the nearest multiple of 8, and
// never to a negative position.
void CenterOnScreen(HWND window);
