// The list box, combo box, up-down, track bar and list view on their own.

#include <string>

#include <gtest/gtest.h>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// What the handler below saw of WM_NOTIFY, and what it answers.
struct NotifySeen {
    // Kept in order of arrival, so a test can compare a whole sequence. Tests clear it just before
    // the step they check.
    std::vector<std::pair<UINT, int>> codes; // (code, item) for list views; (code, delta) for up-downs
    // Zero refuses nothing, as the notifications used here have nonzero codes.
    UINT refuse = 0;                         // the code answered TRUE
    // The marker for any item is not -1, because -1 is itself a recorded item: LVN_DELETEALLITEMS
    // arrives with it.
    int refuseItem = -2;                     // ... for this item only (-2: any)
};
// The handler is a plain function with no context argument, so it reaches the running test's
// record through this pointer. While it is null, the handler declines every message.
NotifySeen* g_seen = nullptr;

// Records each WM_NOTIFY sent to the parent and answers it as the running test asked. For other
// messages it returns false and leaves the result untouched.
bool NotifyHandler(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || !g_seen)
        return false;
    // NMHDR is the first member of the larger notification structures, so the code can be read
    // before it is known which of them arrived. The code then decides which cast below is valid.
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    // Stays 0 for the two focus codes, which carry a bare NMHDR with no item to read. A
    // notification with yet another layout needs a branch of its own here, since the last branch
    // reads NMLISTVIEW.
    int item = 0;
    if (nm->code == UDN_DELTAPOS)
        item = reinterpret_cast<NMUPDOWN*>(lParam)->iDelta;
    else if (nm->code == LVN_GETDISPINFO) {
        // The control supplies the buffer and its size, and the text is written straight into it.
        // Row 0, sub-item 1 gives "row 0/1", which ListViewAsksForCallbackTexts expects.
        auto* di = reinterpret_cast<NMLVDISPINFO*>(lParam);
        snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "row %d/%d", di->item.iItem,
                 di->item.iSubItem);
        item = di->item.iItem;
    } else if (nm->code != NM_SETFOCUS && nm->code != NM_KILLFOCUS)
        item = reinterpret_cast<NMLISTVIEW*>(lParam)->iItem;
    // Recorded before the answer is chosen, so a refused notification shows up in the list as
    // well.
    g_seen->codes.push_back({nm->code, item});
    *result =
        (nm->code == g_seen->refuse && (g_seen->refuseItem == -2 || g_seen->refuseItem == item)) ? TRUE : 0;
    return true;
}

// Gives each test a visible parent window whose messages are logged and whose notifications go
// through NotifyHandler. The controls under test are made as children of that parent with Make.
class ListControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        g_seen = &seen;
        SetHandler(NotifyHandler);
        // Drops the messages from the parent's own creation, so Commands and Scrolls report only
        // what the test caused.
        Log().clear();
    }
    // The windows go first, while g_seen still points at a living record: a control may notify its
    // parent as it is destroyed. The pointer is cleared before the fixture, and seen with it, goes
    // away.
    void TearDown() override {
        DestroyAllWindows();
        g_seen = nullptr;
    }
    // For a child window the menu argument carries the control's id. The same id comes back in the
    // low word of WM_COMMAND, where Commands reads it. A test may destroy the control itself or
    // leave it to TearDown.
    HWND Make(const char* cls, DWORD style, int id, int x = 10, int y = 10, int w = 150, int h = 100) {
        return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    // Lists the logged WM_COMMAND messages of the parent as (control id, notification code) pairs
    // in order of arrival. An opened combo box with id 4 appears as {4, CBN_DROPDOWN}.
    std::vector<std::pair<int, int>> Commands() {
        std::vector<std::pair<int, int>> out;
        for (const Seen& s : Log())
            if (s.hwnd == parent && s.message == WM_COMMAND)
                out.push_back({LOWORD(s.wParam), HIWORD(s.wParam)});
        return out;
    }
    // Collects the low word of wParam for each logged message of the given kind. For WM_HSCROLL
    // that is the scroll code; the owner-draw test passes other messages and uses only how many
    // there were.
    std::vector<int> Scrolls(UINT message) {
        std::vector<int> out;
        for (const Seen& s : Log())
            if (s.hwnd == parent && s.message == message)
                out.push_back(LOWORD(s.wParam));
        return out;
    }
    kn::TestDriver driver;
    // A member, so each test starts with an empty record: googletest builds a new fixture object
    // for every test.
    NotifySeen seen;
    HWND parent = nullptr;
};

