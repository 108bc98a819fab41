// Script loading on real script files: starter entries into profiles, the
// category sections into their lists, and the registry's rule for names that
// are defined more than once.
#include "scripts/ScriptLoader.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The profile's non-empty lists, "Name=a,b;" each, in the record's order.
std::string Lists(const CUninstallProfile& p)
{
    std::string out;
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i) {
        const TextList& list = p.List(i);
        if (list.empty())
            continue;
        out += CUninstallProfile::ListName(i);
        out += '=';
        // Items are not escaped, and registry entries contain commas of their own, so in the
        // expected texts a comma does not always separate two items.
        for (std::size_t j = 0; j < list.size(); ++j)
            out += (j ? "," : "") + list[j];
        out += ';';
    }
    return out;
}

std::string Kind(const CUninstallProfile& p)
{
    // A profile with none of the three flags is a driver profile, which is why the bare profiles
    // of the registry test below show as "driver".
    return p.isMfg ? "mfg" : p.isCatchAll ? "catch-all" : p.isIgnore ? "ignore" : "driver";
}

// "name/kind/prefix" of every registered profile, in registry order.
std::string Names(const ProfileList& registry)
{
    std::string out;
    for (const CUninstallProfile& p : registry)
        out += (out.empty() ? "" : " ") + p.name + "/" + Kind(p) + "/" + p.prefix;
    return out;
}

const CUninstallProfile* Find(const ProfileList& registry, const std::string& name)
{
    // Names are compared exactly, unlike the registry's own rule, so a test also pins the spelling
    // that survived. The result points into the registry itself and is null when nothing matches.
    for (const CUninstallProfile& p : registry)
        if (p.name == name)
            return &p;
    return nullptr;
}

class LoaderTest : public ::testing::Test {
protected:
    // Writes a script (lines joined with CR LF) and loads it.
    int Load(const std::string& file, const std::string& text)
    {
        const std::string path = folder.Write(file, text);
        // Each call adds to the same registry, so a test that loads two scripts sees how the
        // second one meets the profiles of the first.
        return LoadScript(registry, path.c_str());
    }

    TempFolder folder;
    ProfileList registry;
};

} // namespace

TEST_F(LoaderTest, EveryStarterKindMakesItsProfile)
{
    ASSERT_EQ(Load("RDSCRIPT.unm",
                   "[UnPrinterMfgs]\r\n"
                   "Orvanta,OM,1\r\n"
                   "[UnPrinterDrivers]\r\n"
                   "\"Orvanta LP-100\",LP,2\r\n"
                   "[Unz_CatchAll]\r\n"
                   "Orvanta Any,ANY,3\r\n"
                   "[Unx_Ignore]\r\n"
                   "Generic Text,IG,4\r\n"
                   "[OM.Files]\r\n"
                   "mfg.dll\r\n"
                   "[LP.Files]\r\n"
                   "lp100.dll = 1\r\n"
                   "lp100.hlp\r\n"
                   "[lp.registrykeys]\r\n"
                   "HKLM,\"SOFTWARE\\ORVANTA\\LP\",\"\",1\r\n"
                   "[LP.Services]\r\n"
                   "LpSvc\r\n"
                   "[ANY.Monitors]\r\n"
                   "Orvanta Port\r\n"
                   "[IG.Drivers]\r\n"
                   "never read\r\n"
                   "[IG.OEMPaths]\r\n"
                   "never read\r\n"),
              1);
    // The profiles come out sorted by name, not in the order of the script or of their kinds.
    EXPECT_EQ(Names(registry),
              "Generic Text/ignore/IG Orvanta/mfg/OM Orvanta Any/catch-all/ANY Orvanta LP-100/driver/LP");

    const std::string path = folder.Path() + "RDSCRIPT.unm";
    for (const CUninstallProfile& p : registry)
        EXPECT_EQ(p.scriptPath, path) << p.name;

    // A manufacturer profile does not get its own name as a driver, while the driver, catch-all
    // and ignore profiles checked below do.
    EXPECT_EQ(Lists(*Find(registry, "Orvanta")), "Files=mfg.dll;");
    // The lists follow the record's order, not the script's. "lp100.dll = 1" arrives without its
    // blanks, and the section written as "[lp.registrykeys]" still belongs to the prefix LP, since
    // section names match in any letter case.
    EXPECT_EQ(Lists(*Find(registry, "Orvanta LP-100")),
              "Services=LpSvc;Files=lp100.dll=1,lp100.hlp;Drivers=Orvanta LP-100;"
              "RegistryKeys=HKLM,\"SOFTWARE\\ORVANTA\\LP\",\"\",1;");
    EXPECT_EQ(Lists(*Find(registry, "Orvanta Any")), "Monitors=Orvanta Port;Drivers=Orvanta Any;");
    // Drivers and OEMPaths never come from a section.
    EXPECT_EQ(Lists(*Find(registry, "Generic Text")), "Drivers=Generic Text;");
}

