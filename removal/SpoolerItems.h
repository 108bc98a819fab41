// Small pieces shared by the executors of spooler items (drivers, monitors,
// print processors): the test for a spooler name that becomes one registry key
// name, the name an outcome gives an item of an environment, and the deletion
// of one key below HKEY_LOCAL_MACHINE with its outcome.
#pragma once

#include <windows.h>

#include <string>

class CRemovalContext;

// A name that can be the last component of a registry key: not empty, not
// "." or "..", no backslash (a trail byte 0x5C of a double-byte character is
// no backslash).
bool IsSingleKeyName(const char* name);

// "<environment key name>\<name>", the item of an outcome for an item of a
// spooler environment ("Windows x64\..." for the machine's own).
std::string EnvironmentItem(const char* environment, const char* name);

// Deletes the key (no sub-keys) below HKEY_LOCAL_MACHINE and records the
// outcome under kind with the item "HKLM\<sub key>": removed, absent (2) or
// failed with the registry's error.
void DeleteMachineKey(CRemovalContext& context, const char* kind, const std::string& subKey);

// Composes prefix and name into a key of at most TEXT_SIZE - 1 bytes; false,
// with the refusal recorded under kind, when the name is no single key name or
// the key would not fit.
bool ComposeMachineKey(CRemovalContext& context, const char* kind, const std::string& prefix,
                       const char* name, std::string& subKey);