// Returns the index at which the item landed, which in a sorted box depends on the items already
// there.
LRESULT Add(HWND lb, const char* text, UINT message = LB_ADDSTRING) {
    return SendMessage(lb, message, 0, reinterpret_cast<LPARAM>(text));
}

// LB_GETTEXT takes no buffer size, so items read here must stay shorter than 64 characters. The
// zeroed buffer turns a failed read into an empty string.
std::string LbText(HWND lb, int i) {
    char buf[64] = {0};
    SendMessage(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
}

TEST_F(ListControlsTest, ListBoxSortsFindsAndRefusesBadIndexes) {
    HWND lb = Make("ListBox", LBS_SORT | LBS_NOTIFY, 1);
    // Each result is the sorted place at that moment: "Apple" goes in front of "pear", then "fig"
    // goes between them at 1.
    EXPECT_EQ(Add(lb, "pear"), 0);
    EXPECT_EQ(Add(lb, "Apple"), 0);
    EXPECT_EQ(Add(lb, "fig"), 1);
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("zz")),
              1); // insert ignores sorting
    // The list is now Apple, zz, fig, pear. The searches and the deletion below depend on these
    // places.
    EXPECT_EQ(LbText(lb, 0), "Apple");
    EXPECT_EQ(LbText(lb, 1), "zz");
    EXPECT_EQ(LbText(lb, 3), "pear");
    // Starting at -1 searches from the top. The match is by prefix and ignores case, so "F" finds
    // "fig" at 2.
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("F")), 2);
    // The search starts after the given item and wraps.
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRING, 3, reinterpret_cast<LPARAM>("ap")), 0);
    // The exact search also ignores case but needs the whole text: "PEAR" matches, while the
    // prefix "pea" does not.
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PEAR")),
              3);
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("pea")),
              LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_SETITEMDATA, 2, 77), TRUE);
    // Deleting returns the number of items left. "fig" moves from 2 to 1, and its 77 must be found
    // there.
    EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 1, 0), 77); // the data moved with its item
    // Three items remain, so 3 is the first index past the end.
    for (UINT m : {LB_GETTEXTLEN, LB_DELETESTRING, LB_GETITEMDATA, LB_GETSEL})
        EXPECT_EQ(SendMessage(lb, m, 3, 0), LB_ERR) << m;
    EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 0, 0), LB_ERR); // no buffer
    EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    // Selection by program sends no notification.
    EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 1, 0), 1);
    // The box has LBS_NOTIFY, so a notification sent for the selection would have been logged
    // here.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ListControlsTest, ListBoxSelectionKinds) {
    struct Case {
        DWORD style;
        std::vector<std::pair<int, WPARAM>> clicks; // (item, MK_ keys)
        // In ascending order, because the check below gathers the selected items from 0 upwards.
        std::vector<int> selected;
    };
    // With style 0 the second click replaces the first. In a multiple-selection box each click
    // toggles, so item 1 goes on and off again and 3 remains. In an extended box Shift selects the
    // range from the last plain click, 1 to 3, Ctrl toggles one item and keeps the others, and a
    // plain click drops everything but its own item.
    const Case cases[] = {
        {0, {{1, 0}, {3, 0}}, {3}},
        {LBS_MULTIPLESEL, {{1, 0}, {3, 0}, {1, 0}}, {3}},
        {LBS_EXTENDEDSEL, {{1, 0}, {3, MK_SHIFT}}, {1, 2, 3}},
        {LBS_EXTENDEDSEL, {{1, 0}, {3, MK_CONTROL}, {0, MK_CONTROL}}, {0, 1, 3}},
        {LBS_EXTENDEDSEL, {{1, 0}, {3, MK_SHIFT}, {0, 0}}, {0}},
    };
    for (const Case& c : cases) {
        HWND lb = Make("ListBox", c.style | LBS_NOTIFY, 2);
        for (const char* t : {"a", "b", "c", "d", "e"})
            Add(lb, t);
        // All rows have the same height, so an item's index times this height is its top edge. The
        // extra pixel below puts the click just inside the row.
        int h = static_cast<int>(SendMessage(lb, LB_GETITEMHEIGHT, 0, 0));
        for (auto [item, keys] : c.clicks) {
            LPARAM at = MAKELPARAM(5, item * h + 1);
            // The Shift and Ctrl state travels in wParam with the mouse message. The release
            // leaves out MK_LBUTTON because the button is up by then.
            SendMessage(lb, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
            SendMessage(lb, WM_LBUTTONUP, keys, at);
        }
        std::vector<int> sel;
        for (int i = 0; i < 5; i++)
            if (SendMessage(lb, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
                sel.push_back(i);
        EXPECT_EQ(sel, c.selected) << "style " << c.style;
        // A single-selection box has no selection count and answers LB_ERR. The other kinds must
        // report the same number through the count and through the item list.
        if (c.style) {
            EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), static_cast<LRESULT>(c.selected.size()));
            INT items[5] = {};
            EXPECT_EQ(SendMessage(lb, LB_GETSELITEMS, 5, reinterpret_cast<LPARAM>(items)),
                      static_cast<LRESULT>(c.selected.size()));
            EXPECT_EQ(items[0], c.selected[0]);
        } else {
            EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0), LB_ERR);
        }
        // Each case gets a fresh box, so no selection carries over from the one before.
        DestroyWindow(lb);
    }
}

