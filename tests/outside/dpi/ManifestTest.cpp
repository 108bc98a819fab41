// The manifests of drvuninst.exe and drvuninstc.exe as the system reads
// them: the activation context made from each program's manifest resource,
// asked for its DPI settings and its supported Windows versions. (Wine 8
// makes every process per-monitor aware whatever its manifest says, so the
// awareness itself cannot be watched changing here; the settings the system
// takes it from can.)
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string BinDir()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

class ProgramContext {
public:
    explicit ProgramContext(const std::string& exe)
    {
        const std::string path = BinDir() + exe;
        ACTCTXA request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = MAKEINTRESOURCEA(1);
        context = CreateActCtxA(&request);
    }
    ~ProgramContext()
    {
        if (context != INVALID_HANDLE_VALUE)
            ReleaseActCtx(context);
    }
    ProgramContext(const ProgramContext&) = delete;
    ProgramContext& operator=(const ProgramContext&) = delete;

    bool Valid() const { return context != INVALID_HANDLE_VALUE; }

    // A windowsSettings value, or "(none)".
    std::wstring Setting(const wchar_t* space, const wchar_t* name) const
    {
        wchar_t value[256] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context, space, name, value, 256, &written))
            return L"(none)";
        return value;
    }

    // The compatibility section as the system hands it out.
    std::vector<BYTE> Compatibility() const
    {
        SIZE_T size = 0;
        QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0,
                     &size);
        std::vector<BYTE> info(size);
        if (size == 0 || !QueryActCtxW(0, context, nullptr,
                                       CompatibilityInformationInActivationContext, info.data(),
                                       size, &size))
            info.clear();
        return info;
    }

private:
    HANDLE context = INVALID_HANDLE_VALUE;
};

const wchar_t kSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t kSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

// The supportedOS ids from Windows Vista to Windows 10 and 11.
const struct {
    const char* name;
    GUID id;
} kVersions[] = {
    {"Vista", {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}}},
    {"7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
    {"8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
    {"8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
    {"10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
};

bool Holds(const std::vector<BYTE>& info, const GUID& id)
{
    if (info.size() < sizeof id)
        return false;
    for (std::size_t at = 0; at + sizeof id <= info.size(); ++at)
        if (std::memcmp(info.data() + at, &id, sizeof id) == 0)
            return true;
    return false;
}

DWORD ElementCount(const std::vector<BYTE>& info)
{
    DWORD count = 0;
    if (info.size() >= sizeof count)
        std::memcpy(&count, info.data(), sizeof count);
    return count;
}

TEST(ProgramManifests, TheWindowProgramIsDpiAwarePerMonitorAndSystemAwareBefore)
{
    ProgramContext program("drvuninst.exe");
    ASSERT_TRUE(program.Valid()) << GetLastError();
    EXPECT_EQ(program.Setting(kSettings2005, L"dpiAware"), L"true/pm");
    EXPECT_EQ(program.Setting(kSettings2016, L"dpiAwareness"), L"PerMonitorV2, PerMonitor");
}

TEST(ProgramManifests, TheConsoleRunnerDeclaresNoDpiAwareness)
{
    // It makes no window.
    ProgramContext runner("drvuninstc.exe");
    ASSERT_TRUE(runner.Valid()) << GetLastError();
    EXPECT_EQ(runner.Setting(kSettings2005, L"dpiAware"), L"(none)");
    EXPECT_EQ(runner.Setting(kSettings2016, L"dpiAwareness"), L"(none)");
}

TEST(ProgramManifests, BothNameEveryWindowsVersionFromVistaTo11)
{
    for (const char* exe : {"drvuninst.exe", "drvuninstc.exe"}) {
        ProgramContext program(exe);
        ASSERT_TRUE(program.Valid()) << exe << " " << GetLastError();
        const std::vector<BYTE> info = program.Compatibility();
        EXPECT_EQ(ElementCount(info), 5u) << exe;
        for (const auto& v : kVersions)
            EXPECT_TRUE(Holds(info, v.id)) << exe << " does not name Windows " << v.name;
    }
}

} // namespace
