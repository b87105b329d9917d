// Windows: creation and destruction order, data, subclassing, geometry,
// relations, focus, activation and capture.

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Threads.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Creates windows of a recording class and checks the messages they get, their order, and the
// state the window functions then report. The window procedure writes to a shared Log, from which
// Messages picks the given codes for one window; SetHandler lets a test answer a message itself.
// Tests clear the log right before the step they check, since creating a window fills it. Later
// tests attach their own window procedures and compare pixels of snapshots.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyAllWindows(); }
    kn::TestDriver driver;
};

// The filter for the creation tests. Codes that are not listed, such as painting, drop out of the
// comparison, so adding one here changes what the expected lists have to contain.
const std::vector<UINT> kLifeMessages = {
    WM_GETMINMAXINFO, WM_NCCREATE,     WM_NCCALCSIZE, WM_CREATE,   WM_SHOWWINDOW,       WM_WINDOWPOSCHANGING,
    WM_ACTIVATEAPP,   WM_NCACTIVATE,   WM_ACTIVATE,   WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE,
    WM_MOVE,          WM_PARENTNOTIFY, WM_DESTROY,    WM_NCDESTROY};

TEST_F(WindowTest, VisibleOverlappedWindowGetsTheCreationSequence) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
    ASSERT_NE(w, nullptr);
    // The size and move come last, after activation and focus: a visible top-level window gets
    // them from being shown, not from being created.
    std::vector<UINT> expected = {WM_GETMINMAXINFO, WM_NCCREATE,          WM_NCCALCSIZE,       WM_CREATE,
                                  WM_SHOWWINDOW,    WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP,      WM_NCACTIVATE,
                                  WM_ACTIVATE,      WM_SETFOCUS,          WM_WINDOWPOSCHANGED, WM_SIZE,
                                  WM_MOVE};
    EXPECT_EQ(Messages(w, kLifeMessages), expected);
    // The frame and background are drawn before the change is told; the paint comes later.
    EXPECT_EQ(Messages(w, {WM_SETFOCUS, WM_NCPAINT, WM_ERASEBKGND, WM_WINDOWPOSCHANGED, WM_PAINT}),
              (std::vector<UINT>{WM_SETFOCUS, WM_NCPAINT, WM_ERASEBKGND, WM_WINDOWPOSCHANGED}));
    // WS_VISIBLE alone makes the new window active and gives it the focus, with no further call.
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);
}

