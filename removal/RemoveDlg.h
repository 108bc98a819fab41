// The removal view ("IDD_REMOVE"): eighteen steps on timer 1130 with a
// checklist of nine rows.
#pragma once

#include "removal/RemovalContext.h"
#include "ui/Dlg.h"

constexpr UINT_PTR REMOVAL_TIMER_ID = 1130;
constexpr UINT REMOVAL_TIMER_PERIOD = 200;
constexpr int PROGRESS_ROW_COUNT = 9;
constexpr int LAST_REMOVAL_STEP = 17;

// State images of bitmap 305.
enum ProgressRowState { ROW_PENDING = 0, ROW_DONE = 1, ROW_CURRENT = 2 };

class CRemoveDlg : public CDlg, public CRemovalFront {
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

    // The default-printer messages, shown over this view.
    void ShowNotice(UINT textId, const char* text) override;

    // The pass this view drives: plan data, paths, platform facts, texts,
    // directory lists and the outcome of every item.
    CRemovalContext context;
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    HCURSOR savedCursor = nullptr;
    HCURSOR waitCursor = nullptr;
    int step = 0;
    int shownRow = 0;
    int progressShown = 0;
    HIMAGELIST stateIcons = nullptr;

private:
    void Initialise();
    void LoadStateIcons();
    void CreateRowFonts();
    void PaintRows();
    // The step named by step, and what the checklist shows after it.
    void RunCurrentStep();
    // 1 when the tick is to leave the step at 1.
    int CompanionStep();
    void Complete();
};
