// Service removal. Nothing is removed yet, so no restart is asked for.
#include "removal/ServiceRemoval.h"

#include "removal/RemovalContext.h"

void RemoveServices(CRemovalContext&)
{
}
