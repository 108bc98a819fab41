// The details view's and the about box's own rules, in this process: how an
// entry is split into columns, bounded composition of texts, the version
// text, the family names, the printer whose own profile is shown, and a view
// run modally over run data that it must leave as it found it.
#include "resources/resource.h"
#include "scripts/RemovalPlan.h"
#include "ui/AboutDlg.h"
#include "ui/ExtraInfoDlg.h"
#include "ui/TextFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Columns = std::vector<std::string>;

TEST(DetailsSplit, EntriesGoIntoTheColumnsOfTheirCategory)
{
    struct Case {
        int category;
        const char* entry;
        Columns expected;
    } cases[] = {
        {1, "ORVANTA.INI,Pixora,Port", {"ORVANTA.INI", "Pixora", "Port"}},
        {1, "ORVANTA.INI,Pixora,Port,rest,more", {"ORVANTA.INI", "Pixora", "Port"}},
        {1, "WIN.INI,Devices", {"WIN.INI", "Devices", ""}},
        {1, "WIN.INI", {"WIN.INI", "", ""}},
        {2, "\"Status\",\"ORVSTAT.EXE\",x", {"\"Status\"", "\"ORVSTAT.EXE\""}},
        {2, "Status", {"Status", ""}},
        {3, "ORVANTA Pixora 880N", {"ORVANTA Pixora 880N"}},
        {4, "ORV.DLL=1,2", {"ORV.DLL=1,2"}},
        {6, "Mon,itor", {"Mon,itor"}},
        {8, "ORVPROC", {"ORVPROC"}},
        {9, "Svc,x", {"Svc,x"}},
        {5, "ORVHOOK.DLL,Uninstall", {"ORVHOOK.DLL", "Uninstall"}},
        {5, "ORVHOOK.DLL", {"ORVHOOK.DLL", ""}},
        {5, "ORVHOOK.DLL,Bye,Now", {"ORVHOOK.DLL", "Bye,Now"}},
        {11, "ORVREG.DLL,DllUnregisterServer,more", {"ORVREG.DLL", "DllUnregisterServer,more"}},
        {7, "HKLM,\"SOFTWARE\\ORVANTA\",\"Model\",0", {"HKLM", "\"SOFTWARE\\ORVANTA\"", "\"Model\"", "0"}},
        {7, "HKCU,\"A,B\",,1", {"HKCU", "\"A", "B\"", ",1"}},
        {7, "HKLM,\"SOFTWARE\"", {"HKLM", "\"SOFTWARE\"", "", ""}},
        {10, "\"ORVANTA\",\"Status\",STARTUP", {"\"ORVANTA\"", "\"Status\"", "STARTUP"}},
        {10, "Group,Item,Loc,extra", {"Group", "Item", "Loc,extra"}},
        {10, "ORVANTA Tools", {"ORVANTA Tools", "", ""}},
        {12, "WINDIR", {}},
        {0, "x", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitEntryColumns(c.category, c.entry), c.expected) << c.category << " " << c.entry;
}

TEST(DetailsSplit, TwelveButtonsWithTheirCategoriesAndColumns)
{
    const int buttons[] = {2026, 2028, 2030, 2032, 2034, 2036, 2038, 2040, 2041, 2042, 2043, 2045};
    const int columns[] = {3, 2, 1, 1, 2, 1, 4, 1, 1, 3, 2, 2};
    for (int i = 0; i < DETAILS_CATEGORY_COUNT; ++i) {
        const CDetailsCategory* c = DetailsCategoryOfButton(buttons[i]);
        ASSERT_NE(c, nullptr) << buttons[i];
        EXPECT_EQ(c->category, i + 1);
        EXPECT_EQ(c->columnCount, columns[i]);
        EXPECT_EQ(DetailsCategoryNumber(i + 1), c);
    }
    EXPECT_EQ(DetailsCategoryOfButton(2044), nullptr);
    EXPECT_EQ(DetailsCategoryNumber(13), nullptr);
    int count = 0;
    const CDirectoryVariable* variables = DirectoryVariables(count);
    ASSERT_EQ(count, 7);
    const char* names[] = {"WINDIR", "SYSDIR", "COLORDIR", "PRINTPROCDIR", "PRINTPROCDIR_W40",
                           "PRINTDRIVERDIR", "PRINTDRIVERDIR_W40"};
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(variables[i].name, names[i]);
        const std::string location = DirectoryLocation(variables[i].kind);
        ASSERT_GE(location.size(), 3u) << names[i];
        EXPECT_EQ(location.back(), '\\') << names[i];
        EXPECT_EQ(location.substr(1, 2), ":\\") << names[i];
    }
}

