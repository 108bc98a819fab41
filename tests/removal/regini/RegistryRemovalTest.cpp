// Registry keys in-process against Wine's real registry: values,
// keys and key trees as the entries say, the processing order, the entries
// that are skipped or refused, and the take-over of keys whose access list
// refuses them. Keys live below HKLM\SOFTWARE\ORVANTA-TEST-REGINI (and two
// test keys directly below HKEY_CURRENT_USER); the test world creates and
// removes them.
#include "removal/RegistryRemoval.h"
#include "removal/RemovalSteps.h"

#include "ReginiSupport.h"
#include "StepSlices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace regini;
using testworld::TestWorld;

namespace {

const std::string T = TEST_KEY;

class RegistryRemoval : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.Remove(); // what an interrupted run left behind
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T));
    }
    void TearDown() override
    {
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T));
    }
    TestWorld world{"regini-registry"};
};

TEST_F(RegistryRemoval, ValuesKeysAndTreesAsTheEntriesSay)
{
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Gone", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Stays", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Tree\\A\\B", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Tree\\C", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Tree", "V", "1"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Leaf"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Parent\\Child"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Untouched"));

    CPass pass;
    const std::string value = "HKLM,\"" + T + "\\ValueKey\",\"Gone\",0";
    const std::string tree = "HKLM,\"" + T + "\\Tree\",\"\",1";
    const std::string leaf = "HKLM," + T + "\\Leaf,,0";
    const std::string leafAgain = "hklm,\"" + T + "\\LEAF\",\"\",0";
    // The parent is listed first and unquoted; its sub key is quoted.
    const std::string parent = "HKLM," + T + "\\Parent,,0";
    const std::string child = "HKLM,\"" + T + "\\Parent\\Child\",\"\",0";
    const std::string fullRoot = "HKEY_LOCAL_MACHINE,\"" + T + "\\Untouched\",\"\",1";
    const std::string noCommas = "HKLM \"" + T + "\\Untouched\"";
    const std::string absent = "HKLM,\"" + T + "\\NotThere\",\"\",0";
    pass.data.plan.RegistryKeys = {parent, value, tree, leaf, fullRoot, noCommas, leafAgain, child, absent};
    RemoveRegistryEntries(pass.context);

    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Gone"));
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Stays"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Tree"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Leaf"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Parent\\Child"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Parent"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Untouched"));

    EXPECT_EQ(pass.Only("registry", value).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", tree).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", parent).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", child).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", absent).result, RESULT_ABSENT);
    EXPECT_EQ(pass.Only("registry", fullRoot).detail, "unknown base key");
    EXPECT_EQ(pass.Only("registry", noCommas).detail, "too few fields");
    // Two entries that differ only in case are processed once, in the form
    // that sorts first.
    EXPECT_EQ(pass.Only("registry", leaf).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Outcomes("registry").size(), 9u); // ProgramGroups and eight entries

    // The ProgramGroups key is tried first, whatever the list holds.
    ASSERT_FALSE(pass.Outcomes("registry").empty());
    EXPECT_EQ(pass.Outcomes("registry").front().item,
              std::string("HKLM\\") + PROGRAM_GROUPS_KEY);
    // The list is left in processing order: the sub key before its parent.
    const TextList& ordered = pass.data.plan.RegistryKeys;
    EXPECT_LT(std::find(ordered.begin(), ordered.end(), child) - ordered.begin(),
              std::find(ordered.begin(), ordered.end(), parent) - ordered.begin());
}

TEST_F(RegistryRemoval, ProgramGroupsKeyIsDeleted)
{
    const std::string groups = PROGRAM_GROUPS_KEY;
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, groups, "Group", "ORVANTA"));
    CPass pass;
    RemoveRegistryEntries(pass.context);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, groups));
    EXPECT_EQ(pass.Only("registry", "HKLM\\" + groups).result, RESULT_REMOVED);
}

// A key that still has sub keys is never deleted by an entry that asks for
// the key alone (on NT the deletion answers 5 and used to end in a tree
// deletion).
TEST_F(RegistryRemoval, KeyAloneWithSubKeysStays)
{
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Family\\Member", "V", "1"));
    CPass pass;
    const std::string entry = "HKLM,\"" + T + "\\Family\",\"\",0";
    pass.data.plan.RegistryKeys = {entry};
    RemoveRegistryEntries(pass.context);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Family"));
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\Family\\Member", "V"));
    CItemOutcome outcome = pass.Only("registry", entry);
    EXPECT_EQ(outcome.result, RESULT_REFUSED);
    EXPECT_EQ(outcome.detail, "has sub keys");
}

