#include "PlanItemLook.h"

#include "env/Handles.h"
#include "removal/RegistryEntry.h"
#include "removal/RegistryRemoval.h"
#include "scripts/TextUtil.h"

#include <vector>

namespace {

// The environments a driver of the maker can be installed for: the
// machine's own and those the driver removal also looks at.
const char* const kDriverEnvironments[] = {nullptr, "Windows 4.0", "Windows NT x86"};

int DriverPresence(const std::string& name)
{
    for (const char* environment : kDriverEnvironments) {
        char* env = const_cast<char*>(environment);
        DWORD needed = 0;
        DWORD returned = 0;
        EnumPrinterDriversA(nullptr, env, 1, nullptr, 0, &needed, &returned);
        if (needed == 0)
            continue;
        std::vector<BYTE> buffer(needed);
        if (!EnumPrinterDriversA(nullptr, env, 1, buffer.data(), needed, &needed, &returned))
            continue;
        const auto* drivers = reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i)
            if (drivers[i].pName && EqualNoCase(drivers[i].pName, name.c_str()))
                return PLAN_ITEM_THERE;
    }
    return PLAN_ITEM_GONE;
}

int RegistryPresence(const std::string& text)
{
    const CRegistryEntry entry = ParseRegistryEntry(text.c_str());
    HKEY root = RegistryRootKey(entry.root);
    // An entry the removal refuses to read is one it leaves: it cannot be told.
    if (entry.status != REG_ENTRY_OK || !root)
        return PLAN_ITEM_UNKNOWN;
    CRegKey key;
    const LONG opened = RegOpenKeyExA(root, entry.subKey.c_str(), 0, KEY_QUERY_VALUE, key.Out());
    if (opened == ERROR_FILE_NOT_FOUND)
        return PLAN_ITEM_GONE;
    if (opened != ERROR_SUCCESS)
        return PLAN_ITEM_THERE; // there, though it does not open for this account
    if (entry.valueName.empty())
        return PLAN_ITEM_THERE;
    const LONG queried = RegQueryValueExA(key.Get(), entry.valueName.c_str(), nullptr, nullptr, nullptr, nullptr);
    return queried == ERROR_FILE_NOT_FOUND ? PLAN_ITEM_GONE : PLAN_ITEM_THERE;
}

} // namespace

int LookAtPlanItem(const std::string& list, const std::string& entry)
{
    if (list == "Drivers")
        return DriverPresence(entry);
    if (list == "RegistryKeys")
        return RegistryPresence(entry);
    return PLAN_ITEM_UNKNOWN;
}
