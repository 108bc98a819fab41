// Names made only of dots and blanks ("...", " ", ". ."): Windows strips
// trailing dots and blanks, so such a name is left with nothing and names the
// folder itself or the one above, as "." and ".." do. Every rule that takes a
// name refuses them, and the executors that build paths from script names
// (program groups and items, the Directorys entry, OEM folders) record the
// refusal instead of reaching the folder above.
#include "removal/FileRemoval.h"
#include "removal/NameRules.h"
#include "removal/ShortcutRemoval.h"

#include "removal/RemovalContext.h"

#include "FilesTestSupport.h"

#include <shlobj.h>

using namespace filestest;

namespace {

// The names Windows strips to nothing, and names that merely hold dots and
// blanks and stay names of their own.
const char* const kDotNames[] = {".", "..", "...", " ", "  ", ". .", " .", ". ", ".. ", " ..", "....."};
const char* const kNamesWithDots[] = {"a.", ". a", "..a", "a .", "a..", " a ", ".a.", "..\x82\x60"};

TEST(DotNameRules, NamesMadeOnlyOfDotsAndBlanksAreRefusedByEveryRule)
{
    for (const char* name : kDotNames) {
        const std::string n = name;
        SCOPED_TRACE("'" + n + "'");
        EXPECT_TRUE(IsDotName(name));
        // A path: alone, as its last component, as its first and in the middle.
        EXPECT_FALSE(IsConfinedRelativePath(name));
        EXPECT_FALSE(IsConfinedRelativePath(("Grp\\" + n).c_str()));
        EXPECT_FALSE(IsConfinedRelativePath((n + "\\Item.lnk").c_str()));
        EXPECT_FALSE(IsConfinedRelativePath(("Grp/" + n + "/Item.lnk").c_str()));
        // Program groups and items.
        EXPECT_FALSE(IsSafeShortcutName(name));
        EXPECT_FALSE(IsSafeShortcutName(("ORVANTA\\" + n).c_str()));
        // A single folder name (a driver's data folder).
        EXPECT_FALSE(IsPlainFolderName(name));
        // A single file name (Files, INI files, hook libraries).
        EXPECT_FALSE(IsSingleFileName(name));
        // A registry sub key, in either form (outer blanks of a sub key are
        // not part of it, so a last component of blanks alone is no component).
        for (bool wholeTree : {false, true}) {
            if (n.find('.') != std::string::npos) {
                EXPECT_FALSE(IsRemovableSubKey(("SOFTWARE\\ORVANTA\\" + n).c_str(), wholeTree));
            }
            EXPECT_FALSE(IsRemovableSubKey(("SOFTWARE\\" + n + "\\ORVANTA").c_str(), wholeTree));
        }
    }
    for (const char* name : kNamesWithDots) {
        const std::string n = name;
        SCOPED_TRACE("'" + n + "'");
        EXPECT_FALSE(IsDotName(name));
        EXPECT_TRUE(IsConfinedRelativePath(("Grp\\" + n).c_str()));
        EXPECT_TRUE(IsSafeShortcutName(name));
        EXPECT_TRUE(IsPlainFolderName(name));
        EXPECT_TRUE(IsSingleFileName(name));
        EXPECT_TRUE(IsRemovableSubKey(("SOFTWARE\\ORVANTA\\" + n).c_str(), true));
    }
    EXPECT_FALSE(IsDotName(""));
    EXPECT_FALSE(IsDotName(nullptr));
}

class DotNameTest : public RemovalFixture {};

TEST_F(DotNameTest, ProgramGroupsAndItemsMadeOfDotsAndBlanksAreRefused)
{
    const std::string commonPrograms = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
    const std::string programs = testworld::TestWorld::ShellFolder(CSIDL_PROGRAMS);
    ASSERT_NE(commonPrograms.find("Start Menu"), std::string::npos) << commonPrograms;
    ASSERT_NE(programs.find("Start Menu"), std::string::npos) << programs;
    // A group "..." would be the all-users Programs folder itself; an empty
    // one is what a removal of it would take.
    const std::string group = commonPrograms + "ORVDOTS\\";
    ASSERT_TRUE(world.PutFile(group + "Item.lnk", "[shortcut]\r\n")) << Error();
    ASSERT_TRUE(world.PutFile(programs + "ORVDOTS.lnk", "[shortcut]\r\n")) << Error();
    UsePlatform(OS_VISTA);

    const std::vector<std::string> entries = {"...", " ", ". .", "ORVDOTS\\...", "ORVDOTS\\ ,Item.lnk",
                                              "ORVDOTS,...", "ORVDOTS,. .", "...,ORVDOTS.lnk"};
    data.plan.Shortcuts = entries;
    RemoveShortcuts(*context);

    for (const std::string& entry : entries) {
        const CItemOutcome* outcome = nullptr;
        for (const CItemOutcome& o : context->outcomes)
            if (o.item == entry)
                outcome = &o;
        ASSERT_NE(outcome, nullptr) << "'" << entry << "'\n" << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_REFUSED) << "'" << entry << "'";
    }
    EXPECT_EQ(context->outcomes.size(), entries.size()) << Describe(*context);
    EXPECT_TRUE(FileThere(group + "Item.lnk"));
    EXPECT_TRUE(FileThere(programs + "ORVDOTS.lnk"));

