// The maker's OEM folders: reading OEMPaths and judging each folder it names.
#include "removal/OemFolders.h"

#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/FileRemoval.h"
#include "removal/FolderListings.h"
#include "removal/NameRules.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "scripts/SystemNames.h"

#include <cstring>

using namespace files;

namespace {

constexpr char OEM_PATHS_KEY[] = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";

// Whether path is a drive root ("C:\") or a share root ("\\server\share\").
bool IsRoot(const std::string& folder)
{
    char drive[TEXT_SIZE], dir[TEXT_SIZE];
    SplitPath(folder.c_str(), drive, dir, nullptr, nullptr);
    if (drive[0] != '\0')
        return std::strcmp(dir, "\\") == 0 || std::strcmp(dir, "/") == 0 || dir[0] == '\0';
    // "\\server\share\": two components after the leading separators.
    std::string rest = folder.substr(2);
    int components = 0;
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start)
            ++components;
        start = end + 1;
    }
    return components <= 2;
}

// An OEMPaths value as the folder it names: the environment variables of a
// REG_EXPAND_SZ value ("%ProgramFiles%\<maker>\"), and of a REG_SZ value
// that holds them, expanded. A value whose expansion does not fit is kept as
// written (and then names no folder).
std::string ExpandedOemPath(const char* text, DWORD type)
{
    if (!text || text[0] == '\0')
        return "";
    if (type != REG_EXPAND_SZ && !std::strchr(text, '%'))
        return text;
    char expanded[TEXT_SIZE];
    const DWORD length = ExpandEnvironmentStringsA(text, expanded, sizeof expanded);
    if (length == 0 || length > sizeof expanded)
        return text;
    return expanded;
}

} // namespace

namespace files {

// Whether folder is an absolute path that names a folder below a drive or a
// share root: "X:\..." or "\\server\share\...", without "." or ".."
// components and without a device prefix, and not one of Windows' own: the
// rule that refuses it, or "" when none does.
std::string OemFolderRefusal(const std::string& folder)
{
    const bool drive = folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/') &&
                       ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
    const bool share = folder.size() >= 2 && folder[0] == '\\' && folder[1] == '\\';
    if (!drive && !share)
        return "not absolute";
    if (share && folder.size() >= 4 && (folder[2] == '?' || folder[2] == '.') && folder[3] == '\\')
        return "device path";
    const std::string rest = drive ? folder.substr(3) : folder.substr(2);
    if (!rest.empty() && !IsConfinedRelativePath(rest.c_str()))
        return "dot component";
    if (IsRoot(folder))
        return "drive or share root";
    // The Windows directory, a folder inside or above it, a shell root.
    return SystemOwnedFolderRule(folder.c_str());
}

// The folder an OEMPaths value stands for: the folder it names when that
// exists, otherwise the folder of the file (or nothing) it names.
std::string OemFolderOf(const std::string& value)
{
    if (value.empty() || value.size() >= MAX_PATH)
        return "";
    if (!EndsInBackslash(value.c_str()) && IsDirectory(GetFileAttributesA(value.c_str())))
        return value + "\\";
    char drive[TEXT_SIZE], dir[TEXT_SIZE];
    SplitPath(value.c_str(), drive, dir, nullptr, nullptr);
    if (dir[0] == '\0')
        return "";
    char folder[TEXT_SIZE];
    JoinPath(folder, drive, dir, nullptr, nullptr);
    return folder;
}

// The OEM folders to search, learnt once; the values refused are kept to be
// recorded by OemFolders.
const std::vector<std::string>& KnownOemFolders(CRemovalContext& context, COemFolders& oem)
{
    if (oem.known || !context.data)
        return oem.folders;
    oem.known = true;
    for (const std::string& value : context.data->plan.OEMPaths) {
        const std::string folder = OemFolderOf(value);
        if (folder.empty() || folder.size() + 1 >= MAX_PATH) {
            oem.refusals.emplace_back(value, "no folder");
            continue;
        }
        const std::string refusal = OemFolderRefusal(folder);
        if (!refusal.empty()) {
            oem.refusals.emplace_back(value, refusal);
            continue;
        }
        // A junction or symbolic link leads elsewhere: it is neither listed
        // nor searched, as no reparse point below it is entered.
        const std::string own = WithoutBackslash(folder);
        if (IsReparsePoint(SeenAttributes(own, GetFileAttributesA(own.c_str())))) {
            oem.refusals.emplace_back(value, "reparse point");
            continue;
        }
        oem.folders.push_back(folder);
    }
    return oem.folders;
}

// The OEM folders to search; the refused values are recorded the first time.
const std::vector<std::string>& OemFolders(CRemovalContext& context, COemFolders& oem)
{
    KnownOemFolders(context, oem);
    if (!oem.refusalsRecorded) {
        oem.refusalsRecorded = true;
        for (const auto& refused : oem.refusals)
            context.Record("folder", refused.first, RESULT_REFUSED, refused.second.c_str());
    }
    return oem.folders;
}

} // namespace files

void CollectOemPaths(CRemovalContext& context)
{
    if (!context.data)
        return;
    TextList& oemPaths = context.data->plan.OEMPaths;
    CRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_PATHS_KEY, 0, KEY_ALL_ACCESS, key.Out()) ==
        ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[TEXT_SIZE];
            BYTE value[TEXT_SIZE];
            DWORD nameSize = sizeof name;
            DWORD valueSize = sizeof value;
            DWORD type = 0;
            LONG rc = RegEnumValueA(key.Get(), index, name, &nameSize, nullptr, &type, value,
                                    &valueSize);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc == ERROR_MORE_DATA)
                continue; // a name or value that does not fit is not read
            if (rc != ERROR_SUCCESS) {
                // Any other error answers every index alike (a key deleted
                // while it is read answers ERROR_KEY_DELETED): the walk ends.
                context.Record("folder", std::string("HKLM\\") + OEM_PATHS_KEY, RESULT_FAILED,
                               "OEM paths could not be read to the end", static_cast<DWORD>(rc));
                break;
            }
            // Only a text that ends inside the buffer names a folder.
            if ((type != REG_SZ && type != REG_EXPAND_SZ) || valueSize == 0 ||
                std::memchr(value, '\0', valueSize) == nullptr)
                continue;
            const std::string folder = ExpandedOemPath(reinterpret_cast<const char*>(value), type);
            if (!folder.empty())
                oemPaths.push_back(folder);
        }
    }
    SortUnique(oemPaths);
}
