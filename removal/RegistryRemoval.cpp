// Registry removal: the RegistryKeys entries of the plan, processed from the
// highest entry to the lowest so that a sub key goes before its parent.
// Values, single keys and key trees are deleted; a key that refuses deletion
// is taken over by giving it an access list for the Administrators group,
// and gets its old list back when it still survives.
#include "removal/RegistryRemoval.h"

#include "env/BenchTrace.h"
#include "env/Handles.h"
#include "removal/NameRules.h"
#include "removal/RegistryEntry.h"
#include "removal/RemovalContext.h"
#include "removal/UserHives.h"
#include "removal/RemovalSteps.h"
#include "removal/SystemOwned.h"
#include "removal/backup/RegistryBackup.h"

#include <cstring>

const char* const PROGRAM_GROUPS_KEY = "SOFTWARE\\ORVANTA\\OEM02\\ProgramGroups";

namespace {

constexpr const char* KIND = "registry";
constexpr DWORD NAME_BUFFER = 261;

// Where the step's time goes, for the benchmark: summed while the trace is
// on and traced at the end of each slice.
struct CRegistryProfile {
    double order = 0, entries = 0, rules = 0, subKeyTests = 0, deletions = 0, takeOvers = 0;
} profile;

void TraceProfile()
{
    if (!BenchTraceOn())
        return;
    BenchTrace("part_registry_order", STEP_REGISTRY, profile.order);
    BenchTrace("part_registry_entry_reading", STEP_REGISTRY, profile.entries);
    BenchTrace("part_registry_rules", STEP_REGISTRY, profile.rules);
    BenchTrace("part_registry_sub_key_tests", STEP_REGISTRY, profile.subKeyTests);
    BenchTrace("part_registry_deletions", STEP_REGISTRY, profile.deletions);
    BenchTrace("part_registry_take_overs", STEP_REGISTRY, profile.takeOvers);
    profile = CRegistryProfile();
}

} // namespace

HKEY RegistryRootKey(int root)
{
    switch (root) {
    case REG_ROOT_HKLM:
        return HKEY_LOCAL_MACHINE;
    case REG_ROOT_HKCR:
        return HKEY_CLASSES_ROOT;
    case REG_ROOT_HKCU:
        return HKEY_CURRENT_USER;
    case REG_ROOT_HKU:
        return HKEY_USERS;
    }
    return nullptr;
}

namespace {

// Roots whose first-level keys hold whole branches of the machine or of a
// user (SOFTWARE, SYSTEM, a user's SID): none of them is deleted with its
// tree or taken over.
bool IsGuardedRoot(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER || root == HKEY_USERS;
}

bool MayTakeWholeKey(HKEY root, const char* subKey)
{
    return IsRemovableSubKey(subKey, IsGuardedRoot(root));
}

enum SubKeyState { NO_SUB_KEYS = 0, HAS_SUB_KEYS = 1, UNKNOWN_SUB_KEYS = -1 };

// Whether the key has sub keys; unknown when it cannot be opened or listed.
int SubKeysOf(HKEY root, const char* subKey)
{
    CRegKey key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_ENUMERATE_SUB_KEYS, key.Out()) != ERROR_SUCCESS)
        return UNKNOWN_SUB_KEYS;
    char name[NAME_BUFFER] = {};
    LONG rc = RegEnumKeyA(key.Get(), 0, name, NAME_BUFFER);
    if (rc == ERROR_NO_MORE_ITEMS)
        return NO_SUB_KEYS;
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)
        return HAS_SUB_KEYS;
    return UNKNOWN_SUB_KEYS;
}

using NtDeleteKeyCall = LONG(NTAPI*)(HANDLE);
using NtStatusToErrorCall = ULONG(NTAPI*)(LONG);

