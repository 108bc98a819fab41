// What a fresh prefix holds is Windows' own, asked of Wine's real machine:
// every file of the Windows folder and of the system folder, every folder
// below the Windows folder and every service is refused by its rule, under
// the platform the prefix reports. Wine's programs and data files carry no
// version resource, so the name tables have to hold for them.
#include "removal/SystemOwned.h"

#include "TestWorld.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using testworld::Place;

namespace {

// The files (not folders) directly in folder, which ends in a backslash.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Every folder below folder (which ends in a backslash), each with a
// trailing backslash, to the given depth.
void FoldersBelow(const std::string& folder, int depth, std::vector<std::string>& folders)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> below;
    do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
            below.push_back(folder + name + "\\");
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& path : below) {
        folders.push_back(path);
        if (depth > 1)
            FoldersBelow(path, depth - 1, folders);
    }
}

TEST(WindowsOwnTest, EveryFileOfTheWindowsAndSystemFoldersIsRefused)
{
    const COSVersion platform;
    std::size_t asked = 0;
    std::string unruled;
    for (const Place place : {Place::WindowsDir, Place::SystemDir}) {
        const std::string folder = testworld::TestWorld::PlacePath(place);
        ASSERT_FALSE(folder.empty());
        for (const std::string& name : FilesIn(folder)) {
            ++asked;
            if (SystemOwnedFileRule(platform, (folder + name).c_str()).empty())
                unruled += folder + name + "\n";
        }
    }
    EXPECT_GT(asked, 500u) << "the folders were not listed";
    EXPECT_EQ(unruled, "") << "files of a fresh prefix that no rule refuses";
}

TEST(WindowsOwnTest, EveryFolderBelowTheWindowsFolderIsRefused)
{
    const std::string windows = testworld::TestWorld::PlacePath(Place::WindowsDir);
    std::vector<std::string> folders;
    FoldersBelow(windows, 6, folders);
    EXPECT_GT(folders.size(), 30u) << "the Windows folder was not listed";
    std::string unruled;
    for (const std::string& folder : folders)
        if (SystemOwnedFolderRule(folder.c_str()).empty())
            unruled += folder + "\n";
    EXPECT_EQ(unruled, "") << "folders of a fresh prefix that no rule refuses";
}

TEST(WindowsOwnTest, EveryServiceOfTheMachineIsRefused)
{
    const COSVersion platform;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_NE(manager, nullptr) << GetLastError();
    std::vector<std::string> names;
    DWORD needed = 0, returned = 0, resume = 0;
    EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                        &resume);
    std::vector<BYTE> buffer(needed + 1024);
    resume = 0;
    ASSERT_TRUE(EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                    reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                    static_cast<DWORD>(buffer.size()), &needed, &returned, &resume))
        << GetLastError();
    const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
        names.push_back(services[i].lpServiceName);
    EXPECT_GT(names.size(), 10u);
    std::string unruled;
    for (const std::string& name : names)
        if (SystemOwnedServiceRule(platform, manager, name.c_str()).empty())
            unruled += name + "\n";
    CloseServiceHandle(manager);
    EXPECT_EQ(unruled, "") << "services of a fresh prefix that no rule refuses";
}

} // namespace
