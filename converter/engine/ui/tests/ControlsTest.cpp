// The converter's own controls: the virtual list, the release-aware bars,
// the image display and the preview, the proportional layout and the
// context menus.

#include <cmath>

#include "converter/engine/base/Basic.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/ui/CtlEx.h"
#include "converter/engine/ui/CtlListBox.h"
#include "converter/engine/ui/CtlPopup.h"
#include "converter/engine/ui/CtlPreview.h"
#include "converter/engine/ui/Gummy.h"
#include "converter/engine/ui/tests/UiTestSupport.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/Menus.h"
#include "platform/user/Window.h"
#include "platform/user/controls/TrackBar.h"

using namespace framemill;

namespace {

// Builds controls on a real, visible form, drives them with simulated mouse and key input, and
// checks both their state and the pixels they paint. The fixture gives each test a fresh 500 by
// 400 form that owns the controls, and the driver delivers the input and runs the message queue.
// The usual path is to create a control, pump until idle so that pending messages are handled,
// reset the recorded notifications, act, and then compare. Handlers and lambdas write into
// counters or local vectors, so these have to outlive the control calls that fire them.
class ControlsTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        form = TCustomForm::CreateNew<TForm>(Application);
        form->SetBounds(20, 20, 500, 400);
        form->Show();
        driver.PumpUntilIdle();
    }
    TForm* form = nullptr;
};

// --- The virtual list ---

class ListTest : public ControlsTest {
protected:
    // A list of `count` items; fontHeight 0 keeps the list's font.
    QListBox2* MakeList(int height, LONG count, int fontHeight = 0) {
        auto* list = new QListBox2(form);
        list->SetParent(form);
        list->SetBounds(10, 10, 150, height);
        if (fontHeight)
            list->Font()->SetHeight(fontHeight);
        // The list holds no texts of its own: it asks for an item by index when it needs one.
        // Selected items get navy and white here, and the pixel checks rely on these colours.
        list->OnGetItem = [](QLB2_ItemData& item, QListBox2*) {
            item.Text = "Item " + std::to_string(item.Index);
            if (item.State != kLB2Normal) {
                item.BackColor = clNavy;
                item.TextColor = clWhite;
            }
        };
        list->OnSelChange = [this](QListBox2*) { ++changes; };
        list->InsertItems(0, count);
        // Starts without a current item. The pump and the reset of the counter come after this, so
        // notifications from filling the list are not counted against the test.
        list->SetCurrent(-1);
        driver.PumpUntilIdle();
        changes = 0;
        return list;
    }
    // The text height of "Wg" in the list's font, measured on its window.
    static int TextHeight(QListBox2* list) {
        // The text is measured with the list's own font selected. The old object goes back into
        // the context before the release, because the font belongs to the list and must not stay
        // selected.
        HDC dc = GetDC(list->Handle());
        HGDIOBJ old = SelectObject(dc, list->Font()->Handle());
        SIZE size{};
        GetTextExtentPoint32A(dc, "Wg", 2, &size);
        SelectObject(dc, old);
        ReleaseDC(list->Handle(), dc);
        return size.cy;
    }
    // The row is counted from the top of the visible area, so it equals the item index only while
    // the list is not scrolled. Shift is held around the whole click, so that both press and
    // release see it.
    void ClickRow(QListBox2* list, int row, bool shift = false) {
        if (shift)
            driver.KeyDown(VK_SHIFT);
        // Aims at the middle of the row, below a 2-pixel frame. With rows of 15, row 3 gives 2 +
        // 45 + 7 = 54.
        driver.Click(list->Handle(), 20, 2 + row * list->ItemHeight() + list->ItemHeight() / 2);
        if (shift)
            driver.KeyUp(VK_SHIFT);
    }
    // Selection notifications since MakeList returned, or since a test last set it to 0.
    int changes = 0;
};

