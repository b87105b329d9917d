// The Zoom tool: its level display, clicks and Shift+clicks around the
// mouse, rectangle zooms, the slider, the cursor confinement of a press
// and the refused zooms that only beep.

#include <cmath>
#include <string>

#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"
#include "vectorapp/tools/ZoomTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"

class ZoomToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ZOOM));
        tool = VxZoomTool();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->m_hWnd, nullptr);
    }
    std::string Label() const {
        char text[32] = {0};
        ::GetDlgItemTextA(tool->m_hWnd, 604, text, sizeof text);
        return text;
    }
    int SliderPos() const { return static_cast<int>(::SendDlgItemMessageA(tool->m_hWnd, 603, TBM_GETPOS, 0, 0)); }
    void Slider(UINT code, int pos) {
        ::SendMessageA(tool->m_hWnd, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                       reinterpret_cast<LPARAM>(::GetDlgItem(tool->m_hWnd, 603)));
        Drain();
    }
    // The mouse is put where the press is, as a real press finds it.
    void PressAt(CPoint p, UINT keys = 0) {
        CPoint s = p;
        ::ClientToScreen(view->m_hWnd, &s);
        ::SetCursorPos(s.x, s.y);
        Press(p, keys);
    }
    void Click(CPoint p, UINT keys = 0) {
        PressAt(p, keys);
        Release(p, keys);
        Drain();
    }
    size_t Beeps() const { return driver.Beeps().size(); }
    CZoomTool* tool = nullptr;
};

// The label and the slider for each level; levels outside -8..8 only beep.
TEST_F(ZoomToolTest, LevelsShowTheirLabelAndSliderPosition) {
    struct Case {
        int level;
        const char* label;
        int pos;
    };
    const Case cases[] = {{1, "1X", 0},   {4, "4X", 3},     {8, "8X", 7},    {-3, "1/3X", -2},
                          {-8, "1/8X", -7}, {0, "1X", 1}, {-1, "1X", 0}, {-2, "1/2X", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        tool->fnSetRatio(c.level);
        EXPECT_EQ(Label(), c.label);
        EXPECT_EQ(SliderPos(), c.pos);
        EXPECT_EQ(tool->m_nZoom, c.level);
    }
    for (int pos = -7; pos <= 7; ++pos)
        EXPECT_EQ(CZoomTool::fnPosOfLevel(CZoomTool::fnLevelOfPos(pos)), pos);
    tool->fnSetRatio(4);
    const size_t beeps = Beeps();
    tool->fnSetRatio(9);
    tool->fnSetRatio(-9);
    EXPECT_EQ(Beeps(), beeps + 2);
    EXPECT_EQ(Label(), "4X");
    EXPECT_EQ(tool->m_nZoom, 4);
}

// Clicks step the level up, Shift+clicks down, skipping -1 and 0; the
// document point under the mouse stays there within half a pixel (the
// canvas stays larger than the window at every level).
TEST_F(ZoomToolTest, ClicksStepTheLevelAroundTheMouse) {
    view = NewView(2400, 1800, 1.0);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 200, 160);
    struct Case {
        int from;
        UINT keys;
        int to;
    };
    const Case cases[] = {{1, 0, 2}, {-2, 0, 1}, {2, 0, 3}, {1, MK_SHIFT, -2}, {2, MK_SHIFT, 1}, {-3, MK_SHIFT, -4}};
    const CPoint at(70, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " keys " << c.keys);
        ASSERT_TRUE(tool->fnZoomTo(c.from, TRUE, nullptr));
        Drain();
        const CPointd before = view->fnClientToDoc(at);
        Click(at, c.keys);
        EXPECT_EQ(view->fnGetZoom(), c.to);
        EXPECT_EQ(tool->m_nZoom, c.to);
        const double pixel = ZoomScale(1.0, -c.to);
        const CPointd after = view->fnClientToDoc(at);
        EXPECT_LE(std::fabs(after.x - before.x), pixel / 2 + 1e-9);
        EXPECT_LE(std::fabs(after.y - before.y), pixel / 2 + 1e-9);
    }
}

// A press that moves only up or down, however far, zooms in like a click;
// a move of more than 5 pixels sideways makes it a rectangle.
TEST_F(ZoomToolTest, OnlyASidewaysMoveMakesARectangle) {
    SetClientSize(view, 200, 200);
    const CPoint at(60, 20);
    PressAt(at);
    MoveTo(CPoint(at.x + 5, at.y + 150));
    EXPECT_FALSE(tool->m_bMoved);
    Release(CPoint(at.x + 5, at.y + 150));
    EXPECT_EQ(view->fnGetZoom(), 2);
    ASSERT_TRUE(tool->fnZoomTo(1, TRUE, nullptr));
    PressAt(at);
    MoveTo(CPoint(at.x + 6, at.y));
    EXPECT_TRUE(tool->m_bMoved);
    Release(CPoint(at.x + 6, at.y));
    EXPECT_FALSE(tool->m_bMoved);
}