TEST_F(LoaderTest, StarterEntryFieldsAndTheirSections)
{
    // The two "N=X,P,1" cases differ because the store splits a line at its first "=". Driver
    // entries are read as keys, which leaves "N" and no prefix, so [.Files] is read; manufacturer
    // entries are read as whole lines, which gives name "N=X" and prefix "P". A line "=Second,S,2"
    // has an empty key, and an empty text ends a multi-text, so Third is never reached.
    struct Case {
        const char* what;
        std::string script;
        const char* names;
        const char* lists; // of the first profile
    } cases[] = {
        {"no comma: empty prefix reads the \".\" sections",
         "[UnPrinterDrivers]\r\nPlain\r\n[.Files]\r\ndot.dll\r\n", "Plain/driver/", "Files=dot.dll;Drivers=Plain;"},
        {"quoted name loses its quotes, a quoted prefix keeps them",
         "[UnPrinterDrivers]\r\n\"\"Q\"\",\"P\",1\r\n[\"P\".Files]\r\nq.dll\r\n[P.Files]\r\nwrong.dll\r\n",
         "Q/driver/\"P\"", "Files=q.dll;Drivers=Q;"},
        {"\"=\" in the first field of a driver entry: the key alone",
         "[UnPrinterDrivers]\r\nN=X,P,1\r\n[.Files]\r\nn.dll\r\n[P.Files]\r\np.dll\r\n", "N/driver/",
         "Files=n.dll;Drivers=N;"},
        {"\"=\" in the first field of a manufacturer entry: the whole line",
         "[UnPrinterMfgs]\r\nN=X,P,1\r\n[.Files]\r\nn.dll\r\n[P.Files]\r\np.dll\r\n", "N=X/mfg/P", "Files=p.dll;"},
        {"a second line beginning with \"=\" ends the walk",
         "[UnPrinterDrivers]\r\nFirst,F,1\r\n=Second,S,2\r\nThird,T,3\r\n", "First/driver/F", "Drivers=First;"},
        {"an indented starter line belongs to no profile",
         "[UnPrinterDrivers]\r\n Hidden,H,1\r\nShown,S,1\r\n", "Shown/driver/S", "Drivers=Shown;"},
        {"an indented category line is not an item",
         "[UnPrinterDrivers]\r\nD,P,1\r\n[P.Files]\r\n hidden.dll\r\nshown.dll\r\n", "D/driver/P",
         "Files=shown.dll;Drivers=D;"},
        {"blanks inside the prefix are kept",
         "[UnPrinterDrivers]\r\nD, P ,1\r\n[ P .Files]\r\nb.dll\r\n[P.Files]\r\nwrong.dll\r\n", "D/driver/ P ",
         "Files=b.dll;Drivers=D;"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case needs a registry of its own: the name D occurs in two of them, and in a
        // shared registry the later profile would be dropped as a duplicate.
        ProfileList one;
        const std::string path = folder.Write("case" + std::to_string(++n) + ".unm", c.script);
        ASSERT_EQ(LoadScript(one, path.c_str()), 1) << c.what;
        EXPECT_EQ(Names(one), c.names) << c.what;
        // This check must stop the test, because front() on an empty list is undefined.
        ASSERT_FALSE(one.empty()) << c.what;
        EXPECT_EQ(Lists(one.front()), c.lists) << c.what;
    }
}

TEST_F(LoaderTest, CategoryListsAreSortedAndUniqueFirstFormWins)
{
    ASSERT_EQ(Load("ten.unm",
                   "[UnPrinterDrivers]\r\nD,P,1\r\n"
                   "[P.Files]\r\n"
                   "j.dll\r\nB.DLL\r\ni.dll\r\nh.dll\r\nb.dll\r\ng.dll\r\nf.dll\r\ne.dll\r\nd.dll\r\nc.dll\r\n"),
              1);
    ASSERT_EQ(registry.size(), 1u);
    // Ten lines give nine items: B.DLL and b.dll are the same name, and the spelling that comes
    // first in the script stays.
    EXPECT_EQ(Lists(registry[0]), "Files=B.DLL,c.dll,d.dll,e.dll,f.dll,g.dll,h.dll,i.dll,j.dll;Drivers=D;");
}

TEST_F(LoaderTest, ReadCategoryReportsWhetherItGaveEntries)
{
    const std::string path = folder.Write("cat.unm", "[P.Files]\r\nb\r\na\r\n[P.Hooks]\r\n[.Monitors]\r\nm\r\n");
    CIni store;
    ASSERT_EQ(store.Load(path.c_str()), 1);
    // The old item shows that the list is replaced and not added to. An empty section clears it as
    // well, as the Hooks call shows, so a caller cannot keep earlier items by ignoring a result of
    // 0.
    TextList list = {"stale"};
    EXPECT_EQ(ReadCategory(list, store, "P", "Files"), 1);
    EXPECT_EQ(list, (TextList{"a", "b"}));
    EXPECT_EQ(ReadCategory(list, store, "P", "Hooks"), 0);
    EXPECT_TRUE(list.empty());
    // An empty prefix still puts the dot before the category, so this reads [.Monitors].
    EXPECT_EQ(ReadCategory(list, store, "", "Monitors"), 1);
    EXPECT_EQ(list, TextList{"m"});
    // Without a category the prefix alone names the section.
    EXPECT_EQ(ReadCategory(list, store, "P.Files", ""), 1);
    EXPECT_EQ(list, (TextList{"a", "b"}));
}

// Driver entries of 30 characters: eight fit the starter section's buffer
// of one text field, nine do not.
std::string StarterScript(int entries)
{
    std::string script = "[UnPrinterDrivers]\r\n";
    for (int i = 1; i <= entries; ++i) {
        std::string entry = "Driver" + std::to_string(i) + ",P,1";
        entry += std::string(30 - entry.size(), 'x'); // 30 characters each
        script += entry + "\r\n";
    }
    return script;
}

// Files entries of 19 bytes: with one byte more each and one at the end, 204
// fit the 4096 bytes of a category section (204 * 20 = 4080), 205 do not.
std::string CategoryScript(int entries)
{
    std::string script = "[UnPrinterDrivers]\r\nD,P,1\r\n[P.Files]\r\n";
    for (int i = 0; i < entries; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%011d.dll", i);
        script += std::string(name) + "\r\n";
    }
    return script;
}

TEST_F(LoaderTest, StarterBufferHoldsEightEntriesOfThirty)
{
    ASSERT_EQ(Load("eight.unm", StarterScript(8)), 1);
    EXPECT_EQ(registry.size(), 8u);
    EXPECT_NE(Find(registry, "Driver8"), nullptr);
}

TEST_F(LoaderTest, CategoryBufferHoldsTwoHundredFourEntriesOfNineteen)
{
    ASSERT_EQ(Load("fits.unm", CategoryScript(204)), 1);
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry[0].Files.size(), 204u);
    EXPECT_EQ(registry[0].Files.back(), "file00000000203.dll");
}