TEST_F(ListTest, RowsAndTheScrollBarFollowTheMeasuredFont) {
    // The list's own example wants text 13 pixels high: a font of that cell
    // height (positive), rows of 15, 5 to a page of a 100-pixel list.
    const int thirteen = 13;
    // With a fixed font height the expected numbers are constants. The cases with fontHeight 0
    // depend on the font of the machine, so they are checked against the measured text height
    // alone.
    struct Case {
        int height;
        LONG count;
        int fontHeight;
        int itemHeight; // 0: measured
        LONG pageRows;  // -1: from the measured height
    } cases[] = {
        {100, 12, thirteen, 15, 5}, // the bar 0 ... 7, a page of 5
        {100, 5, thirteen, 15, 5},  // everything fits: no bar
        {100, 6, thirteen, 15, 5},  // one row more than a page
        {100, 12, 0, 0, -1},        // the list's own font from here
        {100, 5, 0, 0, -1},         // fits
        {200, 12, 0, 0, -1},        // a taller list
        {60, 40, 0, 0, -1},         // many items in a short list
    };
    for (const Case& c : cases) {
        QListBox2* list = MakeList(c.height, c.count, c.fontHeight);
        // A row is the text height plus 2 pixels: 13 gives 15.
        const int itemHeight = TextHeight(list) + 2;
        // One row fewer than the integer division gives: 100 / 15 is 6, so a page is 5. The bar's
        // visibility, range and large change all follow from this number.
        const LONG pageRows = c.height / itemHeight - 1;
        if (c.itemHeight) {
            EXPECT_EQ(itemHeight, c.itemHeight);
            EXPECT_EQ(pageRows, c.pageRows);
        }
        EXPECT_EQ(list->ItemHeight(), itemHeight);
        EXPECT_EQ(list->PageRows(), pageRows) << c.height;
        TScrollBar* bar = list->ScrollBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Parent(), form) << "the bar lives beside the list";
        // The bar shows as soon as one item does not fit. With a page of 5, five items hide it and
        // six show it with a range of 0 to 1.
        EXPECT_EQ(bar->Visible(), pageRows < c.count) << c.height << " / " << c.count;
        if (pageRows < c.count) {
            EXPECT_EQ(bar->Min(), 0);
            // The maximum is the highest possible top row and not the last item's index, so
            // position and TopIndex can be compared directly.
            EXPECT_EQ(bar->Max(), c.count - pageRows);
            EXPECT_EQ(bar->LargeChange(), pageRows);
            // The bar is a child of the form, so its place is in form coordinates: it lies over
            // the right edge of the list, 2 pixels in, and has to be computed from the list's own
            // position.
            EXPECT_EQ(bar->Left(), list->Left() + list->Width() - bar->Width() - 2);
            EXPECT_EQ(bar->Top(), list->Top() + 2);
            EXPECT_EQ(bar->Height(), list->Height() - 3);
        }
        if (c.itemHeight && c.count == 12) {
            EXPECT_EQ(bar->Max(), 7) << "12 items, 5 to a page";
        }
        list->Free();
    }
}

