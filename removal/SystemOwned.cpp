// What Windows owns, asked of the machine. The name tables are in
// scripts/SystemNames.cpp; these checks read what the machine says about a
// file, a key, a service, a monitor, a print processor or a folder.
#include "removal/SystemOwned.h"

#include "env/Handles.h"
#include "env/PathRecord.h"
#include "removal/RemovalContext.h"
#include "scripts/SystemNames.h"
#include "scripts/TextUtil.h"

#include <aclapi.h>
#include <shlobj.h>
#include <winspool.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

const CProtectionSignals* testSignals = nullptr;

constexpr const char* MONITORS_KEY = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
constexpr const char* ENVIRONMENTS_KEY = "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\";

bool ContainsNoCase(const std::string& text, const char* part)
{
    const std::size_t length = std::strlen(part);
    for (std::size_t i = 0; i + length <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, length).c_str(), part))
            return true;
    return false;
}

bool IsExistingFile(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string SystemDirectory()
{
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string();
}

std::string WindowsDirectory()
{
    char folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string();
}

// The company named by the file's version resource, in any of its languages;
// empty when it has none.
std::string CompanyOf(const char* path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return "";
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data()))
        return "";
    std::vector<DWORD> languages;
    void* table = nullptr;
    UINT tableSize = 0;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &table, &tableSize) && table)
        for (UINT i = 0; i + 4 <= tableSize; i += 4) {
            const WORD* pair = reinterpret_cast<const WORD*>(static_cast<const BYTE*>(table) + i);
            languages.push_back(MAKELONG(pair[1], pair[0]));
        }
    // The usual tables of a resource that has no translation list.
    languages.push_back(0x040904B0);
    languages.push_back(0x040904E4);
    languages.push_back(0x041104B0);
    for (DWORD language : languages) {
        char query[64];
        wsprintfA(query, "\\StringFileInfo\\%08lX\\CompanyName", static_cast<unsigned long>(language));
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(block.data(), query, &value, &length) && value && length > 0)
            return std::string(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
    }
    return "";
}

// SfcIsFileProtected, from sfc_os.dll (XP and later) or sfc.dll (2000), both
// loaded from the system directory by full path, once for the process: the
// library stays loaded, as loading it again for every file would cost more
// than the file's deletion. nullptr when neither has it.
using SfcQuery = BOOL(WINAPI*)(HANDLE, LPCWSTR);

SfcQuery SfcFunction()
{
    static bool looked = false;
    static SfcQuery query = nullptr;
    if (looked)
        return query;
    looked = true;
    const std::string system = SystemDirectory();
    if (system.empty())
        return nullptr;
    for (const char* name : {"\\sfc_os.dll", "\\sfc.dll"}) {
        HMODULE library = LoadLibraryA((system + name).c_str());
        if (!library)
            continue;
        query = reinterpret_cast<SfcQuery>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "SfcIsFileProtected")));
        if (query)
            return query;
        FreeLibrary(library);
    }
    return nullptr;
}

// What SfcIsFileProtected says.
bool IsProtectedBySystem(const char* path)
{
    if (testSignals && testSignals->fileProtected)
        return testSignals->fileProtected(path);
    const SfcQuery query = SfcFunction();
    if (!query)
        return false;
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0)
        return false;
    return query(nullptr, wide) != FALSE;
}

// The service identity of the Windows module installer,
// NT SERVICE\TrustedInstaller (S-1-5-80-956008885-3418522649-1831038044-
// 1850952155-2060913331), which owns the files and keys of Windows' own
// components from Vista on.
bool IsTrustedInstaller(PSID owner)
{
    if (!owner || !IsValidSid(owner))
        return false;
    SID_IDENTIFIER_AUTHORITY ntAuthority = {SECURITY_NT_AUTHORITY};
    PSID installer = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 6, 80, 956008885u, 3418522649u, 1831038044u,
                                  1850952155u, 2060913331u, 0, 0, &installer))
        return false;
    const bool same = EqualSid(owner, installer) != FALSE;
    FreeSid(installer);
    return same;
}

// file: the file opened for reading, or not open (then asked by its path).
bool IsFileOwnedByInstaller(const char* path, HANDLE file)
{
    if (testSignals && testSignals->fileOwnedByInstaller)
        return testSignals->fileOwnedByInstaller(path);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = file != INVALID_HANDLE_VALUE
        ? GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor)
        : GetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS)
        return false;
    const bool installer = IsTrustedInstaller(owner);
    LocalFree(descriptor);
    return installer;
}

bool IsKeyOwnedByInstaller(HKEY root, const char* subKey)
{
    if (testSignals && testSignals->keyOwnedByInstaller)
        return testSignals->keyOwnedByInstaller(root, subKey);
    CRegKey key;
    if (RegOpenKeyExA(root, subKey, 0, READ_CONTROL, key.Out()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (RegGetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION, nullptr, &size) !=
            ERROR_INSUFFICIENT_BUFFER ||
        size == 0)
        return false;
    std::vector<BYTE> descriptor(size);
    if (RegGetKeySecurity(key.Get(), OWNER_SECURITY_INFORMATION, descriptor.data(), &size) !=
        ERROR_SUCCESS)
        return false;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted))
        return false;
    return IsTrustedInstaller(owner);
}

const char* RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (root == HKEY_CLASSES_ROOT)
        return "HKCR";
    if (root == HKEY_CURRENT_USER)
        return "HKCU";
    if (root == HKEY_USERS)
        return "HKU";
    return "";
}

