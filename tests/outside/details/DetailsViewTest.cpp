// The details view of drvuninst.exe driven from outside as a user would:
// printers picked in the selection list, a right click, the last item of the
// context menu, the category buttons, the check box, and the list read
// through memory placed in the program. What the view lists is compared with
// what unmdump.exe prints for the same selection.
#include "ProgramFixture.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <fstream>

using namespace drive;
using namespace details;
namespace demo = testworld::demo;

namespace {

struct CategoryCase {
    int button;
    const char* text;
    int category;
    const char* list; // the profile list, as unmdump names it
    std::vector<std::string> headers;
};

const std::vector<CategoryCase>& Categories()
{
    static const std::vector<CategoryCase> cases = {
        {2026, "[*.DeleteIni]", 1, "DeleteIni", {"file", "section", "entry"}},
        {2028, "[*.DeleteLoadRun]", 2, "DeleteLoadRun", {"Display", "File Name"}},
        {2030, "Drivers", 3, "Drivers", {"driver"}},
        {2032, "Files", 4, "Files", {"file"}},
        {2034, "Hooks", 5, "Hooks", {"file", "export"}},
        {2036, "Monitors", 6, "Monitors", {"Monitor Name"}},
        {2038, "Registry", 7, "RegistryKeys", {"Base Key", "Sub Key", "Value Name", "Deltree"}},
        {2040, "PrintProcessors", 8, "PrintProcessors", {"Print Processor Name"}},
        {2041, "Services", 9, "Services", {"NT Service Name"}},
        {2042, "Shortcuts", 10, "Shortcuts", {"Program Group", "Shortcut Description", "Special Location"}},
        {2043, "[*.UnSelfRegister]", 11, "UnSelfRegister", {"FileName", "Function Export"}},
        {2045, "Directories", 12, "", {"Dir Variable", "Dir Location"}},
    };
    return cases;
}

// Presses a button and returns when the program has handled the press.
void Press(HWND button)
{
    SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kWait, nullptr);
}

