// The files step where Windows and the plain listing part ways: reparse
// points (sub-folders and an OEM folder itself, marked through the listing's
// test seam because Wine cannot make one), a maker's key deleted while its
// OEM paths are read, and names that the file system matches beyond the
// A to Z fold (full-width letters of the other case, 8.3 short names,
// trailing dots and blanks).
#include "removal/FileRemoval.h"

#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace filestest;
using testworld::Place;

namespace {

constexpr char OEM_KEY[] = "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths";
constexpr char OEM_ROOT[] = "C:\\ORVOEM\\";

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The paths the seam marks as reparse points (folded, without a trailing
// backslash), and the paths it was asked about.
std::set<std::string> markedAsReparsePoints;
std::set<std::string> seenBySeam;

void MarkReparsePoints(const char* path, unsigned long* attributes)
{
    const std::string key = Lower(path);
    seenBySeam.insert(key);
    if (markedAsReparsePoints.count(key))
        *attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
}

class FileGapsTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        ASSERT_FALSE(sys.empty() || driver.empty());
        data.keptCount = 1; // ZRESTART.EXE stays out of the way
    }
    void TearDown() override
    {
        SetFolderEntrySeam(nullptr);
        markedAsReparsePoints.clear();
        seenBySeam.clear();
        RemovalFixture::TearDown();
    }

    void Put(const std::string& path) { ASSERT_TRUE(world.PutFile(path, "test file\r\n")) << Error(); }
    void Folder(const std::string& path) { ASSERT_TRUE(world.MakeDirectory(path)) << Error(); }
    void OemValue(const std::string& name, const std::string& folder)
    {
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, OEM_KEY, name, folder)) << Error();
    }
    static void MarkAsReparsePoint(const std::string& path)
    {
        std::string key = Lower(path);
        while (!key.empty() && key.back() == '\\')
            key.pop_back();
        markedAsReparsePoints.insert(key);
        SetFolderEntrySeam(MarkReparsePoints);
    }

    void RunFileSteps(const std::vector<std::string>& files)
    {
        data.plan.Files = files;
        CollectOemPaths(*context);
        PreparePaths(*context);
        RemoveFiles(*context);
    }

    const CItemOutcome* Outcome(const char* kind, const std::string& item) const
    {
        return OutcomeFor(*context, kind, item);
    }

    std::string sys, driver;
};

TEST_F(FileGapsTest, SubFoldersThatAreReparsePointsAreNeverEntered)
{
    const std::string maker = std::string(OEM_ROOT) + "Gaps\\";
    const std::string name = "ORVGAP01.DLL";
    Put(maker + "link\\" + name);
    Put(maker + "link\\deeper\\" + name);
    Put(maker + "plain\\" + name);
    Put(driver + "ORVLINK\\" + name);
    Put(driver + "ORVPLAIN\\" + name);
    OemValue("Gaps", maker);
    MarkAsReparsePoint(maker + "link");
    MarkAsReparsePoint(driver + "ORVLINK");

    RunFileSteps({name});

    // The seam saw the entries of the folders that were listed.
    EXPECT_TRUE(seenBySeam.count(Lower(maker + "link")));
    EXPECT_TRUE(seenBySeam.count(Lower(driver + "ORVLINK")));
    EXPECT_FALSE(FileThere(maker + "plain\\" + name)) << Describe(*context);
    EXPECT_FALSE(FileThere(driver + "ORVPLAIN\\" + name));
    EXPECT_TRUE(FileThere(maker + "link\\" + name));
    EXPECT_TRUE(FileThere(maker + "link\\deeper\\" + name));
    EXPECT_TRUE(FileThere(driver + "ORVLINK\\" + name));
    // Not entered means not removed either: the link stays, its target untouched.
    EXPECT_TRUE(FolderThere(maker + "link"));
    EXPECT_EQ(Outcome("folder", maker + "link"), nullptr) << Describe(*context, "folder");
    EXPECT_FALSE(FolderThere(maker + "plain"));
}

