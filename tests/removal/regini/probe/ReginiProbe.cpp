// regini_probe: runs one of the settings executors in a process of its own,
// so that Wine's per-program Windows version, the process token or the
// SPOOLOPS.dll beside it can differ from the test's, and prints what
// happened:
//   regini_probe registry ENTRY...        RegistryKeys entries
//   regini_probe deletetree ROOT SUBKEY   DeleteKeyTree; prints its result
//   regini_probe loadrun ENTRY...         DeleteLoadRun entries
//   regini_probe prepare                  the Win32s restart preparation
//   regini_probe pending PATH             creates PATH and schedules its deletion
//   regini_probe reboot [--drop-privilege]  the privileged reboot, after taking
//                                         the shutdown privilege out of the
//                                         token when asked
// Every recorded outcome is printed as "outcome<TAB>kind<TAB>item<TAB>result
// <TAB>detail<TAB>error"; the platform as "platform<TAB>family<TAB>kind".
#include "removal/RegistryRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/StartupEntryRemoval.h"
#include "removal/SystemRestart.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintOutcomes(const CRemovalContext& context)
{
    for (const CItemOutcome& o : context.OutcomesOf(nullptr))
        std::printf("outcome\t%s\t%s\t%s\t%s\t%lu\n", o.kind.c_str(), o.item.c_str(),
                    RemovalResultName(o.result), o.detail.c_str(), o.error);
}

HKEY RootOf(const char* name)
{
    if (std::strcmp(name, "HKLM") == 0)
        return HKEY_LOCAL_MACHINE;
    if (std::strcmp(name, "HKCU") == 0)
        return HKEY_CURRENT_USER;
    if (std::strcmp(name, "HKCR") == 0)
        return HKEY_CLASSES_ROOT;
    return HKEY_USERS;
}

bool DropShutdownPrivilege()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    bool ok = LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
              GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: regini_probe registry|deletetree|loadrun|prepare|pending|reboot ...\n");
        return 2;
    }
    const std::string command = argv[1];
    CUninstallData data;
    CRemovalContext context;
    context.data = &data;
    context.texts.SetModule(GetModuleHandleA(nullptr));
    std::printf("platform\t%d\t%d\n", context.platform.GetFamily(), context.platform.GetKind());

    if (command == "registry") {
        for (int i = 2; i < argc; ++i)
            data.plan.RegistryKeys.push_back(argv[i]);
        RemoveRegistryEntries(context);
    } else if (command == "deletetree" && argc == 4) {
        std::printf("DeleteKeyTree=%d\n", DeleteKeyTree(RootOf(argv[2]), argv[3]));
    } else if (command == "loadrun") {
        for (int i = 2; i < argc; ++i)
            data.plan.DeleteLoadRun.push_back(argv[i]);
        RemoveLoadRunEntries(context);
    } else if (command == "prepare") {
        PrepareRestartProgram(context);
    } else if (command == "pending" && argc == 3) {
        HANDLE file = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        std::printf("pending=%d\n", MoveFileExA(argv[2], nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 1 : 0);
    } else if (command == "reboot") {
        if (argc > 2 && std::strcmp(argv[2], "--drop-privilege") == 0)
            std::printf("dropped=%d\n", DropShutdownPrivilege() ? 1 : 0);
        std::printf("PrivilegedReboot=%d\n", PrivilegedReboot(context));
    } else {
        std::fprintf(stderr, "regini_probe: unknown command %s\n", command.c_str());
        return 2;
    }
    PrintOutcomes(context);
    std::fflush(stdout);
    return 0;
}