    // The group operation on its own refuses them as well.
    for (const char* name : kDotNames) {
        DWORD error = 0;
        EXPECT_EQ(DeleteProgramGroup(context->platform, name, &error), 0) << "'" << name << "'";
    }
    EXPECT_TRUE(FolderThere(commonPrograms));
}

TEST_F(DotNameTest, ADirectorysEntryMadeOfDotsAndBlanksGivesNoDriverSubfolder)
{
    for (const char* entry : {"...", " ", ". .", "...\\", "ORVSUB\\...", "ORVSUB\\ \\"}) {
        SCOPED_TRACE(std::string("'") + entry + "'");
        NewContext();
        data.plan.Directorys = {entry};
        PreparePaths(*context);
        ASSERT_NE(context->driverDirPath[0], '\0');
        EXPECT_STREQ(context->driverSubfolderPath, "");
        const CItemOutcome* outcome = OutcomeFor(*context, "folder", entry);
        ASSERT_NE(outcome, nullptr) << Describe(*context);
        EXPECT_EQ(outcome->result, RESULT_REFUSED);
    }
    // A name that only holds dots is a sub-folder of its own.
    NewContext();
    data.plan.Directorys = {"ORV.SUB."};
    PreparePaths(*context);
    EXPECT_EQ(std::string(context->driverSubfolderPath), std::string(context->driverDirPath) + "ORV.SUB.\\");
}

TEST_F(DotNameTest, OemFoldersWithADotsAndBlanksComponentAreNeverSearched)
{
    const std::string root = "C:\\ORVOEM\\Dots\\";
    ASSERT_TRUE(world.PutFile(root + "Maker\\ORVDOT01.DLL", "x")) << Error();
    ASSERT_TRUE(world.PutFile(root + "ORVDOT01.DLL", "x")) << Error();
    const std::vector<std::string> values = {root + "Maker\\...\\", root + "Maker\\ \\", root + "Maker\\. .\\x.ini"};
    int n = 0;
    for (const std::string& value : values)
        ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\OEM02\\OEMPaths",
                                            "Dots" + std::to_string(n++), value))
            << Error();
    data.keptCount = 1;
    data.plan.Files = {"ORVDOT01.DLL"};
    CollectOemPaths(*context);
    PreparePaths(*context);
    RemoveFiles(*context);

    EXPECT_TRUE(FileThere(root + "Maker\\ORVDOT01.DLL")) << Describe(*context);
    EXPECT_TRUE(FileThere(root + "ORVDOT01.DLL"));
    for (const std::string& value : values) {
        const CItemOutcome* outcome = OutcomeFor(*context, "folder", value);
        ASSERT_NE(outcome, nullptr) << value << "\n" << Describe(*context, "folder");
        EXPECT_EQ(outcome->result, RESULT_REFUSED) << value;
        EXPECT_EQ(outcome->detail, "dot component") << value;
    }
}

} // namespace
