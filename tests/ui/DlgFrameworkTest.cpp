// DlgProc: messages before WM_INITDIALOG take the fallback path, from
// WM_INITDIALOG on every message reaches the bound object. ApplyDialogFont:
// the interface font reaches exactly the listed controls and lives until
// WM_DESTROY.
#include "UiTestIds.h"
#include "UiTestSupport.h"

#include "env/ResText.h"
#include "ui/Dlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kEndMessage = WM_APP + 5;

struct Received {
    HWND window;
    HWND bound; // m_hWnd as the handler saw it
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records every message it is given; ends its dialog with 77 on kEndMessage.
class RecordingDlg : public CDlg {
public:
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        log.push_back({window, m_hWnd, message, wParam, lParam});
        switch (message) {
        case WM_INITDIALOG:
            PostMessageA(window, kEndMessage, 0, 0);
            return 1;
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<INT_PTR>(brush);
        case WM_VKEYTOITEM:
            return 99;
        case kEndMessage:
            EndDialog(window, 77);
            return 1;
        default:
            return 0;
        }
    }
    bool Saw(UINT message) const
    {
        for (const Received& r : log)
            if (r.message == message)
                return true;
        return false;
    }
    std::vector<Received> log;
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
};

// What the poker control sends to its dialog while it is being created.
UINT g_pokeMessage = 0;
WPARAM g_pokeWParam = 0;
LRESULT g_pokeResult = -1;

LRESULT CALLBACK PokerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE && g_pokeMessage)
        g_pokeResult = SendMessageA(GetParent(window), g_pokeMessage, g_pokeWParam, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

class DlgProcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PokerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "UiTestPoker";
        RegisterClassA(&wc);
    }
    void TearDown() override
    {
        g_pokeMessage = 0;
        g_pokeWParam = 0;
        g_pokeResult = -1;
    }
    INT_PTR RunPokeDialog(RecordingDlg& dlg)
    {
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TEST_POKE), nullptr,
                               DlgProc, reinterpret_cast<LPARAM>(&dlg));
    }
};

struct EarlyCommandCase {
    const char* name;
    WPARAM wParam;
    INT_PTR result; // of the dialog
};

TEST_F(DlgProcTest, CommandsBeforeInitDialogTakeTheFallbackPath)
{
    const EarlyCommandCase cases[] = {
        {"Cancel ends with 0", MAKEWPARAM(IDCANCEL, 0), 0},
        {"OK ends with 1", MAKEWPARAM(IDOK, 0), 1},
        // A notification code other than 0, or another id, ends nothing: the
        // dialog goes on until the object ends it.
        {"Cancel with a notification code", MAKEWPARAM(IDCANCEL, 5), 77},
        {"another id", MAKEWPARAM(2009, 0), 77},
    };
    for (const EarlyCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDlg dlg;
        g_pokeMessage = WM_COMMAND;
        g_pokeWParam = c.wParam;
        EXPECT_EQ(RunPokeDialog(dlg), c.result);
        // The early command never reached the object; WM_INITDIALOG did.
        EXPECT_FALSE(dlg.Saw(WM_COMMAND));
        ASSERT_FALSE(dlg.log.empty());
        EXPECT_EQ(dlg.log.front().message, static_cast<UINT>(WM_INITDIALOG));
    }
}

TEST_F(DlgProcTest, OtherMessagesBeforeInitDialogAnswerZero)
{
    RecordingDlg dlg;
    // The dialog manager passes the dialog procedure's result of WM_VKEYTOITEM
    // on unchanged; the object would answer 99.
    g_pokeMessage = WM_VKEYTOITEM;
    EXPECT_EQ(RunPokeDialog(dlg), 77);
    EXPECT_EQ(g_pokeResult, 0);
    EXPECT_FALSE(dlg.Saw(WM_VKEYTOITEM));
}

TEST_F(DlgProcTest, FromInitDialogOnTheObjectGetsEveryMessage)
{
    RecordingDlg dlg;
    HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TEST_POKE),
                                     nullptr, DlgProc, reinterpret_cast<LPARAM>(&dlg));
    ASSERT_NE(window, nullptr);

    ASSERT_FALSE(dlg.log.empty());
    const Received& init = dlg.log.front();
    EXPECT_EQ(init.message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(init.lParam, reinterpret_cast<LPARAM>(&dlg));
    EXPECT_EQ(init.bound, window); // m_hWnd already set inside WM_INITDIALOG
    EXPECT_EQ(GetWindowLongPtrA(window, DWLP_USER), reinterpret_cast<LONG_PTR>(&dlg));

    // The handler's result is what the dialog procedure returns.
    LRESULT brush = SendMessageA(window, WM_CTLCOLORSTATIC, 0x1234, 0x5678);
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(dlg.brush));
    const Received& last = dlg.log.back();
    EXPECT_EQ(last.message, static_cast<UINT>(WM_CTLCOLORSTATIC));
    EXPECT_EQ(last.wParam, static_cast<WPARAM>(0x1234));
    EXPECT_EQ(last.lParam, static_cast<LPARAM>(0x5678));
    EXPECT_EQ(last.window, window);

    // Commands now go to the object, not to the fallback: the fallback's
    // EndDialog would hide this modeless dialog.
    ShowWindow(window, SW_SHOWNA);
    ASSERT_TRUE(IsWindowVisible(window));
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    EXPECT_TRUE(dlg.Saw(WM_COMMAND));
    EXPECT_TRUE(IsWindowVisible(window)) << "the fallback ended the dialog";
    DestroyWindow(window);
}

