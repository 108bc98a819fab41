// The import and export tables of SPOOLOPS.dll and of programs that link it,
// read from the built files.
#include "PeTables.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace {

bool IsSpoolOpsFunction(const std::string& name)
{
    // Bound to one reference so that begin and end come from the same list, even if the function
    // returned a new one each time.
    const auto& names = SpoolOpsFunctions();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Looks only for a file of that name in the system directory; nothing is loaded.
bool IsSystemDll(const std::string& module)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string path = std::string(system) + "\\" + module;
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(PeTables, SpoolOpsExportsExactlyItsFunctions)
{
    const PeTables dll = ReadPeTables(BinDir() + "SPOOLOPS.dll");
    ASSERT_TRUE(dll.ok) << dll.error;
    EXPECT_EQ(dll.exportModule, "SPOOLOPS.dll");
    std::vector<std::string> exported = dll.exports;
    std::vector<std::string> expected = SpoolOpsFunctions();
    // Both lists are sorted because the order of the export table is not what is tested, only that
    // neither list has a name the other lacks.
    std::sort(exported.begin(), exported.end());
    std::sort(expected.begin(), expected.end());
    // The number is fixed here so that a function dropped from the DLL and from the shared list
    // alike is still noticed.
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_EQ(exported, expected);
}

TEST(PeTables, SpoolOpsNeedsOnlySystemDlls)
{
    const PeTables dll = ReadPeTables(BinDir() + "SPOOLOPS.dll");
    ASSERT_TRUE(dll.ok) << dll.error;
    // With no modules the loop below would pass without checking anything.
    ASSERT_FALSE(dll.Modules().empty());
    for (const std::string& module : dll.Modules()) {
        EXPECT_NE(_strnicmp(module.c_str(), "lib", 3), 0) << module << " is a MinGW run-time DLL";
        EXPECT_TRUE(IsSystemDll(module)) << module;
    }
    // It hands every call to the Windows functions.
    for (const char* name : {"EnumPrintersA", "GetPrinterDriverDirectoryA", "SetJobA"}) {
        const auto from = dll.ModulesImporting(name);
        // The assertion has to come before from[0], which must not be read from an empty list. One
        // entry also means that no second module supplies the function.
        ASSERT_EQ(from.size(), 1u) << name;
        EXPECT_EQ(_stricmp(from[0].c_str(), "winspool.drv"), 0) << name;
    }
    for (const char* name : {"RegOpenKeyExA", "RegEnumKeyA", "RegCloseKey"}) {
        const auto from = dll.ModulesImporting(name);
        ASSERT_EQ(from.size(), 1u) << name;
        EXPECT_EQ(_stricmp(from[0].c_str(), "advapi32.dll"), 0) << name;
    }
}

// A program linked with SPOOLOPS takes SPOOLOPS' functions from it and every
// other function from the system DLL that has it.
TEST(PeTables, LinkedProgramsTakeTheFunctionsFromSpoolOps)
{
    const PeTables client = ReadPeTables(BinDir() + "spoolclient.exe");
    ASSERT_TRUE(client.ok) << client.error;
    const auto fromSpoolOps = client.ImportsFrom("SPOOLOPS.dll");
    for (const char* name : {"RegOpenKeyExA", "RegCloseKey", "EnumPrintersA", "OpenPrinterA", "ClosePrinter"})
        EXPECT_NE(std::find(fromSpoolOps.begin(), fromSpoolOps.end(), name), fromSpoolOps.end()) << name;
    // Compared with the spelling in the import table, case included, unlike the lookup by module
    // above.
    EXPECT_EQ(client.ModulesImporting("RegCreateKeyExA"), std::vector<std::string>{"ADVAPI32.dll"});
    EXPECT_EQ(client.ModulesImporting("GetDefaultPrinterA"), std::vector<std::string>{"WINSPOOL.DRV"});

    // The environment library asks the spooler's directories through SPOOLOPS.
    const PeTables probe = ReadPeTables(BinDir() + "envprobe.exe");
    ASSERT_TRUE(probe.ok) << probe.error;
    for (const char* name : {"GetPrinterDriverDirectoryA", "GetPrintProcessorDirectoryA"})
        EXPECT_EQ(probe.ModulesImporting(name), std::vector<std::string>{"SPOOLOPS.dll"}) << name;

    // The lists above name a few functions; this pass over the whole import tables also catches a
    // function of SPOOLOPS that is taken from another DLL.
    for (const PeTables* program : {&client, &probe}) {
        for (const PeImport& i : program->imports) {
            if (IsSpoolOpsFunction(i.name)) {
                EXPECT_EQ(i.module, "SPOOLOPS.dll") << i.name;
            }
        }
    }
}

TEST(PeTables, ReportsAFileThatIsNoProgram)
{
    EXPECT_FALSE(ReadPeTables(BinDir() + "no-such-file.exe").ok);
    char temp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    GetTempFileNameA(temp, "pe", 0, file);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // The length is given by hand, as 2 + 1 + 1 + 7 = 11 bytes, because a NUL stands inside the
    // text. The file starts with MZ but is shorter than a DOS header, so ReadHeaders stops at its
    // first read.
    WriteFile(h, "MZ\x90\0garbage", 11, &written, nullptr);
    CloseHandle(h);
    const PeTables broken = ReadPeTables(file);
    // ReadPeTables has closed its stream by now, so the file can be deleted.
    DeleteFileA(file);
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.error.empty());
}

} // namespace
