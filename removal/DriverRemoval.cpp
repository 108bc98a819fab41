// Driver removal. Nothing is removed yet.
#include "removal/DriverRemoval.h"

#include "removal/RemovalContext.h"

void RemoveDrivers(CRemovalContext&, const char*)
{
}

void RemoveOemInfFiles(CRemovalContext&)
{
}

void RemoveOemInfFiles9x(CRemovalContext&)
{
}

void RemoveDriverSubfolder(CRemovalContext&)
{
}

void RemoveDriverPackages(CRemovalContext&)
{
}

void RemoveDriverDataFolder(CRemovalContext&)
{
}
