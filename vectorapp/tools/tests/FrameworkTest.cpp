// The tool framework: handles in XOR, the one-row layout, switching with
// its notification and focus, help ids, nudging, click-through and the
// auto-scroll with the repeat timer.

#include <algorithm>
#include <map>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/tests/ToolFixture.h"

using namespace zvxtest;

namespace {

// A plain tool that answers fnHasSelection as told.
class AnswerTool : public CTool {
public:
    AnswerTool(int id, BOOL answer) : CTool(id), m_bAnswer(answer) {}
    BOOL fnHasSelection(CView*) override { return m_bAnswer; }
    BOOL m_bAnswer;
};

CRect ChildRect(HWND parent, HWND child) {
    CRect r;
    ::GetWindowRect(child, &r);
    ::ScreenToClient(parent, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(parent, reinterpret_cast<POINT*>(&r.right));
    return r;
}

bool IsIconButton(HWND h) {
    char cls[32] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    return std::string(cls) == "ZL32IconBtn";
}

UINT_PTR OtherTimerId(HWND hwnd, UINT_PTR, UINT elapse) {
    return ::SetTimer(hwnd, 999, elapse, nullptr);
}

} // namespace

// A plain tool draws the four corner squares of the selection, 7 x 7 each;
// hiding them gives the picture back pixel for pixel.
TEST_F(ToolTest, CornerHandlesAreSevenPixelSquaresAndHidingRestoresThePicture) {
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_MOVINGPATH)); // a plain tool for now
    CTool* tool = VxTools().fnGetCurTool();
    Select({0});
    const kn::Surface shown = Shot();
    tool->fnHideHandles(view, nullptr, nullptr);
    const kn::Surface plain = Shot();
    const CRectd r = doc->m_objs.fnGetSelRect();
    std::vector<CPoint> corners = {At(r.left, r.top), At(r.right, r.top), At(r.right, r.bottom),
                                   At(r.left, r.bottom)};
    auto inSquare = [&](int x, int y) {
        for (const CPoint& c : corners)
            if (x >= c.x - 3 && x < c.x + 4 && y >= c.y - 3 && y < c.y + 4)
                return true;
        return false;
    };
    int changed = 0;
    for (int y = 0; y < plain.Height(); ++y)
        for (int x = 0; x < plain.Width(); ++x) {
            const bool differs = plain.Pixel(x, y) != shown.Pixel(x, y);
            ASSERT_EQ(differs, inSquare(x, y)) << x << "," << y;
            changed += differs ? 1 : 0;
        }
    EXPECT_EQ(changed, 4 * 49);
    tool->fnShowHandles(view, nullptr, nullptr);
    EXPECT_TRUE(Same(Shot(), shown));
    // Without a selection nothing is drawn.
    Select({});
    const kn::Surface none = Shot();
    tool->fnShowHandles(view, nullptr, nullptr);
    EXPECT_TRUE(Same(Shot(), none));
}

