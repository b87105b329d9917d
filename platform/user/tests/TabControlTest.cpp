// The tab control driven with the mouse and the keyboard.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Drives a tab control with three tabs by mouse, keyboard and messages and checks what it tells
// its parent. TabParent turns each WM_NOTIFY into a record of the code and of the selection at
// that moment, read from the control while the notification is still being sent, so a test can
// show that the question comes before the change and the news after it. g_refuse decides how the
// parent answers the question. SetUp resets both shared variables before it inserts the tabs.
struct Note {
    UINT code;
    int selWhenSent;
    bool operator==(const Note& o) const { return code == o.code && selWhenSent == o.selWhenSent; }
};
// Used by gtest when a comparison fails. The codes are negative numbers held in a UINT, so the
// cast prints TCN_SELCHANGE as -551 and not as 4294966745.
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << static_cast<int>(n.code) << " sel " << n.selWhenSent << "}";
}

std::vector<Note> g_notes;
bool g_refuse = false;

// The answer is TRUE, which forbids the change, just for TCN_SELCHANGING while g_refuse is set;
// other notifications get 0.
bool TabParent(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return false;
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    g_notes.push_back({nm->code, static_cast<int>(SendMessage(nm->hwndFrom, TCM_GETCURSEL, 0, 0))});
    *result = nm->code == TCN_SELCHANGING && g_refuse;
    return true;
}

class TabControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_notes.clear();
        g_refuse = false;
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        SetHandler(TabParent);
        tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 300, 200,
                             parent, reinterpret_cast<HMENU>(40), nullptr, nullptr);
        const char* names[] = {"General", "Video", "Audio"};
        for (int i = 0; i < 3; ++i) {
            TCITEM item{};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            item.pszText = const_cast<char*>(names[i]);
            item.lParam = 100 + i;
            // The message returns the index of the new tab, so this also checks that the tabs
            // stand in the order of names.
            EXPECT_EQ(SendMessage(tab, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item)), i);
        }
    }
    void TearDown() override { DestroyAllWindows(); }
    // An ASSERT in a helper leaves the helper alone: if the rectangle can't be had, the click is
    // skipped and the calling test goes on.
    void ClickTab(int index) {
        RECT r{};
        ASSERT_TRUE(SendMessage(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        driver.Click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    kn::TestDriver driver;
    HWND parent = nullptr;
    HWND tab = nullptr;
};

TEST_F(TabControlTest, ClickingATabAsksThenTellsTheParent) {
    // No selection has been set yet; the first tab inserted is selected by itself.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
    ClickTab(2);
    EXPECT_EQ(g_notes, (std::vector<Note>{{TCN_SELCHANGING, 0}, {TCN_SELCHANGE, 2}}));
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    // The selected tab again: nothing.
    g_notes.clear();
    ClickTab(2);
    EXPECT_TRUE(g_notes.empty());
    // A parent that refuses keeps the selection.
    g_refuse = true;
    ClickTab(1);
    // After the refusal no TCN_SELCHANGE follows.
    EXPECT_EQ(g_notes, (std::vector<Note>{{TCN_SELCHANGING, 2}}));
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 2);
    // Setting the selection from the program tells nobody.
    g_refuse = false;
    g_notes.clear();
    // The result is the selection before the call: still 2, because the click on tab 1 was
    // refused.
    EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 1, 0), 2);
    // An index out of range gives -1 and leaves the selection on 1, which the key press below
    // starts from.
    EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_TRUE(g_notes.empty());
    // Keys move the selection, with the key reported first.
    SetFocus(tab);
    // From tab 1 the key goes to tab 0 and asks the parent first, just as a click does, so
    // g_refuse has to be false by now.
    driver.PressKey(VK_LEFT);
    EXPECT_EQ(g_notes, (std::vector<Note>{{TCN_KEYDOWN, 1}, {TCN_SELCHANGING, 1}, {TCN_SELCHANGE, 0}}));
    EXPECT_TRUE(driver.SaveSnapshot(parent, kntest::ScratchFolder() + "/tabs.png"));
}

