// The table of the removal steps against the removal view's checklist as the
// resources of drvuninst.exe build it: every row of the dialog is the row of
// a step, in the order of the pass, and a step's row says what the step does.
#include "removal/RemoveDlg.h"
#include "removal/RemovalSteps.h"
#include "resources/resource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

namespace {

// The removal view made from its template, without a parent.
struct CChecklistView {
    CChecklistView()
    {
        // The view is a child window: a plain popup holds it.
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        CreateDialogParamA(GetModuleHandleA(nullptr), "IDD_REMOVE", parent, DlgProc,
                           reinterpret_cast<LPARAM>(static_cast<CDlg*>(&view)));
    }
    ~CChecklistView()
    {
        if (view.m_hWnd)
            DestroyWindow(view.m_hWnd);
        if (parent)
            DestroyWindow(parent);
    }
    CChecklistView(const CChecklistView&) = delete;
    CChecklistView& operator=(const CChecklistView&) = delete;

    // The rows of the template: one state image (a bitmap static) a row.
    int TemplateRows() const
    {
        int rows = 0;
        EnumChildWindows(
            view.m_hWnd,
            [](HWND child, LPARAM count) -> BOOL {
                char kind[32] = {};
                GetClassNameA(child, kind, sizeof kind);
                const LONG style = GetWindowLongA(child, GWL_STYLE);
                if (lstrcmpiA(kind, "Static") == 0 && (style & SS_TYPEMASK) == SS_BITMAP)
                    ++*reinterpret_cast<int*>(count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&rows));
        return rows;
    }

    std::string RowText(int row) const
    {
        char text[512] = {};
        GetDlgItemTextA(view.m_hWnd, CRemoveDlg::RowTextId(row), text, sizeof text);
        return text;
    }

    HWND parent = nullptr;
    CRemoveDlg view;
};

TEST(StepTable, EveryStepHasOneRecordInOrderAndOneName)
{
    std::set<std::string> names;
    for (int step = 0; step < REMOVAL_STEP_COUNT; ++step) {
        const CRemovalStepRecord& record = RemovalStepRecord(step);
        SCOPED_TRACE(record.name);
        EXPECT_EQ(step, record.step);
        EXPECT_TRUE(names.insert(record.name).second) << "a name of two steps";
        EXPECT_EQ(step, RemovalStepNamed(record.name));
        EXPECT_STREQ(record.name, RemovalStepName(step));
        // The front end's own steps have no work in the table; every other
        // step has.
        EXPECT_EQ(record.calls == StepCalls::FRONT_END, record.run == nullptr);
    }
    EXPECT_EQ(-1, RemovalStepNamed("no such step"));
    EXPECT_STREQ("", RemovalStepName(REMOVAL_STEP_COUNT));
    EXPECT_EQ(StepCalls::FRONT_END, RemovalStepRecord(STEP_PASS_START).calls);
    EXPECT_EQ(StepCalls::FRONT_END, RemovalStepRecord(LAST_REMOVAL_STEP).calls);
}

TEST(StepTable, TheRowsOfTheStepsAreTheChecklistOfTheRemovalView)
{
    CChecklistView checklist;
    ASSERT_NE(nullptr, checklist.view.m_hWnd);
    const int rows = checklist.TemplateRows();
    EXPECT_EQ(PROGRESS_ROW_COUNT, rows);
    EXPECT_EQ(CHECKLIST_DONE, rows) << "the row after the last is every row done";

    // The pass begins on the first row and ends with every row done; the
    // rows go down the checklist as the steps go on, and none is passed
    // over.
    EXPECT_EQ(0, RemovalStepRecord(STEP_PASS_START).row);
    EXPECT_EQ(CHECKLIST_DONE, RemovalStepRecord(LAST_REMOVAL_STEP).row);
    std::set<int> shown;
    for (int step = 0; step < REMOVAL_STEP_COUNT; ++step) {
        const int row = RemovalStepRecord(step).row;
        SCOPED_TRACE(RemovalStepName(step));
        EXPECT_GE(row, 0);
        EXPECT_LE(row, CHECKLIST_DONE);
        if (step > 0) {
            const int before = RemovalStepRecord(step - 1).row;
            EXPECT_TRUE(row == before || row == before + 1) << "from row " << before << " to " << row;
        }
        shown.insert(row);
    }
    for (int row = 0; row < rows; ++row)
        EXPECT_EQ(1u, shown.count(row)) << "row " << row << " is no step's";
}

// What each step's row says, as the view fills it from the string table.
TEST(StepTable, AStepsRowNamesItsWork)
{
    CChecklistView checklist;
    ASSERT_NE(nullptr, checklist.view.m_hWnd);
    struct RowCase {
        RemovalStep step;
        UINT text;
    };
    const RowCase cases[] = {
        {STEP_PASS_START, IDS_ROW_PROFILE},     // the profile of the uninstall
        {STEP_COMPANION, IDS_ROW_ADDONS},       // add-ons
        {STEP_HOOKS, IDS_ROW_ADDONS},           // add-ons
        {STEP_PRINTERS, IDS_ROW_PRINTERS},      // printers
        {STEP_DRIVERS, IDS_ROW_DRIVERS},        // drivers
        {STEP_MONITORS, IDS_ROW_MONITORS},      // monitors
        {STEP_PROCESSORS, IDS_ROW_PROCESSORS},  // print processors
        {STEP_SERVICES, IDS_ROW_SERVICES},      // services
        {STEP_SHORTCUTS, IDS_ROW_REGISTRY},     // registry entries, INI files, program groups
        {STEP_INI_ENTRIES, IDS_ROW_REGISTRY},
        {STEP_STARTUP_ENTRIES, IDS_ROW_REGISTRY},
        {STEP_FILES, IDS_ROW_FILES},            // files
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(RemovalStepName(c.step));
        const int row = RemovalStepRecord(c.step).row;
        ASSERT_LT(row, PROGRESS_ROW_COUNT);
        EXPECT_EQ(std::string(checklist.view.context.texts.GetText(c.text)), checklist.RowText(row));
    }
}

} // namespace
