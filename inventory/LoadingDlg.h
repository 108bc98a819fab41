// The loading dialog (template 102): the start-up work, one step per tick of
// timer 1126, and the listing of the installed printers.
#pragma once

#include "inventory/LoadingSequence.h"
#include "ui/Dlg.h"

constexpr UINT_PTR LOADING_TIMER_ID = 1126;
constexpr UINT LOADING_TIMER_PERIOD = 300;
constexpr UINT LOADING_RESUMED_PERIOD = 200;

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
    LRESULT Progress(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
};
