// The removal view ("IDD_REMOVE"): eighteen steps on timer 1130 with a
// checklist of nine rows.
#pragma once

#include "env/OSVersion.h"
#include "env/ResText.h"
#include "scripts/TextUtil.h"
#include "scripts/UninstallData.h"
#include "ui/Dlg.h"

constexpr UINT_PTR REMOVAL_TIMER_ID = 1130;
constexpr UINT REMOVAL_TIMER_PERIOD = 200;
constexpr int PROGRESS_ROW_COUNT = 9;
constexpr int LAST_REMOVAL_STEP = 17;

// State images of bitmap 305.
enum ProgressRowState { ROW_PENDING = 0, ROW_DONE = 1, ROW_CURRENT = 2 };

class CRemoveDlg : public CDlg {
public:
    CRemoveDlg();
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CRemoveDlg() override;

    CRemoveDlg(const CRemoveDlg&) = delete;
    CRemoveDlg& operator=(const CRemoveDlg&) = delete;

    void Show(int visible);
    void StartRemoval();

    // reset: every row pending, repainted now. Otherwise rows are drawn
    // against the shown row, repainted now, and the shown row moves on.
    void RefreshProgress(bool reset);
    // Gives the row's text its font and draws its state image into dc.
    void DrawProgressRow(int row, HDC dc);
    // The state the next repaint draws for a row.
    int RowState(int row) const;
    void RunRemovalStep(UINT_PTR timerId);

    // The controls of a checklist row; -1 for a control that is none.
    static int RowTextId(int row);
    static int RowIconId(int row);
    static int RowOfIconControl(int controlId);

    CUninstallData* data = nullptr;
    char driverDirPath[TEXT_SIZE] = {};       // PRINTDRIVERDIR, drive and directory
    char windowsDirPath[TEXT_SIZE] = {};      // WINDIR, drive and directory
    char driverSubfolderPath[TEXT_SIZE] = {}; // driver directory + first Directorys entry
    char recordedDriverName[TEXT_SIZE] = {};  // driver of the last printer opened for removal
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    HCURSOR savedCursor = nullptr;
    HCURSOR waitCursor = nullptr;
    char companionPath[256] = {};
    HANDLE companionProcess = nullptr; // owned; COMPANION_PLACEHOLDER on Win32s
    int step = 0;
    int shownRow = 0;
    int progressShown = 0;
    COSVersion platform;
    CResText texts;
    HIMAGELIST stateIcons = nullptr;
    TextList systemDirs;  // SYSDIR, WINDIR, COLORDIR
    TextList spoolerDirs; // PRINTDRIVERDIR, PRINTPROCDIR and their "Windows 4.0" forms

    // Stands for a companion program that could not be started on Win32s,
    // where its window is watched instead of a process.
    static const HANDLE COMPANION_PLACEHOLDER;

private:
    void Initialise();
    void CreateRowFonts();
    void BuildDirectoryLists();
    void PaintRows();
    // 1 when the tick is to leave the step at 1.
    int WaitForCompanion();
    void Complete();
    void ForgetCompanion();
};
