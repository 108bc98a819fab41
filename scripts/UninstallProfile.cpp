/*
 * Gives the separately named lists one numbering, so that code can loop over them by index. A
 * table of member pointers picks the list out of the profile at hand, and a parallel table gives
 * its name.
 */
#include "scripts/UninstallProfile.h"

namespace {

// Must keep the same order as kListNames. A table with fewer than LIST_COUNT entries still
// compiles and ends in null pointers.
TextList CUninstallProfile::*const kLists[CUninstallProfile::LIST_COUNT] = {
    &CUninstallProfile::DeleteIni,      &CUninstallProfile::DeleteLoadRun,
    &CUninstallProfile::UnSelfRegister, &CUninstallProfile::PrintProcessors,
    &CUninstallProfile::Monitors,       &CUninstallProfile::Services,
    &CUninstallProfile::Hooks,          &CUninstallProfile::Files,
    &CUninstallProfile::Drivers,        &CUninstallProfile::Shortcuts,
    &CUninstallProfile::OEMPaths,       &CUninstallProfile::RegistryKeys,
    &CUninstallProfile::Directorys,
};

const char* const kListNames[CUninstallProfile::LIST_COUNT] = {
    "DeleteIni", "DeleteLoadRun", "UnSelfRegister", "PrintProcessors", "Monitors",
    "Services",  "Hooks",         "Files",          "Drivers",         "Shortcuts",
    "OEMPaths",  "RegistryKeys",  "Directorys",
};

} // namespace

TextList& CUninstallProfile::List(int index)
{
    // The index is not checked; it must be 0 to LIST_COUNT - 1.
    return this->*kLists[index];
}

const TextList& CUninstallProfile::List(int index) const
{
    return this->*kLists[index];
}

const char* CUninstallProfile::ListName(int index)
{
    return kListNames[index];
}

void CUninstallProfile::Clear()
{
    *this = CUninstallProfile();
}
