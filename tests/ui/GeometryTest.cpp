// CenterWindow and PlaceOver move real windows.
#include "UiTestSupport.h"

#include "ui/Dlg.h"

#include <gtest/gtest.h>

namespace {

// Moves real popup windows with CenterWindow and PlaceOver and reads the outcome back through
// GetWindowRect. Placed holds one window for the length of a scope, so a failed check still
// destroys it, together with its children. The centring tests compare screen coordinates directly,
// while the PlaceOver test first maps the child back into its parent's client area.
struct Placed {
    HWND window = nullptr;
    Placed(int x, int y, int w, int h, DWORD style = WS_POPUP) : window(CreateHostWindow(x, y, w, h, style)) {}
    ~Placed() { DestroyWindow(window); }
    RECT Rect() const
    {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
};

struct CenterCase {
    const char* name;
    RECT reference;  // left, top, right, bottom
    SIZE window;
    POINT expected;
};

TEST(CenterWindowTest, CentresOnTheReferenceWithTruncatedHalves)
{
    // The odd window works out as left 100 + 300/2 - 101/2 = 100 + 150 - 50 = 200 and top 50 + 150
    // - 25 = 175. In the last case left is 0 + 100 - 200 = -100, which becomes 0, while top stays
    // 100 + 100 - 25 = 175: each axis is limited on its own.
    const CenterCase cases[] = {
        {"odd window", {100, 50, 400, 350}, {101, 51}, {200, 175}},
        // 300/2 - 101/2 = 100, whereas (300 - 101)/2 would give 99
        {"halves truncated first", {0, 0, 300, 300}, {101, 101}, {100, 100}},
        {"odd reference", {10, 20, 311, 221}, {100, 100}, {110, 70}},
        {"negative result becomes 0", {-500, -400, -100, -100}, {100, 100}, {0, 0}},
        {"wider than the reference", {0, 100, 200, 300}, {400, 50}, {0, 175}},
    };
    for (const CenterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Placed reference(c.reference.left, c.reference.top, c.reference.right - c.reference.left,
                         c.reference.bottom - c.reference.top);
        // The start at 5, 5 matches no expected position, so a window that was never moved fails
        // the checks.
        Placed window(5, 5, c.window.cx, c.window.cy);
        EXPECT_NE(CenterWindow(window.window, reference.window), 0);
        RECT r = window.Rect();
        EXPECT_EQ(r.left, c.expected.x);
        EXPECT_EQ(r.top, c.expected.y);
        EXPECT_EQ(r.right - r.left, c.window.cx);
        EXPECT_EQ(r.bottom - r.top, c.window.cy);
    }
}

TEST(CenterWindowTest, NullReferenceMeansTheDesktop)
{
    RECT desk{};
    GetWindowRect(GetDesktopWindow(), &desk);
    Placed window(3, 3, 200, 100);
    EXPECT_NE(CenterWindow(window.window, nullptr), 0);
    RECT r = window.Rect();
    EXPECT_EQ(r.left, desk.left + ((desk.right - desk.left) / 2 - 100));
    EXPECT_EQ(r.top, desk.top + ((desk.bottom - desk.top) / 2 - 50));
}

TEST(CenterWindowTest, WindowLargerThanTheDesktopGoesToTheOrigin)
{
    RECT desk{};
    GetWindowRect(GetDesktopWindow(), &desk);
    // The extra 300 and 200 pixels would put the centred corner at -150, -100 on a desktop that
    // starts at 0, 0; both must come out as 0.
    Placed window(40, 30, desk.right - desk.left + 300, desk.bottom - desk.top + 200);
    EXPECT_NE(CenterWindow(window.window, nullptr), 0);
    RECT r = window.Rect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

TEST(CenterWindowTest, NullWindowIsNotMoved)
{
    EXPECT_EQ(CenterWindow(nullptr, nullptr), 0);
}

TEST(PlaceOverTest, ChildTakesThePlaceholdersRectangle)
{
    // The caption and border set the client origin apart from the window origin, so mixing up the
    // two coordinate systems would show in the result.
    Placed parent(200, 150, 400, 300, WS_POPUP | WS_CAPTION | WS_BORDER);
    HWND placeholder = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_BLACKFRAME, 12, 34, 150, 80,
                                       parent.window, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, parent.window, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_NE(child, nullptr);

    PlaceOver(child, placeholder, parent.window);

    RECT r{};
    GetWindowRect(child, &r);
    // A RECT is passed as two points, hence the count of 2; the null source window stands for
    // screen coordinates.
    MapWindowPoints(nullptr, parent.window, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.top, 34);
    // 12 + 150 = 162, and below 34 + 80 = 114: the child has also taken the placeholder's size in
    // place of its own 10 by 10.
    EXPECT_EQ(r.right, 162);
    EXPECT_EQ(r.bottom, 114);
}

} // namespace