TEST_F(ListControlsTest, OwnerDrawnListBoxAsksItsOwner) {
    HWND lb = Make("ListBox", LBS_OWNERDRAWFIXED | LBS_SORT, 3);
    ASSERT_NE(lb, nullptr);
    // With LBS_OWNERDRAWFIXED one height serves all items, so the owner is asked once, at
    // creation, before any item exists.
    EXPECT_EQ(Scrolls(WM_MEASUREITEM).size(), 1u);
    // Without LBS_HASSTRINGS the pointer value itself is stored as the item's data. The 5 and 9
    // are plain numbers and must not be read as text.
    Add(lb, reinterpret_cast<const char*>(5));
    Add(lb, reinterpret_cast<const char*>(9));
    // Without strings the items are data, ordered by WM_COMPAREITEM (the
    // recorder answers 0: equal items keep their order of arrival).
    EXPECT_FALSE(Scrolls(WM_COMPAREITEM).empty());
    EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 1, 0), 9);
    // Forces the pending paint now, so that the owner has one WM_DRAWITEM for each of the two
    // items by the next check.
    UpdateWindow(lb);
    EXPECT_EQ(Scrolls(WM_DRAWITEM).size(), 2u);
    // Destroying the box reports each item still in it, which gives an owner the chance to free
    // what the item data refers to.
    DestroyWindow(lb);
    EXPECT_EQ(Scrolls(WM_DELETEITEM).size(), 2u);
}

TEST_F(ListControlsTest, DropDownComboEditsAndEscapeRestoresTheSelection) {
    HWND combo = Make("ComboBox", CBS_DROPDOWN, 4, 10, 10, 120, 120);
    for (const char* t : {"one", "two", "three"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    RECT wr;
    GetWindowRect(combo, &wr);
    EXPECT_LT(wr.bottom - wr.top, 40); // the closed field, not the asked height
    RECT dropped{};
    SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 120);
    // Moved with a taller height, the box keeps its field and the list takes
    // the height; moved with the field's height, the list keeps its own.
    int field = wr.bottom - wr.top;
    // The order of the two heights matters: the second pass asks for the field's height and must
    // still find the list height of 200 set by the first.
    for (int asked : {200, field}) {
        MoveWindow(combo, 10, 10, 120, asked, TRUE);
        GetWindowRect(combo, &wr);
        EXPECT_EQ(wr.bottom - wr.top, field) << asked;
        SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        EXPECT_EQ(dropped.bottom - dropped.top, 200) << asked;
    }
    // Typed keys go to the focused window. The log is cleared afterwards so that messages from the
    // focus change do not count.
    SetFocus(combo);
    Log().clear();
    driver.Type("tw");
    char text[32];
    GetWindowText(combo, text, sizeof(text));
    EXPECT_STREQ(text, "tw");
    std::vector<std::pair<int, int>> edits;
    for (auto n : Commands())
        if (n.second == CBN_EDITCHANGE)
            edits.push_back(n);
    // One change notice for each typed character.
    EXPECT_EQ(edits.size(), 2u);
    // Puts a known choice, item 0, in place before the list opens. It is the one Escape has to
    // bring back.
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    Log().clear();
    driver.PressKey(VK_F4);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    driver.PressKey(VK_DOWN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    // Escape closes the list and undoes the step to item 1, taking both the selection and the text
    // back to "one". The second CBN_SELCHANGE expected below, after CBN_CLOSEUP, belongs to this
    // return from 1 to 0.
    driver.PressKey(VK_ESCAPE);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    GetWindowText(combo, text, sizeof(text));
    EXPECT_STREQ(text, "one");
    // The parent heard of the step in the open list, and of the way back.
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{4, CBN_DROPDOWN},
                                                            {4, CBN_SELCHANGE},
                                                            {4, CBN_SELENDCANCEL},
                                                            {4, CBN_CLOSEUP},
                                                            {4, CBN_SELCHANGE}}));
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 5, 0), CB_ERR);
}

