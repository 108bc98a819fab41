// The candidate set, the masking cascade and the removal plan.
#include "scripts/RemovalPlan.h"

#include "env/PathRecord.h"
#include "scripts/PlanEntry.h"
#include "scripts/TextUtil.h"

#include <algorithm>
#include <cstring>
#include <string>

const char* const VEILOR_PROFILE_NAME = "Veilor";

namespace {

// Removed with the last printer, in this order, under HKEY_LOCAL_MACHINE.
struct MakerKey {
    const char* subKey;
    int deltree;
};
const MakerKey kMakerKeys[] = {
    {"SOFTWARE\\ORVANTA\\OEM02", 1},
    {"SOFTWARE\\ORVANTA\\PRNSET64", 1},
    {"SOFTWARE\\ORVANTA\\Filters", 1},
    {"SOFTWARE\\ORVANTA", 0},
};

// The text up to the first blank; the whole text when it has none.
std::string FirstWord(const char* text)
{
    const char* blank = std::strchr(text, ' ');
    return blank ? std::string(text, blank) : std::string(text);
}

} // namespace

const char* VeilorExecutable(const COSVersion& os)
{
    return os.IsWin32s() ? "VEILOR.EXE" : "VEILOR32.EXE";
}

int BuildCandidates(CUninstallData& data, bool unveilorSwitch)
{
    data.candidates.Clear();
    int merged = 0;
    // Every profile's lists appended, then each list sorted once: the same
    // lists as merging profile by profile (the first of equal texts stays),
    // at the cost of one sort however many profiles there are.
    for (const CUninstallProfile& profile : data.profiles) {
        if (profile.isIgnore)
            continue;
        for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
            TextList& list = data.candidates.List(i);
            const TextList& more = profile.List(i);
            list.insert(list.end(), more.begin(), more.end());
        }
        merged = 1;
    }
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
        SortUnique(data.candidates.List(i));

    // The masking program's items go only with the last printer (final
    // removals), unless the switch asks to remove that program alone.
    CUninstallProfile veilor;
    if (FindProfileByName(data, veilor, VEILOR_PROFILE_NAME)) {
        if (unveilorSwitch)
            data.candidates = veilor;
        else
            SubtractProfile(data.candidates, veilor);
    }
    return merged;
}

namespace {

// Whether a printer stays for the plan. Another maker's printer stays only
// for the items of a profile that its driver has: it is never removed, and
// it may well use the maker's driver. After the printer step every printer
// still installed stays, the picked ones whose deletion failed too.
bool StaysForPlan(const CActivePrinter& printer, bool profileFound, bool afterPrinterStep)
{
    if (printer.isRemoved)
        return false;
    if (printer.isForeign)
        return profileFound;
    return printer.notSelected || afterPrinterStep;
}

void BuildPlanFrom(CUninstallData& data, bool afterPrinterStep, const TextList& otherDrivers)
{
    data.stillNeeded.Clear();
    data.plan.Clear();
    data.keptCount = 0;

    // A masking printer goes with the printer it names. One pass in list
    // order: a printer selected here counts as going when the pass reaches
    // it later, not when the pass has already gone by. After the printer
    // step nothing is chosen any more.
    std::vector<CActivePrinter>& printers = data.printers;
    for (std::size_t n = 0; n < printers.size() && !afterPrinterStep; ++n) {
        if (printers[n].isForeign || printers[n].isRemoved || printers[n].notSelected)
            continue;
        for (CActivePrinter& masking : printers) {
            if (!masking.maskedName.empty() && EqualNoCase(masking.maskedName, printers[n].printerName))
                masking.notSelected = 0;
        }
    }

    // What the printers that stay still need.
    CUninstallProfile profile;
    for (const CActivePrinter& printer : printers) {
        if (printer.isRemoved)
            continue;
        const bool found = FindProfileByName(data, profile, printer.driverName.c_str()) ||
                           FindMfgProfile(data, profile, printer.driverName.c_str());
        if (StaysForPlan(printer, found, afterPrinterStep)) {
            ++data.keptCount;
            if (found)
                MergeProfile(data.stillNeeded, profile);
        }
    }
    // Installed printers the list does not hold stay like another maker's.
    for (const std::string& driver : otherDrivers) {
        if (FindProfileByName(data, profile, driver.c_str()) || FindMfgProfile(data, profile, driver.c_str())) {
            ++data.keptCount;
            MergeProfile(data.stillNeeded, profile);
        }
    }

    data.plan = data.candidates;
    if (data.keptCount == 0)
        AddFinalRemovals(data, data.plan);

    // Ignore profiles never go. Catch-all profiles stay while any printer
    // stays and go with the final removals when none does.
    for (const CUninstallProfile& p : data.profiles) {
        if (p.isIgnore || (p.isCatchAll && data.keptCount > 0))
            MergeProfile(data.stillNeeded, p);
    }
    SubtractProfile(data.plan, data.stillNeeded);

    const std::string executable = VeilorExecutable(data.osVersion);
    data.veilorStays = 1;
    for (const std::string& entry : data.plan.Files) {
        if (PlanEntryIdentity(PLAN_FILES, entry) == FoldedNoCase(executable))
            data.veilorStays = 0;
    }

    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        SortUnique(data.stillNeeded.List(i));
        SortUnique(data.plan.List(i));
    }
}

} // namespace

