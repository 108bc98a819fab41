// The co-installer's resources and its message dialog as it appears on the
// screen: template 101, the French string table, and the placement rule of
// CenterOnScreen on real windows.
#include <gtest/gtest.h>

#include "CoInstTestSupport.h"
#include "coinstaller/CenterOnScreen.h"

using namespace coinst_test;

namespace {

const WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);          // 1036
const WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);    // 1033

struct TextCase {
    UINT id;
    const wchar_t* text;
};

const TextCase kTexts[] = {
    {101, L"SETUP.EXE"},
    {102, L" -u"},
    {103, L"ORVANTA Pixora 880N"},
    {104, L"Pour installer l'\u00e9cran d'\u00e9tat, \r\nveuillez lancer le %s programme "
          L"d'installation (setup.exe)."},
    {105, L"OK"},
};

TEST(CoInstallerResources, FrenchStringTableHoldsTheTexts)
{
    CoInstallerLibrary library("prncoinst.dll");
    ASSERT_NE(nullptr, library.module());
    // Ids 96 to 111 form string block 7.
    EXPECT_NE(nullptr, FindResourceExA(library.module(), MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(7), kFrench));
    for (const TextCase& c : kTexts) {
        wchar_t text[1024] = L"";
        LoadStringW(library.module(), c.id, text, 1024);
        EXPECT_STREQ(c.text, text) << "string " << c.id;
    }
    wchar_t missing[16] = L"";
    EXPECT_EQ(0, LoadStringW(library.module(), 106, missing, 16));
}

TEST(CoInstallerResources, MessageDialogIsEnglishTemplate101)
{
    CoInstallerLibrary library("prncoinst.dll");
    ASSERT_NE(nullptr, library.module());
    EXPECT_NE(nullptr, FindResourceExA(library.module(), MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(101), kEnglish));
}

// The rectangle of dialog units (x, y, width, height) in the dialog's pixels.
RECT DialogRect(HWND dialog, int x, int y, int width, int height)
{
    RECT rect = {x, y, x + width, y + height};
    MapDialogRect(dialog, &rect);
    return rect;
}

RECT ChildRect(HWND dialog, int id)
{
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectSameRect(const RECT& expected, const RECT& actual, const char* what)
{
    EXPECT_EQ(expected.left, actual.left) << what;
    EXPECT_EQ(expected.top, actual.top) << what;
    EXPECT_EQ(expected.right, actual.right) << what;
    EXPECT_EQ(expected.bottom, actual.bottom) << what;
}

TEST(CoInstallerMessageDialog, LayoutStyleAndPlacementOnScreen)
{
    CoInstallerLibrary library("prncoinst.dll");
    ExportCall call(library.Vendor("VendorSetup"), nullptr);
    HWND dialog = WaitForDialog("1");
    ASSERT_NE(nullptr, dialog);

    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_SYSMENU),
              style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CHILD));
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    RECT client = {};
    GetClientRect(dialog, &client);
    ExpectSameRect(DialogRect(dialog, 0, 0, 240, 65), client, "client area");
    ExpectSameRect(DialogRect(dialog, 95, 44, 50, 14), ChildRect(dialog, IDOK), "button");
    ExpectSameRect(DialogRect(dialog, 7, 7, 226, 34), ChildRect(dialog, 1001), "message");
    EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK);
    char className[32] = "";
    GetClassNameA(GetDlgItem(dialog, 1001), className, sizeof className);
    EXPECT_STREQ("Static", className);

    // The template's font: "MS Sans Serif", 8 points.
    LOGFONTA font = {};
    auto fontHandle = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(nullptr, fontHandle);
    ASSERT_NE(0, GetObjectA(fontHandle, sizeof font, &font));
    EXPECT_STREQ("MS Sans Serif", font.lfFaceName);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), font.lfHeight);
    ReleaseDC(nullptr, screen);

    // Centred vertically, horizontally to the nearest multiple of 8.
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    EXPECT_EQ(0, frame.left % 8);
    EXPECT_LE(abs(2 * frame.left + width - screenWidth), 8) << frame.left;
    EXPECT_EQ((screenHeight - height) / 2, frame.top);

    ClickButton(dialog, IDOK);
    HWND second = WaitForDialog("2");
    ASSERT_NE(nullptr, second);
    ClickButton(second, IDOK);
    int result = -1;
    EXPECT_TRUE(call.Wait(30000, result));
}

// A window `widthLess` pixels narrower and `heightLess` pixels lower than the
// screen (negative: larger than the screen) and where it must go.
struct PlacementCase {
    int widthLess;
    int heightLess;
    int x;
    int y;
};

void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << "screen less " << c.widthLess << " x " << c.heightLess;
}

const PlacementCase kPlacements[] = {
    {100, 100, 48, 50},  // 50 is a multiple of 8 away from 48 and 56: the nearer
    {28, 3, 16, 1},      // 14 rounds up to 16
    {27, 1, 16, 0},      // 13 (truncated) rounds up to 16
    {22, 40, 8, 20},     // 11 rounds down to 8
    {10, 0, 8, 0},       // 5 rounds up to 8
    {6, 2, 0, 1},        // 3 rounds down to 0
    {-7, -1, 0, 0},      // slightly wider than the screen
    {-200, -300, 0, 0},  // far larger than the screen: never negative
};

class CenterOnScreenTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CenterOnScreenTest, PlacesWindowByTheRule)
{
    const PlacementCase& c = GetParam();
    const int width = GetSystemMetrics(SM_CXSCREEN) - c.widthLess;
    const int height = GetSystemMetrics(SM_CYSCREEN) - c.heightLess;
    HWND window = CreateWindowExA(0, "STATIC", "placement", WS_POPUP, 333, 222, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    RECT frame = {};
    GetWindowRect(window, &frame);
    ASSERT_EQ(width, frame.right - frame.left);
    ASSERT_EQ(height, frame.bottom - frame.top);

    CenterOnScreen(window);
    GetWindowRect(window, &frame);
    EXPECT_EQ(c.x, frame.left);
    EXPECT_EQ(c.y, frame.top);
    EXPECT_EQ(width, frame.right - frame.left);
    EXPECT_EQ(height, frame.bottom - frame.top);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CenterOnScreenTest, ::testing::ValuesIn(kPlacements));

} // namespace
