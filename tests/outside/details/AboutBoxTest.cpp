// The about box of drvuninst.exe, opened from its system menu item IDM_ABOUT by
// another process: its texts, the summary rows and their values, and the
// removal that goes on while the box is open.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using namespace drive;
using namespace details;
namespace demo = testworld::demo;

namespace {

HWND OpenAbout(HWND main, DWORD pid)
{
    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    HWND about = nullptr;
    WaitUntil([&] { return (about = FindDialogWith(pid, IDC_ABOUT_LIST)) != nullptr; }, kWait);
    return about;
}

// The file version of drvuninst.exe as its version resource holds it.
std::string VersionOfTheProgram(const std::string& path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (!size)
        return "";
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return "";
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info)
        return "";
    char text[64];
    std::snprintf(text, sizeof(text), "%u.%02u.%02u.%02u", HIWORD(info->dwFileVersionMS),
                  LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                  LOWORD(info->dwFileVersionLS));
    return text;
}

long Kilobytes(const std::string& value)
{
    long n = -1;
    char unit[8] = {};
    if (std::sscanf(value.c_str(), "%ld %7s", &n, unit) != 2 || std::string(unit) != "kb")
        return -1;
    return n;
}

class AboutBoxTest : public ProgramTest {};

TEST_F(AboutBoxTest, ShowsTheToolTheVersionResourceAndTheMachine)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    HWND main = StartAndWaitForMainWindow();
    ASSERT_NE(main, nullptr);

    HWND about = OpenAbout(main, app->pid);
    ASSERT_NE(about, nullptr) << "no about box";
    EXPECT_EQ(WindowText(about), Ansi("ボックスのバージョン情報"));
    EXPECT_EQ(WindowText(GetDlgItem(about, 2047)), Ansi("ORVANTAプリンタドライバ アンインストール ツール"));
    EXPECT_EQ(WindowText(GetDlgItem(about, 2046)),
              Ansi("このツールの著作権は ORVANTA に帰属します。\n無断で複製・改変・再配布することはできません。"));
    EXPECT_EQ(WindowText(GetDlgItem(about, IDOK)), "OK");
    EXPECT_FALSE(IsWindowEnabled(main)) << "the box is modal: the main window waits";

    HWND listWindow = GetDlgItem(about, IDC_ABOUT_LIST);
    ASSERT_EQ(ColumnCount(listWindow), 2);
    RemoteList list(listWindow, app->process);
    EXPECT_EQ(ReadHeaders(list, 2), (std::vector<std::string>{".", ".."}));
    const Rows rows = ReadRows(list, 2);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], Ansi("バージョン "));
    EXPECT_EQ(rows[1][0], Ansi("スタンプの作成"));
    EXPECT_EQ(rows[2][0], Ansi("OS プラットフォーム"));
    EXPECT_EQ(rows[3][0], "Free Physical RAM");
    EXPECT_EQ(rows[4][0], "Swap File Size");

    const std::string version = VersionOfTheProgram(ProgramPath());
    ASSERT_FALSE(version.empty()) << "drvuninst.exe carries no version";
    EXPECT_EQ(rows[0][1], version);
    EXPECT_TRUE(std::regex_match(rows[1][1],
                                 std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                            "[ 123][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << rows[1][1];
    EXPECT_EQ(rows[2][1], "WinNT");

    MEMORYSTATUS memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    const long freeKb = Kilobytes(rows[3][1]);
    EXPECT_GT(freeKb, 0) << rows[3][1];
    EXPECT_LE(freeKb, static_cast<long>(memory.dwTotalPhys / 1024)) << rows[3][1];
    EXPECT_EQ(Kilobytes(rows[4][1]), static_cast<long>(memory.dwTotalPageFile / 1024)) << rows[4][1];

    Click(GetDlgItem(about, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, kWait));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main) != 0; }, kWait));
    EXPECT_TRUE(app->Running());
}

// The platform family as Wine reports it for the program's own version
// setting: the NT family, Windows 98 and Windows 3.1 with Win32s.
TEST_F(AboutBoxTest, NamesThePlatformFamily)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    const std::string noScripts = Text(IDS_NO_SCRIPTS);
    struct Case {
        const char* version;
        const char* family;
    } cases[] = {{"winxp", "WinNT"}, {"win98", "Win9x"}, {"win31", "Win32s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        HWND main = StartAndWaitForMainWindow("", {noScripts}, c.version);
        ASSERT_NE(main, nullptr);
        HWND about = OpenAbout(main, app->pid);
        ASSERT_NE(about, nullptr);
        RemoteList list(GetDlgItem(about, IDC_ABOUT_LIST), app->process);
        EXPECT_EQ(list.Text(2, 1), c.family);
        Click(GetDlgItem(about, IDOK));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, kWait));
        EXPECT_EQ("", app->Close(nullptr, kWait));
        app.reset();
    }
}

// The removal's timer keeps running while the about box is open: the
// checklist moves on, and the closing message comes over the open box.
TEST_F(AboutBoxTest, RemovalGoesOnWhileTheBoxIsOpen)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    HWND main = StartAndWaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND removeView = FindView(main, IDC_ROW_TEXT_FIRST);
    ASSERT_NE(removeView, nullptr);

    Pick({Ansi(demo::PRINTER_660)});
    ASSERT_TRUE(WaitUntil([&] { return Enabled(main, IDC_UNINSTALL); }, kWait));
    Click(GetDlgItem(main, IDC_UNINSTALL));
    HWND about = OpenAbout(main, app->pid);
    ASSERT_NE(about, nullptr) << "no about box while the removal runs";
    // Exit is off from the start of the pass to its last step: the pass had
    // not ended when the box came.
    EXPECT_FALSE(Enabled(main, IDC_EXIT)) << "the removal was over before the about box came";
    EXPECT_TRUE(Visible(removeView));

    // Only the removal's own timer can bring its closing message: it comes
    // while the box is still open.
    HWND box = nullptr;
    bool aboutOpenAtTheEnd = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            box = FindMessageBox(app->pid);
            if (box)
                aboutOpenAtTheEnd = IsWindow(about) && IsWindowVisible(about);
            return box != nullptr || !app->Running();
        },
        60000))
        << "the removal did not end";
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), Ansi("プリンタのアンインストールが完了しました。"));
    EXPECT_TRUE(aboutOpenAtTheEnd) << "the about box was gone before the removal ended";

    Click(GetDlgItem(box, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, kWait));
    // The message naming the backup folder follows the completion message,
    // over the about box too.
    ASSERT_TRUE(WaitUntil([&] { return app->AnswerBackupNotice(); }, kWait)) << "no message named the backup";
    Click(GetDlgItem(about, IDOK));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, kWait));
    // The message naming the backup folder is answered on the way.
    EXPECT_EQ("", app->WaitExitUsable(kWait));
    EXPECT_TRUE(Visible(FindView(main, IDC_PRINTER_LIST))) << "back at the selection";
}

} // namespace
