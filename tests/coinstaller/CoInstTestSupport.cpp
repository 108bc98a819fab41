/*
 * Lets tests start child programs, drive dialogs as a user would and load an export of a DLL into
 * the test process. A child's output is drained on a second thread while the caller waits. An
 * export likewise runs on its own thread, leaving the test free to find its dialog by caption,
 * read or click it, then collect the result. Folders, registry settings, the library and the
 * thread belong to objects that undo them in their destructors, so their scope must cover the work
 * that relies on them.
 */
#include "CoInstTestSupport.h"

#include <tlhelp32.h>

#include <thread>

namespace coinst_test {

namespace {

// An owned kernel handle.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Null and INVALID_HANDLE_VALUE both count as holding nothing, since Windows calls report
    // failure with one or the other.
    void reset(HANDLE handle = nullptr)
    {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = handle;
    }
    HANDLE get() const { return handle_; }
    // For calls that fill in a handle. It does not close a handle already held, so use it only on
    // an empty object.
    HANDLE* out() { return &handle_; }

private:
    HANDLE handle_;
};

} // namespace

std::string BinDir()
{
    // Cuts after the last backslash: "C:\t\a.exe" gives "C:\t\".
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs,
                         const std::string& currentDir)
{
    // Returned as it stands when the pipe or the process cannot be created, so started stays
    // false.
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Handle readEnd, writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0))
        return result;
    // The pipe was created inheritable for the child's sake; the reading end is taken out again so
    // that only this process holds it.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // CreateProcessA takes a writable command line, hence the copy with its own terminator.
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, currentDir.empty() ? nullptr : currentDir.c_str(), &startup,
                        &process))
        return result;
    result.started = true;
    Handle processHandle(process.hProcess), threadHandle(process.hThread);
    // ReadFile reports the end of the pipe only when no writing handle is left. Were this copy
    // kept open, the reader would never stop and the join below would hang.
    writeEnd.reset();

    // Read on a thread so that a full pipe cannot stall the child.
    std::thread reader([&] {
        char buffer[512];
        DWORD read = 0;
        while (ReadFile(readEnd.get(), buffer, sizeof buffer, &read, nullptr) && read) {
            for (DWORD i = 0; i < read; ++i) {
                // Drops carriage returns one byte at a time, so a pair split across two reads is
                // handled too: "a\r\nb" becomes "a\nb".
                if (buffer[i] != '\r')
                    result.output += buffer[i];
            }
        }
    });
    if (WaitForSingleObject(processHandle.get(), timeoutMs) == WAIT_OBJECT_0) {
        result.finished = true;
        GetExitCodeProcess(processHandle.get(), &result.exitCode);
    } else {
        // Ending the child also closes its writing end, which lets the reader finish. exitCode
        // keeps its initial 0 here, so check finished before trusting it.
        TerminateProcess(processHandle.get(), 1);
        WaitForSingleObject(processHandle.get(), 5000);
    }
    // The reader appends to result.output, so the result may be returned only after this.
    reader.join();
    return result;
}

TempDir::TempDir(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + name;
    // Clears what an earlier run left behind. Two live objects with the same name would share one
    // folder, and the second would empty it.
    RemoveTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
}

TempDir::~TempDir()
{
    RemoveTree(path_);
}

std::string TempDir::Sub(const std::string& name) const
{
    std::string sub = path_ + "\\" + name;
    CreateDirectoryA(sub.c_str(), nullptr);
    return sub;
}

void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following these entries would recurse into the same folder or climb to its parent.
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(search, &found));
        // The search is closed and the contents deleted first, because RemoveDirectoryA needs an
        // empty folder that is not in use.
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

bool FileExists(const std::string& path)
{
    // True for folders as well as files.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFileText(const std::string& path)
{
    std::string text;
    // Shared for deletion too: a file just renamed into place is still open
    // for a moment by the rename, with delete access.
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    // A file that cannot be opened reads as empty text, just like an empty file.
    if (file.get() == INVALID_HANDLE_VALUE)
        return text;
    char buffer[1024];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read)
        text.append(buffer, read);
    return text;
}

WineProgramSetting::WineProgramSetting(const char* exeName, const char* subKey, const char* value,
                                       const char* data)
    : programKey_(std::string("Software\\Wine\\AppDefaults\\") + exeName)
{
    const std::string keyPath = subKey ? programKey_ + "\\" + subKey : programKey_;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        // The length counts the terminator, as REG_SZ requires; empty data is therefore stored as
        // one byte.
        RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                       lstrlenA(data) + 1);
        RegCloseKey(key);
    }
}