TEST_F(ListTest, CurrentItemAndSelectionByCodeMouseAndKeys) {
    QListBox2* list = MakeList(100, 12);
    // An index past the end is clamped to the last item, 11, and any negative one means no current
    // item, -1. Each of the two calls moves the current item, hence exactly two notifications.
    list->SetCurrent(40);
    EXPECT_EQ(list->Current(), 11);
    EXPECT_LE(list->TopIndex(), 11);
    EXPECT_GT(list->TopIndex() + list->PageRows(), 11) << "scrolled into view";
    EXPECT_EQ(list->ScrollBar()->Position(), list->TopIndex());
    list->SetCurrent(-5);
    EXPECT_EQ(list->Current(), -1);
    EXPECT_EQ(changes, 2);
    list->Free();

    // A taller list, so that the rows clicked below are on screen and row numbers match item
    // indexes.
    list = MakeList(240, 12);
    ClickRow(list, 3);
    EXPECT_EQ(list->Current(), 3);
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_TRUE(list->Focused());
    // The plain click on row 3 set the anchor. Shift extends from there to row 7, both ends
    // included: 7 - 3 + 1 = 5 items.
    ClickRow(list, 7, true);
    EXPECT_EQ(list->SelStart(), 3);
    EXPECT_EQ(list->SelEnd(), 7);
    EXPECT_EQ(list->SelCount(), 5);
    EXPECT_EQ(list->Current(), 7);
    // The anchor is still 3, not the current item 7. The range turns round to 1 ... 3, and its
    // start remains the smaller index.
    ClickRow(list, 1, true);
    EXPECT_EQ(list->SelStart(), 1);
    EXPECT_EQ(list->SelEnd(), 3);
    EXPECT_EQ(list->SelCount(), 3);
    ClickRow(list, 5);
    EXPECT_EQ(list->SelCount(), 0) << "a click without Shift clears the selection";
    EXPECT_EQ(list->Current(), 5);

    // Keys.
    struct Key {
        // The table is one continuous sequence: each key starts from the current item the previous
        // one left, and the first starts from item 5. Reordering entries changes the expected
        // values.
        UINT key;
        UINT modifiers;
        LONG current;
        LONG selCount;
    } keys[] = {
        {VK_HOME, 0, 0, 0},
        {VK_UP, 0, 0, 0},
        {VK_DOWN, 0, 1, 0},
        {VK_DOWN, kn::TestDriver::Shift, 2, 2},
        {VK_END, 0, 11, 0},
        {VK_RIGHT, 0, 11, 0},
        {VK_PRIOR, 0, std::max<LONG>(11 - list->PageRows(), 0), 0},
        {VK_NEXT, 0, 11, 0},
        {VK_LEFT, 0, 10, 0},
    };
    // Home goes to 0 and Up stays there. Down gives 1, and Shift+Down extends from 1 to 2, so two
    // items are selected. End drops the selection again. Right stops at 11, Page Up goes back one
    // page but not below 0, Page Down returns to 11, and Left steps to 10.
    for (const Key& k : keys) {
        driver.PressKey(k.key, k.modifiers);
        EXPECT_EQ(list->Current(), k.current) << "key " << k.key;
        EXPECT_EQ(list->SelCount(), k.selCount) << "key " << k.key;
    }
    list->Free();

    // Nothing happens below the last row, scrolled or not, nor with Up on
    // the first row.
    list = MakeList(240, 4);
    ClickRow(list, 2);
    changes = 0;
    // The list has four items, so row 6 is empty space: the click must leave item 2 current.
    ClickRow(list, 6);
    EXPECT_EQ(list->Current(), 2);
    list->SetCurrent(0);
    // SetCurrent(0) has notified, so the counter is cleared before Up. A key that cannot move the
    // current item must not notify.
    changes = 0;
    driver.PressKey(VK_UP);
    EXPECT_EQ(list->Current(), 0);
    EXPECT_EQ(changes, 0);
    list->Free();
    list = MakeList(100, 12);
    list->SetCurrent(11);
    // The row arithmetic below needs the list scrolled; with top at 0 the checks would say nothing
    // about scrolling.
    LONG top = list->TopIndex();
    ASSERT_GT(top, 0);
    driver.PumpUntilIdle();
    changes = 0;
    // Row 12 - top would hold item 12, which does not exist. A page is one row less than what
    // fits, so this point is still within the list's height.
    EXPECT_EQ(list->ItemAt(20, 2 + (12 - top) * list->ItemHeight() + 2, true), -1);
    // The result is a row relative to the top one, not an item index: with top at 7 the last item
    // answers 4.
    EXPECT_EQ(list->ItemAt(20, 2 + (11 - top) * list->ItemHeight() + 2, true), 11 - top);
    EXPECT_EQ(list->ItemAt(0, 20, false), -1) << "on the frame";
}

