// The backup of the system kinds and its restore, against Wine's real
// registry, service manager and file system: the real executors remove what
// the plan names with a backup store in their context, the backup folder is
// read back and checked, and each item goes to its kind's restorer from the
// table. What the machine held before the removal is compared with what it
// holds after the restore by listings of their own (not the backup's code);
// a changed machine keeps its newer items, and a forced restore keeps what
// it replaced in a backup of its own.
#include "removal/DeferredDeletion.h"
#include "removal/IniEntryRemoval.h"
#include "removal/RegistryRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/ServiceRemoval.h"
#include "removal/ShortcutRemoval.h"
#include "removal/StartupEntryRemoval.h"
#include "removal/backup/Backup.h"
#include "removal/backup/FileBackup.h"

#include "RegistryLinks.h"
#include "TestWorld.h"

#include <aclapi.h>
#include <shlobj.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using testworld::TestWorld;

namespace {

const std::string T = "SOFTWARE\\ORVANTA-TEST-BSYS";
const char* const SERVICE = "OrvBsysService";
const char* const RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string Hex(const BYTE* data, DWORD size)
{
    std::string text;
    char two[4];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        text += two;
    }
    return text;
}

std::string Utf8(const std::wstring& wide)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string text(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
    return text;
}

std::wstring Wide(const std::string& ansi)
{
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return wide;
}

std::string DaclText(SECURITY_DESCRIPTOR* descriptor, SECURITY_INFORMATION parts)
{
    char* text = nullptr;
    std::string result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, parts, &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    return result;
}

// A listing of the tree below root\subKey, one line per key (its class and
// access list), per value (type and bytes) and per link (its target).
void ListTree(HKEY root, const std::wstring& subKey, std::vector<std::string>& lines)
{
    HKEY link = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &link) == ERROR_SUCCESS) {
        BYTE data[1024];
        DWORD type = 0, size = sizeof data;
        const LONG rc = RegQueryValueExW(link, L"SymbolicLinkValue", nullptr, &type, data, &size);
        RegCloseKey(link);
        if (rc == ERROR_SUCCESS && type == REG_LINK) {
            lines.push_back("link " + Utf8(subKey) + " " + Hex(data, size));
            return;
        }
    }
    HKEY control = nullptr;
    std::string dacl = "?";
    if (RegOpenKeyExW(root, subKey.c_str(), 0, READ_CONTROL, &control) == ERROR_SUCCESS) {
        std::vector<BYTE> sd(4096);
        DWORD size = static_cast<DWORD>(sd.size());
        if (RegGetKeySecurity(control, DACL_SECURITY_INFORMATION, sd.data(), &size) == ERROR_SUCCESS)
            dacl = DaclText(reinterpret_cast<SECURITY_DESCRIPTOR*>(sd.data()), DACL_SECURITY_INFORMATION);
        RegCloseKey(control);
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        lines.push_back("shut " + Utf8(subKey) + " " + dacl);
        return;
    }
    wchar_t className[256] = {};
    DWORD classLength = 256;
    RegQueryInfoKeyW(key, className, &classLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    lines.push_back("key " + Utf8(subKey) + " class=" + Utf8(std::wstring(className, classLength)) + " " + dacl);
    std::vector<BYTE> data(400000);
    for (DWORD index = 0;; ++index) {
        wchar_t name[400];
        DWORD nameLength = 400, type = 0, size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        lines.push_back("val " + Utf8(subKey) + "\t" + Utf8(std::wstring(name, nameLength)) + "\t" +
                        std::to_string(type) + "\t" + Hex(data.data(), size));
    }
    std::vector<std::wstring> subKeys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[400];
        DWORD nameLength = 400;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subKeys.emplace_back(name, nameLength);
    }
    RegCloseKey(key);
    for (const std::wstring& sub : subKeys)
        ListTree(root, subKey + L"\\" + sub, lines);
}