// Nothing is left of a sub key made of quotes, blanks and backslashes: the
// entry is skipped before any deletion (a tree deletion of an empty sub key
// would take everything below the root).
TEST_F(RegistryRemoval, EmptySubKeyIsSkipped)
{
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Canary", "V", "1"));
    CPass pass;
    const TextList entries = {"HKCU,\"\\\",\"\",1", "HKCU,\" \",\"\",1", "HKCR,\"\",\"\",1",
                              "HKLM, \" \\\\ \" ,\"\",0", "HKU,,\"Value\",0"};
    pass.data.plan.RegistryKeys = entries;
    RemoveRegistryEntries(pass.context);
    for (const std::string& entry : entries) {
        CItemOutcome outcome = pass.Only("registry", entry);
        EXPECT_EQ(outcome.result, RESULT_REFUSED) << entry;
        EXPECT_EQ(outcome.detail, "sub key empty") << entry;
    }
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\Canary", "V"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));

    // Components that are empty, "." or ".." name no key of ours.
    CPass second;
    const TextList odd = {"HKLM,\"" + T + "\\..\\Canary\",\"\",1", "HKLM,\"" + T + "\\\\Canary\",\"V\",0",
                          "HKLM,\"" + T + "\\.\",\"\",0"};
    second.data.plan.RegistryKeys = odd;
    RemoveRegistryEntries(second.context);
    for (const std::string& entry : odd)
        EXPECT_EQ(second.Only("registry", entry).detail, "sub key not confined") << entry;
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\Canary", "V"));
}

// A key directly below HKLM, HKCU or HKU is never deleted with its tree nor
// taken over; one level further down is.
TEST_F(RegistryRemoval, KeyDirectlyBelowARootIsNeverTakenWhole)
{
    const std::string top = "ORVANTA-TEST-REGINI-TOP";
    const std::string lockedTop = "ORVANTA-TEST-REGINI-LOCKEDTOP";
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, top + "\\Inner", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, top + "\\Other", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, lockedTop + "\\Inner", "V", "1"));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_CURRENT_USER, lockedTop));
    const std::string lockedDacl = TestWorld::RegistryKeyDacl(HKEY_CURRENT_USER, lockedTop);

    CPass pass;
    const std::string whole = "HKCU,\"" + top + "\",\"\",1";
    const std::string wholeSlashes = "HKCU,\"\\" + top + "\\\",\"\",1";
    const std::string inner = "HKCU,\"" + top + "\\Inner\",\"\",1";
    const std::string takeOver = "HKCU,\"" + lockedTop + "\",\"\",0";
    pass.data.plan.RegistryKeys = {whole, wholeSlashes, inner, takeOver};
    RemoveRegistryEntries(pass.context);

    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, top + "\\Other"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, top + "\\Inner"));
    EXPECT_EQ(pass.Only("registry", whole).detail, "directly below the root");
    EXPECT_EQ(pass.Only("registry", inner).result, RESULT_REMOVED);
    // The locked key answers 5 (it has a sub key) and is not taken over.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, lockedTop + "\\Inner"));
    EXPECT_EQ(TestWorld::RegistryKeyDacl(HKEY_CURRENT_USER, lockedTop), lockedDacl);
    CItemOutcome refused = pass.Only("registry", takeOver);
    EXPECT_EQ(refused.result, RESULT_REFUSED);
    EXPECT_EQ(refused.detail, "directly below the root");

    // The operations themselves refuse too.
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, top.c_str()), 0);
    EXPECT_EQ(OpenKeyForDeletion(HKEY_CURRENT_USER, lockedTop.c_str()), 0);
    EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, ""), 0);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, top + "\\Other"));
    EXPECT_EQ(TestWorld::RegistryKeyDacl(HKEY_CURRENT_USER, lockedTop), lockedDacl);
}

// Wine 8 enforces an empty access list on opening (KEY_ALL_ACCESS answers 5)
// but not on deletion; the owner still opens the key with WRITE_DAC.
TEST_F(RegistryRemoval, TakeOverGivesAdministratorsAccessAndCanGiveItBack)
{
    const std::string key = T + "\\Locked";
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, key));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, key));
    const std::string lockedDacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key);
    ASSERT_EQ(lockedDacl, "D:");
    ASSERT_EQ(OpenAllAccess(HKEY_LOCAL_MACHINE, key), ERROR_ACCESS_DENIED);

    CSavedKeySecurity saved;
    ASSERT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, key.c_str(), &saved), 1);
    EXPECT_TRUE(saved.IsSaved());
    EXPECT_EQ(OpenAllAccess(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    const std::string takenOver = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key);
    // Wine keeps the entry as written: "D:(A;;GA;;;BA)".
    EXPECT_NE(takenOver.find(";;;BA)"), std::string::npos) << takenOver;
    EXPECT_EQ(takenOver.find(")("), std::string::npos) << "one entry only: " << takenOver;

    EXPECT_TRUE(saved.Restore());
    EXPECT_EQ(TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key), lockedDacl);
    EXPECT_EQ(OpenAllAccess(HKEY_LOCAL_MACHINE, key), ERROR_ACCESS_DENIED);

    EXPECT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, (T + "\\NotThere").c_str()), 0);
}