TEST_F(FileGapsTest, AnOemFolderThatIsItselfAReparsePointIsNeitherListedNorSearched)
{
    const std::string linked = std::string(OEM_ROOT) + "Linked\\";
    const std::string file = std::string(OEM_ROOT) + "Filed\\";
    const std::string plain = std::string(OEM_ROOT) + "Plain\\";
    const std::string name = "ORVGAP02.DLL";
    for (const std::string& folder : {linked, file, plain}) {
        Put(folder + name);
        Put(folder + "sub\\" + name);
        Folder(folder + "empty");
    }
    OemValue("Linked", linked);
    OemValue("Filed", file + "setup.ini"); // the folder of a file the value names
    OemValue("Plain", plain);
    MarkAsReparsePoint(linked);
    MarkAsReparsePoint(file);

    RunFileSteps({name});

    for (const std::string& folder : {linked, file}) {
        EXPECT_TRUE(FileThere(folder + name)) << folder << "\n" << Describe(*context);
        EXPECT_TRUE(FileThere(folder + "sub\\" + name)) << folder;
        EXPECT_TRUE(FolderThere(folder + "empty")) << folder;
    }
    const CItemOutcome* refused = Outcome("folder", linked);
    ASSERT_NE(refused, nullptr) << Describe(*context, "folder");
    EXPECT_EQ(refused->result, RESULT_REFUSED);
    EXPECT_EQ(refused->detail, "reparse point");
    refused = Outcome("folder", file + "setup.ini");
    ASSERT_NE(refused, nullptr) << Describe(*context, "folder");
    EXPECT_EQ(refused->result, RESULT_REFUSED);
    EXPECT_EQ(refused->detail, "reparse point");
    // The plain OEM folder beside them is searched and emptied as ever.
    EXPECT_FALSE(FileThere(plain + name));
    EXPECT_FALSE(FileThere(plain + "sub\\" + name));
    EXPECT_FALSE(FolderThere(plain));
    // The folders themselves were never listed: the seam saw none of their entries.
    for (const std::string& folder : {linked, file})
        EXPECT_FALSE(seenBySeam.count(Lower(folder + "sub"))) << folder;
    EXPECT_TRUE(seenBySeam.count(Lower(plain + "sub")));
}

// Deletes the key once the walk over its values has begun: the walk is
// seen to have begun when the first value it read is in the plan.
struct KeyDeleter {
    DWORD delayMs = 0;
    bool deleted = false;

    static DWORD WINAPI Run(void* parameter)
    {
        auto* self = static_cast<KeyDeleter*>(parameter);
        Sleep(self->delayMs);
        self->deleted = RegDeleteKeyA(HKEY_LOCAL_MACHINE, OEM_KEY) == ERROR_SUCCESS;
        return 0;
    }
};

struct Collector {
    CRemovalContext* context = nullptr;
    static DWORD WINAPI Run(void* parameter)
    {
        CollectOemPaths(*static_cast<Collector*>(parameter)->context);
        return 0;
    }
};

TEST_F(FileGapsTest, AKeyDeletedWhileItsOemPathsAreReadEndsTheWalk)
{
    // Enough values that the walk takes a while; the key is deleted during
    // it from a second thread, after a delay tried anew until the deletion
    // falls inside the walk (some values read, not all).
    constexpr int kValues = 4000;
    bool inside = false;
    for (int attempt = 0; attempt < 12 && !inside; ++attempt) {
        OemValue("V0000", "C:\\ORVOEM\\Walk\\F0000\\");
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, OEM_KEY, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        for (int i = 1; i < kValues; ++i) {
            char name[16], folder[64];
            std::snprintf(name, sizeof name, "V%04d", i);
            std::snprintf(folder, sizeof folder, "C:\\ORVOEM\\Walk\\F%04d\\", i);
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                           static_cast<DWORD>(std::strlen(folder) + 1));
        }
        RegCloseKey(key);

        NewContext();
        data.plan.OEMPaths.clear();
        Collector collector{context.get()};
        KeyDeleter deleter{static_cast<DWORD>(attempt * 3)};
        HANDLE walk = CreateThread(nullptr, 0, Collector::Run, &collector, 0, nullptr);
        HANDLE removal = CreateThread(nullptr, 0, KeyDeleter::Run, &deleter, 0, nullptr);
        ASSERT_TRUE(walk && removal);
        WaitForSingleObject(removal, 30000);
        CloseHandle(removal);
        // A walk that goes on after the key is gone runs through every index.
        const DWORD waited = WaitForSingleObject(walk, 30000);
        if (waited != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the walk did not end within 30 s of the key's deletion";
            TerminateThread(walk, 1);
            CloseHandle(walk);
            return;
        }
        CloseHandle(walk);
        ASSERT_TRUE(deleter.deleted);
        const std::size_t read = data.plan.OEMPaths.size();
        inside = read > 0 && read < static_cast<std::size_t>(kValues);
        if (inside) {
            const CItemOutcome* failed = Outcome("folder", std::string("HKLM\\") + OEM_KEY);
            ASSERT_NE(failed, nullptr) << Describe(*context);
            EXPECT_EQ(failed->result, RESULT_FAILED);
            EXPECT_NE(failed->error, 0u);
            std::printf("deleted after %lu ms: %u of %d values read, then error %lu\n", deleter.delayMs,
                        static_cast<unsigned>(read), kValues, failed->error);
        } else {
            // Read before or after the walk: the whole key or nothing, and no failure.
            EXPECT_TRUE(read == 0 || read == static_cast<std::size_t>(kValues)) << read;
        }
    }
    EXPECT_TRUE(inside) << "the deletion never fell inside the walk";
}

// A name in code page 932 bytes.
std::string FullWidth(const char* ascii, bool upper)
{
    std::string out;
    for (const char* p = ascii; *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z') {
            out += '\x82';
            out += static_cast<char>((upper ? 0x60 : 0x81) + (c - 'A'));
        } else {
            out += c;
        }
    }
    return out;
}