std::vector<std::string> TreeLines(HKEY root, const std::string& subKey)
{
    std::vector<std::string> lines;
    ListTree(root, Wide(subKey), lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line.substr(0, 300) + "\n";
    return text;
}

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<absent>";
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// What a file is, as a user of it would see it: bytes, attributes (the
// archive mark aside), write and creation time, owner and access list.
std::string FileFacts(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return "<absent>";
    std::vector<BYTE> sd(4096);
    DWORD size = 0;
    std::string security;
    if (GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd.data(),
                         static_cast<DWORD>(sd.size()), &size))
        security = DaclText(reinterpret_cast<SECURITY_DESCRIPTOR*>(sd.data()),
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    const std::string bytes = ReadBytes(path);
    return "attributes=" + std::to_string(data.dwFileAttributes & ~FILE_ATTRIBUTE_ARCHIVE) +
           " written=" + std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
           std::to_string(data.ftLastWriteTime.dwLowDateTime) +
           " created=" + std::to_string(data.ftCreationTime.dwHighDateTime) + ":" +
           std::to_string(data.ftCreationTime.dwLowDateTime) + " security=" + security +
           " bytes=" + Hex(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

std::string PendingRenames()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return std::string();
    std::vector<char> data(65536);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    std::string text;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS)
        text.assign(data.data(), size);
    RegCloseKey(key);
    std::replace(text.begin(), text.end(), '\0', '|');
    return text;
}

bool HoldsNoCase(std::string text, std::string part)
{
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    std::transform(part.begin(), part.end(), part.begin(), ::tolower);
    return text.find(part) != std::string::npos;
}

std::string TempRoot()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "orvbsys" + std::to_string(GetCurrentProcessId());
}

CBackupRunFacts Facts()
{
    CBackupRunFacts facts;
    facts.programVersion = "1.0.0";
    char machine[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = sizeof machine;
    GetComputerNameA(machine, &length);
    facts.machine = machine;
    facts.windowsVersion = "6.1";
    facts.architecture = "x64";
    facts.account = "test";
    facts.runId = "bsys";
    return facts;
}

// A removal pass with a backup, and the restore of what it kept.
class SystemBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.Remove();
        root = TempRoot();
        testworld::DeleteFolderTree(root);
        CreateDirectoryA(root.c_str(), nullptr);
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T));
        context.data = &data;
        context.texts.SetModule(GetModuleHandleA(nullptr));
        std::string reason;
        ASSERT_TRUE(store.Create(root + "\\backup", Facts(), reason)) << reason;
        context.backup = &store;
    }
    void TearDown() override
    {
        testworld::DeleteRegistryLink(HKEY_LOCAL_MACHINE, T + "\\Tree\\Link");
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        testworld::DeleteFolderTree(root);
    }

    // The backup read back and checked; false (with the test failed) when
    // it does not check out.
    bool OpenBackup(CBackupReader& reader)
    {
        EXPECT_TRUE(store.Complete());
        std::string reason;
        if (!reader.Open(store.Folder(), reason)) {
            ADD_FAILURE() << reason;
            return false;
        }
        const std::vector<std::string> problems = reader.Check();
        EXPECT_TRUE(problems.empty()) << Joined(problems);
        return problems.empty();
    }

    // Every item with data through its kind's restorer, in the table's
    // order; the outcome of each by "kind identity".
    std::map<std::string, CRestoreResult> Restore(const CBackupReader& reader, bool force = false,
                                                  CBackupStore* replaced = nullptr, bool whatIf = false)
    {
        std::map<std::string, CRestoreResult> outcomes;
        for (const CKindRestorer& restorer : KindRestorers())
            for (const CBackupItem& item : reader.items) {
                if (item.kind != restorer.kind || item.files.empty())
                    continue;
                CRestoreRequest request{reader, item};
                request.force = force;
                request.replaced = replaced;
                request.whatIf = whatIf;
                outcomes[item.kind + " " + item.identity] = restorer.restore(request);
            }
        return outcomes;
    }

    static std::string Describe(const std::map<std::string, CRestoreResult>& outcomes)
    {
        std::string text;
        for (const auto& outcome : outcomes)
            text += outcome.first + ": " + RestoreOutcomeName(outcome.second.outcome) + " " + outcome.second.detail +
                    " " + std::to_string(outcome.second.error) + "\n";
        return text;
    }

    static void ExpectAll(const std::map<std::string, CRestoreResult>& outcomes, int expected, std::size_t count)
    {
        EXPECT_EQ(outcomes.size(), count) << Describe(outcomes);
        for (const auto& outcome : outcomes)
            EXPECT_EQ(outcome.second.outcome, expected) << Describe(outcomes);
    }

    TestWorld world{"backup-system"};
    std::string root;
    CUninstallData data;
    CRemovalContext context;
    CBackupStore store;
};

