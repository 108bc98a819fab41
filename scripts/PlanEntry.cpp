// The one reading of plan entries, and what stays of a list for the plan.
#include "scripts/PlanEntry.h"

#include "env/PathRecord.h"
#include "removal/RegistryEntry.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string TrimmedBlanks(const std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string TrimmedQuotes(const std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && text[first] == '"')
        ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] == '"')
        --last;
    return text.substr(first, last - first);
}

// The components of a path between "\" and "/", double-byte aware.
std::vector<std::string> PathComponents(const std::string& path)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            parts.back().append(path, i, 2);
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/')
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(c));
        ++i;
    }
    return parts;
}

// Whether the byte at the end of text (length n) is a whole single-byte
// character, not the trail byte of a double-byte one.
bool LastIsSingleByte(const std::string& text, std::size_t n)
{
    bool single = false;
    for (std::size_t i = 0; i < n;) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n) {
            single = false;
            i += 2;
        } else {
            single = true;
            ++i;
        }
    }
    return single;
}

// A component without its trailing dots and blanks; a dot name stays.
std::string ComponentForm(const std::string& part)
{
    if (part.find_first_not_of(". ") == std::string::npos)
        return part;
    std::size_t n = part.size();
    while (n > 0 && (part[n - 1] == '.' || part[n - 1] == ' ') && LastIsSingleByte(part, n))
        --n;
    return part.substr(0, n);
}

// The name and extension of a path (no drive, no folder), as SplitPath cuts
// it, in its file-system form.
std::string NameAndExtensionForm(const std::string& path)
{
    char fname[TEXT_SIZE], ext[TEXT_SIZE];
    SplitPath(FitText(path.c_str()).c_str(), nullptr, nullptr, fname, ext);
    return ComponentForm(TrimmedBlanks(std::string(fname) + ext));
}

// The key a RegistryKeys entry lies in, folded, "root\sub key"; HKCR is the
// machine's class key, which it shows.
std::string KeyPath(const CRegistryEntry& entry)
{
    const char* root = "hklm";
    switch (entry.root) {
    case REG_ROOT_HKCR:
        root = "hklm\\software\\classes";
        break;
    case REG_ROOT_HKCU:
        root = "hkcu";
        break;
    case REG_ROOT_HKU:
        root = "hku";
        break;
    default:
        break;
    }
    return std::string(root) + "\\" + FoldedNoCase(entry.subKey);
}

std::string ValueIdentity(const std::string& keyPath, const std::string& valueName)
{
    return keyPath + "\n" + FoldedNoCase(valueName);
}

// The keys above a folded key path, nearest first (the root's own text
// excepted), found at backslashes that are no trail bytes.
std::vector<std::string> KeysAbove(const std::string& path)
{
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < path.size();) {
        if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (path[i] == '\\')
            cuts.push_back(i);
        ++i;
    }
    std::vector<std::string> above;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        above.push_back(path.substr(0, *it));
    return above;
}

// The fields of an entry split at its first commas (quotes do not protect a
// comma); false when there are fewer than count fields.
bool Fields(const std::string& entry, std::size_t count, std::vector<std::string>& fields, bool restInLast)
{
    fields.clear();
    std::size_t pos = 0;
    for (std::size_t n = 0; n + 1 < count; ++n) {
        const std::size_t comma = entry.find(',', pos);
        if (comma == std::string::npos)
            return false;
        fields.push_back(entry.substr(pos, comma - pos));
        pos = comma + 1;
    }
    const std::size_t end = restInLast ? std::string::npos : entry.find(',', pos);
    fields.push_back(entry.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    return true;
}

std::string ShortcutIdentity(const std::string& entry)
{
    // Group, item and special location, as the shortcut step splits them.
    const std::size_t comma = entry.find(',');
    const std::string group = FileSystemPathForm(TrimmedQuotes(entry.substr(0, comma)));
    std::string item;
    if (comma != std::string::npos) {
        const std::size_t second = entry.find(',', comma + 1);
        item = FileSystemPathForm(TrimmedQuotes(
            entry.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1)));
    }
    if (item.empty())
        return FoldedNoCase(group);
    // The item's extension is replaced by ".LNK" and ".PIF" at removal.
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < item.size();) {
        if (IsLeadByte(static_cast<unsigned char>(item[i])) && i + 1 < item.size()) {
            i += 2;
            continue;
        }
        if (item[i] == '\\')
            nameStart = i + 1;
        ++i;
    }
    std::size_t dot = std::string::npos;
    for (std::size_t i = nameStart; i < item.size();) {
        if (IsLeadByte(static_cast<unsigned char>(item[i])) && i + 1 < item.size()) {
            i += 2;
            continue;
        }
        if (item[i] == '.')
            dot = i;
        ++i;
    }
    if (dot != std::string::npos && dot > nameStart)
        item.erase(dot);
    return FoldedNoCase(group + "," + item);
}

} // namespace

