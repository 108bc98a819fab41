// The checks of "unmdump lint". Each script is parsed by CIni from its bytes
// (the rules drvuninst's loader parses files with) and its starter and
// category sections are read through the same queries and buffer sizes the
// loader uses; each record's source line comes from the store.
#include "Lint.h"

#include "removal/NameRules.h"
#include "removal/RegistryEntry.h"
#include "scripts/Ini.h"
#include "scripts/PlanEntry.h"
#include "scripts/ScriptLoader.h"
#include "scripts/SystemNames.h"
#include "scripts/TextUtil.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

// Buffer sizes of the loader: one text field for a starter section, 4096
// bytes for a category section. A script past either is not loaded.
constexpr std::size_t STARTER_BUFFER = STARTER_SECTION_BUFFER;
constexpr std::size_t CATEGORY_BUFFER = CATEGORY_SECTION_BUFFER;

// The values index both kCategoryNames and ProfileDef::items, so the enum and the name table must
// keep the same order: CAT_FILES is 7 and kCategoryNames[7] is "Files".
enum Category {
    CAT_DELETE_INI,
    CAT_DELETE_LOAD_RUN,
    CAT_UN_SELF_REGISTER,
    CAT_PRINT_PROCESSORS,
    CAT_MONITORS,
    CAT_SERVICES,
    CAT_HOOKS,
    CAT_FILES,
    CAT_SHORTCUTS,
    CAT_REGISTRY_KEYS,
    CAT_DIRECTORYS,
    CATEGORY_COUNT
};

// In the loader's reading order.
const char* const kCategoryNames[CATEGORY_COUNT] = {
    "DeleteIni", "DeleteLoadRun", "UnSelfRegister", "PrintProcessors", "Monitors",    "Services",
    "Hooks",     "Files",         "Shortcuts",      "RegistryKeys",    "Directorys",
};

// The plan's list (scripts/PlanEntry.h) of each category.
const int kPlanLists[CATEGORY_COUNT] = {
    PLAN_DELETE_INI, PLAN_DELETE_LOAD_RUN, PLAN_UN_SELF_REGISTER, PLAN_PRINT_PROCESSORS,
    PLAN_MONITORS,   PLAN_SERVICES,        PLAN_HOOKS,            PLAN_FILES,
    PLAN_SHORTCUTS,  PLAN_REGISTRY_KEYS,   PLAN_DIRECTORYS,
};

enum StarterKind { KIND_MFG, KIND_DRIVER, KIND_CATCHALL, KIND_IGNORE };

// How one starter section is read. The line "Laser,lz=1" gives the entry text "Laser,lz=1" where
// wholeLines is set and "Laser,lz" where it is not.
struct Starter {
    const char* section;
    StarterKind kind;
    bool wholeLines; // read with GetSectionLines (else the keys alone)
};
// The loader's reading order.
const Starter kStarters[] = {
    {"UnPrinterMfgs", KIND_MFG, true},
    {"UnPrinterDrivers", KIND_DRIVER, false},
    {"Unz_CatchAll", KIND_CATCHALL, false},
    {"Unx_Ignore", KIND_IGNORE, false},
};

const char* KindWord(StarterKind kind)
{
    switch (kind) {
    case KIND_MFG:
        return "manufacturer";
    case KIND_DRIVER:
        return "driver";
    case KIND_CATCHALL:
        return "catch-all";
    default:
        return "ignore";
    }
}

std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string Number(std::size_t n)
{
    return std::to_string(n);
}

// One entry of a profile's list as the loader keeps it, with its line.
struct Item {
    std::string text;
    int line = 0;
};

// One profile as the loader registers it, and where it was defined.
struct ProfileDef {
    // Index into the scripts given to Run, not a path; Where and Add turn it into the name that is
    // shown.
    std::size_t script = 0;
    int line = 0;
    StarterKind kind = KIND_DRIVER;
    std::string name;
    // One list per Category in the order of the file, already without entries that repeat an
    // earlier one in any letter case.
    std::vector<Item> items[CATEGORY_COUNT];
};

// An entry of a section that the loader's query delivered.
struct TakenEntry {
    // Points into the CIni that delivered it, so a TakenEntry must not outlive the store in
    // LintOne. What is kept longer is copied into an Item.
    const CIniEntry* entry;
    std::string text;
};

// The entry text a query forms: the key, or with lines the key, "=" and
// the value when the value is not empty; cut to a text field.
std::string EntryText(const CIniEntry& entry, bool wholeLines)
{
    std::string text = entry.key;
    if (wholeLines && !entry.value.empty()) {
        text += '=';
        text += entry.value;
    }
    // Key and value can each fit and still be too long together: 200 bytes, "=" and 100 bytes make
    // 301, of which 259 remain.
    return text.size() >= TEXT_SIZE ? FitText(text.c_str()) : text;
}

// Fields split as the executors split them: at commas (quotes do not
// protect a comma); a missing field is absent, not empty.
struct Fields {
    std::vector<std::string> parts;
    // Has tells "a" from "a,": the second field is absent in the first text and present but empty
    // in the second, while Get returns an empty text for both. Checks that report a missing comma
    // need Has; checks that treat absent and empty alike use Get.
    bool Has(std::size_t i) const { return i < parts.size(); }
    std::string Get(std::size_t i) const { return Has(i) ? parts[i] : std::string(); }
};

// Splits at no more than maxCommas commas and leaves the remainder whole in the last part:
// "a,b,c,d" with 2 gives "a", "b" and "c,d". Even an empty text yields one part, so Has(0) holds
// for each result.
Fields SplitFields(const std::string& text, std::size_t maxCommas)
{
    Fields fields;
    std::string rest = text;
    for (std::size_t n = 0; n < maxCommas; ++n) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string::npos)
            break;
        fields.parts.push_back(rest.substr(0, comma));
        rest.erase(0, comma + 1);
    }
    fields.parts.push_back(rest);
    return fields;
}

std::string StripQuotes(const std::string& text)
{
    std::string copy = text;
    // TrimChar works in place on the characters of the copy, so the result is built anew from the
    // C string to take its length from the terminator.
    TrimChar(&copy[0], '"');
    return std::string(copy.c_str());
}

