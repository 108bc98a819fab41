// The path of the default uninstall script beside the program.
#include "env/PathRecord.h"

#include <windows.h>

#include <cstring>

char DefaultScriptPath[256] = {};

namespace {

const char DEFAULT_SCRIPT_NAME[] = "RDSCRIPT.unm";

} // namespace

void BuildDefaultScriptPath()
{
    char module[sizeof DefaultScriptPath];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    // A cut module path names another folder: then there is no default script.
    if (length == 0 || length >= sizeof module) {
        DefaultScriptPath[0] = '\0';
        return;
    }
    module[length] = '\0';

    char drive[TEXT_SIZE];
    char dir[TEXT_SIZE];
    char folder[TEXT_SIZE];
    SplitPath(module, drive, dir, nullptr, nullptr);
    JoinPath(folder, drive, dir, nullptr, nullptr);
    if (!folder[0] || std::strlen(folder) + sizeof DEFAULT_SCRIPT_NAME > sizeof DefaultScriptPath) {
        DefaultScriptPath[0] = '\0';
        return;
    }
    wsprintfA(DefaultScriptPath, "%s%s", folder, DEFAULT_SCRIPT_NAME);
}