std::string FileSystemPathForm(const std::string& path)
{
    std::string form;
    for (const std::string& part : PathComponents(path)) {
        const std::string component = ComponentForm(part);
        if (component.empty())
            continue;
        if (!form.empty())
            form += '\\';
        form += component;
    }
    return form;
}

std::string PlanFileName(const std::string& entry)
{
    return NameAndExtensionForm(entry.substr(0, entry.find('=')));
}

std::string PlanEntryIdentity(int listIndex, const std::string& entry)
{
    std::vector<std::string> fields;
    switch (listIndex) {
    case PLAN_FILES:
        return FoldedNoCase(PlanFileName(entry));
    case PLAN_REGISTRY_KEYS: {
        const CRegistryEntry parsed = ParseRegistryEntry(entry.c_str());
        if (parsed.status != REG_ENTRY_OK)
            break;
        const std::string key = KeyPath(parsed);
        return parsed.valueName.empty() ? key : ValueIdentity(key, parsed.valueName);
    }
    case PLAN_SHORTCUTS:
        return ShortcutIdentity(entry);
    case PLAN_DELETE_INI:
        // File, section and key; text after a third comma is not read.
        if (!Fields(entry, 3, fields, false))
            break;
        return FoldedNoCase(NameAndExtensionForm(TrimmedBlanks(fields[0])) + "," + TrimmedBlanks(fields[1]) + "," +
                            TrimmedBlanks(fields[2]));
    case PLAN_DELETE_LOAD_RUN:
        if (!Fields(entry, 2, fields, true))
            break;
        return FoldedNoCase(TrimmedQuotes(TrimmedBlanks(fields[0])) + "," +
                            FileSystemPathForm(TrimmedQuotes(TrimmedBlanks(fields[1]))));
    case PLAN_HOOKS:
        if (!Fields(entry, 2, fields, true))
            break;
        return FoldedNoCase(NameAndExtensionForm(fields[0]) + "," + fields[1]);
    case PLAN_UN_SELF_REGISTER:
    case PLAN_OEM_PATHS:
    case PLAN_DIRECTORYS:
        return FoldedNoCase(FileSystemPathForm(TrimmedBlanks(entry)));
    case PLAN_PRINT_PROCESSORS:
    case PLAN_MONITORS:
    case PLAN_SERVICES:
    case PLAN_DRIVERS:
        return FoldedNoCase(TrimmedBlanks(entry));
    default:
        break;
    }
    return FoldedNoCase(entry);
}

CStayingEntries::CStayingEntries(int listIndex, const TextList& staying) : list(listIndex)
{
    for (const std::string& entry : staying) {
        identities.insert(PlanEntryIdentity(list, entry));
        if (list != PLAN_REGISTRY_KEYS)
            continue;
        const CRegistryEntry parsed = ParseRegistryEntry(entry.c_str());
        if (parsed.status != REG_ENTRY_OK)
            continue;
        const std::string key = KeyPath(parsed);
        keysNamed.insert(key);
        if (parsed.valueName.empty()) {
            wholeKeys.insert(key);
            if (parsed.deltree)
                trees.insert(key);
        }
    }
    keysSorted.assign(keysNamed.begin(), keysNamed.end());
    std::sort(keysSorted.begin(), keysSorted.end());
}

bool CStayingEntries::Keeps(const std::string& entry) const
{
    if (identities.count(PlanEntryIdentity(list, entry)))
        return true;
    if (list != PLAN_REGISTRY_KEYS || keysNamed.empty())
        return false;
    const CRegistryEntry parsed = ParseRegistryEntry(entry.c_str());
    if (parsed.status != REG_ENTRY_OK)
        return false;
    const std::string key = KeyPath(parsed);
    // Inside a tree that stays.
    if (trees.count(key))
        return true;
    for (const std::string& above : KeysAbove(key))
        if (trees.count(above))
            return true;
    if (!parsed.valueName.empty())
        return wholeKeys.count(key) != 0; // a value of a key that stays
    // A key deletion takes the key's values (a value that stays lies in it)
    // and a tree deletion every key below. A plain deletion of a key that
    // holds a staying key is kept as well: it could only fail, and the plan
    // says what the removal deletes.
    if (keysNamed.count(key))
        return true;
    const std::string below = key + "\\";
    const auto next = std::lower_bound(keysSorted.begin(), keysSorted.end(), below);
    return next != keysSorted.end() && next->compare(0, below.size(), below) == 0;
}
