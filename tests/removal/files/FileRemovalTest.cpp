// The files of the plan removed from Wine's real folders: every copy in the
// system, spooler and OEM folders, the depth rules, dot folders, read-only
// copies, the OEM path forms, the refused names, ZRESTART.EXE and
// zreg32s.ini, the driver subfolder, and the one listing per folder.
#include "removal/FileRemoval.h"

#include "env/PathRecord.h"
#include "removal/DeferredDeletion.h"
#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace filestest;
using testworld::Place;

namespace {

constexpr char OEM_KEY[] = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";
constexpr char OEM_ROOT[] = "C:\\ORVOEM\\";

std::string WithoutTrailing(std::string path)
{
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

std::string ColorDir()
{
    char buffer[MAX_PATH] = {};
    if (!GetColorDirectory(buffer, sizeof buffer))
        return "";
    std::string path = buffer;
    if (path.back() != '\\')
        path += '\\';
    return path;
}

std::string ProcessorDir()
{
    char buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer), sizeof buffer,
                                     &needed))
        return "";
    std::string path = buffer;
    if (path.back() != '\\')
        path += '\\';
    return path;
}

class FileRemovalTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        color = ColorDir();
        proc = ProcessorDir();
        ASSERT_FALSE(sys.empty() || win.empty() || driver.empty() || color.empty() || proc.empty());
        data.keptCount = 1; // ZRESTART.EXE stays out of the way unless a test asks
    }

    void Put(const std::string& path, const std::string& content = "test file\r\n")
    {
        ASSERT_TRUE(world.PutFile(path, content)) << Error();
    }
    void Folder(const std::string& path) { ASSERT_TRUE(world.MakeDirectory(path)) << Error(); }

    void OemValue(const std::string& name, const std::string& folder)
    {
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM_KEY, name, folder)) << Error();
    }

    // The OEM folders collected, the paths prepared and the files removed,
    // as the removal runs them.
    void RunFileSteps(const std::vector<std::string>& files)
    {
        data.plan.Files = files;
        CollectOemPaths(*context);
        PreparePaths(*context);
        RemoveFiles(*context);
    }

    std::string sys, win, driver, color, proc;
};

TEST_F(FileRemovalTest, EveryCopyGoesWithinTheDepthOfItsFolders)
{
    const std::string name = "ORVTST01.DLL";
    const std::string maker = std::string(OEM_ROOT) + "Maker\\";
    // Copies that go.
    const std::vector<std::string> gone = {
        sys + name, win + name, color + name, proc + name,
        driver + name, driver + "3\\" + name, driver + "3\\ORVSUB\\" + name, driver + "ORVEMPTY\\" + name,
        maker + name, maker + "a\\" + name, maker + "a\\b\\c\\" + "orvtst01.dll",
        win + "ORVTST02.DLL",
    };
    // Copies that stay: too deep, or below a folder whose name begins with a dot.
    const std::vector<std::string> stay = {
        driver + "ORVA\\ORVB\\ORVC\\" + name, driver + ".orvdot\\" + name, maker + "a\\x\\y\\z\\" + name,
        maker + ".dot\\" + name, driver + "3\\ORVSUB\\KEEP.TXT",
    };
    for (const std::string& path : gone)
        Put(path);
    for (const std::string& path : stay)
        Put(path);
    Folder(maker + "e");
    OemValue("Maker", maker);

    RunFileSteps({name, "ORVTST02.DLL=1,2"});

    for (const std::string& path : gone)
        EXPECT_FALSE(FileThere(path)) << path << "\n" << Describe(*context);
    for (const std::string& path : stay)
        EXPECT_TRUE(FileThere(path)) << path;
    // The spooler folders keep their emptied sub-folders; the OEM folders lose theirs.
    EXPECT_TRUE(FolderThere(driver + "ORVEMPTY"));
    EXPECT_FALSE(FolderThere(maker + "a\\b\\c"));
    EXPECT_FALSE(FolderThere(maker + "a\\b"));
    EXPECT_FALSE(FolderThere(maker + "e"));
    EXPECT_TRUE(FolderThere(maker + "a\\x\\y\\z"));
    EXPECT_TRUE(FolderThere(maker));
    EXPECT_EQ(data.restartNeeded, 0);

    const CItemOutcome* removed = OutcomeFor(*context, "file", driver + "3\\ORVSUB\\" + name);
    ASSERT_NE(removed, nullptr) << Describe(*context);
    EXPECT_EQ(removed->result, RESULT_REMOVED);
    const CItemOutcome* folder = OutcomeFor(*context, "folder", maker + "e");
    ASSERT_NE(folder, nullptr) << Describe(*context, "folder");
    EXPECT_EQ(folder->result, RESULT_REMOVED);
    const CItemOutcome* kept = OutcomeFor(*context, "folder", maker + "a\\x\\y");
    ASSERT_NE(kept, nullptr) << Describe(*context, "folder");
    EXPECT_EQ(kept->result, RESULT_FAILED);
    EXPECT_EQ(kept->error, static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    const CItemOutcome* absent = OutcomeFor(*context, "file", sys + "ORVTST02.DLL");
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->result, RESULT_ABSENT);
}

