// The administrator test of the loading sequence.
#include "env/OSVersion.h"
#include "env/Handles.h"

#include <new>
#include <vector>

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

// How often the group list is asked for again when it grew between the call
// that gave its size and the call that reads it.
constexpr int GROUP_READ_ATTEMPTS = 4;

// The token's group list in storage of the size the token names; false when
// it cannot be read.
bool ReadTokenGroups(HANDLE token, TokenInformationReader read, std::vector<void*>& storage)
{
    DWORD length = 0;
    for (int attempt = 0; attempt < GROUP_READ_ATTEMPTS; ++attempt) {
        const DWORD size = static_cast<DWORD>(storage.size() * sizeof(void*));
        if (read(token, TokenGroups, storage.empty() ? nullptr : storage.data(), size, &length))
            return size >= sizeof(DWORD);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length <= size)
            return false;
        // Pointer-aligned storage: the group list holds SID pointers.
        try {
            storage.assign((length + sizeof(void*) - 1) / sizeof(void*), nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return false;
}

} // namespace

int TokenHoldsAdministrators(HANDLE token, TokenInformationReader read)
{
    std::vector<void*> storage;
    if (!read || !ReadTokenGroups(token, read, storage))
        return 0;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    CAllocatedSid admins;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins.sid))
        return 0;

    // The Administrators group counts only when the token can act with it:
    // enabled, and not present for deny checks only (an administrator running
    // without elevation holds it that way and cannot remove anything).
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(storage.data());
    const std::size_t room = (storage.size() * sizeof(void*) - offsetof(TOKEN_GROUPS, Groups)) /
                             sizeof(SID_AND_ATTRIBUTES);
    const DWORD count = groups->GroupCount <= room ? groups->GroupCount : static_cast<DWORD>(room);
    for (DWORD i = 0; i < count; ++i) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[i];
        if (!group.Sid || !EqualSid(group.Sid, admins.sid))
            continue;
        if ((group.Attributes & SE_GROUP_ENABLED) && !(group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
            return 1;
    }
    return 0;
}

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
    return TokenHoldsAdministrators(token.Get());
}
