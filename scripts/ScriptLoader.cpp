// Script loading: starter entries become profiles, category sections their
// lists.
#include "scripts/ScriptLoader.h"

#include "scripts/TextUtil.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Starter entries of one section share a buffer of one text field; category
// sections get a larger one. A script whose entries do not fit is not
// loaded (ScriptUnreadPart).
constexpr std::size_t STARTER_BUFFER = STARTER_SECTION_BUFFER;
constexpr std::size_t CATEGORY_BUFFER = CATEGORY_SECTION_BUFFER;

// The eleven categories read from a script, in reading order, with the
// member each one fills. Drivers and OEMPaths never come from a section.
struct Category {
    const char* name;
    TextList CUninstallProfile::*list;
};
const Category kCategories[] = {
    {"DeleteIni", &CUninstallProfile::DeleteIni},
    {"DeleteLoadRun", &CUninstallProfile::DeleteLoadRun},
    {"UnSelfRegister", &CUninstallProfile::UnSelfRegister},
    {"PrintProcessors", &CUninstallProfile::PrintProcessors},
    {"Monitors", &CUninstallProfile::Monitors},
    {"Services", &CUninstallProfile::Services},
    {"Hooks", &CUninstallProfile::Hooks},
    {"Files", &CUninstallProfile::Files},
    {"Shortcuts", &CUninstallProfile::Shortcuts},
    {"RegistryKeys", &CUninstallProfile::RegistryKeys},
    {"Directorys", &CUninstallProfile::Directorys},
};

enum StarterKind { STARTER_MFG, STARTER_DRIVER, STARTER_CATCHALL, STARTER_IGNORE };

struct Starter {
    const char* section;
    StarterKind kind;
};
// Reading order of the starter sections.
const Starter kStarters[] = {
    {"UnPrinterMfgs", STARTER_MFG},
    {"UnPrinterDrivers", STARTER_DRIVER},
    {"Unz_CatchAll", STARTER_CATCHALL},
    {"Unx_Ignore", STARTER_IGNORE},
};

bool NameLess(const CUninstallProfile& a, const CUninstallProfile& b)
{
    return CompareNoCase(a.name, b.name) < 0;
}

void ReadStarterSection(ProfileList& registry, const CIni& store, const char* path, const Starter& starter)
{
    char texts[STARTER_BUFFER];
    texts[0] = '\0';
    // Manufacturer entries are whole lines; the others are the keys alone.
    if (starter.kind == STARTER_MFG)
        store.GetSectionLines(starter.section, texts, sizeof texts);
    else
        store.GetSectionKeys(starter.section, texts, sizeof texts);

    for (const char* text = texts; text && *text; text = NextInMultiText(text)) {
        CUninstallProfile profile;
        profile.scriptPath = path;
        profile.isMfg = starter.kind == STARTER_MFG;
        profile.isCatchAll = starter.kind == STARTER_CATCHALL;
        profile.isIgnore = starter.kind == STARTER_IGNORE;
        ReadProfileSections(profile, store, text);
        if (starter.kind != STARTER_MFG)
            profile.Drivers.push_back(profile.name);
        RegisterProfile(registry, profile);
    }
}

// The starter sections of a loaded store into the registry; 0 when none has
// an entry.
int ReadLoadedScript(ProfileList& registry, const CIni& store, const char* path)
{
    bool anyStarter = false;
    for (const Starter& starter : kStarters)
        anyStarter = anyStarter || store.GetEntryCount(starter.section) > 0;
    if (!anyStarter)
        return 0; // no starter sections

    for (const Starter& starter : kStarters) {
        if (store.GetEntryCount(starter.section) > 0)
            ReadStarterSection(registry, store, path, starter);
    }
    SortProfiles(registry);
    DropDuplicateProfiles(registry);
    return 1;
}

// The section's entry texts as the loader reads them; how many bytes they
// take when they do not fit the buffer (0 when they fit).
std::size_t BytesPastBuffer(const CIni& store, const std::string& section, bool wholeLines, std::size_t size,
                            std::string& texts)
{
    texts.assign(size, '\0');
    const int got = wholeLines ? store.GetSectionLines(section.c_str(), &texts[0], size)
                               : store.GetSectionKeys(section.c_str(), &texts[0], size);
    return got < 0 ? static_cast<std::size_t>(-got) + 1 : 0;
}

std::string PastLimit(const std::string& section, std::size_t bytes, std::size_t limit, const char* kind)
{
    return "[" + section + "] takes " + std::to_string(bytes) + " bytes as the loader reads it (each entry with " +
           "one byte more, and one at the end); the " + std::to_string(limit) + "-byte limit of a " + kind +
           " section leaves the entries past it unread";
}

} // namespace

