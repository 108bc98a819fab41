// Input kind "script": the bytes up to the first NUL are one uninstall
// script, the bytes after it a second one, loaded after the first.
//
// Holds: a script loads exactly when one of its starter sections has an
// entry and the loader can read it whole (ScriptUnreadPart says nothing),
// and a script that does not load leaves the registry as it was; the
// registry stays sorted, unique and well formed; a category list stays below
// the 4096 bytes of its buffer; loading a script a second time changes
// nothing (the profiles registered first survive).
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/ProfileChecks.h"

#include "scripts/Ini.h"
#include "scripts/ScriptLoader.h"
#include "scripts/TextUtil.h"

namespace {

const char* const kStarterSections[] = {"UnPrinterMfgs", "UnPrinterDrivers", "Unz_CatchAll", "Unx_Ignore"};

bool LoadsWhole(const std::string& text)
{
    CIni store;
    store.LoadFromBuffer(text.data(), text.size());
    if (!ScriptUnreadPart(store).empty())
        return false;
    for (const char* name : kStarterSections)
        if (store.GetEntryCount(name) > 0)
            return true;
    return false;
}

bool SameProfile(const CUninstallProfile& a, const CUninstallProfile& b)
{
    if (a.name != b.name || a.isMfg != b.isMfg || a.isCatchAll != b.isCatchAll || a.isIgnore != b.isIgnore ||
        a.prefix != b.prefix || a.scriptPath != b.scriptPath)
        return false;
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
        if (a.List(i) != b.List(i))
            return false;
    return true;
}

bool SameRegistry(const ProfileList& a, const ProfileList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameProfile(a[i], b[i]))
            return false;
    return true;
}

void LoadAndCheck(ProfileList& registry, const std::string& text, const char* path)
{
    const ProfileList before = registry;
    const int loaded = LoadScriptText(registry, path, text.data(), text.size());
    FUZZ_CHECK(loaded == (LoadsWhole(text) ? 1 : 0), path);
    if (!loaded)
        FUZZ_CHECK(SameRegistry(before, registry), "a script that did not load changed the registry");
    CheckRegistry(registry);
}

} // namespace

bool ListHolds(const TextList& list, const std::string& item)
{
    for (const std::string& x : list)
        if (EqualNoCase(x, item))
            return true;
    return false;
}

void CheckSortedLists(const CUninstallProfile& profile, const std::string& what)
{
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const TextList& list = profile.List(i);
        const std::string where = what + "." + CUninstallProfile::ListName(i);
        for (std::size_t n = 0; n < list.size(); ++n) {
            FUZZ_CHECK(IsFieldText(list[n]), where + " " + Shown(list[n]));
            // A category entry is never empty (an empty text ends the section's
            // multi-text); Drivers holds the profile's own name, which may be.
            if (&list != &profile.Drivers)
                FUZZ_CHECK(!list[n].empty(), where);
            if (n > 0)
                FUZZ_CHECK(CompareNoCase(list[n - 1], list[n]) < 0,
                           where + " " + Shown(list[n - 1]) + " before " + Shown(list[n]));
        }
    }
}

void CheckRegistry(const ProfileList& registry)
{
    for (std::size_t n = 0; n < registry.size(); ++n) {
        const CUninstallProfile& p = registry[n];
        const std::string what = "profile " + Shown(p.name);
        if (n > 0)
            FUZZ_CHECK(CompareNoCase(registry[n - 1].name, p.name) < 0, what + " after " + Shown(registry[n - 1].name));
        FUZZ_CHECK(p.isMfg + p.isCatchAll + p.isIgnore <= 1, what);
        FUZZ_CHECK(IsFieldText(p.name), what);
        FUZZ_CHECK(IsFieldText(p.prefix), what + " prefix " + Shown(p.prefix));
        FUZZ_CHECK(IsFieldText(p.scriptPath), what);
        FUZZ_CHECK(p.name.empty() || (p.name.front() != '"' && p.name.back() != '"'), what);
        if (p.isMfg)
            FUZZ_CHECK(p.Drivers.empty(), what);
        else
            FUZZ_CHECK(p.Drivers.size() == 1 && p.Drivers[0] == p.name, what);
        FUZZ_CHECK(p.OEMPaths.empty(), what);
        CheckSortedLists(p, what);
        for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
            std::size_t bytes = 0;
            for (const std::string& item : p.List(i))
                bytes += item.size() + 1;
            FUZZ_CHECK(bytes < 4096, what + " " + CUninstallProfile::ListName(i));
        }
    }
}

void CheckScriptInput(const std::uint8_t* data, std::size_t size)
{
    const std::string first = TextPart(data, size);
    const std::string second = RestPart(data, size);
    ProfileList registry;
    LoadAndCheck(registry, first, "C:\\Windows\\System32\\spool\\drivers\\x64\\RDSCRIPT.unm");
    LoadAndCheck(registry, second, "C:\\Program Files\\Orvanta\\second.unm");

    const ProfileList loaded = registry;
    LoadScriptText(registry, "C:\\again\\RDSCRIPT.unm", first.data(), first.size());
    FUZZ_CHECK(SameRegistry(loaded, registry), "loading the first script again changed the registry");
}