// Typing over a chosen item leaves no item chosen, whether the list is
// closed or open (Esc then keeps the typed text); text the program sets and
// items stepped to keep or make their choice.
TEST_F(ListControlsTest, TypedTextDropsTheComboSelection) {
    struct Case {
        const char* what;
        bool openFirst;  // the list is open while typing
    };
    const Case cases[] = {
        {"typed into the closed box", false},
        {"typed into the open list, then Esc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND combo = Make("ComboBox", CBS_DROPDOWN, 4, 10, 10, 120, 120);
        for (const char* t : {"one", "two", "three"})
            SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        SendMessage(combo, CB_SETCURSEL, 0, 0);
        SetFocus(combo);
        if (c.openFirst)
            driver.PressKey(VK_F4);
        // Start and end are both 3, the length of "one", so the caret stands behind the text with
        // nothing selected. The typed 7 is then appended instead of replacing the text.
        SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(3, 3));
        Log().clear();
        driver.Type("7");
        if (c.openFirst)
            driver.PressKey(VK_ESCAPE);
        // Both cases end the same way. Escape closes the open list but does not bring item 0 back,
        // because typing had already dropped it.
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
        char text[32] = {0};
        GetWindowText(combo, text, sizeof(text));
        EXPECT_STREQ(text, "one7");
        bool told = false;
        for (auto n : Commands())
            told = told || n.second == CBN_EDITCHANGE;
        EXPECT_TRUE(told);
        DestroyWindow(combo);
    }
    HWND combo = Make("ComboBox", CBS_DROPDOWN, 5, 10, 10, 120, 120);
    for (const char* t : {"one", "two"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    // The new text matches no item, yet the choice of item 1 stays. Only the typing that follows
    // drops it.
    SetWindowText(combo, "set by the program");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    SetFocus(combo);
    driver.Type("x");
    // An assertion that stops the test, because the step below means something only when it starts
    // from no selection.
    ASSERT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), -1);
    driver.PressKey(VK_DOWN);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0) << "a step from no item picks the first";
    char text[32] = {0};
    GetWindowText(combo, text, sizeof(text));
    EXPECT_STREQ(text, "one");
}

TEST_F(ListControlsTest, UpDownStepsWrapsAndObeysItsParent) {
    struct Case {
        DWORD style;
        int lower, upper, start;
        UINT refuse;
        int after; // the position after one click on the upper arrow
    };
    // One click on the upper arrow moves 5 to 6. At the limit 10 it stays there, or goes round to
    // 0 with UDS_WRAP. In the last case the parent answers TRUE to UDN_DELTAPOS and the position
    // stays at 5.
    const Case cases[] = {
        {0, 0, 10, 5, 0, 6},
        {0, 0, 10, 10, 0, 10},
        {UDS_WRAP, 0, 10, 10, 0, 0},
        {0, 10, 0, 5, 0, 4}, // lower 10, upper 0: the upper arrow moves towards 0
        {0, 0, 10, 5, UDN_DELTAPOS, 5},
    };
    for (const Case& c : cases) {
        HWND ud = Make(UPDOWN_CLASS, c.style, 5, 10, 10, 16, 30);
        // Lower goes in wParam and upper in lParam. Swapping them reverses the direction of the
        // arrows, as the inverted case shows.
        SendMessage(ud, UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
        SendMessage(ud, UDM_SETPOS32, 0, c.start);
        seen.refuse = c.refuse;
        seen.codes.clear();
        // The control is 16 wide and 30 high, so a press at y = 2 falls in the upper arrow.
        SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 2));
        SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(8, 2));
        EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), c.after)
            << c.lower << ".." << c.upper << " from " << c.start;
        // The parent is asked once per click even if the position ends up unchanged, at a limit or
        // by refusal. The assertion also protects the access to element 0 below.
        ASSERT_EQ(seen.codes.size(), 1u);
        // The recorded delta is the proposed step, before wrapping or clamping: from 10 in the
        // range 0..10 it is still 1.
        EXPECT_EQ(seen.codes[0].second, c.upper >= c.lower ? 1 : -1);
        DestroyWindow(ud);
    }
}