// Every value type the registry holds, class names, a nested tree, a key
// whose access list shuts everyone out and a link: removed by the registry
// step and restored, the tree listed the same as before.
TEST_F(SystemBackup, RegistryTreesValuesAndLinksComeBackAsTheyWere)
{
    const std::string tree = T + "\\Tree";
    const std::string inner("in\0ner", 6);
    const BYTE twoByteDword[2] = {1, 2};
    const std::string big(300000, '\x5a');
    const std::string longName(255, 'n');
    const unsigned long long qword = 0x0102030405060708ull;
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, tree));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "None", REG_NONE, "ab", 2));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, tree, "Text", "\x83\x65\x83\x58\x83\x67")); // テスト
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Expand", REG_EXPAND_SZ, "%SystemRoot%\\x", 14));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Multi", REG_MULTI_SZ, "a\0bc\0\0", 6));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Empty", REG_SZ, "", 0));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Inner", REG_SZ, inner.data(), 6));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Short", REG_DWORD, twoByteDword, 2));
    ASSERT_TRUE(world.SetRegistryDword(HKEY_LOCAL_MACHINE, tree, "Dword", 7));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Qword", REG_QWORD, &qword, 8));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Unknown", 0x1234, "xyz", 3));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "LinkType", REG_LINK, "l\0i\0", 4));
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, tree, "Big", REG_BINARY, big.data(),
                                       static_cast<DWORD>(big.size())));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, tree + "\\A\\B", longName, "deep"));
    {
        // A class name is given only when a key is created.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (tree + "\\Classy").c_str(), 0,
                                  const_cast<char*>("OrvClass"), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, tree + "\\Classy"));
    }
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, tree + "\\Locked", "Kept", "secret"));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, tree + "\\Locked"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Target", "V", "1"));
    ASSERT_TRUE(testworld::MakeRegistryLink(HKEY_LOCAL_MACHINE, tree + "\\Link",
                                            L"\\Registry\\Machine\\Software\\ORVANTA-TEST-BSYS\\Target"));
    // A value alone and a single key, beside the tree.
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Values", "Gone", "old"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Values", "Stays", "1"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Leaf"));
    const std::string lockedDacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, tree + "\\Locked");
    const std::vector<std::string> before = TreeLines(HKEY_LOCAL_MACHINE, T);

    // The locked key as an entry of its own: a tree walk cannot list a key
    // that shuts it out, the key alone goes (Wine deletes it as it is).
    data.plan.RegistryKeys = {"HKLM,\"" + tree + "\",\"\",1", "HKLM,\"" + T + "\\Values\",\"Gone\",0",
                              "HKLM,\"" + T + "\\Leaf\",\"\",0", "HKLM,\"" + tree + "\\Locked\",\"\",0"};
    RemoveRegistryEntries(context);
    for (const CItemOutcome& outcome : context.OutcomesOf("registry")) {
        if (outcome.item.find("ORVANTA-TEST-BSYS") != std::string::npos) {
            EXPECT_EQ(outcome.result, RESULT_REMOVED) << outcome.item << " " << outcome.detail;
        }
    }
    ASSERT_NE(TreeLines(HKEY_LOCAL_MACHINE, T), before);
    ASSERT_FALSE(testworld::RegistryLinkThere(HKEY_LOCAL_MACHINE, tree + "\\Link"));

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 4);
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, T)), Joined(before));
    EXPECT_TRUE(testworld::RegistryLinkThere(HKEY_LOCAL_MACHINE, tree + "\\Link"));
    EXPECT_EQ(TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, tree + "\\Locked"), lockedDacl);

    // Restored once more, everything is already there.
    ExpectAll(Restore(reader), RESTORE_ALREADY_PRESENT, 4);
}

