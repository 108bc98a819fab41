// The one message-box call of the program.
#include "env/ResText.h"

#include <cstring>

int ShowMessage(HWND, const char* text, const char* caption, UINT type)
{
    // Arabic and Hebrew interfaces read right to left; case counts.
    if (std::strcmp(FontSettings.language, "ARA") == 0 || std::strcmp(FontSettings.language, "HEB") == 0)
        type |= MB_RTLREADING;
    // The box has no owner window.
    return MessageBoxA(nullptr, text, caption, type);
}
