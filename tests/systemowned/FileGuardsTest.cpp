// Windows' own folders, files and services under every spelling, asked of
// Wine's real machine: case, "/" for "\", doubled and trailing separators,
// the dots and blanks that end a component, 8.3 names and a link that leads
// to the Windows folder all name the same folder or file, and each is
// refused; a maker's folder in the Windows folder is not. The spooler's
// dependencies are followed to the end of their chain, and a file is found
// (and kept for a driver that stays) by a short name set by hand.
#include "removal/FileRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"
#include "scripts/SystemNames.h"

#include "FilesTestSupport.h"

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

using namespace filestest;
using testworld::Place;

namespace {

constexpr char kLink[] = "C:\\ORVGLINK";

std::string WithoutBackslash(const std::string& path)
{
    std::string text = path;
    while (text.size() > 3 && text.back() == '\\')
        text.pop_back();
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Every other letter in the other case.
std::string Mixed(std::string text)
{
    bool flip = false;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z' && flip)
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && flip)
            c = static_cast<char>(c - 'A' + 'a');
        flip = !flip;
    }
    return text;
}

std::string Replaced(std::string text, char from, const std::string& to)
{
    std::string out;
    for (char c : text)
        out += c == from ? to : std::string(1, c);
    return out;
}

// Each component but the drive followed by what (dots and blanks, which the
// file system drops).
std::string ComponentsEndingIn(const std::string& path, const std::string& what)
{
    std::string out;
    const std::string text = WithoutBackslash(path);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i > 2)
            out += what;
        out += text[i];
    }
    return out + what;
}

std::string ShortPath(const std::string& path)
{
    char text[MAX_PATH];
    const DWORD length = GetShortPathNameA(path.c_str(), text, sizeof text);
    return length > 0 && length < sizeof text ? text : "";
}

// The spellings of one existing folder or file (without a trailing
// backslash), through the link when linkFrom (the Windows folder) begins it.
std::vector<std::string> SpellingsOf(const std::string& given, const std::string& linkFrom, bool folder)
{
    const std::string path = WithoutBackslash(given);
    std::vector<std::string> spellings = {path, Upper(path), Lower(path), Mixed(path), Replaced(path, '\\', "/"),
                                          Replaced(path, '\\', "\\\\"), ComponentsEndingIn(path, "."),
                                          ComponentsEndingIn(path, " "), ComponentsEndingIn(path, ". ."),
                                          Replaced(Upper(path), '\\', "/") + (folder ? "/" : "")};
    if (folder) {
        spellings.push_back(path + "\\");
        spellings.push_back(path + "\\\\");
        spellings.push_back(path + "/");
    }
    const std::string shortPath = ShortPath(path);
    if (!shortPath.empty()) {
        spellings.push_back(shortPath);
        spellings.push_back(Lower(shortPath));
    }
    const std::string from = WithoutBackslash(linkFrom);
    if (!from.empty() && Lower(path).compare(0, from.size(), Lower(from)) == 0) {
        const std::string linked = kLink + path.substr(from.size());
        spellings.push_back(linked);
        spellings.push_back(Replaced(Upper(linked), '\\', "/"));
        spellings.push_back(ComponentsEndingIn(linked, "."));
    }
    return spellings;
}

class FileGuardsTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        windows = testworld::TestWorld::PlacePath(Place::WindowsDir);
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        ASSERT_FALSE(windows.empty() || sys.empty());
        ASSERT_TRUE(world.MakeUnixLink(kLink, WithoutBackslash(windows))) << Error();
    }
    void TearDown() override
    {
        SetShortNameSeam(nullptr);
        RemovalFixture::TearDown();
    }

    std::string windows, sys;
};

TEST_F(FileGuardsTest, EverySpellingOfAProtectedFolderIsRefused)
{
    const std::vector<std::string> folders = {
        windows,
        sys,
        sys + "spool\\printers",
        sys + "spool\\drivers",
        sys + "drivers\\etc",
        sys + "catroot",
        windows + "Fonts",
        windows + "winsxs",
        testworld::TestWorld::ShellFolder(CSIDL_PROGRAM_FILES),
        testworld::TestWorld::ShellFolder(CSIDL_COMMON_APPDATA),
        testworld::TestWorld::ShellFolder(CSIDL_PROFILE),
        testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS),
        "C:\\",
        "C:\\users",
    };
    std::size_t asked = 0;
    std::string accepted;
    for (const std::string& folder : folders) {
        ASSERT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << folder;
        for (const std::string& spelling : SpellingsOf(folder, windows, true)) {
            ++asked;
            if (SystemOwnedFolderRule(spelling.c_str()).empty())
                accepted += spelling + "\n";
        }
    }
    EXPECT_EQ(accepted, "") << "spellings of Windows' and the shell's folders not refused";
    EXPECT_GT(asked, 150u);
}