TEST_F(ListTest, InsertingDeletingAndClearing) {
    QListBox2* list = MakeList(100, 12);
    list->SetCurrent(10);
    // Removes items 10 and 11. The current item was among them, so it falls back to the new last
    // one, 9.
    list->DeleteItems(10, 2);
    EXPECT_EQ(list->Count(), 10);
    EXPECT_EQ(list->Current(), 9);
    // The current item moves to the first inserted one, 3, rather than staying with the item that
    // was current before.
    list->InsertItems(3, 2);
    EXPECT_EQ(list->Count(), 12);
    EXPECT_EQ(list->Current(), 3);
    EXPECT_EQ(list->SelCount(), 0);
    // Scrolls down first, so that the deletion has a top index to correct.
    list->SetCurrent(11);
    ASSERT_GT(list->TopIndex(), 0);
    // Deleting down to what fits scrolls back to the top: nothing hides above.
    list->DeleteItems(0, 9);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_FALSE(list->ScrollBar()->Visible());
    list->SetEmptyText("No files");
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Current(), -1);
    Snapshot(form, "qlistbox2-empty");
    // Deleting from an empty list has to leave the count at 0 and not make it negative.
    list->DeleteItems(0, 1);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ListTest, SelectedRowsAreDrawnInTheOwnersColours) {
    QListBox2* list = MakeList(120, 8);
    list->SetCurrent(2);
    // While this is on, SetCurrent extends the selection instead of replacing it. Item 2 must be
    // current before the switch, since it becomes the anchor of the range 2 ... 4.
    list->SetExtendSel(true);
    list->SetCurrent(4);
    // Focus decides the state the handler receives: the test expects the selected-and-focused
    // value.
    list->SetFocus();
    std::vector<BYTE> states;
    // Replaces the handler from MakeList to record the states too. An entry's position equals its
    // item index because the unscrolled list asks for its rows from item 0 downwards.
    list->OnGetItem = [&](QLB2_ItemData& item, QListBox2*) {
        states.push_back(item.State);
        item.Text = "Row " + std::to_string(item.Index);
        if (item.State != kLB2Normal) {
            item.BackColor = clNavy;
            item.TextColor = clWhite;
        }
    };
    list->Invalidate();
    kn::Surface shot = driver.Snapshot(list->Handle());
    ASSERT_GE(states.size(), 6u);
    EXPECT_EQ(states[1], kLB2Normal);
    EXPECT_EQ(states[2], kLB2SelectedFocused);
    EXPECT_EQ(states[4], kLB2SelectedFocused);
    EXPECT_EQ(states[5], kLB2Normal);
    const int ih = list->ItemHeight();
    // Column 110 is to the right of the short text, so the pixel shows the row's background.
    // Pixels read as red, green, blue, which makes navy 0x000080.
    EXPECT_EQ(Pixel(shot, list->Handle(), 110, 2 + 3 * ih + 1), 0x000080u) << "row 3 is selected";
    EXPECT_EQ(Pixel(shot, list->Handle(), 110, 2 + 5 * ih + 1), 0xFFFFFFu) << "row 5 is not";
    Snapshot(form, "qlistbox2");
}

// --- Bars that know when the mouse let go ---

