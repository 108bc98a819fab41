// The administrator test of the loading sequence.
#include "env/OSVersion.h"
#include "env/Handles.h"

namespace {

class CAllocatedSid {
public:
    CAllocatedSid() = default;
    ~CAllocatedSid()
    {
        if (sid)
            FreeSid(sid);
    }
    CAllocatedSid(const CAllocatedSid&) = delete;
    CAllocatedSid& operator=(const CAllocatedSid&) = delete;
    PSID sid = nullptr;
};

constexpr DWORD GROUP_BUFFER_SIZE = 4096;

} // namespace

int IsAdministrator(const COSVersion& os)
{
    // Win32s and Windows 9x have no accounts to speak of: everyone may act.
    // A platform that could not be told asks its token like NT, so that an
    // unreadable version never lets a restricted user through.
    if (os.IsWin32s() || os.IsWin9x())
        return 1;

    CKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, token.Out()))
        return 0;
    // Pointer-aligned storage: the group list holds SID pointers.
    void* groupStorage[GROUP_BUFFER_SIZE / sizeof(void*)];
    DWORD length = 0;
    const BOOL read = GetTokenInformation(token.Get(), TokenGroups, groupStorage,
                                          GROUP_BUFFER_SIZE, &length);
    token.Close();
    if (!read)
        return 0;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    CAllocatedSid admins;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins.sid))
        return 0;

    // The Administrators group counts only when the token can act with it:
    // enabled, and not present for deny checks only (an administrator running
    // without elevation holds it that way and cannot remove anything).
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groupStorage);
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[i];
        if (!EqualSid(group.Sid, admins.sid))
            continue;
        if ((group.Attributes & SE_GROUP_ENABLED) && !(group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
            return 1;
    }
    return 0;
}
