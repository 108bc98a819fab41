// Test world actions for settings: registry keys whose access list refuses
// opening. Journal kind "reglock": root, sub key, the old access list (SDDL).
#include "TestWorld.h"

#include <sddl.h>

namespace testworld {

namespace {

// Owns one opened key for a scope, so every early return below still closes it. Copying is off
// because two owners would close the same handle twice.
class OpenKey {
public:
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey()
    {
        if (key)
            RegCloseKey(key);
    }
    HKEY* Out() { return &key; }
    HKEY Get() const { return key; }

private:
    HKEY key = nullptr;
};

// The key must be open with WRITE_DAC. Just the DACL is replaced; owner and group stay as they
// are.
bool SetDaclFromText(HKEY key, const std::string& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const LONG rc = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    // RegSetKeySecurity returns its code instead of setting the last error, and Fail reports the
    // last error, so the code is put there after LocalFree.
    SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

} // namespace

std::string TestWorld::RegistryKeyDacl(HKEY root, const std::string& subKey)
{
    OpenKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, READ_CONTROL, key.Out()) != ERROR_SUCCESS)
        return "";
    DWORD size = 0;
    // With no buffer the call fails but writes the needed size.
    RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    if (size == 0)
        return "";
    std::vector<BYTE> buffer(size);
    if (RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, buffer.data(), &size) != ERROR_SUCCESS)
        return "";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return "";
    std::string dacl = text;
    LocalFree(text);
    return dacl;
}

bool TestWorld::LockRegistryKey(HKEY root, const std::string& subKey)
{
    const std::string old = RegistryKeyDacl(root, subKey);
    if (old.empty())
        return Fail("read access list of " + subKey);
    // Journaled before the change, so that a run ended in between can still be undone.
    Journal({"reglock", RootName(root), subKey, old});
    OpenKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, WRITE_DAC, key.Out()) != ERROR_SUCCESS)
        return Fail("RegOpenKeyExA WRITE_DAC " + subKey);
    // A DACL without entries grants nobody access, while a missing DACL would grant everybody
    // everything. The key's owner keeps the implied right to change the list, which the undo
    // relies on.
    if (!SetDaclFromText(key.Get(), "D:"))
        return Fail("empty access list on " + subKey);
    return true;
}

// Gives SETTINGS_NOT_MINE for other kinds of entry, so that Undo goes on looking, 1 when nothing
// is left to restore and 0 after recording an error.
int TestWorld::UndoSettings(const std::vector<std::string>& fields)
{
    if (fields.empty() || fields[0] != "reglock")
        return SETTINGS_NOT_MINE;
    if (fields.size() < 4) {
        errors.push_back("reglock entry without its fields");
        return 0;
    }
    OpenKey key;
    if (RegOpenKeyExA(RootFromName(fields[1]), fields[2].c_str(), 0, WRITE_DAC, key.Out()) !=
        ERROR_SUCCESS)
        return 1; // the key is gone
    if (!SetDaclFromText(key.Get(), fields[3])) {
        Fail("restore access list of " + fields[2]);
        return 0;
    }
    return 1;
}

} // namespace testworld
