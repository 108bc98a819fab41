/*
 * Finds, reads and answers the message boxes of the current process from a polling thread. Each
 * pass of Run enumerates the visible boxes, records the text of those not yet handled, asks the
 * answer callback for a button id and presses it. The list of seen texts is shared with callers
 * under a mutex, while the list of handled windows belongs to the watcher thread alone. Destroying
 * the watcher stops the loop and waits for the thread.
 */
#include "tests/support/MessageBoxWatcher.h"

#include <algorithm>

std::string Ansi(const char* utf8)
{
    int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &w[0], wide);
    int narrow = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(narrow), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &s[0], narrow, nullptr, nullptr);
    // The length -1 made both conversions count the terminating null, so it is cut off here to let
    // the result compare equal to plain strings.
    s.resize(s.size() ? s.size() - 1 : 0);
    return s;
}

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;

std::string WindowText(HWND window)
{
    char buffer[2048] = {};
    DWORD_PTR result = 0;
    // The timeout keeps a box whose thread is stuck from blocking the caller; the zeroed buffer
    // then yields an empty text.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 2000, &result);
    return buffer;
}

bool IsMessageBox(HWND window)
{
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // #32770 is the class of every standard dialog, so the process and the text control are
    // checked as well.
    if (std::string(className) != "#32770" || !IsWindowVisible(window))
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() && GetDlgItem(window, kMessageBoxTextId) != nullptr;
}

std::vector<HWND> MessageBoxes()
{
    std::vector<HWND> boxes;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            if (IsMessageBox(window))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

} // namespace

std::string MessageBoxText(HWND box)
{
    return WindowText(GetDlgItem(box, kMessageBoxTextId));
}

int CountMessageBoxes(const std::string& text)
{
    int count = 0;
    for (HWND box : MessageBoxes())
        if (MessageBoxText(box) == text)
            ++count;
    return count;
}

// The thread is the last member declared, so all state that Run uses exists before it starts.
CMessageBoxWatcher::CMessageBoxWatcher(Answer answer)
    : answer(std::move(answer)), thread([this] { Run(); })
{
}

CMessageBoxWatcher::~CMessageBoxWatcher()
{
    stop = true;
    thread.join();
}

std::vector<std::string> CMessageBoxWatcher::Seen()
{
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

CMessageBoxWatcher::Answer CMessageBoxWatcher::ByText(std::vector<Rule> rules)
{
    return [rules](HWND, const std::string& text) {
        for (const Rule& rule : rules)
            if (rule.text == text)
                return rule.button;
        return IDOK;
    };
}

void CMessageBoxWatcher::Run()
{
    while (!stop) {
        for (HWND box : MessageBoxes()) {
            if (std::find(handled.begin(), handled.end(), box) != handled.end())
                continue;
            // Marked before answering, so a box that is still open on the next pass is not
            // answered twice.
            handled.push_back(box);
            std::string text = MessageBoxText(box);
            {
                // Held only for the push, so Seen never waits for the answer callback.
                std::lock_guard<std::mutex> guard(lock);
                seen.push_back(text);
            }
            int button = answer(box, text);
            HWND control = GetDlgItem(box, button);
            DWORD_PTR result = 0;
            if (control)
                SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
            else
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        }
        // Forget boxes that are gone, so that a reused handle is seen again.
        handled.erase(std::remove_if(handled.begin(), handled.end(),
                                     [](HWND box) { return !IsWindow(box); }),
                      handled.end());
        Sleep(20);
    }
}