TEST_F(TabControlTest, ItemsHitTestAndDisplayArea) {
    char text[16] = {0};
    TCITEM item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = text;
    // The count includes the terminator, so 4 leaves room for three letters although the array is
    // larger.
    item.cchTextMax = 4;
    ASSERT_TRUE(SendMessage(tab, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "Vid"); // cut to the buffer
    EXPECT_EQ(item.lParam, 101);
    EXPECT_FALSE(SendMessage(tab, TCM_GETITEM, 3, reinterpret_cast<LPARAM>(&item)));

    RECT r0, r1;
    SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
    SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    // Right edges are exclusive, so neighbouring tabs may share a value without overlapping.
    EXPECT_LE(r0.right, r1.left);
    TCHITTESTINFO hit{{(r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2}, 0};
    EXPECT_EQ(SendMessage(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMLABEL));
    // This point is inside the 300 by 200 control but below the row of tabs.
    hit.pt = {150, 150};
    EXPECT_EQ(SendMessage(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_NOWHERE));

    // The display area lies below the tabs inside the control, and growing it
    // back gives the window rectangle again.
    RECT window;
    GetWindowRect(tab, &window);
    // TCM_ADJUSTRECT changes the rectangle in place, so it works on a copy and window stays for
    // the comparisons.
    RECT area = window;
    SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // r0 is relative to the control; adding window.top brings it to the screen coordinates of
    // area.
    EXPECT_GT(area.top, window.top + r0.bottom - 1);
    EXPECT_GT(area.left, window.left);
    EXPECT_LT(area.right, window.right);
    EXPECT_LT(area.bottom, window.bottom);
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&area));
    EXPECT_TRUE(EqualRect(&area, &window));

    // Deleting tabs keeps the selection on its tab, or leaves none.
    SendMessage(tab, TCM_SETCURSEL, 2, 0);
    EXPECT_TRUE(SendMessage(tab, TCM_DELETEITEM, 0, 0));
    // The selected tab was number 2; with tab 0 gone the same tab has index 1.
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
    // This deletes the selected tab itself, and no neighbour takes over the selection.
    EXPECT_TRUE(SendMessage(tab, TCM_DELETEITEM, 1, 0));
    EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_FALSE(SendMessage(tab, TCM_DELETEITEM, 5, 0));
}

TEST_F(TabControlTest, ImagesWidenTheirTabs) {
    RECT before;
    SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&before));
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
    // A red square in 0x00RRGGBB, the same value the snapshot is searched for once its top byte is
    // masked off.
    std::vector<uint32_t> px(16 * 16, 0x00FF0000);
    HBITMAP bm = CreateBitmap(16, 16, 1, 32, px.data());
    ImageList_Add(images, bm, nullptr);
    // ImageList_Add copies the pixels, so the bitmap is no longer needed.
    DeleteObject(bm);
    SendMessage(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    TCITEM item{};
    // With this mask alone TCM_SETITEM changes the image and leaves the text and lParam of the tab
    // as they are.
    item.mask = TCIF_IMAGE;
    item.iImage = 0;
    SendMessage(tab, TCM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
    RECT after;
    SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&after));
    EXPECT_GE(after.right - after.left, before.right - before.left + 16);
    // The icon stands before the text, so a point 8 pixels from the left edge falls on it and not
    // on the label.
    TCHITTESTINFO hit{{after.left + 8, (after.top + after.bottom) / 2}, 0};
    EXPECT_EQ(SendMessage(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
    EXPECT_EQ(hit.flags, static_cast<UINT>(TCHT_ONITEMICON));
    // The image is painted in its tab.
    kn::Surface shot = driver.Snapshot(tab);
    bool red = false;
    for (int y = after.top; y < after.bottom; ++y)
        for (int x = after.left; x < after.right; ++x)
            red |= (shot.Row(y)[x] & 0xFFFFFF) == 0xFF0000;
    EXPECT_TRUE(red);
    // The control does not own the image list. It is detached first because the control lives
    // until TearDown and would otherwise hold a destroyed list.
    SendMessage(tab, TCM_SETIMAGELIST, 0, 0);
    ImageList_Destroy(images);
}

} // namespace
