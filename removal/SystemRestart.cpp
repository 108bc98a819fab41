// Restart: the shutdown privilege and ExitWindowsEx on the NT family; on
// Win32s the restart program beside the uninstaller, deleted at the next
// start through the zwininit list that "ZWININIT" carries out from the
// "Load" line.
#include "removal/SystemRestart.h"

#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/DeferredDeletion.h"
#include "removal/RemovalContext.h"
#include "removal/StartupEntryRemoval.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* KIND = "restart";
constexpr const char* RESTART_PROGRAM = "ZRESTART.EXE";
constexpr const char* ZWININIT_PROGRAM = "ZWININIT";

// The restart program's full path in the uninstaller's folder; false (with
// the refusal recorded) when that folder is not known or the path does not fit.
bool RestartProgramPath(CRemovalContext& context, char (&path)[TEXT_SIZE])
{
    CFileSpec program;
    if (!program.SetLocation(LOC_MODULE_DIR) || program.dir[0] == '\0') {
        context.Record(KIND, RESTART_PROGRAM, RESULT_REFUSED, "no program directory");
        return false;
    }
    if (std::strlen(program.drive) + std::strlen(program.dir) + std::strlen(RESTART_PROGRAM) >= MAX_PATH) {
        context.Record(KIND, RESTART_PROGRAM, RESULT_REFUSED, "path does not fit");
        return false;
    }
    JoinPath(path, program.drive, program.dir, nullptr, nullptr);
    std::strcat(path, RESTART_PROGRAM);
    return true;
}

} // namespace

int PrivilegedReboot(CRemovalContext& context)
{
    CKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          token.Out())) {
        context.Record(KIND, SE_SHUTDOWN_NAME, RESULT_FAILED, "", GetLastError());
        return 0;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
        context.Record(KIND, SE_SHUTDOWN_NAME, RESULT_FAILED, "", GetLastError());
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    // Success with ERROR_NOT_ALL_ASSIGNED means the privilege is not held.
    DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) {
        context.Record(KIND, SE_SHUTDOWN_NAME, RESULT_FAILED, "", error);
        return 0;
    }
    if (!ExitWindowsEx(EWX_REBOOT, 0)) {
        context.Record(KIND, "ExitWindowsEx", RESULT_FAILED, "", GetLastError());
        return 0;
    }
    context.Record(KIND, "ExitWindowsEx", RESULT_REMOVED, "restart started");
    return 1;
}

void PrepareRestartProgram(CRemovalContext& context)
{
    char path[TEXT_SIZE];
    if (RestartProgramPath(context, path)) {
        if (DeferThroughZwininit(path))
            context.Record(KIND, path, RESULT_DEFERRED, "zwininit");
        else
            context.Record(KIND, path, RESULT_FAILED, "zwininit list not written",
                           GetLastError());
    }
    // The program that carries out the zwininit list runs at the next start.
    if (AddToLoadLine(ZWININIT_PROGRAM))
        context.Record(KIND, ZWININIT_PROGRAM, RESULT_DEFERRED, "load line");
    else
        context.Record(KIND, ZWININIT_PROGRAM, RESULT_FAILED, "load line not written",
                       GetLastError());
}

int RunRestartProgram(CRemovalContext& context)
{
    // Started by its full path in the uninstaller's folder (quoted, for a
    // folder with blanks), never by its bare name through the search path.
    char path[TEXT_SIZE];
    if (!RestartProgramPath(context, path))
        return 0;
    char command[TEXT_SIZE + 8];
    std::snprintf(command, sizeof command, "\"%s\" -d", path);
    UINT result = WinExec(command, SW_HIDE);
    if (result > 31) {
        context.Record(KIND, command, RESULT_REMOVED, "restart program started");
        return 1;
    }
    context.Record(KIND, command, RESULT_FAILED, "", result);
    return 0;
}