TEST_F(FileRemovalTest, AnEmptiedOemFolderGoesItself)
{
    const std::string maker = std::string(OEM_ROOT) + "Lone\\";
    Put(maker + "sub\\ORVTST03.DLL");
    Put(maker + "ORVTST03.DLL");
    OemValue("Lone", maker);
    RunFileSteps({"ORVTST03.DLL"});
    EXPECT_FALSE(FolderThere(maker)) << Describe(*context);
}

TEST_F(FileRemovalTest, FilesNamesThatNameNoSingleFileAreRefused)
{
    Put(sys + "ORVWILD.DLL");
    Put(driver + "ORVWILD.DLL");
    const std::vector<std::string> refused = {"C:\\", ".", "..", "*.*", "ORVWILD.*", "ORV?ILD.DLL",
                                              "ORVDIR\\..", "...", "sub\\. ."};
    std::vector<std::string> files = refused;
    files.push_back("=ORVWILD.DLL");
    files.push_back("");
    RunFileSteps(files);

    for (const std::string& entry : refused) {
        const CItemOutcome* outcome = OutcomeFor(*context, "file", entry);
        ASSERT_NE(outcome, nullptr) << "'" << entry << "' was not refused\n" << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_REFUSED) << entry;
    }
    // Nothing else was tried: no copy of any name was looked at.
    for (const CItemOutcome& outcome : context->OutcomesOf("file"))
        EXPECT_EQ(outcome.result, RESULT_REFUSED) << outcome.item;
    EXPECT_TRUE(FileThere(sys + "ORVWILD.DLL"));
    EXPECT_TRUE(FileThere(driver + "ORVWILD.DLL"));
    EXPECT_EQ(data.restartNeeded, 0);
    EXPECT_EQ(PendingRenames(), savedRenames);
}

TEST_F(FileRemovalTest, ReadOnlyCopiesAtAnyDepthAreDeletedNotDeferred)
{
    const std::string name = "ORVTST04.DLL";
    const std::string maker = std::string(OEM_ROOT) + "RO\\";
    const std::vector<std::string> copies = {sys + name, driver + "3\\ORVSUB\\" + name, driver + "ORVRO\\" + name,
                                             maker + "a\\b\\" + name};
    for (const std::string& path : copies) {
        Put(path);
        ASSERT_TRUE(world.SetReadOnly(path)) << Error();
    }
    OemValue("RO", maker);
    RunFileSteps({name});

    for (const std::string& path : copies) {
        EXPECT_FALSE(FileThere(path)) << path;
        const CItemOutcome* outcome = OutcomeFor(*context, "file", path);
        ASSERT_NE(outcome, nullptr) << path << "\n" << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_REMOVED) << path;
        EXPECT_FALSE(DeletionPending(path)) << path;
    }
    EXPECT_EQ(data.restartNeeded, 0);
}