// A text of n double-byte characters "ア" (0x83 0x41: its trail byte is an
// ASCII letter).
std::string Katakana(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\x83\x41";
    return s;
}

TEST(ComposedTexts, AreCutAtACharacterToTheirField)
{
    struct Case {
        std::size_t size;
        std::string name;
        std::string expected;
    } cases[] = {
        {260, "ORVANTA", "Extra Info - Printer: ORVANTA"},
        // 22 + 237 = 259 bytes fit exactly.
        {260, std::string(237, 'x'), "Extra Info - Printer: " + std::string(237, 'x')},
        {260, std::string(238, 'x'), "Extra Info - Printer: " + std::string(237, 'x')},
        // 22 + 2 * 118 = 258; the 119th character would need bytes 258 and 259.
        {260, Katakana(120), "Extra Info - Printer: " + Katakana(118)},
        {260, "a" + Katakana(120), "Extra Info - Printer: a" + Katakana(118)},
        {25, Katakana(3), "Extra Info - Printer: \x83\x41"},
        {24, Katakana(3), "Extra Info - Printer: "},
        {1, "x", ""},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.size + 8, '#');
        FormatText(buffer.data(), c.size, "Extra Info - Printer: %s", c.name.c_str());
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.size << " " << c.name.size();
        EXPECT_LT(std::strlen(buffer.data()), c.size);
        for (std::size_t i = c.size; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "written past the field at " << i;
    }
}

TEST(AboutTexts, VersionFamilyAndMemory)
{
    char text[TEXT_SIZE];
    struct Version {
        DWORD ms, ls;
        const char* expected;
    } versions[] = {
        {MAKELONG(0, 1), MAKELONG(2, 701), "1.00.701.02"},
        {MAKELONG(0, 1), 0, "1.00.00.00"},
        {0xFFFF000Cu, MAKELONG(99, 100), "65535.12.100.99"},
    };
    for (const Version& v : versions) {
        FormatFileVersion(text, sizeof text, v.ms, v.ls);
        EXPECT_STREQ(text, v.expected);
    }
    FormatFileVersion(text, 5, MAKELONG(0, 1), MAKELONG(2, 701));
    EXPECT_STREQ(text, "1.00");

    struct Family {
        int family;
        const char* name;
    } families[] = {{0, "Windows"}, {1, "Win32s"}, {2, "Win9x"}, {3, "WinNT"}, {4, "Windows"}, {-1, "Windows"}};
    for (const Family& f : families)
        EXPECT_STREQ(PlatformFamilyName(f.family), f.name) << f.family;

    FormatKilobytes(text, sizeof text, 0);
    EXPECT_STREQ(text, "0 kb");
    FormatKilobytes(text, sizeof text, 1023);
    EXPECT_STREQ(text, "0 kb");
    FormatKilobytes(text, sizeof text, 8ull * 1024 * 1024 * 1024);
    EXPECT_STREQ(text, "8388608 kb");
}

TEST(AboutTexts, ProgramVersionFromItsResource)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    DWORD ms = 0, ls = 0;
    // This test program carries drvuninst's version resource (1.0.0.0).
    ASSERT_TRUE(ReadFileVersion(path, ms, ls));
    EXPECT_EQ(ms, static_cast<DWORD>(MAKELONG(0, 1)));
    EXPECT_EQ(ls, 0u);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string noVersion = std::string(system) + "\\..\\win.ini";
    EXPECT_FALSE(ReadFileVersion(noVersion.c_str(), ms, ls));
    EXPECT_FALSE(ReadFileVersion("", ms, ls));
}

CActivePrinter Printer(const char* name, const char* driver, int notSelected)
{
    CActivePrinter p;
    p.printerName = name;
    p.driverName = driver;
    p.hasDriverTag = 1;
    p.notSelected = notSelected;
    return p;
}

