// The real drvuninst.exe and drvuninstc.exe driven from another process of
// the prefix, as an administrator or a distribution tool drives them: copied
// beside a SPOOLOPS.dll into a folder of their own, started with arguments
// (and a Wine version setting), their windows found by class and control id,
// their message boxes answered by text, the selection read and changed, the
// runner's report read.
//
// Every driving step returns "" when it went as a user expects and otherwise
// says what happened instead, so that a test writes
//     ASSERT_EQ("", app.Answer(IDS_REMOVAL_DONE, IDOK));
// and a program without GoogleTest (the benchmark) can use the same calls.
#pragma once

#include "RemoteUi.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testworld {
class TestWorld;
}

namespace drive {

using Json = nlohmann::json;

constexpr DWORD kLoadingTimeout = 90000; // the loading, from the start to the selection
constexpr DWORD kStepTimeout = 30000;    // a window reacting to a press

// UTF-8 text in the process's ANSI code page (932 in the tests) and back.
std::string Ansi(const std::string& utf8);
std::string Utf8(const std::string& ansi);

// The program's string-table text of an id in the ANSI code page, with its
// "%s" replaced by insert when one is given.
std::string Text(int id);
std::string Text(int id, const std::string& insert);

// The build's bin folder (with a trailing backslash) and the folder of the
// copies that run beside the fault library (bin\faultspool\).
std::string BinFolder();
std::string FaultFolder();

// Which SPOOLOPS.dll goes beside the copied programs: the real one, or the
// test-only one that imitates spooler failures (DRV_SPOOL_FAULT).
enum class Library { Real, Fault };

// The program's files copied from the build into a folder of the prefix.
class ProgramCopy {
public:
    ProgramCopy() = default;
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // Copies the programs (file names of the bin folder) and SPOOLOPS.dll
    // into folder, which is made when missing. With a world the copies are
    // journaled by it, and its removal takes them out; without one this
    // object deletes them, and the folder when it is empty, when it goes.
    bool Place(const std::string& folder, const std::vector<std::string>& programs = {"drvuninst.exe"},
               testworld::TestWorld* world = nullptr, Library library = Library::Real);
    // A file the program or the test leaves in the folder, deleted with the copies.
    void AlsoRemove(const std::string& name) { extra.push_back(name); }
    // Deletes what Place copied without a world (also done when the object goes).
    void Clear();

    const std::string& Folder() const { return folder; } // with a trailing backslash
    std::string Path(const std::string& name = "drvuninst.exe") const { return folder + name; }
    const std::string& Error() const { return error; }

private:
    std::string folder;
    std::vector<std::string> owned; // copies this object deletes
    std::vector<std::string> extra;
    std::string error;
};

// drvuninst.exe started for a test and driven through its windows. Ended
// (by its own handle) if it still runs when the object goes.
class ProgramRun : public Program {
public:
    // Starts the program; "" or why it did not start.
    std::string Launch(const std::string& exePath, const std::string& arguments = "");
    // Sets Wine's Windows version for the program's file name first
    // (HKCU\Software\Wine\AppDefaults\<name>, journaled by world).
    std::string Launch(const std::string& exePath, const std::string& arguments, testworld::TestWorld& world,
                       const std::string& wineVersion);

    // The main window of this process, or nullptr; the selection and removal
    // views in it; the selection's list view, read through this process.
    HWND MainWindow() const;
    HWND SelectView() const;
    HWND RemoveView() const;
    HWND PrinterList() const;
    std::unique_ptr<RemoteList> Selection() const;

    // Waits until the loading ends with the selection (Exit usable). A
    // message box showing one of the expected texts is answered with OK; any
    // other ends the wait: "unexpected message: <text>".
    std::string WaitForSelection(const std::vector<std::string>& expectedBoxes = {},
                                 DWORD timeoutMs = kLoadingTimeout);

    // The next message box of the process; nullptr when the program ended or
    // none came in time. eachLook, when given, runs at every look. The
    // message that names the backup folder after the completion message
    // (IDS_BACKUP_KEPT) is answered with OK on the way and kept in
    // backupNotices, unless passOverBackupNotices is false.
    HWND NextMessageBox(DWORD timeoutMs, const std::function<void()>& eachLook = nullptr) const;
    // Answers a message box naming the backup folder, when one shows now
    // (passOverBackupNotices); true when it answered one.
    bool AnswerBackupNotice() const;
    // Program::WaitExit, answering the backup's message on the way.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode);
    bool passOverBackupNotices = true;
    mutable std::vector<std::string> backupNotices;
    // Presses a button of a box and waits until the box has gone.
    std::string Press(HWND box, int button) const;
    // Waits for a message box, checks its text, presses the button.
    std::string Answer(const std::string& expectedText, int button, DWORD timeoutMs = 60000) const;
    std::string Answer(int textId, int button, DWORD timeoutMs = 60000) const;

    // Selects each printer of the list by its name (ANSI), or "printer not
    // offered: <name>"; PickExactly also clears the selection of every other.
    std::string Pick(const std::vector<std::string>& printers) const;
    std::string PickExactly(const std::vector<std::string>& printers) const;
    // Waits until Uninstall is usable and presses it.
    std::string Uninstall(DWORD timeoutMs = kStepTimeout) const;
    // Waits until Exit waits (the removal runs) or is usable again (it ended).
    std::string WaitRemovalStarted(DWORD timeoutMs = kStepTimeout) const;
    std::string WaitExitUsable(DWORD timeoutMs = kStepTimeout) const;
    // Sends WM_CLOSE to the main window and waits for the end of the process.
    std::string Close(DWORD* exitCode = nullptr, DWORD timeoutMs = kStepTimeout);
};

// drvuninstc.exe run as a distribution tool runs it: the report in a file,
// its windows looked for every 20 ms while it runs (none may exist), the
// messages of this thread dispatched meanwhile (a companion window of the
// test answers what the runner sends it).
struct RunnerRun {
    DWORD exitCode = static_cast<DWORD>(-1);
    std::string output; // standard output and error: progress lines and messages
    Json report;        // the report file parsed; null when it is none
    int windowsSeen = 0; // windows of the runner seen while it ran
    int looks = 0;       // how often they were looked for
    std::string failure; // "" when it started and ended in time
};
RunnerRun RunRunner(const std::string& folder, const std::string& reportPath, const std::string& arguments = "",
                    const std::vector<std::string>& environment = {}, DWORD timeoutMs = 120000);

// unmdump.exe of the build run with the arguments: its exit code, its
// standard output parsed as JSON (null when it is none), its standard error.
struct UnmdumpRun {
    DWORD exitCode = 0xFFFFFFFF;
    Json out;
    std::string err;
};
UnmdumpRun RunUnmdump(const std::string& arguments);

// A JSON file parsed; null when it is missing or not JSON.
Json ReadJson(const std::string& path);

// The entries of a report's "items" of that kind whose item is the given
// text (ANSI, compared as the report's UTF-8), all of them or the first
// (nullptr when there is none).
std::vector<Json> ItemsOf(const Json& report, const std::string& kind, const std::string& item);
const Json* ItemNamed(const Json& report, const std::string& kind, const std::string& item);

// Every window of a process: top-level ones, shown or not, and message-only ones.
int WindowsOf(DWORD pid);

} // namespace drive
