// Removing the registry values and keys of the plan.
#pragma once

#include <windows.h>

class CRemovalContext;

void RemoveRegistryEntries(CRemovalContext& context);

// 1 when the key is gone, 0 otherwise.
int DeleteKeyTree(HKEY root, const char* subKey);

// 1 when the key's access control list was replaced.
int OpenKeyForDeletion(HKEY root, const char* subKey);