// A locked key with a sub key refuses deletion (5); the take-over makes it
// readable, shows the sub key, and the key keeps its own access list.
TEST_F(RegistryRemoval, TakenOverKeyThatStaysGetsItsAccessListBack)
{
    const std::string key = T + "\\LockedFamily";
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, key + "\\Member", "V", "1"));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, key));
    const std::string lockedDacl = TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key);

    CPass pass;
    const std::string entry = "HKLM,\"" + key + "\",\"\",0";
    pass.data.plan.RegistryKeys = {entry};
    RemoveRegistryEntries(pass.context);

    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key + "\\Member"));
    EXPECT_EQ(TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key), lockedDacl);
    EXPECT_EQ(OpenAllAccess(HKEY_LOCAL_MACHINE, key), ERROR_ACCESS_DENIED);
    CItemOutcome outcome = pass.Only("registry", entry);
    EXPECT_EQ(outcome.result, RESULT_REFUSED);
    EXPECT_EQ(outcome.detail, "has sub keys");
}

TEST_F(RegistryRemoval, DeleteKeyTreeAnswers)
{
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Whole\\A\\B\\C", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Whole\\D", "V", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Whole\\E", "V", "1"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Sibling"));
    EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, (T + "\\Whole").c_str()), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Whole"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Sibling"));
    EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, (T + "\\Whole").c_str()), 0);
}

// Wine deletes a key without sub keys whatever its access list says, so a key
// that refuses deletion until it is taken over comes from the test-only
// SPOOLOPS.dll beside the probe (regfault): its RegDeleteKeyA answers 5 for a
// key named "...REFUSES-DELETE" until the key carries the take-over list.
TEST_F(RegistryRemoval, KeyThatRefusesDeletionIsTakenOverAndDeleted)
{
    const std::string tree = T + "\\FaultTree";
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, tree + "\\Keep-REFUSES-DELETE"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, tree + "\\Next"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Alone-REFUSES-DELETE"));

    // The fault is there: the plain deletion is refused.
    testworld::RunResult check =
        RunProbe({"registry", "HKLM,\"" + T + "\\Alone-REFUSES-DELETE\",\"\",0"}, true);
    ASSERT_EQ(check.exitCode, 0u) << check.output;

    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Alone-REFUSES-DELETE")) << check.output;
    bool takenOver = false;
    for (const ProbeOutcome& o : ProbeOutcomes(check.output))
        if (o.item.find("Alone-REFUSES-DELETE") != std::string::npos)
            takenOver = o.result == "removed" && o.detail == "taken over";
    EXPECT_TRUE(takenOver) << check.output;

    // In a tree: the retry after the take-over deletes the key, the tree
    // deletion says so, and the sibling after it is not passed over.
    testworld::RunResult run = RunProbe({"deletetree", "HKLM", tree}, true);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("DeleteKeyTree=1"), std::string::npos) << run.output;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, tree + "\\Next"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, tree));
}

// Without the test-only library the same key is deleted at once (Wine does not
// refuse), which shows the refusal above comes from the fault alone.
TEST_F(RegistryRemoval, FaultLibraryIsWhatRefuses)
{
    const std::string key = T + "\\Plain-REFUSES-DELETE";
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, key));
    testworld::RunResult run = RunProbe({"registry", "HKLM,\"" + key + "\",\"\",0"});
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key));
    bool plain = false;
    for (const ProbeOutcome& o : ProbeOutcomes(run.output))
        if (o.item.find("Plain-REFUSES-DELETE") != std::string::npos)
            plain = o.result == "removed" && o.detail.empty();
    EXPECT_TRUE(plain) << run.output;
}

} // namespace

