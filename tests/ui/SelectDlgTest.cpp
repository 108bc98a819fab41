// The selection view built from "IDD_SELECT" as a child of a stand-in main
// window that records the messages the view sends it.
#include "UiTestSupport.h"

#include "resources/resource.h"
#include "ui/Messages.h"
#include "ui/SelectDlg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how the view turns printer records into list rows and the user's picks back into flags on
// those records. A test pushes records into data, which the view reads through a pointer, calls
// FillPrinterList, and then acts through messages as a user would. HostProc appends two kinds of
// message to the global g_hostLog, which tests clear again right before a step they want to
// measure. SetSwitch writes a registry value that the popup menu depends on, and TearDown takes it
// away.
struct HostMessage {
    UINT message;
    WPARAM wParam;
};
// Global because the window procedure is a plain function with no way to reach the fixture.
std::vector<HostMessage> g_hostLog;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Ordinary window traffic is left out, so a test can demand an exact log size or an empty log.
    if (message == UM_ENABLE_UNINSTALL || message == UM_START_REMOVAL)
        g_hostLog.push_back({message, wParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

// Flags without a parameter, such as isForeign, isRemoved and isListed, keep the values
// CActivePrinter starts with; tests change them on the returned record. An empty server name means
// a local printer, an empty masked name one that masks nothing.
CActivePrinter Printer(const char* name, const char* driver, int isDefault, int tag,
                       const char* server = "", const char* masked = "")
{
    CActivePrinter p;
    p.printerName = name;
    p.driverName = driver;
    p.isDefault = isDefault;
    p.hasDriverTag = tag;
    p.serverName = server;
    p.maskedName = masked;
    return p;
}

const char kSwitchKey[] = "SOFTWARE\\ORVANTA\\RDTOOL64";

class SelectDlgTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, as a class name can be registered only once per module.
    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "UiTestMainWindow";
        RegisterClassA(&wc);
    }

    void SetUp() override
    {
        g_hostLog.clear();
        host = CreateWindowExA(0, "UiTestMainWindow", "main", WS_POPUP, 50, 50, 500, 400, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        // Set before the dialog exists, because its initialisation runs inside CreateDialogParamA.
        select.data = &data;
        view = CreateDialogParamA(GetModuleHandleA(nullptr), "IDD_SELECT", host, DlgProc,
                                  reinterpret_cast<LPARAM>(&select));
        ASSERT_NE(view, nullptr);
        list = GetDlgItem(view, IDC_PRINTER_LIST);
        ASSERT_NE(list, nullptr);
        // Drops whatever the view sent while it was being created, so every test starts from an
        // empty log.
        g_hostLog.clear();
    }
    void TearDown() override
    {
        // Takes the view and the list with it while select and data are still alive; the fixture's
        // members go only after TearDown.
        DestroyWindow(host);
        RemoveSwitch();
    }

    // A local default printer with the tag, a foreign one, a masked connection,
    // a removed one, one the filters left out, and one with all three bits.
    void FillWorld()
    {
        // Records 0, 2 and 5 are the ones offered and become rows 0, 1 and 2. Tests rely on this
        // mapping: they select by row but check by record. A record added in between shifts both.
        data.printers.push_back(Printer("Printer A", "ORVANTA A", 1, 1));
        CActivePrinter foreign = Printer("Other", "Quellon 5", 0, 0);
        foreign.isForeign = 1;
        data.printers.push_back(foreign);
        data.printers.push_back(Printer("\\\\srv\\B", "ORVANTA B", 0, 0, "\\\\srv", "Printer A"));
        CActivePrinter removed = Printer("Gone", "ORVANTA A", 0, 1);
        removed.isRemoved = 1;
        data.printers.push_back(removed);
        CActivePrinter filtered = Printer("Filtered", "ORVANTA Z", 0, 1);
        filtered.isListed = 0;
        // Starts at 1, unlike the other records without a row, so a commit that wrote to unlisted
        // records would show up in either direction.
        filtered.notSelected = 1;
        data.printers.push_back(filtered);
        data.printers.push_back(Printer("Printer C", "ORVANTA C", 1, 1, "\\\\s2", "Printer A"));
    }

    int Count() const { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
    // The view is a number in the style's low bits, not a set of flags, and LVS_ICON is 0, so the
    // masked value has to be compared as a whole.
    DWORD View() const { return static_cast<DWORD>(GetWindowLongPtrA(list, GWL_STYLE)) & LVS_TYPEMASK; }
    // The mask limits the change to the selection and leaves the focus alone. The list notifies
    // the view before SendMessageA returns, so the log is already up to date afterwards.
    void SetSelected(int item, bool selected)
    {
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED;
        state.state = selected ? LVIS_SELECTED : 0;
        SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    }
    UINT ItemState(int item, UINT mask) const
    {
        return static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, item, mask));
    }
    int CountOf(UINT message, WPARAM wParam) const
    {
        int n = 0;
        for (const HostMessage& m : g_hostLog)
            if (m.message == message && m.wParam == wParam)
                ++n;
        return n;
    }

    // Writes the key's unnamed default value. A failed assertion leaves only this helper, not the
    // calling test, and switchSet then stays false.
    static void SetSwitch(const char* value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSwitchKey, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminator: "1" is written as 2 bytes, an empty string as 1.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(lstrlenA(value) + 1));
        RegCloseKey(key);
        switchSet = true;
    }
    static void RemoveSwitch()
    {
        // A test that never set the switch leaves the registry untouched.
        if (!switchSet)
            return;
        RegDeleteKeyA(HKEY_CURRENT_USER, kSwitchKey);
        // The maker's key goes too when the test left it empty.
        HKEY maker = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\ORVANTA", 0, KEY_READ, &maker) ==
            ERROR_SUCCESS) {
            DWORD subKeys = 0;
            DWORD values = 0;
            RegQueryInfoKeyA(maker, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(maker);
            // Both counts must be zero, since RegDeleteKeyA would delete a key together with
            // values that belong to something else.
            if (subKeys == 0 && values == 0)
                RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\ORVANTA");
        }
        switchSet = false;
    }

    // Opens the context menu the way a right click does and closes it again.
    void RightClick()
    {
        // Builds the notification the list itself would send for a right click. When this returns,
        // the menu is closed but select.popup still exists, so its items can be examined.
        NMHDR header{};
        header.hwndFrom = list;
        header.idFrom = IDC_PRINTER_LIST;
        header.code = NM_RCLICK;
        // The menu loop runs inside the notification; a timer closes it.
        UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { EndMenu(); });
        SendMessageA(view, WM_NOTIFY, IDC_PRINTER_LIST, reinterpret_cast<LPARAM>(&header));
        // The timer repeats until it is stopped; left running, it would close menus opened later.
        KillTimer(nullptr, timer);
    }
    // For an id that is not in the menu the result has all bits set, so Checked and Grayed have a
    // meaning only for items known to be present.
    UINT MenuState(UINT id) const { return GetMenuState(select.popup, id, MF_BYCOMMAND); }
    bool Checked(UINT id) const { return (MenuState(id) & MF_CHECKED) != 0; }
    bool Grayed(UINT id) const { return (MenuState(id) & MF_GRAYED) != 0; }

    // Declared before select and so destroyed after it, because select keeps a pointer to it.
    CUninstallData data;
    CSelectDlg select;
    HWND host = nullptr;
    HWND view = nullptr;
    HWND list = nullptr;
    static bool switchSet;
};
bool SelectDlgTest::switchSet = false;