int BuildPlan(CUninstallData& data)
{
    BuildPlanFrom(data, false, TextList());
    return 1;
}

int BuildPlanAfterPrinterStep(CUninstallData& data, const TextList& otherInstalledDrivers)
{
    BuildPlanFrom(data, true, otherInstalledDrivers);
    return 1;
}

int FindProfileByName(const CUninstallData& data, CUninstallProfile& target, const char* name)
{
    for (const CUninstallProfile& profile : data.profiles) {
        if (EqualNoCase(profile.name.c_str(), name ? name : "")) {
            target = profile;
            return 1;
        }
    }
    target.Clear();
    return 0;
}

int FindMfgProfile(const CUninstallData& data, CUninstallProfile& target, const char* driverName)
{
    target.Clear();
    const std::string word = FirstWord(driverName ? driverName : "");
    int found = 0;
    for (const CUninstallProfile& profile : data.profiles) {
        if (profile.isMfg && EqualNoCase(FirstWord(profile.name.c_str()), word)) {
            target = profile; // a later match replaces an earlier one
            found = 1;
        }
    }
    return found;
}

void MergeProfile(CUninstallProfile& target, const CUninstallProfile& source)
{
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        TextList& list = target.List(i);
        const TextList& more = source.List(i);
        list.insert(list.end(), more.begin(), more.end());
        SortUnique(list);
    }
}

void SubtractProfile(CUninstallProfile& target, const CUninstallProfile& other)
{
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        TextList& list = target.List(i);
        const TextList& away = other.List(i);
        if (list.empty() || away.empty())
            continue;
        // What stays, read once; each item judged by what its executor
        // would act on, never by its spelling.
        const CStayingEntries staying(i, away);
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::string& item) { return staying.Keeps(item); }),
                   list.end());
    }
}

int AddRegistryEntry(CUninstallProfile& profile, const char* rootName, const char* subKey,
                     const char* valueName, int deltree)
{
    static const char* const kRootNames[] = {"HKLM", "HKCR", "HKCU", "HKU"};
    bool known = false;
    for (const char* name : kRootNames)
        known = known || (rootName && std::strcmp(rootName, name) == 0);
    if (!known)
        rootName = nullptr;
    if (!rootName || !subKey || !*subKey)
        return 0;
    if (!valueName)
        valueName = "";
    // The registry removal reads the entry back field by field: a
    // comma ends a field even inside the quotes, and the quotes at both ends
    // of a field go. A sub key or value name that holds a comma, begins or
    // ends with a quote, or ends in half a double-byte character (which
    // would take the closing quote) would be read as another key or value.
    for (const char* text : {subKey, valueName}) {
        const std::size_t length = std::strlen(text);
        if (std::strchr(text, ',') || (length && (text[0] == '"' || text[length - 1] == '"')) ||
            EndsInLoneLeadByte(text))
            return 0;
    }

    std::string entry = rootName;
    entry += ",\"";
    entry += subKey;
    entry += "\",\"";
    entry += valueName;
    entry += "\",";
    entry += deltree ? "1" : "0";
    // A cut entry would name another key (and lose its deltree flag).
    if (entry.size() >= TEXT_SIZE)
        return 0;
    profile.RegistryKeys.push_back(entry);
    return 1;
}

void AddFinalRemovals(CUninstallData& data, CUninstallProfile& target)
{
    if (data.keptCount != 0)
        return;

    CUninstallProfile veilor;
    if (FindProfileByName(data, veilor, VEILOR_PROFILE_NAME))
        MergeProfile(target, veilor);

    // Every script deletes itself by name wherever files are removed.
    for (const CUninstallProfile& profile : data.profiles) {
        char fname[TEXT_SIZE], ext[TEXT_SIZE];
        SplitPath(profile.scriptPath.c_str(), nullptr, nullptr, fname, ext);
        if (EqualNoCase(ext, ".unm"))
            target.Files.push_back(std::string(fname) + ext);
    }

    for (const MakerKey& key : kMakerKeys)
        AddRegistryEntry(target, "HKLM", key.subKey, "", key.deltree);
}