// A text value of a key below HKEY_LOCAL_MACHINE; empty when there is none.
std::string MachineText(const std::string& subKey, const char* valueName)
{
    CRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return "";
    char value[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof value - 1;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    value[size < sizeof value ? size : sizeof value - 1] = '\0';
    if (type == REG_EXPAND_SZ) {
        char expanded[MAX_PATH];
        const DWORD length = ExpandEnvironmentStringsA(value, expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded)
            return expanded;
    }
    return value;
}

// The file of a library named by a monitor or print processor: a full path
// as it is, a bare name in each folder given.
std::string LibraryRule(const COSVersion& platform, const std::string& library,
                        const std::vector<std::string>& folders)
{
    if (library.empty())
        return "";
    std::vector<std::string> paths;
    if (library.find('\\') != std::string::npos)
        paths.push_back(library);
    else
        for (const std::string& folder : folders)
            if (!folder.empty())
                paths.push_back(folder + "\\" + library);
    for (const std::string& path : paths) {
        const std::string rule = SystemOwnedFileRule(platform, path.c_str());
        if (!rule.empty())
            return "library " + library + " is Windows' own (" + rule + ")";
    }
    return "";
}

// The image file of a service's command line: the quoted path, or the
// longest leading part of an unquoted line that names a file; "\SystemRoot\",
// "\??\" and a path relative to the Windows directory ("System32\drivers\x.sys")
// are resolved.
std::string ImageFileOf(const std::string& commandLine)
{
    std::string line = commandLine;
    if (line.find('%') != std::string::npos) {
        char expanded[MAX_PATH];
        const DWORD length = ExpandEnvironmentStringsA(line.c_str(), expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded)
            line = expanded;
    }
    if (line.size() >= 4 && line.compare(0, 4, "\\??\\") == 0)
        line = line.substr(4);
    const std::string windows = WindowsDirectory();
    if (line.size() >= 12 && EqualNoCase(line.substr(0, 12), "\\SystemRoot\\"))
        line = windows + line.substr(11);
    else if (line.size() >= 13 && EqualNoCase(line.substr(0, 13), "%SystemRoot%\\"))
        line = windows + line.substr(12);
    else if (line.size() > 2 && line[1] != ':' && line[0] != '\\' && line[0] != '"')
        line = windows + "\\" + line;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        return line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (IsExistingFile(line.c_str()))
        return line;
    for (std::size_t blank = line.find(' '); blank != std::string::npos; blank = line.find(' ', blank + 1)) {
        const std::string part = line.substr(0, blank);
        if (IsExistingFile(part.c_str()))
            return part;
    }
    return line.substr(0, line.find(' '));
}

// The services a service depends on, as the service manager answers and as
// its key's DependOnService value holds them (groups of services are not
// followed). Wine's service manager answers an empty list whatever the
// value holds, so the value is read as well.
std::vector<std::string> DependenciesOf(SC_HANDLE manager, const std::string& name)
{
    std::vector<std::string> dependencies;
    auto addList = [&dependencies](const char* list, const char* end) {
        for (const char* dependency = list; dependency < end && *dependency;
             dependency += strnlen(dependency, static_cast<std::size_t>(end - dependency)) + 1)
            if (dependency[0] != SC_GROUP_IDENTIFIERA)
                dependencies.emplace_back(dependency, strnlen(dependency, static_cast<std::size_t>(end - dependency)));
    };
    CServiceHandle service(OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG));
    if (service.IsOpen()) {
        DWORD needed = 0;
        QueryServiceConfigA(service.Get(), nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (needed > 0 && QueryServiceConfigA(service.Get(), config, needed, &needed) && config->lpDependencies)
            addList(config->lpDependencies, reinterpret_cast<const char*>(buffer.data()) + buffer.size());
    }
    CRegKey key;
    if (name.find('\\') == std::string::npos &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\" + name).c_str(), 0,
                      KEY_QUERY_VALUE, key.Out()) == ERROR_SUCCESS) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key.Get(), "DependOnService", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_MULTI_SZ || type == REG_SZ) && size > 0) {
            std::vector<char> list(size + 2, '\0');
            if (RegQueryValueExA(key.Get(), "DependOnService", nullptr, &type, reinterpret_cast<BYTE*>(list.data()),
                                 &size) == ERROR_SUCCESS)
                addList(list.data(), list.data() + list.size());
        }
    }
    return dependencies;
}

// The services the spooler depends on, directly or through others, to the
// end of every chain.
void SpoolerDependencies(SC_HANDLE manager, const std::string& name, std::set<std::string>& found)
{
    std::vector<std::string> toVisit = {name};
    while (!toVisit.empty()) {
        const std::string next = toVisit.back();
        toVisit.pop_back();
        if (next.empty() || !found.insert(FoldedNoCase(next)).second)
            continue;
        for (const std::string& dependency : DependenciesOf(manager, next))
            toVisit.push_back(dependency);
    }
}

// Whether the first component of a key path (what comes before the next
// backslash, leading backslashes skipped, as SystemOwnedKeyRule splits it)
// is "SYSTEM" and another component follows: the quick test that spares the
// other keys of HKLM their split into components.
bool BeginsWithSystemKey(const char* subKey)
{
    if (!subKey)
        return false;
    while (*subKey == '\\')
        ++subKey;
    const char* end = std::strchr(subKey, '\\');
    return end && EqualNoCase(std::string(subKey, end).c_str(), "SYSTEM");
}

// ---------------------------------------------------------------------------
// Registry keys as the registry reads them.

// The value a link key holds: the native path of the key it leads to.
const wchar_t LINK_VALUE[] = L"SymbolicLinkValue";
// KeyNameInformation of NtQueryKey: the key's full native path.
constexpr int KEY_NAME_INFORMATION_CLASS = 3;

using NtQueryKeyCall = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

// NtQueryKey from ntdll.dll, looked up once; nullptr where the system has
// none (9x).
NtQueryKeyCall NtQueryKeyFunction()
{
    static bool looked = false;
    static NtQueryKeyCall call = nullptr;
    if (!looked) {
        looked = true;
        if (HMODULE ntdll = GetModuleHandleA("ntdll.dll"))
            call = reinterpret_cast<NtQueryKeyCall>(
                reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryKey")));
    }
    return call;
}

std::string AnsiOf(const wchar_t* text, int length)
{
    if (length <= 0)
        return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return "";
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, &ansi[0], size, nullptr, nullptr);
    return ansi;
}

// A native registry path (\REGISTRY\Machine\Software or a user's
// \REGISTRY\User\S-1-5-21-...) as a root ("HKLM", "HKU") and the path
// below it; false for any other path.
bool SplitNativeKeyPath(const std::string& path, std::string& root, std::string& subKey)
{
    static const struct {
        const char* prefix;
        const char* root;
    } roots[] = {{"\\REGISTRY\\MACHINE", "HKLM"}, {"\\REGISTRY\\USER", "HKU"}};
    for (const auto& known : roots) {
        const std::size_t length = std::strlen(known.prefix);
        if (path.size() < length || !EqualNoCase(path.substr(0, length).c_str(), known.prefix))
            continue;
        if (path.size() > length && path[length] != '\\')
            continue;
        root = known.root;
        subKey = path.size() > length ? path.substr(length + 1) : "";
        return true;
    }
    return false;
}

// The full native name of an open key.
std::string NativeNameOf(HKEY key)
{
    const NtQueryKeyCall query = NtQueryKeyFunction();
    if (!query)
        return "";
    std::vector<BYTE> buffer(1024);
    for (int tries = 0; tries < 3; ++tries) {
        ULONG needed = 0;
        const LONG status = query(key, KEY_NAME_INFORMATION_CLASS, buffer.data(),
                                  static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            ULONG bytes = 0;
            std::memcpy(&bytes, buffer.data(), sizeof bytes);
            if (bytes > buffer.size() - sizeof bytes)
                return "";
            return AnsiOf(reinterpret_cast<const wchar_t*>(buffer.data() + sizeof bytes),
                          static_cast<int>(bytes / sizeof(wchar_t)));
        }
        if (needed <= buffer.size())
            return "";
        buffer.resize(needed + 64);
    }
    return "";
}