// Code 0 lays every dialog out for the button size: icon buttons take it,
// each control is centred in the row and moved by the growth to its left,
// and the bar grows to the largest dialog.
TEST_F(ToolTest, ButtonSizeRelaysTheToolDialogsOutAtBothSizes) {
    CTool* tool = VxTools().fnGetTool(VXTOOL_OBJECT);
    ASSERT_NE(tool->m_hWnd, nullptr);
    struct Case {
        BOOL large;
        SIZE button;
        int row;
    };
    for (const Case& c : {Case{TRUE, {32, 30}, 38}, Case{FALSE, {24, 22}, 30}, Case{TRUE, {32, 30}, 38}}) {
        SCOPED_TRACE(c.large);
        // The controls as they stand, left to right.
        std::multimap<int, std::pair<HWND, CRect>> before;
        for (HWND h = ::GetWindow(tool->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
            const CRect r = ChildRect(tool->m_hWnd, h);
            before.emplace(r.left, std::make_pair(h, r));
        }
        frame->fnNotify(nullptr, VXN_BUTTONSIZE, c.large, 0);
        driver.PumpUntilIdle();
        int shift = 0, right = 0;
        for (const auto& [left, entry] : before) {
            const auto& [h, r] = entry;
            const CRect now = ChildRect(tool->m_hWnd, h);
            const bool icon = IsIconButton(h);
            const int w = icon ? c.button.cx : r.Width(), ht = icon ? c.button.cy : r.Height();
            EXPECT_EQ(now, CRect(CPoint(left + shift, (c.row - ht) / 2), CSize(w, ht))) << ::GetDlgCtrlID(h);
            shift += w - r.Width();
            right = now.right;
        }
        // The Resize button shows the picture of its size: the black frame
        // is 17 pixels wide in the large picture, 11 in the small one.
        const kn::Surface face = driver.Snapshot(::GetDlgItem(tool->m_hWnd, 611));
        int first = -1, last = -1;
        for (int y = 2; y < face.Height() - 2; ++y)
            for (int x = 2; x < face.Width() - 2; ++x)
                if ((face.Pixel(x, y) & 0xFFFFFF) == 0) {
                    first = first < 0 || x < first ? x : first;
                    last = std::max(last, x);
                }
        EXPECT_EQ(last - first + 1, c.large ? 17 : 11);
        CRect dialog;
        tool->GetWindowRect(&dialog);
        EXPECT_EQ(dialog.Width(), right + 8);
        EXPECT_EQ(dialog.Height(), c.row);
        CRect bar;
        frame->m_wndOptTool.GetWindowRect(&bar);
        EXPECT_GE(bar.Width(), dialog.Width());
    }
    // A work list that cannot be made: 1001 recorded and nothing moves.
    const CRect edit = ChildRect(tool->m_hWnd, ::GetDlgItem(tool->m_hWnd, 616));
    g_vxFailLayoutNext = 1;
    SIZE size{};
    ::SetWindowPos(::GetDlgItem(tool->m_hWnd, 616), nullptr, edit.left + 5, edit.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_FALSE(LayoutBarControls(tool, FALSE, &size));
    EXPECT_EQ(LastError(), (ErrorRecord{1001, VXERR_TOOLS, 1, 0}));
    EXPECT_EQ(ChildRect(tool->m_hWnd, ::GetDlgItem(tool->m_hWnd, 616)).left, edit.left + 5);
    // An empty dialog needs 8 pixels and one row.
    CTool* empty = VxTools().fnGetTool(VXTOOL_MOVINGPATH);
    ASSERT_TRUE(LayoutBarControls(empty, TRUE, &size));
    EXPECT_EQ(size.cx, 8);
    EXPECT_EQ(size.cy, 38);
}

// Notification 30 goes out once when the new tool answers fnHasSelection
// otherwise than the old one for the active view, and never without a view.
TEST_F(ToolTest, ASwitchThatChangesTheSelectionAnswerNotifiesOnce) {
    AnswerTool yes(VXTOOL_ENVELOPE, TRUE), no(VXTOOL_EYEDROPPER, FALSE), alsoNo(VXTOOL_MOVINGPATH, FALSE);
    VxTools().fnSetTool(VXTOOL_ENVELOPE, &yes);
    VxTools().fnSetTool(VXTOOL_EYEDROPPER, &no);
    VxTools().fnSetTool(VXTOOL_MOVINGPATH, &alsoNo);
    int heard = 0;
    VxBarObserverHook() = [&](const char* bar, unsigned code, WPARAM, LPARAM) {
        if (code == VXN_SELCHANGE && std::string(bar) == "opt")
            ++heard;
    };
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ENVELOPE));
    heard = 0;
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_EYEDROPPER));
    EXPECT_EQ(heard, 1) << "TRUE to FALSE";
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_MOVINGPATH));
    EXPECT_EQ(heard, 1) << "FALSE to FALSE";
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_MOVINGPATH));
    EXPECT_EQ(heard, 1) << "the current tool again";
    VxSetCurrentView(nullptr);
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ENVELOPE));
    EXPECT_EQ(heard, 1) << "no active view";
    VxSetCurrentView(view);
    VxBarObserverHook() = nullptr;
    // Ids outside the ten answer no tool.
    EXPECT_EQ(VxTools().fnGetTool(499), nullptr);
    EXPECT_EQ(VxTools().fnGetTool(510), nullptr);
    EXPECT_FALSE(VxTools().fnSelectTool(510));
    CToolSet::s_nFailCreate = VXTOOL_SHAPE;
    EXPECT_EQ(CToolSet::fnCreateTool(VXTOOL_SHAPE), nullptr);
    EXPECT_EQ(LastError(), (ErrorRecord{1001, VXERR_TOOLS, 0, 0}));
    CToolSet::s_nFailCreate = 0;
}