bool Checked(HWND view, int id)
{
    return SendMessageA(GetDlgItem(view, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string WithBackslash(const char* path)
{
    std::string p = path;
    if (!p.empty() && p.back() != '\\')
        p += '\\';
    return p;
}

// The seven directory rows as this process finds the folders.
Rows ExpectedDirectories()
{
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    char color[MAX_PATH] = {};
    if (HMODULE mscms = LoadLibraryA("mscms.dll")) {
        using GetColorDirectoryFn = BOOL(WINAPI*)(const char*, char*, DWORD*);
        auto get = reinterpret_cast<GetColorDirectoryFn>(
            reinterpret_cast<void*>(GetProcAddress(mscms, "GetColorDirectoryA")));
        DWORD size = MAX_PATH;
        if (get)
            get(nullptr, color, &size);
        FreeLibrary(mscms);
    }
    char procs[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(procs), MAX_PATH, &needed);
    char drivers[MAX_PATH] = {};
    GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(drivers), MAX_PATH, &needed);
    char drivers40[MAX_PATH] = {};
    GetPrinterDriverDirectoryA(nullptr, const_cast<char*>("Windows 4.0"), 1,
                               reinterpret_cast<BYTE*>(drivers40), MAX_PATH, &needed);
    return {{"WINDIR", WithBackslash(windows)},
            {"SYSDIR", WithBackslash(system)},
            {"COLORDIR", WithBackslash(color)},
            {"PRINTPROCDIR", WithBackslash(procs)},
            {"PRINTPROCDIR_W40", WithBackslash(procs)},
            {"PRINTDRIVERDIR", WithBackslash(drivers)},
            {"PRINTDRIVERDIR_W40", WithBackslash(drivers40)}};
}

// Every category of the view against the lists of a profile record as
// unmdump prints it (the plan, or one profile).
void ExpectCategories(HWND view, HANDLE process, const Json& lists)
{
    ASSERT_TRUE(lists.is_object()) << "unmdump gave no lists";
    HWND listWindow = GetDlgItem(view, IDC_DETAILS_LIST);
    RemoteList list(listWindow, process);
    for (const CategoryCase& c : Categories()) {
        SCOPED_TRACE(c.text);
        Press(GetDlgItem(view, c.button));
        for (const CategoryCase& other : Categories())
            EXPECT_EQ(Checked(view, other.button), other.button == c.button) << other.text;
        const int columns = ColumnCount(listWindow);
        ASSERT_EQ(columns, static_cast<int>(c.headers.size()));
        EXPECT_EQ(ReadHeaders(list, columns), c.headers);
        const Rows rows = ReadRows(list, columns);
        if (c.category == 12)
            EXPECT_EQ(rows, ExpectedDirectories());
        else
            EXPECT_EQ(rows, ExpectedRows(c.category, lists[c.list], columns));
    }
}

// The printers of unmdump's live listing with the selection of the user:
// picked printers go, the other printers the user can pick stay; records the
// filters did not list stay, another maker's printers keep the listing's 0.
Json PrintersPicked(const Json& listed, const std::vector<std::string>& pickedAnsi)
{
    Json printers = Json::array();
    for (Json record : listed) {
        const std::string name = Ansi(record["printerName"].get<std::string>());
        const bool picked = std::find(pickedAnsi.begin(), pickedAnsi.end(), name) != pickedAnsi.end();
        int notSelected = 0;
        if (record["isListed"] == 0)
            notSelected = 1;
        else if (record["isForeign"] == 0)
            notSelected = picked ? 0 : 1;
        record["notSelected"] = notSelected;
        printers.push_back(record);
    }
    return printers;
}

// unmdump plan for that selection, through a printers file.
UnmdumpRun PlanFor(const Json& listed, const std::vector<std::string>& pickedAnsi)
{
    const std::string file = testworld::TestWorld::TempDirectory() + "details-printers.json";
    {
        std::ofstream out(file, std::ios::binary);
        out << PrintersPicked(listed, pickedAnsi).dump();
    }
    UnmdumpRun run = RunUnmdump("plan --printers \"" + file + "\"");
    DeleteFileA(file.c_str());
    return run;
}

const Json* ProfileNamed(const Json& profiles, const std::string& utf8Name)
{
    for (const Json& p : profiles["profiles"])
        if (p["name"] == utf8Name)
            return &p;
    return nullptr;
}

class DetailsViewTest : public ProgramTest {};

TEST_F(DetailsViewTest, ListsThePlanOfTheSelectionAsUnmdumpDoes)
{
    ASSERT_TRUE(InstallRichWorld(world)) << (world.Errors().empty() ? "" : world.Errors().front());
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kSwitchKey, "", "1"));
    ASSERT_NE(StartAndWaitForMainWindow(), nullptr);

    UnmdumpRun live = RunUnmdump("plan");
    ASSERT_EQ(live.exitCode, 0u) << live.err;
    ASSERT_TRUE(live.out.is_object());

    // Two printers picked.
    const std::vector<std::string> picked = {Ansi(demo::PRINTER_660), Ansi(demo::PRINTER_880N)};
    Pick(picked);
    UnmdumpRun two = PlanFor(live.out["printers"], picked);
    ASSERT_EQ(two.exitCode, 0u) << two.err;

    HWND view = OpenDetails(picked[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(WindowText(view), "Extra Info - Multiple Printers");
    EXPECT_EQ(WindowText(GetDlgItem(view, IDOK)), "Close");
    EXPECT_EQ(WindowText(GetDlgItem(view, IDC_OWN_PROFILE)), "View this profile's UNZ settings only");
    bool labelSeen = false;
    for (HWND c = GetWindow(view, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (WindowText(c) ==
            "List of what uninstall will attempt to uninstall if you remove the selected printers")
            labelSeen = true;
    EXPECT_TRUE(labelSeen);
    for (const CategoryCase& c : Categories())
        EXPECT_EQ(WindowText(GetDlgItem(view, c.button)), c.text);
    // The first category is shown first; two picked printers leave the box off.
    EXPECT_TRUE(Checked(view, 2026));
    EXPECT_FALSE(Enabled(view, IDC_OWN_PROFILE));
    ExpectCategories(view, app->process, two.out["plan"]);
    CloseDetails(view);

    // The selection is what it was.
    auto list = SelectionList();
    EXPECT_EQ(list->SelectedCount(), 2);

    // Every listed printer picked: the live listing of unmdump chooses the same.
    std::vector<std::string> all;
    for (int i = 0; i < list->Count(); ++i)
        all.push_back(list->Text(i, 0));
    Pick(all);
    view = OpenDetails(all[0]);
    ASSERT_NE(view, nullptr);
    ExpectCategories(view, app->process, live.out["plan"]);
    CloseDetails(view);
}

// The check box shows the own profile of the one picked printer: its driver's
// profile, else its manufacturer's, else the plan with a warning caption.
TEST_F(DetailsViewTest, CheckBoxShowsTheProfileOfTheOnePickedPrinter)
{
    ASSERT_TRUE(InstallRichWorld(world)) << (world.Errors().empty() ? "" : world.Errors().front());
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kSwitchKey, "", "on"));
    ASSERT_NE(StartAndWaitForMainWindow(), nullptr);

    UnmdumpRun live = RunUnmdump("plan");
    ASSERT_EQ(live.exitCode, 0u) << live.err;
    UnmdumpRun profiles = RunUnmdump("profiles");
    ASSERT_EQ(profiles.exitCode, 0u) << profiles.err;

    struct Case {
        const char* printer;
        const char* caption;
        const char* profile; // nullptr: the plan of the selection
    } cases[] = {
        {demo::PRINTER_880N, "Extra Info - Printer: ORVANTA Pixora 880N", "ORVANTA Pixora 880N"},
        {demo::PRINTER_660, "Extra Info - Printer: ORVANTA Pixora 660", "ORVANTA Pixora 660"},
        {PRINTER_990, "Extra Info - Mfg: ORVANTA", "ORVANTA"},
        {PRINTER_KESTREL, "Extra Info - EMPTY AND UNKNOWN SETTINGS!!!", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const std::string printer = Ansi(c.printer);
        Pick({printer});
        HWND view = OpenDetails(printer);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(WindowText(view), "Extra Info - Multiple Printers");
        ASSERT_TRUE(Enabled(view, IDC_OWN_PROFILE)) << "one picked printer enables the box";
        EXPECT_FALSE(Checked(view, IDC_OWN_PROFILE));

        Press(GetDlgItem(view, IDC_OWN_PROFILE));
        EXPECT_TRUE(Checked(view, IDC_OWN_PROFILE));
        EXPECT_EQ(WindowText(view), c.caption);
        if (c.profile) {
            const Json* profile = ProfileNamed(profiles.out, c.profile);
            ASSERT_NE(profile, nullptr) << "unmdump lists no profile " << c.profile;
            ExpectCategories(view, app->process, *profile);
        } else {
            UnmdumpRun plan = PlanFor(live.out["printers"], {printer});
            ASSERT_EQ(plan.exitCode, 0u) << plan.err;
            ExpectCategories(view, app->process, plan.out["plan"]);
        }

        // Unchecked again: the plan of the selection.
        Press(GetDlgItem(view, IDC_OWN_PROFILE));
        EXPECT_EQ(WindowText(view), "Extra Info - Multiple Printers");
        CloseDetails(view);
    }
}

// Opening the details rebuilds the plan, whose masking cascade selects the
// masking printer of a picked printer. The view works on a copy: after it
// closed, another pick leaves the masking printer staying, as a new opening
// of the view (the plan Uninstall would build) and unmdump both say.
TEST_F(DetailsViewTest, ClosedViewLeavesTheSelectionAsItWas)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    // The masking printer's driver has a profile of its own: what the plan
    // holds then depends on whether that printer goes.
    ASSERT_TRUE(world.InstallScript(testworld::Place::DriverDir3,
                                    "[UnPrinterDrivers]\r\nVeilor Virtual Printer (PSCRIPT),VVP,4\r\n"
                                    "[VVP.Files]\r\nVEILVP.DLL\r\n"));
    ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kSwitchKey, "", "1"));
    // The masking printer's driver is not the maker's: the filter does not
    // list it, so no commit of the selection list touches its record.
    HWND main = StartAndWaitForMainWindow("/MFG:ORVANTA");
    ASSERT_NE(main, nullptr);
    auto list = SelectionList();
    ASSERT_EQ(list->Find(Ansi(demo::PRINTER_MASKED)), -1) << "the masking printer is listed";
    UnmdumpRun live = RunUnmdump("plan /MFG:ORVANTA");
    ASSERT_EQ(live.exitCode, 0u) << live.err;

    const std::string maskedPrinter = Ansi(demo::PRINTER_880N);
    Pick({maskedPrinter});
    HWND view = OpenDetails(maskedPrinter);
    ASSERT_NE(view, nullptr);
    CloseDetails(view);
    EXPECT_EQ(list->SelectedCount(), 1);

    // Another printer instead: the masking printer stays, and with it the
    // files of its driver's profile.
    const std::string other = Ansi(demo::PRINTER_660);
    Pick({other});
    UnmdumpRun plan = PlanFor(live.out["printers"], {other});
    ASSERT_EQ(plan.exitCode, 0u) << plan.err;
    for (const Json& entry : plan.out["plan"]["Files"])
        ASSERT_NE(entry.get<std::string>(), "VEILVP.DLL") << "the masking printer's files would go";
    view = OpenDetails(other);
    ASSERT_NE(view, nullptr);
    ExpectCategories(view, app->process, plan.out["plan"]);
    CloseDetails(view);
}

