// Shared helpers of the file, shortcut and hook tests.
#include "FilesTestSupport.h"

#include "env/PathRecord.h"
#include "removal/RemovalContext.h"

#include <fstream>
#include <sstream>

namespace filestest {

namespace {

constexpr char SESSION_MANAGER[] = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr char PENDING[] = "PendingFileRenameOperations";

} // namespace

COSVersion PlatformOf(int kind)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    struct Row {
        int kind;
        DWORD id, major, minor;
    };
    static const Row rows[] = {
        {OS_WIN32S, VER_PLATFORM_WIN32s, 3, 10},     {OS_WIN95, VER_PLATFORM_WIN32_WINDOWS, 4, 0},
        {OS_WIN98, VER_PLATFORM_WIN32_WINDOWS, 4, 10}, {OS_WINME, VER_PLATFORM_WIN32_WINDOWS, 4, 90},
        {OS_NT3, VER_PLATFORM_WIN32_NT, 3, 51},       {OS_NT4, VER_PLATFORM_WIN32_NT, 4, 0},
        {OS_WIN2000, VER_PLATFORM_WIN32_NT, 5, 0},    {OS_WINXP, VER_PLATFORM_WIN32_NT, 5, 1},
        {OS_VISTA, VER_PLATFORM_WIN32_NT, 6, 1},
    };
    for (const Row& row : rows)
        if (row.kind == kind) {
            info.dwPlatformId = row.id;
            info.dwMajorVersion = row.major;
            info.dwMinorVersion = row.minor;
        }
    COSVersion version(&info);
    EXPECT_EQ(version.GetKind(), kind);
    return version;
}

bool FileThere(const std::string& path)
{
    return testworld::FileThere(path);
}

bool FolderThere(const std::string& path)
{
    return testworld::FolderThere(path);
}

std::string ReadText(const std::string& path)
{
    return testworld::FileText(path);
}

bool IsReadOnly(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool PendingRenamesPresent()
{
    DWORD size = 0;
    return RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, PENDING, RRF_RT_ANY, nullptr, nullptr,
                        &size) == ERROR_SUCCESS;
}

std::vector<std::string> PendingRenames()
{
    std::vector<std::string> entries;
    DWORD size = 0;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, PENDING, RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return entries;
    std::vector<char> buffer(size + 2);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, PENDING, RRF_RT_REG_MULTI_SZ, nullptr,
                     buffer.data(), &size) != ERROR_SUCCESS)
        return entries;
    // Entries come in pairs; an empty target is an empty text, so the value
    // is read by its size, not up to the first empty text.
    std::size_t at = 0;
    while (at < size) {
        std::string text(buffer.data() + at);
        at += text.size() + 1;
        entries.push_back(text);
    }
    while (!entries.empty() && entries.back().empty() && entries.size() % 2 == 1)
        entries.pop_back();
    return entries;
}

void SetPendingRenames(const std::vector<std::string>& entries, bool present)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    if (!present) {
        RegDeleteValueA(key, PENDING);
    } else {
        std::string value;
        for (const std::string& entry : entries) {
            value += entry;
            value += '\0';
        }
        value += '\0';
        RegSetValueExA(key, PENDING, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                       static_cast<DWORD>(value.size()));
    }
    RegCloseKey(key);
}

bool DeletionPending(const std::string& path)
{
    const std::vector<std::string> entries = PendingRenames();
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2)
        if (lstrcmpiA(entries[i].c_str(), ("\\??\\" + path).c_str()) == 0 && entries[i + 1].empty())
            return true;
    return false;
}

const CItemOutcome* OutcomeFor(const CRemovalContext& context, const char* kind, const std::string& item)
{
    for (const CItemOutcome& outcome : context.outcomes)
        if (outcome.kind == kind && lstrcmpiA(outcome.item.c_str(), item.c_str()) == 0)
            return &outcome;
    return nullptr;
}

std::string Describe(const CRemovalContext& context, const char* kind)
{
    std::string text;
    for (const CItemOutcome& outcome : context.OutcomesOf(kind))
        text += outcome.kind + " " + outcome.item + ": " + RemovalResultName(outcome.result) + " " +
                outcome.detail + " " + std::to_string(outcome.error) + "\n";
    return text;
}

void RemovalFixture::SetUp()
{
    renamesPresent = PendingRenamesPresent();
    savedRenames = PendingRenames();
    NewContext();
}

void RemovalFixture::TearDown()
{
    world.UnlockFiles();
    EXPECT_TRUE(world.Remove()) << Error();
    SetPendingRenames(savedRenames, renamesPresent);
}

void RemovalFixture::NewContext()
{
    context = std::make_unique<CRemovalContext>();
    context->data = &data;
    BuildDirectoryLists(*context);
}

} // namespace filestest
