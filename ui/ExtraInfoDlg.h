// The details view (dialog 103): one category at a time of what a removal of
// the printers picked in the selection view would try to remove, or of the
// picked printer's own profile, and where the directory variables point.
// It changes nothing: the plan it shows is built on a copy of the run data.
#pragma once

#include "scripts/UninstallData.h"
#include "ui/Dlg.h"

#include <string>
#include <vector>

constexpr int DETAILS_CATEGORY_COUNT = 12;
constexpr int DETAILS_DIRECTORIES = 12; // the category of the directory variables
constexpr int DETAILS_MAX_COLUMNS = 4;

// One category button: its control, text and category number, the profile
// list it shows (-1 for the directory variables) and its column headers.
struct CDetailsCategory {
    int buttonId;
    const char* text;
    int category;
    int listIndex;
    int columnCount;
    const char* columns[DETAILS_MAX_COLUMNS];
};

// The twelve categories in button order.
const CDetailsCategory* DetailsCategories();
// The category of a button or of a number; nullptr for none.
const CDetailsCategory* DetailsCategoryOfButton(int buttonId);
const CDetailsCategory* DetailsCategoryNumber(int category);

// The column texts of one entry of categories 1 to 11: fields between commas,
// the last column taking the rest where the category says so; a missing
// field is empty. Other categories give no columns.
std::vector<std::string> SplitEntryColumns(int category, const std::string& entry);

// One directory variable: its name and its location kind.
struct CDirectoryVariable {
    const char* name;
    int kind;
};
// The seven variables in the order the view lists them.
const CDirectoryVariable* DirectoryVariables(int& count);
// Drive and directory (ending in a backslash) of a location kind; empty when
// it cannot be resolved.
std::string DirectoryLocation(int kind);

class CExtraInfoDlg : public CDlg {
public:
    CExtraInfoDlg(CUninstallData* data, int selectedCount);
    CExtraInfoDlg(const CExtraInfoDlg&) = delete;
    CExtraInfoDlg& operator=(const CExtraInfoDlg&) = delete;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CExtraInfoDlg() override = default;

    // Rebuilds the list of the current category from the current selection.
    void Fill();
    // The driver whose own profile the check box shows: that of the last
    // printer the user can pick (offered) that is picked; empty for none.
    std::string OwnProfileDriver() const;

    CUninstallData* data;   // not owned
    int selectedCount;      // printers picked by the selection view's last commit
    HWND list = nullptr;    // control 2044
    int columnCount = 0;
    int ownProfile = 0;     // 1: the picked printer's own profile
    int category = 1;       // 1 to 12

private:
    void OnInitDialog();
    void InsertColumns(const CDetailsCategory& shown);
    void AddRow(const std::vector<std::string>& columns);
    void FillDirectories();
};