TEST_F(ListControlsTest, UpDownReadsItsBuddyAndReportsBadText) {
    HWND edit = Make("Edit", 0, 6, 10, 10, 60, 20);
    // UDS_SETBUDDYINT makes the control write its position into the buddy as text and read it back
    // from there.
    HWND ud = Make(UPDOWN_CLASS, UDS_SETBUDDYINT, 7, 70, 10, 16, 20);
    SendMessage(ud, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessage(ud, UDM_SETRANGE32, 0, 5000);
    SendMessage(ud, UDM_SETPOS32, 0, 1234);
    char text[32];
    GetWindowText(edit, text, sizeof(text));
    // The thousands are separated because UDS_NOTHOUSANDS is not set.
    EXPECT_STREQ(text, "1,234");
    SetWindowText(edit, "42");
    // Starts as TRUE so that the FALSE checked below must have been written by the control.
    BOOL error = TRUE;
    // The value comes from the edit's current text, not from the 1234 set earlier.
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 42);
    EXPECT_FALSE(error);
    // "abc" is not a number and 9999 lies above the upper limit of 5000. The control flags such
    // text as an error and still returns 42, the last good value. UDM_GETPOS reports the error in
    // its high word, UDM_GETPOS32 through the pointer.
    for (const char* bad : {"abc", "", "9999"}) {
        SetWindowText(edit, bad);
        EXPECT_EQ(HIWORD(SendMessage(ud, UDM_GETPOS, 0, 0)), 1) << bad;
        EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 42) << bad;
        EXPECT_TRUE(error);
    }
}

TEST_F(ListControlsTest, TrackBarPagesTowardsAPressBesideTheThumb) {
    HWND tb = Make(TRACKBAR_CLASS, 0, 8, 10, 10, 210, 30);
    SendMessage(tb, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    SendMessage(tb, TBM_SETPAGESIZE, 0, 10);
    SendMessage(tb, TBM_SETPOS, TRUE, 50);
    EXPECT_EQ(SendMessage(tb, TBM_SETPOS, TRUE, 500), 0);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 100); // clamped to the range
    // Back to the middle, so the mouse press below has room to page upwards.
    SendMessage(tb, TBM_SETPOS, TRUE, 50);
    RECT channel{};
    // The press point is taken from the control's own channel rectangle, so the test does not
    // depend on its exact layout.
    SendMessage(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    Log().clear();
    // Held near the right end: one page at once, more while held.
    driver.MouseDown(tb, channel.right - 2, channel.top + 1);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 60);
    // The button stays down while time passes, so paging repeats. Four more pages of 10 bring 60
    // to the upper end at 100.
    driver.Advance(1000);
    driver.MouseUp(tb, channel.right - 2, channel.top + 1);
    LRESULT pos = SendMessage(tb, TBM_GETPOS, 0, 0);
    EXPECT_EQ(pos, 100);
    std::vector<int> codes = Scrolls(WM_HSCROLL);
    // The exact number of repeats is left open. At least two pages and the closing code must
    // arrive, with TB_ENDTRACK last because the release sends it.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), TB_PAGEDOWN);
    EXPECT_EQ(codes.back(), TB_ENDTRACK);
}

// Returns the index the item really got, or -1 if it was refused. The mask tells the control which
// fields are filled in. The text may also be LPSTR_TEXTCALLBACK, in which case the parent supplies
// it later.
LRESULT InsertItem(HWND lv, int at, const char* text, LPARAM param) {
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    item.pszText = const_cast<char*>(text);
    item.lParam = param;
    return SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
}

