#include "RemoteDetails.h"

#include "TestWorld.h"

#include <commctrl.h>

#include <fstream>
#include <sstream>

namespace details {

namespace {

std::string Convert(const std::string& text, UINT from, UINT to)
{
    if (text.empty())
        return text;
    int wide = MultiByteToWideChar(from, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> w(wide);
    MultiByteToWideChar(from, 0, text.c_str(), -1, w.data(), wide);
    int narrow = WideCharToMultiByte(to, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> n(narrow);
    WideCharToMultiByte(to, 0, w.data(), -1, n.data(), narrow, nullptr, nullptr);
    return std::string(n.data());
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

std::string Ansi(const std::string& utf8)
{
    return Convert(utf8, CP_UTF8, CP_ACP);
}

std::string Utf8(const std::string& ansi)
{
    return Convert(ansi, CP_ACP, CP_UTF8);
}

void RightClickItem(HWND list, HANDLE process, int item)
{
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote)
        return;
    RECT r{};
    r.left = LVIR_LABEL;
    WriteProcessMemory(process, remote, &r, sizeof(r), nullptr);
    if (SendMessageA(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(remote))) {
        ReadProcessMemory(process, remote, &r, sizeof(r), nullptr);
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
        PostMessageA(list, WM_RBUTTONUP, 0, at);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
}

HWND FindPopupMenu(DWORD pid)
{
    for (HWND w : e2e::TopWindows(pid))
        if (e2e::ClassOf(w) == "#32768")
            return w;
    return nullptr;
}

void ChooseLastMenuItem(HWND menuWindow)
{
    PostMessageA(menuWindow, WM_KEYDOWN, VK_UP, 0);
    PostMessageA(menuWindow, WM_KEYUP, VK_UP, 0xC0000001);
    PostMessageA(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(menuWindow, WM_KEYUP, VK_RETURN, 0xC0000001);
}

HWND FindDialogWith(DWORD pid, int controlId)
{
    for (HWND w : e2e::TopWindows(pid))
        if (e2e::ClassOf(w) == "#32770" && GetDlgItem(w, controlId))
            return w;
    return nullptr;
}

int ColumnCount(HWND list)
{
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

Rows ReadRows(const e2e::RemoteList& list, int columns)
{
    Rows rows;
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < (columns > 0 ? columns : 1); ++c)
            row.push_back(list.Text(i, c));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> ReadHeaders(const e2e::RemoteList& list, int columns)
{
    std::vector<std::string> headers;
    for (int c = 0; c < columns; ++c)
        headers.push_back(list.ColumnText(c));
    return headers;
}

HANDLE ControlFont(HWND control)
{
    DWORD_PTR font = 0;
    SendMessageTimeoutA(control, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, 5000, &font);
    return reinterpret_cast<HANDLE>(font);
}

UnmdumpRun RunUnmdump(const std::string& arguments)
{
    static int n = 0;
    const std::string folder = testworld::TestWorld::TempDirectory();
    const std::string outPath = folder + "details-unmdump-out" + std::to_string(++n) + ".txt";
    const std::string errPath = folder + "details-unmdump-err" + std::to_string(n) + ".txt";
    const std::string exe = testworld::TestWorld::ProgramDirectory() + "unmdump.exe";

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + exe + "\" " + arguments;
    UnmdumpRun run;
    if (CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    const std::string text = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    DeleteFileA(outPath.c_str());
    DeleteFileA(errPath.c_str());
    run.out = Json::parse(text, nullptr, false);
    if (run.out.is_discarded())
        run.out = Json();
    return run;
}

std::vector<std::string> ExpectedColumns(int category, const std::string& entry, int columns)
{
    // field(n): the text between the (n-1)-th and the n-th comma; rest(n):
    // everything after the n-th comma.
    auto field = [&](int n) -> std::string {
        std::size_t start = 0;
        for (int i = 1; i < n; ++i) {
            std::size_t comma = entry.find(',', start);
            // Too few commas give an empty text, the same as an empty field: "HKCU,key,,1" has
            // field(3) empty and rest(3) "1".
            if (comma == std::string::npos)
                return "";
            start = comma + 1;
        }
        std::size_t end = entry.find(',', start);
        return entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    auto rest = [&](int n) -> std::string {
        std::size_t start = 0;
        for (int i = 0; i < n; ++i) {
            std::size_t comma = entry.find(',', start);
            if (comma == std::string::npos)
                return "";
            start = comma + 1;
        }
        return entry.substr(start);
    };
    std::vector<std::string> out;
    switch (category) {
    case 1:
        out = {field(1), field(2), field(3)};
        break;
    case 2:
        out = {field(1), field(2)};
        break;
    case 5:
    case 11:
        // The second column keeps later commas: "ORV660HK.DLL,Bye,Now" gives "ORV660HK.DLL" and
        // "Bye,Now".
        out = {field(1), rest(1)};
        break;
    case 7:
        out = {field(1), field(2), field(3), rest(3)};
        break;
    case 10:
        out = {field(1), field(2), rest(2)};
        break;
    default:
        out = {entry};
        break;
    }
    // Pads with empty texts or cuts, so the row has exactly as many cells as the list has columns.
    out.resize(columns);
    return out;
}

Rows ExpectedRows(int category, const Json& entries, int columns)
{
    Rows rows;
    if (!entries.is_array() || entries.empty()) {
        // An empty or absent list still gives one row; columns must be at least 1 for row[0] to
        // exist.
        std::vector<std::string> row(columns);
        row[0] = "(empty)";
        rows.push_back(row);
        return rows;
    }
    for (const Json& entry : entries)
        rows.push_back(ExpectedColumns(category, Ansi(entry.get<std::string>()), columns));
    return rows;
}

} // namespace details