// The native path a link key's value names; false when the key is no link.
bool LinkTargetOf(HKEY key, std::string& target)
{
    wchar_t value[1024];
    DWORD type = 0;
    DWORD size = sizeof value - sizeof(wchar_t);
    const LONG rc = RegQueryValueExW(key, LINK_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || type != REG_LINK)
        return false;
    target = rc == ERROR_SUCCESS ? AnsiOf(value, static_cast<int>(size / sizeof(wchar_t))) : std::string();
    return true;
}

// The key opened as itself (a link not followed): for its value, then for
// its name alone.
LONG OpenKeyItself(HKEY root, const char* subKey, CRegKey& key)
{
    LONG rc = RegOpenKeyExA(root, subKey, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, key.Out());
    if (rc == ERROR_ACCESS_DENIED)
        rc = RegOpenKeyExA(root, subKey, REG_OPTION_OPEN_LINK, READ_CONTROL, key.Out());
    return rc;
}

// The components of a key path (empty ones dropped, a trail byte 0x5C of a
// double-byte character no separator).
std::vector<std::string> KeyComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            current.append(path, i, 2);
            i += 2;
            continue;
        }
        if (c == '\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += path[i];
        }
        ++i;
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

// The class a key lies in, from the key as the registry reads it: the
// component below SOFTWARE\Classes of the machine (its 32-bit view's too) or
// below a user's classes (the written HKCR as well); below receives the
// components that follow it.
bool ClassOfKey(const std::string& root, const std::string& subKey, std::string& className,
                std::vector<std::string>& below)
{
    std::vector<std::string> parts = KeyComponents(subKey);
    std::size_t first = 0;
    if (root == "HKLM" && parts.size() >= 3 && EqualNoCase(parts[0].c_str(), "SOFTWARE") &&
        EqualNoCase(parts[1].c_str(), "Classes"))
        first = 2;
    else if (root == "HKU" && parts.size() >= 2 && parts[0].size() > 8 &&
             EqualNoCase(parts[0].substr(parts[0].size() - 8).c_str(), "_Classes"))
        first = 1;
    else if (root == "HKCR" && !parts.empty())
        first = 0;
    else
        return false;
    if (parts.size() > first + 1 && EqualNoCase(parts[first].c_str(), "WOW6432Node"))
        ++first;
    className = parts[first];
    below.assign(parts.begin() + static_cast<long>(first) + 1, parts.end());
    return true;
}

// The default text of HKCR\subKey; empty when there is none.
std::string ClassText(const std::string& subKey)
{
    char value[MAX_PATH * 2] = {};
    LONG size = sizeof value - 1;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, subKey.c_str(), value, &size) != ERROR_SUCCESS)
        return "";
    value[sizeof value - 1] = '\0';
    return value;
}

// The program or library file of a handler's command line: the quoted path,
// or the text up to the first blank that leaves a file; a bare name is
// searched where Windows finds its programs.
std::string HandlerFile(const std::string& commandLine)
{
    std::string line = commandLine;
    if (line.find('%') != std::string::npos) {
        char expanded[MAX_PATH * 2];
        const DWORD length = ExpandEnvironmentStringsA(line.c_str(), expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded)
            line = expanded;
    }
    while (!line.empty() && line[0] == ' ')
        line.erase(0, 1);
    std::vector<std::string> candidates;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        candidates.push_back(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        candidates.push_back(line);
        for (std::size_t blank = line.find(' '); blank != std::string::npos; blank = line.find(' ', blank + 1))
            candidates.push_back(line.substr(0, blank));
    }
    for (const std::string& candidate : candidates) {
        if (candidate.empty())
            continue;
        if (IsExistingFile(candidate.c_str()))
            return candidate;
        char found[MAX_PATH];
        char* namePart = nullptr;
        if (candidate.find('\\') == std::string::npos &&
            SearchPathA(nullptr, candidate.c_str(), nullptr, sizeof found, found, &namePart) > 0 &&
            IsExistingFile(found))
            return found;
    }
    return "";
}

// The library a command line hands to rundll32.exe ("rundll32.exe
// C:\Maker\Status.dll,Open %1"): the class is that library's, not the host's.
// Empty when the line runs no such host.
std::string HostedLibrary(const std::string& line)
{
    const std::string folded = FoldedNoCase(line);
    std::size_t host = folded.find("rundll32");
    if (host == std::string::npos)
        return "";
    const std::size_t exe = folded.find(".exe", host);
    std::size_t start = exe == std::string::npos ? host + 8 : exe + 4;
    while (start < line.size() && (line[start] == '"' || line[start] == ' '))
        ++start;
    std::size_t end = line.find(',', start);
    std::string library = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!library.empty() && (library.back() == ' ' || library.back() == '"'))
        library.pop_back();
    return library;
}

// The rule that makes a class Windows' own by its handlers: the file its
// open verb runs, the server of its CLSID, its own server (a CLSID\{...}
// key). Empty when no handler is Windows' own file.
std::string HandlerRule(const COSVersion& platform, const std::string& classKey)
{
    std::vector<std::string> commands = {classKey + "\\shell\\open\\command"};
    std::vector<std::string> servers = {classKey};
    const std::string clsid = ClassText(classKey + "\\CLSID");
    if (!clsid.empty())
        servers.push_back("CLSID\\" + clsid);
    for (const std::string& server : servers)
        for (const char* kind : {"\\InprocServer32", "\\LocalServer32"})
            commands.push_back(server + kind);
    for (const std::string& command : commands) {
        const std::string line = ClassText(command);
        if (line.empty())
            continue;
        std::string file = HandlerFile(line);
        const std::string library = HostedLibrary(line);
        if (!library.empty())
            file = HandlerFile("\"" + library + "\"");
        if (file.empty())
            continue;
        const std::string rule = SystemOwnedFileRule(platform, file.c_str());
        if (!rule.empty())
            return "class whose handler " + file + " is Windows' own (" + rule + ")";
    }
    return "";
}

// A class directly below HKCR that the machine calls Windows' own: named by
// one of Windows' extensions, with a handler that is Windows' own file, or
// an extension whose class is one of these or of the name tables.
std::string MachineClassRule(const COSVersion& platform, const std::string& className, int depth = 0)
{
    if (className.empty())
        return "";
    if (className[0] == '.') {
        const std::string named = ClassText(className);
        if (named.empty() || depth > 0)
            return "";
        if (const char* rule = SystemClassNameRule(named.c_str()))
            return "extension of Windows' class " + named + " (" + rule + ")";
        const std::string rule = MachineClassRule(platform, named, depth + 1);
        return rule.empty() ? "" : "extension of Windows' class " + named + " (" + rule + ")";
    }
    // Windows' own extensions that name the class as theirs.
    for (DWORD index = 0;; ++index) {
        char name[MAX_PATH];
        DWORD size = sizeof name;
        const LONG rc = RegEnumKeyExA(HKEY_CLASSES_ROOT, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS || name[0] != '.' || SystemClassNameRule(name) != RULE_EXTENSION_KEY)
            continue;
        if (EqualNoCase(ClassText(name).c_str(), className.c_str()))
            return std::string("class of Windows' file extension ") + name;
    }
    return HandlerRule(platform, className);
}

