// Driver removal. Nothing is removed yet.
#include "removal/DriverRemoval.h"

#include "removal/RemoveDlg.h"

void RemoveDrivers(CRemoveDlg&, const char*)
{
}

void RemoveOemInfFiles(CRemoveDlg&)
{
}

void RemoveOemInfFiles9x(CRemoveDlg&)
{
}

void RemoveDriverSubfolder(CRemoveDlg&)
{
}

void RemoveDriverPackages(CRemoveDlg&)
{
}

void RemoveDriverDataFolder(CRemoveDlg&)
{
}
