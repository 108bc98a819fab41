// Shortcut and program group removal. Nothing is removed yet; no command is
// sent.
#include "removal/ShortcutRemoval.h"

#include "removal/RemovalContext.h"

void RemoveShortcuts(CRemovalContext&)
{
}

int DeleteProgramGroup(const char*)
{
    return 0;
}

int DeleteProgramItem(const char*, const char*)
{
    return 0;
}

int SendProgramManagerCommand(const char*)
{
    return 0;
}