// Only the current tool's dialog shows; a switch from an edit of a tool
// dialog leaves the focus on the main window; Enter and Esc keep the dialog.
TEST_F(ToolTest, SwitchingShowsOneDialogAndTakesTheFocusFromItsEdits) {
    CTool* object = VxTools().fnGetTool(VXTOOL_OBJECT);
    HWND edit = ::GetDlgItem(object->m_hWnd, 616);
    ASSERT_NE(edit, nullptr);
    ::SetFocus(edit);
    ASSERT_EQ(::GetFocus(), edit);
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_SHAPE));
    // The main window takes it and hands it to its active view.
    EXPECT_TRUE(::GetFocus() == frame->m_hWnd || ::GetFocus() == view->m_hWnd);
    for (int id = VXTOOL_OBJECT; id <= VXTOOL_ZOOM; ++id)
        EXPECT_EQ((::GetWindowLongA(VxTools().fnGetTool(id)->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0,
                  id == VXTOOL_SHAPE)
            << id;
    CTool* shape = VxTools().fnGetCurTool();
    shape->SendMessage(WM_COMMAND, IDOK, 0);
    shape->SendMessage(WM_COMMAND, IDCANCEL, 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(::IsWindow(shape->m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(shape->m_hWnd));
}

// Help ids: a control gives 0x50000 + its id, the background the tool's.
TEST_F(ToolTest, HelpIdsOverAControlAndOverTheBackground) {
    CTool* tool = VxTools().fnGetTool(VXTOOL_OBJECT);
    const CRect rotate = ChildRect(tool->m_hWnd, ::GetDlgItem(tool->m_hWnd, 612));
    const CPoint c = rotate.CenterPoint();
    EXPECT_EQ(tool->OnHelpHitTest(MAKELPARAM(c.x, c.y)), 0x50000u + 612);
    CRect client;
    tool->GetClientRect(&client);
    EXPECT_EQ(tool->OnHelpHitTest(MAKELPARAM(client.right - 2, 1)), 0x50000u + 500);
    CTool bare(0);
    EXPECT_EQ(bare.OnHelpHitTest(0), 0u);
}

// A held arrow moves the cursor 1, 2, 3 ... pixels per key message, at most
// 20; the release starts again at 1; outside the canvas nothing moves.
TEST_F(ToolTest, HeldArrowKeysNudgeTheCursorFasterUpToTwenty) {
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ENVELOPE));
    const CPoint start = At(-150, 0);
    POINT screen = start;
    ::ClientToScreen(view->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    auto cursorX = [&] {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(view->m_hWnd, &p);
        return p.x;
    };
    int expected = start.x;
    for (int i = 1; i <= 22; ++i) {
        ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_RIGHT, 1);
        expected += std::min(i, 20);
        ASSERT_EQ(cursorX(), expected) << "key message " << i;
    }
    ::SendMessageA(view->m_hWnd, WM_KEYUP, VK_RIGHT, 0xC0000001);
    ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(cursorX(), expected - 1);
    ::SendMessageA(view->m_hWnd, WM_KEYUP, VK_LEFT, 0xC0000001);
    // Outside the canvas the cursor stays.
    const CRect canvas = view->fnCanvasRect();
    screen = POINT{canvas.right + 5, canvas.top + 5};
    ::ClientToScreen(view->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ::SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_EQ(cursorX(), canvas.right + 5);
}

// The click-through search walks down from the lowest selected object and
// wraps to the top: with C selected it gives B, then A, then C.
TEST_F(ToolTest, ClickThroughWalksDownTheStackAndWraps) {
    CTool* tool = VxTools().fnGetCurTool();
    Select({2});
    const CPoint p = StackPoint();
    for (int expected : {1, 0, 2}) {
        const int next = tool->fnHitNextObj(view, p, -1);
        EXPECT_EQ(next, expected);
        Select({next});
    }
    Select({});
    EXPECT_EQ(tool->fnHitNextObj(view, p, -1), 2) << "nothing selected: the plain hit test";
    EXPECT_EQ(tool->fnHitNextObj(view, At(150, -100), -1), -1);
}

// A drag outside the window scrolls by canvas/16 (a multiple of the zoom)
// times a tick count that grows on every timer tick, marks the direction
// blocked at the canvas edge and stops the timer once the mouse is back.
TEST_F(ToolTest, AutoScrollStepsGrowBlockAtTheEdgeAndStopInside) {
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ENVELOPE));
    CTool* tool = VxTools().fnGetCurTool();
    SetClientSize(view, 240, 180);
    view->fnSetZoom(4);
    Drain();
    view->fnScrollToPos(view->fnOffset().x - 100000, view->fnOffset().y);
    Drain();
    view->SetCapture();
    tool->fnResetAutoScroll();
    CRect client;
    view->GetClientRect(&client);
    const CPoint outside(client.right + 20, client.Height() / 2);
    POINT screen = outside;
    ::ClientToScreen(view->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    const int canvasWidth = view->fnCanvasRect().Width();
    const int step = canvasWidth / 16 - (canvasWidth / 16) % 4;
    ASSERT_GT(step, 0);
    int x = view->fnOffset().x;
    ASSERT_TRUE(tool->fnCheckAutoScroll(view, outside));
    EXPECT_EQ(view->fnOffset().x, x + step);
    EXPECT_TRUE(SetToolTimer(nullptr, FALSE)) << "the repeat timer runs";
    x = view->fnOffset().x;
    for (int tick = 2; tick <= 3; ++tick) {
        driver.Advance(250);
        EXPECT_EQ(view->fnOffset().x, x + step * tick) << tick;
        x = view->fnOffset().x;
    }
    EXPECT_EQ(view->fnOffset().x % 4, 0);
    // On to the right edge: the direction ends blocked and the view stays.
    for (int i = 0; i < 60 && !(tool->m_nScrollBlocked & 4); ++i)
        driver.Advance(250);
    EXPECT_TRUE(tool->m_nScrollBlocked & 4);
    const int end = view->fnOffset().x;
    driver.Advance(250);
    EXPECT_EQ(view->fnOffset().x, end);
    // Back inside: the next tick stops the timer.
    screen = POINT{client.Width() / 2, client.Height() / 2};
    ::ClientToScreen(view->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    driver.Advance(250);
    EXPECT_FALSE(SetToolTimer(nullptr, FALSE));
    ::ReleaseCapture();
}

// When the system gives the repeat timer another id, the timer is killed
// and reported as not started; the scroll of the move still happens.
TEST_F(ToolTest, ARepeatTimerWithAnotherIdIsNotKept) {
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ENVELOPE));
    CTool* tool = VxTools().fnGetCurTool();
    SetClientSize(view, 240, 180);
    view->fnSetZoom(4);
    Drain();
    g_vxSetTimer = OtherTimerId;
    view->SetCapture();
    tool->fnResetAutoScroll();
    CRect client;
    view->GetClientRect(&client);
    const int x = view->fnOffset().x;
    EXPECT_TRUE(tool->fnCheckAutoScroll(view, CPoint(client.right + 20, client.Height() / 2)));
    EXPECT_GT(view->fnOffset().x, x);
    EXPECT_FALSE(SetToolTimer(nullptr, FALSE));
    const int after = view->fnOffset().x;
    driver.Advance(1000);
    EXPECT_EQ(view->fnOffset().x, after) << "no timer, no further steps";
    ::ReleaseCapture();
    EXPECT_FALSE(tool->fnCheckAutoScroll(view, CPoint(10, 10))) << "inside the client";
}
