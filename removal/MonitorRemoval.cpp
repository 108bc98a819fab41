// Port monitor removal. Nothing is removed yet.
#include "removal/MonitorRemoval.h"

#include "removal/RemoveDlg.h"

void RemoveMonitors(CRemoveDlg&, const char*)
{
}