// The removal view takes the registry step in slices that end when their time
// is up: with a time long past, each slice removes one entry, and the slices
// together do what the whole step does, in its order.
TEST_F(RegistryRemoval, InSlicesEachSliceTakesOneEntryAndAllGiveTheWholeResult)
{
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Gone", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Stays", "1"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, T + "\\Tree\\A\\B", "V", "1"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T + "\\Parent\\Child"));

    CPass pass;
    const std::string value = "HKLM,\"" + T + "\\ValueKey\",\"Gone\",0";
    const std::string tree = "HKLM,\"" + T + "\\Tree\",\"\",1";
    const std::string parent = "HKLM," + T + "\\Parent,,0";
    const std::string child = "HKLM,\"" + T + "\\Parent\\Child\",\"\",0";
    const std::string absent = "HKLM,\"" + T + "\\NotThere\",\"\",0";
    pass.data.plan.RegistryKeys = {parent, value, tree, child, absent};
    // The step's place in its list is the entries it took; once it is done
    // it took them all.
    const int slices = testworld::SlicesTakingOneItem(pass.context, 15, [&pass](bool done) {
        return done ? pass.data.plan.RegistryKeys.size() : pass.context.sliceNext;
    });
    EXPECT_EQ(slices, 5) << "one entry a slice";
    EXPECT_EQ(pass.context.sliceStep, -1) << "the step is done";

    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Gone"));
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, T + "\\ValueKey", "Stays"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Tree"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T + "\\Parent"));
    EXPECT_EQ(pass.Only("registry", value).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", tree).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", parent).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", child).result, RESULT_REMOVED);
    EXPECT_EQ(pass.Only("registry", absent).result, RESULT_ABSENT);
    // The ProgramGroups key first, then the entries in processing order.
    const std::vector<CItemOutcome> outcomes = pass.Outcomes("registry");
    ASSERT_EQ(outcomes.size(), 6u);
    EXPECT_EQ(outcomes.front().item, std::string("HKLM\\") + PROGRAM_GROUPS_KEY);
    const TextList& ordered = pass.data.plan.RegistryKeys;
    EXPECT_LT(std::find(ordered.begin(), ordered.end(), child) - ordered.begin(),
              std::find(ordered.begin(), ordered.end(), parent) - ordered.begin());

    // Without a limit the step is one slice.
    EXPECT_TRUE(RunStepSlice(pass.context, STEP_REGISTRY, 0));
}

// On NT a single key's deletion is tried before its sub keys are looked
// for (the deletion refuses a key that has them); Windows 9x looks first.
// The same entries on the same keys record the same outcomes, in the same
// order, and leave the same keys either way: a key with sub keys, one
// without, one with only values, an absent one, a value, a tree, a key
// whose sub key goes first in the same pass.
TEST_F(RegistryRemoval, DeletionFirstOnNtRecordsWhatTheSubKeyTestFirstRecords)
{
    const char* const families[2] = {"Win98", "XP"};
    std::vector<std::string> outcomes[2];
    bool left[2][6] = {};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(families[run]);
        const std::string base = T + "\\" + families[run];
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, base + "\\WithSub\\Sub"));
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, base + "\\Empty"));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, base + "\\Values", "V", "1"));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, base + "\\ValueKey", "Gone", "1"));
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, base + "\\Tree\\A\\B", "V", "1"));
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, base + "\\Parent\\Child"));
        CPass pass(run == 0 ? OS_WIN98 : OS_WINXP);
        ASSERT_EQ(pass.context.platform.IsNT(), run == 1);
        const std::string k = "HKLM,\"" + base;
        pass.data.plan.RegistryKeys = {k + "\\WithSub\",\"\",0", k + "\\Empty\",\"\",0",
                                       k + "\\Values\",\"\",0",  k + "\\NotThere\",\"\",0",
                                       k + "\\ValueKey\",\"Gone\",0", k + "\\Tree\",\"\",1",
                                       k + "\\Parent\",\"\",0",  k + "\\Parent\\Child\",\"\",0"};
        RemoveRegistryEntries(pass.context);
        for (const CItemOutcome& o : pass.Outcomes("registry")) {
            std::string item = o.item;
            const std::size_t at = item.find(families[run]);
            if (at != std::string::npos)
                item.replace(at, std::strlen(families[run]), "F");
            outcomes[run].push_back(item + " " + RemovalResultName(o.result) + " " + o.detail + " " +
                                    std::to_string(o.error));
        }
        const char* const keys[6] = {"\\WithSub\\Sub", "\\WithSub", "\\Empty", "\\Values", "\\Tree", "\\Parent"};
        for (int n = 0; n < 6; ++n)
            left[run][n] = KeyExists(HKEY_LOCAL_MACHINE, base + keys[n]);
    }
    ASSERT_EQ(outcomes[0].size(), 9u); // ProgramGroups and the entries
    EXPECT_EQ(outcomes[1], outcomes[0]);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(left[1][n], left[0][n]) << n;
    EXPECT_TRUE(left[1][1]) << "a key with sub keys stays";
    EXPECT_FALSE(left[1][2]) << "an empty key goes";
    bool refused = false;
    for (const std::string& line : outcomes[1])
        refused = refused || line.find("WithSub\",\"\",0 refused has sub keys") != std::string::npos;
    EXPECT_TRUE(refused);
}