TEST_F(FileGapsTest, NamesTheFileSystemMatchesBeyondTheFoldAreDeletedNotRecordedAbsent)
{
    const std::string maker = std::string(OEM_ROOT) + "Names\\";
    OemValue("Names", maker);
    const std::vector<std::string> folders = {sys, driver + "ORVNAMES\\", maker + "sub\\"};
    // Full-width letters, listed in upper case, named in lower case.
    const std::string wideListed = FullWidth("ORVGAPW", true) + ".DLL";
    const std::string wideNamed = FullWidth("ORVGAPW", false) + ".dll";
    // A long name reached by its 8.3 short name.
    const std::string longName = "ORVGAP Long Name Of A Driver File.dll";
    // Names with trailing dots and blanks.
    const std::string dotted = "ORVGAPT.DLL";
    const std::string blanked = "ORVGAPU.DLL";
    // A katakana name: its trail byte folds from 0x41 to 0x61 under the A to
    // Z fold, which makes it another character: that file is no match.
    const std::string katakana = "\x83\x41.dll";
    const std::string otherKatakana = "\x83\x61.dll";
    std::vector<std::string> shortNames;
    for (const std::string& folder : folders) {
        Put(folder + wideListed);
        Put(folder + longName);
        Put(folder + dotted);
        Put(folder + blanked);
        Put(folder + katakana);
        char shortPath[MAX_PATH] = {};
        ASSERT_GT(GetShortPathNameA((folder + longName).c_str(), shortPath, sizeof shortPath), 0u);
        const std::string shortName = std::string(shortPath).substr(std::string(shortPath).find_last_of('\\') + 1);
        ASSERT_NE(Lower(shortName), Lower(longName)) << "no short name";
        shortNames.push_back(shortName);
    }
    ASSERT_TRUE(world.SetReadOnly(sys + wideListed)) << Error();

    std::vector<std::string> files = {wideNamed, dotted + ".", blanked + " . ", otherKatakana, "ORVGAPNO.DLL"};
    files.insert(files.end(), shortNames.begin(), shortNames.end());
    RunFileSteps(files);

    for (const std::string& folder : folders) {
        for (const std::string& gone : {wideListed, longName, dotted, blanked})
            EXPECT_FALSE(FileThere(folder + gone)) << folder + gone << "\n" << Describe(*context, "file");
        EXPECT_TRUE(FileThere(folder + katakana)) << folder;
    }
    // In the system directory the listing answers for every name: what the
    // file system finds is removed, only what it does not find is absent.
    for (const std::string& gone : {wideListed, longName, dotted, blanked}) {
        const CItemOutcome* outcome = Outcome("file", sys + gone);
        ASSERT_NE(outcome, nullptr) << sys + gone << "\n" << Describe(*context, "file");
        EXPECT_EQ(outcome->result, RESULT_REMOVED) << sys + gone;
    }
    for (const std::string& named : {wideNamed, shortNames[0], dotted + ".", blanked + " . "}) {
        const CItemOutcome* outcome = Outcome("file", sys + named);
        EXPECT_TRUE(outcome == nullptr || outcome->result != RESULT_ABSENT) << sys + named;
    }
    for (const std::string& absent : {otherKatakana, std::string("ORVGAPNO.DLL")}) {
        const CItemOutcome* outcome = Outcome("file", sys + absent);
        ASSERT_NE(outcome, nullptr) << sys + absent << "\n" << Describe(*context, "file");
        EXPECT_EQ(outcome->result, RESULT_ABSENT);
    }
    EXPECT_EQ(data.restartNeeded, 0);
}

TEST_F(FileGapsTest, PlainNamesStillCostNoCallBeyondTheOneListing)
{
    // ASCII names are answered from the listing alone: as many listings
    // for forty names with trailing dots and short-name forms as for one.
    const std::string maker = std::string(OEM_ROOT) + "Cost\\";
    for (int i = 0; i < 5; ++i)
        Put(maker + "d" + std::to_string(i) + "\\ORVGAPC" + std::to_string(i) + ".DLL");
    OemValue("Cost", maker);
    unsigned long listings[2] = {};
    for (int run = 0; run < 2; ++run) {
        NewContext();
        data.plan.OEMPaths.clear();
        std::vector<std::string> files = {"ORVGAPC0.DLL"};
        for (int i = 1; run == 1 && i < 40; ++i)
            files.push_back("ORVGAPX" + std::to_string(i) + (i % 2 ? ".DLL." : ".DLL"));
        const unsigned long before = FolderListingsMade();
        RunFileSteps(files);
        listings[run] = FolderListingsMade() - before;
        if (run == 0)
            Put(maker + "d0\\ORVGAPC0.DLL");
    }
    EXPECT_EQ(listings[1], listings[0]);
}

} // namespace