TEST_F(SelectDlgTest, InitialisationShowsColumnsAndThePlaceholder)
{
    const char* headers[] = {"名前", "ドライバ", "ロケーション", "既定値 (デフォルト)", "Spoolix",
                             "マスクされたプリンタ名"};
    EXPECT_EQ(select.columnCount, 6);
    for (int c = 0; c < 6; ++c) {
        char text[128] = {};
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = text;
        col.cchTextMax = sizeof(text);
        ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&col)));
        EXPECT_EQ(std::string(text), Ansi(headers[c])) << "column " << c;
        EXPECT_EQ(col.cx, 100);
    }
    // The view starts with one row that is no printer; the first fill has to remove it.
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(ListItemText(list, 0, 0), Ansi("(ローディング中)"));

    EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & LVS_SHOWSELALWAYS, 0);
    // The list must show the very handles kept in select, not copies of them.
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
              select.smallImages);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0)),
              select.largeImages);
    ASSERT_NE(select.smallImages, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(select.smallImages), 8);

    char label[256] = {};
    GetDlgItemTextA(view, IDC_SELECT_LABEL, label, sizeof(label));
    EXPECT_EQ(std::string(label), Ansi("アンインストールするプリンタの選択(&S):"));
    char warning[512] = {};
    GetDlgItemTextA(view, IDC_SELECT_WARNING, warning, sizeof(warning));
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(std::string(warning).rfind(Ansi("警告 !"), 0), 0u) << warning;
}

