// Companion programs are told to close by window class. The message is sent,
// not posted, so each program has handled it before the next one is asked.
#include "inventory/CompanionWindows.h"

namespace {

struct CompanionWindow {
    const char* className;
    LPARAM lParam;
};

// The order matters: the masking program and the port status program go last.
constexpr CompanionWindow kCompanionWindows[] = {
    {"SdStatusWindowClass02", 0},
    {"QRVStatusClass02", 0},
    {"QRVInstallClass02", 0},
    {"ZbridgeWClass02", 0},
    {"STATWNDClass", 0},
    {"ZMsgPopClass02", 0},
    {"VEILORDLGCLASS02", 0},
    {"ZPSD02", 1},
};

} // namespace

int CloseCompanionWindow(const char* className, WPARAM wParam, LPARAM lParam)
{
    HWND window = FindWindowA(className, nullptr);
    if (!window)
        return 0;
    return SendMessageA(window, WM_CLOSE, wParam, lParam) == 0 ? 1 : 0;
}

int CloseCompanionPrograms()
{
    for (const CompanionWindow& companion : kCompanionWindows)
        CloseCompanionWindow(companion.className, 0, companion.lParam);

    // Programs of the family that have no known window class listen for this.
    UINT shutdown = RegisterWindowMessageA("RDShutdown02");
    if (shutdown)
        PostMessageA(HWND_BROADCAST, shutdown, 0, 0);
    return 1;
}