// Without the per-user switch, or with an empty one, the menu has no details
// item: its last item is "select all".
TEST_F(DetailsViewTest, NoDetailsItemWithoutTheSwitch)
{
    ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    struct Case {
        const char* name;
        bool set;
        const char* value;
    } cases[] = {{"no switch", false, ""}, {"empty switch", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set) {
            ASSERT_TRUE(world.SetRegistryString(HKEY_CURRENT_USER, kSwitchKey, "", c.value));
        }
        HWND main = StartAndWaitForMainWindow();
        ASSERT_NE(main, nullptr);
        auto list = SelectionList();
        const std::string printer = Ansi(demo::PRINTER_660);
        Pick({printer});
        ASSERT_EQ(list->SelectedCount(), 1);
        ChooseLastItemOfTheContextMenu(printer);
        EXPECT_TRUE(WaitUntil([&] { return list->SelectedCount() == list->Count(); }, kWait))
            << "the last item did not select all";
        Sleep(500);
        EXPECT_EQ(FindDialogWith(app->pid, IDC_DETAILS_LIST), nullptr) << "a details view opened";
        PostMessageA(main, WM_CLOSE, 0, 0);
        DWORD code = 0;
        EXPECT_TRUE(app->WaitExit(kWait, &code));
        app.reset();
    }
}

