// The details view: twelve category buttons over one list, the own-profile
// check box, and the directory variables.
#include "ui/ExtraInfoDlg.h"

#include "env/PathRecord.h"
#include "resources/resource.h"
#include "scripts/RemovalPlan.h"
#include "ui/TextFormat.h"

#include <cstdio>
#include <new>

namespace {

// List indexes of CUninstallProfile::List.
enum {
    // These numbers follow CUninstallProfile::List, not the order of the buttons. 10 has no name
    // here because no category shows that list.
    LIST_DELETEINI = 0,
    LIST_DELETELOADRUN = 1,
    LIST_UNSELFREGISTER = 2,
    LIST_PRINTPROCESSORS = 3,
    LIST_MONITORS = 4,
    LIST_SERVICES = 5,
    LIST_HOOKS = 6,
    LIST_FILES = 7,
    LIST_DRIVERS = 8,
    LIST_SHORTCUTS = 9,
    LIST_REGISTRYKEYS = 11,
};

// Each row ties a button to a category number, and the number to a profile list: the Registry
// button is category 7 and reads list 11. The column count has to equal what RuleOf gives for the
// same category, otherwise headers and cells no longer line up. The directories have no list, so
// their index is -1 and must not reach List().
const CDetailsCategory kCategories[DETAILS_CATEGORY_COUNT] = {
    {IDC_CAT_DELETEINI, "[*.DeleteIni]", 1, LIST_DELETEINI, 3, {"file", "section", "entry"}},
    {IDC_CAT_DELETELOADRUN, "[*.DeleteLoadRun]", 2, LIST_DELETELOADRUN, 2, {"Display", "File Name"}},
    {IDC_CAT_DRIVERS, "Drivers", 3, LIST_DRIVERS, 1, {"driver"}},
    {IDC_CAT_FILES, "Files", 4, LIST_FILES, 1, {"file"}},
    {IDC_CAT_HOOKS, "Hooks", 5, LIST_HOOKS, 2, {"file", "export"}},
    {IDC_CAT_MONITORS, "Monitors", 6, LIST_MONITORS, 1, {"Monitor Name"}},
    {IDC_CAT_REGISTRY, "Registry", 7, LIST_REGISTRYKEYS, 4,
     {"Base Key", "Sub Key", "Value Name", "Deltree"}},
    {IDC_CAT_PRINTPROCESSORS, "PrintProcessors", 8, LIST_PRINTPROCESSORS, 1, {"Print Processor Name"}},
    {IDC_CAT_SERVICES, "Services", 9, LIST_SERVICES, 1, {"NT Service Name"}},
    {IDC_CAT_SHORTCUTS, "Shortcuts", 10, LIST_SHORTCUTS, 3,
     {"Program Group", "Shortcut Description", "Special Location"}},
    {IDC_CAT_UNSELFREGISTER, "[*.UnSelfRegister]", 11, LIST_UNSELFREGISTER, 2,
     {"FileName", "Function Export"}},
    {IDC_CAT_DIRECTORIES, "Directories", 12, -1, 2, {"Dir Variable", "Dir Location"}},
};

const CDirectoryVariable kDirectories[] = {
    {"WINDIR", LOC_WINDIR},
    {"SYSDIR", LOC_SYSDIR},
    {"COLORDIR", LOC_COLORDIR},
    {"PRINTPROCDIR", LOC_PRINTPROCDIR},
    {"PRINTPROCDIR_W40", LOC_PRINTPROCDIR_W40},
    {"PRINTDRIVERDIR", LOC_PRINTDRIVERDIR},
    {"PRINTDRIVERDIR_W40", LOC_PRINTDRIVERDIR_W40},
};

// How the columns of a category take the fields of an entry: how many
// columns, and whether the last one stops at the next comma (the rest of the
// entry is then not shown) or takes the whole rest.
struct SplitRule {
    int columns;
    bool lastStopsAtComma;
};

// Keyed by category number, not by list index. A number without a rule gets zero columns, so
// SplitEntryColumns returns an empty vector and AddRow adds nothing.
SplitRule RuleOf(int category)
{
    // Categories 1 and 2 drop what follows their last column. For "a.ini,sec,key,1" category 1
    // shows "key" in its third column, while category 10, also three columns wide, would show
    // "key,1".
    switch (category) {
    case 1:
        return {3, true};
    case 2:
        return {2, true};
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
        return {1, false};
    case 5:
    case 11:
        return {2, false};
    case 7:
        return {4, false};
    case 10:
        return {3, false};
    default:
        return {0, false};
    }
}

const char kMultipleTitle[] = "Extra Info - Multiple Printers";
const char kPrinterTitle[] = "Extra Info - Printer: %s";
const char kMfgTitle[] = "Extra Info - Mfg: %s";
const char kUnknownTitle[] = "Extra Info - EMPTY AND UNKNOWN SETTINGS!!!";
const char kEmptyRow[] = "(empty)";
const char kUnknownCategoryRow[] = "(Huh? - what button did YOU push?!?!)";

} // namespace

