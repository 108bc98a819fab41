#include "ProgramRun.h"
#include "ReportSchema.h"

#include "ExpectedTexts.h"
#include "Process.h"
#include "TestWorld.h"
#include "UnmdumpRun.h"

#include <algorithm>

namespace drive {

namespace {

// Converts by way of UTF-16, since Windows has no direct conversion between two code pages. Input
// that cannot be converted gives an empty string.
std::string Convert(const std::string& text, UINT from, UINT to)
{
    if (text.empty())
        return text;
    const int wide = MultiByteToWideChar(from, 0, text.c_str(), -1, nullptr, 0);
    if (wide <= 0)
        return "";
    std::vector<wchar_t> w(static_cast<size_t>(wide));
    MultiByteToWideChar(from, 0, text.c_str(), -1, w.data(), wide);
    const int narrow = WideCharToMultiByte(to, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
    // At least one zeroed byte is allocated, so a failed second conversion still leaves a
    // terminated, empty string to return.
    std::vector<char> n(static_cast<size_t>(narrow > 0 ? narrow : 1));
    WideCharToMultiByte(to, 0, w.data(), -1, n.data(), narrow, nullptr, nullptr);
    return std::string(n.data());
}

// Without a separator the whole path is the name; "C:\a\b.exe" has its last one at index 4 and
// gives "b.exe".
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

std::string Text(int id)
{
    return testworld::ExpectedText(id);
}

// Fills only the first %s: "Remove %s?" with "A" becomes "Remove A?". A text without a placeholder
// is returned unchanged, and a %s inside the insert is not expanded again.
std::string Text(int id, const std::string& insert)
{
    std::string text = testworld::ExpectedText(id);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, insert);
    return text;
}

std::string BinFolder()
{
    return testworld::TestWorld::ProgramDirectory();
}

std::string FaultFolder()
{
    return BinFolder() + "faultspool\\";
}

// --- ProgramCopy -----------------------------------------------------------------

ProgramCopy::~ProgramCopy()
{
    Clear();
}

// Copies the programs and one library into the folder. With a world, the copying goes through it
// and nothing is entered in owned, so Clear leaves those files alone. Without one, this object
// deletes them itself. On failure the reason is left in error.
bool ProgramCopy::Place(const std::string& where, const std::vector<std::string>& programs,
                        testworld::TestWorld* world, Library library)
{
    folder = where;
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // Either library ends up under the same target name next to the programs; only the source
    // differs.
    const std::string dll = library == Library::Fault ? "faultspool\\SPOOLOPS.dll" : "SPOOLOPS.dll";
    std::vector<std::pair<std::string, std::string>> copies; // source below bin, target name
    for (const std::string& name : programs)
        copies.emplace_back(name, name);
    copies.emplace_back(dll, "SPOOLOPS.dll");
    if (world) {
        for (const auto& copy : copies)
            if (!world->CopyFileTo(copy.first, folder + copy.second)) {
                error = "cannot copy " + copy.first + (world->Errors().empty() ? "" : ": " + world->Errors().front());
                return false;
            }
        return true;
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const auto& copy : copies) {
        const std::string target = folder + copy.second;
        if (!CopyFileA((BinFolder() + copy.first).c_str(), target.c_str(), FALSE)) {
            error = "cannot copy " + copy.first + ": " + std::to_string(GetLastError());
            return false;
        }
        // Recorded right after each copy, so that when a later one fails, Clear still deletes
        // those already made.
        owned.push_back(target);
    }
    return true;
}

void ProgramCopy::Clear()
{
    if (owned.empty())
        return;
    for (const std::string& path : owned)
        DeleteFileA(path.c_str());
    // Files named in extra were not copied by Place but lie in the same folder; they must go
    // first, because RemoveDirectoryA only removes an empty folder.
    for (const std::string& name : extra)
        DeleteFileA((folder + name).c_str());
    RemoveDirectoryA(folder.c_str());
    owned.clear();
}

// --- ProgramRun ------------------------------------------------------------------

std::string ProgramRun::Launch(const std::string& exePath, const std::string& arguments)
{
    if (!Start(exePath, arguments))
        return "CreateProcess failed: " + std::to_string(GetLastError());
    return "";
}

// The version setting is made under the bare file name and before the start, so that it is in
// place when the process begins.
std::string ProgramRun::Launch(const std::string& exePath, const std::string& arguments,
                               testworld::TestWorld& world, const std::string& wineVersion)
{
    if (!world.SetWineVersion(FileNameOf(exePath), wineVersion))
        return "the version setting " + wineVersion + " could not be made";
    return Launch(exePath, arguments);
}

// The class name alone could match a window of another process, so the owner is compared with the
// started pid; otherwise the result is null.
HWND ProgramRun::MainWindow() const
{
    HWND main = FindWindowA(kMainClass, nullptr);
    return main && process && ProcessOf(main) == pid ? main : nullptr;
}

HWND ProgramRun::SelectView() const
{
    return FindView(MainWindow(), IDC_PRINTER_LIST);
}

HWND ProgramRun::RemoveView() const
{
    return FindView(MainWindow(), IDC_ROW_TEXT_FIRST);
}

HWND ProgramRun::PrinterList() const
{
    return GetDlgItem(SelectView(), IDC_PRINTER_LIST);
}

std::unique_ptr<RemoteList> ProgramRun::Selection() const
{
    return std::make_unique<RemoteList>(PrinterList(), process);
}

// Waits until the main window is visible with Exit enabled, which marks the end of loading. Boxes
// whose text is in expectedBoxes are confirmed with OK on the way, in any order and any number of
// times; an expected box that never appears is not reported. Any other box ends the wait and stays
// open.
std::string ProgramRun::WaitForSelection(const std::vector<std::string>& expectedBoxes, DWORD timeoutMs)
{
    std::string unexpected;
    const bool ready = WaitUntil(
        [&] {
            // An ended program also stops the wait, so the caller gets the reason at once instead
            // of after the full timeout.
            if (!Running())
                return true;
            if (HWND box = FindMessageBox(pid)) {
                const std::string text = MessageBoxText(box);
                if (std::find(expectedBoxes.begin(), expectedBoxes.end(), text) == expectedBoxes.end()) {
                    unexpected = text;
                    return true;
                }
                Click(GetDlgItem(box, IDOK));
                // Waiting for the box to vanish keeps the next look from finding the same one and
                // clicking it again.
                WaitUntil([&] { return !IsWindow(box); }, kStepTimeout);
            }
            HWND main = MainWindow();
            return Visible(main) && Enabled(main, IDC_EXIT);
        },
        timeoutMs);
    if (!unexpected.empty())
        return "unexpected message: " + unexpected;
    if (!Running())
        return "the program ended during loading";
    if (!ready)
        return "loading did not end";
    return "";
}

namespace {

// Whether a message box's text is the one naming the backup folder.
bool IsBackupNotice(const std::string& text)
{
    static const std::string notice = Text(IDS_BACKUP_KEPT);
    const std::string head = notice.substr(0, notice.find("%s"));
    return !head.empty() && text.compare(0, head.size(), head) == 0;
}

} // namespace

bool ProgramRun::AnswerBackupNotice() const
{
    if (!passOverBackupNotices)
        return false;
    HWND box = FindMessageBox(pid);
    if (!box)
        return false;
    const std::string text = MessageBoxText(box);
    if (!IsBackupNotice(text))
        return false;
    backupNotices.push_back(text);
    return Press(box, IDOK).empty();
}

HWND ProgramRun::NextMessageBox(DWORD timeoutMs, const std::function<void()>& eachLook) const
{
    HWND box = nullptr;
    WaitUntil(
        [&] {
            if (eachLook)
                eachLook();
            box = FindMessageBox(pid);
            if (box && AnswerBackupNotice())
                box = nullptr;
            return box != nullptr || !Running();
        },
        timeoutMs);
    return box;
}

bool ProgramRun::WaitExit(DWORD timeoutMs, DWORD* exitCode)
{
    WaitUntil(
        [&] {
            AnswerBackupNotice();
            return !Running();
        },
        timeoutMs);
    return Program::WaitExit(0, exitCode);
}

std::string ProgramRun::Press(HWND box, int button) const
{
    HWND target = GetDlgItem(box, button);
    if (!target)
        return "the message box has no button " + std::to_string(button);
    Click(target);
    // A hidden box counts as closed too, since its window may outlast the click for a moment.
    if (!WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepTimeout))
        return "the message box stayed";
    return "";
}

std::string ProgramRun::Answer(const std::string& expectedText, int button, DWORD timeoutMs) const
{
    HWND box = NextMessageBox(timeoutMs);
    if (!box)
        return Running() ? "no message box came" : "the program ended instead of asking";
    const std::string text = MessageBoxText(box);
    // On a wrong text no button is pressed, so the box remains open for the caller.
    if (text != expectedText)
        return "the message box shows \"" + text + "\", expected \"" + expectedText + "\"";
    return Press(box, button);
}

std::string ProgramRun::Answer(int textId, int button, DWORD timeoutMs) const
{
    return Answer(Text(textId), button, timeoutMs);
}

// Adds to the current selection without clearing it. The first missing name ends the call, with
// the names before it already selected.
std::string ProgramRun::Pick(const std::vector<std::string>& printers) const
{
    HWND listWindow = PrinterList();
    if (!listWindow)
        return "no selection view";
    RemoteList list(listWindow, process);
    for (const std::string& name : printers) {
        const int item = list.Find(name);
        if (item < 0)
            return "printer not offered: " + name;
        list.SetSelected(item, true);
    }
    return "";
}

// Sets every row explicitly, so rows outside the given names become deselected. A name that the
// list lacks is not reported here, unlike in Pick.
std::string ProgramRun::PickExactly(const std::vector<std::string>& printers) const
{
    HWND listWindow = PrinterList();
    if (!listWindow)
        return "no selection view";
    RemoteList list(listWindow, process);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list.Text(i, 0);
        list.SetSelected(i, std::find(printers.begin(), printers.end(), name) != printers.end());
    }
    return "";
}

