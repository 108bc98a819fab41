/*
 * Loads texts from the module's string table, falling back to built-in ones.
 */
#include "coinstaller/Texts.h"

#include "coinstaller/ModuleState.h"
#include "resources/prncoinst_res.h"

void LoadModuleText(UINT id, char* buffer, int size, const char* builtin)
{
    if (size <= 0)
        return;
    // LoadStringA also returns 0 for an empty string, so that takes the fallback too.
    if (LoadStringA(g_moduleInstance, id, buffer, size) > 0)
        return;
    buffer[0] = '\0';
    if (builtin)
        lstrcpynA(buffer, builtin, size);
}

void SetupProgramTexts::Load()
{
    LoadModuleText(IDS_SETUP_FILE, file, sizeof file, "SETUP.EXE");
    LoadModuleText(IDS_SETUP_ARGUMENTS, arguments, sizeof arguments, "i");
}