TEST_F(FileGuardsTest, AMakersFolderInTheWindowsFolderIsNotRefusedUnderAnySpelling)
{
    const std::string maker = windows + "ORVGUARD\\Sub";
    ASSERT_TRUE(world.MakeDirectory(maker)) << Error();
    for (const std::string& folder : {windows + "ORVGUARD", maker})
        for (const std::string& spelling : SpellingsOf(folder, windows, true))
            EXPECT_EQ(SystemOwnedFolderRule(spelling.c_str()), "") << spelling;
}

TEST_F(FileGuardsTest, EverySpellingOfAWindowsFileIsRefused)
{
    const COSVersion platform;
    const std::vector<std::string> files = {
        sys + "cmd.exe",       sys + "c_932.nls",  sys + "locale.nls", sys + "apisetschema.dll", sys + "winemenubuilder.exe",
        sys + "combase.dll",   sys + "kernel32.dll", sys + "drivers\\etc\\hosts", sys + "plugplay.exe",
        windows + "notepad.exe", windows + "win.ini", windows + "system.ini", sys + "drivers\\winebus.sys",
    };
    std::string accepted;
    for (const std::string& file : files) {
        ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
        for (const std::string& spelling : SpellingsOf(file, windows, false))
            if (SystemOwnedFileRule(platform, spelling.c_str()).empty())
                accepted += spelling + "\n";
    }
    EXPECT_EQ(accepted, "") << "spellings of Windows' files not refused";
}

TEST_F(FileGuardsTest, EverySpellingOfAWindowsServiceIsRefused)
{
    const COSVersion platform;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    std::string accepted;
    for (const std::string name : {"PlugPlay", "winebus", "Spooler", "RpcSs", "EventLog", "MountMgr", "Winmgmt"})
        for (const std::string& spelling : {name, Upper(name), Lower(name), Mixed(name)}) {
            if (SystemOwnedServiceRule(platform, manager, spelling.c_str()).empty())
                accepted += spelling + "\n";
            // The name table alone (lint and the plan preview) holds too.
            if (!SystemServiceNameRule(spelling.c_str()))
                accepted += spelling + " (by name)\n";
        }
    CloseServiceHandle(manager);
    EXPECT_EQ(accepted, "") << "spellings of Windows' services not refused";
}

// A chain Spooler -> ORVGUARD-A -> ORVGUARD-B -> ORVGUARD-C, beside a
// service outside it: every service of the chain is the spooler's, however
// far from it, and the service outside is not.
class SpoolerChainTest : public RemovalFixture {
protected:
    void TearDown() override
    {
        // The spooler of a fresh prefix depends on nothing.
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager) {
            SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_CHANGE_CONFIG);
            if (spooler) {
                EXPECT_TRUE(ChangeServiceConfigA(spooler, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                                 nullptr, nullptr, nullptr, "\0", nullptr, nullptr, nullptr))
                    << GetLastError();
                CloseServiceHandle(spooler);
            }
            CloseServiceHandle(manager);
        }
        RemovalFixture::TearDown();
    }

    // Makes name depend on the one service dependsOn.
    void DependOn(SC_HANDLE manager, const char* name, const char* dependsOn)
    {
        SC_HANDLE service = OpenServiceA(manager, name, SERVICE_CHANGE_CONFIG);
        ASSERT_NE(service, nullptr) << name;
        std::string list = std::string(dependsOn) + '\0';
        EXPECT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr,
                                         nullptr, nullptr, list.c_str(), nullptr, nullptr, nullptr))
            << GetLastError();
        CloseServiceHandle(service);
    }
};

TEST_F(SpoolerChainTest, EveryServiceTheSpoolerDependsOnThroughOthersIsRefused)
{
    for (const char* name : {"ORVGUARD-A", "ORVGUARD-B", "ORVGUARD-C", "ORVGUARD-X"})
        ASSERT_TRUE(world.InstallService(name, "C:\\ORVGUARD\\ORVSTAT.EXE")) << Error();
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    DependOn(manager, "Spooler", "ORVGUARD-A");
    DependOn(manager, "ORVGUARD-A", "ORVGUARD-B");
    DependOn(manager, "ORVGUARD-B", "ORVGUARD-C");
    const COSVersion platform;
    for (const char* name : {"ORVGUARD-A", "ORVGUARD-B", "ORVGUARD-C", "orvguard-c"})
        EXPECT_EQ(SystemOwnedServiceRule(platform, manager, name), RULE_SPOOLER_SERVICE) << name;
    EXPECT_EQ(SystemOwnedServiceRule(platform, manager, "ORVGUARD-X"), "");
    CloseServiceHandle(manager);
}