TEST_F(ControlsTest, ABarDragEndsWithOneChangeMarkedReleased) {
    auto* given = new TScrollBar(form);
    given->SetName("ScrollBar1");
    given->SetParent(form);
    given->SetBounds(10, 10, 300, 17);
    std::vector<std::pair<int, bool>> changes;
    QScrollbar2* bar = nullptr;
    // The handler is set on the given bar but reads the clone, so the clone must take it over. The
    // pointer is null until CloneScrollBar2 returns, and nothing may fire the handler before that.
    given->OnChange = [&](TObject*) { changes.push_back({bar->Position(), bar->Released()}); };
    // The clone takes the place of the given bar, including its name, parent and size. The old
    // pointer must not be used after this call.
    bar = CloneScrollBar2(given, true);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Name(), "ScrollBar1");
    EXPECT_EQ(form->FindComponent("ScrollBar1"), bar) << "the given bar is gone";
    EXPECT_EQ(bar->Parent(), form);
    EXPECT_EQ(bar->Width(), 300);
    bar->SetParams(0, 0, 100);
    driver.PumpUntilIdle();
    // Changing the range may notify as well; the drag has to start with an empty record.
    changes.clear();
    ASSERT_TRUE(DragThumbTo(bar, 40));
    // At least one change while the thumb is held, plus the final one. The loop then checks every
    // entry but the last, which alone may be marked released.
    ASSERT_GE(changes.size(), 2u);
    for (size_t i = 0; i + 1 < changes.size(); ++i)
        EXPECT_FALSE(changes[i].second) << "change " << i << " while held";
    EXPECT_TRUE(changes.back().second);
    EXPECT_EQ(changes.back().first, 40);
    EXPECT_TRUE(bar->Released());

    auto* givenTrack = new TTrackBar(form);
    givenTrack->SetParent(form);
    givenTrack->SetBounds(10, 60, 300, 40);
    givenTrack->SetTickStyle(tsNone);
    std::vector<std::pair<int, bool>> trackChanges;
    QTrackBar2* track = nullptr;
    givenTrack->OnChange = [&](TObject*) { trackChanges.push_back({track->Position(), track->Released()}); };
    // The same contract for the track bar: handler and tick style carry over to the clone, which
    // again is assigned only when the call returns.
    track = CloneTrackBar2(givenTrack, true);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->TickStyle(), tsNone);
    track->SetMax(100);
    driver.PumpUntilIdle();
    EXPECT_FALSE(GetWindowLongPtrA(track->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE);
    // Asks the control itself where its thumb is and presses its centre, so the drag does not
    // depend on the thumb's size.
    RECT thumb{};
    SendMessageA(track->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
    driver.MouseDown(track->Handle(), x, y);
    EXPECT_FALSE(track->Released());
    // Several small moves imitate a real drag and produce changes while the button is down. The
    // final position depends on the thumb's width, so it is checked to be above 0 and equal to the
    // bar's own value, not against a constant.
    for (int dx = 10; dx <= 60; dx += 10)
        driver.MouseMove(track->Handle(), x + dx, y);
    driver.MouseUp(track->Handle(), x + 60, y);
    ASSERT_GE(trackChanges.size(), 2u);
    for (size_t i = 0; i + 1 < trackChanges.size(); ++i)
        EXPECT_FALSE(trackChanges[i].second) << "change " << i << " while held";
    EXPECT_TRUE(trackChanges.back().second);
    EXPECT_GT(trackChanges.back().first, 0);
    EXPECT_EQ(trackChanges.back().first, track->Position());
    // Without a given bar there is nothing to clone, and the result is null.
    EXPECT_EQ(CloneScrollBar2(nullptr, true), nullptr);
}

// --- Display and preview ---

// A 24-bit test image of one colour (blue, green, red bytes).
void SolidImage(Qimg& image, LONG width, LONG height, BYTE b, BYTE g, BYTE r) {
    // The caller owns the pixels and releases them with ImgFree. The loop treats the rows as
    // following one another without padding, three bytes to a pixel.
    ImgAlloc(image, width, height, 24);
    for (LONG i = 0; i < width * height; ++i) {
        image.Pixels[i * 3] = b;
        image.Pixels[i * 3 + 1] = g;
        image.Pixels[i * 3 + 2] = r;
    }
}

TEST_F(ControlsTest, TheDisplayPaintsItsImageItsColourAndNestedFocusRectangles) {
    TDisplayControl* display = Display_Create_VCL(form, 5, 5, 100, 80);
    EXPECT_EQ(display->Color(), clBlack);
    driver.PumpUntilIdle();
    HWND h = display->Handle();
    // Counts pixels that are not black, both ends included. It can find dots only while the
    // display's background is black, so these checks come before the colour is changed.
    auto count = [&](const kn::Surface& shot, int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            n += Pixel(shot, h, x, y) != 0 ? 1 : 0;
        return n;
    };
    {
        kn::Surface shot = driver.Snapshot(h);
        EXPECT_EQ(count(shot, 40, 0, 99), 0) << "an empty display is painted black";
    }
    // The given rectangle is the innermost of three; each further one is a pixel larger on every
    // side.
    Display_DrawFocusRect(display, RECT{20, 20, 60, 50}, true, 3);
    {
        kn::Surface shot = driver.Snapshot(h);
        // The top edges of the three rectangles (rows 18, 19, 20), dotted.
        for (int y = 18; y <= 20; ++y) {
            // The right edge of a RECT is exclusive, so the inner top edge runs from 20 to 59. Row
            // 18 lies two steps further out and runs from 18 to 61.
            const int left = 20 - (20 - y), right = 59 + (20 - y);
            int dots = count(shot, y, left, right);
            // Bounds in place of an exact dot pattern: for the 44 pixels of row 18, more than 14
            // and fewer than 44 must be lit.
            EXPECT_GT(dots, (right - left) / 3) << "row " << y;
            EXPECT_LT(dots, right - left + 1) << "row " << y << " is dotted";
            // On rows 19 and 20 this column also belongs to the left edge of the next larger
            // rectangle, so the check relies on a gap between the dots falling there.
            EXPECT_EQ(Pixel(shot, h, left - 1, y), 0u) << "row " << y << " starts at " << left;
        }
        EXPECT_EQ(count(shot, 17, 0, 99), 0) << "no fourth rectangle";
        EXPECT_EQ(count(shot, 21, 21, 58), 0) << "inside the rectangles";
        Snapshot(form, "display-focus");
    }
    // With false the rectangle and the count are left empty. Rows 17 to 22 must be black again, so
    // the old dots have to be painted over.
    Display_DrawFocusRect(display, RECT{}, false, 0);
    {
        kn::Surface shot = driver.Snapshot(h);
        for (int y = 17; y <= 22; ++y)
            EXPECT_EQ(count(shot, y, 0, 99), 0) << "switched off, row " << y;
    }
    Display_SetColor(display, clRed);
    Qimg empty;
    Display_ShowImg(display, empty);
    {
        kn::Surface shot = driver.Snapshot(h);
        EXPECT_EQ(Pixel(shot, h, 50, 40), 0xFF0000u) << "an image without pixels shows the colour";
    }
    Qimg image;
    SolidImage(image, 30, 20, 0x20, 0x40, 0x60);
    Display_ShowImg(display, image);
    // Freed before the display paints: the snapshot below proves that the display keeps its own
    // copy of the pixels.
    ImgFree(image);
    {
        kn::Surface shot = driver.Snapshot(h);
        // The bytes 0x20, 0x40, 0x60 are blue, green, red, which reads as 0x604020. The image is
        // 30 by 20 and not stretched, so (29, 19) is its last pixel and (30, 19) already shows the
        // colour.
        EXPECT_EQ(Pixel(shot, h, 0, 0), 0x604020u) << "the image at the top-left corner";
        EXPECT_EQ(Pixel(shot, h, 29, 19), 0x604020u);
        EXPECT_EQ(Pixel(shot, h, 30, 19), 0xFF0000u) << "the colour beside it";
    }
    struct Clicks {
        int downs = 0, ups = 0, moves = 0, clicks = 0;
        LONG button = 0, x = 0, y = 0;
    } seen;
    // The handlers are plain functions with a data pointer, so the lambdas capture nothing and
    // reach the counters through it. The counters must live until the display is freed.
    display->OnDisplayClick = [](void* d) { ++static_cast<Clicks*>(d)->clicks; };
    display->OnDisplayClickData = &seen;
    display->OnDisplayMouseDown = [](LONG b, LONG x, LONG y, void* d) {
        auto* s = static_cast<Clicks*>(d);
        ++s->downs;
        s->button = b;
        s->x = x;
        s->y = y;
    };
    display->OnDisplayMouseDownData = &seen;
    display->OnDisplayMouseUp = [](LONG, LONG, LONG, void* d) { ++static_cast<Clicks*>(d)->ups; };
    display->OnDisplayMouseUpData = &seen;
    display->OnDisplayMouseMove = [](LONG, LONG, void* d) { ++static_cast<Clicks*>(d)->moves; };
    display->OnDisplayMouseMoveData = &seen;
    // The right button goes first and is checked at once, because the left click overwrites the
    // recorded button. Together they give two presses and two releases but one click.
    driver.Click(h, 12, 7, kn::TestDriver::RightButton);
    EXPECT_EQ(seen.button, kDisplayRight);
    driver.Click(h, 12, 7);
    EXPECT_EQ(seen.downs, 2);
    EXPECT_EQ(seen.ups, 2);
    EXPECT_EQ(seen.clicks, 1);
    EXPECT_GE(seen.moves, 1);
    EXPECT_EQ(seen.button, kDisplayLeft);
    EXPECT_EQ(seen.x, 12);
    EXPECT_EQ(seen.y, 7);
    // Takes the pointer by reference and clears it, so a second call with the null pointer does
    // nothing.
    Display_Free(display);
    EXPECT_EQ(display, nullptr);
    Display_Free(display);
}

TEST_F(ControlsTest, APreviewFitsTheImageIntoItsPanel) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 322, 322);
    QPreviewRec preview;
    Preview_Init(preview, panel, 1);
    struct Case {
        // One pixel stays free on each side, leaving 320 by 320. 640 by 480 is halved to 320 by
        // 240 and centred: top = 1 + (320 - 240) / 2 = 41. 100 by 50 is not enlarged, so its scale
        // stays 1. 200 by 800 is limited by its height: 320 / 800 = 0.4, width 80, left = 1 + 120.
        LONG width, height;
        bool filtered;
        RECT bounds; // left, top, width, height
        double scale;
    } cases[] = {
        {640, 480, false, {1, 41, 320, 240}, 0.5},
        {640, 480, true, {1, 41, 320, 240}, 0.5},
        {100, 50, false, {111, 136, 100, 50}, 1},
        {200, 800, false, {121, 1, 80, 320}, 0.4},
    };
    for (const Case& c : cases) {
        // This flag is global to the program. The first two cases differ in it alone and must
        // agree in size and scale.
        SetGlobalFlag(c.filtered);
        Qimg image;
        SolidImage(image, c.width, c.height, 10, 200, 30);
        Preview_Show(preview, image);
        ImgFree(image);
        TDisplayControl* d = preview.Display;
        EXPECT_EQ(d->Left(), c.bounds.left) << c.width << "x" << c.height;
        EXPECT_EQ(d->Top(), c.bounds.top) << c.width << "x" << c.height;
        EXPECT_EQ(d->Width(), c.bounds.right);
        EXPECT_EQ(d->Height(), c.bounds.bottom);
        EXPECT_EQ(d->Image.Width, c.bounds.right) << "the shown copy has the shown size";
        EXPECT_EQ(d->Image.Height, c.bounds.bottom);
        EXPECT_DOUBLE_EQ(preview.Scale, c.scale);
        EXPECT_EQ(d->Image.BitsPerPixel, 24);
    }
    // An image without pixels changes nothing.
    Qimg empty;
    Preview_Show(preview, empty);
    // The width is still that of the last case, 200 * 0.4 = 80.
    EXPECT_EQ(preview.Display->Width(), 80);
    Snapshot(form, "preview");
    Preview_Done(preview);
    EXPECT_EQ(preview.Display, nullptr);
    // Puts the flag back for the tests that follow.
    SetGlobalFlag(false);
}