// The key tables applied to a key by its root name and path, with the
// place the key was reached by named in the rule.
std::string TableRule(const std::string& root, const std::string& subKey, const std::string& how)
{
    const char* rule = SystemKeyRule(root.c_str(), subKey.c_str());
    if (!rule)
        return "";
    return std::string(rule) + " (" + how + " " + root + "\\" + subKey + ")";
}

struct CShellRoot {
    int csidl;
    const char* name;
};

// Folders the shell and Windows setup create: a folder to search or remove
// may lie below one of them, never be one or above one.
const CShellRoot kShellRoots[] = {
    {CSIDL_PROGRAM_FILES, "Program Files"},              // every family from 95 and NT 4.0
    {CSIDL_PROGRAM_FILESX86, "Program Files (x86)"},     // 64-bit Windows
    {CSIDL_PROGRAM_FILES_COMMON, "Common Files"},
    {CSIDL_PROGRAM_FILES_COMMONX86, "Common Files (x86)"},
    {CSIDL_COMMON_APPDATA, "ProgramData"},               // "All Users\Application Data" before Vista
    {CSIDL_PROFILE, "the user's profile folder"},        // NT 4.0 and later
    {CSIDL_APPDATA, "the user's application data"},
    {CSIDL_LOCAL_APPDATA, "the user's local application data"},
    {CSIDL_PERSONAL, "the user's documents"},
    {CSIDL_DESKTOPDIRECTORY, "the user's desktop"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, "the common desktop"},
    {CSIDL_STARTMENU, "the user's Start menu"},
    {CSIDL_COMMON_STARTMENU, "the common Start menu"},
    {CSIDL_PROGRAMS, "the user's Programs menu"},
    {CSIDL_COMMON_PROGRAMS, "the common Programs menu"},
    {CSIDL_STARTUP, "the user's Startup group"},
    {CSIDL_COMMON_STARTUP, "the common Startup group"},
};

// Which folder the file system means by a path, whatever its spelling:
// its volume and file index when it can be opened, and its own path (links
// resolved where the system can tell the final path, long names, "\"
// separators, the dots and blanks that end a component dropped, no trailing
// backslash, A to Z folded).
struct CFolderFacts {
    bool identified = false;
    DWORD volume = 0;
    ULONGLONG index = 0;
    std::string path;
};

// GetFinalPathNameByHandleA (Vista and later), looked up once; nullptr on
// the systems that lack it.
using FinalPathQuery = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);

FinalPathQuery FinalPathFunction()
{
    static const FinalPathQuery query = reinterpret_cast<FinalPathQuery>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    return query;
}

// A path in one spelling of its text: "/" read as "\", repeated separators
// made one (a share's leading pair kept), the dots and blanks that end each
// component dropped (the file system drops them), no trailing backslash.
std::string TextFolder(const std::string& folder)
{
    std::string text;
    std::string component;
    auto endComponent = [&]() {
        while (!component.empty() && (component.back() == '.' || component.back() == ' ') && component != "." &&
               component != "..")
            component.pop_back();
        text += component;
        component.clear();
    };
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const char c = folder[i];
        if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < folder.size()) {
            component += c;
            component += folder[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            endComponent();
            if (text.empty() || text.back() != '\\' || text.size() == 1)
                text += '\\';
            continue;
        }
        component += c;
    }
    endComponent();
    while (text.size() > 1 && text.back() == '\\' && !(text.size() == 2 && text[0] == '\\'))
        text.pop_back();
    return text;
}

CFolderFacts FactsOf(const std::string& folder)
{
    CFolderFacts facts;
    std::string path = TextFolder(folder);
    if (path.empty() || path.size() >= MAX_PATH)
        return facts;
    // "C:" alone names the drive's current folder: its root is meant.
    const std::string openPath = path.size() == 2 && path[1] == ':' ? path + "\\" : path;
    CFileHandle handle(CreateFileA(openPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle.IsOpen() && GetFileInformationByHandle(handle.Get(), &info)) {
        facts.identified = true;
        facts.volume = info.dwVolumeSerialNumber;
        facts.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    bool final = false;
    if (handle.IsOpen() && FinalPathFunction()) {
        char resolved[MAX_PATH + 8];
        const DWORD length = FinalPathFunction()(handle.Get(), resolved, sizeof resolved, 0);
        if (length > 0 && length < sizeof resolved) {
            std::string text = resolved;
            if (text.compare(0, 8, "\\\\?\\UNC\\") == 0)
                text = "\\\\" + text.substr(8);
            else if (text.compare(0, 4, "\\\\?\\") == 0)
                text = text.substr(4);
            path = TextFolder(text);
            final = true;
        }
    }
    if (!final) {
        char longPath[MAX_PATH];
        const DWORD length = GetLongPathNameA(openPath.c_str(), longPath, sizeof longPath);
        if (length > 0 && length < sizeof longPath)
            path = TextFolder(longPath);
    }
    facts.path = FoldedNoCase(path);
    return facts;
}

bool SameFolder(const CFolderFacts& a, const CFolderFacts& b)
{
    if (a.identified && b.identified)
        return a.volume == b.volume && a.index == b.index;
    return !a.path.empty() && a.path == b.path;
}

// The path of inner below outer ("system32\spool"), or empty when inner
// does not lie below it.
std::string PathBelow(const std::string& inner, const std::string& outer)
{
    if (outer.empty() || inner.size() <= outer.size() + 1 || inner.compare(0, outer.size(), outer) != 0)
        return "";
    if (outer.back() == '\\')
        return inner.substr(outer.size());
    return inner[outer.size()] == '\\' ? inner.substr(outer.size() + 1) : "";
}

struct CProtectedFolder {
    CFolderFacts facts;
    std::string name;
};

// The Windows folder and the shell roots, learnt once for the process, and
// the folders above each of them (the rule that names what is below).
struct CProtectedFolders {
    CFolderFacts windows;
    std::vector<CProtectedFolder> roots;
    std::vector<CProtectedFolder> above;
};

// The folders above a folder's own path, up to its drive or share root.
void AddFoldersAbove(const CFolderFacts& folder, const std::string& rule, std::vector<CProtectedFolder>& above)
{
    std::string path = folder.path;
    for (int level = 0; level < 32; ++level) {
        const std::size_t slash = path.find_last_of('\\');
        if (slash == std::string::npos || slash < 2)
            return;
        path = path.substr(0, slash);
        above.push_back({FactsOf(path), rule});
    }
}

CProtectedFolders LearnProtectedFolders()
{
    CProtectedFolders folders;
    folders.windows = FactsOf(WindowsDirectory());
    for (const CShellRoot& root : kShellRoots) {
        char place[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathA(nullptr, root.csidl, nullptr, 0, place)) && place[0] != '\0')
            folders.roots.push_back({FactsOf(place), root.name});
    }
    // The users' folder: the folder that holds the profile folders.
    char profile[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, 0, profile)) && profile[0] != '\0') {
        const std::string own = TextFolder(profile);
        const std::size_t slash = own.find_last_of('\\');
        if (slash != std::string::npos && slash > 2)
            folders.roots.push_back({FactsOf(own.substr(0, slash)), "the users' folder"});
    }
    AddFoldersAbove(folders.windows, "above the Windows directory", folders.above);
    for (const CProtectedFolder& root : folders.roots)
        AddFoldersAbove(root.facts, "above a shell folder: " + root.name, folders.above);
    return folders;
}

