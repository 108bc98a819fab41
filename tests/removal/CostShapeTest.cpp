// The steps whose cost was made to follow their platform calls give the
// results they gave before: the files step in the system folders (answered
// from one listing per folder), the driver candidates (names looked up in
// sets), the candidate set (lists sorted once) and profile subtraction. The
// file and driver cases run against Wine's real file system and spooler;
// the plan cases compare with the profile-by-profile merge they replace.
#include "FilesTestSupport.h"

#include "removal/DriverRemoval.h"
#include "removal/FileRemoval.h"
#include "removal/IniEntryRemoval.h"
#include "scripts/RemovalPlan.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <string>
#include <vector>

using namespace filestest;
using testworld::Place;

namespace {

class SystemFolderTest : public RemovalFixture {
protected:
    void RunFiles(const std::vector<std::string>& files)
    {
        data.plan.Files = files;
        CollectOemPaths(*context);
        PreparePaths(*context);
        RemoveFiles(*context);
    }
};

// Each case: what lies in the system folder under the name, and the outcome
// the deletion of that path records.
struct SystemCase {
    const char* name;
    const char* what; // "file", "read-only", "folder", "none"
    int result;
    DWORD error;
};

TEST_F(SystemFolderTest, EachNameGetsTheOutcomeOfItsOwnDeletion)
{
    const std::string sys = testworld::TestWorld::PlacePath(Place::SystemDir);
    ASSERT_FALSE(sys.empty());
    const SystemCase cases[] = {
        {"ORVCST01.DLL", "file", RESULT_REMOVED, 0},
        {"ORVCST02.DLL", "read-only", RESULT_REMOVED, 0},
        {"ORVCST03.DLL", "folder", RESULT_FAILED, ERROR_ACCESS_DENIED},
        {"ORVCST04.DLL", "none", RESULT_ABSENT, 0},
        // Another letter case than the file on disk: the same file.
        {"orvcst05.dll", "file", RESULT_REMOVED, 0},
    };
    std::vector<std::string> files;
    for (const SystemCase& c : cases) {
        const std::string onDisk = sys + (std::string(c.name) == "orvcst05.dll" ? "ORVCST05.DLL" : c.name);
        const std::string what = c.what;
        if (what == "file" || what == "read-only") {
            ASSERT_TRUE(world.PutFile(onDisk, "x")) << Error();
        }
        if (what == "read-only") {
            ASSERT_TRUE(world.SetReadOnly(onDisk)) << Error();
        }
        if (what == "folder") {
            ASSERT_TRUE(world.MakeDirectory(onDisk)) << Error();
        }
        files.push_back(c.name);
    }
    RunFiles(files);

    for (const SystemCase& c : cases) {
        const std::string path = sys + c.name;
        const CItemOutcome* outcome = OutcomeFor(*context, "file", path);
        ASSERT_NE(outcome, nullptr) << path << "\n" << Describe(*context, "file");
        EXPECT_EQ(outcome->result, c.result) << path;
        EXPECT_EQ(outcome->error, c.error) << path;
    }
    EXPECT_FALSE(FileThere(sys + "ORVCST01.DLL"));
    EXPECT_FALSE(FileThere(sys + "ORVCST02.DLL"));
    EXPECT_FALSE(FileThere(sys + "ORVCST05.DLL"));
    EXPECT_TRUE(FolderThere(sys + "ORVCST03.DLL"));
}

TEST_F(SystemFolderTest, ReadOnlyCopyInTheDriverFolderGoesWithoutADeferral)
{
    const std::string driver = testworld::TestWorld::DriverDirectory();
    ASSERT_FALSE(driver.empty());
    const std::string path = driver + "ORVCST10.DLL";
    ASSERT_TRUE(world.PutFile(path, "x")) << Error();
    ASSERT_TRUE(world.SetReadOnly(path)) << Error();
    RunFiles({"ORVCST10.DLL"});
    EXPECT_FALSE(FileThere(path));
    const CItemOutcome* outcome = OutcomeFor(*context, "file", path);
    ASSERT_NE(outcome, nullptr) << Describe(*context, "file");
    EXPECT_EQ(outcome->result, RESULT_REMOVED);
    EXPECT_EQ(data.restartNeeded, 0);
}

// --- drivers: a driver shared with a kept printer stays, whatever the case
// of its name in the printer records.
class DriverCandidateTest : public RemovalFixture {};

TEST_F(DriverCandidateTest, OnlyDriversNoKeptPrinterUsesGo)
{
    const char* const kShared = "ORVCST Shared Driver";
    const char* const kAlone = "ORVCST Lone Driver";
    for (const char* name : {kShared, kAlone}) {
        testworld::DriverSpec driver;
        driver.name = name;
        driver.dataFile = std::string(name == kShared ? "ORVCSTS" : "ORVCSTL") + ".PPD";
        // File names of this test's own: the spooler may keep a driver's
        // DLLs mapped until the prefix restarts, and a later test program
        // must not find its own driver files already there.
        driver.driverFile = std::string(name == kShared ? "ORVCSTSD" : "ORVCSTLD") + ".DLL";
        driver.configFile = std::string(name == kShared ? "ORVCSTSC" : "ORVCSTLC") + ".DLL";
        ASSERT_TRUE(world.InstallDriver(driver)) << Error();
    }
    const struct {
        const char* printer;
        const char* driver;
        int notSelected;
    } printers[] = {
        {"Gone 1", kShared, 0},
        {"Kept 1", "orvcst shared DRIVER", 1},
        {"Gone 2", kAlone, 0},
        {"Gone 3", "ORVCST LONE DRIVER", 0},
    };
    for (const auto& p : printers) {
        CActivePrinter record;
        record.printerName = p.printer;
        record.driverName = p.driver;
        record.notSelected = p.notSelected;
        record.isListed = 1;
        data.printers.push_back(record);
    }
    RemoveDrivers(*context, nullptr);

    const std::string own = std::string(EnvironmentKeyName(nullptr)) + "\\";
    bool loneRemoved = false;
    for (const CItemOutcome& o : context->OutcomesOf("driver")) {
        EXPECT_FALSE(o.item.find(kShared) != std::string::npos && o.result == RESULT_REMOVED)
            << "the kept printer's driver went";
        loneRemoved = loneRemoved || (o.item.find(kAlone) != std::string::npos && o.result == RESULT_REMOVED);
    }
    EXPECT_TRUE(loneRemoved) << Describe(*context, "driver");

    DWORD needed = 0, returned = 0;
    EnumPrinterDriversA(nullptr, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed ? needed : 1);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 2, buffer.data(), needed, &needed, &returned));
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
    bool sharedThere = false, aloneThere = false;
    for (DWORD i = 0; i < returned; ++i) {
        sharedThere = sharedThere || std::string(drivers[i].pName) == kShared;
        aloneThere = aloneThere || std::string(drivers[i].pName) == kAlone;
    }
    EXPECT_TRUE(sharedThere);
    EXPECT_FALSE(aloneThere);
}