// --- Proportional layout ---

TEST_F(ControlsTest, GummyMovesAndStretchesInProportion) {
    // The starting size matches the one given to Gummy_Init, so growth is measured from here: 993
    // - 793 = 200 in width and 606 - 506 = 100 in height.
    form->SetClientSize(793, 506);
    auto button = [&](int left, TWinControl* parent) {
        auto* b = new TButton(form);
        b->SetParent(parent);
        b->SetBounds(left, 400, 80, 24);
        return b;
    };
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 300, 100);
    TButton* whole = button(500, form);
    TButton* third = button(500, form);
    TButton* onPanel = button(100, panel);
    TButton* copy = button(20, form);
    QGummyRec layout;
    Gummy_Init(layout, form, 793, 506);
    // Gummy_SetFlex applies to the control added last, so each control's rules must directly
    // follow its Gummy_AddControl. Controls are also resized in the order they are added, which
    // matters for rules that refer to another control.
    Gummy_AddControl(layout, whole);
    Gummy_SetFlex(layout, kGummyLeft, kGummyClientWidth, 1, form);
    Gummy_SetFlex(layout, kGummyTop, kGummyClientHeight, 0.5, form);
    Gummy_AddControl(layout, third);
    Gummy_SetFlex(layout, kGummyLeft, kGummyClientWidth, 1.0 / 3.0, form);
    Gummy_SetFlex(layout, kGummyWidth, kGummyLeft, 1, whole); // follows the one before
    Gummy_AddControl(layout, onPanel);
    Gummy_SetFlex(layout, kGummyWidth, kGummyWidth, 1, nullptr); // the parent
    // Takes over the rules of third but keeps the button's own starting place, 20.
    Gummy_CopyControl(layout, copy, third);
    // Added after its child on purpose: in the first pass the child still sees the old panel
    // width.
    Gummy_AddControl(layout, panel);
    Gummy_SetFlex(layout, kGummyWidth, kGummyClientWidth, 1, form);

    form->SetClientSize(993, 606);
    Gummy_Resize(layout);
    // 500 + 200 * 1 = 700, and the top is 400 + 100 * 0.5 = 450. A third of 200 is 66.67 and the
    // fraction is cut off, giving 566.
    EXPECT_EQ(whole->Left(), 700);
    EXPECT_EQ(whole->Top(), 450);
    EXPECT_EQ(third->Left(), 566);
    EXPECT_EQ(third->Width(), 80 + 200) << "it follows the button moved before it";
    EXPECT_EQ(third->Top(), 400) << "a point without a rule stays";
    EXPECT_EQ(onPanel->Width(), 80) << "its parent had not grown yet";
    EXPECT_EQ(panel->Width(), 500);
    EXPECT_EQ(copy->Left(), 20 + 66) << "the copy has the model's rules";
    // The second pass starts from the original places, so moves do not add up. The panel has
    // already grown from 300 to 500, and its child now follows: 80 + 200 = 280.
    Gummy_Resize(layout);
    EXPECT_EQ(onPanel->Width(), 280) << "now the parent has";
    EXPECT_EQ(whole->Left(), 700) << "resizing again gives the same";
    // There is no point numbered 9, and the answer is the unset mark instead of a coordinate.
    EXPECT_EQ(Gummy_PointOf(whole, 9), kUnsetMark);
    Gummy_Done(layout);
    EXPECT_EQ(layout.Controls, nullptr);
}