// A key whose access list shuts everyone out: the backup reads it (the list
// opened for the moment of the read and given back), keeps the list it had
// and the restore gives the key its values and that list back.
TEST_F(SystemBackup, ShutKeyGetsItsValuesAndOwnAccessListBack)
{
    const std::string key = T + "\\Shut";
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, key, "V", "1"));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, key));
    const std::string dacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key);
    ASSERT_EQ(dacl, "D:");
    data.plan.RegistryKeys = {"HKLM,\"" + key + "\",\"\",0"};
    RemoveRegistryEntries(context);
    ASSERT_TRUE(TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key).empty()) << "the key is still there";

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 1);
    EXPECT_EQ(TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key), dacl);
    // Its value is back: read through a list that lets the test in for a moment.
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, WRITE_DAC, &opened), ERROR_SUCCESS);
    SECURITY_DESCRIPTOR open;
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&open, FALSE, nullptr, FALSE);
    ASSERT_EQ(RegSetKeySecurity(opened, DACL_SECURITY_INFORMATION, &open), ERROR_SUCCESS);
    RegCloseKey(opened);
    char value[8] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(opened, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    RegCloseKey(opened);
    EXPECT_STREQ(value, "1");
}

// A value changed after the removal is newer: it stays; forced, the backup's
// value comes back and the one it replaced is in the new backup.
TEST_F(SystemBackup, ChangedValueStaysUnlessForcedAndForceKeepsWhatItReplaced)
{
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Values", "Gone", "old"));
    data.plan.RegistryKeys = {"HKLM,\"" + T + "\\Values\",\"Gone\",0"};
    RemoveRegistryEntries(context);
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Values", "Gone", "newer"));
    const std::vector<std::string> changed = TreeLines(HKEY_LOCAL_MACHINE, T);

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_NEWER_PRESENT, 1);
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, T)), Joined(changed));

    CBackupStore replaced;
    std::string reason;
    ASSERT_TRUE(replaced.Create(root + "\\replaced", Facts(), reason)) << reason;
    ExpectAll(Restore(reader, true, &replaced), RESTORE_RESTORED, 1);
    char value[16] = {};
    LONG size = sizeof value;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (T + "\\Values").c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD valueSize = static_cast<DWORD>(size);
    RegQueryValueExA(key, "Gone", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &valueSize);
    RegCloseKey(key);
    EXPECT_STREQ(value, "old");
    // What the force replaced, restored from its own backup, is the newer value.
    CBackupReader kept;
    ASSERT_TRUE(replaced.Complete());
    ASSERT_TRUE(kept.Open(replaced.Folder(), reason)) << reason;
    ASSERT_EQ(kept.items.size(), 1u);
    CBackupStore again;
    ASSERT_TRUE(again.Create(root + "\\again", Facts(), reason)) << reason;
    ExpectAll(Restore(kept, true, &again), RESTORE_RESTORED, 1);
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, T)), Joined(changed));
}

// A service with dependencies on a service and a group, a description and
// a key of its own values: deleted and created again as it was.
TEST_F(SystemBackup, ServiceComesBackWithItsDependenciesDescriptionAndKey)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    SC_HANDLE created = CreateServiceA(manager, SERVICE, "Orv Bsys Service", SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       "C:\\windows\\system32\\orvbsyssvc.exe", "OrvGroup", nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_TRUE(created) << GetLastError();
    char description[] = "The maker's service";
    SERVICE_DESCRIPTIONA text = {description};
    ASSERT_TRUE(ChangeServiceConfig2A(created, SERVICE_CONFIG_DESCRIPTION, &text));
    CloseServiceHandle(created);
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\") + SERVICE;
    ASSERT_TRUE(world.SetRegistryDword(HKEY_LOCAL_MACHINE, key + "\\Parameters", "Port", 9100));
    // The dependencies as Windows keeps them in the key (Wine's CreateServiceA
    // stores a list it was given with bytes beyond its end, and no groups).
    {
        HKEY serviceKey = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &serviceKey), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(serviceKey, L"DependOnService", 0, REG_MULTI_SZ,
                                 reinterpret_cast<const BYTE*>(L"Spooler\0RpcSs\0"), 30),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(serviceKey, L"DependOnGroup", 0, REG_MULTI_SZ,
                                 reinterpret_cast<const BYTE*>(L"OrvDepGroup\0"), 26),
                  ERROR_SUCCESS);
        RegCloseKey(serviceKey);
    }
    const std::vector<std::string> before = TreeLines(HKEY_LOCAL_MACHINE, key);
    ASSERT_TRUE(HoldsNoCase(Joined(before), "DependOnGroup")) << Joined(before);

    data.plan.Services = {SERVICE};
    RemoveServices(context);
    ASSERT_EQ(context.OutcomesOf("service").size(), 1u);
    EXPECT_EQ(context.OutcomesOf("service").front().result, RESULT_REMOVED);
    SC_HANDLE gone = OpenServiceA(manager, SERVICE, SERVICE_QUERY_CONFIG);
    EXPECT_FALSE(gone);
    if (gone)
        CloseServiceHandle(gone);

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    const auto outcomes = Restore(reader);
    ExpectAll(outcomes, RESTORE_RESTORED, 1);
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, key)), Joined(before));
    SC_HANDLE service = OpenServiceA(manager, SERVICE, SERVICE_ALL_ACCESS);
    ASSERT_TRUE(service);
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), &needed));
    EXPECT_STREQ(reinterpret_cast<SERVICE_DESCRIPTIONA*>(buffer.data())->lpDescription, description);
    ExpectAll(Restore(reader), RESTORE_ALREADY_PRESENT, 1);
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

