// Input kind "ini": any bytes as the text of an INI file.
//
// Holds: every name, key and value is a text field; no key or value keeps a
// line break, the comment mark or outer blanks, no key an "="; the queries
// find the first section of a name, count its entries, and fill a buffer of
// any size without writing past it, with the totals the entries give; the
// text Save writes reads back as the same store.
#include "fuzz/targets/FuzzCheck.h"

#include "scripts/Ini.h"
#include "scripts/TextUtil.h"

#include <cstring>
#include <memory>

namespace {

bool HasAny(const std::string& text, const char* set)
{
    return text.find_first_of(set) != std::string::npos;
}

bool HasOuterBlank(const std::string& text)
{
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

void CheckEntries(const CIni& store)
{
    for (const CIniSection& section : store.sections) {
        FUZZ_CHECK(IsFieldText(section.name), Shown(section.name));
        FUZZ_CHECK(!HasAny(section.name, "\r\n"), Shown(section.name));
        for (const CIniEntry& entry : section.entries) {
            FUZZ_CHECK(IsFieldText(entry.key), Shown(entry.key));
            FUZZ_CHECK(IsFieldText(entry.value), Shown(entry.value));
            FUZZ_CHECK(!HasAny(entry.key, "\r\n;="), Shown(entry.key));
            FUZZ_CHECK(!HasAny(entry.value, "\r\n;"), Shown(entry.value));
            FUZZ_CHECK(!HasOuterBlank(entry.key), Shown(entry.key));
            FUZZ_CHECK(!HasOuterBlank(entry.value), Shown(entry.value));
        }
    }
}

// The texts a query of the section gives, as the store defines them.
std::vector<std::string> ExpectedTexts(const CIniSection& section, bool withValues)
{
    std::vector<std::string> texts;
    for (const CIniEntry& entry : section.entries) {
        std::string text = entry.key;
        if (withValues && !entry.value.empty())
            text += "=" + entry.value;
        texts.push_back(FitText(text.c_str()));
    }
    return texts;
}

// One query into a buffer of exactly size bytes (a heap block of that size,
// so that a write past it is caught).
void CheckQuery(const CIni& store, const CIniSection& section, bool withValues, std::size_t size)
{
    std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
    if (size)
        buffer[0] = '\0';
    const int result = withValues ? store.GetSectionLines(section.name.c_str(), buffer.get(), size)
                                  : store.GetSectionKeys(section.name.c_str(), buffer.get(), size);
    const std::vector<std::string> expected = ExpectedTexts(section, withValues);
    if (section.name.empty() || expected.empty()) {
        FUZZ_CHECK(result == 0, Shown(section.name));
        return;
    }
    std::size_t total = 0, fitted = 0;
    for (const std::string& text : expected) {
        total += text.size() + 1;
        if (total < size)
            ++fitted;
    }
    const bool tooSmall = fitted < expected.size();
    FUZZ_CHECK(result == (tooSmall ? -static_cast<int>(total) : static_cast<int>(total)),
               Shown(section.name) + " result " + std::to_string(result));
    if (fitted == 0)
        return; // the buffer is left as it was
    // Exactly the entries that fitted, each with its NUL, and one more NUL.
    std::string bytes;
    for (std::size_t i = 0; i < fitted; ++i)
        bytes += expected[i] + '\0';
    bytes += '\0';
    FUZZ_CHECK(bytes.size() <= size && std::memcmp(buffer.get(), bytes.data(), bytes.size()) == 0,
               Shown(section.name));
}

bool SameStore(const CIni& a, const CIni& b, std::string& where)
{
    if (a.sections.size() != b.sections.size()) {
        where = "section count " + std::to_string(a.sections.size()) + " / " +
                std::to_string(b.sections.size());
        return false;
    }
    for (std::size_t s = 0; s < a.sections.size(); ++s) {
        const CIniSection& x = a.sections[s];
        const CIniSection& y = b.sections[s];
        // An entry with neither key nor value is written as an empty line,
        // which reading drops: the one form Save cannot give back.
        std::vector<const CIniEntry*> kept;
        for (const CIniEntry& e : x.entries)
            if (!e.key.empty() || !e.value.empty())
                kept.push_back(&e);
        if (x.name != y.name || kept.size() != y.entries.size()) {
            where = "section " + Shown(x.name);
            return false;
        }
        for (std::size_t e = 0; e < kept.size(); ++e) {
            if (kept[e]->key != y.entries[e].key || kept[e]->value != y.entries[e].value) {
                where = "entry " + Shown(kept[e]->key) + " of " + Shown(x.name);
                return false;
            }
        }
    }
    return true;
}

} // namespace

void CheckIniInput(const std::uint8_t* data, std::size_t size)
{
    CIni store;
    const int loaded = store.LoadFromBuffer(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(loaded == (size > 0 ? 1 : 0), "");
    FUZZ_CHECK(store.modified == 0, "");
    const bool empty = store.sections.empty();
    FUZZ_CHECK(store.LoadFromBuffer("[x]\r\n", 5) == (empty ? 1 : 0), "a second load");
    if (loaded && store.sections.size() == 1 && store.sections[0].name == "x" && store.sections[0].entries.empty())
        return; // the second load filled an empty store
    CheckEntries(store);

    // Every query by name reaches the first section of that name.
    for (std::size_t s = 0; s < store.sections.size() && s < 16; ++s) {
        const CIniSection& section = store.sections[s];
        const CIniSection* found = store.FindSection(section.name.c_str());
        if (section.name.empty()) {
            FUZZ_CHECK(found == nullptr, "");
            FUZZ_CHECK(store.GetEntryCount("") == 0, "");
            continue;
        }
        const CIniSection* first = nullptr;
        for (const CIniSection& t : store.sections)
            if (!first && EqualNoCase(t.name, section.name))
                first = &t;
        FUZZ_CHECK(found == first, Shown(section.name));
        FUZZ_CHECK(store.GetEntryCount(section.name.c_str()) == static_cast<int>(first->entries.size()),
                   Shown(section.name));
        if (found != &section)
            continue;
        std::size_t needed = 1;
        for (const std::string& t : ExpectedTexts(section, true))
            needed += t.size() + 1;
        const std::size_t sizes[] = {0, 2, 260, needed - 1, needed};
        for (std::size_t bufferSize : sizes) {
            CheckQuery(store, section, false, bufferSize);
            CheckQuery(store, section, true, bufferSize);
        }
    }

    // What Save would write reads back as the same store.
    int lines = -1;
    const std::string text = store.FormatText(&lines);
    CIni again;
    if (!text.empty())
        again.LoadFromBuffer(text.data(), text.size());
    std::string where;
    FUZZ_CHECK(SameStore(store, again, where), where);
}
