/*
 * Lets the ui tests convert text, run the message queue, make a host window and read list-view
 * cells, all through the ANSI window functions.
 */
#include "UiTestSupport.h"

#include <commctrl.h>

#include <vector>

std::string Ansi(const char* utf8)
{
    // The length -1 makes both conversions count the terminating NUL, so each buffer holds a whole
    // C string.
    int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::vector<wchar_t> w(wide);
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), wide);
    int narrow = WideCharToMultiByte(CP_ACP, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> n(narrow);
    WideCharToMultiByte(CP_ACP, 0, w.data(), -1, n.data(), narrow, nullptr, nullptr);
    return std::string(n.data());
}

void PumpMessages(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    // The queue is emptied at least once, even for 0 ms; the unsigned subtraction stays right when
    // the tick count wraps.
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (milliseconds)
            Sleep(5);
    } while (GetTickCount() - start < milliseconds);
}

HWND CreateHostWindow(int x, int y, int width, int height, DWORD style)
{
    return CreateWindowExA(0, "STATIC", "host", style, x, y, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

std::string ListItemText(HWND list, int item, int column)
{
    char buffer[512] = {};
    LVITEMA lv{};
    lv.iSubItem = column;
    lv.pszText = buffer;
    lv.cchTextMax = sizeof(buffer);
    // A text longer than 511 bytes comes back cut to fit the buffer.
    SendMessageA(list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lv));
    return buffer;
}
