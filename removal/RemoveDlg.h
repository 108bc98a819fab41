// The removal view ("IDD_REMOVE"): eighteen steps on timer 1130 with a
// checklist of nine rows.
#pragma once

#include "env/PartThread.h"
#include "removal/RemovalContext.h"
#include "removal/RemovalSteps.h"
#include "removal/backup/Backup.h"
#include "ui/Dlg.h"

#include <memory>
#include <string>

constexpr UINT_PTR REMOVAL_TIMER_ID = 1130;
// The one-shot timer of the pause before a directory is asked a second time.
constexpr UINT_PTR DIRECTORY_PAUSE_TIMER_ID = 1131;
// Continues a step in slices when input or a repaint waits (ContinueInSlices).
constexpr UINT_PTR REMOVAL_SLICE_TIMER_ID = 1132;
// A step whose work does not fit one tick goes on in slices of about this
// many ms, each started by a message the view posts to itself (not by the
// timer, so the removal takes no longer); the busy flag stays set meanwhile.
constexpr UINT REMOVAL_SLICE_MS = 50;
constexpr UINT UM_REMOVAL_SLICE = WM_APP + 27;
constexpr UINT REMOVAL_TIMER_PERIOD = 200;
constexpr int PROGRESS_ROW_COUNT = 9;
constexpr int LAST_REMOVAL_STEP = STEP_PASS_COMPLETE;
static_assert(CHECKLIST_DONE == PROGRESS_ROW_COUNT, "the step table's rows are the checklist's");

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
    // Builds the directory lists and then starts the steps on the timer.
    // The lists are built at once up to the first pause before a second ask;
    // the pauses run on a one-shot timer, so the window answers meanwhile.
    void StartRemoval();
    // True from StartRemoval until the lists are built and the steps' timer
    // runs.
    bool BuildingLists() const { return listVariable >= 0; }

    // reset: every row pending, repainted now. Otherwise rows are drawn
    // against the shown row, repainted now, and the shown row moves on.
    void RefreshProgress(bool reset);
    // Gives the row's text its font and draws its state image into dc.
    void DrawProgressRow(int row, HDC dc);
    // The state the next repaint draws for a row.
    int RowState(int row) const;
    void RunRemovalStep(UINT_PTR timerId);
    // True while the current step goes on in slices.
    bool slicePending = false;
    // The removal's schedule: its n-th tick is due REMOVAL_TIMER_PERIOD * n
    // after scheduleStart (GetTickCount64; 0 while the steps' timer does not
    // run); ticksBegun ticks have come. Each tick sets the timer for the next tick's time, so a run that
    // fell behind (a step that overran its tick) takes the steps that are
    // due at once, one a message, until it is on its schedule again.
    unsigned long long scheduleStart = 0;
    unsigned long ticksBegun = 0;
    double stepBegan = 0; // the benchmark's clock at the current step's tick
    // The pass's start and the INI step run here while the view waits for
    // them in slices: each is one spooler listing or file write that cannot
    // be cut, and takes half a second on a large or busy machine.
    CPartThread partThread;
    // Begins part on the part thread for the current step's first slice and
    // waits for it a moment; false while it runs (the next slice is asked for).
    bool RunOnPartThread(const std::function<void()>& part);

    // The controls of a checklist row; -1 for a control that is none.
    static int RowTextId(int row);
    static int RowIconId(int row);
    static int RowOfIconControl(int controlId);

    // The default-printer messages, shown over this view.
    void ShowNotice(UINT textId, const char* text) override;

    // The pass this view drives: plan data, paths, platform facts, texts,
    // directory lists and the outcome of every item.
    CRemovalContext context;
    // Whether each pass keeps a backup of what it takes (the program turns
    // it on); the pass's backup, made with the pass's start, before the
    // first removal, in DefaultBackupFolder. A pass whose backup cannot be
    // made (no space, the folder refused) removes nothing and says why.
    bool keepBackup = false;
    std::unique_ptr<CBackupStore> backup;
    UINT backupRefusal = 0;     // IDS_BACKUP_SPACE_SHORT or IDS_BACKUP_NOT_MADE; 0 when ready
    std::string backupRefusalText; // the "%s" of that text
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    HCURSOR savedCursor = nullptr;
    HCURSOR waitCursor = nullptr;
    int step = STEP_PASS_START;
    int shownRow = 0;
    int progressShown = 0;
    int listVariable = -1; // the directory variable being asked, -1 when none
    HIMAGELIST stateIcons = nullptr;

private:
    // Asks the directory variables from listVariable on (the first one a
    // second time when secondAsk) until a pause is due or all are asked;
    // then starts the steps.
    void ContinueDirectoryLists(bool secondAsk);
    void Initialise();
    void LoadStateIcons();
    void CreateRowFonts();
    void PaintRows();
    // The step named by step, and what the checklist shows after it; with
    // newTick false the next slice of a step that a tick began.
    void RunSlice(bool newTick);
    void RunCurrentStep();
    // The step's executors as its record says (at once, in slices, or on
    // the part thread), or their next slice; false when the step goes on in
    // a next slice (one is posted).
    bool RunExecutors();
    // 1 when the tick is to leave the step at 1.
    int CompanionStep();
    void Complete();
    // On the part thread, after the pass's start: the space the backup needs
    // checked and its folder made (keepBackup).
    void PrepareBackup();
    // A pass whose backup was refused: the reason shown, nothing removed.
    void EndWithoutRemoval();
    // The view's message with a text id whose "%s" is insert.
    void ShowComposed(UINT textId, const std::string& insert);
};
