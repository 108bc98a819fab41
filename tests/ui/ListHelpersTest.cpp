// InsertListItem, SetListItemText and LoadImageList against a real list view
// and the program's own bitmaps.
#include "UiTestSupport.h"

#include "resources/resource.h"
#include "ui/Dlg.h"

#include <gtest/gtest.h>

namespace {

// Inserts rows into a report-mode list view through the helpers and reads them back by messages,
// then loads bitmap resources of the running executable as image lists. The fixture builds a host
// window and a three-column list before each list test, and destroying the host takes the list
// with it. The image tests need no window: they draw one image over blue in memory and look at a
// single pixel to tell a transparent spot from a painted one.
class ListHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = CreateHostWindow();
        list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 300, 200, host,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(list, nullptr);
        // Sub-items 1 and 2 need a column to hold their text; without these, the test that fills
        // single columns could not read anything back.
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNA col{};
            col.mask = LVCF_WIDTH | LVCF_SUBITEM;
            col.cx = 80;
            col.iSubItem = c;
            SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
        }
    }
    void TearDown() override { DestroyWindow(host); }

    int Count() const { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }
    // Asks only for the parameter and the image index. The text pointer stays null, so tests read
    // text through ListItemText instead.
    LVITEMA Item(int index) const
    {
        LVITEMA item{};
        item.mask = LVIF_PARAM | LVIF_IMAGE;
        item.iItem = index;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return item;
    }

    HWND host = nullptr;
    HWND list = nullptr;
};

TEST_F(ListHelpersTest, PositionMinusOneAppendsAfterTheLastItem)
{
    // The result is the index of the new row, so four appends in a row give 0, 1, 2 and 3.
    EXPECT_EQ(InsertListItem(list, "a", -1, -1, 10), 0);
    EXPECT_EQ(InsertListItem(list, "b", -1, -1, 11), 1);
    EXPECT_EQ(InsertListItem(list, "c", -1, -1, 12), 2);
    EXPECT_EQ(InsertListItem(list, "d", -1, -1, 13), 3);
    EXPECT_EQ(ListItemText(list, 3, 0), "d");
    EXPECT_EQ(Item(3).lParam, 13);
}

TEST_F(ListHelpersTest, GivenPositionInsertsThere)
{
    InsertListItem(list, "a", -1, -1, 0);
    InsertListItem(list, "c", -1, -1, 0);
    // Inserting at 1 pushes "c" from row 1 to row 2; the checks below confirm that neither
    // neighbour was overwritten.
    EXPECT_EQ(InsertListItem(list, "b", 1, -1, 0), 1);
    EXPECT_EQ(ListItemText(list, 0, 0), "a");
    EXPECT_EQ(ListItemText(list, 1, 0), "b");
    EXPECT_EQ(ListItemText(list, 2, 0), "c");
}

TEST_F(ListHelpersTest, EmptyTextLeavesNoTextButKeepsTheParameter)
{
    EXPECT_EQ(InsertListItem(list, "", -1, -1, 4321), 0);
    // Null text is accepted like empty text: the row is still created, and its parameter is
    // stored.
    EXPECT_EQ(InsertListItem(list, nullptr, -1, -1, 8765), 1);
    EXPECT_EQ(ListItemText(list, 0, 0), "");
    EXPECT_EQ(Item(0).lParam, 4321);
    EXPECT_EQ(Item(1).lParam, 8765);
}

TEST_F(ListHelpersTest, ImageIsSetWhenGiven)
{
    // No image list is attached here; the control just stores the number, which is enough to read
    // it back.
    InsertListItem(list, "x", -1, 5, 0);
    EXPECT_EQ(Item(0).iImage, 5);
}

TEST_F(ListHelpersTest, SetListItemTextFillsOneColumn)
{
    InsertListItem(list, "name", -1, -1, 0);
    // The order of the arguments is text, row, column.
    SetListItemText(list, "driver", 0, 1);
    SetListItemText(list, "where", 0, 2);
    EXPECT_EQ(ListItemText(list, 0, 0), "name");
    EXPECT_EQ(ListItemText(list, 0, 1), "driver");
    EXPECT_EQ(ListItemText(list, 0, 2), "where");
}

