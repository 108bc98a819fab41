// Pieces shared by the driver, monitor and print processor executors.
#include "removal/SpoolerItems.h"

#include "removal/RemovalContext.h"
#include "scripts/TextUtil.h"

#include <cstring>

bool IsSingleKeyName(const char* name)
{
    if (!name || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // Steps by character, not by byte: where 0x83 is a lead byte, the pair 0x83 0x5C is skipped
    // whole and its 0x5C is not taken for a separator.
    for (const char* p = name; *p;) {
        // A lead byte just before the terminator counts as one byte; skipping two would run past
        // the end.
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            p += 2;
            continue;
        }
        if (*p == '\\')
            return false;
        ++p;
    }
    return true;
}

std::string EnvironmentItem(const char* environment, const char* name)
{
    std::string item = EnvironmentKeyName(environment);
    item += '\\';
    item += name ? name : "";
    return item;
}

void DeleteMachineKey(CRemovalContext& context, const char* kind, const std::string& subKey)
{
    const std::string item = "HKLM\\" + subKey;
    // On NT a key that still has sub-keys is not deleted and ends up as failed.
    LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey.c_str());
    if (rc == ERROR_SUCCESS)
        context.Record(kind, item, RESULT_REMOVED);
    else if (rc == ERROR_FILE_NOT_FOUND)
        context.Record(kind, item, RESULT_ABSENT);
    else
        context.Record(kind, item, RESULT_FAILED, "", static_cast<DWORD>(rc));
}

bool ComposeMachineKey(CRemovalContext& context, const char* kind, const std::string& prefix,
                       const char* name, std::string& subKey)
{
    // Must come before the joining: an empty name would leave the prefix's own key as the target,
    // and "a\b" would reach a level deeper.
    if (!IsSingleKeyName(name)) {
        context.Record(kind, "HKLM\\" + prefix + (name ? name : ""), RESULT_REFUSED,
                       "name is no single key name");
        return false;
    }
    subKey = prefix + name;
    // size() leaves out the terminating NUL, hence >=. subKey is already overwritten here, so its
    // content counts only after true.
    if (subKey.size() >= TEXT_SIZE) {
        context.Record(kind, "HKLM\\" + subKey, RESULT_REFUSED, "key does not fit");
        return false;
    }
    return true;
}