// Deletes the key with all its sub keys; 1 when it is gone. error receives
// the last failure (ERROR_FILE_NOT_FOUND when the key was not there). A link
// goes as itself: the walk never enters the key it leads to.
int DeleteTree(HKEY root, const std::string& subKey, DWORD& error)
{
    if (IsRegistryLink(root, subKey.c_str())) {
        const LONG linkRc = DeleteRegistryLink(root, subKey.c_str());
        if (linkRc == ERROR_SUCCESS)
            return 1;
        error = static_cast<DWORD>(linkRc);
        return 0;
    }
    CRegKey key;
    LONG rc = RegOpenKeyA(root, subKey.c_str(), key.Out());
    if (rc != ERROR_SUCCESS) {
        error = static_cast<DWORD>(rc);
        return 0;
    }
    int result = 0;
    DWORD index = 0;
    std::string lastDeleted;
    for (;;) {
        char name[NAME_BUFFER] = {};
        rc = RegEnumKeyA(key.Get(), index, name, NAME_BUFFER);
        if (rc == ERROR_SUCCESS) {
            // A sub key that was deleted moves the following ones up, so the
            // same index is read again; one that answers again after its
            // deletion is passed over.
            if (!lastDeleted.empty() && EqualNoCase(lastDeleted.c_str(), name)) {
                ++index;
                lastDeleted.clear();
                continue;
            }
            if (DeleteTree(root, subKey + "\\" + name, error) == 1) {
                lastDeleted = name;
            } else {
                ++index;
                lastDeleted.clear();
            }
            continue;
        }
        if (rc != ERROR_NO_MORE_ITEMS) {
            error = static_cast<DWORD>(rc);
            break;
        }
        CRegKey again;
        rc = RegOpenKeyA(root, subKey.c_str(), again.Out());
        if (rc != ERROR_SUCCESS) {
            error = static_cast<DWORD>(rc);
            break;
        }
        rc = RegDeleteKeyA(root, subKey.c_str());
        if (rc == ERROR_SUCCESS) {
            result = 1;
            break;
        }
        error = static_cast<DWORD>(rc);
        CSavedKeySecurity saved;
        if (OpenKeyForDeletion(root, subKey.c_str(), &saved)) {
            rc = RegDeleteKeyA(root, subKey.c_str());
            if (rc == ERROR_SUCCESS) {
                result = 1;
            } else {
                error = static_cast<DWORD>(rc);
                saved.Restore();
            }
        }
        break;
    }
    return result;
}

void RecordResult(CRemovalContext& context, const std::string& item, LONG rc,
                  const char* detail = "")
{
    if (rc == ERROR_SUCCESS)
        context.Record(KIND, item, RESULT_REMOVED, detail);
    else if (rc == ERROR_FILE_NOT_FOUND)
        context.Record(KIND, item, RESULT_ABSENT);
    else
        context.Record(KIND, item, RESULT_FAILED, "", static_cast<DWORD>(rc));
}