const CProtectedFolders& ProtectedFolders()
{
    static const CProtectedFolders folders = LearnProtectedFolders();
    return folders;
}

// The path of folder below the Windows folder, found by the identity of
// each folder above it: a path the final path does not resolve to the
// Windows folder's own (a system before Vista that cannot tell one, a
// share that leads to the local drive) is seen through.
std::string BelowWindowsByIdentity(const CFolderFacts& folder, const CFolderFacts& windows)
{
    if (!windows.identified)
        return "";
    std::string path = folder.path;
    for (int level = 0; level < 32; ++level) {
        const std::size_t slash = path.find_last_of('\\');
        if (slash == std::string::npos || slash < 2)
            return "";
        path = path.substr(0, slash);
        const CFolderFacts above = FactsOf(path);
        if (SameFolder(above, windows))
            return folder.path.substr(path.size() + 1);
    }
    return "";
}

} // namespace

void SetProtectionSignalsForTest(const CProtectionSignals* signals)
{
    testSignals = signals;
}

std::string SystemOwnedFileRule(const COSVersion& platform, const char* path)
{
    if (!path || path[0] == '\0' || std::strlen(path) >= MAX_PATH)
        return "";
    // One open of the file serves the header test and the owner, and tells
    // that it is there; a file that cannot be opened (held without sharing)
    // is asked by its path, once it is known to be a file.
    CFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
            !IsExistingFile(path)) {
            // The same path in one spelling ("/" as "\", the dots and blanks
            // that end each component dropped), which a system may resolve
            // where this one did not.
            const std::string plain = TextFolder(path);
            return plain != path && !plain.empty() ? SystemOwnedFileRule(platform, plain.c_str()) : "";
        }
    }
    // A version resource is found only in an executable image, which begins
    // with "MZ": any other file is not opened as an image (which costs more
    // than its deletion).
    bool mayHaveVersion = true;
    char header[2] = {};
    DWORD read = 0;
    if (file.IsOpen() && ReadFile(file.Get(), header, sizeof header, &read, nullptr))
        mayHaveVersion = read == sizeof header && header[0] == 'M' && header[1] == 'Z';
    if (mayHaveVersion && ContainsNoCase(CompanyOf(path), "Microsoft"))
        return "Windows' own file: its version resource names Microsoft";
    // The names lint knows as Windows' own hold here too (a system program
    // without a version resource, as Wine's are, included), under the name
    // the path spells ("/" separating too) and the long name the file
    // system gives the file (a path may spell its 8.3 name).
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    if (const char* rule = SystemFileNameRule(name))
        return rule;
    if (!std::strpbrk(name, "*?")) {
        WIN32_FIND_DATAA found;
        CFindHandle search(FindFirstFileA(path, &found));
        if (search.IsOpen() && !EqualNoCase(found.cFileName, name))
            if (const char* rule = SystemFileNameRule(found.cFileName))
                return rule;
    }
    const DWORD major = platform.versionInfo.dwMajorVersion;
    if (platform.IsNT() && major >= 5 && IsProtectedBySystem(path))
        return "Windows' own file: protected by the system";
    if (platform.IsNT() && major >= 6 && IsFileOwnedByInstaller(path, file.Get()))
        return "Windows' own file: owned by TrustedInstaller";
    return "";
}

namespace {

// A service's key (or a key of it) below any control set's Services, by
// the root's short name and the path below it.
std::string ServiceKeyRule(const COSVersion& platform, const std::string& rootName, const std::string& path)
{
    if (rootName != "HKLM" || !platform.IsNT() || !BeginsWithSystemKey(path.c_str()))
        return "";
    // SYSTEM\<control set>\Services\<name>[\...]
    const std::vector<std::string> parts = KeyComponents(path);
    if (parts.size() < 4 || !EqualNoCase(parts[0], "SYSTEM") || !EqualNoCase(parts[2], "Services"))
        return "";
    const std::string& name = parts[3];
    CServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager.IsOpen())
        return "";
    const std::string rule = SystemOwnedServiceRule(platform, manager.Get(), name.c_str());
    return rule.empty() ? "" : "key of a service Windows owns (" + rule + ")";
}

} // namespace

CResolvedKey ResolveRegistryKey(HKEY root, const char* subKey)
{
    CResolvedKey resolved;
    if (!subKey || !NtQueryKeyFunction())
        return resolved;
    CRegKey key;
    if (OpenKeyItself(root, subKey, key) != ERROR_SUCCESS)
        return resolved;
    resolved.resolved = SplitNativeKeyPath(NativeNameOf(key.Get()), resolved.root, resolved.subKey);
    std::string target;
    if (!LinkTargetOf(key.Get(), target))
        return resolved;
    resolved.isLink = true;
    // Where the link leads, its own links followed: the key opened through
    // it tells its name; a link that leads nowhere keeps the path it names.
    CRegKey through;
    std::string name = target;
    if (RegOpenKeyExA(root, subKey, 0, READ_CONTROL, through.Out()) == ERROR_SUCCESS) {
        const std::string reached = NativeNameOf(through.Get());
        if (!reached.empty())
            name = reached;
    }
    if (SplitNativeKeyPath(name, resolved.targetRoot, resolved.targetSubKey))
        resolved.target = resolved.targetRoot + "\\" + resolved.targetSubKey;
    else
        resolved.target = name;
    return resolved;
}

bool IsRegistryLink(HKEY root, const char* subKey)
{
    if (!subKey || !NtQueryKeyFunction())
        return false;
    CRegKey key;
    std::string target;
    return OpenKeyItself(root, subKey, key) == ERROR_SUCCESS && LinkTargetOf(key.Get(), target);
}