// The row goes in wParam; the structure names only the sub-item and the buffer. For a callback
// text the control asks the parent, so a call can add LVN_GETDISPINFO to the record. A failed read
// gives an empty string.
std::string ItemText(HWND lv, int i, int sub = 0) {
    char buf[64] = {0};
    LVITEM item{};
    item.iSubItem = sub;
    item.pszText = buf;
    item.cchTextMax = sizeof(buf);
    SendMessage(lv, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return buf;
}

// Compares the items' lParam values, not their rows. The third argument is passed through from
// LVM_SORTITEMS and sets the direction: with -1, comparing 1 to 3 gives -1 * -1 = 1, so 3 comes
// first.
int CALLBACK Descending(LPARAM a, LPARAM b, LPARAM sign) {
    return static_cast<int>(sign) * (a < b ? -1 : a > b ? 1 : 0);
}

TEST_F(ListControlsTest, ListViewStatesSortAndDeletion) {
    HWND lv = Make(WC_LISTVIEW, LVS_REPORT, 9, 10, 10, 300, 200);
    LVCOLUMN col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 100;
    col.pszText = const_cast<char*>("Name");
    EXPECT_EQ(SendMessage(lv, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col)), 0);
    EXPECT_EQ(InsertItem(lv, 0, "b", 2), 0);
    EXPECT_EQ(InsertItem(lv, 9, "c", 3), 1); // past the end appends
    EXPECT_EQ(InsertItem(lv, 0, "a", 1), 0);
    // A negative index is refused and adds nothing. The rows stay a, b, c with parameters 1, 2, 3,
    // which the sort and the searches below use.
    EXPECT_EQ(InsertItem(lv, -1, "x", 0), -1);

    // Selecting and focusing by program; the parent may refuse a change.
    LVITEM st{};
    // The mask names the bits to change and the state gives their new values; bits outside the
    // mask are left alone.
    st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    st.state = LVIS_SELECTED | LVIS_FOCUSED;
    seen.codes.clear();
    SendMessage(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    // Two bits change at once, but the parent gets one question before and one notice after.
    EXPECT_EQ(seen.codes, (std::vector<std::pair<UINT, int>>{{LVN_ITEMCHANGING, 1}, {LVN_ITEMCHANGED, 1}}));
    // Answering TRUE to the question before the change cancels it, so item 2 ends up neither
    // selected nor focused.
    seen.refuse = LVN_ITEMCHANGING;
    SendMessage(lv, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 2, LVIS_SELECTED), 0);
    // The focus is one item's; the refused change left item 1 focused.
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
    // Otherwise later state changes would be refused as well.
    seen.refuse = 0;

    // Sorting by the callback; states travel with their items.
    EXPECT_TRUE(
        SendMessage(lv, LVM_SORTITEMS, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Descending)));
    // Descending by parameter: c (3), b (2), a (1). The selected "b" stays in the middle row.
    EXPECT_EQ(ItemText(lv, 0), "c");
    EXPECT_EQ(ItemText(lv, 2), "a");
    EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(ItemText(lv, 1), "b");

    LVFINDINFO fi{};
    fi.flags = LVFI_PARAM;
    // Parameter 1 belongs to "a", which the sort moved to row 2.
    fi.lParam = 1;
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 2);
    fi.flags = LVFI_STRING;
    fi.psz = "C";
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 0);
    // The search begins after the given row. "c" is in row 0 itself, so it is found only once
    // LVFI_WRAP lets the search come round.
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, 0, reinterpret_cast<LPARAM>(&fi)), -1);
    fi.flags |= LVFI_WRAP;
    EXPECT_EQ(SendMessage(lv, LVM_FINDITEM, 0, reinterpret_cast<LPARAM>(&fi)), 0);

    // Deleting all: one notice, then one per item unless the parent declines them.
    seen.codes.clear();
    SendMessage(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(seen.codes,
              (std::vector<std::pair<UINT, int>>{
                  {LVN_DELETEALLITEMS, -1}, {LVN_DELETEITEM, 0}, {LVN_DELETEITEM, 1}, {LVN_DELETEITEM, 2}}));
    InsertItem(lv, 0, "a", 1);
    seen.codes.clear();
    // TRUE here declines the notices for the single items, not the deletion: the list is empty
    // afterwards.
    seen.refuse = LVN_DELETEALLITEMS;
    SendMessage(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(seen.codes, (std::vector<std::pair<UINT, int>>{{LVN_DELETEALLITEMS, -1}}));
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_FALSE(SendMessage(lv, LVM_DELETEITEM, 0, 0));
}

// Element i is the column shown at place i, so {1, 2, 0} means column 0 is shown last. The -1
// filling makes places the control did not write stand out.
std::vector<int> ColumnOrder(HWND lv, int count) {
    std::vector<int> order(static_cast<size_t>(count), -1);
    SendMessage(lv, LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(order.data()));
    return order;
}

// The column (sub-item) under a point of the first row, -1 off the entries.
int SubItemAt(HWND lv, int x) {
    // The first field is an input: it tells the control which rectangle is wanted. The answer then
    // overwrites it.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    LVHITTESTINFO hi{};
    // Half the height of the row keeps the point clear of the header above, whatever the row
    // height is.
    hi.pt = {x, (r.top + r.bottom) / 2};
    return SendMessage(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hi)) == 0 ? hi.iSubItem : -1;
}

