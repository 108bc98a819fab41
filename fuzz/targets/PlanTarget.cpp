// Input kind "plan": the bytes up to the first NUL are an uninstall script,
// the bytes after it choose the run: a byte for the switch "UNVEILOR" and
// the platform family, then one byte per printer (at most 16) that says
// which profile's driver it uses and whether it stays, is foreign, is
// already removed or masks another printer. Without those bytes every
// profile gets one printer and every printer goes.
//
// Holds: the candidates are the items of the profiles that are not ignore
// profiles (the Veilor rules applied); no plan item is in stillNeeded; no
// item of an ignore profile is in the plan; nothing of a kept printer's
// profile is in the plan, nor an entry that would act on what such a profile
// or an ignore profile names (CStayingEntries); keptCount counts the printers that stay; the final
// removals appear only when it is 0 (otherwise the plan is part of the
// candidates); the lists stay sorted, unique text fields; veilorStays says
// whether the plan's Files remove the companion's executable (by the file
// each entry names); printers are
// only ever selected by the masking cascade, never unselected.
#include "fuzz/targets/FuzzCheck.h"
#include "fuzz/targets/ProfileChecks.h"

#include "scripts/PlanEntry.h"
#include "scripts/RemovalPlan.h"
#include "scripts/ScriptLoader.h"
#include "scripts/TextUtil.h"

#include <cstring>

namespace {

std::string FirstWord(const std::string& text)
{
    return text.substr(0, text.find(' '));
}

void MakePrinters(CUninstallData& data, CFuzzReader& controls, bool haveControls)
{
    const std::size_t count = haveControls ? 16 : data.profiles.size();
    for (std::size_t i = 0; i < count && !(haveControls && controls.Empty()); ++i) {
        const std::uint8_t c = haveControls ? controls.Byte() : 0;
        CActivePrinter printer;
        printer.printerName = "Printer " + std::to_string(i);
        if (!data.profiles.empty()) {
            const CUninstallProfile& p = data.profiles[(haveControls ? c >> 5 : i) % data.profiles.size()];
            // A driver of a manufacturer profile is named by its first word.
            printer.driverName = p.isMfg ? FirstWord(p.name) + " Model " + std::to_string(i) : p.name;
        } else {
            printer.driverName = "Driver " + std::to_string(i);
        }
        printer.notSelected = c & 1;
        printer.isForeign = (c >> 1) & 1;
        printer.isRemoved = (c >> 2) & 1;
        if ((c >> 3) & 1)
            printer.maskedName = "PRINTER " + std::to_string((i + 1 + (c >> 4 & 1)) % (count ? count : 1));
        data.printers.push_back(printer);
    }
}

// The profile BuildPlan takes for a printer's driver.
bool ProfileOfDriver(const CUninstallData& data, const std::string& driver, CUninstallProfile& profile)
{
    return FindProfileByName(data, profile, driver.c_str()) || FindMfgProfile(data, profile, driver.c_str());
}

bool IsFinalRemoval(const CUninstallData& data, int list, const std::string& item)
{
    CUninstallProfile finals;
    CUninstallData copy;
    copy.profiles = data.profiles;
    copy.osVersion = data.osVersion;
    AddFinalRemovals(copy, finals);
    return ListHolds(finals.List(list), item);
}

void CheckCandidates(const CUninstallData& data, bool unveilor)
{
    CUninstallProfile veilor;
    const bool haveVeilor = FindProfileByName(data, veilor, VEILOR_PROFILE_NAME) != 0;
    CheckSortedLists(data.candidates, "candidates");
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const TextList& list = data.candidates.List(i);
        if (haveVeilor && unveilor) {
            FUZZ_CHECK(list == veilor.List(i), "with UNVEILOR the candidates are the Veilor profile");
            continue;
        }
        const CStayingEntries veilorItems(i, haveVeilor ? veilor.List(i) : TextList());
        for (const CUninstallProfile& p : data.profiles) {
            for (const std::string& item : p.List(i)) {
                const bool veilorItem = haveVeilor && veilorItems.Keeps(item);
                if (!p.isIgnore && !veilorItem)
                    FUZZ_CHECK(ListHolds(list, item), "candidate missing: " + Shown(item));
            }
        }
        for (const std::string& item : list) {
            bool fromProfile = false;
            for (const CUninstallProfile& p : data.profiles)
                fromProfile = fromProfile || (!p.isIgnore && ListHolds(p.List(i), item));
            FUZZ_CHECK(fromProfile, "candidate of no profile: " + Shown(item));
            if (haveVeilor)
                FUZZ_CHECK(!veilorItems.Keeps(item), "Veilor item among candidates: " + Shown(item));
        }
    }
}