// --- ApplyDialogFont -------------------------------------------------------

class FontDlg : public CDlg {
public:
    INT_PTR OnMessage(HWND window, UINT message, WPARAM, LPARAM) override
    {
        ApplyDialogFont(window, message);
        return message == WM_INITDIALOG ? 1 : 0;
    }
};

class ApplyDialogFontTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&FontSettings, 0, sizeof(FontSettings)); }
    void TearDown() override { std::memset(&FontSettings, 0, sizeof(FontSettings)); }

    HWND Create(FontDlg& dlg)
    {
        return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TEST_FONT),
                                  nullptr, DlgProc, reinterpret_cast<LPARAM>(&dlg));
    }
    static HFONT FontOf(HWND control)
    {
        return reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    }
    // The two controls with id 65535, in template order.
    static void Statics(HWND dialog, HWND& first, HWND& second)
    {
        first = GetDlgItem(dialog, 65535);
        second = FindWindowExA(dialog, first, "Static", "d");
    }
};

TEST_F(ApplyDialogFontTest, LanguageNotOrEmptyKeepsTheTemplateFont)
{
    for (const char* language : {"", "NOT"}) {
        SCOPED_TRACE(language);
        std::strcpy(FontSettings.language, language);
        std::strcpy(FontSettings.faceName, "IPAPGothic");
        FontSettings.height = 30;
        FontDlg dlg;
        HWND window = Create(dlg);
        ASSERT_NE(window, nullptr);
        HFONT templateFont = FontOf(window);
        EXPECT_EQ(FontOf(GetDlgItem(window, 2009)), templateFont);
        EXPECT_EQ(FontOf(GetDlgItem(window, 2008)), templateFont);
        EXPECT_EQ(FontOf(GetDlgItem(window, 65535)), templateFont);
        DestroyWindow(window);
    }
}

TEST_F(ApplyDialogFontTest, OnlyTheExactValueNotKeepsTheTemplateFont)
{
    // A comparison under locale rules would ignore the hyphen and the
    // apostrophe and take these for "NOT".
    for (const char* language : {"NO-T", "N'OT", "not"}) {
        SCOPED_TRACE(language);
        std::strcpy(FontSettings.language, language);
        std::strcpy(FontSettings.faceName, "IPAPGothic");
        FontSettings.height = 30;
        FontDlg dlg;
        HWND window = Create(dlg);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(FontOf(GetDlgItem(window, 2009)), FontOf(window));
        DestroyWindow(window);
    }
}

TEST_F(ApplyDialogFontTest, ListedControlsGetTheFontUntilWmDestroy)
{
    std::strcpy(FontSettings.language, "JPN");
    std::strcpy(FontSettings.faceName, "IPAPGothic");
    FontSettings.height = 30;
    FontSettings.width = 12;
    FontSettings.charSet = SHIFTJIS_CHARSET;

    FontDlg dlg;
    HWND window = Create(dlg);
    ASSERT_NE(window, nullptr);
    HFONT templateFont = FontOf(window);
    HFONT font = FontOf(GetDlgItem(window, 2009));
    ASSERT_NE(font, templateFont);

    LOGFONTA lf{};
    ASSERT_NE(GetObjectA(font, sizeof(lf), &lf), 0);
    EXPECT_EQ(lf.lfHeight, 30);
    EXPECT_EQ(lf.lfWidth, 12);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_STREQ(lf.lfFaceName, "IPAPGothic");

    HWND first = nullptr;
    HWND second = nullptr;
    Statics(window, first, second);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FontOf(GetDlgItem(window, 2008)), font);
    EXPECT_EQ(FontOf(first), font);              // only the first control with id 65535
    EXPECT_EQ(FontOf(second), templateFont);
    EXPECT_EQ(FontOf(GetDlgItem(window, 3000)), templateFont); // not in the list

    DestroyWindow(window);
    EXPECT_EQ(GetObjectType(font), 0u) << "the dialog's font outlives WM_DESTROY";
}

TEST_F(ApplyDialogFontTest, EachDialogKeepsItsOwnFont)
{
    std::strcpy(FontSettings.language, "JPN");
    std::strcpy(FontSettings.faceName, "IPAPGothic");
    FontSettings.height = 20;
    FontDlg a;
    FontDlg b;
    HWND first = Create(a);
    HWND second = Create(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    HFONT fontA = FontOf(GetDlgItem(first, 2009));
    HFONT fontB = FontOf(GetDlgItem(second, 2009));
    EXPECT_NE(fontA, fontB);
    DestroyWindow(first);
    EXPECT_EQ(GetObjectType(fontA), 0u);
    EXPECT_EQ(GetObjectType(fontB), static_cast<DWORD>(OBJ_FONT)); // the other dialog's font stays
    DestroyWindow(second);
    EXPECT_EQ(GetObjectType(fontB), 0u);
}

} // namespace
