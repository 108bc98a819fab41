// A Windows 9x OEM INF file that cannot be deleted because another program
// holds it open keeps its setup record: the "OEM Name" value goes with the
// file, never without it.
#include "DriverTestWorld.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace drivertest;

namespace {

constexpr const char* RECORDED = "ORVANTA Held 880N";
constexpr const char* OEM_NAME_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\SetupX\\INF\\OEM Name";

bool OemNameValue(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExA(key, path.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

class OemInfHeldTest : public DriverWorldTest {};

TEST_F(OemInfHeldTest, AHeldNineXInfFileKeepsItsOemNameValue)
{
    const std::string folder = WindowsDirectory() + "inf\\other\\";
    const std::string held = folder + "ORVANTAM9x____71.inf";   // readable, cannot be deleted
    const std::string locked = folder + "ORVANTAM9x____72.inf"; // not even readable
    const std::string free = folder + "ORVANTAM9x____73.inf";
    const std::string inf = "[Version]\r\nSignature=\"$Windows 95$\"\r\nClass=Printer\r\n\r\n[Strings]\r\n"
                            "PrinterName=\"" + std::string(RECORDED) + "\"\r\n";
    for (const std::string& path : {held, locked, free}) {
        ASSERT_TRUE(world.PutFile(path, inf));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM_NAME_KEY, path, "ORVANTA"));
    }
    // Another program reads the file and shares only reading: the setup's
    // name in it can be read, the file cannot be deleted.
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(world.LockFile(locked));

    DriverRequest request;
    request.actions = {"oem-inf-9x"};
    request.recordedDriver = RECORDED;
    request.printers = {{"ORVANTA Held Printer", RECORDED, 0, 0, 1}};
    const DriverResult result = RunHere(request);
    CloseHandle(holder);
    world.UnlockFiles();

    EXPECT_TRUE(FileExists(held));
    EXPECT_TRUE(OemNameValue(held));
    EXPECT_EQ(RESULT_FAILED, ResultOf(result, "oem-inf", held));
    EXPECT_EQ(-1, ResultOf(result, "oem-inf", std::string("HKLM\\") + OEM_NAME_KEY + "\\" + held));
    // A file that cannot be read names no driver: it and its value stay.
    EXPECT_TRUE(FileExists(locked));
    EXPECT_TRUE(OemNameValue(locked));
    // The file beside it, not held, goes with its value.
    EXPECT_FALSE(FileExists(free));
    EXPECT_FALSE(OemNameValue(free));
    EXPECT_EQ(RESULT_REMOVED, ResultOf(result, "oem-inf", std::string("HKLM\\") + OEM_NAME_KEY + "\\" + free));
}

} // namespace