const CDetailsCategory* DetailsCategories()
{
    return kCategories;
}

// The nullptr for other controls is what lets OnMessage pass over clicks on buttons that are no
// category.
const CDetailsCategory* DetailsCategoryOfButton(int buttonId)
{
    for (const CDetailsCategory& c : kCategories)
        if (c.buttonId == buttonId)
            return &c;
    return nullptr;
}

const CDetailsCategory* DetailsCategoryNumber(int category)
{
    for (const CDetailsCategory& c : kCategories)
        if (c.category == category)
            return &c;
    return nullptr;
}

// Cuts the entry from left to right, with start at the first character not yet used. The result
// has as many texts as the rule has columns, however many commas the entry holds. In category 7
// "A,B,C,1,2" gives "A", "B", "C" and "1,2"; in category 5 "a.dll" gives "a.dll" and an empty
// text.
std::vector<std::string> SplitEntryColumns(int category, const std::string& entry)
{
    const SplitRule rule = RuleOf(category);
    std::vector<std::string> columns;
    std::size_t start = 0;
    // Set once the rest of the entry has been taken. start does not move in that case, so without
    // the flag the next column would repeat the same text.
    bool exhausted = false;
    for (int c = 0; c < rule.columns; ++c) {
        if (exhausted) {
            columns.emplace_back();
            continue;
        }
        const bool last = c == rule.columns - 1;
        // npos has two sources here: no further comma, or a last column that takes the whole rest
        // and so does not look for one. Both are handled the same way below.
        const std::size_t comma =
            last && !rule.lastStopsAtComma ? std::string::npos : entry.find(',', start);
        if (comma == std::string::npos) {
            columns.push_back(entry.substr(start));
            exhausted = true;
        } else {
            columns.push_back(entry.substr(start, comma - start));
            // After a trailing comma start equals the length of the entry. substr accepts that
            // position and returns an empty text: "a.dll," has its comma at 5, start becomes 6,
            // and the second column is empty.
            start = comma + 1;
        }
    }
    return columns;
}

const CDirectoryVariable* DirectoryVariables(int& count)
{
    // Taken from the array, so a new row in kDirectories reaches the view without another change.
    count = static_cast<int>(sizeof(kDirectories) / sizeof(kDirectories[0]));
    return kDirectories;
}

// A kind that SetLocation refuses and one that leaves the directory empty both give an empty text,
// so the view shows a blank cell instead of a bare drive. File name and extension are passed as
// null because the place is a directory.
std::string DirectoryLocation(int kind)
{
    CFileSpec place;
    if (!place.SetLocation(kind) || place.dir[0] == '\0')
        return std::string();
    char location[TEXT_SIZE] = {};
    JoinPath(location, place.drive, place.dir, nullptr, nullptr);
    return location;
}

CExtraInfoDlg::CExtraInfoDlg(CUninstallData* data, int selectedCount)
    : data(data), selectedCount(selectedCount)
{
}

INT_PTR CExtraInfoDlg::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    ApplyDialogFont(window, message);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL || id == IDC_EXIT) {
            EndDialog(window, 1);
            return 1;
        }
        if (id == IDC_OWN_PROFILE) {
            // The own profile needs exactly one picked printer, since OwnProfileDriver yields a
            // single driver name. OnInitDialog disables the box under the same condition; this
            // test holds even if the command arrives all the same.
            ownProfile = IsDlgButtonChecked(window, IDC_OWN_PROFILE) == BST_CHECKED &&
                                 selectedCount == 1
                             ? 1
                             : 0;
            Fill();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) {
            if (const CDetailsCategory* clicked = DetailsCategoryOfButton(id)) {
                // Kept in the member, so that a later click on the own-profile box rebuilds the
                // list for the same category.
                category = clicked->category;
                Fill();
            }
        }
        return 0;
    }
    default:
        return 0;
    }
}

void CExtraInfoDlg::OnInitDialog()
{
    // The handle has to be there before Fill, which puts its columns and rows into this control.
    list = GetDlgItem(m_hWnd, IDC_DETAILS_LIST);
    // Clears the buttons whose ids lie between the first and the last one given, so the category
    // ids must stay in one range. The checked button matches the initial category 1. Setting the
    // mark sends no click, hence the Fill that follows.
    CheckRadioButton(m_hWnd, IDC_CAT_DELETEINI, IDC_CAT_DIRECTORIES, IDC_CAT_DELETEINI);
    Fill();
    EnableWindow(GetDlgItem(m_hWnd, IDC_OWN_PROFILE), selectedCount == 1 ? TRUE : FALSE);
    CenterWindow(m_hWnd, nullptr);
}

// Reads the notSelected flags that CSelectDlg::CommitSelection wrote, so the selection has to be
// committed before the view opens. The loop runs to the end, and a later match replaces an earlier
// one.
std::string CExtraInfoDlg::OwnProfileDriver() const
{
    // Only the printers the user can pick count: a foreign printer, one
    // removed in an earlier pass or one the filters did not list keeps
    // notSelected 0 or 1 for reasons of its own.
    std::string driver;
    if (!data)
        return driver;
    for (const CActivePrinter& printer : data->printers)
        if (printer.IsOffered() && printer.notSelected == 0)
            driver = printer.driverName;
    return driver;
}

