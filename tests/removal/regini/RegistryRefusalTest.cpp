// A key that still refuses deletion after the take-over gets its old access
// list back, in the single-key path and in the key-tree path. Wine deletes
// any key without sub keys, so the refusal comes from the test-only
// SPOOLOPS.dll beside the probe (regfault): its RegDeleteKeyA refuses a key
// named "...ALWAYS-REFUSES" whatever its access list says.
#include "ReginiSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace regini;
using testworld::TestWorld;

namespace {

const std::string T = TEST_KEY;

class RegistryRefusal : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.Remove();
        ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, T));
    }
    void TearDown() override
    {
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, T));
    }
    static std::string Dacl(const std::string& key) { return TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, key); }

    // The outcome the probe printed for the item that holds mark.
    static ProbeOutcome OutcomeOf(const testworld::RunResult& run, const std::string& mark)
    {
        for (const ProbeOutcome& o : ProbeOutcomes(run.output))
            if (o.item.find(mark) != std::string::npos)
                return o;
        return ProbeOutcome();
    }

    TestWorld world{"regini-refusal"};
};

TEST_F(RegistryRefusal, AKeyAloneThatStillRefusesGetsItsAccessListBack)
{
    // One key with the access list a new key gets, one with an empty list.
    const std::string plain = T + "\\Plain-ALWAYS-REFUSES";
    const std::string locked = T + "\\Locked-ALWAYS-REFUSES";
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, plain));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, locked));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, locked));
    for (const std::string& key : {plain, locked}) {
        SCOPED_TRACE(key);
        const std::string before = Dacl(key);
        ASSERT_FALSE(before.empty());
        const testworld::RunResult run = RunProbe({"registry", "HKLM,\"" + key + "\",\"\",0"}, true);
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key));
        EXPECT_EQ(Dacl(key), before) << run.output;
        const ProbeOutcome outcome = OutcomeOf(run, key.substr(T.size() + 1));
        EXPECT_EQ(outcome.result, "failed") << run.output;
        EXPECT_EQ(outcome.error, static_cast<unsigned long>(ERROR_ACCESS_DENIED)) << run.output;
    }
    // The take-over happened and was undone: the list is not the take-over list.
    EXPECT_EQ(Dacl(locked), "D:");
}

TEST_F(RegistryRefusal, KeysOfATreeThatStillRefuseGetTheirAccessListsBack)
{
    // The tree's own key refuses because its sub key stays; the sub key refuses for good.
    const std::string tree = T + "\\Tree";
    const std::string child = tree + "\\Child-ALWAYS-REFUSES";
    const std::string sibling = tree + "\\Sibling";
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, child, "V", "1"));
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, sibling));
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, child));
    const std::string treeBefore = Dacl(tree);
    const std::string childBefore = Dacl(child);
    ASSERT_EQ(childBefore, "D:");

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"registry", "HKLM,\"" + tree + "\",\"\",1"},
          std::vector<std::string>{"deletetree", "HKLM", tree}}) {
        SCOPED_TRACE(arguments[0]);
        const testworld::RunResult run = RunProbe(arguments, true);
        ASSERT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, child)) << run.output;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, sibling)) << run.output;
        EXPECT_EQ(Dacl(child), childBefore) << run.output;
        EXPECT_EQ(Dacl(tree), treeBefore) << run.output;
        if (arguments[0] == "registry") {
            EXPECT_EQ(OutcomeOf(run, "Tree").result, "failed") << run.output;
        } else {
            EXPECT_NE(run.output.find("DeleteKeyTree=0"), std::string::npos) << run.output;
        }
    }
}

} // namespace