TEST_F(ListControlsTest, ListViewHeadersDragToANewPlace) {
    for (bool dragStyle : {true, false}) {
        SCOPED_TRACE(dragStyle);
        HWND lv = Make(WC_LISTVIEW, LVS_REPORT, 11, 10, 10, 300, 200);
        if (dragStyle)
            SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_HEADERDRAGDROP, LVS_EX_HEADERDRAGDROP);
        // Inserting at 9 appends, so the columns cover 0..60, 60..140 and 140..240.
        for (int width : {60, 80, 100}) {
            LVCOLUMN col{};
            col.mask = LVCF_WIDTH;
            col.cx = width;
            SendMessage(lv, LVM_INSERTCOLUMN, 9, reinterpret_cast<LPARAM>(&col));
        }
        // SubItemAt measures and hit-tests the first row, so one must exist.
        InsertItem(lv, 0, "first", 0);
        seen.codes.clear();
        // The first header dragged into the third (140..240).
        driver.DragAlong(lv, {{30, 5}, {45, 5}, {170, 5}});
        bool clicked = false;
        for (auto& c : seen.codes)
            clicked = clicked || c.first == LVN_COLUMNCLICK;
        // Without LVS_EX_HEADERDRAGDROP the same mouse path must leave the order alone.
        if (!dragStyle) {
            EXPECT_EQ(ColumnOrder(lv, 3), (std::vector<int>{0, 1, 2}));
            DestroyWindow(lv);
            continue;
        }
        EXPECT_FALSE(clicked) << "a dragged header is no click";
        EXPECT_EQ(ColumnOrder(lv, 3), (std::vector<int>{1, 2, 0}));
        LVCOLUMN col{};
        // LVCF_ORDER asks for the place at which a column is shown, the inverse of the order
        // array: column 0 stands at place 2.
        col.mask = LVCF_ORDER;
        SendMessage(lv, LVM_GETCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
        EXPECT_EQ(col.iOrder, 2);
        // Shown as 1 (0..80), 2 (80..180), 0 (180..240); hit-tested so.
        EXPECT_EQ(SubItemAt(lv, 10), 1);
        EXPECT_EQ(SubItemAt(lv, 100), 2);
        EXPECT_EQ(SubItemAt(lv, 200), 0);
        // A click without moving still sorts.
        seen.codes.clear();
        driver.Click(lv, 30, 5);
        EXPECT_EQ(seen.codes.size(), 1u);
        // The count above does not stop the test when it fails, so an empty list is handled here
        // before the first element is read.
        EXPECT_EQ(seen.codes.empty() ? 0u : seen.codes[0].first, static_cast<UINT>(LVN_COLUMNCLICK));

        // The order array: a permutation or nothing.
        int twice[] = {0, 0, 1};
        // Column 0 appears twice and column 2 is missing, so the whole array is refused and the
        // former order stays.
        EXPECT_FALSE(SendMessage(lv, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(twice)));
        EXPECT_EQ(ColumnOrder(lv, 3), (std::vector<int>{1, 2, 0}));
        int back[] = {2, 0, 1};
        EXPECT_TRUE(SendMessage(lv, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(back)));
        EXPECT_EQ(ColumnOrder(lv, 3), (std::vector<int>{2, 0, 1}));
        // Deleting a column renumbers the ones behind it.
        SendMessage(lv, LVM_DELETECOLUMN, 0, 0);
        // Taking column 0 out of {2, 0, 1} leaves {2, 1}, and both numbers drop by one to give {1,
        // 0}.
        EXPECT_EQ(ColumnOrder(lv, 2), (std::vector<int>{1, 0}));
        DestroyWindow(lv);
    }
}

