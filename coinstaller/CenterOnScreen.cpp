#include "coinstaller/CenterOnScreen.h"

void CenterOnScreen(HWND window)
{
    RECT frame;
    if (!GetWindowRect(window, &frame))
        return;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    if (y < 0)
        y = 0;
    // Adding 4 before clearing the three low bits rounds to the nearest 8.
    const int centred = (GetSystemMetrics(SM_CXSCREEN) - width) / 2 + 4;
    const int x = centred < 0 ? 0 : (centred & ~7);

    MoveWindow(window, x, y, width, height, FALSE);
}
