// inventory_probe: lists the installed printers the way the loading dialog
// does and prints what the listing produced, for the inventory tests.
//
//   inventory_probe [-probe-dialog] [-probe-twice] [-probe-keep] [switches of the program]
//
// Output lines (ANSI code page), fields separated by tabs:
//   family <platform family>
//   result <value>                 once per listing
//   printer <name> <driver> <masked> <server> <hasDriverTag> <isDefault>
//           <notSelected> <isForeign> <isRemoved> <isListed>
//   report <listing report>        when a listing failed (line breaks as \n)
//   dialog <result>                with -probe-dialog: the dialog's end result
// -probe-dialog runs the listing inside a dialog, so that the listing can end
// it; -probe-twice lists twice into one list; -probe-keep puts a record of
// someone else ("kept by caller") into the list first.
#include "inventory/LoadingDlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr INT_PTR NOT_ENDED_BY_LISTING = 7;

struct Probe {
    CLoadingDlg loading;
    std::vector<CActivePrinter> printers;
    bool twice = false;
};

void PrintListing(Probe& probe)
{
    for (const CActivePrinter& p : probe.printers) {
        std::printf("printer\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\n", p.printerName.c_str(),
                    p.driverName.c_str(), p.maskedName.c_str(), p.serverName.c_str(), p.hasDriverTag,
                    p.isDefault, p.notSelected, p.isForeign, p.isRemoved, p.isListed);
    }
    if (probe.loading.listingReport[0]) {
        // One line: the report's line breaks written as \n.
        std::string report;
        for (const char* c = probe.loading.listingReport; *c; ++c)
            report += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        std::printf("report\t%s\n", report.c_str());
    }
}

void List(Probe& probe)
{
    const unsigned long result = probe.loading.BuildListOfInstalledPrinters(probe.printers);
    std::printf("result\t%lu\n", result);
    if (probe.twice) {
        const unsigned long again = probe.loading.BuildListOfInstalledPrinters(probe.printers);
        std::printf("result\t%lu\n", again);
    }
}

INT_PTR CALLBACK ProbeDialog(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        Probe& probe = *reinterpret_cast<Probe*>(lParam);
        probe.loading.m_hWnd = window;
        List(probe);
        // Ended here only when the listing did not end the dialog itself: a
        // dialog ended during WM_INITDIALOG never reads this message.
        PostMessageA(window, WM_APP, 0, 0);
        return TRUE;
    }
    if (message == WM_APP) {
        EndDialog(window, NOT_ENDED_BY_LISTING);
        return TRUE;
    }
    return FALSE;
}

// An empty dialog template: a pop-up with a caption, no controls.
struct EmptyTemplate {
    DLGTEMPLATE header;
    WORD menu, windowClass;
    wchar_t title[16];
};

} // namespace

int main(int argc, char** argv)
{
    bool inDialog = false, keep = false;
    Probe probe;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-probe-dialog") == 0)
            inDialog = true;
        else if (std::strcmp(argv[i], "-probe-twice") == 0)
            probe.twice = true;
        else if (std::strcmp(argv[i], "-probe-keep") == 0)
            keep = true;
    }
    probe.loading.texts.SetModule(GetModuleHandleA(nullptr));
    std::printf("family\t%d\n", probe.loading.platform.GetFamily());
    if (keep) {
        CActivePrinter other;
        other.printerName = "kept by caller";
        probe.printers.push_back(other);
    }

    if (inDialog) {
        EmptyTemplate dialog = {};
        dialog.header.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        dialog.header.cx = 100;
        dialog.header.cy = 40;
        lstrcpyW(dialog.title, L"inventory probe");
        const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &dialog.header, nullptr,
                                                       ProbeDialog, reinterpret_cast<LPARAM>(&probe));
        std::printf("dialog\t%d\n", static_cast<int>(result));
    } else {
        List(probe);
    }
    PrintListing(probe);
    std::fflush(stdout);
    return 0;
}
