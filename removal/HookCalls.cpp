// Hook calls. No library is loaded or called yet.
#include "removal/HookCalls.h"

#include "removal/RemovalContext.h"

void RunHooks(CRemovalContext&)
{
}