// Short names a user set by hand, as the listing of a Windows file system
// gives them (Wine cannot set one): the seam answers for the files below.
struct HandSetName {
    const char* longName;
    const char* shortName;
};
const HandSetName kHandSet[] = {
    {"ORVGUARDHANDSETLONGNAME.DLL", "ORVHAND.DLL"},
    {"QLNKEEPSHAREDLONGNAME.DLL", "QLNKEEP.DLL"},
};

void GiveHandSetNames(const char* path, char* shortName, std::size_t size)
{
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    for (const HandSetName& set : kHandSet)
        if (lstrcmpiA(name, set.longName) == 0 && std::strlen(set.shortName) < size)
            std::strcpy(shortName, set.shortName);
}

TEST_F(FileGuardsTest, AShortNameSetByHandFindsTheFileAndKeepsAStayingDriversFile)
{
    // A maker's file in its OEM folder, and a library of another maker's
    // driver that stays, each named by its hand-set short name.
    const std::string oem = "C:\\ORVGUARD\\";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", oem + kHandSet[0].longName)) << Error();
    testworld::DriverSpec other = testworld::OtherMakersDriver("Quellon LaserBase 7", "7");
    other.dependentFiles = {kHandSet[1].longName};
    ASSERT_TRUE(world.InstallDriver(other)) << Error();
    const std::string driver = testworld::TestWorld::PlacePath(Place::DriverDir);
    SetShortNameSeam(GiveHandSetNames);
    data.plan.OEMPaths = {oem};
    data.plan.Files = {kHandSet[0].shortName, kHandSet[1].shortName};

    RemoveFiles(*context);

    EXPECT_FALSE(FileThere(oem + kHandSet[0].longName)) << Describe(*context);
    EXPECT_TRUE(FileThere(driver + kHandSet[1].longName)) << Describe(*context);
    EXPECT_TRUE(FileThere(driver + "3\\" + kHandSet[1].longName)) << Describe(*context);
    const CItemOutcome* kept = OutcomeFor(*context, "file", driver + "3\\" + kHandSet[1].longName);
    ASSERT_NE(kept, nullptr) << Describe(*context);
    EXPECT_EQ(kept->result, RESULT_REFUSED);
    EXPECT_EQ(kept->detail, "listed by a driver that stays: Quellon LaserBase 7");
}

} // namespace

namespace {

// A listing that shows a link as a plain folder (as a file system may show
// one that leads to the same volume): the link's reparse attribute taken away.
void LinksAsPlainFolders(const char*, unsigned long* attributes)
{
    *attributes &= ~static_cast<unsigned long>(FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FileGuardsTest, AFolderOfWindowsBelowAnOemFolderIsNeitherSearchedNorEmptied)
{
    // The maker's OEM folder holds a link to the system folder that its
    // listing shows as a plain folder, and a sub-folder of the maker's own.
    const std::string oem = "C:\\ORVGUARDOEM\\";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", oem + "Own\\ORVGUARD3.DLL")) << Error();
    ASSERT_TRUE(world.MakeUnixLink(oem + "sys", WithoutBackslash(sys))) << Error();
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", sys + "ORVGUARD3.DLL")) << Error();
    SetFolderEntrySeam(LinksAsPlainFolders);
    data.plan.OEMPaths = {oem};
    data.plan.Files = {"ORVGUARD3.DLL"};

    RemoveFiles(*context);
    SetFolderEntrySeam(nullptr);

    for (const char* folder : {"catroot", "mui", "tasks", "spool\\printers"})
        EXPECT_TRUE(FolderThere(sys + folder)) << folder << "\n" << Describe(*context);
    EXPECT_FALSE(FileThere(oem + "Own\\ORVGUARD3.DLL"));
    EXPECT_FALSE(FolderThere(oem + "Own"));
    const CItemOutcome* refused = OutcomeFor(*context, "folder", oem + "sys");
    ASSERT_NE(refused, nullptr) << Describe(*context);
    EXPECT_EQ(refused->result, RESULT_REFUSED);
    EXPECT_EQ(refused->detail.rfind("inside the Windows directory", 0), 0u) << refused->detail;
    // Through the link nothing of the system folder was searched: the
    // system folder's own copy goes by the search of the system folder.
    EXPECT_EQ(OutcomeFor(*context, "file", oem + "sys\\ORVGUARD3.DLL"), nullptr) << Describe(*context);
}

} // namespace