// While a process still holds a handle to the deleted service, the service
// manager keeps it marked for deletion and a restore fails with 1072; once
// the handle is closed the same backup restores it.
TEST_F(SystemBackup, ServiceHeldOpenRestoresOnceItsHandleCloses)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    SC_HANDLE created = CreateServiceA(manager, SERVICE, "Orv Bsys Service", SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       "C:\\windows\\system32\\orvbsyssvc.exe", nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_TRUE(created) << GetLastError();
    data.plan.Services = {SERVICE};
    RemoveServices(context);
    ASSERT_EQ(context.OutcomesOf("service").size(), 1u);

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    const auto held = Restore(reader);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.begin()->second.outcome, RESTORE_FAILED) << Describe(held);
    EXPECT_EQ(held.begin()->second.error, static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE)) << Describe(held);
    CloseServiceHandle(created);
    ExpectAll(Restore(reader), RESTORE_RESTORED, 1);
    SC_HANDLE service = OpenServiceA(manager, SERVICE, SERVICE_ALL_ACCESS);
    EXPECT_TRUE(service);
    if (service) {
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

// A file removed and a file held in use, so that its deletion is deferred:
// both come back with bytes, attributes, times and security, and the held
// one is off the pending renames. A file changed after the removal stays,
// unless forced.
TEST_F(SystemBackup, FilesComeBackAndTheDeferredOneLeavesThePendingDeletions)
{
    const std::string folder = "C:\\windows\\system32\\orvbsys";
    const std::string plain = folder + "\\ORVPLAIN.DLL", held = folder + "\\ORVHELD.DLL";
    ASSERT_TRUE(world.MakeDirectory(folder));
    ASSERT_TRUE(world.PutFile(plain, std::string("plain\0bytes", 11)));
    ASSERT_TRUE(world.PutFile(held, "held bytes"));
    {
        HANDLE file = CreateFileA(plain.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME old = {0x12345678, 0x01c00000};
        ASSERT_TRUE(SetFileTime(file, &old, &old, &old));
        CloseHandle(file);
    }
    ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const std::string plainBefore = FileFacts(plain), heldBefore = FileFacts(held);
    const std::string pendingBefore = PendingRenames();

    // Held open for reading without delete sharing: the deletion is
    // deferred, and the copy for the backup can still be read.
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteOrDefer(context, plain.c_str(), "file"), DELETE_DONE);
    EXPECT_EQ(DeleteOrDefer(context, held.c_str(), "file"), DELETE_DEFERRED);
    EXPECT_TRUE(HoldsNoCase(PendingRenames(), held)) << PendingRenames();
    EXPECT_EQ(FileFacts(plain), "<absent>");

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 2);
    CloseHandle(holder);
    EXPECT_EQ(FileFacts(plain), plainBefore);
    EXPECT_EQ(FileFacts(held), heldBefore);
    EXPECT_FALSE(HoldsNoCase(PendingRenames(), held)) << PendingRenames();
    EXPECT_EQ(PendingRenames(), pendingBefore);
    ExpectAll(Restore(reader), RESTORE_ALREADY_PRESENT, 2);

    // Changed on the machine: the newer file stays; forced, the backup's
    // comes back and the changed one is kept in the new backup.
    SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(plain, "changed"));
    const std::string changed = FileFacts(plain);
    const auto newer = Restore(reader);
    EXPECT_EQ(newer.at("file " + plain).outcome, RESTORE_NEWER_PRESENT) << Describe(newer);
    EXPECT_EQ(FileFacts(plain), changed);
    CBackupStore replaced;
    std::string reason;
    ASSERT_TRUE(replaced.Create(root + "\\replaced", Facts(), reason)) << reason;
    const auto forced = Restore(reader, true, &replaced);
    EXPECT_EQ(forced.at("file " + plain).outcome, RESTORE_RESTORED) << Describe(forced);
    EXPECT_EQ(FileFacts(plain), plainBefore);
    ASSERT_TRUE(replaced.Complete());
    CBackupReader kept;
    ASSERT_TRUE(kept.Open(replaced.Folder(), reason)) << reason;
    ASSERT_EQ(kept.items.size(), 1u);
    std::string bytes;
    ASSERT_TRUE(kept.ReadData(kept.items.front(), "bytes", bytes));
    EXPECT_EQ(bytes, "changed");
    SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file held without any sharing cannot be copied into the backup: it is