// The name and extension of a path (the text after its last separator or
// drive), double-byte aware: a trail byte 0x5C is no separator.
std::string NameAndExtension(const std::string& path)
{
    // start moves behind each separator as it is met, and the last one wins: in "C:\drv\a.dll" it
    // goes to 2, 3 and 7, which leaves "a.dll". A colon counts only at index 1, where it follows a
    // drive letter. A path that ends in a separator gives an empty name.
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // The pair is skipped as one character, so its second byte is never compared with a
        // separator. A lead byte that ends the text has no partner and is handled as a single
        // byte.
        if (IsLeadByte(c) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/' || (c == ':' && i == 1))
            start = i + 1;
        ++i;
    }
    return path.substr(start);
}

class Linter {
public:
    // The vector must be empty: scriptOf_ starts empty and has to stay in step with it, entry by
    // entry.
    explicit Linter(std::vector<LintFinding>& out) : out_(out) {}

    void Run(const std::vector<LintScript>& scripts)
    {
        scripts_ = &scripts;
        for (std::size_t i = 0; i < scripts.size(); ++i)
            LintOne(i);
        CheckProfileNames();
        CheckIgnoredFiles();
        CheckIgnoredItems();
    }

    // The findings by script, then by line, and on one line in the order
    // they were found; each once.
    std::vector<LintFinding> Sorted() const
    {
        // Indexes are sorted instead of the findings themselves, because the script of a finding
        // stands in the parallel vector scriptOf_ and would lose its partner if out_ were
        // rearranged.
        std::vector<std::size_t> order(out_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            // Compares the position of the script in the input, not its shown name. The sort is
            // stable, so two findings on one line keep the order in which they were added.
            if (scriptOf_[a] != scriptOf_[b])
                return scriptOf_[a] < scriptOf_[b];
            return out_[a].line < out_[b].line;
        });
        std::vector<LintFinding> sorted;
        // A section read by two profiles gives its findings twice.
        std::set<std::tuple<std::string, int, std::string, std::string>> seen;
        for (std::size_t i : order) {
            const LintFinding& f = out_[i];
            // emplace reports whether the key was new, so the first of several equal findings is
            // kept. The severity is not part of the key.
            if (seen.emplace(f.file, f.line, f.check, f.message).second)
                sorted.push_back(f);
        }
        return sorted;
    }