// --- the plan: the candidate set and subtraction against the merge by pairs.

CUninstallProfile Profile(const char* name, std::vector<std::string> files,
                          std::vector<std::string> keys, int isIgnore = 0)
{
    CUninstallProfile p;
    p.name = name;
    p.isIgnore = isIgnore;
    p.Files = std::move(files);
    p.RegistryKeys = std::move(keys);
    SortUnique(p.Files);
    SortUnique(p.RegistryKeys);
    return p;
}

TEST(CandidateSetTest, SameListsAsMergingProfileByProfile)
{
    CUninstallData data;
    data.profiles = {
        Profile("A", {"ORV1.DLL", "orv2.dll", "Orv3.dll"}, {"HKLM,\"X\",\"\",0"}),
        Profile("B", {"orv1.dll", "ORV2.DLL", "ORV4.DLL"}, {"hklm,\"x\",\"\",0", "HKLM,\"Y\",\"\",1"}),
        Profile("C", {"ORV9.DLL"}, {"HKLM,\"Z\",\"\",0"}, 1), // ignore: never a candidate
        Profile("D", {"orv4.DLL", "ORV5.DLL", "ORV1.dll"}, {}),
        Profile(VEILOR_PROFILE_NAME, {"VEILOR32.EXE", "ORV5.DLL"}, {}),
    };
    CUninstallProfile reference;
    for (const CUninstallProfile& p : data.profiles)
        if (!p.isIgnore)
            MergeProfile(reference, p);
    CUninstallProfile veilor = data.profiles.back();
    SubtractProfile(reference, veilor);

    ASSERT_EQ(BuildCandidates(data, false), 1);
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
        EXPECT_EQ(data.candidates.List(i), reference.List(i)) << CUninstallProfile::ListName(i);
    EXPECT_EQ(data.candidates.Files, (TextList{"ORV1.DLL", "orv2.dll", "Orv3.dll", "ORV4.DLL"}));
}

