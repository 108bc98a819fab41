// Input kind "regentry": a registry entry as the plan writes it. The first
// byte chooses the root (four known short names and a few that are not) and
// the deltree flag; then come the sub key and the value name, each up to a
// NUL.
//
// Holds: AddRegistryEntry appends exactly when the root is known, the sub
// key not empty, sub key and value name can be carried by the entry (no
// comma, no quote at either end, no half character at the end) and the
// entry fits a field; an appended entry is a text
// field, and reading it back by the entry rules of the RegistryKeys
// category (fields end at every comma, also inside quotes; the quotes at
// both ends of a field are removed; deltree is a field beginning with "1")
// gives the same root, sub key, value name and deltree flag: the entry
// names the key it was made for and no other.
//
// Entries as a script writes them (the first byte's top bit set) are also
// linted as lines of a RegistryKeys section: lint says "skipped at removal"
// exactly when the registry step's reader skips the entry, and refuses a
// key as Windows' own exactly when the key rule does.
//
// The entry is read back with the registry removal's own reader, which also
// drops outer blanks and backslashes of the sub key (inside its quotes too):
// the sub key is compared in that form, the value name as it was given.
#include "fuzz/targets/FuzzCheck.h"

#include "removal/NameRules.h"
#include "removal/RegistryEntry.h"
#include "scripts/RemovalPlan.h"
#include "scripts/SystemNames.h"
#include "scripts/TextUtil.h"
#include "tools/unmdump/Lint.h"

#include <cstring>

namespace {

// text without the given characters at either end; a final backslash that
// is the trail byte of a double-byte character stays.
std::string Stripped(const std::string& text, const char* characters)
{
    std::size_t begin = 0;
    while (begin < text.size() && std::strchr(characters, text[begin]))
        ++begin;
    std::string rest = text.substr(begin);
    for (;;) {
        if (rest.empty() || !std::strchr(characters, rest.back()))
            break;
        if (rest.back() == '\\') {
            std::string head = rest.substr(0, rest.size() - 1);
            if (EndsInLoneLeadByte(head.c_str()))
                break;
        }
        rest.pop_back();
    }
    return rest;
}

} // namespace

namespace {

// Whether the entry reaches lint as the same text when it is a line of a
// RegistryKeys section: one line, no comment (";" ends the text the loader
// reads), no "=", no blank or section mark at its start, no blank at its end.
bool IsPlainScriptLine(const std::string& text)
{
    if (text.empty() || text.size() > 200 || text.find_first_of("\r\n=;\0", 0, 5) != std::string::npos)
        return false;
    const char first = text.front(), last = text.back();
    return first != ' ' && first != '\t' && first != '[' && last != ' ' && last != '\t';
}

// Lint reads the entry as the registry step does: a "skipped at removal"
// finding exactly when the removal's parser skips the entry, and a
// "windows-key" finding exactly when the key rule refuses the key it reads.
void CheckLintReading(const std::string& text)
{
    if (!IsPlainScriptLine(text))
        return;
    const std::string script = "[UnPrinterDrivers]\r\nAlpha,PA,1\r\n[PA.RegistryKeys]\r\n" + text + "\r\n";
    bool skipped = false, windowsKey = false;
    for (const LintFinding& finding : LintScripts({{"C:\\fuzz\\keys.unm", "keys.unm", script}})) {
        if (finding.line != 4)
            continue;
        // The verdict ends the message (the entry's own text comes before it).
        const std::string verdict = ": skipped at removal";
        const std::string& message = finding.message;
        const bool endsSkipped = message.size() >= verdict.size() &&
                                 message.compare(message.size() - verdict.size(), verdict.size(), verdict) == 0;
        skipped = skipped || (endsSkipped && finding.check.compare(0, 9, "registry-") == 0);
        windowsKey = windowsKey || finding.check == "windows-key";
    }
    const CRegistryEntry entry = ParseRegistryEntry(text.c_str());
    FUZZ_CHECK(skipped == (entry.status != REG_ENTRY_OK), Shown(text));
    if (entry.status != REG_ENTRY_OK)
        return;
    const char* rule = entry.valueName.empty() && IsRemovableSubKey(entry.subKey.c_str(), false)
                           ? SystemKeyRule(entry.rootName.c_str(), entry.subKey.c_str())
                           : nullptr;
    FUZZ_CHECK(windowsKey == (rule != nullptr && rule != RULE_BELOW_ROOT), Shown(text));
}

// Entries as a script writes them, whatever their spelling: what parses
// names a known root and a sub key with no blank or backslash at either end;
// the processing order is the reverse of the sort by parsed fields, each key
// once, every key of the input kept.
void CheckScriptEntries(const std::string& texts)
{
    TextList entries;
    std::size_t start = 0;
    while (start <= texts.size() && entries.size() < 64) {
        std::size_t end = texts.find('\n', start);
        if (end == std::string::npos)
            end = texts.size();
        entries.push_back(FitText(texts.substr(start, end - start).c_str()));
        start = end + 1;
    }
    for (const std::string& text : entries) {
        const CRegistryEntry entry = ParseRegistryEntry(text.c_str());
        if (entry.status != REG_ENTRY_OK)
            continue;
        FUZZ_CHECK(entry.root == RegistryRootFromName(entry.rootName.c_str()) &&
                       entry.root != REG_ROOT_NONE,
                   Shown(text));
        FUZZ_CHECK(!entry.subKey.empty(), Shown(text));
        FUZZ_CHECK(Stripped(entry.subKey, " \t\\") == entry.subKey, Shown(text) + " gives " + Shown(entry.subKey));
        FUZZ_CHECK(entry.subKey.size() < TEXT_SIZE && entry.valueName.size() < TEXT_SIZE, Shown(text));
    }
    for (std::size_t i = 0; i < entries.size() && i < 4; ++i)
        CheckLintReading(entries[i]);

    TextList ordered = entries;
    OrderRegistryEntries(ordered);
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        const std::string before = RegistryEntrySortKey(ordered[i - 1].c_str());
        const std::string after = RegistryEntrySortKey(ordered[i].c_str());
        FUZZ_CHECK(CompareNoCase(before, after) > 0, Shown(before) + " before " + Shown(after));
    }
    for (const std::string& text : entries) {
        const std::string key = RegistryEntrySortKey(text.c_str());
        bool kept = false;
        for (const std::string& o : ordered)
            kept = kept || EqualNoCase(RegistryEntrySortKey(o.c_str()), key);
        FUZZ_CHECK(kept, Shown(text) + " was dropped");
    }
}

} // namespace

void CheckRegistryEntryInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && (data[0] & 0x80)) {
        CheckScriptEntries(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        return;
    }
    if (size == 0)
        return;
    static const char* const kRoots[] = {"HKLM", "HKCR", "HKCU", "HKU", "hklm", "HKCC", "", "HKEY_LOCAL_MACHINE"};
    const char* root = kRoots[data[0] & 7];
    const int deltree = (data[0] >> 3) & 3; // any non-zero value sets the flag
    CFuzzReader reader(data + 1, size - 1);
    const std::string subKey = reader.Text();
    const std::string valueName = reader.Text();

    CUninstallProfile profile;
    const int added = AddRegistryEntry(profile, root, subKey.c_str(), valueName.c_str(), deltree);
    FUZZ_CHECK(added == (profile.RegistryKeys.size() == 1 ? 1 : 0), "");
    const bool known = (data[0] & 7) < 4;
    if (!known || subKey.empty()) {
        FUZZ_CHECK(!added, Shown(root) + " " + Shown(subKey));
        return;
    }
    const bool carried = subKey.find(',') == std::string::npos && valueName.find(',') == std::string::npos &&
                         subKey.front() != '"' && subKey.back() != '"' &&
                         (valueName.empty() || (valueName.front() != '"' && valueName.back() != '"')) &&
                         !EndsInLoneLeadByte(subKey.c_str()) && !EndsInLoneLeadByte(valueName.c_str());
    const bool fits = std::strlen(root) + subKey.size() + valueName.size() + 8 < TEXT_SIZE;
    // Refused only for what the entry cannot carry or hold.
    FUZZ_CHECK(added == (carried && fits), Shown(subKey) + " " + Shown(valueName));
    if (!added)
        return;
    const std::string& entry = profile.RegistryKeys[0];
    FUZZ_CHECK(IsFieldText(entry), Shown(entry));
    const CRegistryEntry fields = ParseRegistryEntry(entry.c_str());
    const std::string expectedKey = Stripped(subKey, " \t\\");
    if (expectedKey.empty()) {
        // Nothing is left of the sub key: removal skips the entry.
        FUZZ_CHECK(fields.status == REG_ENTRY_EMPTY_SUBKEY, Shown(entry));
        return;
    }
    FUZZ_CHECK(fields.status == REG_ENTRY_OK, Shown(entry));
    FUZZ_CHECK(fields.rootName == root, Shown(entry));
    FUZZ_CHECK(fields.root == RegistryRootFromName(root), Shown(entry));
    FUZZ_CHECK(fields.subKey == expectedKey, Shown(entry) + " names the key " + Shown(fields.subKey));
    FUZZ_CHECK(fields.valueName == valueName,
               Shown(entry) + " names the value " + Shown(fields.valueName));
    FUZZ_CHECK(fields.deltree == (deltree != 0), Shown(entry));
}