// A band twice as wide as tall in a square canvas zooms by the width ratio
// and brings the band's centre to the canvas centre.
TEST_F(ZoomToolTest, ABandZoomsByItsWidthRatioCentred) {
    SetClientSize(view, 200, 200);
    Drain();
    const CRect canvas = view->fnCanvasRect();
    ASSERT_EQ(canvas.Width(), canvas.Height());
    const CPoint from(canvas.left + 40, canvas.top + 60), to(from.x + 50, from.y + 25);
    const CPointd centre = view->fnClientToDoc(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
    PressAt(from);
    MoveTo(CPoint(from.x + 20, from.y + 10));
    MoveTo(to);
    Release(to);
    Drain();
    // The band's client rectangle counts both ends: 51 x 26.
    const double byWidth = (canvas.Width() - 1) / 51.0, byHeight = (canvas.Height() - 1) / 26.0;
    ASSERT_LT(byWidth, byHeight);
    EXPECT_EQ(view->fnGetZoom(), static_cast<int>(byWidth));
    EXPECT_EQ(tool->m_nZoom, view->fnGetZoom());
    const CRect now = view->fnCanvasRect();
    const CPoint c = view->fnDocToClient(centre);
    EXPECT_LE(std::abs(c.x - now.CenterPoint().x), view->fnGetZoom());
    EXPECT_LE(std::abs(c.y - now.CenterPoint().y), view->fnGetZoom());
}

// The cursor is confined to the canvas from the press to the release, and a
// cancelled press frees it too without zooming.
TEST_F(ZoomToolTest, APressConfinesTheCursorUntilReleaseOrCancel) {
    RECT free{};
    ::GetClipCursor(&free);
    CRect canvas = view->fnCanvasRect();
    ::ClientToScreen(view->m_hWnd, reinterpret_cast<POINT*>(&canvas.left));
    ::ClientToScreen(view->m_hWnd, reinterpret_cast<POINT*>(&canvas.right));
    const CPoint at = At(0, 0);
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "release");
        ASSERT_TRUE(tool->fnZoomTo(1, TRUE, nullptr));
        PressAt(at);
        RECT held{};
        ::GetClipCursor(&held);
        EXPECT_EQ(CRect(held), canvas);
        EXPECT_EQ(::GetCapture(), view->m_hWnd);
        if (cancel) {
            ::SendMessageA(view->m_hWnd, WM_CANCELMODE, 0, 0);
            Drain();
        } else {
            Release(at);
        }
        RECT after{};
        ::GetClipCursor(&after);
        EXPECT_EQ(CRect(after), CRect(free));
        EXPECT_NE(::GetCapture(), view->m_hWnd);
        EXPECT_FALSE(tool->m_bDragging);
        EXPECT_EQ(view->fnGetZoom(), cancel ? 1 : 2);
    }
}

// Dragging the thumb only changes the label; its release zooms; line steps
// move one position.
TEST_F(ZoomToolTest, TheSliderThumbZoomsOnlyOnRelease) {
    Slider(SB_THUMBTRACK, 3);
    EXPECT_EQ(Label(), "4X");
    EXPECT_EQ(view->fnGetZoom(), 1);
    Slider(SB_THUMBPOSITION, 3);
    EXPECT_EQ(view->fnGetZoom(), 4);
    Slider(SB_LINELEFT, 0);
    EXPECT_EQ(view->fnGetZoom(), 3);
    Slider(SB_THUMBPOSITION, -2);
    EXPECT_EQ(view->fnGetZoom(), -3);
    EXPECT_EQ(Label(), "1/3X");
    Slider(SB_LINERIGHT, 0);
    Slider(SB_LINERIGHT, 0);
    EXPECT_EQ(view->fnGetZoom(), 1);
    // Codes past the thumb track are ignored.
    Slider(SB_ENDSCROLL, 5);
    EXPECT_EQ(view->fnGetZoom(), 1);
}

// A level the canvas cannot take moves the slider back to the largest
// valid one.
TEST_F(ZoomToolTest, ASliderLevelTooLargeFallsBackToTheLargestValid) {
    CVxView* big = NewView(5000, 4000, 1.0);
    ASSERT_NE(big, nullptr);
    Drain();
    int hi = 0;
    big->fnGetZoomRange(nullptr, &hi);
    ASSERT_LT(hi, 8);
    Slider(SB_THUMBPOSITION, 7);
    EXPECT_EQ(big->fnGetZoom(), hi);
    EXPECT_EQ(SliderPos(), hi - 1);
    EXPECT_EQ(tool->m_nZoom, hi);
}

// Refused zooms only beep: a click at the largest level, Shift+click at -8,
// Fit in Window with an empty fit range.
TEST_F(ZoomToolTest, RefusedZoomsBeepAndChangeNothing) {
    int hi = 0;
    view->fnGetZoomRange(nullptr, &hi);
    ASSERT_TRUE(tool->fnZoomTo(hi, TRUE, nullptr));
    Drain();
    size_t beeps = Beeps();
    Click(view->fnCanvasRect().CenterPoint());
    EXPECT_EQ(view->fnGetZoom(), hi);
    EXPECT_EQ(Beeps(), beeps + 1);
    ASSERT_TRUE(tool->fnZoomTo(-8, TRUE, nullptr));
    Drain();
    beeps = Beeps();
    Click(view->fnCanvasRect().CenterPoint(), MK_SHIFT);
    EXPECT_EQ(view->fnGetZoom(), -8);
    EXPECT_EQ(Beeps(), beeps + 1);

    CVxView* huge = NewView(30000, 30000, 1.0);
    ASSERT_NE(huge, nullptr);
    Drain();
    int lo = 0;
    huge->fnGetFitZoomRange(&lo, &hi);
    ASSERT_LT(hi, lo) << "no level fits";
    const int z = huge->fnGetZoom();
    beeps = Beeps();
    ::SendMessageA(tool->m_hWnd, WM_COMMAND, MAKEWPARAM(602, BN_CLICKED), 0);
    Drain();
    EXPECT_EQ(Beeps(), beeps + 1);
    EXPECT_EQ(driver.Beeps().back(), 1u);
    EXPECT_EQ(huge->fnGetZoom(), z);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(tool->m_hWnd, 602)));
}
