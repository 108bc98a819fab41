// File removal. Nothing is searched or removed yet.
#include "removal/FileRemoval.h"

#include "removal/RemovalContext.h"

void CollectOemPaths(CRemovalContext&)
{
}

void PreparePaths(CRemovalContext&)
{
}

void RemoveFiles(CRemovalContext&)
{
}

void RemoveFileEverywhere(CRemovalContext&, const char*)
{
}

int SearchAndDelete(CRemovalContext&, const char*, const char*, int, int)
{
    return 0;
}