TEST_F(ListHelpersTest, NullListDoesNothing)
{
    // A message sent to a null window fails with ERROR_INVALID_WINDOW_HANDLE;
    // helpers that send nothing leave the last error as it was.
    SetLastError(ERROR_SUCCESS);
    // -1 can never be a row index, so it marks failure for the append form and for the form with a
    // given position alike.
    EXPECT_EQ(InsertListItem(nullptr, "a", -1, -1, 1), -1);
    EXPECT_EQ(InsertListItem(nullptr, "a", 0, 2, 1), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    SetListItemText(nullptr, "a", 0, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a message went to a null window";
}

// --- LoadImageList -----------------------------------------------------------

struct BitmapCase {
    int id;
    // Width of one image in pixels, also the height expected of it, as the images are square.
    int width;
    int images;
};

// Returns the colour at x, y after drawing one image over solid blue. Blue means that the image is
// transparent there. The point must lie inside the 64 by 64 bitmap, or GetPixel returns
// CLR_INVALID.
COLORREF PixelAfterDraw(HIMAGELIST images, int index, int x, int y)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen, not the memory DC: a new memory DC holds a one-pixel monochrome
    // bitmap, and a bitmap matching that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 64);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 64, 64};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    ImageList_Draw(images, index, dc, 0, 0, ILD_TRANSPARENT);
    COLORREF pixel = GetPixel(dc, x, y);
    // The bitmap has to leave the DC before DeleteObject, which fails for a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(blue);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixel;
}

TEST(LoadImageListTest, ProgramBitmapsLoadAsImageStrips)
{
    const BitmapCase cases[] = {
        {IDB_PRINTERS_SMALL, 18, 8},
        {IDB_PRINTERS_LARGE, 32, 8},
        {IDB_PROGRESS_STATES, 16, 3},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.id);
        HIMAGELIST slot = nullptr;
        // The load must succeed before the count and size are asked for, so a failure ends the
        // test here.
        ASSERT_TRUE(LoadImageList(&slot, GetModuleHandleA(nullptr), c.id, c.width, 10,
                                  RGB(255, 0, 255)));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(ImageList_GetImageCount(slot), c.images);
        int cx = 0;
        int cy = 0;
        ImageList_GetIconSize(slot, &cx, &cy);
        EXPECT_EQ(cx, c.width);
        EXPECT_EQ(cy, c.width);
        // Magenta is transparent: the top-left corner of every image shows the
        // background.
        for (int i = 0; i < c.images; ++i)
            EXPECT_EQ(PixelAfterDraw(slot, i, 0, 0), RGB(0, 0, 255)) << "image " << i;
        // The slot's list belongs to the caller, so every pass frees its own before the next
        // begins with a null slot.
        ImageList_Destroy(slot);
    }
}

TEST(LoadImageListTest, PrinterImagesDrawAPrinterBody)
{
    HIMAGELIST slot = nullptr;
    ASSERT_TRUE(LoadImageList(&slot, GetModuleHandleA(nullptr), IDB_PRINTERS_LARGE, 32, 10,
                              RGB(255, 0, 255)));
    // The middle of the plain printer is its grey body, not the background.
    COLORREF middle = PixelAfterDraw(slot, 0, 16, 16);
    // Not blue shows that something was painted at this point; not magenta shows that it was not
    // the colour meant to be transparent.
    EXPECT_NE(middle, RGB(0, 0, 255));
    EXPECT_NE(middle, RGB(255, 0, 255));
    ImageList_Destroy(slot);
}

TEST(LoadImageListTest, ReplacesTheListInTheSlot)
{
    HIMAGELIST slot = nullptr;
    ASSERT_TRUE(LoadImageList(&slot, GetModuleHandleA(nullptr), IDB_PROGRESS_STATES, 16, 10,
                              RGB(255, 0, 255)));
    ASSERT_TRUE(LoadImageList(&slot, GetModuleHandleA(nullptr), IDB_PRINTERS_SMALL, 18, 10,
                              RGB(255, 0, 255)));
    EXPECT_NE(slot, nullptr);
    // The first load gave a strip of 3 images, so a count of 8 shows that the slot now holds the
    // second list.
    EXPECT_EQ(ImageList_GetImageCount(slot), 8);
    ImageList_Destroy(slot);
}

TEST(LoadImageListTest, MissingBitmapLeavesAnEmptySlot)
{
    HIMAGELIST slot = nullptr;
    EXPECT_FALSE(LoadImageList(&slot, GetModuleHandleA(nullptr), 9999, 16, 10, RGB(255, 0, 255)));
    EXPECT_EQ(slot, nullptr);
}

TEST(LoadImageListTest, OldListThatCannotBeDestroyedStays)
{
    // Not an image list: destroying it fails, and the slot keeps it.
    static unsigned char notAnImageList[256] = {};
    // The address points to real, zeroed memory because the image list library may read through
    // the handle before it refuses it.
    HIMAGELIST slot = reinterpret_cast<HIMAGELIST>(notAnImageList);
    EXPECT_FALSE(LoadImageList(&slot, GetModuleHandleA(nullptr), IDB_PRINTERS_SMALL, 18, 10,
                               RGB(255, 0, 255)));
    // The load gives up before it stores a new list, so the caller's old handle is not lost.
    EXPECT_EQ(slot, reinterpret_cast<HIMAGELIST>(notAnImageList));
}

} // namespace
