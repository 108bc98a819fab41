// Parsing and ordering of RegistryKeys entries.
#include "removal/RegistryEntry.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The trims cut the text in place: every entry of a removal is read twice
// (for its order and for its removal), and a copy per trim would cost more
// than the reading.
void TrimBlanks(std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    text.erase(last);
    text.erase(0, first);
}

void TrimQuotes(std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && text[first] == '"')
        ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] == '"')
        --last;
    text.erase(last);
    text.erase(0, first);
}

// Whether the last character of text is a backslash and not the trail byte
// of a double-byte character.
bool EndsInBackslashChar(const std::string& text)
{
    bool backslash = false;
    for (std::size_t i = 0; i < text.size();) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            backslash = false;
            i += 2;
        } else {
            backslash = text[i] == '\\';
            ++i;
        }
    }
    return backslash;
}

// Removes blanks and backslashes at both ends until none is left there.
void TrimKeyEnds(std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && (IsBlank(text[first]) || text[first] == '\\'))
        ++first;
    text.erase(0, first);
    for (;;) {
        if (!text.empty() && IsBlank(text.back()))
            text.pop_back();
        else if (EndsInBackslashChar(text))
            text.pop_back();
        else
            break;
    }
}

// The text up to the next comma (or the end); pos moves past the comma.
// false when there is no comma left and the text is used up.
bool NextField(const std::string& text, std::size_t& pos, std::string& field, bool& sawComma)
{
    std::size_t comma = text.find(',', pos);
    sawComma = comma != std::string::npos;
    std::size_t end = sawComma ? comma : text.size();
    field.assign(text, pos, end - pos);
    pos = sawComma ? comma + 1 : text.size();
    return true;
}

} // namespace

int RegistryRootFromName(const char* name)
{
    static const struct {
        const char* name;
        int root;
    } roots[] = {
        {"HKLM", REG_ROOT_HKLM},
        {"HKCR", REG_ROOT_HKCR},
        {"HKCU", REG_ROOT_HKCU},
        {"HKU", REG_ROOT_HKU},
    };
    if (!name)
        return REG_ROOT_NONE;
    for (const auto& root : roots)
        if (EqualNoCase(name, root.name))
            return root.root;
    return REG_ROOT_NONE;
}

CRegistryEntry ParseRegistryEntry(const char* text)
{
    CRegistryEntry entry;
    if (!text)
        return entry;
    const std::string whole = text;

    // Base key, sub key and value name end at the first three commas; the
    // deltree field is the rest.
    std::size_t pos = 0;
    std::string base, subKey, valueName, deltree;
    bool comma1 = false, comma2 = false, comma3 = false;
    NextField(whole, pos, base, comma1);
    if (!comma1)
        return entry;
    NextField(whole, pos, subKey, comma2);
    if (!comma2)
        return entry;
    std::size_t third = whole.find(',', pos);
    comma3 = third != std::string::npos;
    valueName.assign(whole, pos, (comma3 ? third : whole.size()) - pos);
    if (comma3)
        deltree.assign(whole, third + 1, std::string::npos);

    TrimBlanks(base);
    TrimQuotes(base);
    TrimBlanks(base);
    entry.rootName = std::move(base);

    TrimBlanks(subKey);
    TrimQuotes(subKey);
    TrimKeyEnds(subKey);
    entry.subKey = std::move(subKey);

    TrimBlanks(valueName);
    TrimQuotes(valueName);
    entry.valueName = std::move(valueName);

    entry.deltree = comma3 && !deltree.empty() && deltree[0] == '1';
    entry.hasDeltreeField = comma3;
    entry.deltreeField = std::move(deltree);

    entry.root = RegistryRootFromName(entry.rootName.c_str());
    if (entry.root == REG_ROOT_NONE)
        entry.status = REG_ENTRY_UNKNOWN_ROOT;
    else if (entry.subKey.empty())
        entry.status = REG_ENTRY_EMPTY_SUBKEY;
    else
        entry.status = REG_ENTRY_OK;
    return entry;
}

std::string RegistryEntrySortKey(const char* text)
{
    CRegistryEntry entry = ParseRegistryEntry(text);
    if (entry.status == REG_ENTRY_OK) {
        std::string key;
        key.reserve(entry.rootName.size() + entry.subKey.size() + entry.valueName.size() + 4);
        key.append(entry.rootName).append(1, ',').append(entry.subKey).append(1, ',');
        key.append(entry.valueName).append(1, ',').append(entry.deltree ? "1" : "0");
        return key;
    }
    std::string key = text ? text : "";
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    return key;
}

void OrderRegistryEntries(TextList& entries)
{
    std::vector<std::pair<std::string, std::string>> keyed; // sort key, entry
    keyed.reserve(entries.size());
    for (const std::string& entry : entries)
        keyed.emplace_back(RegistryEntrySortKey(entry.c_str()), entry);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return CompareNoCase(a.first, b.first) < 0;
    });
    TextList ordered;
    ordered.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && EqualNoCase(keyed[i].first, keyed[i - 1].first))
            continue;
        ordered.push_back(std::move(keyed[i].second));
    }
    std::reverse(ordered.begin(), ordered.end());
    entries.swap(ordered);
}