std::string SystemOwnedKeyRule(const COSVersion& platform, HKEY root, const char* subKey)
{
    if (const char* rule = SystemKeyRule(RootName(root), subKey))
        return rule;
    // The key the registry acts on: the tables again on its own path, on a
    // link's target, and the run-time class rules on the class it lies in.
    const CResolvedKey resolved = ResolveRegistryKey(root, subKey);
    std::string rootName = RootName(root);
    std::string path = subKey ? subKey : "";
    if (resolved.resolved) {
        std::string rule = TableRule(resolved.root, resolved.subKey, "the key is");
        if (!rule.empty())
            return rule;
        rootName = resolved.root;
        path = resolved.subKey;
    }
    if (resolved.isLink) {
        // A link is deleted as itself, never through; its target is judged
        // all the same, and one that leads nowhere known is not touched.
        if (resolved.targetRoot.empty())
            return "registry link to a key outside the registry's roots (" + resolved.target + ")";
        std::string rule = TableRule(resolved.targetRoot, resolved.targetSubKey, "registry link to");
        if (!rule.empty())
            return rule;
        std::string className;
        std::vector<std::string> below;
        if (ClassOfKey(resolved.targetRoot, resolved.targetSubKey, className, below) && below.empty()) {
            rule = MachineClassRule(platform, className);
            if (!rule.empty())
                return rule + " (registry link to " + resolved.target + ")";
        }
    }
    {
        // A class key directly below the classes: Windows' own by its
        // extensions and handlers; a CLSID's key by its server.
        std::string className;
        std::vector<std::string> below;
        if (ClassOfKey(rootName, path, className, below)) {
            std::string rule;
            if (below.empty())
                rule = MachineClassRule(platform, className);
            else if (below.size() == 1 && EqualNoCase(className.c_str(), "CLSID"))
                rule = HandlerRule(platform, "CLSID\\" + below.front());
            if (!rule.empty())
                return rule;
        }
    }
    std::string rule = ServiceKeyRule(platform, rootName, path);
    if (rule.empty() && resolved.isLink && !resolved.targetRoot.empty()) {
        rule = ServiceKeyRule(platform, resolved.targetRoot, resolved.targetSubKey);
        if (!rule.empty())
            rule += " (registry link to " + resolved.target + ")";
    }
    return rule;
}

std::string TakeOverRule(const COSVersion& platform, HKEY root, const char* subKey)
{
    std::string rule = SystemOwnedKeyRule(platform, root, subKey);
    if (rule.empty() && platform.IsNT() && platform.versionInfo.dwMajorVersion >= 6 &&
        IsKeyOwnedByInstaller(root, subKey))
        rule = "Windows' own key: owned by TrustedInstaller";
    return rule;
}

namespace {

// The text of a string value; empty when there is none.
std::string ValueText(HKEY root, const char* subKey, const char* valueName)
{
    CRegKey key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return "";
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > 64 * 1024)
        return "";
    std::vector<char> text(size + 1, '\0');
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return "";
    return std::string(text.data());
}

// Whether the spooler lists a printer of that name, local or connected
// (names only, level 4). A listing that fails counts as listing it: the
// printer may stay.
bool SpoolerListsPrinter(const std::string& printer)
{
    DWORD needed = 0, returned = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    if (EnumPrintersA(flags, nullptr, 4, nullptr, 0, &needed, &returned))
        return false; // no printers at all
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return true;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 4, buffer.data(), needed, &needed, &returned))
        return true;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        if (info[i].pPrinterName && EqualNoCase(info[i].pPrinterName, printer.c_str()))
            return true;
    return false;
}

bool PrinterGoes(const PrinterGoesTest& printerGoes, const std::string& printer)
{
    if (printer.empty())
        return true; // names no printer: none needs it
    return printerGoes ? printerGoes(printer) : !SpoolerListsPrinter(printer);
}

// The printer a default printer entry names ("name,winspool,port").
std::string PrinterOfDevice(const std::string& device)
{
    std::string printer = device.substr(0, device.find(','));
    const std::size_t first = printer.find_first_not_of(' ');
    return first == std::string::npos ? "" : printer.substr(first, printer.find_last_not_of(' ') - first + 1);
}

// The rule of a value of one of the kinds a maker adds to Windows' keys.
// text() reads what the value holds, for the kinds that look at it.
std::string MakersKindRule(const COSVersion& platform, const CSystemValue& value, const char* valueName,
                           const std::function<std::string()>& text, const PrinterGoesTest& printerGoes)
{
    switch (value.kind) {
    case VALUE_STARTUP:
        return SystemOwnedStartupRule(platform, valueName, text().c_str());
    case VALUE_PRINTER:
        return PrinterGoes(printerGoes, valueName) ? "" : RULE_STAYING_PRINTER;
    case VALUE_DEFAULT_PRINTER:
        return PrinterGoes(printerGoes, PrinterOfDevice(text())) ? "" : RULE_STAYING_DEFAULT;
    case VALUE_WINDOWS:
        return value.rule ? value.rule : RULE_WINDOWS_VALUE;
    case VALUE_MAKERS:
        break;
    }
    return "";
}

// The program file a command line starts: a quoted path, else the longest
// leading part up to a blank that names a file, else its first word;
// environment variables expanded, a name without a folder looked for as
// Windows would start it (the program's folder, the system and Windows
// directories, the path). Empty when none is found.
std::string ProgramFileOf(const char* commandLine)
{
    std::string line = commandLine ? commandLine : "";
    if (line.find('%') != std::string::npos) {
        char expanded[MAX_PATH];
        const DWORD length = ExpandEnvironmentStringsA(line.c_str(), expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded)
            line = expanded;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    line = line.substr(first);
    std::vector<std::string> candidates;
    if (line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        candidates.push_back(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        candidates.push_back(line);
        for (std::size_t blank = line.rfind(' '); blank != std::string::npos && blank > 0;
             blank = line.rfind(' ', blank - 1))
            candidates.push_back(line.substr(0, blank));
    }
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || candidate.size() >= MAX_PATH)
            continue;
        if (candidate.find_first_of("\\/:") != std::string::npos) {
            if (IsExistingFile(candidate.c_str()))
                return candidate;
            continue;
        }
        char found[MAX_PATH];
        const DWORD length = SearchPathA(nullptr, candidate.c_str(), ".exe", sizeof found, found, nullptr);
        if (length > 0 && length < sizeof found && IsExistingFile(found))
            return found;
    }
    return "";
}

constexpr const char* INI_FILE_MAPPING_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\";

