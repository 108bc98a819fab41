// Driving drvuninst.exe's details view and about box from another process,
// and running unmdump.exe for what it says about the same selection.
#pragma once

#include "RemoteUi.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace details {

using Json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// UTF-8 to the process's ANSI code page (932 in the tests) and back.
std::string Ansi(const std::string& utf8);
std::string Utf8(const std::string& ansi);

// Right-clicks the middle of a list item's label.
void RightClickItem(HWND list, HANDLE process, int item);

// The visible pop-up menu window of a process, or nullptr.
HWND FindPopupMenu(DWORD pid);
// Chooses the last item of an open pop-up menu with the keyboard (Up, Enter).
void ChooseLastMenuItem(HWND menuWindow);

// A visible top-level window of the process that holds the control id.
HWND FindDialogWith(DWORD pid, int controlId);

// The number of columns of a report list (its header's item count).
int ColumnCount(HWND list);
// Every row of a list: columns texts of each item.
Rows ReadRows(const e2e::RemoteList& list, int columns);
std::vector<std::string> ReadHeaders(const e2e::RemoteList& list, int columns);

// The font handle a control draws with (a number only: it is the target's).
HANDLE ControlFont(HWND control);

// unmdump.exe of the build folder, run with the arguments; its exit code and
// its standard output parsed as JSON (null when it is none).
struct UnmdumpRun {
    DWORD exitCode = 0xFFFFFFFF;
    Json out;
    std::string err;
};
UnmdumpRun RunUnmdump(const std::string& arguments);

// The column texts of an entry as the view splits it for a category, written
// here from the table of the view's categories, independently of the view.
std::vector<std::string> ExpectedColumns(int category, const std::string& entry, int columns);

// The rows the view should show for a list of entries (UTF-8 from unmdump).
Rows ExpectedRows(int category, const Json& entries, int columns);

} // namespace details
