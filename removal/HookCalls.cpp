// Hook calls: each Hooks entry names a library and one of its exports, which
// is loaded from the printer driver directory (or, when the driver directory
// has none, from beside the program) and called before anything is deleted.
#include "removal/HookCalls.h"

#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/NameRules.h"
#include "removal/RemovalContext.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// window of the removal view, its module instance, the program's directory,
// 0. The result is not used.
using HookFunction = DWORD(WINAPI*)(HWND, HINSTANCE, LPSTR, DWORD);

constexpr DWORD HOOK_PAUSE_MS = 1000;

HINSTANCE ModuleOfWindow(HWND window)
{
    if (window) {
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
        if (instance)
            return instance;
    }
    return GetModuleHandleA(nullptr);
}

// The drive and directory of a record (ending in a backslash); empty when
// the record's folder is unknown.
std::string FolderOf(const CFileSpec& place)
{
    if (place.dir[0] == '\0')
        return "";
    char folder[TEXT_SIZE];
    JoinPath(folder, place.drive, place.dir, nullptr, nullptr);
    return folder;
}

void CallHook(CRemovalContext& context, const std::string& entry, CFileSpec& driver,
              const CFileSpec& home)
{
    std::vector<char> buffer(entry.begin(), entry.end());
    buffer.push_back('\0');
    char* file = buffer.data();
    char* exportName = SplitAt(file, ',');
    if (file[0] == '\0' || !exportName || exportName[0] == '\0') {
        context.Record("hook", entry, RESULT_REFUSED, "no library or export");
        return;
    }

    // The record points at the driver directory again for every entry.
    driver.SetLocation(LOC_PRINTDRIVERDIR);
    char fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(file, nullptr, nullptr, fname, ext);
    if (!IsSingleFileName((std::string(fname) + ext).c_str())) {
        context.Record("hook", entry, RESULT_REFUSED, "not a single file name");
        return;
    }
    CFileSpec beside = home;
    std::memcpy(driver.fname, fname, sizeof fname);
    std::memcpy(driver.ext, ext, sizeof ext);
    std::memcpy(beside.fname, fname, sizeof fname);
    std::memcpy(beside.ext, ext, sizeof ext);

    // A library is only ever loaded by the full path of a file that exists
    // in one of the two folders: a bare name would let the system's search
    // order pick any library of that name.
    const bool inDriverFolder = driver.dir[0] != '\0' && driver.Exists();
    if (!inDriverFolder) {
        if (beside.dir[0] == '\0' || !beside.Exists()) {
            context.Record("hook", entry, RESULT_ABSENT);
            return;
        }
        driver = beside;
        driver.Exists(); // rebuilds the full path
    }

    SetCurrentDirectoryA(FolderOf(driver).c_str());
    CLibrary library(LoadLibraryA(driver.path));
    if (!library.IsOpen()) {
        context.Record("hook", driver.path, RESULT_FAILED, "library did not load", GetLastError());
    } else {
        auto hook = reinterpret_cast<HookFunction>(
            reinterpret_cast<void*>(GetProcAddress(library.Get(), exportName)));
        if (hook) {
            char homeFolder[TEXT_SIZE];
            CopyText(homeFolder, sizeof homeFolder, FolderOf(home).c_str());
            hook(context.window, ModuleOfWindow(context.window), homeFolder, 0);
            context.Record("hook", std::string(driver.path) + "," + exportName, RESULT_REMOVED, "called");
        } else {
            context.Record("hook", std::string(driver.path) + "," + exportName, RESULT_FAILED,
                           "no such export", GetLastError());
        }
        Sleep(HOOK_PAUSE_MS);
        library.Close();
    }
}

} // namespace

void RunHooks(CRemovalContext& context)
{
    CFileSpec driver;
    CFileSpec home;
    driver.SetLocation(LOC_PRINTDRIVERDIR);
    home.SetLocation(LOC_MODULE_DIR);
    if (!context.data || context.data->plan.Hooks.empty())
        return;
    const std::string homeFolder = FolderOf(home);
    for (const std::string& entry : context.data->plan.Hooks) {
        CallHook(context, entry, driver, home);
        // The program's own directory is the current directory again.
        if (!homeFolder.empty())
            SetCurrentDirectoryA(homeFolder.c_str());
    }
}