// not removed (nor scheduled), and the outcome says why.
TEST_F(SystemBackup, AFileLeftWithoutItsReadOnlyMarkByAStoppedRunGetsItBack)
{
    // Saved read-only, its mark then cleared for the deletion, and the run
    // stopped before the deletion: the mark is the removal's own change.
    const std::string folder = "C:\\windows\\system32\\orvbsys";
    const std::string path = folder + "\\ORVMARK.DLL";
    ASSERT_TRUE(world.MakeDirectory(folder));
    ASSERT_TRUE(world.PutFile(path, "marked bytes"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string before = FileFacts(path);
    ASSERT_TRUE(SaveFile(context, path.c_str(), "file"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    const auto restored = Restore(reader);
    EXPECT_EQ(restored.at("file " + path).outcome, RESTORE_RESTORED) << Describe(restored);
    EXPECT_EQ(FileFacts(path), before);
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ExpectAll(Restore(reader), RESTORE_ALREADY_PRESENT, 1);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SystemBackup, FileThatCannotBeSavedIsNotRemoved)
{
    const std::string folder = "C:\\windows\\system32\\orvbsys";
    const std::string shut = folder + "\\ORVSHUT.DLL";
    ASSERT_TRUE(world.MakeDirectory(folder));
    ASSERT_TRUE(world.PutFile(shut, "shut bytes"));
    const std::string pendingBefore = PendingRenames();
    HANDLE holder = CreateFileA(shut.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteOrDefer(context, shut.c_str(), "file"), DELETE_FAILED);
    CloseHandle(holder);
    ASSERT_EQ(context.OutcomesOf("file").size(), 1u);
    EXPECT_EQ(context.OutcomesOf("file").front().result, RESULT_REFUSED);
    EXPECT_EQ(context.OutcomesOf("file").front().detail, "not saved to the backup");
    EXPECT_EQ(ReadBytes(shut), "shut bytes");
    EXPECT_EQ(PendingRenames(), pendingBefore);
    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 0);
}

// A folder the removal takes with the file in it: the folder comes back
// first with its attributes, then the file in it.
TEST_F(SystemBackup, RemovedFolderComesBackBeforeItsFile)
{
    const std::string folder = "C:\\Program Files\\ORVANTA BSYS";
    const std::string file = folder + "\\ORVINDIR.DAT";
    ASSERT_TRUE(world.MakeDirectory(folder));
    ASSERT_TRUE(world.PutFile(file, "in the folder"));
    ASSERT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    const std::string fileBefore = FileFacts(file);
    EXPECT_EQ(DeleteOrDefer(context, file.c_str(), "file"), DELETE_DONE);
    ASSERT_TRUE(SaveFolder(context, folder.c_str(), "folder"));
    ASSERT_TRUE(RemoveDirectoryA(folder.c_str()));

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 2);
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), folderAttributes);
    EXPECT_EQ(FileFacts(file), fileBefore);
    ExpectAll(Restore(reader), RESTORE_ALREADY_PRESENT, 2);
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The 9x family's list of deletions at the next start: a restored file's
// "NUL=" line leaves WININIT.INI's [rename] section, every other line stays.
TEST_F(SystemBackup, RestoredFileLeavesWininitRenameSection)
{
    const std::string wininit = "C:\\windows\\WININIT.INI";
    const std::string path = "C:\\windows\\system32\\ORVWININ.DLL";
    ASSERT_TRUE(world.ExpectFile(wininit));
    const std::string text = "[other]\r\nNUL=C:\\windows\\system32\\ORVWININ.DLL\r\n[Rename]\r\n"
                             "NUL=C:\\keep.dll\r\n nul = c:\\WINDOWS\\system32\\orvwinin.dll \r\n"
                             "C:\\new.dll=C:\\old.dll\r\n";
    ASSERT_TRUE(WriteBytes(wininit, text));
    EXPECT_TRUE(IsPendingDeletion(Wide(path)));
    EXPECT_TRUE(TakeOffPendingDeletions(Wide(path)));
    EXPECT_FALSE(IsPendingDeletion(Wide(path)));
    EXPECT_EQ(ReadBytes(wininit), "[other]\r\nNUL=C:\\windows\\system32\\ORVWININ.DLL\r\n[Rename]\r\n"
                                  "NUL=C:\\keep.dll\r\nC:\\new.dll=C:\\old.dll\r\n");
    EXPECT_FALSE(TakeOffPendingDeletions(Wide(path)));
}

// A shortcut and its program group of the all users' Programs folder: the
// group's folder comes back, then the shortcut in it with its bytes.
TEST_F(SystemBackup, ShortcutAndItsGroupComeBack)
{
    const std::string programs = TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    const std::string group = programs + "ORVANTA BSYS Group";
    const std::string shortcut = group + "\\Orv Tool.lnk";
    ASSERT_TRUE(world.MakeDirectory(group));
    ASSERT_TRUE(world.PutFile(shortcut, std::string("L\0\0\0shortcut bytes", 18)));
    const std::string before = FileFacts(shortcut);
    data.plan.Shortcuts = {"ORVANTA BSYS Group,Orv Tool", "ORVANTA BSYS Group"};
    RemoveShortcuts(context);
    ASSERT_EQ(GetFileAttributesA(group.c_str()), INVALID_FILE_ATTRIBUTES) << "the group is still there";

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 2);
    EXPECT_NE(GetFileAttributesA(group.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(FileFacts(shortcut), before);
}

// --what-if says what each kind's restore would do and changes nothing: a
// key, a value, a file, an INI line and a Run value that the removal took.
TEST_F(SystemBackup, WhatIfChangesNothing)
{
    const std::string file = "C:\\windows\\system32\\ORVWHATIF.DLL";
    ASSERT_TRUE(world.PutFile(file, "what if"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Key", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Values", "Gone", "old"));
    ASSERT_TRUE(world.PutFile("C:\\windows\\orvbsysq.ini", "[orv]\r\nkey=1\r\n"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, RUN_KEY, "OrvBsysWhatIf", "orvwhat.exe"));
    data.plan.RegistryKeys = {"HKLM,\"" + T + "\\Key\",\"\",1", "HKLM,\"" + T + "\\Values\",\"Gone\",0"};
    data.plan.DeleteIni = {"orvbsysq.ini,orv,key"};
    data.plan.DeleteLoadRun = {"OrvBsysWhatIf,orvwhat.exe"};
    RemoveRegistryEntries(context);
    RemoveIniEntries(context);
    RemoveLoadRunEntries(context);
    EXPECT_EQ(DeleteOrDefer(context, file.c_str(), "file"), DELETE_DONE);
    const std::vector<std::string> keys = TreeLines(HKEY_LOCAL_MACHINE, T);
    const std::vector<std::string> run = TreeLines(HKEY_LOCAL_MACHINE, RUN_KEY);
    const std::string ini = ReadBytes("C:\\windows\\orvbsysq.ini");

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    const auto outcomes = Restore(reader, false, nullptr, true);
    ExpectAll(outcomes, RESTORE_RESTORED, 5);
    for (const auto& outcome : outcomes)
        EXPECT_EQ(outcome.second.detail.rfind("would", 0), 0u) << Describe(outcomes);
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, T)), Joined(keys));
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, RUN_KEY)), Joined(run));
    EXPECT_EQ(ReadBytes("C:\\windows\\orvbsysq.ini"), ini);
    EXPECT_EQ(ReadBytes(file), "<absent>");
}