// A script of which a part cannot be read is not loaded at all: a profile or
// an item past a limit would be lost without a word, and the removal would
// take the printers and drivers and leave their files.
TEST_F(LoaderTest, AScriptTheLoaderCannotReadWholeIsNotLoaded)
{
    const struct {
        const char* what;
        std::string text;
        const char* unread; // in what the loader says it cannot read
    } cases[] = {
        {"a ninth starter entry of 30 bytes", StarterScript(9), "[UnPrinterDrivers] takes 280 bytes"},
        {"a 205th Files entry of 19 bytes", CategoryScript(205), "[P.Files] takes 4101 bytes"},
        {"a NUL byte in a section name",
         std::string("[UnPrinterDrivers]\r\nD,P,1\r\n[P.Fi\0les]\r\na.dll\r\n[P.Monitors]\r\nm\r\n", 63),
         "a NUL byte on line 3"},
        {"a NUL byte after the last section", std::string("[UnPrinterDrivers]\r\nD,P,1\r\n\0", 28),
         "a NUL byte on line 3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Write("part" + std::to_string(++n) + ".unm", c.text);
        ScriptLoadFailure failure = SCRIPT_LOADED;
        std::string unread;
        EXPECT_EQ(LoadScript(registry, path.c_str(), &failure, &unread), 0);
        EXPECT_EQ(SCRIPT_NOT_WHOLE, failure);
        EXPECT_NE(std::string::npos, unread.find(c.unread)) << unread;
        EXPECT_TRUE(registry.empty()) << Names(registry);
        EXPECT_EQ(LoadScriptText(registry, path.c_str(), c.text.data(), c.text.size()), 0);
        EXPECT_TRUE(registry.empty()) << Names(registry);
    }
}

TEST_F(LoaderTest, ScriptsWithoutStarterEntriesAreRejected)
{
    // A script counts only when a starter section gives at least one entry; the category section
    // in the first case does not help. All cases can share one registry because none may add
    // anything to it.
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"only an empty ignore section", "[Unx_Ignore]\r\n[P.Files]\r\na.dll\r\n"},
        {"starter entries only in a commented line", "[UnPrinterDrivers]\r\n;D,P,1\r\n"},
        {"other sections only", "[Strings]\r\nFont=x\r\n"},
        {"empty file", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.Write("reject" + std::to_string(++n) + ".unm", c.text);
        EXPECT_EQ(LoadScript(registry, path.c_str()), 0) << c.what;
        EXPECT_TRUE(registry.empty()) << c.what;
    }
    // A file that cannot be opened gives the same 0 as a script without starter entries.
    EXPECT_EQ(LoadScript(registry, (folder.Path() + "missing.unm").c_str()), 0);
    EXPECT_TRUE(registry.empty());
}

