// drvuninst.exe driven from outside as a user would: it runs in the Wine
// prefix with the test world installed, and this program finds its windows,
// reads their texts, selects printers, presses buttons and answers every
// message box by its text.
#include "ProgramRun.h"
#include "SpoolerService.h"
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <map>
#include <memory>
#include <set>

using namespace drive;
namespace demo = testworld::demo;
using testworld::PrinterInstalled;

namespace {

constexpr DWORD kRemovalTimeout = 60000;

// The program runs from its own folder in the prefix, beside SPOOLOPS.dll.
const char kProgramDir[] = "C:\\drvuninst-e2e";

// The six columns a user should see for each offered printer of the demo world.
using Row = std::vector<std::string>;
std::map<std::string, Row> DemoRows()
{
    std::map<std::string, Row> rows;
    rows[Ansi(demo::PRINTER_880N)] = {Ansi(demo::PRINTER_880N), Ansi(demo::DRIVER_880N),
                                      Ansi("ローカル"), Ansi("はい"), Ansi("はい"),
                                      Ansi("(該当せず)")};
    rows[Ansi(demo::PRINTER_660)] = {Ansi(demo::PRINTER_660), Ansi(demo::DRIVER_660), Ansi("ローカル"),
                                     Ansi("いいえ"), Ansi("はい"), Ansi("(該当せず)")};
    rows[Ansi(demo::PRINTER_MASKED)] = {Ansi(demo::PRINTER_MASKED), Ansi(demo::DRIVER_VEILOR),
                                        Ansi("ローカル"), Ansi("いいえ"), Ansi("いいえ"),
                                        Ansi(demo::PRINTER_880N)};
    return rows;
}

class DrvuninstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        copy.AlsoRemove("RDSCRIPT.unm");
        ASSERT_TRUE(copy.Place(kProgramDir)) << "cannot copy the program into the prefix: " << copy.Error();
    }
    void TearDown() override
    {
        app.reset();
        second.reset();
        EnsureSpoolerRunning();
        EXPECT_TRUE(world.Remove()) << (world.Errors().empty() ? "" : world.Errors().front());
        copy.Clear();
    }

    void StartProgram(const std::string& arguments = "")
    {
        app = std::make_unique<ProgramRun>();
        ASSERT_EQ("", app->Launch(copy.Path(), arguments));
    }

    // Answers the message box that shows the expected text with the given
    // button; fails when another text shows or none comes.
    void Answer(const std::string& expected, int button, DWORD timeoutMs = kRemovalTimeout)
    {
        ASSERT_EQ("", app->Answer(expected, button, timeoutMs));
    }

    // Waits until loading has ended on the main window (Exit usable), answering
    // the loading's expected message boxes by their texts.
    HWND WaitForMainWindow(const std::vector<std::string>& expectedBoxes = {})
    {
        const std::string loading = app->WaitForSelection(expectedBoxes);
        EXPECT_EQ("", loading);
        return loading.empty() ? app->MainWindow() : nullptr;
    }

    void ExpectRowTexts(HWND removeView)
    {
        const char* rows[] = {
            "アンインストール用のプロファイルを作成しています", "アドオンの削除", "プリンタの削除",
            "ドライバの削除", "モニタの削除", "プリントプロセッサの削除", "サービスの削除",
            "レジストリ エントリー/INI/プログラム グループの削除", "ファイルの削除"};
        for (int r = 0; r < 9; ++r)
            EXPECT_EQ(WindowText(GetDlgItem(removeView, IDC_ROW_TEXT_FIRST + r)), Ansi(rows[r]))
                << "row " << r;
    }

    testworld::TestWorld world{"e2e"};
    ProgramCopy copy;
    std::unique_ptr<ProgramRun> app;
    std::unique_ptr<Program> second;
};