TEST_F(SelectDlgTest, FillListsExactlyTheOfferedPrintersWithTheirColumns)
{
    FillWorld();
    select.FillPrinterList();

    struct Row {
        const char* cells[6];
        int image;
    };
    // The image number adds 1 for the default printer, 2 for a server name and 4 for a masked
    // name: \\srv\B is not the default but has both names, so 2 + 4 = 6. The driver tag fills the
    // fifth column and has no bit.
    const Row rows[] = {
        {{"Printer A", "ORVANTA A", "ローカル", "はい", "はい", "(該当せず)"}, 1},
        {{"\\\\srv\\B", "ORVANTA B", "\\\\srv", "いいえ", "いいえ", "Printer A"}, 2 | 4},
        {{"Printer C", "ORVANTA C", "\\\\s2", "はい", "はい", "Printer A"}, 1 | 2 | 4},
    };
    ASSERT_EQ(Count(), 3);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(ListItemText(list, i, c), Ansi(rows[i].cells[c])) << "row " << i << " column " << c;
        LVITEMA item{};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.iImage, rows[i].image) << "row " << i;
    }

    EXPECT_EQ(View(), static_cast<DWORD>(LVS_LIST));
    // The first row gets the focus but is not selected, so nothing is marked for removal until the
    // user picks it.
    EXPECT_NE(ItemState(0, LVIS_FOCUSED), 0u);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    // One disable for the main window, nothing else.
    ASSERT_EQ(g_hostLog.size(), 1u);
    EXPECT_EQ(g_hostLog[0].message, UM_ENABLE_UNINSTALL);
    EXPECT_EQ(g_hostLog[0].wParam, 0u);
}

