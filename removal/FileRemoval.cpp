// File removal. Nothing is searched or removed yet.
#include "removal/FileRemoval.h"

#include "removal/RemoveDlg.h"

void CollectOemPaths(CRemoveDlg&)
{
}

void PreparePaths(CRemoveDlg&)
{
}

void RemoveFiles(CRemoveDlg&)
{
}

void RemoveFileEverywhere(CRemoveDlg&, const char*)
{
}

int SearchAndDelete(CRemoveDlg&, const char*, const char*, int, int)
{
    return 0;
}