TEST_F(DrvuninstTest, SelectRemoveAndReturnToTheSelection)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    StartProgram();
    HWND main = WaitForMainWindow();
    ASSERT_NE(main, nullptr);

    EXPECT_EQ(WindowText(main), Ansi("アンインストール"));
    EXPECT_EQ(WindowText(GetDlgItem(main, IDC_UNINSTALL)), Ansi("アンインストール(&U)"));
    EXPECT_EQ(WindowText(GetDlgItem(main, IDC_EXIT)), Ansi("キャンセル"));

    HWND selectView = FindView(main, IDC_PRINTER_LIST);
    HWND removeView = FindView(main, IDC_ROW_TEXT_FIRST);
    ASSERT_NE(selectView, nullptr);
    ASSERT_NE(removeView, nullptr);
    EXPECT_TRUE(Visible(selectView));
    EXPECT_FALSE(Visible(removeView));

    // Exactly the offered printers, with their six columns.
    RemoteList list(GetDlgItem(selectView, IDC_PRINTER_LIST), app->process);
    const char* headers[] = {"名前", "ドライバ", "ロケーション", "既定値 (デフォルト)", "Spoolix",
                             "マスクされたプリンタ名"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(list.ColumnText(c), Ansi(headers[c])) << "column " << c;
    std::map<std::string, Row> expected = DemoRows();
    ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list.Count(); ++i) {
        Row row;
        for (int c = 0; c < 6; ++c)
            row.push_back(list.Text(i, c));
        ASSERT_TRUE(expected.count(row[0])) << "not an offered printer: " << row[0];
        EXPECT_EQ(row, expected[row[0]]);
    }

    // Nothing selected yet: Uninstall waits for a selection.
    EXPECT_FALSE(Enabled(main, IDC_UNINSTALL));
    EXPECT_TRUE(Enabled(main, IDC_EXIT));

    // A second start brings this window to the front and ends with 0. Another
    // window is in front before.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(other);
    EXPECT_EQ(GetForegroundWindow(), other);
    second = std::make_unique<Program>();
    ASSERT_TRUE(second->Start(copy.Path()));
    DWORD secondCode = 12345;
    ASSERT_TRUE(second->WaitExit(30000, &secondCode)) << "the second start did not end";
    EXPECT_EQ(secondCode, 0u);
    EXPECT_TRUE(app->Running());
    EXPECT_TRUE(Visible(main));
    EXPECT_EQ(GetForegroundWindow(), main) << "the running instance was not brought to the front";
    DestroyWindow(other);
    EXPECT_EQ(FindWindowA(kMainClass, nullptr), main);

    // Picking a printer enables Uninstall.
    int picked = list.Find(Ansi(demo::PRINTER_660));
    ASSERT_GE(picked, 0);
    list.SetSelected(picked, true);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(main, IDC_UNINSTALL); }, 30000));

    // Uninstall: the removal view with its checklist; Exit and Uninstall wait.
    Click(GetDlgItem(main, IDC_UNINSTALL));
    // The view disables Exit first and Uninstall as its pass starts: both
    // are waited for, the test reads the window from another process.
    ASSERT_TRUE(WaitUntil([&] { return !Enabled(main, IDC_EXIT) && !Enabled(main, IDC_UNINSTALL); }, 30000));
    EXPECT_TRUE(Visible(removeView));
    EXPECT_FALSE(Visible(selectView));
    ExpectRowTexts(removeView);

    // The checklist runs to its end and says so.
    Answer(Ansi("プリンタのアンインストールが完了しました。"), IDOK);

    // Back at the selection with the printers that are still installed.
    // The message naming the backup folder is answered on the way.
    ASSERT_EQ("", app->WaitExitUsable(30000));
    std::set<std::string> remaining;
    for (const auto& entry : DemoRows())
        if (PrinterInstalled(entry.first))
            remaining.insert(entry.first);
    ASSERT_FALSE(remaining.empty());
    EXPECT_TRUE(Visible(selectView));
    EXPECT_FALSE(Visible(removeView));
    std::set<std::string> listed;
    for (int i = 0; i < list.Count(); ++i)
        listed.insert(list.Text(i, 0));
    EXPECT_EQ(listed, remaining);
    EXPECT_FALSE(Enabled(main, IDC_UNINSTALL)) << "Uninstall must wait for a new selection";

    // Closing the window ends the program with 1.
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 0;
    ASSERT_TRUE(app->WaitExit(30000, &code));
    EXPECT_EQ(code, 1u);
}

