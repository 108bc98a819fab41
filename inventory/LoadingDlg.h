// The loading dialog (template 102): the start-up work, one step per tick of
// timer 1126, and the listing of the installed printers.
#pragma once

#include "inventory/LoadingSequence.h"
#include "ui/Dlg.h"

constexpr UINT_PTR LOADING_TIMER_ID = 1126;
// Continues a step in slices when input or a repaint waits (ContinueInSlices).
constexpr UINT_PTR LOADING_SLICE_TIMER_ID = 1127;
constexpr UINT LOADING_TIMER_PERIOD = 300;
constexpr UINT LOADING_RESUMED_PERIOD = 200;
// A step whose work does not fit one tick goes on in slices of about this
// many ms, each started by a message the dialog posts to itself (not by the
// timer, so the loading takes no longer); LoadingBusy stays set meanwhile.
constexpr UINT LOADING_SLICE_MS = 50;
constexpr UINT UM_LOADING_SLICE = WM_APP + 26;

// A tick that finds LoadingBusy set does nothing (0 at program start).
extern int LoadingBusy;

class CLoadingDlg : public CDlg, public CLoadingSequence {
public:
    CLoadingDlg() = default;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CLoadingDlg() override = default;

protected:
    // The progress bar, message boxes over the dialog, the dialog ended when
    // the spooler does not answer.
    void MoveProgress(int position, int stepSize) override;
    void ShowStopNotice(UINT textId) override;
    void SpoolerNotAnswering() override;

private:
    void Initialise();
    void AskCancel();
    void Tick(UINT_PTR timerId);
    // Runs the current step, or its next slice; newStep: the tick's start.
    void RunSlice(bool newStep);
    // The next slice of the step, or later when a message box asks.
    void TakeSlice();

    // The cancel question is shown; a slice that comes meanwhile waits for
    // the answer.
    bool asking = false;
    bool sliceWaiting = false;
    double stepBegan = 0; // the benchmark's clock at the current step's tick
    LRESULT Progress(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
};