TEST_F(SelectDlgTest, ImageIndexHasOneBitPerFlag)
{
    // Three flags give eight combinations, and each index from 0 to 7 comes up once, matching the
    // eight images in the small strip.
    const struct {
        int isDefault;
        const char* server;
        const char* masked;
        int image;
    } cases[] = {
        {0, "", "", 0},     {1, "", "", 1},      {0, "\\\\s", "", 2},  {1, "\\\\s", "", 3},
        {0, "", "m", 4},    {1, "", "m", 5},     {0, "\\\\s", "m", 6}, {1, "\\\\s", "m", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterImageIndex(Printer("p", "d", c.isDefault, 1, c.server, c.masked)), c.image);
}

TEST_F(SelectDlgTest, FillWithNothingOfferedEmptiesTheListAndSendsNothing)
{
    CActivePrinter foreign = Printer("Other", "Quellon 5", 0, 0);
    foreign.isForeign = 1;
    data.printers.push_back(foreign);
    select.FillPrinterList();
    // The placeholder row is gone as well. Unlike a fill that lists printers, this one does not
    // even send the disable message.
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(g_hostLog.empty());
}

TEST_F(SelectDlgTest, RefillAfterARemovalListsOnlyTheRemainingPrinters)
{
    FillWorld();
    select.FillPrinterList();
    // With record 0 out, records 2 and 5 move up to rows 0 and 1.
    data.printers[0].isRemoved = 1;
    // The user picks another view; a refill goes back to the list view.
    SendMessageA(view, WM_COMMAND, IDM_VIEW_LARGE, 0);
    ASSERT_EQ(View(), static_cast<DWORD>(LVS_ICON));
    select.FillPrinterList();
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(ListItemText(list, 0, 0), "\\\\srv\\B");
    EXPECT_EQ(ListItemText(list, 1, 0), "Printer C");
    EXPECT_EQ(View(), static_cast<DWORD>(LVS_LIST));
}

TEST_F(SelectDlgTest, SelectingEnablesUninstallAndCommitMarksTheRecords)
{
    FillWorld();
    select.FillPrinterList();
    g_hostLog.clear();

    SetSelected(1, true);
    // At least one, because one change of selection may reach the view as more than one
    // notification.
    EXPECT_GE(CountOf(UM_ENABLE_UNINSTALL, 1), 1);
    select.CommitSelection();
    EXPECT_EQ(select.selectedCount, 1);
    // The flag is inverted: 0 means picked for removal, 1 means listed but passed over.
    EXPECT_EQ(data.printers[0].notSelected, 1); // Printer A, listed, not picked
    EXPECT_EQ(data.printers[2].notSelected, 0); // \\srv\B, picked
    EXPECT_EQ(data.printers[5].notSelected, 1); // Printer C
    // Records without an item keep their flag.
    EXPECT_EQ(data.printers[1].notSelected, 0);
    EXPECT_EQ(data.printers[3].notSelected, 0);
    EXPECT_EQ(data.printers[4].notSelected, 1);

    // Clearing the selection sends nothing; a commit then marks every listed printer.
    g_hostLog.clear();
    SetSelected(1, false);
    EXPECT_TRUE(g_hostLog.empty());
    select.CommitSelection();
    EXPECT_EQ(select.selectedCount, 0);
    EXPECT_EQ(data.printers[0].notSelected, 1);
    EXPECT_EQ(data.printers[2].notSelected, 1);
    EXPECT_EQ(data.printers[5].notSelected, 1);
}

TEST_F(SelectDlgTest, CommitFindsTheRecordWithoutRegardToCase)
{
    data.printers.push_back(Printer("Printer A", "ORVANTA A", 0, 1));
    select.FillPrinterList();
    // The record's name changes case after the fill; the item still finds it.
    data.printers[0].printerName = "PRINTER a";
    // Set to 1 beforehand, so the 0 found later can only come from a commit that matched "Printer
    // A" to "PRINTER a".
    data.printers[0].notSelected = 1;
    SetSelected(0, true);
    select.CommitSelection();
    EXPECT_EQ(data.printers[0].notSelected, 0);
    EXPECT_EQ(select.selectedCount, 1);
}

TEST_F(SelectDlgTest, ShownFlagFollowsWmShowWindow)
{
    // The host is never shown, so IsWindowVisible would stay false for the view; the flag follows
    // the message alone.
    ShowWindow(view, SW_SHOW);
    EXPECT_EQ(select.shown, 1u);
    ShowWindow(view, SW_HIDE);
    EXPECT_EQ(select.shown, 0u);
}

TEST_F(SelectDlgTest, MenuWithoutTheSwitchEndsWithSelectAll)
{
    FillWorld();
    select.FillPrinterList();
    RightClick();
    ASSERT_NE(select.popup, nullptr);
    // Separators count as items too; positions run from 0 to 7, which makes 7 the last one.
    ASSERT_EQ(GetMenuItemCount(select.popup), 8);
    EXPECT_EQ(GetMenuItemID(select.popup, 7), static_cast<UINT>(IDM_SELECT_ALL));
    // GetMenuState answers -1 for an id the menu does not contain, so this proves the item is
    // absent rather than gray.
    EXPECT_EQ(GetMenuState(select.popup, IDM_MORE_DETAILS, MF_BYCOMMAND), static_cast<UINT>(-1));
    // Nothing selected: "プリンタの削除" is gray.
    EXPECT_TRUE(Grayed(IDM_REMOVE_PRINTERS));
    // The default item is gray at this point, and without GMDI_USEDISABLED the search would skip
    // it.
    EXPECT_EQ(GetMenuDefaultItem(select.popup, FALSE, GMDI_USEDISABLED), static_cast<UINT>(IDM_REMOVE_PRINTERS));
    // After a fill the list is in list mode.
    EXPECT_TRUE(Checked(IDM_VIEW_LIST));
    EXPECT_FALSE(Checked(IDM_VIEW_LARGE));
    EXPECT_FALSE(Checked(IDM_VIEW_SMALL));
    EXPECT_FALSE(Checked(IDM_VIEW_DETAILS));
}

TEST_F(SelectDlgTest, MenuWithTheSwitchOffersMoreDetails)
{
    // Has to come before the first right click, as that is when the value is read.
    SetSwitch("1");
    FillWorld();
    select.FillPrinterList();
    RightClick();
    // The switch adds two entries to the usual eight.
    ASSERT_EQ(GetMenuItemCount(select.popup), 10);
    EXPECT_TRUE(Grayed(IDM_REMOVE_PRINTERS));
    EXPECT_TRUE(Grayed(IDM_MORE_DETAILS));

    // With a selection both commands are usable.
    SetSelected(0, true);
    // The gray states are checked only after the menu is opened again, now with a row selected.
    RightClick();
    EXPECT_FALSE(Grayed(IDM_REMOVE_PRINTERS));
    EXPECT_FALSE(Grayed(IDM_MORE_DETAILS));
}

TEST_F(SelectDlgTest, EmptySwitchCountsAsUnset)
{
    // The key and its value exist here, but the text has no characters, and the menu keeps its
    // eight entries.
    SetSwitch("");
    FillWorld();
    select.FillPrinterList();
    RightClick();
    EXPECT_EQ(GetMenuItemCount(select.popup), 8);
}

TEST_F(SelectDlgTest, SwitchIsReadOnceWhenThePopupIsFirstPrepared)
{
    SetSwitch("on");
    FillWorld();
    select.FillPrinterList();
    RightClick();
    EXPECT_EQ(GetMenuItemCount(select.popup), 10);
    // Cleared later, the switch is not read again: the item stays.
    SetSwitch("");
    RightClick();
    EXPECT_EQ(GetMenuItemCount(select.popup), 10);
}

TEST_F(SelectDlgTest, SwitchOfSixtyThreeCharactersFillsItsBufferAndCounts)
{
    // 63 characters and the terminator take exactly 64 bytes; the longest value that fits must
    // still count as set.
    SetSwitch(std::string(63, 'x').c_str());
    FillWorld();
    select.FillPrinterList();
    RightClick();
    EXPECT_EQ(GetMenuItemCount(select.popup), 10);
}

TEST_F(SelectDlgTest, ViewCommandsSwitchTheViewAndTheCheckMark)
{
    FillWorld();
    select.FillPrinterList();
    // The fill leaves the list view on, so LVS_LIST comes last: that way each of the four commands
    // really changes the view.
    const struct {
        UINT id;
        DWORD view;
    } cases[] = {{IDM_VIEW_LARGE, LVS_ICON},
                 {IDM_VIEW_SMALL, LVS_SMALLICON},
                 {IDM_VIEW_DETAILS, LVS_REPORT},
                 {IDM_VIEW_LIST, LVS_LIST}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SendMessageA(view, WM_COMMAND, c.id, 0);
        EXPECT_EQ(View(), c.view);
        RightClick();
        // Comparing all four ids checks that the new mark is set and that the previous one was
        // cleared.
        for (const auto& other : cases)
            EXPECT_EQ(Checked(other.id), other.id == c.id) << other.id;
    }
    // Changing the view four times has kept the rows.
    EXPECT_EQ(Count(), 3);
}

TEST_F(SelectDlgTest, SelectAllSelectsEveryRowAndEnablesUninstall)
{
    FillWorld();
    select.FillPrinterList();
    g_hostLog.clear();
    SendMessageA(view, WM_COMMAND, IDM_SELECT_ALL, 0);
    EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    EXPECT_GE(CountOf(UM_ENABLE_UNINSTALL, 1), 1);
}

TEST_F(SelectDlgTest, RemovePrintersCommitsThenPostsStartRemoval)
{
    FillWorld();
    select.FillPrinterList();
    // Row 2 is record 5, Printer C.
    SetSelected(2, true);
    g_hostLog.clear();
    SendMessageA(view, WM_COMMAND, IDM_REMOVE_PRINTERS, 0);
    // Committed at once; the start message is posted, not sent.
    EXPECT_EQ(data.printers[5].notSelected, 0);
    EXPECT_EQ(data.printers[0].notSelected, 1);
    // Still zero: the commit is finished before the main window hears of the removal, so it finds
    // the flags ready.
    EXPECT_EQ(CountOf(UM_START_REMOVAL, 0), 0);
    PumpMessages();
    EXPECT_EQ(CountOf(UM_START_REMOVAL, 0), 1);
}

TEST_F(SelectDlgTest, MoreDetailsOnlyCommits)
{
    FillWorld();
    select.FillPrinterList();
    // Rows 0 and 1 are records 0 and 2, which leaves record 5 as the one passed over.
    SetSelected(0, true);
    SetSelected(1, true);
    g_hostLog.clear();
    SendMessageA(view, WM_COMMAND, IDM_MORE_DETAILS, 0);
    // Delivers anything posted, so a start message would be in the log by the time the last check
    // looks for it.
    PumpMessages();
    EXPECT_EQ(select.selectedCount, 2);
    EXPECT_EQ(data.printers[0].notSelected, 0);
    EXPECT_EQ(data.printers[5].notSelected, 1);
    EXPECT_EQ(CountOf(UM_START_REMOVAL, 0), 0);
}

} // namespace