// INI lines in files of each encoding, two cut from one file: the files
// come back byte for byte, every line in its place.
TEST_F(SystemBackup, IniLinesComeBackInTheirPlacesAndEncodings)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string ansi = "[orv]\r\nfirst=1\r\nsecond=\x83\x65\x83\x58\x83\x67\r\nthird=3\r\n[other]\r\nx=1\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[orv]\r\nfirst=1\r\nsecond=2\r\nthird=3\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::vector<Case> cases = {
        {"orvbsysa.ini", ansi},
        {"orvbsysu.ini", "\xEF\xBB\xBF[orv]\r\nfirst=1\r\nsecond=\xE3\x83\x86\r\nthird=3"},
        {"orvbsysw.ini", utf16},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("C:\\windows\\") + c.name;
        ASSERT_TRUE(world.PutFile(path, c.bytes)) << path;
        data.plan.DeleteIni.push_back(std::string(c.name) + ",orv,third");
        data.plan.DeleteIni.push_back(std::string(c.name) + ",orv,first");
    }
    RemoveIniEntries(context);
    for (const CItemOutcome& outcome : context.OutcomesOf("ini"))
        EXPECT_EQ(outcome.result, RESULT_REMOVED) << outcome.item << " " << outcome.detail;
    for (const Case& c : cases)
        ASSERT_NE(ReadBytes(std::string("C:\\windows\\") + c.name), c.bytes) << c.name;

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 6);
    for (const Case& c : cases)
        EXPECT_EQ(ReadBytes(std::string("C:\\windows\\") + c.name), c.bytes) << c.name;
    ExpectAll(Restore(reader), RESTORE_ALREADY_PRESENT, 6);
}

