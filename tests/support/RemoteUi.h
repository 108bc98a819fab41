// Driving another process's windows as a user would: find its windows, read
// their texts, select list items through memory in the target, press buttons.
#pragma once

#include "resources/resource.h"

#include <windows.h>

#include <string>
#include <vector>

namespace drive {

// The program's main window class; the controls the tests drive and the
// texts they wait for are named in resources/resource.h.
constexpr char kMainClass[] = "QRVUninstallWindowClass02";

// A program started for a test; ended (by its own handle) if still running
// when the object goes.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    bool Start(const std::string& exePath, const std::string& arguments = "");
    // Waits for the end of the process; false on time-out.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode);
    bool Running() const;

    HANDLE process = nullptr;
    DWORD pid = 0;
};

std::string WindowText(HWND window);
std::string ClassOf(HWND window);
DWORD ProcessOf(HWND window);

// Visible top-level windows of a process.
std::vector<HWND> TopWindows(DWORD pid);

// A message box of the process (a visible top-level dialog whose controls are
// only buttons, a text and an icon), or nullptr.
HWND FindMessageBox(DWORD pid);
// The text the message box shows.
std::string MessageBoxText(HWND box);

// The first child dialog (a view) of a window holding the control id.
HWND FindView(HWND parent, int controlId);

// A visible top-level window of the process that holds the control id.
HWND FindDialogWith(DWORD pid, int controlId);

// The visible pop-up menu window of a process, or nullptr.
HWND FindPopupMenu(DWORD pid);
// Chooses the last item of an open pop-up menu with the keyboard (Up, Enter).
void ChooseLastMenuItem(HWND menuWindow);

// The font handle a control draws with (a number only: it is the target's).
HANDLE ControlFont(HWND control);

// Presses a button without waiting for what the press starts.
void Click(HWND button);
bool Enabled(HWND parent, int id);
bool Visible(HWND window);

// A list view of another process, read and changed through a buffer placed
// in that process.
class RemoteList {
public:
    RemoteList(HWND list, HANDLE process);
    ~RemoteList();
    RemoteList(const RemoteList&) = delete;
    RemoteList& operator=(const RemoteList&) = delete;

    int Count() const;
    std::string Text(int item, int column) const;
    std::string ColumnText(int column) const;
    void SetSelected(int item, bool selected) const;
    // Clicks the middle of the item's label with the left or the right mouse button.
    void ClickItem(int item) const;
    void RightClickItem(int item) const;
    int SelectedCount() const;
    // Index of the item whose first column is the text, or -1.
    int Find(const std::string& name) const;

private:
    void PostClick(int item, UINT down, UINT up, WPARAM keys) const;
    template <typename Record>
    std::string AskText(Record record, UINT message, WPARAM wParam, bool checkAnswer) const;

    HWND list;
    HANDLE process;
    char* remote = nullptr; // one page in the target
};

// The number of columns of a report list (its header's item count).
int ColumnCount(HWND list);
// Every row of a list (the texts of the first columns of each item), and the
// column headers.
using TextRows = std::vector<std::vector<std::string>>;
TextRows ReadRows(const RemoteList& list, int columns);
std::vector<std::string> ReadHeaders(const RemoteList& list, int columns);

// How many processes of this machine run the program of that file name
// ("VEILOR32.EXE"; case does not count).
int ProcessesNamed(const char* exeName);

// Polls a condition every 20 ms until it holds or the time is up.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

} // namespace drive
