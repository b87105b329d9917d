// Drag lists: what a drag of a list item tells the list's parent, the item
// under a point with auto-scroll above and below the list, and the
// insertion mark beside it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/DragList.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Plays mouse and key input on a list box and checks the notes its parent receives. The fixture
// installs DragListParent as the handler, puts a list of 20 items into a recorder window and turns
// it into a drag list. Drag notifications then end up as Notes in g_notes, which a test compares
// with the sequence it expects. The answer to a begin comes from g_allowBegin, so that has to be
// set before the button goes down. The other tests call the list functions directly and read the
// outcome from return values, the list's top index or the parent's pixels.
struct Note {
    UINT code;
    WPARAM id;
    int item; // under the cursor
    bool operator==(const Note& o) const { return code == o.code && id == o.id && item == o.item; }
};
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << (n.code - WM_USER) << " id " << n.id << " item " << n.item << "}";
}

std::vector<Note> g_notes;
BOOL g_allowBegin = TRUE;

bool DragListParent(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The number of a registered message is known only at run time, so it is fetched once and
    // compared instead of being a case label.
    static const UINT kDragList = RegisterWindowMessageA(DRAGLISTMSGSTRING);
    if (message != kDragList)
        return false;
    auto* info = reinterpret_cast<DRAGLISTINFO*>(lParam);
    // wParam is the list's control id, 7 in this fixture. Auto-scroll is off for the lookup, so
    // taking a note does not move the list under the test.
    g_notes.push_back({info->uNotification, wParam, LBItemFromPt(info->hWnd, info->ptCursor, FALSE)});
    *result = info->uNotification == DL_BEGINDRAG  ? g_allowBegin
              : info->uNotification == DL_DRAGGING ? DL_MOVECURSOR
                                                   : 0;
    return true;
}

constexpr UINT kBegin = DL_BEGINDRAG, kDragging = DL_DRAGGING, kDropped = DL_DROPPED, kCancel = DL_CANCELDRAG;

class DragListTest : public ::testing::Test {
protected:
    // The notes and the answer are globals that outlive one fixture, so both are reset before the
    // windows exist.
    void SetUp() override {
        g_notes.clear();
        g_allowBegin = TRUE;
        SetHandler(DragListParent);
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 260);
        list = CreateWindowA("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 40, 20,
                             160, 120, parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
        // The scroll test can raise the top index only if rows lie below the visible ones, so the
        // list gets more items than its 120 pixels show.
        for (int i = 0; i < 20; ++i)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("take " + std::to_string(i)).c_str()));
        ASSERT_TRUE(MakeDragList(list));
    }
    // The handler goes first, so that it sees none of the messages sent while the windows are
    // destroyed.
    void TearDown() override {
        SetHandler(nullptr);
        DestroyAllWindows();
    }
    // The result is in the list's client coordinates and holds for the current scroll position
    // only: a row from 16 to 32 gives y 24, and another y once the list has scrolled.
    POINT Centre(int item) {
        RECT r{};
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        return {r.left + 20, (r.top + r.bottom) / 2};
    }
    kn::TestDriver driver;
    HWND parent = nullptr;
    HWND list = nullptr;
};

