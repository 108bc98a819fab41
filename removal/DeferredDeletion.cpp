// Deleting a file now or at the next start of Windows. Nothing is deleted or
// deferred yet; no deferral is reported.
#include "removal/FileRemoval.h"

#include "env/OSVersion.h"

int DeleteOrDefer(const COSVersion&, const char*)
{
    return 1;
}

int DeferThroughZwininit(const char*)
{
    return 0;
}

void DeferThroughWininit(const char*)
{
}