void CheckPlan(const CUninstallData& data, const std::vector<CActivePrinter>& before)
{
    CheckSortedLists(data.plan, "plan");
    CheckSortedLists(data.stillNeeded, "stillNeeded");

    int kept = 0;
    for (std::size_t n = 0; n < data.printers.size(); ++n) {
        const CActivePrinter& p = data.printers[n];
        FUZZ_CHECK(p.notSelected <= before[n].notSelected, "the cascade kept a printer back: " + p.printerName);
        if (p.isRemoved)
            continue;
        // Another maker's printer stays with its driver's profile when the
        // scripts have one for that driver; a printer of the maker stays
        // when it is not picked.
        CUninstallProfile profile;
        const bool found = ProfileOfDriver(data, p.driverName, profile);
        if (p.isForeign ? !found : !p.notSelected)
            continue;
        ++kept;
        if (!found)
            continue;
        for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
            for (const std::string& item : profile.List(i))
                FUZZ_CHECK(!ListHolds(data.plan.List(i), item),
                           "item of kept printer " + p.printerName + " in the plan: " + Shown(item));
    }
    FUZZ_CHECK(data.keptCount == kept, "keptCount " + std::to_string(data.keptCount));

    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const CStayingEntries stays(i, data.stillNeeded.List(i));
        for (const std::string& item : data.plan.List(i)) {
            FUZZ_CHECK(!ListHolds(data.stillNeeded.List(i), item), "plan item still needed: " + Shown(item));
            FUZZ_CHECK(!stays.Keeps(item), "plan item acts on what stays: " + Shown(item));
            for (const CUninstallProfile& p : data.profiles)
                if (p.isIgnore)
                    FUZZ_CHECK(!ListHolds(p.List(i), item), "item of ignore profile in the plan: " + Shown(item));
            const bool candidate = ListHolds(data.candidates.List(i), item);
            if (data.keptCount > 0)
                FUZZ_CHECK(candidate, "plan item beyond the candidates while a printer stays: " + Shown(item));
            else
                FUZZ_CHECK(candidate || IsFinalRemoval(data, i, item), "plan item of nowhere: " + Shown(item));
        }
    }

    bool removesCompanion = false;
    const char* executable = VeilorExecutable(data.osVersion);
    for (const std::string& entry : data.plan.Files)
        removesCompanion = removesCompanion || EqualNoCase(PlanFileName(entry), executable);
    FUZZ_CHECK(data.veilorStays == (removesCompanion ? 0 : 1), "veilorStays");
}

} // namespace

void CheckPlanInput(const std::uint8_t* data, std::size_t size)
{
    const std::string script = TextPart(data, size);
    const std::string rest = RestPart(data, size);
    CFuzzReader controls(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
    const bool haveControls = !rest.empty();
    const std::uint8_t run = controls.Byte();
    const bool unveilor = run & 1;
    static const int kFamilies[] = {PF_NT, PF_WIN9X, PF_WIN32S, PF_UNKNOWN};

    CUninstallData plan;
    plan.osVersion.platformFamily = kFamilies[(run >> 1) & 3];
    LoadScriptText(plan.profiles, "C:\\Windows\\System32\\spool\\drivers\\x64\\RDSCRIPT.unm", script.data(),
                   script.size());
    CheckRegistry(plan.profiles);

    const int merged = BuildCandidates(plan, unveilor);
    bool anyMerged = false;
    for (const CUninstallProfile& p : plan.profiles)
        anyMerged = anyMerged || !p.isIgnore;
    FUZZ_CHECK(merged == (anyMerged ? 1 : 0), "BuildCandidates result");
    CheckCandidates(plan, unveilor);

    MakePrinters(plan, controls, haveControls);
    const std::vector<CActivePrinter> before = plan.printers;
    FUZZ_CHECK(BuildPlan(plan) == 1, "");
    CheckPlan(plan, before);
}
