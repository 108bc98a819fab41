// The companion masking program. It is never located yet, so nothing starts.
#include "removal/CompanionProgram.h"

#include "removal/RemoveDlg.h"

int LocateCompanionProgram(CRemoveDlg&, const char*)
{
    return 0;
}

HANDLE StartCompanionProgram(const char*)
{
    return nullptr;
}