std::string ScriptUnreadPart(const CIni& store)
{
    if (store.nulLine)
        return "a NUL byte on line " + std::to_string(store.nulLine) + ": nothing after it can be read";
    for (const Starter& starter : kStarters) {
        if (store.GetEntryCount(starter.section) == 0)
            continue;
        std::string texts;
        const bool lines = starter.kind == STARTER_MFG;
        if (const std::size_t bytes = BytesPastBuffer(store, starter.section, lines, STARTER_BUFFER, texts))
            return PastLimit(starter.section, bytes, STARTER_BUFFER, "starter");
        for (const char* text = texts.c_str(); text && *text; text = NextInMultiText(text)) {
            char name[TEXT_SIZE];
            CopyText(name, sizeof name, text);
            char* prefix = SplitAt(name, ',');
            SplitAt(prefix, ',');
            const std::string cut = FitText(prefix ? prefix : "");
            for (const Category& category : kCategories) {
                const std::string section = FitText((cut + "." + category.name).c_str());
                std::string items;
                if (const std::size_t bytes = BytesPastBuffer(store, section, true, CATEGORY_BUFFER, items))
                    return PastLimit(store.FindSection(section.c_str())->name, bytes, CATEGORY_BUFFER, "category");
            }
        }
    }
    return {};
}

int LoadScript(ProfileList& registry, const char* path)
{
    return LoadScript(registry, path, nullptr);
}

int LoadScript(ProfileList& registry, const char* path, ScriptLoadFailure* failure, std::string* unread)
{
    ScriptLoadFailure why = SCRIPT_LOADED;
    int loaded = 0;
    std::string part;
    // A path that does not fit a text field is not opened (CIni refuses it).
    CIni store;
    if (!path || !store.Load(path))
        why = SCRIPT_NOT_READ; // failed to open file
    else if (!(part = ScriptUnreadPart(store)).empty())
        why = SCRIPT_NOT_WHOLE;
    else if (!(loaded = ReadLoadedScript(registry, store, path)))
        why = SCRIPT_NO_STARTER;
    if (failure)
        *failure = why;
    if (unread)
        *unread = part;
    return loaded;
}

int LoadScriptText(ProfileList& registry, const char* path, const char* data, std::size_t size)
{
    CIni store;
    if (!path || !store.LoadFromBuffer(data, size) || !ScriptUnreadPart(store).empty())
        return 0;
    return ReadLoadedScript(registry, store, path);
}

void ReadProfileSections(CUninstallProfile& profile, const CIni& store, const char* text)
{
    char name[TEXT_SIZE];
    CopyText(name, sizeof name, text);
    char* prefix = SplitAt(name, ',');
    // The third field, the number, changes nothing and is not kept.
    SplitAt(prefix, ',');

    // Cutting at a comma or a quote can leave half a double-byte character at
    // the end of a field; FitText drops it like any character cut in two.
    profile.name = TrimField(name, '"');
    profile.prefix = FitText(prefix ? prefix : "");

    TextList scratch;
    for (const Category& category : kCategories) {
        if (ReadCategory(scratch, store, profile.prefix.c_str(), category.name))
            profile.*category.list = scratch;
    }
}

int ReadCategory(TextList& list, const CIni& store, const char* prefix, const char* category)
{
    list.clear();
    std::string sectionName = prefix ? prefix : "";
    if (category && *category) {
        sectionName += '.';
        sectionName += category;
    }
    // Section names are held in text fields; the lookup is cut the same way.
    sectionName = FitText(sectionName.c_str());

    std::string texts(CATEGORY_BUFFER, '\0');
    if (store.GetSectionLines(sectionName.c_str(), &texts[0], texts.size()) == 0)
        return 0;
    for (const char* text = texts.c_str(); text && *text; text = NextInMultiText(text))
        list.push_back(text);
    SortUnique(list);
    return list.empty() ? 0 : 1;
}

void RegisterProfile(ProfileList& registry, const CUninstallProfile& profile)
{
    registry.push_back(profile);
}

void SortProfiles(ProfileList& registry)
{
    if (registry.size() < 2)
        return;
    std::stable_sort(registry.begin(), registry.end(), NameLess);
}

void DropDuplicateProfiles(ProfileList& registry)
{
    registry.erase(std::unique(registry.begin(), registry.end(),
                               [](const CUninstallProfile& kept, const CUninstallProfile& next) {
                                   return EqualNoCase(kept.name, next.name);
                               }),
                   registry.end());
}