// A key given another line after the removal is newer: the file stays as
// it is; forced, the backup's line takes its place and the other line is
// kept in the new backup.
TEST_F(SystemBackup, ChangedIniLineStaysUnlessForced)
{
    const std::string path = "C:\\windows\\orvbsysc.ini";
    const std::string original = "[orv]\r\na=1\r\nkey=old\r\nz=9\r\n";
    ASSERT_TRUE(world.PutFile(path, original));
    data.plan.DeleteIni = {"orvbsysc.ini,orv,key"};
    RemoveIniEntries(context);
    const std::string changed = "[orv]\r\na=1\r\nz=9\r\nkey=newer\r\n";
    ASSERT_TRUE(WriteBytes(path, changed));

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_NEWER_PRESENT, 1);
    EXPECT_EQ(ReadBytes(path), changed);
    CBackupStore replaced;
    std::string reason;
    ASSERT_TRUE(replaced.Create(root + "\\replaced", Facts(), reason)) << reason;
    ExpectAll(Restore(reader, true, &replaced), RESTORE_RESTORED, 1);
    EXPECT_EQ(ReadBytes(path), original);
    ASSERT_TRUE(replaced.Complete());
    CBackupReader kept;
    ASSERT_TRUE(kept.Open(replaced.Folder(), reason)) << reason;
    ASSERT_EQ(kept.items.size(), 1u);
    std::string line;
    ASSERT_TRUE(kept.ReadData(kept.items.front(), "line.txt", line));
    EXPECT_EQ(line, "key=newer\r\n");
}

// A Run value of the machine, removed by the start-up step and restored
// with its type and bytes.
TEST_F(SystemBackup, RunValueComesBack)
{
    ASSERT_TRUE(world.SetRegistryValue(HKEY_LOCAL_MACHINE, RUN_KEY, "OrvBsysTray", REG_EXPAND_SZ,
                                       "%ProgramFiles%\\orv\\orvtray.exe", 32));
    const std::vector<std::string> before = TreeLines(HKEY_LOCAL_MACHINE, RUN_KEY);
    data.plan.DeleteLoadRun = {"OrvBsysTray,orvtray.exe"};
    RemoveLoadRunEntries(context);
    ASSERT_FALSE(context.OutcomesOf("load-run").empty());
    EXPECT_EQ(context.OutcomesOf("load-run").front().result, RESULT_REMOVED)
        << context.OutcomesOf("load-run").front().item;
    ASSERT_NE(TreeLines(HKEY_LOCAL_MACHINE, RUN_KEY), before);

    CBackupReader reader;
    ASSERT_TRUE(OpenBackup(reader));
    ExpectAll(Restore(reader), RESTORE_RESTORED, 1);
    EXPECT_EQ(Joined(TreeLines(HKEY_LOCAL_MACHINE, RUN_KEY)), Joined(before));
}

} // namespace