WineProgramSetting::~WineProgramSetting()
{
    // Removes the program's whole key, not just this value, so of two settings for one program the
    // first to end takes the other with it.
    RegDeleteTreeA(HKEY_CURRENT_USER, programKey_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, programKey_.c_str());
}

std::vector<HWND> FindDialogs(const std::string& caption)
{
    struct Search {
        const std::string* caption;
        std::vector<HWND> found;
    } search{&caption, {}};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            char className[32];
            // The cheap checks come first; reading the caption sends a message that may wait
            // seconds for a reply. TRUE keeps the enumeration going.
            if (!GetClassNameA(window, className, sizeof className) ||
                lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            if (WindowText(window) == *s.caption)
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForDialog(const std::string& caption, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    do {
        std::vector<HWND> dialogs = FindDialogs(caption);
        // Several dialogs with the caption count as not ready, and the wait goes on. The loop
        // looks at least once, even with a timeout of 0.
        if (dialogs.size() == 1)
            return dialogs[0];
        Sleep(20);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

bool WaitForNoDialog(const std::string& caption, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    do {
        if (FindDialogs(caption).empty())
            return true;
        Sleep(20);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

std::string WindowText(HWND window)
{
    char text[4096] = "";
    DWORD_PTR copied = 0;
    // The time limit keeps a hung window from blocking the test; its text then reads as empty.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 5000, &copied))
        return std::string();
    return std::string(text, copied);
}

std::string ItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    // The marker tells a missing control from one whose text is empty.
    return item ? WindowText(item) : std::string("<no control>");
}

void ClickButton(HWND dialog, int id)
{
    DWORD_PTR ignored = 0;
    // Returns once the click has been handled or after five seconds, so a handler that opens
    // another dialog cannot block the caller for good.
    SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

void CloseDialog(HWND window)
{
    // Only queued, so the window may still be there on return; WaitForNoDialog can confirm that it
    // went.
    PostMessageA(window, WM_CLOSE, 0, 0);
}

CoInstallerLibrary::CoInstallerLibrary(const char* fileName)
    : module_(LoadLibraryA((BinDir() + fileName).c_str()))
{
}

CoInstallerLibrary::~CoInstallerLibrary()
{
    if (module_)
        FreeLibrary(module_);
}

VendorSetupFn CoInstallerLibrary::Vendor(const char* exportName) const
{
    if (!module_)
        return nullptr;
    // Null when the name is not exported. The pointer is valid only while this object keeps the
    // library loaded. The middle cast avoids compiler warnings about unrelated function types.
    return reinterpret_cast<VendorSetupFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, exportName)));
}

ExportCall::ExportCall(VendorSetupFn function, const char* printerName)
    : function_(function), printerName_(printerName ? printerName : "")
{
    if (function_)
        thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
}

ExportCall::~ExportCall()
{
    if (!thread_)
        return;
    // Repeats every 100 ms because closing one dialog may bring up the next. There is no overall
    // limit: the thread uses this object's members, so they must outlive it.
    while (WaitForSingleObject(thread_, 100) == WAIT_TIMEOUT) {
        EnumThreadWindows(
            threadId_,
            [](HWND window, LPARAM) -> BOOL {
                PostMessageA(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }
    CloseHandle(thread_);
}

bool ExportCall::Wait(DWORD timeoutMs, int& result)
{
    if (!thread_ || WaitForSingleObject(thread_, timeoutMs) != WAIT_OBJECT_0)
        return false;
    // Read only after the thread has ended, so no lock is needed; on false the caller's variable
    // is untouched.
    result = result_;
    return true;
}

DWORD WINAPI ExportCall::Run(void* self)
{
    auto* call = static_cast<ExportCall*>(self);
    // The export takes a writable string, so it gets this object's own copy; a null printer name
    // arrives as an empty string.
    call->result_ = call->function_(nullptr, nullptr, &call->printerName_[0], SW_SHOWNORMAL);
    return 0;
}

int CountProcesses(const char* exeName)
{
    int count = 0;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        if (lstrcmpiA(entry.szExeFile, exeName) == 0)
            ++count;
    }
    return count;
}

std::string Ansi(const wchar_t* text)
{
    // The size includes the terminator: L"ab" gives 3 and a string of length 2. The second call
    // writes its final null over the string's own terminator.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], size, nullptr, nullptr);
    return result;
}

} // namespace coinst_test