TEST_F(WindowTest, HiddenOverlappedWindowGetsItsSizeWhenFirstShown) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
    // Without WS_VISIBLE the sequence stops at WM_CREATE, so code that waits for WM_SIZE has not
    // run yet.
    EXPECT_EQ(Messages(w, kLifeMessages),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    Log().clear();
    ShowWindow(w, SW_SHOWNOACTIVATE);
    // The size and move that creation held back arrive now, although the window has not changed
    // its place.
    EXPECT_EQ(
        Messages(w, {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
        (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
    EXPECT_NE(GetActiveWindow(), w);
}

TEST_F(WindowTest, ChildGetsSizeAndMoveAtOnceAndParentIsNotified) {
    HWND parent = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    Log().clear();
    HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent, 77);
    // A child gets WM_SIZE and WM_MOVE straight after WM_CREATE and before it is shown, unlike the
    // top-level windows above.
    EXPECT_EQ(Messages(child, kLifeMessages),
              (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                 WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    ASSERT_EQ(Messages(parent, {WM_PARENTNOTIFY}).size(), 1u);
    // The last entry of the whole log, so the parent is told after the child has had its own
    // messages.
    const Seen& note = Log().back();
    EXPECT_EQ(note.message, static_cast<UINT>(WM_PARENTNOTIFY));
    // The low word holds the event and the high word the child's identifier, 77 here.
    EXPECT_EQ(LOWORD(note.wParam), WM_CREATE);
    EXPECT_EQ(HIWORD(note.wParam), 77);
    EXPECT_EQ(reinterpret_cast<HWND>(note.lParam), child);
    EXPECT_EQ(GetDlgItem(parent, 77), child);
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    EXPECT_EQ(GetParent(child), parent);
}

TEST_F(WindowTest, DestroyGoesParentFirstThenNcDestroyChildrenFirst) {
    HWND parent = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
    HWND a = CreateRecorder(WS_CHILD, 0, 0, 10, 10, parent, 1, WS_EX_NOPARENTNOTIFY);
    HWND b = CreateRecorder(WS_CHILD, 0, 0, 10, 10, a, 2, WS_EX_NOPARENTNOTIFY);
    Log().clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // Keeps the window beside each code, because the order between windows is what counts here.
    std::vector<std::pair<HWND, UINT>> seen;
    for (const Seen& s : Log())
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY)
            seen.push_back({s.hwnd, s.message});
    // WM_DESTROY goes down from parent to a to b while the children still exist, and WM_NCDESTROY
    // comes back up. The last message of a window thus follows those of its children.
    std::vector<std::pair<HWND, UINT>> expected = {{parent, WM_DESTROY}, {a, WM_DESTROY},
                                                   {b, WM_DESTROY},      {b, WM_NCDESTROY},
                                                   {a, WM_NCDESTROY},    {parent, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(b));
}

TEST_F(WindowTest, CreateRefusedByWmCreateGivesNullAndDestroys) {
    // An answer of -1 to WM_CREATE refuses the window; other messages are left to the recorder.
    SetHandler([](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_CREATE)
            return false;
        *r = -1;
        return true;
    });
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    EXPECT_EQ(w, nullptr);
    // There is no handle to filter by, so null asks for the messages of any window. The refused
    // window still gets both, which lets it release what it took while being created.
    EXPECT_EQ(Messages(nullptr, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, ChildWithoutParentIsRefused) {
    // Needed because this test does not go through CreateRecorder. With the class unknown, the
    // first call would fail for that reason and not for the missing parent.
    RegisterRecorderClass();
    EXPECT_EQ(
        CreateWindowExA(0, "KnTestRecorder", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

// The procedure Subclass passes messages on to. It is global because a window procedure gets no
// argument that could carry it.
WNDPROC g_previous = nullptr;
int g_subclassed = 0;
// Counts one private message and forwards everything, counted or not, so the window goes on
// working as before.
LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 5)
        ++g_subclassed;
    return CallWindowProc(g_previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassingSeesMessagesFirstAndPassesThemOn) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    g_subclassed = 0;
    g_previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    ASSERT_NE(g_previous, nullptr);
    Log().clear();
    SendMessage(w, WM_USER + 5, 1, 2);
    EXPECT_EQ(g_subclassed, 1);
    // The message was counted by Subclass and logged by the recorder, so it went through both.
    EXPECT_EQ(Messages(w, {WM_USER + 5}).size(), 1u);
    // With the old procedure back, the second message must leave the count at 1.
    SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    SendMessage(w, WM_USER + 5, 1, 2);
    EXPECT_EQ(g_subclassed, 1);
}

TEST_F(WindowTest, WindowDataExtraBytesAndProperties) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    // The return value is the previous one, 0 in a new window.
    EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
    // Eight bytes at offset 8 fill bytes 8 to 15, the last that the class offers.
    SetWindowLongPtr(w, 8, 0x1122334455667788LL);
    EXPECT_EQ(GetWindowLongPtr(w, 8), 0x1122334455667788LL);
    // The 32-bit read at the same offset gives the low half of the value.
    EXPECT_EQ(GetWindowLong(w, 8), 0x55667788);
    // Beyond the class's 16 extra bytes.
    SetLastError(0);
    // Offset 12 is inside the 16 bytes, but reading 8 from there would run to 20. Since 0 could
    // also be a stored value, the last error is what tells the failure.
    EXPECT_EQ(GetWindowLongPtr(w, 12), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    int value = 5;
    // Set, read and removed under three spellings, as property names ignore case.
    EXPECT_TRUE(SetProp(w, "Tag", &value));
    EXPECT_EQ(GetProp(w, "TAG"), &value);
    EXPECT_EQ(RemoveProp(w, "tag"), &value);
    EXPECT_EQ(GetProp(w, "Tag"), nullptr);
}

TEST_F(WindowTest, TextGoesThroughTheWindowProcedure) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    EXPECT_TRUE(SetWindowText(w, "Hello there"));
    char buf[6];
    // Six bytes hold five characters and the closing zero. The result leaves the zero out, and the
    // length asked for next is still the full 11.
    EXPECT_EQ(GetWindowText(w, buf, sizeof(buf)), 5);
    EXPECT_STREQ(buf, "Hello");
    EXPECT_EQ(GetWindowTextLength(w), 11);
    EXPECT_EQ(Messages(w, {WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH}),
              (std::vector<UINT>{WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH}));
}

TEST_F(WindowTest, ClientAreaFollowsTheFrameAndAdjustWindowRectAgrees) {
    struct Case {
        DWORD style;
        DWORD ex;
    } cases[] = {{WS_OVERLAPPEDWINDOW, 0},
                 {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
                 {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE},
                 {WS_POPUP, 0}};
    for (const Case& c : cases) {
        HWND w = CreateRecorder(c.style, 30, 40, 200, 150, nullptr, 0, c.ex);
        RECT client{}, window{};
        GetClientRect(w, &client);
        GetWindowRect(w, &window);
        // Growing the client rectangle by the frame has to give back the window's 200 by 150.
        // FALSE says that there is no menu.
        RECT adjusted = client;
        AdjustWindowRectEx(&adjusted, c.style, FALSE, c.ex);
        EXPECT_EQ(adjusted.right - adjusted.left, 200) << c.style;
        EXPECT_EQ(adjusted.bottom - adjusted.top, 150) << c.style;
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        // The client rectangle starts at 0, so adjusted.left is minus the width of the left frame.
        // With a frame of 4 it is -4, and the client area starts 4 to the right of the window.
        EXPECT_EQ(origin.x - window.left, -adjusted.left) << c.style;
        EXPECT_EQ(origin.y - window.top, -adjusted.top) << c.style;
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, CoordinatesMapBetweenWindowsAndHitTheRightChild) {
    // These windows have no frame, so client and window origins are the same and the sums below
    // are plain offsets.
    HWND top = CreateRecorder(WS_POPUP | WS_VISIBLE, 100, 50, 300, 200);
    HWND a = CreateRecorder(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, 1);
    HWND b = CreateRecorder(WS_CHILD | WS_VISIBLE, 20, 30, 40, 40, a, 2);
    HWND hidden = CreateRecorder(WS_CHILD, 150, 10, 50, 50, top, 3);
    POINT p{5, 5};
    MapWindowPoints(b, top, &p, 1);
    EXPECT_EQ(p.x, 10 + 20 + 5);
    EXPECT_EQ(p.y, 10 + 30 + 5);
    // In the coordinates of top, b starts at (10 + 20, 10 + 30) and reaches to (69, 79), so (35,
    // 45) is in it, while (12, 12) is only in a.
    EXPECT_EQ(WindowFromPoint({100 + 35, 50 + 45}), b);
    EXPECT_EQ(WindowFromPoint({100 + 12, 50 + 12}), a);
    EXPECT_EQ(WindowFromPoint({100 + 160, 50 + 20}), top); // hidden children do not count
    // Unlike WindowFromPoint, this call counts hidden children unless CWP_SKIPINVISIBLE is given.
    EXPECT_EQ(ChildWindowFromPoint(top, {160, 20}), hidden);
    EXPECT_EQ(ChildWindowFromPointEx(top, {160, 20}, CWP_SKIPINVISIBLE), top);
    // A point outside the parent gives null and not the parent.
    EXPECT_EQ(ChildWindowFromPoint(top, {500, 20}), nullptr);
    // Moving a takes b along, to (20, 30) in top. The point (25, 35) was in a alone before and now
    // hits b.
    MoveWindow(a, 0, 0, 100, 100, TRUE);
    EXPECT_EQ(WindowFromPoint({100 + 25, 50 + 35}), b);
}

TEST_F(WindowTest, RelationsWalkInZOrder) {
    HWND top = CreateRecorder(WS_POPUP, 0, 0, 300, 200);
    HWND first = CreateRecorder(WS_CHILD, 0, 0, 1, 1, top, 1);
    HWND second = CreateRecorder(WS_CHILD, 0, 0, 1, 1, top, 2);
    HWND inner = CreateRecorder(WS_CHILD, 0, 0, 1, 1, second, 3);
    // A new child goes below its siblings, so the first one made is the first one found.
    EXPECT_EQ(GetWindow(top, GW_CHILD), first);
    EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
    EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(first, inner));
    std::vector<HWND> all;
    // The callback has to be a plain function, so the lambda captures nothing and the vector
    // travels in the lParam. Returning TRUE keeps the walk going.
    EnumChildWindows(
        top,
        [](HWND h, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    // The walk goes into grandchildren too, listing inner after its parent.
    EXPECT_EQ(all, (std::vector<HWND>{first, second, inner}));
    // The flags hold the place, the size and the activation, so only the stacking order changes.
    SetWindowPos(first, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), second);
    // The owner given is a child, but the window ends up owned by the top-level window around it.
    HWND owned = CreateRecorder(WS_POPUP, 0, 0, 10, 10, inner);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    EXPECT_EQ(GetParent(owned), top);
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
}

TEST_F(WindowTest, LastActivePopupIsTheOwnerOnceThePopupIsGone) {
    HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND popup = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner);
    EXPECT_EQ(GetLastActivePopup(owner), popup);
    // Hiding and destroying the popup are tried in turn, since either one must make the owner the
    // answer again.
    ShowWindow(popup, SW_HIDE);
    EXPECT_EQ(GetLastActivePopup(owner), owner);
    ShowWindow(popup, SW_SHOW);
    DestroyWindow(popup);
    // Message boxes ask this of their owner after the last dialog has gone.
    EXPECT_EQ(GetLastActivePopup(owner), owner);
    HWND again = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner);
    EXPECT_EQ(GetLastActivePopup(owner), again);
}

TEST_F(WindowTest, LastActivePopupIsTheOwnerOnceTheOwnerIsActiveAgain) {
    HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND tool = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, owner);
    SetActiveWindow(tool);
    // A visible, enabled popup is not enough to be the answer: it counts only until its owner is
    // made active again.
    EXPECT_EQ(GetLastActivePopup(owner), tool);
    // A frame made active again after its tool window owns the next message box.
    SetActiveWindow(owner);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetLastActivePopup(owner), owner);
    SetActiveWindow(tool);
    EXPECT_EQ(GetLastActivePopup(owner), tool);
}

// An active window without an owner that goes (a message box asked of no
// window) hands activation to the topmost window, passing over tool windows
// while another one is there: a frame's floating tool window stacked above it
// does not take the keys meant for the frame.
TEST_F(WindowTest, ActivationLeftByAWindowWithoutOwnerPassesOverToolWindows) {
    enum class Leave { Destroyed, Hidden };
    // The box can leave in two ways, and both have to pass the activation on alike. Each round
    // builds its windows anew.
    for (Leave leave : {Leave::Destroyed, Leave::Hidden}) {
        SCOPED_TRACE(leave == Leave::Destroyed ? "destroyed" : "hidden");
        HWND frame = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
        HWND tool = CreateRecorder(WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 50, 50, frame, 0, WS_EX_TOOLWINDOW);
        // Has no owner, so there is none for the activation to go back to.
        HWND box = CreateRecorder(WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 50, 50);
        ASSERT_EQ(GetActiveWindow(), box);
        // Without this order the test would prove nothing, as the frame would be next anyway.
        ASSERT_EQ(GetWindow(box, GW_HWNDNEXT), tool); // the tool window is next in the stacking order
        if (leave == Leave::Destroyed)
            DestroyWindow(box);
        else
            ShowWindow(box, SW_HIDE);
        EXPECT_EQ(GetActiveWindow(), frame);
        // With only tool windows left, one of them takes it.
        HWND second = CreateRecorder(WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 50, 50);
        // With the frame hidden, only the tool window is left. Hiding may itself move the
        // activation, so second is made active again before it is destroyed.
        ShowWindow(frame, SW_HIDE);
        SetActiveWindow(second);
        ASSERT_EQ(GetActiveWindow(), second);
        DestroyWindow(second);
        EXPECT_EQ(GetActiveWindow(), tool);
        // Clears the round's windows, or they would take part in the stacking order of the next
        // one.
        DestroyAllWindows();
    }
}

// Owned windows stay above their owner however the owner comes to the top:
// activated again (as when a dialog it owns ends a nested frame) or raised.
TEST_F(WindowTest, ActivatingAnOwnerKeepsItsOwnedWindowsAboveIt) {
    HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
    HWND dialog = CreateRecorder(WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, owner);
    HWND other = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 0, 100, 100);
    // Walks down from the topmost window, so whichever of the two is met first is the upper one.
    auto above = [](HWND a, HWND b) { // a comes before b in the top-level order
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w == a)
                return true;
            if (w == b)
                return false;
        }
        return false;
    };
    ASSERT_EQ(GetActiveWindow(), other);
    SetActiveWindow(owner);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_TRUE(above(dialog, owner));
    EXPECT_TRUE(above(owner, other));
    // The point lies inside both the dialog (20 to 69) and the owner (0 to 199), so the hit tells
    // which of them is on top.
    const POINT inDialog{40, 40};
    EXPECT_EQ(WindowFromPoint(inDialog), dialog);
    // Puts the other window in front again, so that BringWindowToTop has something to change.
    SetActiveWindow(other);
    BringWindowToTop(owner);
    EXPECT_TRUE(above(dialog, owner));
    EXPECT_EQ(WindowFromPoint(inDialog), dialog);
}

TEST_F(WindowTest, FocusAndActivationMessages) {
    HWND one = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND edit = CreateRecorder(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, one, 1);
    HWND two = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    EXPECT_EQ(GetActiveWindow(), two);
    Log().clear();
    // The child's top-level window is not active, so it has to be activated before the focus can
    // go to the child.
    SetFocus(edit);
    EXPECT_EQ(GetActiveWindow(), one);
    EXPECT_EQ(GetFocus(), edit);
    std::vector<std::pair<HWND, UINT>> seen;
    for (const Seen& s : Log())
        if (s.message == WM_ACTIVATE || s.message == WM_KILLFOCUS || s.message == WM_SETFOCUS ||
            s.message == WM_NCACTIVATE)
            seen.push_back({s.hwnd, s.message});
    // The old window is deactivated before the new one is activated. The focus then moves twice:
    // to the window itself as part of its activation, and from there to the child that was asked
    // for.
    std::vector<std::pair<HWND, UINT>> expected = {
        {two, WM_NCACTIVATE}, {two, WM_ACTIVATE}, {one, WM_NCACTIVATE}, {one, WM_ACTIVATE},
        {two, WM_KILLFOCUS},  {one, WM_SETFOCUS}, {one, WM_KILLFOCUS},  {edit, WM_SETFOCUS}};
    EXPECT_EQ(seen, expected);
    // Disabling the focused window takes the focus away.
    EnableWindow(edit, FALSE);
    // No other window gets the focus in its place.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(edit));
    EXPECT_TRUE(EnableWindow(edit, TRUE)); // it was disabled
}

TEST_F(WindowTest, CaptureChangesAreAnnounced) {
    HWND a = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = CreateRecorder(WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    SetCapture(a);
    Log().clear();
    SetCapture(b);
    ASSERT_EQ(Messages(a, {WM_CAPTURECHANGED}).size(), 1u);
    // The window that loses the capture is told in lParam which one takes it.
    EXPECT_EQ(reinterpret_cast<HWND>(Log().back().lParam), b);
    // While captured, mouse input goes to the capturing window wherever it is.
    Log().clear();
    // The point is inside a and well to the left of b, which still gets the move.
    driver.MouseMove(a, 10, 10);
    EXPECT_EQ(Messages(b, {WM_MOUSEMOVE}).size(), 1u);
    EXPECT_TRUE(Messages(a, {WM_MOUSEMOVE}).empty());
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    // Giving the capture up of one's own accord is announced in the same way as losing it.
    EXPECT_EQ(Messages(b, {WM_CAPTURECHANGED}).size(), 1u);
}

TEST_F(WindowTest, MinimiseMaximiseAndRestore) {
    HWND w = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    RECT before{};
    GetWindowRect(w, &before);
    Log().clear();
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    // The frame goes just outside the work area; the caption stays on the screen.
    RECT work{}, zoomed{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(w, &zoomed);
    // The window is larger than the work area by one frame on each side: with a work area from 0
    // to 600 and a frame of 4, it goes from -4 to 604.
    int frame = GetSystemMetrics(SM_CXFRAME);
    EXPECT_EQ(zoomed.left, work.left - frame);
    EXPECT_EQ(zoomed.top, work.top - frame);
    EXPECT_EQ(zoomed.right, work.right + frame);
    EXPECT_EQ(zoomed.bottom, work.bottom + frame);
    ASSERT_FALSE(Messages(w, {WM_SIZE}).empty());
    // Searches from the end so that the last WM_SIZE is the one checked. The log itself is needed
    // because Messages gives only the codes, without wParam.
    for (auto it = Log().rbegin(); it != Log().rend(); ++it)
        if (it->message == WM_SIZE) {
            EXPECT_EQ(it->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
            break;
        }
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_FALSE(IsZoomed(w));
    RECT after{};
    GetWindowRect(w, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

} // namespace

namespace {

// A creation hook subclasses the new window before its first message, as
// a class library attaching its window objects does.
std::vector<UINT> g_hooked;
// Set by CreationHook when it puts Attached in place, and so known before Attached gets its first
// message.
WNDPROC g_original = nullptr;
// Kept for removing the hook after the test window has been created.
HHOOK g_cbt = nullptr;
// Notes the message before passing it on, so the list has the order of arrival even when handling
// one message sends another.
LRESULT CALLBACK Attached(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_hooked.push_back(message);
    return CallWindowProc(g_original, hwnd, message, wParam, lParam);
}
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        auto* cbt = reinterpret_cast<CBT_CREATEWND*>(lParam);
        // The name limits the hook to the test's own window. The pointers are tested first, since
        // a window may be created without a name.
        if (cbt->lpcs && cbt->lpcs->lpszName && std::string(cbt->lpcs->lpszName) == "Hooked") {
            // HCBT_CREATEWND passes the handle in wParam; the window already exists and can be
            // subclassed, but has had no message yet.
            HWND hwnd = reinterpret_cast<HWND>(wParam);
            g_original = reinterpret_cast<WNDPROC>(
                SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Attached)));
        }
    }
    // The result is passed back because a nonzero answer to HCBT_CREATEWND would stop the window
    // from being created.
    return CallNextHookEx(g_cbt, code, wParam, lParam);
}

TEST_F(WindowTest, CreationHookSeesTheWindowBeforeItsFirstMessage) {
    g_hooked.clear();
    // The thread identifier limits the hook to this thread, so no module handle is needed.
    g_cbt = SetWindowsHookEx(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    RegisterRecorderClass();
    HWND w = CreateWindowExA(0, "KnTestRecorder", "Hooked", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
    // Removed before the assertions, so that a failing one cannot leave the hook in place for
    // later tests.
    UnhookWindowsHookEx(g_cbt);
    ASSERT_NE(w, nullptr);
    // Guards the begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(g_hooked.size(), 4u);
    EXPECT_EQ(std::vector<UINT>(g_hooked.begin(), g_hooked.begin() + 4),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    char title[16];
    GetWindowText(w, title, sizeof(title));
    // The name survives the subclassing, as Attached forwards the messages that set and read it.
    EXPECT_STREQ(title, "Hooked");
}

TEST_F(WindowTest, CaretInvertsItsPixelsUntilHidden) {
    HWND w = CreateRecorder(WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
    // Lets outstanding painting finish, so that later snapshots differ from this one by the caret
    // alone.
    driver.PumpUntilIdle();
    kn::Surface before = driver.Snapshot(w);
    // The caret is 2 wide and 10 high, so at (5, 5) it covers columns 5 and 6 and rows 5 to 14.
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
    SetCaretPos(5, 5);
    kn::Surface hidden = driver.Snapshot(w);
    EXPECT_EQ(hidden.Pixel(5, 5), before.Pixel(5, 5)); // a new caret is hidden
    ShowCaret(w);
    kn::Surface shown = driver.Snapshot(w);
    // Flipping all 24 colour bits makes a white pixel black, and flipping them again restores it,
    // so the caret can go without a repaint.
    EXPECT_EQ(shown.Pixel(5, 5), before.Pixel(5, 5) ^ 0xFFFFFFu);
    // The bottom right pixel of the caret; column 7, checked next, is the first outside it.
    EXPECT_EQ(shown.Pixel(6, 14), before.Pixel(6, 14) ^ 0xFFFFFFu);
    EXPECT_EQ(shown.Pixel(7, 5), before.Pixel(7, 5));
    SetCaretPos(20, 5); // moving takes it along
    kn::Surface moved = driver.Snapshot(w);
    // The old place has to be restored when the caret moves, or a copy would stay behind.
    EXPECT_EQ(moved.Pixel(5, 5), before.Pixel(5, 5));
    EXPECT_EQ(moved.Pixel(20, 5), before.Pixel(20, 5) ^ 0xFFFFFFu);
    POINT p{};
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 20);
    HideCaret(w);
    DestroyCaret();
    kn::Surface after = driver.Snapshot(w);
    // The last place of the caret is restored too once it is hidden and destroyed.
    EXPECT_EQ(after.Pixel(20, 5), before.Pixel(20, 5));
}

} // namespace
