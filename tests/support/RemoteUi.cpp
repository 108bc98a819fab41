#include "RemoteUi.h"

#include "Process.h"

#include <commctrl.h>

#include <cstring>

namespace drive {

Program::~Program()
{
    if (process) {
        if (Running()) {
            // Termination only begins here; the wait gives the process up to five seconds to be
            // gone before its handle is closed.
            TerminateProcess(process, 99);
            WaitForSingleObject(process, 5000);
        }
        CloseHandle(process);
    }
}

bool Program::Start(const std::string& exePath, const std::string& arguments)
{
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    // The process-creation call takes a writable command line, so the text is copied into a buffer
    // with its own terminating zero.
    std::vector<char> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!testworld::StartProcess(exePath.c_str(), buffer.data(), FALSE, 0, si, pi))
        return false;
    CloseHandle(pi.hThread);
    process = pi.hProcess;
    pid = pi.dwProcessId;
    return true;
}

// Also false when no process was started; exitCode is written only on success.
bool Program::WaitExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (!process || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (exitCode)
        GetExitCodeProcess(process, exitCode);
    return true;
}

bool Program::Running() const
{
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

std::string WindowText(HWND window)
{
    // WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
    // process. A hung window or a time-out leaves the zeroed buffer, hence "", and longer texts
    // are cut to 1023 bytes.
    char buffer[1024] = {};
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

std::string ClassOf(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

DWORD ProcessOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

std::vector<HWND> TopWindows(DWORD pid)
{
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            Search* s = reinterpret_cast<Search*>(param);
            if (ProcessOf(window) == s->pid && IsWindowVisible(window))
                s->found.push_back(window);
            // TRUE keeps the enumeration going, so that a process with several windows has them
            // all collected.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    return children;
}

bool IsMessageBox(HWND window)
{
    if (ClassOf(window) != "#32770")
        return false;
    bool hasButton = false;
    bool hasText = false;
    for (HWND c : Children(window)) {
        std::string cls = ClassOf(c);
        if (cls == "Button")
            hasButton = true;
        else if (cls == "Static") {
            // The icon is a Static too but has no text, so a dialog with only an icon and a button
            // does not count.
            if (!WindowText(c).empty())
                hasText = true;
        } else {
            return false; // a progress bar, a list, a child view: not a message box
        }
    }
    return hasButton && hasText;
}

} // namespace

HWND FindMessageBox(DWORD pid)
{
    for (HWND window : TopWindows(pid))
        if (IsMessageBox(window))
            return window;
    return nullptr;
}

std::string MessageBoxText(HWND box)
{
    for (HWND c : Children(box)) {
        if (ClassOf(c) == "Static") {
            std::string text = WindowText(c);
            if (!text.empty())
                return text;
        }
    }
    return "";
}

HWND FindView(HWND parent, int controlId)
{
    // GetDlgItem looks at direct children only, so each child dialog has to be asked for itself.
    for (HWND c : Children(parent))
        if (ClassOf(c) == "#32770" && GetDlgItem(c, controlId))
            return c;
    return nullptr;
}

HWND FindDialogWith(DWORD pid, int controlId)
{
    for (HWND w : TopWindows(pid))
        if (ClassOf(w) == "#32770" && GetDlgItem(w, controlId))
            return w;
    return nullptr;
}

HWND FindPopupMenu(DWORD pid)
{
    for (HWND w : TopWindows(pid))
        if (ClassOf(w) == "#32768")
            return w;
    return nullptr;
}

void ChooseLastMenuItem(HWND menuWindow)
{
    // With nothing selected, Up wraps round to the last item. The key-up values carry repeat count
    // 1 and the two high bits that mark a key being released.
    PostMessageA(menuWindow, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(menuWindow, WM_KEYUP, VK_UP, 0xC0000001);
    PostMessageA(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(menuWindow, WM_KEYUP, VK_RETURN, 0xC0000001);
}

HANDLE ControlFont(HWND control)
{
    DWORD_PTR font = 0;
    // The answer stays 0 on a time-out, and is also 0 for a control that uses the system font.
    SendMessageTimeoutA(control, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 5000, &font);
    return reinterpret_cast<HANDLE>(font);
}

void Click(HWND button)
{
    // Posted, since a sent click would return only after the handler had finished, and a handler
    // that opens a modal box would block the caller until that box was answered.
    PostMessageA(button, BM_CLICK, 0, 0);
}

bool Enabled(HWND parent, int id)
{
    HWND item = GetDlgItem(parent, id);
    return item && IsWindowEnabled(item);
}

bool Visible(HWND window)
{
    return window && IsWindowVisible(window);
}

// --- RemoteList ----------------------------------------------------------------

namespace {
constexpr SIZE_T kPage = 4096;
// A record has to fit in these 512 bytes. The text then takes bytes 512 to 1535, well inside the
// page.
constexpr SIZE_T kTextOffset = 512; // the item record first, the text after it
constexpr int kTextSize = 1024;
} // namespace

// The process handle is borrowed: it needs rights to the target's memory and must stay open as
// long as this object. If the allocation fails, remote stays null and the calls that need the page
// return "" or do nothing.
RemoteList::RemoteList(HWND list, HANDLE process) : list(list), process(process)
{
    remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteList::~RemoteList()
{
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
}

int RemoteList::Count() const
{
    return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

// Sends a message whose record (written first into the page) points at the
// text buffer after it, and reads the text back; "" when the list refuses
// (only messages that answer 0 for a failure check the answer).
template <typename Record>
std::string RemoteList::AskText(Record record, UINT message, WPARAM wParam, bool checkAnswer) const
{
    if (!remote)
        return "";
    // This is an address in the target, not to be followed here. The record is copied byte for
    // byte, so both processes must have the same pointer size.
    record.pszText = remote + kTextOffset;
    record.cchTextMax = kTextSize;
    char empty = '\0';
    // Ends the buffer at its first byte, so a request that writes nothing reads back as "" and not
    // as the previous answer.
    WriteProcessMemory(process, remote + kTextOffset, &empty, 1, nullptr);
    WriteProcessMemory(process, remote, &record, sizeof(record), nullptr);
    // The send stands first in the condition so that it happens whatever checkAnswer says.
    if (!SendMessageA(list, message, wParam, reinterpret_cast<LPARAM>(remote)) && checkAnswer)
        return "";
    char text[kTextSize] = {};
    ReadProcessMemory(process, remote + kTextOffset, text, sizeof(text) - 1, nullptr);
    return text;
}

std::string RemoteList::Text(int item, int column) const
{
    LVITEMA lv{};
    lv.iSubItem = column;
    // The answer is the text length, where 0 can simply mean an empty cell, so it is not checked.
    return AskText(lv, LVM_GETITEMTEXTA, item, false);
}

std::string RemoteList::ColumnText(int column) const
{
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT;
    return AskText(col, LVM_GETCOLUMNA, column, true);
}

void RemoteList::SetSelected(int item, bool selected) const
{
    if (!remote)
        return;
    LVITEMA lv{};
    // The mask limits the change to these two bits; deselecting therefore takes the focus from the
    // item as well.
    lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    lv.state = selected ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
    WriteProcessMemory(process, remote, &lv, sizeof(lv), nullptr);
    SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(remote));
}

void RemoteList::ClickItem(int item) const
{
    PostClick(item, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON);
}

void RemoteList::RightClickItem(int item) const
{
    PostClick(item, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON);
}

void RemoteList::PostClick(int item, UINT down, UINT up, WPARAM keys) const
{
    if (!remote)
        return;
    RECT r{};
    // On input, left names the part of the item wanted; the list then overwrites the whole
    // rectangle with that part's client coordinates.
    r.left = LVIR_LABEL;
    WriteProcessMemory(process, remote, &r, sizeof(r), nullptr);
    if (!SendMessageA(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(remote)))
        return;
    ReadProcessMemory(process, remote, &r, sizeof(r), nullptr);
    // A label from 10 to 110 across and 20 to 36 down is clicked at (60, 28).
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Both are posted, so a list that waits for the release while handling the press finds it in
    // its queue.
    PostMessageA(list, down, keys, at);
    PostMessageA(list, up, 0, at);
}

int RemoteList::SelectedCount() const
{
    return static_cast<int>(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0));
}

// The comparison is exact, case included, and the first of several equal names wins.
int RemoteList::Find(const std::string& name) const
{
    int n = Count();
    for (int i = 0; i < n; ++i)
        if (Text(i, 0) == name)
            return i;
    return -1;
}

int ColumnCount(HWND list)
{
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

TextRows ReadRows(const RemoteList& list, int columns)
{
    TextRows rows;
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> row;
        // At least one column is read, so a list without a header, for which ColumnCount gives 0,
        // still yields its item names.
        for (int c = 0; c < (columns > 0 ? columns : 1); ++c)
            row.push_back(list.Text(i, c));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ReadHeaders(const RemoteList& list, int columns)
{
    std::vector<std::string> headers;
    for (int c = 0; c < columns; ++c)
        headers.push_back(list.ColumnText(c));
    return headers;
}

int ProcessesNamed(const char* exeName)
{
    std::vector<DWORD> ids;
    return testworld::ProcessIdsNamed(exeName, ids) ? static_cast<int>(ids.size()) : -1;
}

} // namespace drive