// Only presses the button, once it is enabled; WaitRemovalStarted and WaitExitUsable follow the
// removal itself.
std::string ProgramRun::Uninstall(DWORD timeoutMs) const
{
    HWND main = MainWindow();
    if (!WaitUntil([&] { return Enabled(main, IDC_UNINSTALL); }, timeoutMs))
        return "Uninstall stays disabled";
    Click(GetDlgItem(main, IDC_UNINSTALL));
    return "";
}

// A disabled Exit button is taken as the sign that the removal is running. Call this before
// WaitExitUsable, which could otherwise succeed on the state before the start.
std::string ProgramRun::WaitRemovalStarted(DWORD timeoutMs) const
{
    HWND main = MainWindow();
    if (!WaitUntil([&] { return !Enabled(main, IDC_EXIT); }, timeoutMs))
        return "the removal did not start (Exit stays usable)";
    return "";
}

std::string ProgramRun::WaitExitUsable(DWORD timeoutMs) const
{
    HWND main = MainWindow();
    if (!WaitUntil(
            [&] {
                AnswerBackupNotice();
                return Enabled(main, IDC_EXIT);
            },
            timeoutMs))
        return "Exit stays disabled";
    return "";
}

// WM_CLOSE is posted, so a program that asks something while closing does not block this call.
// Without a main window it just waits for the exit.
std::string ProgramRun::Close(DWORD* exitCode, DWORD timeoutMs)
{
    if (HWND main = MainWindow())
        PostMessageA(main, WM_CLOSE, 0, 0);
    if (!WaitExit(timeoutMs, exitCode))
        return "the program did not end";
    return "";
}