// A mapping text ("USR:Software\...", "SYS:...", with the marks "!", "#"
// and "@" before it) as a root and a key.
bool MappingTarget(std::string text, HKEY& root, std::string& subKey)
{
    const std::size_t start = text.find_first_not_of("!#@ ");
    if (start == std::string::npos)
        return false;
    text = text.substr(start);
    if (text.size() > 4 && EqualNoCase(text.substr(0, 4), "USR:")) {
        root = HKEY_CURRENT_USER;
        subKey = text.substr(4);
        return true;
    }
    if (text.size() > 4 && EqualNoCase(text.substr(0, 4), "SYS:")) {
        root = HKEY_LOCAL_MACHINE;
        subKey = "SOFTWARE\\" + text.substr(4);
        return true;
    }
    return false;
}

} // namespace

PrinterGoesTest PrintersThatGo(const CRemovalContext& context)
{
    return [&context](const std::string& printer) {
        if (!context.data)
            return false;
        bool removed = false;
        for (const CActivePrinter& listed : context.data->printers)
            removed = removed || (listed.isRemoved && EqualNoCase(listed.printerName, printer));
        if (!removed)
            return false;
        if (!context.whatStays.PrintersKnown())
            return !SpoolerListsPrinter(printer);
        for (const CWhatStays::CListedPrinter& staying : context.whatStays.Printers())
            if (EqualNoCase(staying.name, printer))
                return false;
        return true;
    };
}

namespace {

std::string ValueRuleAsWritten(const COSVersion& platform, HKEY root, const char* subKey, const char* valueName,
                               const PrinterGoesTest& printerGoes)
{
    const CSystemValue value = SystemValueKindOf(RootName(root), subKey, valueName);
    if (value.kind == VALUE_MAKERS) {
        // What only the machine tells of the key (a service's key, ...).
        const std::string keyRule = SystemOwnedKeyRule(platform, root, subKey);
        return keyRule.empty() ? "" : std::string(RULE_WINDOWS_VALUE) + ": " + keyRule;
    }
    return MakersKindRule(platform, value, valueName, [&] { return ValueText(root, subKey, valueName); },
                          printerGoes);
}

} // namespace

std::string SystemOwnedValueRule(const COSVersion& platform, HKEY root, const char* subKey, const char* valueName,
                                 const PrinterGoesTest& printerGoes)
{
    const std::string rule = ValueRuleAsWritten(platform, root, subKey, valueName, printerGoes);
    if (!rule.empty())
        return rule;
    // The deletion opens the key the path resolves to (a link's target when
    // the key is a link): the value is judged in that key too.
    const CResolvedKey resolved = ResolveRegistryKey(root, subKey);
    const std::string& branch = resolved.isLink ? resolved.targetRoot : resolved.root;
    const std::string& path = resolved.isLink ? resolved.targetSubKey : resolved.subKey;
    if (!resolved.resolved || branch.empty())
        return "";
    const HKEY resolvedRoot = branch == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_USERS;
    const std::string resolvedRule = ValueRuleAsWritten(platform, resolvedRoot, path.c_str(), valueName, printerGoes);
    return resolvedRule.empty() ? "" : resolvedRule + " (the key is " + branch + "\\" + path + ")";
}

std::string SystemOwnedValueRule(const CRemovalContext& context, HKEY root, const char* subKey,
                                 const char* valueName)
{
    return SystemOwnedValueRule(context.platform, root, subKey, valueName, PrintersThatGo(context));
}

std::string SystemOwnedValueRule(HKEY root, const char* subKey, const char* valueName)
{
    static const COSVersion platform;
    return SystemOwnedValueRule(platform, root, subKey, valueName, nullptr);
}

std::string SystemOwnedStartupRule(const COSVersion& platform, const char* valueName, const char* program)
{
    if (const char* rule = SystemStartupProgramRule(valueName, program))
        return rule;
    const std::string file = ProgramFileOf(program);
    if (file.empty())
        return "";
    const std::string rule = SystemOwnedFileRule(platform, file.c_str());
    return rule.empty() ? "" : std::string(RULE_WINDOWS_STARTUP) + ": " + file + " (" + rule + ")";
}

bool MachineIniMapping(const char* nameAndExtension, const char* section, const char* key, HKEY& root,
                       std::string& subKey)
{
    if (!nameAndExtension || !section || !key || nameAndExtension[0] == '\0')
        return false;
    CRegKey mapping;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(INI_FILE_MAPPING_KEY) + nameAndExtension).c_str(), 0,
                      KEY_READ, mapping.Out()) != ERROR_SUCCESS)
        return false;
    std::string text;
    // A section of its own key: the key's value names where that key goes,
    // the default value where the rest of the section goes.
    CRegKey sectionKey;
    if (RegOpenKeyExA(mapping.Get(), section, 0, KEY_READ, sectionKey.Out()) == ERROR_SUCCESS) {
        text = ValueText(sectionKey.Get(), "", key);
        if (text.empty())
            text = ValueText(sectionKey.Get(), "", "");
    }
    if (text.empty())
        text = ValueText(mapping.Get(), "", section);
    if (!text.empty())
        return MappingTarget(text, root, subKey);
    // The file's default value: every other section is a key below it.
    text = ValueText(mapping.Get(), "", "");
    if (text.empty() || !MappingTarget(text, root, subKey))
        return false;
    subKey += std::string("\\") + section;
    return true;
}

std::string SystemOwnedIniLineRule(const COSVersion& platform, const char* nameAndExtension, const char* section,
                                   const char* key, const PrinterGoesTest& printerGoes)
{
    if (!nameAndExtension || !section || !key || key[0] == '\0')
        return "";
    HKEY root = nullptr;
    std::string subKey;
    const bool mapped = MachineIniMapping(nameAndExtension, section, key, root, subKey);
    const CSystemValue listed = SystemIniLineKind(nameAndExtension, section, key);
    const char* tableRoot = nullptr;
    const char* tableKey = nullptr;
    const bool inTable = SystemIniSectionKey(nameAndExtension, section, tableRoot, tableKey);
    if (!mapped && !inTable)
        return "";
    CSystemValue value = listed;
    if (mapped) {
        // Judged as the value the machine keeps it in.
        value = SystemValueKindOf(RootName(root), subKey.c_str(), key);
        if (value.kind == VALUE_MAKERS && (inTable || !SystemOwnedKeyRule(platform, root, subKey.c_str()).empty()))
            value = CSystemValue{VALUE_WINDOWS, RULE_WINDOWS_INI_LINE};
    }
    if (value.kind == VALUE_WINDOWS)
        return RULE_WINDOWS_INI_LINE;
    // What the line holds, as the profile functions read it.
    const auto text = [&] {
        char buffer[1024] = {};
        if (EqualNoCase(nameAndExtension, "win.ini"))
            GetProfileStringA(section, key, "", buffer, sizeof buffer);
        else
            GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, nameAndExtension);
        return std::string(buffer);
    };
    return MakersKindRule(platform, value, key, text, printerGoes);
}