// Runs at start-up and after a click on a category or on the own-profile box. Nothing is kept from
// the previous fill but the choice itself: plan, title, columns and rows are made anew.
void CExtraInfoDlg::Fill()
{
    CWaitCursor wait;
    try {
        // Declared ahead of the branches because source may point to it until the last row is
        // added.
        CUninstallProfile own;

        // Column 0 is deleted again and again because the others move down one place after each
        // deletion; a rising index would skip every second one. The loop stops at the first
        // deletion that fails, and columnCount then still tells how many are left.
        while (columnCount > 0 && SendMessageA(list, LVM_DELETECOLUMN, 0, 0))
            --columnCount;

        // Read before the plan is built: the masking cascade of the plan
        // selects printers that nobody picked.
        const std::string driver = OwnProfileDriver();

        // The plan of the current selection, built on a copy: the cascade
        // clears notSelected of masking printers, which must not reach the
        // records that a later Uninstall acts on.
        CUninstallData preview;
        if (data)
            preview = *data;
        // Runs without run data too: preview is then an empty record.
        BuildPlan(preview);

        if (list)
            SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);

        const CUninstallProfile* source = &preview.plan;
        char title[TEXT_SIZE] = {};
        // The driver's own profile goes before a manufacturer's, and the second search runs only
        // when the first finds nothing. If neither does, source stays on the plan built above.
        if (!ownProfile) {
            CopyText(title, sizeof(title), kMultipleTitle);
        } else if (FindProfileByName(preview, own, driver.c_str())) {
            source = &own;
            FormatText(title, sizeof(title), kPrinterTitle, own.name.c_str());
        } else if (FindMfgProfile(preview, own, driver.c_str())) {
            source = &own;
            FormatText(title, sizeof(title), kMfgTitle, own.name.c_str());
        } else {
            CopyText(title, sizeof(title), kUnknownTitle);
        }
        SetWindowTextA(m_hWnd, title);

        const CDetailsCategory* shown = DetailsCategoryNumber(category);
        if (!shown) {
            InsertListItem(list, kUnknownCategoryRow, -1, -1, 0);
        } else if (shown->category == DETAILS_DIRECTORIES) {
            // This branch has to come before the one that calls List, because the directories'
            // list index is -1.
            InsertColumns(*shown);
            FillDirectories();
        } else {
            InsertColumns(*shown);
            // A reference into preview or own, not a copy; both live until the rows are in.
            const TextList& entries = source->List(shown->listIndex);
            if (entries.empty())
                AddRow({kEmptyRow});
            for (const std::string& entry : entries)
                AddRow(SplitEntryColumns(shown->category, entry));
        }

        // Comes after the rows, so the columns are measured with their texts in place.
        for (int column = 0; column < columnCount; ++column)
            AutosizeColumn(list, column);
    } catch (const std::bad_alloc&) {
        // An exception cannot travel through the window manager's frames to
        // the entry: the view and the main window end here, and the program
        // with exit code 1.
        std::fputs("out of memory\n", stderr);
        // The selection view opened this box, and Windows makes the top-level window above a child
        // view the owner. That is how the main window is reached from here.
        HWND owner = GetWindow(m_hWnd, GW_OWNER);
        EndDialog(m_hWnd, 1);
        if (owner)
            EndDialog(owner, 1);
    }
}

void CExtraInfoDlg::InsertColumns(const CDetailsCategory& shown)
{
    for (int column = 0; column < shown.columnCount; ++column) {
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = 200;
        col.pszText = const_cast<char*>(shown.columns[column]);
        col.iSubItem = column;
        // Counts inserted columns, not requested ones, so that the deleting and sizing loops in
        // Fill stay within what the control holds.
        if (list &&
            SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&col)) != -1)
            ++columnCount;
    }
}

// The first text creates the row and the others become its subitems, addressed by the index the
// insertion returned. {"a.dll", "Func"} puts "a.dll" in column 0 and "Func" in column 1. If the
// insertion fails there is no row to hold the rest, and they are dropped.
void CExtraInfoDlg::AddRow(const std::vector<std::string>& columns)
{
    if (columns.empty())
        return;
    // Every shown text is held to a field of 260 bytes, cut at a character.
    const int item = InsertListItem(list, FitText(columns[0].c_str()).c_str(), -1, -1, 0);
    if (item == -1)
        return;
    for (std::size_t c = 1; c < columns.size(); ++c)
        SetListItemText(list, FitText(columns[c].c_str()).c_str(), item, static_cast<int>(c));
}

// The locations are resolved anew at each fill. A variable without a location keeps its row, with
// the second cell blank.
void CExtraInfoDlg::FillDirectories()
{
    int count = 0;
    const CDirectoryVariable* variables = DirectoryVariables(count);
    for (int i = 0; i < count; ++i)
        AddRow({variables[i].name, DirectoryLocation(variables[i].kind)});
}