// --- Context menus ---

struct MenuItem {
    UINT id;
    bool separator;
    std::string text;
};

// Reads a menu by position. An invalid handle makes the count -1, so the loop does not run and the
// result is empty. Captions are cut at 127 characters.
std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        items.push_back(
            {GetMenuItemID(menu, i), (GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) != 0, text});
    }
    return items;
}

TEST_F(ControlsTest, PopupMenusFromATextDescription) {
    std::string description;
    // The bar separates fields, so it is removed from the caption. Numbers are stored with 100
    // added and taken off again in the result: 12 is written as 112 and comes back as 12.
    PopupAddItem(description, "Co|py", 0);
    PopupAddItem(description, "-", 5);
    PopupAddItem(description, "&Delete", 12);
    EXPECT_EQ(description, "Copy|100|-|105|&Delete|112|");

    struct Case {
        // Choosing the item with number 0 returns 0, so a cancelled menu needs a distinct result,
        // kUnsetMark. The last three cases are irregular descriptions, where a caption counts only
        // if a number follows it.
        const char* what;
        std::string description;
        std::vector<MenuItem> items;
        int choose; // an item's id, or 0 for Esc
        LONG result;
    } cases[] = {
        {"choose the first",
         description,
         {{100, false, "Copy"}, {105, true, ""}, {112, false, "&Delete"}},
         100,
         0},
        {"choose the last",
         description,
         {{100, false, "Copy"}, {105, true, ""}, {112, false, "&Delete"}},
         112,
         12},
        {"Esc", description, {{100, false, "Copy"}, {105, true, ""}, {112, false, "&Delete"}}, 0, kUnsetMark},
        {"a caption without its number is dropped", "A|101|B", {{101, false, "A"}}, 101, 1},
        {"a last number without its bar", "A|101|B|102", {{101, false, "A"}, {102, false, "B"}}, 102, 2},
        {"empty captions are skipped", "|A|101|", {{101, false, "A"}}, 101, 1},
    };
    for (const Case& c : cases) {
        std::vector<MenuItem> seen;
        // Must be registered before PopupDisplay, which does not return until the menu closes. The
        // handler runs inside the menu's loop, reads the items while the menu exists, and then
        // ends it.
        driver.OnModal([&](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::PopupMenu);
            seen = ReadMenu(loop.menu);
            if (c.choose)
                driver.ChooseMenuItem(static_cast<UINT>(c.choose));
            else
                driver.PressKey(VK_ESCAPE);
        });
        EXPECT_EQ(PopupDisplay(10, 10, c.description), c.result) << c.what;
        // Stops the test on a different count, because the loop below indexes both vectors.
        ASSERT_EQ(seen.size(), c.items.size()) << c.what;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].id, c.items[i].id) << c.what;
            EXPECT_EQ(seen[i].separator, c.items[i].separator) << c.what;
            // A separator is compared by its id and its flag; its text carries no meaning.
            if (!c.items[i].separator) {
                EXPECT_EQ(seen[i].text, c.items[i].text) << c.what;
            }
        }
    }
    // No items: no menu at all.
    size_t before = driver.PendingHandlers();
    EXPECT_EQ(PopupDisplay(10, 10, "only a caption"), kUnsetMark);
    EXPECT_EQ(PopupDisplay(10, 10, ""), kUnsetMark);
    EXPECT_EQ(driver.PendingHandlers(), before);

    // Where it opens: a negative coordinate is the cursor's.
    driver.MouseMove(form->Handle(), 120, 90);
    // Read back because PopupDisplay takes screen coordinates, while the move above was relative
    // to the form. Each coordinate is replaced on its own: (200, -1) opens at 200 and the cursor's
    // height.
    POINT cursor{};
    GetCursorPos(&cursor);
    struct Place {
        LONG x, y;
        POINT expect;
    } places[] = {{-1, -1, cursor}, {200, -1, {200, cursor.y}}, {30, 40, {30, 40}}};
    for (const Place& p : places) {
        RECT where{};
        driver.OnModal([&](kn::ModalLoop& loop) {
            // The menu window exists only while the menu is open, so its place is taken here,
            // before the cancel.
            GetWindowRect(loop.window, &where);
            driver.CancelMenu();
        });
        EXPECT_EQ(PopupDisplay(p.x, p.y, "A|101|"), kUnsetMark);
        EXPECT_EQ(where.left, p.expect.x) << p.x << ", " << p.y;
        EXPECT_EQ(where.top, p.expect.y) << p.x << ", " << p.y;
    }
}

} // namespace