void RemoveProgramGroupsKey(CRemovalContext& context)
{
    const std::string item = "HKLM\\" + std::string(PROGRAM_GROUPS_KEY);
    if (!SaveRegistryEntry(context, item, REG_ROOT_HKLM, PROGRAM_GROUPS_KEY, "")) {
        context.Record(KIND, item, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    RecordResult(context, "HKLM\\" + std::string(PROGRAM_GROUPS_KEY),
                 RegDeleteKeyA(HKEY_LOCAL_MACHINE, PROGRAM_GROUPS_KEY));
}

void DeleteValue(CRemovalContext& context, const std::string& item, HKEY root,
                 const CRegistryEntry& entry)
{
    LONG rc = ERROR_SUCCESS;
    {
        CBenchPart part(profile.deletions);
        CRegKey key;
        rc = RegOpenKeyExA(root, entry.subKey.c_str(), 0, KEY_ALL_ACCESS, key.Out());
        if (rc == ERROR_SUCCESS)
            rc = RegDeleteValueA(key.Get(), entry.valueName.c_str());
    }
    RecordResult(context, item, rc);
}

void DeleteWholeTree(CRemovalContext& context, const std::string& item, HKEY root,
                     const CRegistryEntry& entry)
{
    if (!MayTakeWholeKey(root, entry.subKey.c_str())) {
        context.Record(KIND, item, RESULT_REFUSED, "directly below the root");
        return;
    }
    DWORD error = ERROR_SUCCESS;
    int deleted = 0;
    {
        // A tree's own take-overs count as its deletion.
        CBenchPart part(profile.deletions);
        deleted = DeleteTree(root, entry.subKey, error);
    }
    if (deleted)
        RecordResult(context, item, ERROR_SUCCESS);
    else
        RecordResult(context, item, error != ERROR_SUCCESS ? static_cast<LONG>(error)
                                                           : ERROR_CAN_NOT_COMPLETE);
}

// Whether the key has sub keys, timed as a sub-key test.
int TestSubKeys(HKEY root, const char* subKey)
{
    CBenchPart part(profile.subKeyTests);
    return SubKeysOf(root, subKey);
}

// The key alone: never one that still has sub keys, on any family (Windows
// 9x would delete them with it, NT answers "access denied"). On NT the
// deletion itself is the first test: a key with sub keys answers "access
// denied" and is looked at only then, so a key without costs no second call;
// what is recorded is what the test first would record.
void DeleteSingleKey(CRemovalContext& context, const std::string& item, HKEY root,
                     const CRegistryEntry& entry)
{
    const char* subKey = entry.subKey.c_str();
    const bool deletionRefusesSubKeys = context.platform.IsNT();
    int subKeys = UNKNOWN_SUB_KEYS;
    if (!deletionRefusesSubKeys) {
        subKeys = TestSubKeys(root, subKey);
        if (subKeys == HAS_SUB_KEYS) {
            context.Record(KIND, item, RESULT_REFUSED, "has sub keys");
            return;
        }
    }
    LONG rc = ERROR_SUCCESS;
    {
        CBenchPart part(profile.deletions);
        rc = RegDeleteKeyA(root, subKey);
    }
    if (rc != ERROR_ACCESS_DENIED) {
        RecordResult(context, item, rc);
        return;
    }
    if (deletionRefusesSubKeys && TestSubKeys(root, subKey) == HAS_SUB_KEYS) {
        context.Record(KIND, item, RESULT_REFUSED, "has sub keys");
        return;
    }

    // Access denied: take the key over, look again now that it can be read,
    // and delete it.
    if (!MayTakeWholeKey(root, subKey)) {
        context.Record(KIND, item, RESULT_REFUSED, "directly below the root", ERROR_ACCESS_DENIED);
        return;
    }
    const std::string rule = TakeOverRule(context.platform, root, subKey);
    if (!rule.empty()) {
        context.Record(KIND, item, RESULT_REFUSED, rule.c_str(), ERROR_ACCESS_DENIED);
        return;
    }
    CSavedKeySecurity saved;
    int taken = 0;
    {
        CBenchPart part(profile.takeOvers);
        taken = OpenKeyForDeletion(root, subKey, &saved);
    }
    if (!taken) {
        context.Record(KIND, item, RESULT_FAILED, "", ERROR_ACCESS_DENIED);
        return;
    }
    subKeys = TestSubKeys(root, subKey);
    if (subKeys == HAS_SUB_KEYS) {
        saved.Restore();
        context.Record(KIND, item, RESULT_REFUSED, "has sub keys");
        return;
    }
    rc = RegDeleteKeyA(root, subKey);
    if (rc == ERROR_SUCCESS) {
        context.Record(KIND, item, RESULT_REMOVED, "taken over");
        return;
    }
    DWORD error = static_cast<DWORD>(rc);
    if (subKeys == NO_SUB_KEYS && DeleteTree(root, entry.subKey, error)) {
        context.Record(KIND, item, RESULT_REMOVED, "taken over");
        return;
    }
    saved.Restore();
    context.Record(KIND, item, RESULT_FAILED, "", error);
}

// One entry of the plan; with a user, an HKCU entry in that user's hive
// (below HKEY_USERS, judged by the same rules as a user's key there).
void RemoveEntry(CRemovalContext& context, const std::string& text, const CUserHive* user = nullptr)
{
    CRegistryEntry entry;
    {
        CBenchPart part(profile.entries);
        entry = ParseRegistryEntry(text.c_str());
    }
    switch (entry.status) {
    case REG_ENTRY_TOO_FEW_FIELDS:
        context.Record(KIND, text, RESULT_REFUSED, "too few fields");
        return;
    case REG_ENTRY_UNKNOWN_ROOT:
        context.Record(KIND, text, RESULT_REFUSED, "unknown base key");
        return;
    case REG_ENTRY_EMPTY_SUBKEY:
        context.Record(KIND, text, RESULT_REFUSED, "sub key empty");
        return;
    }
    CBenchPart rulesPart(profile.rules);
    if (!IsRemovableSubKey(entry.subKey.c_str(), false)) {
        context.Record(KIND, text, RESULT_REFUSED, "sub key not confined");
        return;
    }
    HKEY root = RegistryRootKey(entry.root);
    if (user) {
        // A key directly below the user's root is the user's, as one below
        // HKEY_CURRENT_USER is: never taken with its tree.
        if (entry.valueName.empty() && entry.deltree && !IsRemovableSubKey(entry.subKey.c_str(), true)) {
            context.Record(KIND, text, RESULT_REFUSED, "directly below the root");
            return;
        }
        root = HKEY_USERS;
        entry.subKey = user->UnderUsers(entry.subKey);
    }
    // What Windows' own structure is made of is refused before anything is
    // tried: a key directly below a root, a structural key, a key above one
    // (each also as the key the path resolves to, a link's target too), a
    // start-up value.
    const std::string rule = entry.valueName.empty()
                           ? SystemOwnedKeyRule(context.platform, root, entry.subKey.c_str())
                           : SystemOwnedValueRule(context, root, entry.subKey.c_str(), entry.valueName.c_str());
    rulesPart.End();
    if (!rule.empty()) {
        context.Record(KIND, text, RESULT_REFUSED, rule.c_str());
        return;
    }
    // Kept in the backup before anything changes, a take-over's access list too.
    if (!SaveRegistryEntry(context, text, entry.root, entry.subKey, entry.valueName)) {
        context.Record(KIND, text, RESULT_REFUSED, "not saved to the backup");
        return;
    }
    if (!entry.valueName.empty()) {
        DeleteValue(context, text, root, entry);
    } else if (IsRegistryLink(root, entry.subKey.c_str())) {
        // A link goes as itself, with or without deltree: what it leads to
        // is another key, which the entry does not name.
        LONG rc = ERROR_SUCCESS;
        {
            CBenchPart part(profile.deletions);
            rc = DeleteRegistryLink(root, entry.subKey.c_str());
        }
        RecordResult(context, text, rc, rc == ERROR_SUCCESS ? "the link itself" : "");
    } else if (entry.deltree)
        DeleteWholeTree(context, text, root, entry);
    else
        DeleteSingleKey(context, text, root, entry);
}

} // namespace

bool CSavedKeySecurity::Save(HKEY key, HKEY keyRoot, const char* keySubKey)
{
    descriptor.clear();
    DWORD size = 0;
    LONG rc = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    if (rc != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    if (RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size) != ERROR_SUCCESS)
        return false;
    root = keyRoot;
    subKey = keySubKey;
    descriptor.swap(buffer);
    return true;
}

bool CSavedKeySecurity::Restore()
{
    if (descriptor.empty())
        return false;
    CRegKey key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, WRITE_DAC, key.Out()) != ERROR_SUCCESS)
        return false; // gone: nothing to give back
    return RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor.data()) ==
           ERROR_SUCCESS;
}

