// Loading prncoinst.dll: its exports by name, and SetupAPI held from attach
// to detach (with the load refused when SetupAPI cannot be had).
#include <gtest/gtest.h>

#include "CoInstTestSupport.h"

using namespace coinst_test;

namespace {

std::string LoadReport()
{
    ProcessResult run = RunProcess(Quoted(BinDir() + "coinst_vendor_host.exe") + " load " +
                                   Quoted(BinDir() + "prncoinst.dll"));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode);
    return run.output;
}

} // namespace

TEST(CoInstallerModule, ExportsItsThreeEntriesByName)
{
    HMODULE module = LoadLibraryA((BinDir() + "prncoinst.dll").c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    for (const char* name : {"CoInstallerEntry", "VendorSetup", "VendorSetup9x"})
        EXPECT_NE(nullptr, GetProcAddress(module, name)) << name;
    FreeLibrary(module);
}

TEST(CoInstallerModule, HoldsSetupApiFromAttachToDetach)
{
    EXPECT_EQ("loaded=1 error=0 before=0 during=1 after=0\n", LoadReport());
}

TEST(CoInstallerModule, RefusesToLoadWithoutSetupApi)
{
    // SETUPAPI.DLL disabled for the host program only: the DLL's attach
    // fails (ERROR_DLL_INIT_FAILED), so it does not load.
    WineDisabledDll disabled("coinst_vendor_host.exe", "setupapi");
    EXPECT_EQ("loaded=0 error=1114 before=0 during=0 after=0\n", LoadReport());
}
