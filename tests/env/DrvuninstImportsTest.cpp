// drvuninst.exe takes the spooler and registry functions of SPOOLOPS from
// SPOOLOPS.dll at load time and from nothing else, and everything else from
// the system's own DLLs, so it runs on a bare Windows beside SPOOLOPS.dll.
#include "PeTables.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace {

bool IsSpoolOpsFunction(const std::string& name)
{
    const auto& names = SpoolOpsFunctions();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(DrvuninstImports, SpoolOpsFunctionsComeFromSpoolOpsOnly)
{
    const PeTables program = ReadPeTables(BinDir() + "drvuninst.exe");
    ASSERT_TRUE(program.ok) << program.error;
    EXPECT_FALSE(program.ImportsFrom("SPOOLOPS.dll").empty()) << "drvuninst.exe does not import SPOOLOPS.dll";
    for (const PeImport& i : program.imports) {
        if (_stricmp(i.module.c_str(), "SPOOLOPS.dll") == 0) {
            EXPECT_TRUE(IsSpoolOpsFunction(i.name)) << i.name;
            EXPECT_FALSE(i.delayed) << i.name << " is loaded late";
        } else {
            EXPECT_FALSE(IsSpoolOpsFunction(i.name)) << i.name << " comes from " << i.module;
        }
    }
}

TEST(DrvuninstImports, EverythingElseComesFromSystemDlls)
{
    const PeTables program = ReadPeTables(BinDir() + "drvuninst.exe");
    ASSERT_TRUE(program.ok) << program.error;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    for (const std::string& module : program.Modules()) {
        if (_stricmp(module.c_str(), "SPOOLOPS.dll") == 0)
            continue;
        EXPECT_NE(_strnicmp(module.c_str(), "lib", 3), 0) << module << " is a MinGW run-time DLL";
        const std::string path = std::string(system) + "\\" + module;
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << module << " is no system DLL";
    }
}

} // namespace