TEST_F(FileRemovalTest, AFolderNamedLikeTheFileIsNeitherEnteredNorDeferred)
{
    const std::string maker = std::string(OEM_ROOT) + "Named\\";
    const std::string folder = maker + "ORVTST05.DLL";
    Put(folder + "\\inner\\ORVTST05.DLL");
    OemValue("Named", maker);
    RunFileSteps({"ORVTST05.DLL"});

    EXPECT_TRUE(FileThere(folder + "\\inner\\ORVTST05.DLL"));
    EXPECT_TRUE(FolderThere(folder));
    const CItemOutcome* outcome = OutcomeFor(*context, "file", folder);
    ASSERT_NE(outcome, nullptr) << Describe(*context);
    EXPECT_EQ(outcome->result, RESULT_FAILED);
    EXPECT_FALSE(DeletionPending(folder));
    EXPECT_EQ(data.restartNeeded, 0);
}

// Makes folder a junction to target (a mount point reparse point); false
// when the file system refuses.
bool MakeJunction(const std::string& folder, const std::string& target)
{
    if (!CreateDirectoryA(folder.c_str(), nullptr))
        return false;
    HANDLE handle = CreateFileA(folder.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The mount point record: tag, sizes, then the substitute name (the NT
    // path of the target) and an empty print name, both UTF-16.
    std::wstring substitute = L"\\??\\";
    for (char c : target)
        substitute += static_cast<wchar_t>(c);
    const WORD nameBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    std::vector<BYTE> buffer(8 + 8 + nameBytes + 2 * sizeof(wchar_t), 0);
    auto put16 = [&](std::size_t at, WORD value) { std::memcpy(&buffer[at], &value, 2); };
    const DWORD tag = 0xA0000003; // IO_REPARSE_TAG_MOUNT_POINT
    std::memcpy(&buffer[0], &tag, 4);
    put16(4, static_cast<WORD>(buffer.size() - 8)); // data length
    put16(8, 0);                                    // substitute name offset
    put16(10, nameBytes);                           // substitute name length
    put16(12, static_cast<WORD>(nameBytes + 2));    // print name offset
    put16(14, 0);                                   // print name length
    std::memcpy(&buffer[16], substitute.data(), nameBytes);
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(handle, 0x000900A4 /* FSCTL_SET_REPARSE_POINT */, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    return made != FALSE;
}

TEST_F(FileRemovalTest, ReparsePointsAreNeverEntered)
{
    const std::string maker = std::string(OEM_ROOT) + "Links\\";
    const std::string target = "C:\\ORVLINKTARGET\\";
    Put(target + "ORVTST06.DLL");
    Folder(maker);
    const std::string link = maker + "link";
    // A junction where the file system makes one, else a symbolic link.
    DWORD junctionError = 0;
    if (!MakeJunction(link, target)) {
        junctionError = GetLastError();
        RemoveDirectoryA(link.c_str());
        if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
            GTEST_SKIP() << "Wine made no junction and no symbolic link (error " << GetLastError() << ")";
    }
    // How the folder listing shows the link.
    DWORD listed = INVALID_FILE_ATTRIBUTES;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((maker + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (EqualNoCase(found.cFileName, "link"))
                listed = found.dwFileAttributes;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    if (listed == INVALID_FILE_ATTRIBUTES) {
        RemoveDirectoryA(link.c_str());
        DeleteFileA(link.c_str());
        GTEST_SKIP() << "no junction (error " << junctionError
                     << "); CreateSymbolicLinkA answered success but made nothing (attributes "
                     << GetFileAttributesA(link.c_str()) << ")";
    }
    const bool reparse = (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    OemValue("Links", maker);
    RunFileSteps({"ORVTST06.DLL"});
    const bool targetStays = FileThere(target + "ORVTST06.DLL");
    RemoveDirectoryA(link.c_str());
    DeleteFileA(link.c_str());
    if (!reparse)
        GTEST_SKIP() << "Wine lists the link without FILE_ATTRIBUTE_REPARSE_POINT";
    EXPECT_TRUE(targetStays) << Describe(*context);
}

// The folder each form of an OEMPaths value stands for.
struct OemForm {
    const char* value;     // below C:\ORVOEM\ unless absolute
    bool makerSearched;    // Forms\Maker\ORVTST08.DLL goes
    bool siblingSearched;  // Forms\Other\ORVTST08.DLL goes
    const char* refusal;   // the rule recorded, or nullptr
};

class OemFormTest : public FileRemovalTest, public ::testing::WithParamInterface<OemForm> {};

TEST_P(OemFormTest, ValueStandsForItsFolder)
{
    const OemForm& form = GetParam();
    const std::string forms = std::string(OEM_ROOT) + "Forms\\";
    Put(forms + "Maker\\ORVTST08.DLL");
    Put(forms + "Maker\\setup.ini");
    Put(forms + "Other\\ORVTST08.DLL");
    Put("C:\\ORVTST08.DLL");
    std::string value = form.value;
    if (value.find(':') == std::string::npos && value.compare(0, 2, "\\\\") != 0 && value[0] != '~')
        value = forms + value;
    if (value[0] == '~')
        value = value.substr(1);
    OemValue("Form", value);
    RunFileSteps({"ORVTST08.DLL"});

    EXPECT_EQ(!FileThere(forms + "Maker\\ORVTST08.DLL"), form.makerSearched) << value << "\n"
                                                                              << Describe(*context);
    EXPECT_EQ(!FileThere(forms + "Other\\ORVTST08.DLL"), form.siblingSearched) << value;
    EXPECT_TRUE(FileThere("C:\\ORVTST08.DLL")) << "a drive root was searched for " << value;
    if (form.refusal) {
        const CItemOutcome* outcome = OutcomeFor(*context, "folder", value);
        ASSERT_NE(outcome, nullptr) << Describe(*context, "folder");
        EXPECT_EQ(outcome->result, RESULT_REFUSED);
        EXPECT_EQ(outcome->detail, form.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OemFormTest,
    ::testing::Values(OemForm{"Maker\\", true, false, nullptr}, OemForm{"Maker", true, false, nullptr},
                      OemForm{"Maker\\setup.ini", true, false, nullptr},
                      OemForm{"Maker\\missing.ini", true, false, nullptr},
                      OemForm{"Missing", true, true, nullptr}, OemForm{"C:\\", false, false, "drive or share root"},
                      OemForm{"C:\\ORVNOTHERE", false, false, "drive or share root"},
                      OemForm{"C:\\ORVOEM\\Forms\\Maker\\..\\..\\..\\", false, false, "dot component"},
                      OemForm{"C:\\ORVOEM\\Forms\\...\\", false, false, "dot component"},
                      OemForm{"\\\\server\\share\\", false, false, "drive or share root"},
                      OemForm{"~relative\\Maker\\", false, false, "not absolute"}));

TEST_F(FileRemovalTest, OemPathsAreTheStringValuesSortedWithoutDuplicates)
{
    // Two forms of one folder that are not neighbours until sorted.
    OemValue("a", "c:\\alpha\\");
    OemValue("b", "C:\\Zeta\\");
    OemValue("c", "C:\\ALPHA\\");
    ASSERT_TRUE(world.SetRegistryDword(HKEY_LOCAL_MACHINE, OEM_KEY, "d", 5)) << Error();
    // A text that does not fit the 260-byte buffer is not read.
    OemValue("e", "C:\\" + std::string(300, 'x') + "\\");
    data.plan.OEMPaths = {"D:\\Given\\"};
    CollectOemPaths(*context);
    ASSERT_EQ(data.plan.OEMPaths.size(), 3u) << ::testing::PrintToString(data.plan.OEMPaths);
    EXPECT_TRUE(EqualNoCase(data.plan.OEMPaths[0], "c:\\alpha\\"));
    EXPECT_EQ(data.plan.OEMPaths[1], "C:\\Zeta\\");
    EXPECT_EQ(data.plan.OEMPaths[2], "D:\\Given\\");
}

struct RestartProgramCase {
    int keptCount;
    int restartNeeded;
    int kind;
    bool deleted;
};

class RestartProgramTest : public FileRemovalTest, public ::testing::WithParamInterface<RestartProgramCase> {};

TEST_P(RestartProgramTest, GoesOnlyWithTheLastPrinterAndNoRestartPending)
{
    const RestartProgramCase& c = GetParam();
    Put(sys + "ZRESTART.EXE");
    data.keptCount = c.keptCount;
    data.restartNeeded = c.restartNeeded;
    UsePlatform(c.kind);
    RunFileSteps({});
    EXPECT_EQ(!FileThere(sys + "ZRESTART.EXE"), c.deleted) << Describe(*context);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestartProgramTest,
                         ::testing::Values(RestartProgramCase{0, 0, OS_VISTA, true},
                                           RestartProgramCase{0, 0, OS_WIN98, true},
                                           RestartProgramCase{1, 0, OS_VISTA, false},
                                           RestartProgramCase{0, 1, OS_VISTA, false},
                                           RestartProgramCase{0, 0, OS_WIN32S, false}));

TEST_F(FileRemovalTest, Win32sRegistrationFileIsDeferredThroughTheZwininitList)
{
    const std::string bin = testworld::TestWorld::ProgramDirectory();
    Put(bin + "zwininit.exe", "stand-in\r\n");
    ASSERT_TRUE(world.ExpectFile(bin + "zwininit.ini")) << Error();
    UsePlatform(OS_WIN32S);
    data.keptCount = 0;
    RunFileSteps({"ZREG32S.INI"});
    char value[64] = {};
    GetPrivateProfileStringA("RENAME", (win + "zreg32s.ini").c_str(), "", value, sizeof value,
                             (bin + "zwininit.ini").c_str());
    EXPECT_STREQ(value, "NUL") << ReadText(bin + "zwininit.ini");

    // With a printer kept it is not scheduled.
    DeleteFileA((bin + "zwininit.ini").c_str());
    data.keptCount = 1;
    NewContext();
    UsePlatform(OS_WIN32S);
    RunFileSteps({"zreg32s.ini"});
    EXPECT_FALSE(FileThere(bin + "zwininit.ini"));
}

TEST_F(FileRemovalTest, LastGoodCopiesAreMadeWritableOnXpOnly)
{
    const std::string name = "ORVTST07.DLL";
    const std::vector<std::string> copies = {win + "LastGood\\System32\\" + name,
                                             win + "LastGood.Tmp\\System32\\" + name};
    for (const std::string& path : copies) {
        Put(path);
        ASSERT_TRUE(world.SetReadOnly(path)) << Error();
    }
    UsePlatform(OS_WIN2000);
    RunFileSteps({name});
    for (const std::string& path : copies)
        EXPECT_TRUE(IsReadOnly(path)) << path;

    NewContext();
    UsePlatform(OS_WINXP);
    RunFileSteps({name});
    for (const std::string& path : copies) {
        EXPECT_TRUE(FileThere(path)) << path;
        EXPECT_FALSE(IsReadOnly(path)) << path;
    }
}

struct SubfolderCase {
    std::vector<std::string> entries;
    const char* expected; // below the driver directory; nullptr: empty
};

class DriverSubfolderTest : public FileRemovalTest, public ::testing::WithParamInterface<SubfolderCase> {};

TEST_P(DriverSubfolderTest, FirstEntryOnlyWhenConfined)
{
    data.plan.Directorys = GetParam().entries;
    PreparePaths(*context);
    EXPECT_TRUE(EqualNoCase(context->windowsDirPath, win.c_str())) << context->windowsDirPath;
    EXPECT_TRUE(EqualNoCase(context->driverDirPath, driver.c_str())) << context->driverDirPath;
    const std::string expected = GetParam().expected ? driver + GetParam().expected : "";
    EXPECT_EQ(std::string(context->driverSubfolderPath), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DriverSubfolderTest,
    ::testing::Values(SubfolderCase{{}, nullptr}, SubfolderCase{{"Zeta", "alpha", "ALPHA"}, "alpha\\"},
                      SubfolderCase{{"ORVANTA\\"}, "ORVANTA\\"}, SubfolderCase{{"C:\\Windows"}, nullptr},
                      SubfolderCase{{"\\Windows"}, nullptr}, SubfolderCase{{"..\\..\\"}, nullptr},
                      SubfolderCase{{"a\\..\\..\\b"}, nullptr}, SubfolderCase{{"x(y)"}, nullptr},
                      SubfolderCase{{"x[y]"}, nullptr}, SubfolderCase{{"\"x\""}, nullptr},
                      SubfolderCase{{"D:x"}, nullptr}));

// --- one listing per folder ---

// The removal as a search per name, written out plainly: the reference the
// one-listing removal must match.
void ReferenceSearch(const std::string& folder, const std::string& name, int depth, bool removeFolders)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> subfolders;
    do {
        const std::string entry = found.cFileName;
        if (entry == "." || entry == "..")
            continue;
        if (EqualNoCase(entry, name)) {
            const std::string path = folder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && entry[0] != '.' && depth > 0) {
            subfolders.push_back(entry);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& sub : subfolders) {
        ReferenceSearch(folder + "\\" + sub, name, depth - 1, removeFolders);
        if (removeFolders)
            RemoveDirectoryA((folder + "\\" + sub).c_str());
    }
}

// Every file and folder below root, relative, in lower case.
void Listing(const std::string& root, const std::string& relative, std::set<std::string>& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root + relative + "*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string entry = found.cFileName;
        if (entry == "." || entry == "..")
            continue;
        std::string path = relative + entry;
        std::transform(path.begin(), path.end(), path.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.insert(path + "\\");
            Listing(root, relative + entry + "\\", out);
        } else {
            out.insert(path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string NameOf(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "ORVG%04d.DLL", i);
    return name;
}

class OneListingTest : public FileRemovalTest {
protected:
    // A tree of folders four deep with many files, some named in the plan,
    // some read-only, a dot folder, folders named like files, empty folders.
    void MakeTree(const std::string& root, int names)
    {
        int serial = 0;
        std::vector<std::string> folders = {""};
        for (const char* a : {"a\\", "B\\", ".hid\\"})
            for (const char* b : {"", "x\\", "y\\x\\", "y\\z\\w\\", "ORVG0003.DLL\\"})
                folders.push_back(std::string(a) + b);
        for (const std::string& folder : folders) {
            Folder(root + folder);
            for (int i = 0; i < 12; ++i) {
                const int n = (serial++ * 7) % (names + 20); // some named, some not
                const std::string path = root + folder + NameOf(n);
                if (n == 3 || FileThere(path)) // 3 names the folders named like a file
                    continue;
                Put(path, "x");
                if (n % 5 == 0) {
                    ASSERT_TRUE(world.SetReadOnly(path)) << Error();
                }
            }
        }
        Folder(root + "a\\empty");
        Folder(root + "B\\y\\z\\w\\empty");
        // Folders that only the plan's files fill: emptied, they go.
        for (int k : {0, 1, 2})
            Put(root + "a\\x\\only\\" + NameOf(k), "x");
        Put(root + "B\\gone\\deep\\" + NameOf(4), "x");
        Put(root + "B\\gone\\" + NameOf(5), "x");
    }

    std::vector<std::string> Names(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(i % 3 == 0 ? NameOf(i) : "orvg" + NameOf(i).substr(4));
        return names;
    }
};

TEST_F(OneListingTest, SameResultAsASearchPerName)
{
    const int count = 40;
    const std::string tree = std::string(OEM_ROOT) + "Tree\\";
    const std::string reference = std::string(OEM_ROOT) + "Reference\\";
    MakeTree(tree, count);
    MakeTree(reference, count);
    std::set<std::string> before;
    Listing(tree, "", before);

    OemValue("Tree", tree);
    RunFileSteps(Names(count));
    for (const std::string& name : Names(count)) {
        ReferenceSearch(WithoutTrailing(reference), name, 3, true);
        RemoveDirectoryA(WithoutTrailing(reference).c_str());
    }

    std::set<std::string> expected, actual;
    Listing(reference, "", expected);
    Listing(tree, "", actual);
    EXPECT_LT(expected.size(), before.size()) << "the reference removed nothing";
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(data.restartNeeded, 0);
}

TEST_F(OneListingTest, NestedOemFoldersGiveTheSameResultAsASearchPerName)
{
    // One OEM folder inside another: the inner one is reached from both, so
    // what one name's search removes must be seen by the next.
    const int count = 30;
    const std::string tree = std::string(OEM_ROOT) + "Nest\\";
    const std::string reference = std::string(OEM_ROOT) + "NestRef\\";
    MakeTree(tree, count);
    MakeTree(reference, count);
    OemValue("Outer", tree);
    OemValue("Inner", tree + "a\\y");
    RunFileSteps(Names(count));
    for (const std::string& name : Names(count))
        for (const std::string& folder : {WithoutTrailing(reference), reference + "a\\y"}) {
            ReferenceSearch(folder, name, 3, true);
            RemoveDirectoryA(folder.c_str());
        }
    std::set<std::string> expected, actual;
    Listing(reference, "", expected);
    Listing(tree, "", actual);
    EXPECT_EQ(actual, expected);
}

// The outcomes of a context, each as one line, with the text from replaced by to.
std::vector<std::string> OutcomeLines(const CRemovalContext& context, const std::string& from,
                                      const std::string& to)
{
    std::vector<std::string> lines;
    for (const CItemOutcome& o : context.OutcomesOf(nullptr)) {
        std::string item = o.item;
        for (std::size_t at = item.find(from); at != std::string::npos; at = item.find(from, at + to.size()))
            item.replace(at, from.size(), to);
        lines.push_back(o.kind + " " + item + " " + RemovalResultName(o.result) + " " + o.detail + " " +
                        std::to_string(o.error));
    }
    return lines;
}

std::string Slashed(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The removal view takes the files step in slices: with a time long past,
// each slice lists one folder or takes one entry, and the slices together
// record what the whole step records, in its order, and leave the same files
// and folders. One OEM folder is named a second time as a path with "/": the
// folder's listing through one path must see what the search through the
// other removed, as the whole step's listing made on the way does.
TEST_F(OneListingTest, InSlicesTheStepRecordsAndLeavesWhatTheWholeStepDoes)
{
    const int count = 30;
    const std::string roots[2] = {std::string(OEM_ROOT) + "Whole\\", std::string(OEM_ROOT) + "Sliced\\"};
    std::vector<std::string> outcomes[2];
    std::set<std::string> left[2];
    int slices = 0;
    for (int run = 0; run < 2; ++run) {
        const std::string& tree = roots[run];
        MakeTree(tree, count);
        // The first entry's copy in the folder named twice, within reach of both.
        Put(tree + "a\\y\\" + NameOf(0));
        // Copies in the spooler folders and in one system folder.
        Put(driver + NameOf(1));
        Put(driver + "3\\" + NameOf(2));
        Put(sys + NameOf(6));
        ASSERT_TRUE(world.SetReadOnly(driver + NameOf(1))) << Error();
        NewContext();
        data.plan.OEMPaths.clear();
        data.restartNeeded = 0;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, OEM_KEY, &key), ERROR_SUCCESS);
        RegDeleteValueA(key, "Outer");
        RegDeleteValueA(key, "Inner");
        RegCloseKey(key);
        OemValue("Outer", tree);
        OemValue("Inner", Slashed(tree + "a\\y"));
        OemValue("Refused", "relative\\folder");
        data.plan.Files = Names(count);
        CollectOemPaths(*context);
        PreparePaths(*context);
        if (run == 0) {
            RemoveFiles(*context);
        } else {
            std::size_t next = 0;
            slices = 1;
            while (!RemoveFilesUntil(*context, next, 1) && slices < 100000)
                ++slices;
            EXPECT_FALSE(context->sliceState) << "the step's listings are let go";
        }
        outcomes[run] = OutcomeLines(*context, WithoutTrailing(roots[0]), WithoutTrailing(roots[1]));
        for (std::string& line : outcomes[run]) {
            const std::size_t at = line.find(Slashed(WithoutTrailing(roots[0])));
            if (at != std::string::npos)
                line.replace(at, roots[0].size() - 1, Slashed(WithoutTrailing(roots[1])));
        }
        Listing(tree, "", left[run]);
        EXPECT_FALSE(FileThere(driver + NameOf(1)));
        EXPECT_FALSE(FileThere(driver + "3\\" + NameOf(2)));
        EXPECT_FALSE(FileThere(sys + NameOf(6)));
    }
    EXPECT_GT(slices, count + 10) << "one folder or one entry a slice";
    EXPECT_GT(outcomes[0].size(), static_cast<std::size_t>(count));
    EXPECT_EQ(outcomes[1].size(), outcomes[0].size());
    for (std::size_t n = 0; n < outcomes[0].size() && n < outcomes[1].size(); ++n)
        if (outcomes[1][n] != outcomes[0][n]) {
            ADD_FAILURE() << "outcome " << n << ": sliced " << outcomes[1][n] << ", whole " << outcomes[0][n];
            break;
        }
    EXPECT_EQ(left[1], left[0]);

    // Without a limit the step is one call.
    NewContext();
    std::size_t next = 0;
    EXPECT_TRUE(RemoveFilesUntil(*context, next, 0));
}

TEST_F(OneListingTest, ListingsStayFlatAsTheNamesGrow)
{
    const std::string tree = std::string(OEM_ROOT) + "Flat\\";
    unsigned long listings[2] = {}, entries[2] = {};
    DWORD elapsed[2] = {};
    const int counts[2] = {10, 200};
    for (int run = 0; run < 2; ++run) {
        MakeTree(tree, 10);
        if (run == 0)
            OemValue("Flat", tree);
        NewContext();
        const unsigned long listingsBefore = FolderListingsMade();
        const unsigned long entriesBefore = FolderEntriesListed();
        const DWORD start = GetTickCount();
        RunFileSteps(Names(counts[run]));
        elapsed[run] = GetTickCount() - start;
        listings[run] = FolderListingsMade() - listingsBefore;
        entries[run] = FolderEntriesListed() - entriesBefore;
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
    // The trees are the same before each run; twenty times the names list
    // each folder as often as before: once.
    EXPECT_GT(listings[0], 10u);
    EXPECT_EQ(listings[1], listings[0]);
    EXPECT_EQ(entries[1], entries[0]);
    RecordProperty("listings", static_cast<int>(listings[0]));
    std::printf("folder listings %lu / %lu, entries %lu / %lu, %lu ms / %lu ms for %d / %d names\n",
                listings[0], listings[1], entries[0], entries[1], elapsed[0], elapsed[1], counts[0],
                counts[1]);
}

} // namespace
