// The test world's file actions: files held open by another process, read-only
// files, files the program under test creates, the shell folders, and a
// file's content, and whether a file, folder, key or service is there.
#include "Process.h"
#include "TestWorld.h"

#include <shlobj.h>

#include <cstdio>

namespace testworld {

HANDLE OpenForLooking(const std::string& path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string FileText(const std::string& path)
{
    std::string text;
    HANDLE file = OpenForLooking(path);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

bool DeleteAndWaitUntilGone(const std::string& path, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        DeleteFileA(path.c_str());
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
}

bool FileThere(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderThere(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool KeyThere(HKEY root, const std::string& subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ServiceThere(const std::string& name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS) : nullptr;
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return service != nullptr;
}

namespace {

bool EndProcess(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process)
        return true; // already gone
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    return true;
}

} // namespace

bool TestWorld::LockFile(const std::string& path)
{
    char eventName[64];
    std::snprintf(eventName, sizeof eventName, "drvtest-lock-%lu-%u", GetCurrentProcessId(),
                  static_cast<unsigned>(lockers.size()));
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName);
    if (!ready)
        return Fail("CreateEventA " + path);
    std::string command = "\"" + ProgramDirectory() + "filelock.exe\" " + eventName + " \"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!StartProcess(nullptr, &command[0], FALSE, CREATE_NO_WINDOW, startup, info)) {
        CloseHandle(ready);
        return Fail("start filelock.exe for " + path);
    }
    CloseHandle(info.hThread);
    Journal({"locker", std::to_string(info.dwProcessId), path});
    HANDLE both[2] = {ready, info.hProcess};
    const DWORD waited = WaitForMultipleObjects(2, both, FALSE, 30000);
    CloseHandle(ready);
    lockers.push_back(info.hProcess);
    if (waited != WAIT_OBJECT_0)
        return Fail("filelock.exe did not open " + path);
    return true;
}

void TestWorld::UnlockFiles()
{
    for (void* process : lockers) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
    lockers.clear();
}

bool TestWorld::SetReadOnly(const std::string& path, bool readOnly)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Fail("no file " + path);
    attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY)
                          : (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!SetFileAttributesA(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
        return Fail("SetFileAttributesA " + path);
    return true;
}

bool TestWorld::ExpectFile(const std::string& path)
{
    return JournalFile(path);
}

std::string TestWorld::ShellFolder(int csidl)
{
    char buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, buffer)) || !buffer[0])
        return "";
    std::string path = buffer;
    if (path.back() != '\\')
        path += '\\';
    return path;
}

namespace {

// The Unix path of a Windows path, as Wine maps it; empty when it has none.
std::string UnixPathOf(const std::string& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH];
    if (!unixName || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0)
        return "";
    char* name = unixName(wide);
    if (!name)
        return "";
    const std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Runs a program of the Linux side (Wine starts a Unix executable named by
// its Z: path) and waits for it.
bool RunUnixProgram(const char* program, const std::string& commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = commandLine;
    if (!CreateProcessA(program, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Whether path comes to be there (or to be gone) within 5 s.
bool UntilThere(const std::string& path, bool there)
{
    for (int tries = 0; tries < 250; ++tries) {
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == there)
            return true;
        Sleep(20);
    }
    return false;
}

// A Unix path quoted for a command line (the programs split it themselves).
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

bool TestWorld::MakeUnixLink(const std::string& linkPath, const std::string& target)
{
    const std::string unixLink = UnixPathOf(linkPath);
    const std::string unixTarget = UnixPathOf(target);
    if (unixLink.empty() || unixTarget.empty())
        return Fail("no Unix path for " + linkPath + " or " + target);
    if (GetFileAttributesA(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return Fail("already there: " + linkPath);
    Journal({"unixlink", linkPath});
    if (!RunUnixProgram("Z:\\bin\\ln", "ln -s " + Quoted(unixTarget) + " " + Quoted(unixLink)))
        return Fail("ln did not start for " + linkPath);
    // Wine answers for the Unix program before it has run (and without its
    // exit code): the link itself tells, once it is there.
    if (!UntilThere(linkPath, true))
        return Fail("no link made at " + linkPath);
    const DWORD attributes = GetFileAttributesA(linkPath.c_str());
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return Fail("not a link: " + linkPath);
    return true;
}

bool TestWorld::UndoFileEntry(const std::vector<std::string>& fields, bool& result)
{
    if (!fields.empty() && fields[0] == "unixlink" && fields.size() > 1) {
        // rm of the link alone: a trailing separator would reach the target.
        const std::string unixLink = UnixPathOf(fields[1]);
        result = GetFileAttributesA(fields[1].c_str()) == INVALID_FILE_ATTRIBUTES ||
                 (!unixLink.empty() && RunUnixProgram("Z:\\bin\\rm", "rm -f " + Quoted(unixLink)) &&
                  UntilThere(fields[1], false));
        if (!result)
            Fail("link not removed: " + fields[1]);
        return true;
    }
    if (fields.empty() || fields[0] != "locker")
        return false;
    // The lock of this object is ended by its handle; one an earlier process
    // journaled, by its process id.
    if (!lockers.empty())
        UnlockFiles();
    else if (fields.size() > 1)
        EndProcess(static_cast<DWORD>(std::stoul(fields[1])));
    result = true;
    return true;
}

} // namespace testworld