TEST(OwnProfile, IsThatOfTheLastPickedPrinterTheUserCanPick)
{
    struct Case {
        const char* name;
        int lastKind; // what the record after the picked one is
        const char* expected;
    } cases[] = {
        {"a foreign printer after it", 0, "Picked Driver"},
        {"a printer removed earlier after it", 1, "Picked Driver"},
        {"a printer the filters did not list after it", 2, "Picked Driver"},
        {"an offered printer that stays after it", 3, "Picked Driver"},
        {"an offered picked printer after it", 4, "Later Driver"},
    };
    for (const Case& c : cases) {
        CUninstallData data;
        data.printers.push_back(Printer("Kept", "Kept Driver", 1));
        data.printers.push_back(Printer("Picked", "Picked Driver", 0));
        CActivePrinter later = Printer("Later", "Later Driver", 0);
        if (c.lastKind == 0) {
            later.hasDriverTag = 0;
            later.isForeign = 1;
        } else if (c.lastKind == 1) {
            later.isRemoved = 1;
        } else if (c.lastKind == 2) {
            later.isListed = 0;
        } else if (c.lastKind == 3) {
            later.notSelected = 1;
        }
        data.printers.push_back(later);
        CExtraInfoDlg view(&data, 1);
        EXPECT_EQ(view.OwnProfileDriver(), c.expected) << c.name;
    }
    CUninstallData none;
    none.printers.push_back(Printer("Kept", "Kept Driver", 1));
    EXPECT_EQ(CExtraInfoDlg(&none, 0).OwnProfileDriver(), "");
    EXPECT_EQ(CExtraInfoDlg(nullptr, 0).OwnProfileDriver(), "");
}

// The view run modally over run data with a masking printer that nobody
// picked; a timer of this thread plays the user through every category and
// the check box, then closes it.
struct ModalRun {
    CExtraInfoDlg* view = nullptr;
    bool done = false;
    std::vector<std::string> captions;
};
ModalRun g_modal;

void CALLBACK PlayDetails(HWND, UINT, UINT_PTR, DWORD)
{
    HWND window = g_modal.view ? g_modal.view->m_hWnd : nullptr;
    if (!window || g_modal.done)
        return;
    g_modal.done = true;
    char caption[512];
    GetWindowTextA(window, caption, sizeof caption);
    g_modal.captions.push_back(caption);
    const int buttons[] = {2026, 2028, 2030, 2032, 2034, 2036, 2038, 2040, 2041, 2042, 2043, 2045};
    for (int id : buttons)
        SendMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(window, IDC_OWN_PROFILE), BM_CLICK, 0, 0);
    GetWindowTextA(window, caption, sizeof caption);
    g_modal.captions.push_back(caption);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST(DetailsModal, ChangesNothingOfTheRunData)
{
    CUninstallData data;
    CUninstallProfile own;
    own.name = "ORVANTA Pixora 880N";
    own.Files = {"ORV880N.PPD"};
    own.Drivers = {own.name};
    CUninstallProfile masking;
    masking.name = "Veilor Virtual Printer (PSCRIPT)";
    masking.Files = {"VEILVP.DLL"};
    masking.Drivers = {masking.name};
    data.profiles = {own, masking};
    BuildCandidates(data, false);
    data.printers.push_back(Printer("ORVANTA Pixora 880N", "ORVANTA Pixora 880N", 0));
    CActivePrinter masker = Printer("Masking", "Veilor Virtual Printer (PSCRIPT)", 1);
    masker.hasDriverTag = 0;
    masker.maskedName = "ORVANTA Pixora 880N";
    masker.isListed = 0;
    data.printers.push_back(masker);
    data.plan.Files = {"SENTINEL"};
    data.keptCount = 42;

    const std::vector<CActivePrinter> before = data.printers;
    CExtraInfoDlg view(&data, 1);
    g_modal = ModalRun{};
    g_modal.view = &view;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, PlayDetails);
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DETAILS), nullptr,
                                     DlgProc, reinterpret_cast<LPARAM>(&view));
    KillTimer(nullptr, timer);
    g_modal.view = nullptr;

    EXPECT_EQ(result, 1);
    ASSERT_TRUE(g_modal.done) << "the view never showed";
    EXPECT_EQ(g_modal.captions,
              (std::vector<std::string>{"Extra Info - Multiple Printers",
                                        "Extra Info - Printer: ORVANTA Pixora 880N"}));
    EXPECT_EQ(view.category, DETAILS_DIRECTORIES);
    EXPECT_EQ(view.ownProfile, 1);
    ASSERT_EQ(data.printers.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(data.printers[i].notSelected, before[i].notSelected) << data.printers[i].printerName;
    EXPECT_EQ(data.plan.Files, (TextList{"SENTINEL"}));
    EXPECT_EQ(data.keptCount, 42);
}

} // namespace
