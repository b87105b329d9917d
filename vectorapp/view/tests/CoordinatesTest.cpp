// The drawing view's coordinates, zoom, canvas and scrolling.

#include <cmath>

#include "platform/user/User.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using namespace zvxtest;

// Creates a view per test, changes the document's frame size, pasteboard factor or the client
// size, and compares the view's answers with values worked out here or written as constants. Sizes
// are built up in one order: the frame is zoomed first, the pasteboard margin is taken from the
// zoomed size, and the canvas is the frame plus a margin on both sides. Offsets and scroll
// positions count from the frame's top-left, so they go negative within the margin. The last test
// uses the same view to shift shadows and listens through a global hook that it has to take back.
int Ceil(int a, int b) {
    return (a + b - 1) / b;
}

TEST_F(ViewTest, CanvasGeometryFollowsFrameZoomAndPasteboard) {
    struct Frame {
        int w, h;
    };
    const Frame frames[] = {{720, 480}, {721, 481}, {1, 1}};
    const double pasteboards[] = {1.0, 1.5, 2.0};
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    CRect client;
    for (const Frame& f : frames)
        for (double pb : pasteboards)
            for (int z = -8; z <= 8; ++z) {
                SCOPED_TRACE(testing::Message() << f.w << "x" << f.h << " pasteboard " << pb << " zoom " << z);
                doc->m_nFrameWidth = f.w;
                doc->m_nFrameHeight = f.h;
                doc->m_dPasteboard = pb;
                // Set after the document fields, because the sizes checked below depend on both
                // the fields and the zoom.
                view->fnSetZoom(z);
                view->GetClientRect(&client); // the scroll bars come and go
                // Zoom -1 and 0 both stand for full size, so the loop's 17 values lead to 15
                // different zooms.
                const int eff = (z == -1 || z == 0) ? 1 : z;
                EXPECT_EQ(view->fnGetZoom(), eff);
                // Positive zooms multiply and negative ones divide, rounding up. A width of 721 at
                // -2 gives (721 + 1) / 2 = 361, and a frame 1 pixel wide is still 1 pixel at -8.
                const int zw = eff >= 2 ? f.w * eff : eff <= -2 ? Ceil(f.w, -eff) : f.w;
                const int zh = eff >= 2 ? f.h * eff : eff <= -2 ? Ceil(f.h, -eff) : f.h;
                EXPECT_EQ(view->fnGetZoomedFrameSize(eff), CSize(zw, zh));
                // Rounded once for one side and then doubled, so the canvas need not equal the
                // zoomed size times the factor. A 1-pixel frame at factor 2.0 has a margin of 0.5,
                // which lround makes 1, and so a canvas of 3.
                const int mx = static_cast<int>(std::lround((pb - 1) * 0.5 * zw));
                const int my = static_cast<int>(std::lround((pb - 1) * 0.5 * zh));
                EXPECT_EQ(view->fnGetPasteboardMargin(eff), CSize(mx, my));
                const CSize canvas(zw + 2 * mx, zh + 2 * my);
                EXPECT_EQ(view->fnGetCanvasSize(eff), canvas);
                // Centred where it is smaller than the client, else the client's.
                const CRect rc = view->fnCanvasRect();
                if (canvas.cx < client.Width()) {
                    EXPECT_EQ(rc.left, (client.Width() - canvas.cx) >> 1);
                    EXPECT_EQ(rc.Width(), canvas.cx);
                } else {
                    EXPECT_EQ(rc.left, 0);
                    EXPECT_EQ(rc.right, client.right);
                }
                // The frame's top-left lies one margin inside the canvas.
                const CRect frame = view->fnGetFrameClientRect(eff);
                // Checked just for a canvas narrower than the client, because a larger one may be
                // scrolled and its frame then starts elsewhere.
                if (canvas.cx < client.Width())
                    EXPECT_EQ(frame.left, rc.left + mx);
                EXPECT_EQ(frame.Size(), CSize(zw, zh));
                // Client -> document -> client, also left of and above the
                // canvas (negative document points).
                for (CPoint c : {CPoint(-37, -5), CPoint(0, 0), CPoint(rc.left + 3, rc.top + 1), CPoint(701, 333)}) {
                    // The trip starts from a whole client pixel and passes through fractional
                    // document coordinates, so coming back must give exactly the same pixel at
                    // each zoom, reductions included.
                    const CPointd d = view->fnClientToDoc(c);
                    EXPECT_EQ(view->fnDocToClient(d), c) << c.x << "," << c.y;
                }
                EXPECT_LT(view->fnClientToDoc(CPoint(-37, -5)).x, 0);
            }
}

