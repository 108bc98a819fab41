// The loading dialog: the start-up work, one step per tick of timer 1126,
// with a progress bar. It ends with 1 when everything is loaded, with 0 when
// the user cancels or a step fails.
#include "inventory/LoadingDlg.h"

#include "env/BenchTrace.h"
#include "resources/resource.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <new>

int LoadingBusy = 0;

namespace {


} // namespace

LRESULT CLoadingDlg::Progress(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendDlgItemMessageA(m_hWnd, IDC_LOADING_PROGRESS, message, wParam, lParam);
}

INT_PTR CLoadingDlg::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    ApplyDialogFont(window, message);
    switch (message) {
    case WM_INITDIALOG:
        Initialise();
        return 1;
    case WM_SHOWWINDOW:
        if (wParam) {
            CenterWindow(window, nullptr);
            SetTimer(window, LOADING_TIMER_ID, LOADING_TIMER_PERIOD, nullptr);
            if (BenchTraceOn())
                BenchTrace("load_start", 0, BenchClock());
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            AskCancel();
            return 1;
        }
        return 0;
    case WM_TIMER:
        if (wParam != LOADING_SLICE_TIMER_ID) {
            Tick(wParam);
            return 1;
        }
        // A slice asked for while input or a repaint waited.
        KillTimer(window, LOADING_SLICE_TIMER_ID);
        if (stepPending)
            TakeSlice();
        return 1;
    case UM_LOADING_SLICE:
        TakeSlice();
        return 1;
    }
    return 0;
}

void CLoadingDlg::Initialise()
{
    texts.SetModule(WindowInstance(m_hWnd));
    texts.SetWindowTextById(m_hWnd, IDS_LOADING_TITLE);
    texts.SetDlgItemTextById(m_hWnd, IDC_LOADING_TEXT, IDS_BUILDING_DATABASE);
    Progress(PBM_SETRANGE, 0, MAKELPARAM(0, 99));
    Progress(PBM_SETRANGE, 0, MAKELPARAM(0, 99));
    Progress(PBM_SETPOS, 1);
    Progress(PBM_SETSTEP, 2);
    ShowWindow(GetDlgItem(m_hWnd, IDC_LOADING_LINE), SW_HIDE);
}

void CLoadingDlg::AskCancel()
{
    KillTimer(m_hWnd, LOADING_TIMER_ID);
    const char* question = texts.GetText(IDS_CANCEL_QUESTION);
    const char* caption = texts.GetText(IDS_CAPTION);
    asking = true;
    const int answer = ShowMessage(m_hWnd, question, caption, MB_YESNO | MB_DEFBUTTON2);
    asking = false;
    if (answer == IDYES) {
        if (sliceWaiting || stepPending)
            LoadingBusy = 0; // the step in slices ends with the dialog
        sliceWaiting = false;
        EndDialog(m_hWnd, 0);
        return;
    }
    SetTimer(m_hWnd, LOADING_TIMER_ID, LOADING_RESUMED_PERIOD, nullptr);
    if (sliceWaiting) {
        sliceWaiting = false;
        ContinueInSlices(m_hWnd, UM_LOADING_SLICE, LOADING_SLICE_TIMER_ID);
    }
}

void CLoadingDlg::TakeSlice()
{
    if (asking)
        sliceWaiting = true;
    else
        RunSlice(false);
}

void CLoadingDlg::Tick(UINT_PTR timerId)
{
    if (timerId != LOADING_TIMER_ID || LoadingBusy)
        return;
    LoadingBusy = 1;
    RunSlice(true);
}

void CLoadingDlg::RunSlice(bool newStep)
{
    try {
        // A tick, or a slice of the step that a tick began.
        const int stepRun = step;
        if (newStep && BenchTraceOn())
            stepBegan = BenchClock();
        UINT error = 0;
        {
            CBenchSpan span(newStep ? "load_tick" : "load_slice", stepRun);
            if (newStep)
                Progress(PBM_STEPIT);
            sliceUntil = GetTickCount64() + LOADING_SLICE_MS;
            error = RunStep();
        }
        // A step in slices also works between them (on its part thread):
        // its whole time is from its tick to its last slice's end.
        if (!stepPending && !newStep && BenchTraceOn())
            BenchTrace("load_step_wall", stepRun, BenchClock() - stepBegan);
        if (stepPending) {
            ContinueInSlices(m_hWnd, UM_LOADING_SLICE, LOADING_SLICE_TIMER_ID);
            return; // LoadingBusy stays set until the step ends
        }
        if (error) {
            const char* text = texts.GetText(error);
            const char* caption = texts.GetText(IDS_CAPTION);
            ShowMessage(m_hWnd, text, caption, MB_ICONSTOP);
            EndDialog(m_hWnd, 0);
        } else if (step < LOADING_STEP_COUNT) {
            Progress(PBM_STEPIT);
        } else {
            KillTimer(m_hWnd, LOADING_TIMER_ID);
            if (BenchTraceOn())
                BenchTrace("load_end", step, BenchClock());
            EndDialog(m_hWnd, 1);
        }
    } catch (const std::bad_alloc&) {
        // An exception cannot travel through the window manager's frames to
        // the entry: the program ends here, with the loading dialog's
        // failure, which ends the program with exit code 1.
        KillTimer(m_hWnd, LOADING_TIMER_ID);
        std::fputs("out of memory\n", stderr);
        EndDialog(m_hWnd, 0);
    }
    LoadingBusy = 0;
}

void CLoadingDlg::MoveProgress(int position, int stepSize)
{
    if (stepSize >= 0)
        Progress(PBM_SETSTEP, static_cast<WPARAM>(stepSize));
    if (position >= 0)
        Progress(PBM_SETPOS, static_cast<WPARAM>(position));
}

void CLoadingDlg::ShowStopNotice(UINT textId)
{
    ShowMessage(m_hWnd, texts.GetText(textId), texts.GetText(IDS_CAPTION), MB_ICONSTOP);
}

void CLoadingDlg::SpoolerNotAnswering()
{
    ShowMessage(m_hWnd, texts.GetText(IDS_SPOOLER_NOT_RESPONDING), texts.GetText(IDS_CAPTION),
                MB_ICONHAND);
    if (m_hWnd)
        EndDialog(m_hWnd, 0);
}