std::string SystemOwnedClassKeyRule(const char* classKey)
{
    if (const char* rule = SystemClassKeyRule(classKey))
        return rule;
    static const COSVersion platform;
    const std::vector<std::string> parts = KeyComponents(classKey ? classKey : "");
    if (parts.empty())
        return "";
    // Every key inside a class the machine calls Windows' own (the class
    // itself is asked by the key rule below).
    std::string rule = parts.size() > 1 ? MachineClassRule(platform, parts.front()) : std::string();
    if (!rule.empty())
        return rule;
    // The key as the registry reads it (a link on the way, its class).
    rule = SystemOwnedKeyRule(platform, HKEY_CLASSES_ROOT, classKey);
    if (!rule.empty())
        return rule;
    const CResolvedKey resolved = ResolveRegistryKey(HKEY_CLASSES_ROOT, classKey);
    std::string className;
    std::vector<std::string> below;
    if (resolved.resolved && ClassOfKey(resolved.root, resolved.subKey, className, below) &&
        !EqualNoCase(className.c_str(), parts.front().c_str())) {
        if (const char* name = SystemClassNameRule(className.c_str()))
            return std::string(name) + " (the key is " + resolved.root + "\\" + resolved.subKey + ")";
        rule = MachineClassRule(platform, className);
        if (!rule.empty())
            return rule + " (the key is " + resolved.root + "\\" + resolved.subKey + ")";
    }
    return "";
}

std::string SystemOwnedServiceRule(const COSVersion& platform, SC_HANDLE manager, const char* name)
{
    if (!name || name[0] == '\0')
        return "";
    // The spooler's own services by name first; the machine's answers
    // (the spooler's dependencies, svchost, the image file) say more than
    // the table of Windows' other services, which holds where they do not.
    const char* named = SystemServiceNameRule(name);
    if (named == RULE_SPOOLER_SERVICE)
        return named;
    const std::string tableRule = named ? named : "";
    if (!manager)
        return tableRule;
    std::set<std::string> spooler;
    SpoolerDependencies(manager, "Spooler", spooler);
    if (spooler.count(FoldedNoCase(name)))
        return RULE_SPOOLER_SERVICE;

    CServiceHandle service(OpenServiceA(manager, name, SERVICE_QUERY_CONFIG));
    if (!service.IsOpen())
        return tableRule;
    DWORD needed = 0;
    QueryServiceConfigA(service.Get(), nullptr, 0, &needed);
    if (needed == 0)
        return tableRule;
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service.Get(), config, needed, &needed) || !config->lpBinaryPathName)
        return tableRule;
    const std::string image = ImageFileOf(config->lpBinaryPathName);
    const std::size_t slash = image.find_last_of("\\/");
    if (EqualNoCase(image.substr(slash == std::string::npos ? 0 : slash + 1), "svchost.exe"))
        return "hosted in svchost";
    const std::string rule = SystemOwnedFileRule(platform, image.c_str());
    if (!rule.empty())
        return "image file " + image + " is Windows' own (" + rule + ")";
    return tableRule;
}

std::string SystemOwnedMonitorRule(const COSVersion& platform, const char* name)
{
    if (!name || name[0] == '\0')
        return "";
    if (const char* rule = SystemMonitorNameRule(name))
        return rule;
    const std::string library = MachineText(std::string(MONITORS_KEY) + name, "Driver");
    return LibraryRule(platform, library, {SystemDirectory()});
}

std::string SystemOwnedProcessorRule(const COSVersion& platform, const char* environment,
                                     const char* name)
{
    if (!name || name[0] == '\0')
        return "";
    if (const char* rule = SystemPrintProcessorNameRule(name))
        return rule;
    const std::string library = MachineText(std::string(ENVIRONMENTS_KEY) + EnvironmentKeyName(environment) +
                                                "\\Print Processors\\" + name,
                                            "Driver");
    // The environment's processor folder, the machine's own (where the
    // spooler keeps one library for every environment it lists) and the
    // system directory.
    std::vector<std::string> folders;
    for (const char* env : {environment, static_cast<const char*>(nullptr)}) {
        char folder[MAX_PATH] = {};
        DWORD needed = 0;
        if (GetPrintProcessorDirectoryA(nullptr, const_cast<char*>(env), 1, reinterpret_cast<BYTE*>(folder),
                                        sizeof folder, &needed))
            folders.push_back(folder);
        if (!env)
            break;
    }
    folders.push_back(SystemDirectory());
    return LibraryRule(platform, library, folders);
}

std::string SystemOwnedFolderRule(const char* folder)
{
    if (!folder || folder[0] == '\0')
        return "";
    const CFolderFacts facts = FactsOf(folder);
    if (facts.path.empty())
        return "";
    const CProtectedFolders& protectedFolders = ProtectedFolders();
    const CFolderFacts& windows = protectedFolders.windows;
    if (!windows.path.empty()) {
        if (SameFolder(facts, windows))
            return "the Windows directory";
        std::string below = PathBelow(facts.path, windows.path);
        if (below.empty())
            below = BelowWindowsByIdentity(facts, windows);
        if (!below.empty()) {
            // Windows' own folders and what lies below them; a maker's
            // folder in the Windows folder is searched as any other.
            if (const char* rule = SystemWindowsFolderRule(below.c_str()))
                return rule;
        } else if (!PathBelow(windows.path, facts.path).empty()) {
            return "above the Windows directory";
        }
    }
    for (const CProtectedFolder& root : protectedFolders.roots)
        if (SameFolder(facts, root.facts))
            return "shell folder: " + root.name;
    for (const CProtectedFolder& root : protectedFolders.roots)
        if (!PathBelow(root.facts.path, facts.path).empty())
            return "above a shell folder: " + root.name;
    for (const CProtectedFolder& above : protectedFolders.above)
        if (above.facts.identified && SameFolder(facts, above.facts))
            return above.name;
    return "";
}

std::string SystemOwnedIniFileRule(const char* path)
{
    if (!path)
        return "";
    const char* name = std::strrchr(path, '\\');
    if (const char* rule = SystemIniFileRule(name ? name + 1 : path))
        return rule;
    // The first bytes tell text from a program, a library or other binary
    // data: a text has no NUL byte unless it is UTF-16 with its mark.
    CFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return "";
    unsigned char head[512];
    DWORD read = 0;
    if (!ReadFile(file.Get(), head, sizeof head, &read, nullptr) || read == 0)
        return "";
    if (read >= 2 && head[0] == 'M' && head[1] == 'Z')
        return "not a text INI file: a program or library";
    const bool utf16 = read >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF));
    if (!utf16 && std::memchr(head, '\0', read))
        return "not a text INI file: binary data";
    return "";
}
