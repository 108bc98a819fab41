// A SPOOLOPS.dll for the registry tests that answers like a Windows registry
// Wine 8 cannot imitate: Wine deletes a key without sub keys whatever its
// access list says. This library refuses (error 5) to delete a key whose last
// name contains "REFUSES-DELETE" until its access list was replaced by the
// uninstaller's take-over list (one entry allowing the Administrators group),
// and refuses a key whose last name contains "ALWAYS-REFUSES" whatever its
// list says, as a key held by the system would.
// Built from the real library's source with RegDeleteKeyA renamed;
// everything else is the real forwarding.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#undef So_RegDeleteKeyA

extern "C" LONG WINAPI Real_RegDeleteKeyA(HKEY key, LPCSTR subKey);

namespace {

bool LastNameHolds(const char* subKey, const char* mark)
{
    if (!subKey)
        return false;
    const char* last = std::strrchr(subKey, '\\');
    return std::strstr(last ? last + 1 : subKey, mark) != nullptr;
}

bool NamesRefusingKey(const char* subKey)
{
    return LastNameHolds(subKey, "REFUSES-DELETE");
}

bool NamesAlwaysRefusingKey(const char* subKey)
{
    return LastNameHolds(subKey, "ALWAYS-REFUSES");
}

// Whether the key's access list is exactly one entry allowing Administrators.
bool IsTakenOver(HKEY root, const char* subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, READ_CONTROL, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    bool takenOver = false;
    if (size && RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size) == ERROR_SUCCESS) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL acl = nullptr;
        if (GetSecurityDescriptorDacl(buffer.data(), &present, &acl, &defaulted) && present && acl &&
            acl->AceCount == 1) {
            void* ace = nullptr;
            SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
            PSID admins = nullptr;
            if (GetAce(acl, 0, &ace) &&
                static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
                AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                         0, 0, 0, 0, 0, 0, &admins)) {
                takenOver = EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, admins) != 0;
                FreeSid(admins);
            }
        }
    }
    RegCloseKey(key);
    return takenOver;
}

} // namespace

extern "C" LONG WINAPI So_RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (NamesAlwaysRefusingKey(subKey) || (NamesRefusingKey(subKey) && !IsTakenOver(key, subKey))) {
        // Refuse only a key that is there, as Windows would.
        HKEY probe = nullptr;
        if (RegOpenKeyExA(key, subKey, 0, READ_CONTROL, &probe) == ERROR_SUCCESS) {
            RegCloseKey(probe);
            return ERROR_ACCESS_DENIED;
        }
    }
    return Real_RegDeleteKeyA(key, subKey);
}