TEST_F(DrvuninstTest, NothingOfferedStaysOnTheRemovalViewWithOnlyExit)
{
    // Only another maker's printer: nothing is offered, and no uninstall script
    // exists, which the loading reports and goes on.
    ASSERT_TRUE(world.InstallDriver(testworld::OtherMakersDriver(demo::DRIVER_OTHER, "5")) &&
                world.InstallPrinter(testworld::PrinterOn(demo::PRINTER_OTHER, demo::DRIVER_OTHER)))
        << (world.Errors().empty() ? "" : world.Errors().front());

    StartProgram();
    const std::string noScripts = Ansi(
        "警告:アンインストール スクリプト (*.unm) の場所を特定できません。\nこれらのファイルなしではご使用"
        "のプリンタに関連するドライバファイルを完全に削除することはできませんが、アンインストールを続行"
        "します。");
    HWND main = WaitForMainWindow({noScripts});
    ASSERT_NE(main, nullptr);
    HWND selectView = FindView(main, IDC_PRINTER_LIST);
    HWND removeView = FindView(main, IDC_ROW_TEXT_FIRST);
    ASSERT_NE(selectView, nullptr);
    ASSERT_NE(removeView, nullptr);

    RemoteList list(GetDlgItem(selectView, IDC_PRINTER_LIST), app->process);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Enabled(main, IDC_UNINSTALL)) << "with nothing offered Uninstall is usable at once";

    Click(GetDlgItem(main, IDC_UNINSTALL));
    ASSERT_TRUE(WaitUntil([&] { return !Enabled(main, IDC_EXIT); }, 30000));
    Answer(Ansi("プリンタのアンインストールが完了しました。"), IDOK);

    // No printer remains: the removal view stays and only Exit is usable.
    // The message naming the backup folder is answered on the way.
    ASSERT_EQ("", app->WaitExitUsable(30000));
    EXPECT_TRUE(Visible(removeView));
    EXPECT_FALSE(Visible(selectView));
    EXPECT_FALSE(Enabled(main, IDC_UNINSTALL));

    Click(GetDlgItem(main, IDC_EXIT));
    DWORD code = 0;
    ASSERT_TRUE(app->WaitExit(30000, &code));
    EXPECT_EQ(code, 1u);
}

TEST_F(DrvuninstTest, NoPickWithAFilterKeepsTheRemovalViewShown)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    StartProgram("/NOPICK /MFG:ORVANTA");
    HWND main = WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    HWND selectView = FindView(main, IDC_PRINTER_LIST);
    HWND removeView = FindView(main, IDC_ROW_TEXT_FIRST);
    ASSERT_NE(selectView, nullptr);
    ASSERT_NE(removeView, nullptr);
    EXPECT_TRUE(Visible(selectView));
    EXPECT_TRUE(Visible(removeView)) << "with NOPICK and a filter the removal view stays shown";

    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 0;
    ASSERT_TRUE(app->WaitExit(30000, &code));
    EXPECT_EQ(code, 1u);
}

TEST_F(DrvuninstTest, CancelDuringLoadingAsksFirst)
{
    StartProgram();
    const std::string loadingTitle = Ansi("プリンタのアンインストールを読込み中...");
    HWND loading = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (HWND w : TopWindows(app->pid))
                if (WindowText(w) == loadingTitle)
                    loading = w;
            return loading != nullptr || !app->Running();
        },
        30000));
    ASSERT_NE(loading, nullptr) << "no loading dialog";

    // The close box, then "No": the loading goes on.
    const std::string question = Ansi("アンインストールを中止しますか？");
    PostMessageA(loading, WM_SYSCOMMAND, SC_CLOSE, 0);
    Answer(question, IDNO, 30000);
    EXPECT_TRUE(app->Running());
    EXPECT_TRUE(IsWindow(loading));

    // Cancel (the Escape key's command), then "Yes": the program ends with 1 and never shows its main window.
    PostMessageA(loading, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    Answer(question, IDYES, 30000);
    DWORD code = 0;
    bool mainShown = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Visible(app->MainWindow()))
                mainShown = true;
            return !app->Running();
        },
        30000));
    app->WaitExit(0, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_FALSE(mainShown);
}

} // namespace