TEST_F(ListControlsTest, ListViewAsksForCallbackTexts) {
    HWND lv = Make(WC_LISTVIEW, LVS_REPORT, 10, 10, 10, 300, 200);
    LVCOLUMN col{};
    col.mask = LVCF_WIDTH;
    col.cx = 100;
    SendMessage(lv, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
    SendMessage(lv, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
    // Stores a marker in place of a text. The control asks the parent with LVN_GETDISPINFO when it
    // needs the text, and NotifyHandler writes it.
    InsertItem(lv, 0, LPSTR_TEXTCALLBACK, 0);
    LVITEM sub{};
    sub.iSubItem = 1;
    sub.pszText = LPSTR_TEXTCALLBACK;
    SendMessage(lv, LVM_SETITEMTEXT, 0, reinterpret_cast<LPARAM>(&sub));
    EXPECT_EQ(ItemText(lv, 0, 1), "row 0/1");
    EXPECT_EQ(ItemText(lv, 0, 0), "row 0/0");
    // Painting asks for both texts.
    seen.codes.clear();
    InvalidateRect(lv, nullptr, TRUE);
    UpdateWindow(lv);
    int asked = 0;
    for (auto& c : seen.codes)
        asked += c.first == LVN_GETDISPINFO;
    // One request for each sub-item of the single row.
    EXPECT_EQ(asked, 2);
}

} // namespace

namespace {

TEST_F(ListControlsTest, ProgressBarKeepsItsPositionInTheRangeAndStepsRound) {
    HWND pb = Make(PROGRESS_CLASS, 0, 11, 10, 10, 200, 20);
    // Setting a range returns the former one packed into a long, here the default 0..100.
    EXPECT_EQ(SendMessage(pb, PBM_SETRANGE32, 0, 50), MAKELONG(0, 100));
    // Returns the former position, 0. The requested 80 is cut to the upper limit of 50.
    EXPECT_EQ(SendMessage(pb, PBM_SETPOS, 80, 0), 0);
    EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 50);
    // Also returns the former position. 50 - 70 = -20 lies below the range, so the bar stops at 0.
    EXPECT_EQ(SendMessage(pb, PBM_DELTAPOS, static_cast<WPARAM>(-70), 0), 50);
    EXPECT_EQ(SendMessage(pb, PBM_GETPOS, 0, 0), 0);
    SendMessage(pb, PBM_SETSTEP, 20, 0);
    // A step past the end goes round by the length of the range: 40 + 20 = 60, less 50, gives 10.
    // The comma operator makes the step happen before the position is read.
    for (int expected : {20, 40, 10, 30})
        EXPECT_EQ((SendMessage(pb, PBM_STEPIT, 0, 0), SendMessage(pb, PBM_GETPOS, 0, 0)), expected);
    PBRANGE r{};
    // TRUE makes the lower limit the return value; the structure receives both limits.
    EXPECT_EQ(SendMessage(pb, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 0);
    EXPECT_EQ(r.iHigh, 50);
    // The bar covers the done part of the client area.
    SendMessage(pb, PBM_SETBARCOLOR, 0, RGB(255, 0, 0));
    // 25 of 50 fills half of the 200 pixels, so the edge of the bar lies near x = 100. The points
    // checked below keep clear of it on both sides.
    SendMessage(pb, PBM_SETPOS, 25, 0);
    kn::Surface shot = driver.Snapshot(pb);
    // Compares with a pixel known to lie inside the bar, so the test needs no knowledge of how the
    // surface stores colors. The row y = 10 is the middle of the control.
    auto red = [&](int x) { return shot.Pixel(x, 10) == shot.Pixel(50, 10); };
    EXPECT_TRUE(red(5));
    EXPECT_TRUE(red(95));
    EXPECT_FALSE(red(110));
    EXPECT_FALSE(red(190));
}

} // namespace
