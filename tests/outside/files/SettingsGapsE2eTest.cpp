// drvuninst.exe driven from outside with a maker's installation whose plan
// names what the plain rules got wrong: files named in full-width letters of
// the other case, by their 8.3 short name and with a trailing dot, a
// read-only shortcut, and INI entries of a hidden file, a read-only file and
// a UTF-16 file. After the removal the files and the shortcut are gone (none
// scheduled for the next start, so no restart is asked for), and the INI
// files lost their lines and kept their attributes and encoding.
#include "MachineFacts.h"
#include "ProgramRun.h"
#include "Snapshot.h"
#include "TestWorld.h"

#include "FilesTestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>

using namespace drive;
using namespace filestest;
using testworld::Place;

namespace {

constexpr DWORD kTimeout = 90000;
constexpr char kProgramDir[] = "C:\\drvuninst-gaps\\";
constexpr char kDriver[] = "ORVANTA Pixora 995";
constexpr char kPrinter[] = "ORVANTA Pixora 995 Gaps";
constexpr char kOtherPrinter[] = "Quellon LaserBase 9";

// Letters A to Z in code page 932's full-width form, upper or lower case.
std::string FullWidth(const char* ascii, bool upper)
{
    std::string out;
    for (const char* p = ascii; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            out += '\x82';
            out += static_cast<char>((upper ? 0x60 : 0x81) + (*p - 'A'));
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Utf16(const std::wstring& text)
{
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

DWORD Attributes(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES
               ? attributes
               : attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

class SettingsGapsE2eTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        ASSERT_EQ(GetACP(), 932u);
        sys = testworld::TestWorld::PlacePath(Place::SystemDir);
        win = testworld::TestWorld::PlacePath(Place::WindowsDir);
        driver = testworld::TestWorld::PlacePath(Place::DriverDir);
        commonPrograms = testworld::TestWorld::ShellFolder(CSIDL_COMMON_PROGRAMS);
        ASSERT_FALSE(sys.empty() || win.empty() || driver.empty() || commonPrograms.empty());
        ASSERT_NE(commonPrograms.find("Start Menu"), std::string::npos) << commonPrograms;
        ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninst.exe"}, &world)) << copy.Error();
    }
    void TearDown() override
    {
        if (app && app->Running())
            PostMessageA(app->MainWindow(), WM_CLOSE, 0, 0);
        app.reset();
        for (const std::string& path : attributed)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemovalFixture::TearDown();
    }

    void Put(const std::string& path, const std::string& bytes = "test file\r\n", DWORD attributes = 0)
    {
        ASSERT_TRUE(world.PutFile(path, bytes)) << Error();
        if (attributes) {
            attributed.push_back(path);
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
        }
    }

    void InstallMaker(const std::string& script)
    {
        testworld::DriverSpec maker;
        maker.name = kDriver;
        maker.dataFile = "ORV995.PPD";
        ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOtherPrinter, "9", script)) << Error();
    }

    std::string sys, win, driver, commonPrograms;
    std::vector<std::string> attributed;
    drive::ProgramCopy copy;
    std::unique_ptr<ProgramRun> app;
};

TEST_F(SettingsGapsE2eTest, NamesAttributesAndEncodingsAsWindowsHasThem)
{
    // Files: full-width letters listed in upper case, named in lower case; a
    // long name reached by its short name; a name with a trailing dot.
    const std::string wideListed = FullWidth("ORVGAPE", true) + ".DLL";
    const std::string wideNamed = FullWidth("ORVGAPE", false) + ".dll";
    const std::string longName = "ORVGAPE Long Name Of A Driver File.dll";
    const std::string dotted = "ORVGAPED.DLL";
    std::vector<std::string> planned;
    std::string shortName;
    for (const std::string& folder : {sys, driver, driver + "3\\"}) {
        for (const std::string& name : {wideListed, longName, dotted}) {
            Put(folder + name);
            planned.push_back(folder + name);
        }
        char shortPath[MAX_PATH] = {};
        ASSERT_GT(GetShortPathNameA((folder + longName).c_str(), shortPath, sizeof shortPath), 0u);
        const std::string own = std::string(shortPath).substr(std::string(shortPath).find_last_of('\\') + 1);
        ASSERT_TRUE(shortName.empty() || shortName == own) << shortName << " / " << own;
        shortName = own;
    }
    ASSERT_NE(shortName, longName);
    const std::string katakana = sys + "\x83\x41" + "GAPE.dll"; // the fold would take it for "\x83\x61..."
    Put(katakana);

    // A read-only shortcut in its group.
    const std::string group = commonPrograms + "ORV Gaps Group\\";
    Put(group + "Status 995.lnk", "[shortcut]\r\n", FILE_ATTRIBUTE_READONLY);

    // INI entries: a hidden file, a read-only file, a UTF-16 file.
    const std::string text = "[Devices]\r\nPixora 995=winspool,Ne00:\r\nKeep=1\r\n";
    Put(win + "ORVGAPH.INI", text, FILE_ATTRIBUTE_HIDDEN);
    Put(win + "ORVGAPR.INI", text, FILE_ATTRIBUTE_READONLY);
    Put(win + "ORVGAPU.INI", Utf16(L"[Devices]\r\nPixora 995=winspool,Ne00:\r\nKeep=\x30BD\x30D5\x30C8\r\n"));

    const std::string script = "[UnPrinterDrivers]\r\n"
                               "ORVANTA Pixora 995,P995,1\r\n"
                               "[P995.Files]\r\n" +
                               wideNamed + "\r\n" + shortName + "\r\n" + dotted + ".\r\n" +
                               "\x83\x61GAPE.dll\r\n"
                               "[P995.Shortcuts]\r\n"
                               "ORV Gaps Group,Status 995.lnk\r\n"
                               "ORV Gaps Group\r\n"
                               "[P995.DeleteIni]\r\n"
                               "ORVGAPH.INI,Devices,Pixora 995\r\n"
                               "ORVGAPR.INI,Devices,Pixora 995\r\n"
                               "ORVGAPU.INI,Devices,Pixora 995\r\n";
    InstallMaker(script);
    if (HasFatalFailure())
        return;

    const auto before = testworld::SnapshotRemovalScope(&world);
    app = std::make_unique<ProgramRun>();
    ASSERT_EQ("", app->Launch(copy.Path()));
    ASSERT_EQ("", app->WaitForSelection({}, kTimeout));
    ASSERT_EQ("", app->Pick({kPrinter})) << "the maker's printer is not offered";
    ASSERT_EQ("", app->Uninstall());
    // Nothing had to wait for the next start: the completion message, not the restart question.
    ASSERT_EQ("", app->Answer(IDS_REMOVAL_DONE, IDOK, kTimeout));
    const auto changes = testworld::CompareSnapshots(before, testworld::SnapshotRemovalScope(&world));

    for (const std::string& path : planned)
        EXPECT_FALSE(FileThere(path)) << path;
    EXPECT_TRUE(FileThere(katakana));
    EXPECT_FALSE(FileThere(group + "Status 995.lnk"));
    EXPECT_FALSE(DeletionPending(group + "Status 995.lnk"));
    EXPECT_FALSE(FolderThere(group)) << "the emptied group stays";

    const std::string without = "[Devices]\r\nKeep=1\r\n";
    EXPECT_EQ(ReadText(win + "ORVGAPH.INI"), without);
    EXPECT_EQ(Attributes(win + "ORVGAPH.INI"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ReadText(win + "ORVGAPR.INI"), without);
    EXPECT_EQ(Attributes(win + "ORVGAPR.INI"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReadText(win + "ORVGAPU.INI"), Utf16(L"[Devices]\r\nKeep=\x30BD\x30D5\x30C8\r\n"));

    // Nothing scheduled and no temporary file left beside the INI files.
    for (const std::string& line : changes.added) {
        EXPECT_EQ(line.find("PendingFileRenameOperations"), std::string::npos) << line;
        EXPECT_EQ(line.find(".tmp"), std::string::npos) << line;
    }
    for (const auto& change : changes.changed)
        EXPECT_EQ(change.second.find("PendingFileRenameOperations"), std::string::npos) << change.second;
    EXPECT_EQ(PendingRenames(), savedRenames);
    EXPECT_EQ("", app->Close());
}

} // namespace