// A caption composed from a long profile name is cut to its 260-byte field at
// a character boundary: "Extra Info - Printer: " and a driver name of 240
// bytes would be 262 bytes; the last double-byte character that does not fit
// whole is left out.
TEST_F(DetailsViewTest, LongProfileNameIsCutAtACharacterInTheCaption)
{
    std::string name = "ORVANTA ";
    for (int i = 0; i < 116; ++i)
        name += "ア";
    const std::string nameAnsi = Ansi(name);
    ASSERT_EQ(nameAnsi.size(), 240u);

    testworld::DriverSpec driver;
    driver.name = nameAnsi;
    driver.dataFile = "ORVLONG.PPD";
    testworld::PrinterSpec printer;
    printer.name = "ORVANTA Long";
    printer.driver = nameAnsi;
    printer.driverTag = true;
    const std::string script = "[UnPrinterDrivers]\r\n" + nameAnsi + ",PLONG,1\r\n[PLONG.Files]\r\nORVLONG.PPD\r\n";
    ASSERT_TRUE(world.InstallDriver(driver) && world.InstallPrinter(printer) &&
                world.InstallScript(testworld::Place::DriverDir, script) &&
                world.SetRegistryString(HKEY_CURRENT_USER, kSwitchKey, "", "1"))
        << (world.Errors().empty() ? "" : world.Errors().front());
    ASSERT_NE(StartAndWaitForMainWindow(), nullptr);

    Pick({"ORVANTA Long"});
    HWND view = OpenDetails("ORVANTA Long");
    ASSERT_NE(view, nullptr);
    Press(GetDlgItem(view, IDC_OWN_PROFILE));
    const std::string expected = "Extra Info - Printer: " + nameAnsi.substr(0, 236);
    ASSERT_EQ(expected.size(), 258u);
    EXPECT_EQ(WindowText(view), expected);
    EXPECT_TRUE(app->Running());
    // The profile's own list is shown.
    Press(GetDlgItem(view, 2032));
    RemoteList list(GetDlgItem(view, IDC_DETAILS_LIST), app->process);
    EXPECT_EQ(ReadRows(list, 1), Rows{{"ORVLONG.PPD"}});
    CloseDetails(view);
}

} // namespace