TEST_F(ViewTest, RoundingAndZoomLimits) {
    CVxView* view = NewView(721, 480, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    // Document (0, 0) is frame pixel (W >> 1, H >> 1); halves round away from zero.
    EXPECT_EQ(view->fnDocToFrameX(0, 1), 360);
    // 360 - 370.5 is -10.5, which goes to -11. Adding a half and truncating would give -10, so
    // negative values need rounding of their own.
    EXPECT_EQ(view->fnDocToFrameX(-370.5, 1), -11);
    EXPECT_EQ(view->fnDocToFrameX(-350.5, 1), 10) << "9.5 rounds to 10";
    EXPECT_EQ(view->fnDocToFrameY(-250.5, 1), -11);
    // Reductions round up: 720 at -7 is 103, 480 is 69.
    doc->m_nFrameWidth = 720;
    EXPECT_EQ(view->fnGetZoomedFrameSize(-7), CSize(103, 69));
    // 720 and 480 divide evenly by 3, so rounding up must not add a pixel here.
    EXPECT_EQ(view->fnGetZoomedFrameSize(-3), CSize(240, 160));
    // A rectangle's right is left + round(w x s) + 1; an empty one is a pixel.
    EXPECT_EQ(view->fnDocToFrameRectAtZoom(CRectd(0, 0, 10.2, 4), 2), CRect(720, 480, 741, 489));
    EXPECT_EQ(view->fnDocToFrameRectAtZoom(CRectd(), 1), CRect(360, 240, 361, 241));
    // Zoom normalisation.
    for (auto [in, out] : {std::pair{-1, 1}, {0, 1}, {9, 8}, {-12, -8}, {-2, -2}})
        EXPECT_EQ(CVxView::fnNormalizeZoom(in), out) << in;

    // A 4096-wide frame at pasteboard 2.0 reaches only zoom 3 (canvas 24576).
    doc->m_nFrameWidth = 4096;
    // At zoom 4 the frame is 16384 wide and the canvas twice that, 32768, one more than the limit
    // of 32767. Zoom 3 gives 12288 x 2 = 24576 and fits.
    doc->m_dPasteboard = 2.0;
    int lo = 0, hi = 0;
    view->fnGetZoomRange(&lo, &hi);
    EXPECT_EQ(lo, -8);
    EXPECT_EQ(hi, 3);
    EXPECT_FALSE(view->fnIsZoomValid(4));
    // Normalising turns 0 into 1, but the range check takes the number as it is, so 0 is refused.
    EXPECT_FALSE(view->fnIsZoomInRange(0));
    // The factor is still 2.0, so the canvas is 40000 wide even at zoom 1. The upper limit stops
    // at 1 all the same, which leaves full size available for a frame of this width.
    doc->m_nFrameWidth = 20000;
    view->fnGetZoomRange(&lo, &hi);
    EXPECT_EQ(hi, 1) << "no enlargement keeps the canvas within 32767";

    // Zoom by a factor: 1 changes nothing; products below 1 give reductions.
    doc->m_nFrameWidth = 720;
    // A small frame and no margin bring the upper limit back to 8, which the large and invalid
    // factors below rely on.
    doc->m_dPasteboard = 1.0;
    // The factor applies to the real scale, where -2 means one half: -2 by 4.0 is 0.5 x 4 = 2.
    // Enlargements drop the fraction, 2.9 to 2, while reductions round the divisor up, 1 / 0.4 =
    // 2.5 to -3. Zero, negative and NaN factors end at the largest zoom.
    struct Case {
        int from;
        double factor;
        int to;
    } cases[] = {{3, 1.0, 3},      {1, 0.5, -2}, {1, 0.4, -3}, {1, 2.9, 2},   {-2, 4.0, 2},
                 {2, 0.25, -2},    {1, 100.0, 8}, {1, 0.0, 8},  {1, -3.0, 8}, {1, std::nan(""), 8}};
    for (const Case& c : cases) {
        view->fnSetZoom(c.from);
        view->fnZoomBy(c.factor);
        EXPECT_EQ(view->fnGetZoom(), c.to) << c.from << " by " << c.factor;
    }
}

TEST_F(ViewTest, ScrollingClampsToTheLargestPositionAndReportsOnlyMoves) {
    CVxView* view = NewView(720, 480, 2.0);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 400, 300);
    view->fnSetZoom(1);
    CRect client;
    view->GetClientRect(&client);
    // At factor 2.0 the margin is 360 x 240 and the canvas 1440 x 960, so the leftmost offset is
    // -360 rather than 0.
    const CSize canvas = view->fnGetCanvasSize(1), m = view->fnGetPasteboardMargin(1);
    ASSERT_GT(canvas.cx, client.Width());
    // The offset is the visible top-left in frame pixels.
    EXPECT_TRUE(view->fnScrollToPos(100 - m.cx, 50 - m.cy));
    EXPECT_EQ(view->fnOffset(), CPoint(100 - m.cx, 50 - m.cy));
    // Beyond the end: clamped to canvas - client, and a second try moves nothing.
    EXPECT_TRUE(view->fnScrollToPos(100000, 100000));
    // Canvas less client is the largest position counted from the canvas corner. Taking off the
    // margin turns it into the offset's frame pixels.
    const CPoint last(canvas.cx - client.Width() - m.cx, canvas.cy - client.Height() - m.cy);
    EXPECT_EQ(view->fnOffset(), last);
    EXPECT_FALSE(view->fnScrollToPos(100000, 100000)) << "nothing can move";
    EXPECT_FALSE(view->fnScrollBy(0, 0));
    EXPECT_TRUE(view->fnScrollBy(-10, 0));
    EXPECT_EQ(view->fnOffset(), CPoint(last.x - 10, last.y));

    // Auto-scroll: outside the canvas, towards a side that can still scroll,
    // less the blocked directions.
    view->fnScrollToPos(-m.cx, -m.cy);
    // The points passed on are frame pixels like the offset, so off.x + client.Width() + 5 lies 5
    // pixels beyond the visible right edge.
    const CPoint off = view->fnOffset();
    VxAutoScroll rec;
    EXPECT_FALSE(view->fnGetAutoScrollDir(off.x - 5, off.y + 5, &rec)) << "already at the left";
    EXPECT_TRUE(view->fnGetAutoScrollDir(off.x + client.Width() + 5, off.y + client.Height() + 5, &rec));
    // A point past the far corner gives bits 4 and 8 together, and one before the near corner
    // gives 1 and 2 further down.
    EXPECT_EQ(rec.nDirs, 4 | 8);
    rec.nBlocked = 8;
    EXPECT_TRUE(view->fnGetAutoScrollDir(off.x + client.Width() + 5, off.y + client.Height() + 5, &rec));
    EXPECT_EQ(rec.nDirs, 4);
    rec.nBlocked = 4 | 8;
    EXPECT_FALSE(view->fnGetAutoScrollDir(off.x + client.Width() + 5, off.y + client.Height() + 5, &rec));
    view->fnScrollToPos(100000, 100000);
    // nBlocked is an input that stays in the record between calls, so it is cleared before the
    // next question.
    rec.nBlocked = 0;
    EXPECT_TRUE(view->fnGetAutoScrollDir(view->fnOffset().x - 3, view->fnOffset().y - 3, &rec));
    EXPECT_EQ(rec.nDirs, 1 | 2);
    // A canvas that fits needs no scrolling.
    view->fnSetZoom(-8);
    // At -8 the frame is 90 x 60 and the canvas 180 x 120, well inside the client, so a point
    // outside gives no direction.
    EXPECT_FALSE(view->fnGetAutoScrollDir(-50, -50, &rec));
}

