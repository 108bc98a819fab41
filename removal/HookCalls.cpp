// Hook calls. No library is loaded or called yet.
#include "removal/HookCalls.h"

#include "removal/RemoveDlg.h"

void RunHooks(CRemoveDlg&)
{
}