LONG DeleteRegistryLink(HKEY root, const char* subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto deleteKey = ntdll ? reinterpret_cast<NtDeleteKeyCall>(
                                       reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtDeleteKey")))
                                 : nullptr;
    const auto toError = ntdll ? reinterpret_cast<NtStatusToErrorCall>(reinterpret_cast<void (*)()>(
                                     GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                               : nullptr;
    if (!deleteKey)
        return ERROR_CALL_NOT_IMPLEMENTED;
    CRegKey link;
    LONG rc = RegOpenKeyExA(root, subKey, REG_OPTION_OPEN_LINK, DELETE | KEY_QUERY_VALUE, link.Out());
    if (rc != ERROR_SUCCESS)
        return rc;
    // Asked again on the handle that is deleted: the key opened is the link.
    DWORD type = 0;
    rc = RegQueryValueExW(link.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || type != REG_LINK)
        return ERROR_INVALID_FUNCTION;
    const LONG status = deleteKey(link.Get());
    if (status == 0)
        return ERROR_SUCCESS;
    return toError ? static_cast<LONG>(toError(status)) : ERROR_ACCESS_DENIED;
}

int OpenKeyForDeletion(HKEY root, const char* subKey, CSavedKeySecurity* saved)
{
    if (!subKey || !MayTakeWholeKey(root, subKey))
        return 0;
    // A link's access list would be the list of the key it leads to.
    if (IsRegistryLink(root, subKey))
        return 0;
    // Never a key Windows owns (a sub key met inside a tree included).
    static const COSVersion platform;
    if (!TakeOverRule(platform, root, subKey).empty())
        return 0;
    CRegKey key;
    REGSAM access = WRITE_DAC | (saved ? READ_CONTROL : 0);
    if (RegOpenKeyExA(root, subKey, 0, access, key.Out()) != ERROR_SUCCESS)
        return 0;
    if (saved && !saved->Save(key.Get(), root, subKey))
        return 0;

    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return 0;
    // The list header, one access-allowed entry and the SID.
    DWORD size = GetLengthSid(administrators) + 16;
    PACL acl = static_cast<PACL>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    SECURITY_DESCRIPTOR descriptor;
    bool replaced = acl && InitializeAcl(acl, size, ACL_REVISION) &&
                    AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, administrators) &&
                    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                    RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, &descriptor) ==
                        ERROR_SUCCESS;
    key.Close();
    if (acl)
        HeapFree(GetProcessHeap(), 0, acl);
    FreeSid(administrators);
    return replaced ? 1 : 0;
}

int DeleteKeyTree(HKEY root, const char* subKey)
{
    static const COSVersion platform;
    if (!subKey || !MayTakeWholeKey(root, subKey) || !SystemOwnedKeyRule(platform, root, subKey).empty())
        return 0;
    DWORD error = ERROR_SUCCESS;
    return DeleteTree(root, subKey, error);
}

void RemoveRegistryEntries(CRemovalContext& context)
{
    std::size_t next = 0;
    RemoveRegistryEntriesUntil(context, next, 0);
}

bool RemoveRegistryEntriesUntil(CRemovalContext& context, std::size_t& next, ULONGLONG until)
{
    if (next == 0) {
        RemoveProgramGroupsKey(context);
        CBenchPart part(profile.order);
        if (context.data)
            OrderRegistryEntries(context.data->plan.RegistryKeys);
    }
    if (!context.data)
        return true;
    const TextList& entries = context.data->plan.RegistryKeys;
    for (bool any = false; next < entries.size(); any = true) {
        if (until && any && GetTickCount64() >= until) {
            TraceProfile();
            return false;
        }
        RemoveEntry(context, entries[next++]);
    }
    TraceProfile();
    RemoveUsersRegistryEntries(context);
    return true;
}

void RemoveUsersRegistryEntries(CRemovalContext& context)
{
    if (!context.data)
        return;
    for (CUserHive& user : PassUsers(context)) {
        // The running user's HKEY_CURRENT_USER entries went with the others.
        if (!user.Reachable() || user.runningUser)
            continue;
        CRecordForUser recording(context, user);
        for (const std::string& text : context.data->plan.RegistryKeys)
            if (ParseRegistryEntry(text.c_str()).root == REG_ROOT_HKCU)
                RemoveEntry(context, text, &user);
    }
}