TEST_F(ViewTest, TheCornerBoxNeedsBothScrollBars) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    SetClientSize(view, 300, 600);
    view->fnSetZoom(1); // wider only: one bar
    // Asked for again because a zoom change can bring or remove a scroll bar, which changes the
    // client area.
    SetClientSize(view, 300, 600);
    EXPECT_TRUE(view->m_rcCornerBox.IsRectEmpty());
    SetClientSize(view, 300, 200);
    CRect client;
    view->GetClientRect(&client);
    // The box fills the corner that the two bars leave free, so it starts where the client ends
    // and is as wide and high as the bars are thick.
    EXPECT_EQ(view->m_rcCornerBox.TopLeft(), client.BottomRight());
    EXPECT_EQ(view->m_rcCornerBox.Width(), ::GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(view->m_rcCornerBox.Height(), ::GetSystemMetrics(SM_CYHSCROLL));
}

TEST_F(ViewTest, AShadowMoveOutOfRangeChangesNothing) {
    CVxView* view = NewView(320, 240, 1.0);
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    const double dx[] = {10.0, 95.0, -20.0};
    for (double x : dx)
        ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(Obj({Square(0, 0, 20)}, WithShadow(Filled(0xFF), x, 0, 0, 0, 0)))
                                             .release(),
                                         nullptr));
    doc->m_objs.fnSelectAll();
    std::vector<unsigned> heard;
    // The hook is global and its lambda refers to the local vector, so it must be cleared before
    // this test returns.
    VxBarObserverHook() = [&](const char*, unsigned code, WPARAM, LPARAM) { heard.push_back(code); };
    // One object out of range refuses the move for the whole selection. The shadows at 10 and -20
    // could take the 5, yet they stay put too, and no notification goes out.
    EXPECT_FALSE(view->fnMoveSelShadow(5.0, 0, 0, TRUE)) << "95 + 5 leaves -99.9..99.9";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc->m_objs.fnGetObj(i)->fnGetStyle()->m_ShadowStyle.m_DropShadow.m_dOffsetX, dx[i]);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(view->fnMoveSelShadow(5e-7, 0, 0, TRUE)) << "no move at all";
    EXPECT_TRUE(view->fnMoveSelShadow(4.9, 1.0, 0, TRUE));
    // 95 + 4.9 lands exactly on 99.9, so the limit itself is still allowed.
    EXPECT_DOUBLE_EQ(doc->m_objs.fnGetObj(1)->fnGetStyle()->m_ShadowStyle.m_DropShadow.m_dOffsetX, 99.9);
    EXPECT_NE(std::find(heard.begin(), heard.end(), unsigned(VXN_STYLECHANGE)), heard.end());
    VxBarObserverHook() = nullptr;
}

} // namespace