TEST_F(DragListTest, ADragTellsTheParentItsBeginEveryMoveAndTheDropOrTheCancel) {
    const struct {
        const char* what;
        BOOL allow;
        int from, over;
        bool escape;
        std::vector<Note> expected;
    } cases[] = {
        {"dragged and dropped", TRUE, 1, 3, false, {{kBegin, 7, 1}, {kDragging, 7, 3}, {kDropped, 7, 3}}},
        {"the parent refuses the drag", FALSE, 2, 4, false, {{kBegin, 7, 2}}},
        {"Esc cancels; the release after it is no drop",
         TRUE,
         0,
         2,
         true,
         {{kBegin, 7, 0}, {kDragging, 7, 2}, {kCancel, 7, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_notes.clear();
        // The parent is asked at the start of the drag, so its answer must be in place before the
        // press.
        g_allowBegin = c.allow;
        POINT from = Centre(c.from), over = Centre(c.over);
        driver.MouseDown(list, from.x, from.y);
        driver.MouseMove(list, over.x, over.y);
        if (c.escape)
            driver.PressKey(VK_ESCAPE);
        // The release is sent in every case: after a refused begin or after Esc it must add no
        // note.
        driver.MouseUp(list, over.x, over.y);
        EXPECT_EQ(g_notes, c.expected);
        // A list that kept the capture would go on receiving the mouse input of the next case.
        EXPECT_NE(GetCapture(), list);
    }
}

TEST_F(DragListTest, OnlySingleSelectionListsBecomeDragLists) {
    HWND extended = CreateWindowA("LISTBOX", "", WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 50, 50, parent, nullptr,
                                  nullptr, nullptr);
    EXPECT_FALSE(MakeDragList(extended));
    EXPECT_TRUE(MakeDragList(list)) << "a second call keeps the drag list";
    EXPECT_FALSE(MakeDragList(nullptr));
}

TEST_F(DragListTest, APointOutsideTheListScrollsItOneItemAtATime) {
    RECT rc;
    GetClientRect(list, &rc);
    POINT below{rc.left + 10, rc.bottom + 5}, above{rc.left + 10, rc.top - 5}, beside{rc.right + 30, 10};
    // LBItemFromPt takes screen coordinates, so the three client points are converted in place.
    for (POINT* p : {&below, &above, &beside})
        ClientToScreen(list, p);
    auto top = [&] { return static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)); };
    EXPECT_EQ(LBItemFromPt(list, below, FALSE), -1);
    EXPECT_EQ(top(), 0) << "no scroll unless asked";
    EXPECT_EQ(LBItemFromPt(list, below, TRUE), -1);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(LBItemFromPt(list, below, TRUE), -1);
    EXPECT_EQ(top(), 1) << "not again before the interval";
    driver.Advance(150);
    LBItemFromPt(list, below, TRUE);
    EXPECT_EQ(top(), 2);
    // Waiting here too means that a missing scroll upwards cannot be put down to the interval.
    driver.Advance(150);
    LBItemFromPt(list, above, TRUE);
    EXPECT_EQ(top(), 1);
    EXPECT_EQ(LBItemFromPt(list, beside, TRUE), -1);
    EXPECT_EQ(top(), 1) << "beside the list nothing scrolls";
    // Measured after the scrolling, since the row has moved up with the list by now.
    POINT inside = Centre(4);
    ClientToScreen(list, &inside);
    EXPECT_EQ(LBItemFromPt(list, inside, TRUE), 4);
}

TEST_F(DragListTest, TheInsertionMarkIsDrawnBesideTheListAndErasedByTheNext) {
    // Paints what is still pending, or late painting would be counted as part of the mark.
    UpdateWindow(parent);
    kn::Surface before = driver.Snapshot(parent);
    auto changed = [&](const kn::Surface& now) {
        size_t n = 0;
        for (int y = 0; y < now.Height(); ++y)
            for (int x = 0; x < now.Width(); ++x)
                n += now.Pixel(x, y) != before.Pixel(x, y);
        return n;
    };
    DrawInsert(parent, list, 2);
    kn::Surface atTwo = driver.Snapshot(parent);
    EXPECT_GT(changed(atTwo), 0u);
    DrawInsert(parent, list, 4);
    kn::Surface atFour = driver.Snapshot(parent);
    // The same arrow, lower down: the first one is gone.
    EXPECT_EQ(changed(atFour), changed(atTwo));
    size_t differ = 0;
    for (int y = 0; y < atTwo.Height(); ++y)
        for (int x = 0; x < atTwo.Width(); ++x)
            differ += atTwo.Pixel(x, y) != atFour.Pixel(x, y);
    // With marks of n pixels that do not overlap, the pictures differ at the n pixels of the old
    // place and the n of the new one, so 2n. That is why the rows are two apart.
    EXPECT_EQ(differ, 2 * changed(atTwo));
    DrawInsert(parent, list, -1);
    EXPECT_EQ(changed(driver.Snapshot(parent)), 0u);
}

} // namespace
