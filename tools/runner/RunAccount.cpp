/*
 * Finds out who the process runs as and whether HKEY_CURRENT_USER belongs to someone who logs on
 * here. ReadRunAccount takes the user and the groups from a token and sets the two flags that
 * ReachesUsers combines. CRunReport uses the result, with IsPerUserItem and UnreachableReason, to
 * tell an item that is gone from one this account cannot see.
 */
#include "RunAccount.h"

#include "env/Handles.h"
#include "removal/RegistryEntry.h"
#include "RunnerSeam.h"
#include "scripts/TextUtil.h"

#include <sddl.h>

#include <iterator>
#include <vector>

namespace {

// The well-known accounts of services, whose profile no user logs on to.
const char* const kServiceAccounts[] = {
    "S-1-5-18", // LocalSystem
    "S-1-5-19", // LocalService
    "S-1-5-20", // NetworkService
};
// The group every interactive logon (console or remote desktop) carries.
constexpr char INTERACTIVE_SID[] = "S-1-5-4";

// Empty for a null or unreadable SID. The converted text is allocated by the system and must go
// back through LocalFree, hence the copy.
std::string SidText(PSID sid)
{
    char* text = nullptr;
    if (!sid || !ConvertSidToStringSidA(sid, &text))
        return {};
    std::string result = text;
    LocalFree(text);
    return result;
}

// DOMAIN\name of a SID given as text; the text itself when it has no name.
std::string AccountName(const std::string& sidText)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA(sidText.c_str(), &sid))
        return sidText;
    char name[256] = {};
    char domain[256] = {};
    DWORD nameSize = sizeof name;
    DWORD domainSize = sizeof domain;
    SID_NAME_USE use;
    std::string result = sidText;
    // Some accounts have no domain, and then no backslash is put in front. When the lookup fails,
    // the SID text stays as the name.
    if (LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        result = domain[0] ? std::string(domain) + "\\" + name : std::string(name);
    LocalFree(sid);
    return result;
}

bool ReadInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<void*>& storage)
{
    // Asks only for the size; this call is expected to fail and to set length.
    DWORD length = 0;
    GetTokenInformation(token, kind, nullptr, 0, &length);
    if (length == 0)
        return false;
    // Pointer-aligned storage: the records hold SID pointers.
    storage.assign((length + sizeof(void*) - 1) / sizeof(void*), nullptr);
    return GetTokenInformation(token, kind, storage.data(),
                               static_cast<DWORD>(storage.size() * sizeof(void*)), &length) != 0;
}

bool StartsWithNoCase(const std::string& text, const char* start)
{
    const std::size_t n = std::char_traits<char>::length(start);
    return text.size() >= n && EqualNoCase(text.substr(0, n).c_str(), start);
}

} // namespace

CRunAccount ReadRunAccount(HANDLE token)
{
    CRunAccount account;
    CKernelHandle own;
    if (!token) {
        // An account that cannot be read stays empty with both flags false, so it counts as one
        // that does not reach the users.
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.Out()))
            return account;
        token = own.Get();
    }
    std::vector<void*> user;
    if (ReadInformation(token, TokenUser, user)) {
        account.sid = SeamAccountSid(SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid),
                                     kServiceAccounts, std::size(kServiceAccounts));
        account.name = AccountName(account.sid);
    }
    // Compared by SID, because the names of these accounts differ with the language of Windows.
    for (const char* service : kServiceAccounts)
        account.service = account.service || account.sid == service;
    std::vector<void*> groups;
    if (ReadInformation(token, TokenGroups, groups)) {
        const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
        for (DWORD i = 0; i < list->GroupCount; ++i) {
            const DWORD attributes = list->Groups[i].Attributes;
            // A group that is disabled or used for deny only is listed in the token but grants
            // nothing, so it does not count as an interactive logon.
            if ((attributes & SE_GROUP_ENABLED) && !(attributes & SE_GROUP_USE_FOR_DENY_ONLY) &&
                SidText(list->Groups[i].Sid) == INTERACTIVE_SID)
                account.interactive = true;
        }
    }
    return account;
}

std::string UnreachableReason(const CRunAccount& account)
{
    const std::string who = account.name.empty() ? "the account that runs" : account.name;
    return (account.service ? who + " is a service account" : who + " is not logged on interactively") +
           ": HKEY_CURRENT_USER is its own hive, not that of the users who log on here";
}

// Accepts two vocabularies: the kinds of the executors ("registry") and the names of the plan's
// lists ("RegistryKeys"). A new per-user kind has to be added here, or its absence is reported as
// a fact about the users.
bool IsPerUserItem(const std::string& kind, const std::string& item, bool nt)
{
    if (kind == "printer-value")
        return StartsWithNoCase(item, "HKCU\\");
    if (kind == "registry" || kind == "RegistryKeys")
        return ParseRegistryEntry(item.c_str()).root == REG_ROOT_HKCU;
    // On NT, WIN.INI's [windows] section is kept per user.
    if (kind == "load-run")
        return nt && StartsWithNoCase(item, "WIN.INI [windows]");
    return false;
}