TEST(SubtractProfileTest, TextsGoWhateverTheirCase)
{
    const struct {
        TextList list, away, left;
    } cases[] = {
        {{"A.DLL", "b.dll", "C.DLL"}, {"a.dll"}, {"b.dll", "C.DLL"}},
        {{"A.DLL", "b.dll"}, {"B.DLL", "A.dll"}, {}},
        {{"A.DLL", "b.dll"}, {"X.DLL"}, {"A.DLL", "b.dll"}},
        {{"A.DLL", "a.dll", "B"}, {"A.Dll"}, {"B"}},
        // Folding is byte by byte, as EqualNoCase compares: a trail byte in
        // A to Z folds too.
        {{"\x83\x41.DLL", "\x83\x61.DLL", "\x83\x42.DLL"}, {"\x83\x41.dll"}, {"\x83\x42.DLL"}},
    };
    for (const auto& c : cases) {
        CUninstallProfile target, other;
        target.Files = c.list;
        other.Files = c.away;
        SubtractProfile(target, other);
        EXPECT_EQ(target.Files, c.left);
    }
}

} // namespace

// --- INI entries: the entries of one file edited in one pass leave the
// file and the outcomes that one rewrite per entry leaves.
class IniBatchTest : public RemovalFixture {};

std::string FileText(const std::string& path)
{
    return ReadText(path);
}

TEST_F(IniBatchTest, OnePassGivesTheFileAndOutcomesOfOneRewritePerEntry)
{
    const std::string windows = testworld::TestWorld::PlacePath(Place::WindowsDir);
    ASSERT_FALSE(windows.empty());
    const std::string text =
        "[A]\r\nK1=1\r\nK2=2\r\n K1 = again\r\n;K3=comment\r\nK3=3\r\n[B]\r\nK1=b\r\nK2=b\r\n"
        "[A]\r\nK4=second A\r\n[C]\r\nLast=x";
    const std::string batched = windows + "ORVCSTB.INI";
    const std::string reference = windows + "ORVCSTR.INI";
    const std::string other = windows + "ORVCSTO.INI";
    ASSERT_TRUE(world.PutFile(batched, text) && world.PutFile(reference, text) &&
                world.PutFile(other, "[A]\r\nK1=o\r\n"))
        << Error();
    // Entries of two files interleaved, the same key twice, a key of a
    // second section of the same name, absent keys and sections, refusals.
    const std::vector<std::string> keys = {
        "A,K1", "B,K2", "A,K1", "A,K1", "A,K3", "A,K4", "C,Last", "B,Missing", "Nowhere,K1", "b,k1",
    };
    TextList entries;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        entries.push_back("orvcstb.ini," + keys[n]);
        if (n == 3)
            entries.push_back("ORVCSTO.INI,A,K1");
        if (n == 5)
            entries.push_back("ORVCSTB.INI,,K1");
    }
    entries.push_back("NOSUCH.INI,A,K1");
    data.plan.DeleteIni = entries;
    RemoveIniEntries(*context);

    std::vector<int> expected;
    for (const std::string& entry : entries) {
        if (entry.rfind("ORVCSTB.INI,,", 0) == 0) {
            expected.push_back(RESULT_REFUSED);
            continue;
        }
        if (entry.rfind("NOSUCH.INI", 0) == 0) {
            expected.push_back(RESULT_ABSENT);
            continue;
        }
        const bool isOther = entry.rfind("ORVCSTO.INI", 0) == 0;
        const std::string rest = entry.substr(entry.find(',') + 1);
        const std::string section = rest.substr(0, rest.find(','));
        const std::string key = rest.substr(rest.find(',') + 1);
        const std::string& path = isOther ? other : reference;
        if (isOther) {
            expected.push_back(RESULT_REMOVED);
            continue;
        }
        expected.push_back(RemoveIniEntryLine(path.c_str(), section.c_str(), key.c_str()) ? RESULT_REMOVED
                                                                                          : RESULT_ABSENT);
    }
    EXPECT_EQ(FileText(batched), FileText(reference));
    EXPECT_EQ(FileText(other), "[A]\r\n");
    const std::vector<CItemOutcome> outcomes = context->OutcomesOf("ini");
    ASSERT_EQ(outcomes.size(), entries.size()) << Describe(*context, "ini");
    for (std::size_t n = 0; n < entries.size(); ++n) {
        EXPECT_EQ(outcomes[n].item, entries[n]);
        EXPECT_EQ(outcomes[n].result, expected[n]) << entries[n];
    }
    EXPECT_NE(FileText(batched), text) << "nothing was removed";
}
