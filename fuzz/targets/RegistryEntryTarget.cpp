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
// ReadEntryFields reads by those rules itself; when the registry removal's
// own entry reader is part of this build, it is the one to call here.
#include "fuzz/targets/FuzzCheck.h"

#include "scripts/RemovalPlan.h"
#include "scripts/TextUtil.h"

#include <cstring>

namespace {

struct EntryFields {
    std::string root, subKey, valueName;
    bool deltree = false;
    std::size_t count = 0;
};

EntryFields ReadEntryFields(const std::string& entry)
{
    char text[TEXT_SIZE];
    CopyText(text, sizeof text, entry.c_str());
    EntryFields fields;
    char* field = text;
    std::string* targets[] = {&fields.root, &fields.subKey, &fields.valueName};
    std::string deltree;
    for (std::size_t n = 0; field; ++n) {
        char* next = SplitAt(field, ',');
        if (n < 3)
            *targets[n] = TrimChar(field, '"');
        else if (n == 3)
            deltree = field;
        fields.count = n + 1;
        field = next;
    }
    fields.deltree = !deltree.empty() && deltree[0] == '1';
    return fields;
}

} // namespace

void CheckRegistryEntryInput(const std::uint8_t* data, std::size_t size)
{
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
    const EntryFields fields = ReadEntryFields(entry);
    FUZZ_CHECK(fields.count == 4, Shown(entry));
    FUZZ_CHECK(fields.root == root, Shown(entry));
    FUZZ_CHECK(fields.subKey == subKey, Shown(entry) + " names the key " + Shown(fields.subKey));
    FUZZ_CHECK(fields.valueName == valueName, Shown(entry) + " names the value " + Shown(fields.valueName));
    FUZZ_CHECK(fields.deltree == (deltree != 0), Shown(entry));
}
