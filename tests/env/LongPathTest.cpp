// Paths that do not fit their buffers are unresolvable, never cut: the probe
// program run from folders whose paths reach the limits, and with a
// temporary folder setting longer than a path field.
#include "env/PathRecord.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring Wide(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return wide;
}

std::wstring Long(const std::string& path)
{
    return L"\\\\?\\" + Wide(path);
}

// A folder below the temporary folder whose path has exactly the given
// length, holding a copy of the probe (under the given name) and
// SPOOLOPS.dll; removed again.
class CDeepProbe {
public:
    CDeepProbe(std::size_t folderLength, const std::string& probeName)
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        root = std::string(temp) + "envdeep";
        std::string folder = root;
        if (!CreateDirectoryW(Long(folder).c_str(), nullptr))
            return;
        folders.push_back(folder);
        while (folder.size() < folderLength) {
            const std::size_t room = folderLength - folder.size() - 1; // after the backslash
            folder += "\\" + std::string(room > 200 ? 100 : room, 'p');
            if (!CreateDirectoryW(Long(folder).c_str(), nullptr))
                return;
            folders.push_back(folder);
        }
        const std::pair<std::string, std::string> copies[] = {{"envprobe.exe", probeName},
                                                              {"SPOOLOPS.dll", "SPOOLOPS.dll"}};
        for (const auto& c : copies) {
            const std::string copy = folder + "\\" + c.second;
            if (!CopyFileW(Long(BinDir() + c.first).c_str(), Long(copy).c_str(), FALSE))
                return;
            files.push_back(copy);
        }
        probe = folder + "\\" + probeName;
        ready = folder.size() == folderLength;
    }
    ~CDeepProbe()
    {
        for (const std::string& file : files)
            DeleteFileW(Long(file).c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            RemoveDirectoryW(Long(*it).c_str());
    }
    bool ready = false;
    std::string probe;

private:
    std::string root;
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

std::map<std::string, std::string> RunAt(const CDeepProbe& deep)
{
    const ChildRun run = RunCaptured("\"" + deep.probe + "\"");
    EXPECT_TRUE(run.started) << "error " << run.error;
    return ParseReport(run.output);
}

TEST(LongPaths, ModulePathAtTheEdgesOfItsBuffers)
{
    const std::string name = "envprobe.exe";
    const struct {
        std::size_t moduleLength;
        bool moduleResolves;
        bool scriptResolves; // the default script path has 256 bytes
    } cases[] = {
        {255, true, true},
        {256, true, false},
        {259, true, false},
    };
    // A program path of MAX_PATH or more cannot be started at all (Windows
    // and Wine both refuse it), so 259 is the longest a program sees.
    for (const auto& c : cases) {
        CDeepProbe deep(c.moduleLength - name.size() - 1, name);
        ASSERT_TRUE(deep.ready) << c.moduleLength;
        ASSERT_EQ(deep.probe.size(), c.moduleLength);
        auto report = RunAt(deep);
        ASSERT_EQ(report.count("moduleFile"), 1u) << "the probe did not run from " << deep.probe;
        const std::string folder = deep.probe.substr(0, deep.probe.size() - name.size());
        EXPECT_EQ(report["moduleFile"], c.moduleResolves ? deep.probe : "") << c.moduleLength;
        EXPECT_EQ(report["moduleDir"], c.moduleResolves ? folder : "") << c.moduleLength;
        // The script's name has as many characters as the probe's.
        EXPECT_EQ(report["defaultScript"], c.scriptResolves ? folder + "RDSCRIPT.unm" : "") << c.moduleLength;
    }
}

TEST(LongPaths, ALongProgramNameInAShortFolder)
{
    // The folder and the script path are short; the program's path is not.
    const std::string name = std::string(222, 'n') + ".exe";
    CDeepProbe fits(30, name);
    ASSERT_TRUE(fits.ready);
    ASSERT_GE(fits.probe.size(), 256u);
    ASSERT_LT(fits.probe.size(), 260u);
    auto report = RunAt(fits);
    ASSERT_EQ(report.count("moduleFile"), 1u) << "the probe did not run from " << fits.probe;
    EXPECT_EQ(report["moduleFile"], fits.probe);
    // The default script's buffer cannot take the program's whole path, so
    // there is no default script rather than one found from a cut path.
    EXPECT_EQ(report["defaultScript"], "");
}

TEST(LongPaths, TemporaryFolderLongerThanAField)
{
    const struct {
        std::size_t length; // of the setting, without a trailing backslash
        bool resolves;
    } cases[] = {
        {258, true}, // 259 with the backslash GetTempPathA adds
        {259, false},
        {300, false},
    };
    for (const auto& c : cases) {
        const std::string setting = "C:\\" + std::string(c.length - 3, 't');
        std::string environment = EnvironmentWith("TMP", setting);
        const ChildRun run = RunCaptured("\"" + BinDir() + "envprobe.exe\"", nullptr, &environment);
        ASSERT_TRUE(run.started);
        auto report = ParseReport(run.output);
        ASSERT_EQ(report.count("tempDir"), 1u);
        EXPECT_EQ(report["tempDir"], c.resolves ? setting + "\\" : "") << c.length;
        // No room for a file name in either case: no temporary file.
        EXPECT_EQ(report["tempFile"], "") << c.length;
    }
}

} // namespace
