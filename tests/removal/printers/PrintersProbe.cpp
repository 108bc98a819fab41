// printers_probe: runs the printer step (or Make default printer) in a process
// of its own, so that Wine's per-program Windows version and the fault
// library can be set for it, and prints what happened.
//
//   printers_probe remove PRINTER...  PRINTER: name|driver|flags|server, flags
//                                  letters d (default), s (stays), f (another
//                                  maker's), r (removed earlier)
//   printers_probe default NAME      Make default printer
//
// Output lines (ANSI code page), fields separated by tabs:
//   family <platform family>
//   notice <text id> <text, line breaks as \n>
//   outcome <kind> <item> <result> <detail> <error>
//   registry <RegistryKeys entry of the plan>
//   record <printer> <isRemoved> <isDefault>
//   recorded <recorded driver name>
//   result <Make default printer's result>
//   device <WIN.INI [windows] device>
//   broadcast <message> <wParam> <"set" when lParam is not 0, else "null">
#include "removal/PrinterRemoval.h"
#include "removal/RemovalContext.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string OneLine(const char* text)
{
    std::string line;
    for (const char* c = text; c && *c; ++c)
        line += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return line;
}

class CPrintingFront : public CRemovalFront {
public:
    void ShowNotice(UINT textId, const char* text) override
    {
        std::printf("notice\t%u\t%s\n", textId, OneLine(text).c_str());
    }
};

// What the broadcast carries is seen by whether lParam is set: in Wine 8 a
// window of the sending process receives a section name sent from an ANSI
// SendMessageTimeoutA as unreadable text (seen with ANSI and Unicode windows
// alike), so its letters are not compared.
LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTINGCHANGE) {
        std::printf("broadcast\t%u\t%lu\t%s\n", message, static_cast<unsigned long>(wParam),
                    lParam ? "set" : "null");
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden top-level window that hears the default-printer broadcast.
HWND CreateListener()
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = ListenerProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "PrintersProbeListener";
    RegisterClassA(&cls);
    return CreateWindowExA(0, cls.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           cls.hInstance, nullptr);
}

CActivePrinter ParsePrinterArgument(const std::string& argument)
{
    std::vector<std::string> fields(1);
    for (char c : argument) {
        if (c == '|')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    fields.resize(4);
    CActivePrinter printer;
    printer.printerName = fields[0];
    printer.driverName = fields[1];
    printer.serverName = fields[3];
    for (char flag : fields[2]) {
        if (flag == 'd')
            printer.isDefault = 1;
        else if (flag == 's')
            printer.notSelected = 1;
        else if (flag == 'f')
            printer.isForeign = 1;
        else if (flag == 'r')
            printer.isRemoved = 1;
    }
    return printer;
}

void PrintOutcomes(const CRemovalContext& context)
{
    for (const CItemOutcome& o : context.outcomes)
        std::printf("outcome\t%s\t%s\t%s\t%s\t%lu\n", o.kind.c_str(), o.item.c_str(),
                    RemovalResultName(o.result), o.detail.c_str(), o.error);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    CUninstallData data;
    CPrintingFront front;
    CRemovalContext context;
    context.data = &data;
    context.front = &front;
    context.texts.SetModule(GetModuleHandleA(nullptr));
    HWND listener = CreateListener();
    std::printf("family\t%d\n", context.platform.GetFamily());

    const std::string mode = argv[1];
    if (mode == "remove") {
        for (int i = 2; i < argc; ++i)
            data.printers.push_back(ParsePrinterArgument(argv[i]));
        RemovePrinters(context);
        for (const std::string& entry : data.plan.RegistryKeys)
            std::printf("registry\t%s\n", entry.c_str());
        for (const CActivePrinter& p : data.printers)
            std::printf("record\t%s\t%d\t%d\n", p.printerName.c_str(), p.isRemoved, p.isDefault);
        std::printf("recorded\t%s\n", context.recordedDriverName);
    } else if (mode == "default") {
        std::printf("result\t%d\n", MakeDefaultPrinter(context, argv[2]));
    } else {
        return 2;
    }
    PrintOutcomes(context);
    char device[1024] = {};
    GetProfileStringA("windows", "device", "", device, sizeof device);
    std::printf("device\t%s\n", device);
    if (listener)
        DestroyWindow(listener);
    std::fflush(stdout);
    return 0;
}
