// Port monitor removal. Nothing is removed yet.
#include "removal/MonitorRemoval.h"

#include "removal/RemovalContext.h"

void RemoveMonitors(CRemovalContext&, const char*)
{
}