TEST_F(LoaderTest, ANameDefinedTwiceKeepsTheFirstRegisteredProfile)
{
    // Loaded in the order of their sorted paths, as discovery delivers them.
    ASSERT_EQ(Load("a.unm",
                   "[UnPrinterDrivers]\r\nOrvanta LP-100,A,1\r\n[A.Files]\r\nfrom-a.dll\r\n"
                   "[Unx_Ignore]\r\nShared,SI,1\r\n"),
              1);
    // The result is 1 although none of this script's three entries survives: it tells that starter
    // entries were found, not that profiles were added. The names clash across letter case and
    // across kinds, as with Shared, which is an ignore entry in a.unm and a driver here.
    ASSERT_EQ(Load("b.unm",
                   "[UnPrinterDrivers]\r\nORVANTA lp-100,B,1\r\nShared,SD,1\r\n[B.Files]\r\nfrom-b.dll\r\n"
                   "[Unx_Ignore]\r\nOrvanta LP-100,BI,1\r\n"),
              1);
    // a.unm registered both names first: its profiles stay whole, whatever
    // kind b.unm gives the same names.
    EXPECT_EQ(Names(registry), "Orvanta LP-100/driver/A Shared/ignore/SI");
    // The later profile is dropped whole and not merged, so from-b.dll does not appear.
    EXPECT_EQ(Lists(registry[0]), "Files=from-a.dll;Drivers=Orvanta LP-100;");
}

TEST_F(LoaderTest, DriverEntryWinsOverIgnoreEntryInOneScript)
{
    // The ignore section stands first in the script and still loses, so position does not decide:
    // driver entries are registered before ignore entries, and the first one registered stays. Its
    // spelling and its prefix LP stay with it, and ig.dll is gone.
    ASSERT_EQ(Load("one.unm",
                   "[Unx_Ignore]\r\nOrvanta LP-100,IG,1\r\n"
                   "[UnPrinterDrivers]\r\norvanta lp-100,LP,1\r\n"
                   "[LP.Files]\r\nlp.dll\r\n[IG.Files]\r\nig.dll\r\n"),
              1);
    EXPECT_EQ(Names(registry), "orvanta lp-100/driver/LP");
    EXPECT_EQ(Lists(registry[0]), "Files=lp.dll;Drivers=orvanta lp-100;");
}

TEST(ProfileRegistry, SortIsStableAndDuplicatesGoAfterTheFirst)
{
    ProfileList registry;
    // Three names, each in two spellings. The prefix records the order of registration, so the
    // results below show which of two equal names came first.
    const char* names[] = {"b", "A", "a", "C", "B", "c"};
    for (int i = 0; i < 6; ++i) {
        CUninstallProfile p;
        p.name = names[i];
        p.prefix = std::to_string(i);
        RegisterProfile(registry, p);
    }
    SortProfiles(registry);
    // Registering drops nothing, so all six are still here. Equal names keep their order, A (1)
    // before a (2) and b (0) before B (4); a sort that swapped them would make the next step keep
    // the wrong profile.
    EXPECT_EQ(Names(registry), "A/driver/1 a/driver/2 b/driver/0 B/driver/4 C/driver/3 c/driver/5");
    DropDuplicateProfiles(registry);
    // Of each pair the profile registered earlier is left: 1 of 1 and 2, 0 of 0 and 4, 3 of 3 and
    // 5.
    EXPECT_EQ(Names(registry), "A/driver/1 b/driver/0 C/driver/3");
}
