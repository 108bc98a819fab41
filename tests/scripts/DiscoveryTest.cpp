// Script discovery in real folders: which files a folder search yields, the
// parent-folder rule for a path without a trailing backslash, the current
// directory afterwards, and the four folders of the loading sequence.
#include "scripts/ScriptDiscovery.h"

#include "env/PathRecord.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string CurrentDirectory()
{
    char buffer[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof buffer, buffer);
    std::string dir = buffer;
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir;
}

std::string ModuleFolder()
{
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string path = buffer;
    return path.substr(0, path.rfind('\\') + 1);
}

std::string Folder(int kind)
{
    CFileSpec place;
    place.SetLocation(kind);
    return std::string(place.drive) + place.dir;
}

int CountNoCase(const TextList& list, const std::string& item)
{
    int n = 0;
    for (const std::string& x : list)
        n += EqualNoCase(x, item) ? 1 : 0;
    return n;
}

// Sets the current directory elsewhere for the length of a test.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentDirectoryA(folder.Path().c_str()); }
    // The folder cannot be removed while it is the current directory.
    void TearDown() override { SetCurrentDirectoryA(ModuleFolder().c_str()); }
    TempFolder folder;
};

} // namespace

TEST_F(DiscoveryTest, FolderSearchYieldsFilesOfTheNameOnly)
{
    folder.Write("RDSCRIPT.unm", "[UnPrinterDrivers]\r\nD\r\n");
    folder.Write("RDSCRIPT.unm.bak", "x");
    folder.Write("OTHER.unm", "x");
    const std::string sub = folder.Dir("sub");
    folder.Write("sub\\rdscript.UNM", "x");
    const std::string dirs = folder.Dir("dirs");
    folder.Dir("dirs\\RDSCRIPT.unm"); // a directory of that name is no hit

    TextList found = {"kept"};
    FindScripts(found, folder.Path().c_str(), "RDSCRIPT.unm");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "kept");
    EXPECT_EQ(found[1], folder.Path() + "RDSCRIPT.unm");

    found.clear();
    FindScripts(found, sub.c_str(), "RDSCRIPT.unm");
    // The hit carries the name as the file system spells it.
    EXPECT_EQ(found, TextList{sub + "rdscript.UNM"});

    found.clear();
    FindScripts(found, dirs.c_str(), "RDSCRIPT.unm");
    EXPECT_TRUE(found.empty());
}

TEST_F(DiscoveryTest, PathWithoutTrailingBackslashSearchesItsParent)
{
    folder.Write("RDSCRIPT.unm", "x");
    const std::string sub = folder.Dir("inner");
    folder.Write("inner\\RDSCRIPT.unm", "x");

    TextList found;
    FindScripts(found, (folder.Path() + "inner").c_str(), "RDSCRIPT.unm");
    EXPECT_EQ(found, TextList{folder.Path() + "RDSCRIPT.unm"});
    found.clear();
    FindScripts(found, (folder.Path() + "inner\\anything.txt").c_str(), "RDSCRIPT.unm");
    EXPECT_EQ(found, TextList{sub + "RDSCRIPT.unm"});
}

TEST_F(DiscoveryTest, CurrentDirectoryIsTheProgramsFolderAfterwards)
{
    folder.Write("RDSCRIPT.unm", "x");
    struct Case {
        const char* what;
        std::string path;
        std::size_t hits;
    } cases[] = {
        {"a folder with a hit", folder.Path(), 1},
        {"a folder without a hit", folder.Dir("empty"), 0},
        {"a folder that does not exist", folder.Path() + "missing\\", 0},
    };
    for (const Case& c : cases) {
        SetCurrentDirectoryA(folder.Path().c_str());
        TextList found;
        FindScripts(found, c.path.c_str(), "RDSCRIPT.unm");
        EXPECT_EQ(found.size(), c.hits) << c.what;
        EXPECT_TRUE(EqualNoCase(CurrentDirectory(), ModuleFolder())) << c.what << ": " << CurrentDirectory();
    }
    // An empty folder path is not searched at all (and changes nothing).
    SetCurrentDirectoryA(folder.Path().c_str());
    TextList found;
    FindScripts(found, "", "RDSCRIPT.unm");
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(EqualNoCase(CurrentDirectory(), folder.Path()));
}

TEST_F(DiscoveryTest, FourFoldersSortedWithoutDuplicates)
{
    // Scripts in the printer driver directory, its sub-folder "3" and the
    // system directory of the prefix; all are removed again.
    const std::string driverDir = Folder(LOC_PRINTDRIVERDIR);
    const std::string sysDir = Folder(LOC_SYSDIR);
    ASSERT_FALSE(driverDir.empty());
    ASSERT_FALSE(sysDir.empty());
    const std::string subDir = driverDir + "3\\";
    const bool madeSubDir = CreateDirectoryA(subDir.c_str(), nullptr) != 0;

    struct Placed {
        std::string path;
        bool placed;
    };
    std::vector<Placed> placed;
    for (const std::string& dir : {driverDir, subDir, sysDir}) {
        const std::string path = dir + "RDSCRIPT.unm";
        // Never overwrite a script that was there before the test.
        const bool absent = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (absent) {
            HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE)
                CloseHandle(f);
        }
        placed.push_back({path, absent});
    }

    TextList found;
    FindUninstallScripts(found);
    TextList twice = found;
    FindUninstallScripts(twice); // appends the same paths again
    SortUnique(twice);

    for (const Placed& p : placed) {
        if (p.placed)
            DeleteFileA(p.path.c_str());
    }
    if (madeSubDir)
        RemoveDirectoryA(subDir.c_str());

    for (const Placed& p : placed)
        EXPECT_EQ(CountNoCase(found, p.path), 1) << p.path;
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_LT(CompareNoCase(found[i - 1], found[i]), 0) << found[i];
    EXPECT_EQ(twice, found);
    EXPECT_TRUE(EqualNoCase(CurrentDirectory(), ModuleFolder()));
}