// --- the runner ------------------------------------------------------------------

RunnerRun RunRunner(const std::string& folder, const std::string& reportPath, const std::string& arguments,
                    const std::vector<std::string>& environment, DWORD timeoutMs)
{
    RunnerRun run;
    DeleteFileA(reportPath.c_str());
    testworld::RunningProgram program;
    const std::string line = "\"" + folder + "drvuninstc.exe\" --report " + reportPath +
                             (arguments.empty() ? "" : " " + arguments);
    if (!program.Start(line, environment)) {
        run.failure = "drvuninstc.exe did not start: " + std::to_string(GetLastError());
        return run;
    }
    while (program.Running() && program.ElapsedMs() < timeoutMs) {
        run.windowsSeen += WindowsOf(program.ProcessId());
        ++run.looks;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(20);
    }
    testworld::RunResult result;
    if (!program.Finish(result, 1000))
        run.failure = "drvuninstc.exe did not end";
    run.exitCode = result.exitCode;
    run.output = result.output;
    run.report = ReadJson(reportPath);
    // Every report a test reads follows the schema of the guide.
    if (run.report.is_object() && run.failure.empty()) {
        const std::string errors = ReportSchemaErrors(run.report);
        if (!errors.empty())
            run.failure = "the report does not follow docs/report.schema.json:\n" + errors;
    }
    return run;
}

UnmdumpRun RunUnmdump(const std::string& arguments)
{
    TempFolder folder;
    const RunResult result = ::RunUnmdump(folder, arguments, BinFolder() + "unmdump.exe");
    UnmdumpRun run;
    run.exitCode = result.exitCode;
    run.err = result.err;
    // Parsing without exceptions yields a discarded value on bad output, which is turned into a
    // null Json; ReadJson does the same.
    run.out = Json::parse(result.out, nullptr, false);
    if (run.out.is_discarded())
        run.out = Json();
    return run;
}

Json ReadJson(const std::string& path)
{
    Json parsed = Json::parse(testworld::FileText(path), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

std::vector<Json> ItemsOf(const Json& report, const std::string& kind, const std::string& item)
{
    std::vector<Json> found;
    if (!report.is_object() || !report.contains("items"))
        return found;
    // Json strings are UTF-8 while the tests pass names in the ANSI code page, so the name is
    // converted before comparing.
    const std::string text = Utf8(item);
    for (const Json& entry : report["items"])
        if (entry.value("kind", "") == kind && entry.value("item", "") == text)
            found.push_back(entry);
    return found;
}

// Returns the first match as a pointer into report, which must therefore outlive it and stay
// unchanged; ItemsOf returns copies instead. Null means no match or no items.
const Json* ItemNamed(const Json& report, const std::string& kind, const std::string& item)
{
    const std::string text = Utf8(item);
    if (report.is_object() && report.contains("items"))
        for (const Json& entry : report["items"])
            if (entry.value("kind", "") == kind && entry.value("item", "") == text)
                return &entry;
    return nullptr;
}

namespace {

struct WindowSearch {
    DWORD pid;
    int found;
};

BOOL CALLBACK CountWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    if (ProcessOf(window) == search->pid)
        ++search->found;
    return TRUE;
}

} // namespace

// Counts top-level windows, hidden ones included. EnumWindows leaves out message-only windows, so
// these are walked separately as children of HWND_MESSAGE and passed through the same callback.
int WindowsOf(DWORD pid)
{
    WindowSearch search{pid, 0};
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&search));
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr))
        CountWindow(w, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace drive