private:
    // The one place that appends findings: out_ and scriptOf_ grow together here, and Sorted
    // depends on that. A line of 0 or less is shown as 1, so each finding names a line that an
    // editor can open.
    void Add(std::size_t script, int line, LintSeverity severity, const char* check, const std::string& message)
    {
        LintFinding finding;
        finding.file = (*scripts_)[script].shown;
        finding.line = line > 0 ? line : 1;
        finding.severity = severity;
        finding.check = check;
        finding.message = message;
        out_.push_back(finding);
        scriptOf_.push_back(script);
    }

    std::string Where(std::size_t script, int line) const
    {
        return (*scripts_)[script].shown + ":" + std::to_string(line);
    }

    // The name of the encoding when the file starts with a byte-order mark
    // or the NUL bytes of UTF-16; else nullptr.
    static const char* UnreadEncoding(const std::string& bytes)
    {
        const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100; };
        if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
            return "UTF-8 with a byte-order mark";
        if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
            (bytes.size() >= 4 && (at(0) == 0 || at(1) == 0)))
            return "UTF-16";
        return nullptr;
    }

    // The line a byte offset of the file lies on, counted as CIni counts.
    static int LineAt(const std::string& bytes, std::size_t offset)
    {
        int line = 1;
        for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
            if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
                ++line;
        }
        return line;
    }

    void LintOne(std::size_t index)
    {
        const LintScript& script = (*scripts_)[index];
        if (script.bytes.empty()) {
            Add(index, 1, LINT_ERROR, "no-starter", "empty file: the loader ignores the whole script");
            return;
        }
        itemsRead_.clear();
        CIni store;
        store.keepSkippedLines = true;
        store.LoadFromBuffer(script.bytes.data(), script.bytes.size());

        bool anyStarter = false;
        for (const Starter& starter : kStarters)
            anyStarter = anyStarter || store.GetEntryCount(starter.section) > 0;
        // A script the loader ignores because of an encoding it does not
        // read gets that one finding: what the loader made of the bytes (no
        // starter, NUL bytes) is no help.
        const char* encoding = UnreadEncoding(script.bytes);
        if (encoding && !anyStarter) {
            Add(index, 1, LINT_ERROR, "encoding",
                std::string(encoding) + ": the loader reads scripts in the ANSI code page only and ignores "
                                        "the whole script; save it as ANSI (code page 932)");
            return;
        }

        const std::size_t nul = script.bytes.find('\0');
        if (nul != std::string::npos)
            Add(index, LineAt(script.bytes, nul), LINT_ERROR, "nul-byte",
                "NUL byte: the loader cannot read from here to the end of the file, so the whole script is "
                "ignored (it does not load, and a run that finds it changes nothing)");

        CheckSkippedLines(index, store);
        CheckSections(index, store);

        if (!anyStarter) {
            Add(index, 1, LINT_ERROR, "no-starter",
                "no entry in UnPrinterMfgs, UnPrinterDrivers, Unz_CatchAll or Unx_Ignore: "
                "the loader ignores the whole script");
        }

        std::vector<std::string> readSections;
        std::map<std::string, int> prefixLines; // folded prefix -> first line
        if (anyStarter) {
            for (const Starter& starter : kStarters) {
                if (store.GetEntryCount(starter.section) > 0)
                    ReadStarter(index, store, starter, readSections, prefixLines);
            }
        }
        CheckUnreadSections(index, store, readSections, prefixLines);
        CheckStrings(index, store);
    }

    // Turns the lines that the parser left out into findings, with a reason for each.
    void CheckSkippedLines(std::size_t index, const CIni& store)
    {
        for (const CIniSkippedLine& skipped : store.skippedLines) {
            switch (skipped.reason) {
            case CIniSkippedLine::BLANK_FIRST:
                // A line made only of spaces loses nothing by being skipped, so it gives no
                // finding.
                if (skipped.text.find_first_not_of(' ') != std::string::npos)
                    Add(index, skipped.line, LINT_WARNING, "blank-start",
                        "begins with a blank: the loader ignores the whole line (it belongs to no profile)");
                break;
            case CIniSkippedLine::BEFORE_SECTION:
                Add(index, skipped.line, LINT_WARNING, "before-section",
                    "before the first section: belongs to no section, ignored");
                break;
            case CIniSkippedLine::NO_BRACKET: {
                // The sections come in the order of their lines: the owner
                // is the last one above the line.
                const auto below = std::lower_bound(
                    store.sections.begin(), store.sections.end(), skipped.line,
                    [](const CIniSection& section, int line) { return section.line < line; });
                const std::string owner =
                    below == store.sections.begin() ? "no section" : "[" + std::prev(below)->name + "]";
                Add(index, skipped.line, LINT_WARNING, "dropped-line",
                    "section line without \"]\": ignored; the lines below still belong to " + owner);
                break;
            }
            }
        }
    }

    // Reports over-long names and entries and sections that repeat a name. It looks at all
    // sections of the file, including those that no profile reads.
    void CheckSections(std::size_t index, const CIni& store)
    {
        const CIniSection* firstUnnamed = nullptr; // FindSection finds no empty name
        for (std::size_t i = 0; i < store.sections.size(); ++i) {
            const CIniSection& section = store.sections[i];
            // nameLength is tested and reported, the length before the cut; the text in name need
            // not show that anything is gone.
            if (section.nameLength >= TEXT_SIZE)
                Add(index, section.line, LINT_WARNING, "text-length",
                    "section name of " + Number(section.nameLength) + " bytes: cut to 259 bytes");
            // FindSection gives the section that is read for a name, so any other section of that
            // name is a duplicate. The lookup comes before firstUnnamed is set, which keeps the
            // first unnamed section from being compared with itself.
            const CIniSection* first = section.name.empty() ? firstUnnamed : store.FindSection(section.name.c_str());
            if (section.name.empty() && !firstUnnamed)
                firstUnnamed = &section;
            // Addresses are compared, not names: two sections of one name differ only in their
            // place in the store.
            if (first && first != &section)
                Add(index, section.line, LINT_WARNING, "duplicate-section",
                    "[" + section.name + "] also begins at line " + std::to_string(first->line) +
                        ": only that section is read, this one never is");
            // Driver, catch-all and ignore entries are read as keys alone.
            bool keysOnly = false;
            for (const Starter& starter : kStarters)
                keysOnly = keysOnly || (!starter.wholeLines && EqualNoCase(section.name, starter.section));
            for (const CIniEntry& entry : section.entries) {
                // A key or value that is too long by itself is reported first. Only if both fit is
                // their sum tested: a key of 200 and a value of 80 bytes make 281 with the "=",
                // too much for a text field. An entry gets one of the two findings, not both.
                if (entry.keyLength >= TEXT_SIZE || (!keysOnly && entry.valueLength >= TEXT_SIZE))
                    Add(index, entry.line, LINT_WARNING, "text-length",
                        std::string(entry.keyLength >= TEXT_SIZE ? "key" : "value") + " of " +
                            Number(std::max(entry.keyLength, entry.valueLength)) + " bytes: cut to 259 bytes");
                else if (!keysOnly && !entry.value.empty() && entry.key.size() + 1 + entry.value.size() >= TEXT_SIZE)
                    Add(index, entry.line, LINT_WARNING, "text-length",
                        "key, \"=\" and value make " + Number(entry.key.size() + 1 + entry.value.size()) +
                            " bytes: the entry text is cut to 259 bytes");
            }
        }
    }

    // The entries a query of the loader delivers from a section into a
    // buffer of the given size (a prefix of the section's entries), with
    // findings for the entries it does not deliver.
    std::vector<TakenEntry> Take(std::size_t index, const CIni& store, const std::string& name, bool wholeLines,
                                 std::size_t bufferSize, const char* limitText)
    {
        std::vector<TakenEntry> taken;
        const CIniSection* section = store.FindSection(name.c_str());
        if (!section || section->entries.empty())
            return taken;
        std::string buffer(bufferSize, '\0');
        if (wholeLines)
            store.GetSectionLines(name.c_str(), &buffer[0], buffer.size());
        else
            store.GetSectionKeys(name.c_str(), &buffer[0], buffer.size());
        std::size_t count = 0;
        for (const char* text = buffer.c_str(); text && *text; text = NextInMultiText(text))
            ++count;

        std::size_t total = 0;
        bool stopped = false; // at an empty key
        for (std::size_t i = 0; i < section->entries.size(); ++i) {
            const CIniEntry& entry = section->entries[i];
            const std::string text = EntryText(entry, wholeLines);
            total += text.size() + 1;
            if (i < count) {
                taken.push_back({&entry, text});
                continue;
            }
            if (!stopped && total < bufferSize && text.empty()) {
                const std::size_t rest = section->entries.size() - i - 1;
                Add(index, entry.line, LINT_WARNING, "dropped-line",
                    "empty key: the loader stops reading [" + section->name + "] here" +
                        (rest ? "; the " + Number(rest) + " entries below are ignored" : std::string()));
                stopped = true;
                continue;
            }
            // Below an empty key the entries are not read; the buffer still
            // counts them, and past it the loader refuses the whole script.
            if (stopped && total < bufferSize)
                continue;
            Add(index, entry.line, LINT_ERROR, "section-limit",
                std::string("past the ") + limitText +
                    " not read, so the whole script is ignored (it does not load, and a run that finds it "
                    "changes nothing)");
        }
        return taken;
    }

    // Registers one profile for each entry the starter section delivers. Faulty entries are
    // reported but still registered, because the loader reads them too and they take part in the
    // contest for a name.
    void ReadStarter(std::size_t index, const CIni& store, const Starter& starter,
                     std::vector<std::string>& readSections, std::map<std::string, int>& prefixLines)
    {
        const std::vector<TakenEntry> taken =
            Take(index, store, starter.section, starter.wholeLines, STARTER_BUFFER,
                 "260-byte limit of a starter section (all entries, each with one more byte): it defines no "
                 "profile and is");
        for (const TakenEntry& starterEntry : taken) {
            const int line = starterEntry.entry->line;
            CUninstallProfile profile;
            // The loader's own function derives name and prefix from the entry text, so the two
            // can't drift apart from what removal will see.
            ReadProfileSections(profile, store, starterEntry.text.c_str());

            const Fields fields = SplitFields(starterEntry.text, 2);
            // Explains a comma that the author can see but the loader can't: "Laser=x,lz" in
            // UnPrinterDrivers is read as "Laser", which has no comma.
            const bool valueUnread = !starter.wholeLines && starterEntry.entry->hasEquals;
            const std::string notRead = valueUnread ? " (this section reads only the text before \"=\")" : "";
            if (!fields.Has(1))
                Add(index, line, LINT_ERROR, "starter-comma",
                    "no comma in " + Quote(starterEntry.text) + notRead +
                        ": the profile has no prefix and reads the sections \".Files\", \".RegistryKeys\" and so on");
            else if (profile.prefix.empty())
                Add(index, line, LINT_ERROR, "starter-prefix",
                    "empty prefix: the profile reads the sections \".Files\", \".RegistryKeys\" and so on");

            // Folds A to Z and leaves all other bytes alone, so "LZ" and "lz" meet under one key.
            std::string folded = profile.prefix;
            for (char& c : folded)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            const auto known = prefixLines.find(folded);
            // An empty prefix is neither compared nor remembered, so two profiles without a prefix
            // are not reported as duplicates of each other. For a repeated prefix the map keeps
            // the first line, and a third profile refers to that one too.
            if (profile.prefix.empty()) {
                // reported above
            } else if (known != prefixLines.end())
                Add(index, line, LINT_ERROR, "duplicate-prefix",
                    "prefix " + Quote(profile.prefix) + " is also the prefix of the profile at line " +
                        std::to_string(known->second) + ": both profiles read the same sections");
            else
                prefixLines[folded] = line;

            ProfileDef def;
            def.script = index;
            def.line = line;
            def.kind = starter.kind;
            def.name = profile.name;
            bool anyItem = false;
            for (int c = 0; c < CATEGORY_COUNT; ++c) {
                // The prefix "lz" leads to "lz.DeleteIni", "lz.DeleteLoadRun" and so on. Each name
                // is cut to a text field before it is looked up, and noted as read whether or not
                // the script has such a section.
                std::string sectionName = profile.prefix + "." + kCategoryNames[c];
                sectionName = FitText(sectionName.c_str());
                readSections.push_back(sectionName);
                // Profiles that share a prefix read the same sections: the
                // second reading gives the items and findings of the first.
                const std::string readKey = std::to_string(c) + ":" + FoldedNoCase(sectionName);
                const auto read = itemsRead_.find(readKey);
                if (read != itemsRead_.end()) {
                    // The list is copied without a call of ReadItems, so the section is neither
                    // parsed nor reported a second time.
                    def.items[c] = read->second;
                } else {
                    ReadItems(index, store, sectionName, static_cast<Category>(c), def.items[c]);
                    itemsRead_.emplace(readKey, def.items[c]);
                }
                anyItem = anyItem || !def.items[c].empty();
            }
            // Counts what was delivered, not what the file holds: entries that were all dropped
            // leave the profile as empty as missing sections do.
            if (!anyItem)
                Add(index, line, LINT_WARNING, "empty-profile",
                    std::string(KindWord(starter.kind)) + " profile " + Quote(profile.name) +
                        " has no items: no section " + Quote(profile.prefix + ".<category>") + " holds an entry");
            if (starter.kind == KIND_CATCHALL)
                Add(index, line, LINT_NOTE, "catch-all",
                    "catch-all profile " + Quote(profile.name) +
                        ": its items stay while any printer stays and go only with the last printer");
            // Appended in reading order, on which FindWinners relies to let the first definition
            // win.
            profiles_.push_back(def);
        }
    }

    // Fills items, which must come in empty, with the entries of one category section and checks
    // each entry that is kept. The positions stored in keptByText stay valid because items only
    // grows.
    void ReadItems(std::size_t index, const CIni& store, const std::string& sectionName, Category category,
                   std::vector<Item>& items)
    {
        const std::vector<TakenEntry> taken =
            Take(index, store, sectionName, true, CATEGORY_BUFFER,
                 "4096-byte limit of a category section (all entries, each with one more byte):");
        std::unordered_map<std::string, std::size_t> keptByText; // folded text -> index in items
        for (const TakenEntry& entry : taken) {
            // The lookup ignores letter case, and the exact comparison below only chooses the
            // wording: "A.dll" after "a.dll" differs in case, a second "a.dll" repeats the line.
            const auto known = keptByText.find(FoldedNoCase(entry.text));
            const Item* first = known == keptByText.end() ? nullptr : &items[known->second];
            if (first) {
                Add(index, entry.entry->line, LINT_WARNING, "case-duplicate",
                    (first->text == entry.text ? "repeats line " : "differs from line ") +
                        std::to_string(first->line) +
                        (first->text == entry.text ? "" : " only in letter case") + ": ignored, " +
                        Quote(first->text) + " is kept");
                // A dropped entry is not passed to CheckItem, as the same faults were already
                // reported for the entry that is kept.
                continue;
            }
            keptByText.emplace(FoldedNoCase(entry.text), items.size());
            items.push_back({entry.text, entry.entry->line});
            CheckItem(index, category, entry.text, entry.entry->line);
        }
        // Only the first Directorys entry of the plan, in sorted order, is used.
        if (category == CAT_DIRECTORYS && items.size() > 1) {
            // A copy is sorted, because items must keep the order of the file for the profile.
            // With "W32" above "alpha", "alpha" sorts first and "W32" is the one reported,
            // although it stands higher in the file.
            std::vector<Item> sorted = items;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Item& a, const Item& b) { return CompareNoCase(a.text, b.text) < 0; });
            for (std::size_t i = 1; i < sorted.size(); ++i)
                Add(index, sorted[i].line, LINT_WARNING, "directorys-extra",
                    "only the first Directorys entry in sorted order, " + Quote(sorted[0].text) +
                        ", is used: this one is ignored");
        }
    }

    // Sends an item to the check for its category. UnSelfRegister has no rules of its own and
    // falls to the default, so its items get only the tests that ReadItems and CheckSections make
    // for all.
    void CheckItem(std::size_t index, Category category, const std::string& text, int line)
    {
        switch (category) {
        case CAT_DELETE_INI:
            CheckDeleteIni(index, text, line);
            break;
        case CAT_DELETE_LOAD_RUN:
            CheckLoadRun(index, text, line);
            break;
        case CAT_HOOKS:
            CheckHook(index, text, line);
            break;
        case CAT_FILES:
            CheckFile(index, text, line);
            break;
        case CAT_SHORTCUTS:
            CheckShortcut(index, text, line);
            break;
        case CAT_REGISTRY_KEYS:
            CheckRegistry(index, text, line);
            break;
        case CAT_SERVICES:
            if (const char* rule = SystemServiceNameRule(text.c_str()))
                WindowsOwn(index, line, "windows-service", "service " + Quote(text), rule);
            break;
        case CAT_MONITORS:
            if (const char* rule = SystemMonitorNameRule(text.c_str()))
                WindowsOwn(index, line, "windows-monitor", "monitor " + Quote(text), rule);
            break;
        case CAT_PRINT_PROCESSORS:
            if (const char* rule = SystemPrintProcessorNameRule(text.c_str()))
                WindowsOwn(index, line, "windows-processor", "print processor " + Quote(text), rule);
            break;
        case CAT_DIRECTORYS:
            // The form of the name is tested first, and the table of Windows folders is asked only
            // about a well-formed one, so an item gets one error at most here.
            if (!IsSafeShortcutName(text.c_str()))
                Add(index, line, LINT_ERROR, "subfolder-name",
                    "driver sub-folder " + Quote(text) + " " + UnsafeReason(text) + ": refused at removal");
            else if (const char* rule = SystemDriverFolderRule(text.c_str()))
                WindowsOwn(index, line, "windows-folder", "driver sub-folder " + Quote(text), rule);
            break;
        default:
            break;
        }
    }

    // An item that Windows owns by the removal's tables: an error naming the
    // rule, as the removal records it.
    void WindowsOwn(std::size_t index, int line, const char* check, const std::string& what, const char* rule)
    {
        Add(index, line, LINT_ERROR, check, what + ": " + rule + ": refused at removal");
    }

    // To be called only for a name that IsSafeShortcutName has refused: whatever is not a command
    // character is put down to the second group of reasons. A further rule in that function needs
    // its own words here.
    static std::string UnsafeReason(const std::string& name)
    {
        if (HasCommandCharacter(name.c_str()))
            return "holds \"[\", \"]\", \"(\", \")\" or a double quote";
        return "is absolute, names a drive or has a component made only of dots and blanks";
    }

    void CheckDeleteIni(std::size_t index, const std::string& text, int line)
    {
        const Fields f = SplitFields(text, 3);
        const char* missing = f.Get(0).empty()   ? "file"
                              : f.Get(1).empty() ? "section"
                              : f.Get(2).empty() ? "key"
                                                 : nullptr;
        if (missing) {
            Add(index, line, LINT_ERROR, "ini-fields",
                std::string("no ") + missing + " (fields: file, section, key): skipped at removal");
            return;
        }
        const std::string file = NameAndExtension(f.Get(0));
        if (const char* rule = SystemIniFileRule(file.c_str()))
            WindowsOwn(index, line, "windows-ini", "file " + Quote(file), rule);
        else
            CheckIniLine(index, line, NameAndExtension(TrimmedBlanks(f.Get(0))), TrimmedBlanks(f.Get(1)),
                         TrimmedBlanks(f.Get(2)));
        if (file != f.Get(0))
            Add(index, line, LINT_WARNING, "ini-path",
                "only the name and extension count: " + Quote(file) + " in the Windows directory is edited");
    }

    // A line of a section Windows owns (WIN.INI [windows], [devices], ...):
    // refused unless it is a printer's line, which only the machine can
    // judge (of a printer that goes, or [windows] device= naming one).
    void CheckIniLine(std::size_t index, int line, const std::string& file, const std::string& section,
                      const std::string& key)
    {
        if (const char* rule = SystemIniLineRule(file.c_str(), section.c_str(), key.c_str()))
            WindowsOwn(index, line, "windows-ini", "line " + Quote(key) + " of [" + section + "] in " + Quote(file),
                       rule);
    }

    // Fields as the removal reads them: blanks around them dropped, and for
    // the start-up entries the quotes at their ends.
    static std::string TrimmedBlanks(const std::string& text)
    {
        const std::size_t first = text.find_first_not_of(" \t");
        return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }

    // A start-up entry whose value name or program is one of Windows' own.
    void CheckStartupProgram(std::size_t index, int line, const std::string& name, const std::string& program)
    {
        if (const char* rule = SystemStartupProgramRule(name.c_str(), program.c_str()))
            WindowsOwn(index, line, "windows-value", "start-up entry " + Quote(name) + " of " + Quote(program), rule);
    }

    void CheckLoadRun(std::size_t index, const std::string& text, int line)
    {
        const Fields f = SplitFields(text, 1);
        if (!f.Has(1)) {
            Add(index, line, LINT_ERROR, "loadrun-fields",
                "no comma (fields: value name, file name): skipped at removal");
            return;
        }
        if (f.Get(0).empty() || f.Get(1).empty()) {
            Add(index, line, LINT_ERROR, "loadrun-fields",
                std::string(f.Get(0).empty() ? "no value name" : "no file name") + ": skipped at removal");
            return;
        }
        const bool nameEmpty = StripQuotes(f.Get(0)).empty();
        if (nameEmpty || StripQuotes(f.Get(1)).empty()) {
            Add(index, line, LINT_ERROR, "empty-field",
                std::string(nameEmpty ? "value name" : "file name") +
                    " empty once its quotes are stripped: skipped at removal");
            return;
        }
        CheckStartupProgram(index, line, StripQuotes(TrimmedBlanks(f.Get(0))), StripQuotes(TrimmedBlanks(f.Get(1))));
    }

    // One comma is split, so further commas stay in the function field. Quotes are not stripped
    // here: only a field without any character is reported.
    void CheckHook(std::size_t index, const std::string& text, int line)
    {
        const Fields f = SplitFields(text, 1);
        if (f.Get(0).empty() || f.Get(1).empty())
            Add(index, line, LINT_ERROR, "hook-fields",
                std::string(f.Get(0).empty() ? "no library" : "no function") +
                    " (fields: library, function): skipped at removal");
    }

    void CheckFile(std::size_t index, const std::string& text, int line)
    {
        // Text behind the first "=" is not part of the name. Without an "=" find returns npos, and
        // substr then takes the whole text.
        const std::string given = text.substr(0, text.find('='));
        const std::string name = NameAndExtension(given);
        // Covers an empty entry, a path that ends in a separator and a name made of dots. The
        // message tells the first of these from the others by whether anything was given.
        if (name.empty() || IsDotName(name.c_str())) {
            Add(index, line, LINT_ERROR, "files-name",
                (given.empty() ? std::string("no file name") : Quote(given) + " names no file") +
                    ": skipped at removal");
            return;
        }
        if (!IsSingleFileName(name.c_str())) {
            Add(index, line, LINT_WARNING, "files-wildcard",
                Quote(name) + " holds a wildcard and names no single file: skipped at removal");
            return;
        }
        // Reached only by a name that stands for one single file, as the returns above have sorted
        // out the rest.
        if (const char* rule = SystemFileNameRule(name.c_str()))
            WindowsOwn(index, line, "windows-file", Quote(name), rule);
        // Not an alternative to the finding above: "sub\a.dll" is looked up as "a.dll" and is
        // warned about in any case, since the folder does not limit where the file is deleted.
        if (name != given)
            Add(index, line, LINT_WARNING, "files-path",
                "only the name and extension are used: " + Quote(name) +
                    " is deleted in every folder that removal searches");
    }

    // The fields are group, item and special location, and each has its quotes stripped before it
    // is judged. Without a group nothing else is looked at; otherwise one entry can give several
    // findings.
    void CheckShortcut(std::size_t index, const std::string& text, int line)
    {
        const Fields f = SplitFields(text, 2);
        const std::string group = StripQuotes(f.Get(0));
        if (group.empty()) {
            Add(index, line, LINT_ERROR, "empty-field",
                std::string(f.Get(0).empty() ? "no program group"
                                             : "program group empty once its quotes are stripped") +
                    ": skipped at removal");
            return;
        }
        if (!IsSafeShortcutName(group.c_str()))
            Add(index, line, LINT_ERROR, "shortcut-name",
                "program group " + Quote(group) + " " + UnsafeReason(group) + ": refused at removal");
        const std::string item = StripQuotes(f.Get(1));
        // The table of Windows groups is asked only if the entry names no item. A group that was
        // reported as malformed just above is left out, which avoids a second error for the same
        // name.
        if (item.empty() && IsSafeShortcutName(group.c_str()))
            if (const char* rule = SystemProgramGroupRule(group.c_str()))
                WindowsOwn(index, line, "windows-group", "program group " + Quote(group), rule);
        if (!item.empty() && !IsSafeShortcutName(item.c_str()))
            Add(index, line, LINT_ERROR, "shortcut-name",
                "item " + Quote(item) + " " + UnsafeReason(item) + ": refused at removal");
        const std::string location = StripQuotes(f.Get(2));
        // An absent location is normal, and STARTUP is accepted in any letter case.
        if (!location.empty() && !EqualNoCase(location, "STARTUP"))
            Add(index, line, LINT_WARNING, "shortcut-location",
                "special location " + Quote(location) +
                    " is not STARTUP: ignored, only the Programs folders are searched");
    }

    // Read by the removal's own reader and judged by the removal's rules (the
    // tables by name; what only the machine tells, a link on the way or a
    // class's handler, the removal asks at run time), so that lint says
    // "skipped at removal" exactly where the removal skips.
    void CheckRegistry(std::size_t index, const std::string& text, int line)
    {
        const CRegistryEntry entry = ParseRegistryEntry(text.c_str());
        switch (entry.status) {
        case REG_ENTRY_TOO_FEW_FIELDS:
            Add(index, line, LINT_ERROR, "registry-fields",
                "fewer than two commas (fields: root, sub key, value name, deltree): skipped at removal");
            return;
        case REG_ENTRY_UNKNOWN_ROOT:
            Add(index, line, LINT_ERROR, "registry-root",
                "unknown root " + Quote(entry.rootName) + " (HKLM, HKCR, HKCU or HKU): skipped at removal");
            return;
        case REG_ENTRY_EMPTY_SUBKEY:
            Add(index, line, LINT_ERROR, "registry-subkey",
                "empty sub key once its quotes, blanks and outer backslashes are stripped: skipped at removal");
            return;
        }
        const std::string& root = entry.rootName;
        const std::string& subKey = entry.subKey;
        const std::string& value = entry.valueName;
        if (!IsRemovableSubKey(subKey.c_str(), false)) {
            Add(index, line, LINT_ERROR, "registry-subkey",
                "sub key " + Quote(subKey) +
                    " has an empty component or one made only of dots and blanks: refused at removal");
            return;
        }
        // A key directly below HKLM, HKCU or HKU is never deleted, alone or
        // with its sub-keys; a key of Windows' own structure (or one above
        // it), a class Windows registers below HKCR, neither.
        if (value.empty()) {
            const char* rule = SystemKeyRule(root.c_str(), subKey.c_str());
            const std::string what = (entry.deltree ? "deltree of " : "deletion of ") + Quote(subKey);
            if (rule == RULE_BELOW_ROOT)
                Add(index, line, LINT_ERROR, "registry-subkey",
                    what + ", a key directly below " + root + ": refused at removal");
            else if (rule)
                WindowsOwn(index, line, "windows-key", what + " below " + root, rule);
        } else if (const char* rule = SystemValueRule(root.c_str(), subKey.c_str(), value.c_str())) {
            WindowsOwn(index, line, "windows-value", "value " + Quote(value) + " of " + Quote(subKey), rule);
        }
        if (entry.hasDeltreeField && entry.deltreeField != "0" && entry.deltreeField != "1")
            Add(index, line, LINT_ERROR, "registry-deltree",
                "deltree field " + Quote(entry.deltreeField) + " is neither 0 nor 1: " +
                    (!value.empty()   ? std::string("the value is deleted and the field is not read")
                     : entry.deltree ? std::string("read as 1, the key is deleted with all its sub-keys")
                                      : std::string("read as 0, the key alone is deleted")));
    }

    // Finds sections that nothing reads, which usually means a misspelt prefix or category. It
    // must run after ReadStarter has handled all starter sections of the script, or sections in
    // use would be reported.
    void CheckUnreadSections(std::size_t index, const CIni& store, const std::vector<std::string>& readSections,
                             const std::map<std::string, int>& prefixLines)
    {
        std::unordered_set<std::string> read{FoldedNoCase("Strings")};
        for (const Starter& starter : kStarters)
            read.insert(FoldedNoCase(starter.section));
        for (const std::string& name : readSections)
            read.insert(FoldedNoCase(name));
        // Of the prefixes that equal a section's prefix once their quotes are
        // stripped, the last one in the order of prefixLines names the hint.
        std::unordered_map<std::string, int> quotedPrefixLines;
        // Serves a prefix that was written in quotes: a profile whose prefix is "lz" with the
        // quotes reads ["lz".Files], so [lz.Files] goes unread. The stripped form leads from that
        // section back to the line of the profile.
        for (const auto& known : prefixLines)
            quotedPrefixLines[FoldedNoCase(StripQuotes(known.first))] = known.second;
        for (std::size_t i = 0; i < store.sections.size(); ++i) {
            const CIniSection& section = store.sections[i];
            // Also passes over unnamed sections, since FindSection finds none for an empty name.
            if (store.FindSection(section.name.c_str()) != &section)
                continue; // a second section of a name: reported already
            if (read.count(FoldedNoCase(section.name)))
                continue;
            // The last dot divides the name, because a prefix may hold dots and the category names
            // hold none: "a.b.Files" is the category "Files" of the prefix "a.b".
            const std::size_t dot = section.name.rfind('.');
            if (dot == std::string::npos) {
                Add(index, section.line, LINT_WARNING, "unknown-section",
                    "[" + section.name + "] is neither a starter section nor a category section: never read");
                continue;
            }
            const std::string prefix = section.name.substr(0, dot);
            const std::string category = section.name.substr(dot + 1);
            // The keys of prefixLines are folded.
            const bool knownPrefix = prefixLines.count(FoldedNoCase(prefix)) > 0;
            std::string quotedHint;
            const auto quoted = quotedPrefixLines.find(FoldedNoCase(prefix));
            if (!knownPrefix && quoted != quotedPrefixLines.end())
                quotedHint =
                    " (the prefix of the profile at line " + std::to_string(quoted->second) + " keeps its quotes)";
            bool knownCategory = false;
            for (const char* name : kCategoryNames)
                knownCategory = knownCategory || EqualNoCase(category, name);
            // If the prefix is known, only the category can be wrong. If it is not, the category
            // does not matter and the prefix is reported, with the hint about quotes where one was
            // found.
            if (knownPrefix && !knownCategory)
                Add(index, section.line, LINT_WARNING, "unknown-section",
                    "category " + Quote(category) +
                        " is not one of DeleteIni, DeleteLoadRun, UnSelfRegister, PrintProcessors, Monitors, "
                        "Services, Hooks, Files, Shortcuts, RegistryKeys, Directorys: never read");
            else if (!knownPrefix)
                Add(index, section.line, LINT_WARNING, "unknown-section",
                    "no starter entry has the prefix " + Quote(prefix) + quotedHint + ": never read");
        }
    }

    void CheckStrings(std::size_t index, const CIni& store)
    {
        // Gives the first [Strings] section only. A second one is never read and is reported by
        // CheckSections, so its lines are not examined.
        const CIniSection* strings = store.FindSection("Strings");
        if (!strings)
            return;
        for (const CIniEntry& entry : strings->entries) {
            if (!entry.hasEquals)
                Add(index, entry.line, LINT_WARNING, "dropped-line",
                    "no \"=\": the settings of [" + strings->name + "] are read as key=value, this line is ignored");
        }
    }

    // Of a profile name defined more than once, the definition read first
    // wins; the others are dropped whole.
    void CheckProfileNames()
    {
        // Has to run first, and after the last script: it sets one entry of winnerOf_ for each
        // profile known by then.
        FindWinners();
        for (std::size_t i = 0; i < profiles_.size(); ++i) {
            const ProfileDef& def = profiles_[i];
            if (winnerOf_[i] != i) {
                const ProfileDef& winner = profiles_[winnerOf_[i]];
                // Within one script the line is enough; a winner in another script is named with
                // its file, and there the order of the scripts made it win.
                const std::string at = winner.script == def.script
                                           ? "line " + std::to_string(winner.line) + ", read first"
                                           : Where(winner.script, winner.line) + ", whose path sorts first";
                // True if one of the two is an ignore profile and the other a driver profile. A
                // manufacturer or catch-all profile against an ignore profile is reported as a
                // plain duplicate.
                const bool driverAndIgnore = (winner.kind == KIND_IGNORE) != (def.kind == KIND_IGNORE) &&
                                             (winner.kind == KIND_DRIVER || def.kind == KIND_DRIVER);
                // The same clash has opposite results. An ignore entry that loses protects nothing
                // and the driver goes; an ignore entry from an earlier script beats the driver
                // profile, and the driver stays.
                if (driverAndIgnore && def.kind == KIND_IGNORE)
                    Add(def.script, def.line, LINT_WARNING, "ignored-driver",
                        "Unx_Ignore names " + Quote(def.name) + ", the driver profile of " + at +
                            ": that profile wins, this ignore entry is dropped and the driver is removed");
                else if (driverAndIgnore)
                    Add(def.script, def.line, LINT_WARNING, "ignored-driver",
                        "driver profile " + Quote(def.name) + " loses to the ignore profile of " + at +
                            ": the driver and its items are never removed");
                else
                    Add(def.script, def.line, LINT_WARNING, "duplicate-profile",
                        "profile " + Quote(def.name) + " loses to the " + KindWord(winner.kind) + " profile of " +
                            at + ": this one is dropped whole");
            }
        }
    }

    // For each profile the first one of its name, which wins.
    void FindWinners()
    {
        std::unordered_map<std::string, std::size_t> first;
        winnerOf_.clear();
        // emplace leaves a known name untouched and returns its entry, so each profile gets the
        // index of the first one of its name. The names "A", "b" and "a" give 0, 1 and 0.
        for (std::size_t i = 0; i < profiles_.size(); ++i)
            winnerOf_.push_back(first.emplace(FoldedNoCase(profiles_[i].name), i).first->second);
    }

    // Valid only after FindWinners, and only for profiles that were registered before it ran.
    bool IsWinner(std::size_t i) const { return winnerOf_[i] == i; }

    // A file that an ignore profile also names stays, however either entry
    // spells it: the plan reads both as the file they name (PlanEntry.h).
    // The files of the ignore profiles are looked up by that reading; the
    // findings of one line come in the order of the ignore profiles and
    // their files.
    void CheckIgnoredFiles()
    {
        struct Kept {
            const ProfileDef* ignore;
            const Item* item;
        };
        std::unordered_map<std::string, std::vector<Kept>> keptByName;
        for (std::size_t i = 0; i < profiles_.size(); ++i) {
            if (profiles_[i].kind != KIND_IGNORE || !IsWinner(i))
                continue;
            for (const Item& kept : profiles_[i].items[CAT_FILES])
                if (!PlanFileName(kept.text).empty())
                    keptByName[PlanEntryIdentity(PLAN_FILES, kept.text)].push_back({&profiles_[i], &kept});
        }
        if (keptByName.empty())
            return;
        for (std::size_t p = 0; p < profiles_.size(); ++p) {
            if (profiles_[p].kind == KIND_IGNORE || !IsWinner(p))
                continue;
            for (const Item& file : profiles_[p].items[CAT_FILES]) {
                const auto same = keptByName.find(PlanEntryIdentity(PLAN_FILES, file.text));
                if (same == keptByName.end())
                    continue;
                for (const Kept& k : same->second) {
                    const ProfileDef& ignore = *k.ignore;
                    const Item& kept = *k.item;
                    if (EqualNoCase(file.text, kept.text))
                        Add(profiles_[p].script, file.line, LINT_WARNING, "ignored-file",
                            Quote(file.text) + " is also in the ignore profile " + Quote(ignore.name) + " (" +
                                Where(ignore.script, kept.line) + "): never removed");
                    else
                        Add(profiles_[p].script, file.line, LINT_WARNING, "ignored-file",
                            "the ignore profile " + Quote(ignore.name) + " names the same file as " +
                                Quote(kept.text) + " (" + Where(ignore.script, kept.line) + "): never removed");
                }
            }
        }
    }

    // An item of any other list that would act on what an ignore profile
    // names (the same key, value, group, service ..., by the plan's reading,
    // or a key tree that holds a key the ignore profile names) is never
    // removed: the plan leaves it out whole.
    void CheckIgnoredItems()
    {
        for (int c = 0; c < CATEGORY_COUNT; ++c) {
            if (c == CAT_FILES)
                continue;
            const int list = kPlanLists[c];
            for (std::size_t i = 0; i < profiles_.size(); ++i) {
                const ProfileDef& ignore = profiles_[i];
                if (ignore.kind != KIND_IGNORE || !IsWinner(i) || ignore.items[c].empty())
                    continue;
                TextList texts;
                for (const Item& kept : ignore.items[c])
                    texts.push_back(kept.text);
                const CStayingEntries staying(list, texts);
                for (std::size_t p = 0; p < profiles_.size(); ++p) {
                    if (profiles_[p].kind == KIND_IGNORE || !IsWinner(p))
                        continue;
                    for (const Item& item : profiles_[p].items[c]) {
                        if (!staying.Keeps(item.text))
                            continue;
                        // The ignore profile's entry that keeps it, named in the finding.
                        for (const Item& kept : ignore.items[c]) {
                            if (!CStayingEntries(list, {kept.text}).Keeps(item.text))
                                continue;
                            Add(profiles_[p].script, item.line, LINT_WARNING, "ignored-item",
                                Quote(item.text) + " acts on what the ignore profile " + Quote(ignore.name) +
                                    " names as " + Quote(kept.text) + " (" + Where(ignore.script, kept.line) +
                                    "): never removed");
                            break;
                        }
                    }
                }
            }
        }
    }

    // Owned by the caller, which must keep it alive as long as the Linter.
    std::vector<LintFinding>& out_;
    // For each finding in out_, at the same index, the script it belongs to.
    std::vector<std::size_t> scriptOf_;
    // Null until Run sets it; Add and Where must not be called before that.
    const std::vector<LintScript>* scripts_ = nullptr;
    std::vector<ProfileDef> profiles_; // in registration order
    std::vector<std::size_t> winnerOf_; // per profile: the first profile of its name
    // The items of the category sections read from the current script, by
    // category and folded section name.
    std::unordered_map<std::string, std::vector<Item>> itemsRead_;

};

} // namespace

const char* LintSeverityName(LintSeverity severity)
{
    switch (severity) {
    case LINT_ERROR:
        return "error";
    case LINT_WARNING:
        return "warning";
    default:
        return "note";
    }
}

std::vector<LintFinding> LintScripts(const std::vector<LintScript>& scripts)
{
    std::vector<LintFinding> raw;
    // A new object for each call, so no profile of an earlier call can compete for a name. It
    // writes into raw, from which Sorted makes the ordered list without repeats.
    Linter linter(raw);
    linter.Run(scripts);
    return linter.Sorted();
}
