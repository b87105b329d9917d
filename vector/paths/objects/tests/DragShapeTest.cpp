// The rubber bands: drag modes and limits, the shapes they make, free-hand
// lines and their fit, polygons and stars with the concavity drag, and the
// exclusive-or bands that leave the window as it was.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vector/paths/objects/interactive/CzDragEllipse.h"
#include "vector/paths/objects/interactive/CzDragFreePath.h"
#include "vector/paths/objects/interactive/CzDragRect.h"
#include "vector/paths/objects/interactive/CzDragStar.h"
#include "vector/paths/objects/tests/InteractiveSupport.h"

namespace {

using itest::Canvas;

// A rectangle band with its drag state in reach.
struct RectProbe : CzDragRect {
    // A null argument goes to the base, as for the other bands of these tests; the window to draw
    // in comes with each mouse call instead.
    RectProbe() : CzDragRect(nullptr) {}
    using CzDragShape::m_ptDragPoint;
    // Uses EXPECT rather than ASSERT because a function that returns a value cannot leave through
    // ASSERT. When the band has no rectangle, the failure is recorded and a default rectangle
    // comes back.
    CRectd Rect() {
        CRectd rc;
        EXPECT_TRUE(fnGetBoundingRect(&rc));
        return rc;
    }
};

// One mouse move of a drag: the pointer and the modifier flags that go with it.
struct Step {
    CPointd pt;
    int nFlags;
};

// One row of the mode table: a press at the start point, the moves in order, and the rectangle the
// band must have after the last move. The steps must not be empty, because the test releases the
// button at the last step's point.
struct ModeCase {
    const char* name;
    CPointd start;
    bool bFromCenter;
    bool bFixed;
    // Read only when bFixed is set; otherwise the band gets a null size and follows the pointer.
    CSized fixed;
    std::vector<Step> steps;
    CRectd want;
    // Tells whether the drag point is compared too. Rows that leave it false carry an empty corner
    // that means nothing.
    bool bCheckCorner;
    CPointd corner;
};

class DragModes : public ::testing::TestWithParam<ModeCase> {};

// Replays a row on one canvas, checks the numbers, then draws the expected rectangle once on a
// second canvas. Equal pixels show that each earlier band of the drag was erased before the next
// was drawn.
TEST_P(DragModes, GiveTheRectangleOfTheTable) {
    const ModeCase& c = GetParam();
    Canvas canvas;
    RectProbe band;
    // The row is const, so the band gets the address of a local copy, which lives until the end of
    // the drag.
    CSized fixed = c.fixed;
    band.fnOnLButtonDown(&canvas.dc, c.start, c.bFromCenter, c.bFixed ? &fixed : nullptr);
    for (const Step& s : c.steps)
        band.fnOnMouseMove(&canvas.dc, s.pt, s.nFlags);
    const CRectd rc = band.Rect();
    EXPECT_DOUBLE_EQ(rc.left, c.want.left);
    EXPECT_DOUBLE_EQ(rc.top, c.want.top);
    EXPECT_DOUBLE_EQ(rc.right, c.want.right);
    EXPECT_DOUBLE_EQ(rc.bottom, c.want.bottom);
    // The drag point is the corner that the mode settled on, not always the pointer: the square
    // row moves to (30, -10) but ends with the corner at (10, -10).
    if (c.bCheckCorner) {
        EXPECT_DOUBLE_EQ(band.m_ptDragPoint.x, c.corner.x);
        EXPECT_DOUBLE_EQ(band.m_ptDragPoint.y, c.corner.y);
    }
    // On screen: exactly the band of the final rectangle.
    Canvas one;
    // The reference must use the band's own pen, one pixel wide and 0x7F7F7F, or the pixel
    // comparison below would fail.
    CPen pen(PS_SOLID, 1, 0x7F7F7F);
    CPen* pOld = one.dc.SelectObject(&pen);
    // Rectangle also fills its inside with the current brush; the null brush leaves only the
    // outline.
    one.dc.SelectStockObject(NULL_BRUSH);
    // Under exclusive-or, drawing the same outline a second time restores the pixels below it.
    // That is how a band is erased.
    one.dc.SetROP2(R2_XORPEN);
    const CRect client = band.fnToClient(rc);
    one.dc.Rectangle(&client);
    // The pen is a local object and must not stay selected in the device context when it is
    // destroyed.
    one.dc.SelectObject(pOld);
    EXPECT_EQ(canvas.Pixels(), one.Pixels());
    // The release draws the last band once more, which removes it, so no pixel may differ from the
    // start.
    band.fnOnLButtonUp(&canvas.dc, c.steps.back().pt, 0);
    EXPECT_EQ(canvas.Changed(), 0);
}

// In these rows 0x02 asks for a square, 0x08 for the axis lock and 0x10 for the ratio lock. A
// square takes the shorter distance: (30, -10) gives side 10. The axis is chosen at the first
// locked step: (15, 11) is 5 across and 1 down from (10, 10), so y stays 10 even at (20, 30). The
// ratio also comes from the first locked step: (40, 10) is 4 to 1, so at (5, 20) the height 20
// gives width 80. From the centre, distances count on both sides, so the limit 32767 is halved to
// 16383.5.
const ModeCase kModeCases[] = {
    {"plain", {10, 10}, false, false, {}, {{{4, 20}, 0}}, {4, 10, 10, 20}, true, {4, 20}},
    {"square", {0, 0}, false, false, {}, {{{30, -10}, 0x02}}, {0, -10, 10, 0}, true, {10, -10}},
    {"from the centre", {50, 50}, true, false, {}, {{{60, 45}, 0}}, {40, 45, 60, 55}, false, {}},
    {"square from the centre",
     {50, 50},
     true,
     false,
     {},
     {{{60, 42}, 0x02}},
     {42, 42, 58, 58},
     true,
     {58, 42}},
    {"fixed size at the pointer",
     {0, 0},
     false,
     true,
     {20, 10},
     {{{30, 40}, 0x1A}},
     {30, 40, 50, 50},
     false,
     {}},
    {"fixed size centred", {0, 0}, true, true, {20, 10}, {{{30, 40}, 0x12}}, {20, 35, 40, 45}, false, {}},
    {"square with axis lock keeps the old band",
     {0, 0},
     false,
     false,
     {},
     {{{10, 5}, 0}, {{30, 20}, 0x0A}},
     {0, 0, 10, 5},
     false,
     {}},
    {"axis lock keeps the start's y",
     {10, 10},
     false,
     false,
     {},
     {{{15, 11}, 0x08}, {{20, 30}, 0x08}},
     {10, 10, 20, 10},
     true,
     {20, 10}},
    {"axis lock ends with its flag",
     {10, 10},
     false,
     false,
     {},
     {{{15, 11}, 0x08}, {{20, 30}, 0x08}, {{20, 30}, 0}},
     {10, 10, 20, 30},
     false,
     {}},
    {"ratio lock",
     {0, 0},
     false,
     false,
     {},
     {{{40, 10}, 0x10}, {{5, 20}, 0x10}},
     {0, 0, 80, 20},
     true,
     {80, 20}},
    {"ratio lock from the centre",
     {50, 50},
     true,
     false,
     {},
     {{{90, 60}, 0x10}, {{55, 55}, 0x10}},
     {30, 45, 70, 55},
     false,
     {}},
    {"clamped to the limit", {0, 0}, false, false, {}, {{{40000, 5}, 0}}, {0, 0, 32767, 5}, false, {}},
    {"clamped to half the limit from the centre",
     {0, 0},
     true,
     false,
     {},
     {{{40000, 5}, 0}},
     {-16383.5, -5, 16383.5, 5},
     false,
     {}},
};

// Runs the test once for each row of the table.
INSTANTIATE_TEST_SUITE_P(Table, DragModes, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             // A test name may hold only letters, digits and underscores, and the
                             // row names have spaces. The index is used instead, so the rows run
                             // as case0 to case12.
                             return "case" + std::to_string(info.index);
                         });

// A press sets the limit back to 32767, so a caller must call fnSetLimit after fnOnLButtonDown.
// The test sets 100 before the press, which is lost, and 2048 after it, which holds.
TEST(DragShape, LimitSetAfterThePressHolds) {
    RectProbe band;
    band.fnSetLimit(CSized(100, 100));
    // With a null device context nothing is drawn, but the band's state is still updated.
    band.fnOnLButtonDown(nullptr, CPointd(0, 0), FALSE, nullptr);
    band.fnOnMouseMove(nullptr, CPointd(40000, 0), 0);
    EXPECT_DOUBLE_EQ(band.Rect().right, 32767) << "the press reset the limit";
    band.fnSetLimit(CSized(2048, 2048));
    // The same far pointer is sent again, because the new limit is looked at on a move.
    band.fnOnMouseMove(nullptr, CPointd(40000, 0), 0);
    EXPECT_DOUBLE_EQ(band.Rect().right, 2048);
}

// Every mode value reaches the method of its row, or none.
struct ModeProbe : CzDragRect {
    // Replaces the choice of the mode by a number from the test and records which mode method the
    // drag then calls.
    ModeProbe() : CzDragRect(nullptr) {}
    int nMode = 0;
    // Keeps only the first method called. A mode method may itself go through another one, and
    // that inner call must not hide the choice.
    std::string called;
    // Ignores the mouse flags, so the test can reach mode values directly, including those outside
    // the table.
    int fnGetDragMode(int) override { return nMode; }
// Overrides one mode method: it notes its tag and then runs the base method, so the band still
// gets its real rectangle.
#define KN_MODE(name, tag)                                                                                   \
    CRectd name(CPointd pt, CPointd* p) override {                                                           \
        if (called.empty())                                                                                  \
            called = tag;                                                                                    \
        return CzDragRect::name(pt, p);                                                                      \
    }
    KN_MODE(fnMode00000, "00000")
    KN_MODE(fnMode00001, "00001")
    KN_MODE(fnMode00010, "00010")
    KN_MODE(fnMode00100, "00100")
    KN_MODE(fnMode00101, "00101")
    KN_MODE(fnMode00110, "00110")
    KN_MODE(fnMode01000, "01000")
    KN_MODE(fnMode01100, "01100")
    KN_MODE(fnMode10000, "10000")
    KN_MODE(fnMode10100, "10100")
#undef KN_MODE
};

// Forces each mode value in turn and compares the first method called with the table. An empty
// string in the table means that no method may be called.
TEST(DragShape, EveryModeValuePicksTheMethodOfItsRow) {
    // Indexed by the mode value; a tag is the binary form of the mode it is named for, so 00110
    // stands at 6. Bit 0 wins over the bits 2, 8 and 16: an odd mode gives 00001, or 00101 when
    // bit 4 is set, as 13 does. Of the even ones, 18 falls back to 00010 and 22 to 00110, while
    // 10, 14, 24, 26, 28 and 30 have no method.
    const char* want[34] = {"00000", "00001", "00010", "00001", "00100", "00101", "00110", "00101", "01000",
                            "00001", "",      "00001", "01100", "00101", "",      "00101", "10000", "00001",
                            "00010", "00001", "10100", "00101", "00110", "00101", "",      "00001", "",
                            "00001", "",      "00101", "",      "00101", "",      ""};
    // The values 0 to 31 are all the combinations of five bits; 32 and 33 lie past the end and
    // must be turned away.
    for (int mode = 0; mode < 34; ++mode) {
        // A new probe for each mode, because the recorded tag is never cleared.
        ModeProbe band;
        band.nMode = mode;
        // Every round passes a size, so the modes that need a fixed one find it.
        CSized size(4, 4);
        band.fnOnLButtonDown(nullptr, CPointd(10, 10), FALSE, &size);
        band.fnOnMouseMove(nullptr, CPointd(20, 30), 0);
        EXPECT_EQ(band.called, want[mode]) << mode;
        CRectd rc;
        band.fnGetBoundingRect(&rc);
        // Without a method the move leaves the rectangle as the press made it, an empty one at
        // (10, 10).
        if (band.called.empty()) {
            EXPECT_EQ(rc, CRectd(10, 10, 10, 10)) << mode << ": no rectangle";
        }
    }
}

// The rectangle, the start point and the conversion to a path must all still work once the button
// is up, since a tool makes its object from them at that time.
TEST(DragShape, ResultsAfterTheReleaseAndTheirPaths) {
    Canvas canvas;
    CzDragRect rect(nullptr);
    CRectd rc;
    CPointd start;
    // Before the first press there is neither a rectangle nor a start point, and both calls say so
    // by their result.
    EXPECT_FALSE(rect.fnGetBoundingRect(&rc));
    EXPECT_FALSE(rect.fnGetStartPoint(&start));
    rect.fnOnLButtonDown(&canvas.dc, CPointd(0, 0), FALSE, nullptr);
    rect.fnOnMouseMove(&canvas.dc, CPointd(10, 5), 0);
    rect.fnOnLButtonUp(&canvas.dc, CPointd(10, 5), 0);
    EXPECT_EQ(canvas.Changed(), 0) << "the release erases the band";
    ASSERT_TRUE(rect.fnGetBoundingRect(&rc));
    EXPECT_EQ(rc, CRectd(0, 0, 10, 5));
    ASSERT_TRUE(rect.fnGetStartPoint(&start));
    EXPECT_EQ(start, CPointd(0, 0));
    // The caller owns the path that the conversion returns, so it goes straight into a unique_ptr.
    std::unique_ptr<CzPath> path(rect.fnDragShapeToCzPath());
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->fnIsClosed());
    // The order round the outline: left top, right top, right bottom, left bottom. Code that
    // counts on node indexes depends on it.
    const CPointd corners[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    ASSERT_EQ(path->fnGetNodeNo(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CPointd(path->fnGetNode(i)->dptNode), corners[i]) << i;
        // No node has a control point on either side, so all four sides are straight.
        EXPECT_FALSE(path->fnGetNode(i)->bCtlPrev || path->fnGetNode(i)->bCtlNext) << i;
    }
    // The second way to convert fills a path that the caller already has; it must give the same
    // result as the new path.
    CzPath target;
    EXPECT_TRUE(rect.fnDragShapeToExistedCzPath(&target));
    EXPECT_EQ(target, *path);

    CzDragEllipse ellipse(nullptr);
    ellipse.fnOnLButtonDown(nullptr, CPointd(20, 20), FALSE, nullptr);
    ellipse.fnOnMouseMove(nullptr, CPointd(60, 40), 0);
    // Converted while the drag is still going on: a release is not needed first. Four curve nodes
    // are enough, and their bounds must be the dragged rectangle itself.
    std::unique_ptr<CzPath> oval(ellipse.fnDragShapeToCzPath());
    ASSERT_TRUE(oval);
    EXPECT_EQ(oval->fnGetNodeNo(), 4);
    EXPECT_EQ(oval->fnGetBoundingRect(), CRectd(20, 20, 60, 40));
}

// While the view scrolls, the band is moved without a device context. The host repaints and then
// asks for the band through fnRedrawShape.
TEST(DragShape, AScrollChangesTheRectangleWithoutDrawingUntilTheRedraw) {
    Canvas canvas;
    RectProbe rect;
    rect.fnOnLButtonDown(&canvas.dc, CPointd(20, 20), FALSE, nullptr);
    rect.fnOnMouseMove(&canvas.dc, CPointd(60, 50), 0);
    // Taken before the scroll, to show that the scroll step itself touches no pixel.
    const std::vector<uint32_t> shown = canvas.Pixels();
    EXPECT_TRUE(rect.fnIsCanScroll());
    rect.fnOnScrollQueryMouse(CPointd(90, 70), 0);
    EXPECT_EQ(rect.Rect(), CRectd(20, 20, 90, 70));
    EXPECT_EQ(canvas.Pixels(), shown);
    canvas.Reset(); // the host repainted its view
    rect.fnRedrawShape(&canvas.dc, nullptr);
    // The new right edge runs along x = 90 from 20 to 70, so (90, 50) is on it. The next check
    // takes (60, 40), which was on the old right edge and must show the background again.
    EXPECT_FALSE(canvas.IsPattern(90, 50)) << "the band's new right edge";
    EXPECT_TRUE(canvas.IsPattern(60, 40));
}

// Each band, dragged and released, leaves the window as it was.
TEST(DragShape, EveryBandUndoesItself) {
    // The bands are held by their base class, so one loop drives all of them through the common
    // mouse calls.
    struct Case {
        const char* name;
        std::unique_ptr<CzDragShape> band;
        BOOL bFromCenter;
    };
    Case cases[] = {
        {"rectangle", std::make_unique<CzDragRect>(nullptr), FALSE},
        {"ellipse", std::make_unique<CzDragEllipse>(nullptr), FALSE},
        {"polygon", std::make_unique<CzDragPolygon>(6, nullptr), FALSE},
        {"polygon from the centre", std::make_unique<CzDragPolygon>(5, nullptr), TRUE},
        {"star", std::make_unique<CzDragStar>(5, 0.5, nullptr), TRUE},
    };
    for (Case& c : cases) {
        Canvas canvas;
        c.band->fnOnLButtonDown(&canvas.dc, CPointd(100, 75), c.bFromCenter, nullptr);
        // Changes the mode in the middle of the drag, in both directions, since each change must
        // still erase the band drawn under the previous mode. The pair 0x18 is sent twice because
        // a star takes its anchor at the first and drags its concavity at the second.
        const int flags[] = {0, 0x02, 0x10, 0, 0x18, 0x18, 0};
        int i = 0;
        for (int f : flags) {
            // The pointer moves on at each step, from (130, 100) to (160, 82), so no two steps ask
            // for the same band.
            c.band->fnOnMouseMove(&canvas.dc, CPointd(130 + 5 * i, 100 - 3 * i), f);
            ++i;
        }
        // Makes sure that a band was really on screen; otherwise the zero after the release would
        // prove nothing.
        EXPECT_GT(canvas.Changed(), 30) << c.name;
        // Released far from the last move on purpose: what has to be erased is the band last
        // drawn, not one worked out from the release point.
        c.band->fnOnLButtonUp(&canvas.dc, CPointd(0, 0), 0);
        EXPECT_EQ(canvas.Changed(), 0) << c.name;
    }
}

// The fitted path's largest distance from the points.
double FitError(CzPath& path, const std::vector<CPointd>& points) {
    // The path is replaced by 2000 short chords between 2001 points at even parameters from 0 to
    // 1.
    constexpr int kSamples = 2000;
    std::vector<double> at(kSamples + 1);
    for (int i = 0; i <= kSamples; ++i)
        at[i] = static_cast<double>(i) / kSamples;
    std::vector<CPointd> on(kSamples + 1);
    EXPECT_TRUE(path.fnGetPoints(on.data(), kSamples + 1, at.data()));
    double worst = 0;
    for (const CPointd& p : points) {
        // Starts above any real distance, so the first chord always replaces it.
        double best = 1e300;
        for (int i = 0; i < kSamples; ++i) {
            const CPointd a = on[i], b = on[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            // Projects the point on the chord's line. A chord of no length would divide by zero,
            // so it counts as its start point.
            double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
            // Keeps the foot within the chord. For a chord from (0, 0) to (10, 0) and the point
            // (13, 4), t is 1.3, becomes 1, and the distance is 5.
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
        }
        // The nearest chord counts for each point, and the worst point counts for the path. A part
        // of the path that strays where no point lies is not noticed.
        worst = std::max(worst, best);
    }
    return worst;
}

// Records a circle, fits it closed, then fits the same points again with other closeness values,
// and last looks at an emptied and at a one-point line.
TEST(FreePath, RecordsEveryPointAndFitsThem) {
    CzDragFreePath free(nullptr);
    EXPECT_EQ(free.fnGetCloseness(), 99);
    std::vector<CPointd> circle;
    for (int i = 0; i < 200; ++i) {
        // The last point is one step short of a full turn, so the first is not repeated; closing
        // the path is left to fnOnFinishDrag.
        const double a = 2 * M_PI * i / 200;
        circle.emplace_back(100 + 50 * std::cos(a), 75 + 50 * std::sin(a));
    }
    free.fnOnLButtonDown(nullptr, circle[0]);
    for (size_t i = 1; i < circle.size(); ++i)
        free.fnOnMouseMove(nullptr, circle[i]);
    // TRUE asks for a closed path, FALSE further down for an open one.
    EXPECT_TRUE(free.fnOnFinishDrag(TRUE));
    std::unique_ptr<CzPath> fitted(free.fnDragShapeToCzPath());
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(fitted->fnIsClosed());
    fitted->fnOpenPath();
    // No recorded point may lie more than 0.51 units from the fit, about one hundredth of the
    // circle's radius of 50.
    EXPECT_LE(FitError(*fitted, circle), 0.51);
    CRectd rc;
    EXPECT_TRUE(free.fnGetBoundingRect(&rc));
    // The bounds are those of the recorded points, which reach x = 50 at index 100 and x = 150 at
    // index 0. The small tolerance is for the rounding of the cosine.
    EXPECT_NEAR(rc.left, 50, 1e-9);
    EXPECT_NEAR(rc.right, 150, 1e-9);

    // Closeness 0 and 150 are kept as given and both fits end.
    for (int percent : {0, 150}) {
        // No new drag is needed: finishing again fits the points still held, with the closeness
        // just set.
        EXPECT_TRUE(free.fnSetCloseness(percent));
        EXPECT_EQ(free.fnGetCloseness(), percent);
        EXPECT_TRUE(free.fnOnFinishDrag(FALSE));
        std::unique_ptr<CzPath> p(free.fnDragShapeToCzPath());
        ASSERT_TRUE(p) << percent;
        EXPECT_FALSE(p->fnIsClosed());
        EXPECT_GE(p->fnGetNodeNo(), 2) << percent;
    }

    free.fnResetData();
    // After a reset the bounding rectangle is still reported as a success, but with zeros, while
    // the start point is refused. A caller cannot tell an empty line by the rectangle's result
    // alone.
    EXPECT_TRUE(free.fnGetBoundingRect(&rc));
    EXPECT_EQ(rc, CRectd(0, 0, 0, 0));
    CPointd start;
    EXPECT_FALSE(free.fnGetStartPoint(&start));
    EXPECT_EQ(free.fnGetCloseness(), 150) << "a reset keeps the closeness";

    // A press without movement: one point.
    free.fnOnLButtonDown(nullptr, CPointd(7, 9));
    EXPECT_TRUE(free.fnGetStartPoint(&start));
    EXPECT_EQ(start, CPointd(7, 9));
    EXPECT_EQ(free.fnGetTotalSamplePtCount(), 1);
    EXPECT_TRUE(free.fnOnFinishDrag(FALSE));
    std::unique_ptr<CzPath> dot(free.fnDragShapeToCzPath());
    // A fit of a single point may give no path; if there is one, it must begin at that point.
    if (dot) {
        ASSERT_GE(dot->fnGetNodeNo(), 1);
        EXPECT_EQ(CPointd(dot->fnGetNode(0)->dptNode), CPointd(7, 9));
    }
}

TEST(FreePath, ASecondLineWithoutAResetFitsFromTheOlderLine) {
    // A tool of its own that ends a line without the reset.
    struct Restart : CzDragFreePath {
        Restart() : CzDragFreePath(nullptr) {}
        // Clears only the dragging flag and leaves the recorded points where they are.
        void Stop() { m_bDragging = FALSE; }
    } line;
    line.fnOnLButtonDown(nullptr, CPointd(10, 10));
    line.fnOnMouseMove(nullptr, CPointd(40, 10));
    line.fnOnMouseMove(nullptr, CPointd(70, 10));
    line.Stop();
    line.fnOnLButtonDown(nullptr, CPointd(10, 100));
    line.fnOnMouseMove(nullptr, CPointd(50, 120));
    // Three points of the first line and two of the second are all held in one list.
    EXPECT_EQ(line.fnGetTotalSamplePtCount(), 5);
    EXPECT_FALSE(line.fnOnFinishDrag(FALSE));
    std::unique_ptr<CzPath> p(line.fnDragShapeToCzPath());
    ASSERT_TRUE(p);
    EXPECT_EQ(CPointd(p->fnGetNode(0)->dptNode), CPointd(10, 10)) << "the older line's points first";
    // The second line has two points, so two are taken from the front of the list: (10, 10) and
    // (40, 10).
    EXPECT_EQ(CPointd(p->fnGetEndPoint()), CPointd(40, 10)) << "as many points as the newer line has";
}

// The moves draw the line piece by piece, while the redraw draws it in one go. Both must give the
// same pixels as one plain polyline.
TEST(FreePath, TheRedrawIsAPolylineThroughEveryPoint) {
    Canvas canvas, reference;
    CzDragFreePath free(nullptr);
    const CPointd pts[] = {{20, 20}, {60, 30}, {90, 80}, {40, 120}, {150, 130}};
    free.fnOnLButtonDown(&canvas.dc, pts[0]);
    for (int i = 1; i < 5; ++i)
        free.fnOnMouseMove(&canvas.dc, pts[i]);
    const std::vector<uint32_t> drawn = canvas.Pixels();
    EXPECT_GT(canvas.Changed(), 100);
    // Unlike the exclusive-or bands, this line cannot be undone by drawing it again, so clearing
    // leaves the window alone.
    free.fnClearShape(&canvas.dc, nullptr);
    EXPECT_EQ(canvas.Pixels(), drawn) << "the pieces stay until the host repaints";
    canvas.Reset();
    free.fnRedrawShape(&canvas.dc, nullptr);
    CPen pen(PS_SOLID, 1, 0x7F7F7F);
    CPen* pOld = reference.dc.SelectObject(&pen);
    // The polyline needs pixel positions, so each point goes through the band's own conversion,
    // with the same rounding.
    POINT poly[5];
    for (int i = 0; i < 5; ++i)
        poly[i] = free.fnToClient(pts[i]);
    reference.dc.Polyline(poly, 5);
    reference.dc.SelectObject(pOld);
    EXPECT_EQ(canvas.Pixels(), reference.Pixels());
    EXPECT_EQ(canvas.Pixels(), drawn) << "the pieces drawn in the copying mode are the same line";
}

// Opens the polygon's path to the tests, which check its corners directly.
struct PolygonProbe : CzDragPolygon {
    explicit PolygonProbe(int n) : CzDragPolygon(n, nullptr) {}
    using CzDragPolygon::m_path;
};

// A star of five points with a concavity of 0.5; its path has ten nodes, an outer and an inner one
// for each point.
struct StarProbe : CzDragStar {
    StarProbe() : CzDragStar(5, 0.5, nullptr) {}
    using CzDragPolygon::m_path;
    using CzDragStar::m_dScale;
};

// Two corners make no polygon: the drag stays invisible, and the conversion returns null and
// leaves an error record.
TEST(DragPolygon, TwoCornersDrawNothingAndConvertToNothing) {
    Canvas canvas;
    CzDragPolygon band(2, nullptr);
    band.fnOnLButtonDown(&canvas.dc, CPointd(50, 50), FALSE, nullptr);
    band.fnOnMouseMove(&canvas.dc, CPointd(120, 110), 0);
    EXPECT_EQ(canvas.Changed(), 0);
    // Clears what earlier calls left, so the record read below can only come from the conversion.
    c32ResetDLLErrInfo();
    EXPECT_EQ(band.fnDragShapeToCzPath(), nullptr);
    int nCode = 0, nSeverity = 0, nModule = 0;
    c32GetDLLErrorInfo(nullptr, &nCode, &nSeverity, &nModule, nullptr, nullptr);
    EXPECT_EQ(nCode, 3200) << "not an allocation failure";
    EXPECT_EQ(nSeverity, 2);
    EXPECT_EQ(nModule, 19318);
}

TEST(DragPolygon, FromTheCentreTheCornerFollowsThePointerWithinTheLimit) {
    Canvas canvas;
    PolygonProbe band(5);
    band.fnOnLButtonDown(&canvas.dc, CPointd(100, 75), TRUE, nullptr);
    // Set after the press, since a press puts the default limit back.
    band.fnSetLimit(CSized(80, 80));
    band.fnOnMouseMove(&canvas.dc, CPointd(130, 95), 0);
    ASSERT_EQ(band.m_path.fnGetNodeNo(), 5);
    bool bCorner = false;
    // Which node follows the pointer is not fixed here, so all five are tried with a small
    // tolerance.
    for (int i = 0; i < 5; ++i)
        bCorner |= std::hypot(band.m_path.fnGetNode(i)->dptNode.x - 130,
                              band.m_path.fnGetNode(i)->dptNode.y - 95) < 1e-6;
    EXPECT_TRUE(bCorner) << "a corner at the pointer";
    CRectd rc;
    ASSERT_TRUE(band.fnGetBoundingRect(&rc));
    // The band reports the bounds of its corners, not the square in which the polygon was built.
    const CRectd bounds = band.m_path.fnGetBoundingRect();
    EXPECT_NEAR(rc.left, bounds.left, 1e-9);
    EXPECT_NEAR(rc.right, bounds.right, 1e-9);
    EXPECT_NEAR(rc.top, bounds.top, 1e-9);
    EXPECT_NEAR(rc.bottom, bounds.bottom, 1e-9);

    // A pointer 40 units along both axes: the polygon would be wider than
    // 80 and is refused; the previous one stays on screen.
    const CzPath before = band.m_path;
    const std::vector<uint32_t> shown = canvas.Pixels();
    // The pointer is now about 56.6 units from the centre, and a regular pentagon of that radius
    // is over 100 wide. The step is dropped as a whole and not cut down to the limit: path and
    // pixels both stay.
    band.fnOnMouseMove(&canvas.dc, CPointd(140, 115), 0);
    EXPECT_EQ(band.m_path, before);
    EXPECT_EQ(canvas.Pixels(), shown);

    // The band is the polyline through the corners.
    Canvas reference;
    CPen pen(PS_SOLID, 1, 0x7F7F7F);
    CPen* pOld = reference.dc.SelectObject(&pen);
    reference.dc.SetROP2(R2_XORPEN);
    reference.dc.MoveTo(band.fnToClient(CPointd(before.fnGetNode(0)->dptNode)));
    // Five lines for five corners; i % 5 leads the last one back to node 0. LineTo leaves out its
    // end pixel, so a corner shared by two lines is not inverted twice.
    for (int i = 1; i <= 5; ++i)
        reference.dc.LineTo(band.fnToClient(CPointd(before.fnGetNode(i % 5)->dptNode)));
    reference.dc.SelectObject(pOld);
    EXPECT_EQ(canvas.Pixels(), reference.Pixels());
}

// With 0x18 the star keeps its outer corners and the pointer sets only how deep the inner ones
// lie. The first such step is an anchor, and later steps are measured against it.
TEST(DragStar, TheConcavityDragFollowsTheDistanceFromTheCentre) {
    Canvas canvas;
    StarProbe star;
    star.fnOnLButtonDown(&canvas.dc, CPointd(100, 75), TRUE, nullptr);
    star.fnOnMouseMove(&canvas.dc, CPointd(100, 25), 0);
    ASSERT_EQ(star.m_path.fnGetNodeNo(), 10);
    EXPECT_TRUE(star.fnIsCanScroll());
    CRectd rc;
    star.fnGetBoundingRect(&rc);
    // The drag is measured from the middle of the star's bounding rectangle, so the test works
    // that point out and does not take the press point.
    const CPointd c((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    const CPointd outer = star.m_path.fnGetNode(0)->dptNode;
    // Anchored 50 units along the axes from the centre: the concavity stays.
    star.fnOnMouseMove(&canvas.dc, CPointd(c.x + 30, c.y + 20), 0x18);
    EXPECT_DOUBLE_EQ(star.fnGetConcave(), 0.5);
    // A concavity drag must not scroll the view; scrolling is allowed again as soon as the anchor
    // is dropped.
    EXPECT_FALSE(star.fnIsCanScroll());
    struct Want {
        double dx;
        double concave;
    };
    // The distance is the sum of both axes, and the anchor was at 30 + 20 = 50 with concavity 0.5.
    // The values follow 1 - 0.5 * distance / 50, kept between 0 and 0.99: 30 gives 0.70, 120 would
    // give -0.2 and becomes 0, and 0.5 would give 0.995 and becomes 0.99.
    for (const Want& w : {Want{30, 0.70}, Want{120, 0.0}, Want{0.5, 0.99}}) {
        star.fnOnMouseMove(&canvas.dc, CPointd(c.x + w.dx, c.y), 0x18);
        EXPECT_NEAR(star.fnGetConcave(), w.concave, 1e-9) << w.dx;
        EXPECT_EQ(CPointd(star.m_path.fnGetNode(0)->dptNode), outer) << "the outer corner stays";
    }
    // A step without 0x10 drops the anchor; the next anchor keeps the
    // concavity where the pointer is now.
    star.fnOnMouseMove(&canvas.dc, CPointd(c.x + 0.5, c.y), 0x08);
    EXPECT_TRUE(star.fnIsCanScroll());
    star.fnOnMouseMove(&canvas.dc, CPointd(c.x + 10, c.y + 10), 0x18);
    EXPECT_NEAR(star.fnGetConcave(), 0.99, 1e-9) << "no jump at the new anchor";
    // The new anchor was at a distance of 20 and this step is at 30, so the concavity must go down
    // from 0.99.
    star.fnOnMouseMove(&canvas.dc, CPointd(c.x + 20, c.y + 10), 0x18);
    EXPECT_LT(star.fnGetConcave(), 0.99) << "farther lowers it";
    star.fnOnLButtonUp(&canvas.dc, CPointd(), 0);
    EXPECT_EQ(canvas.Changed(), 0);

    // A plain polygon has no concavity, so the same flags start no such drag and scrolling stays
    // allowed.
    CzDragPolygon polygon(5, nullptr);
    polygon.fnOnLButtonDown(nullptr, CPointd(100, 75), TRUE, nullptr);
    polygon.fnOnMouseMove(nullptr, CPointd(120, 75), 0x18);
    EXPECT_TRUE(polygon.fnIsCanScroll());
}

// Both ways to convert a band must leave the same error record when the polygon has too few
// corners.
TEST(DragShapeErrors, RecordTheirCodeSeverityAndModule) {
    struct Case {
        const char* name;
        // Returns true when the call was refused in the way the row expects.
        std::function<bool()> fails;
        int nCode;
    };
    // Pressed and moved like a real drag, so the number of corners is the only thing that stops
    // the conversion.
    CzDragPolygon two(2, nullptr);
    two.fnOnLButtonDown(nullptr, CPointd(0, 0), FALSE, nullptr);
    two.fnOnMouseMove(nullptr, CPointd(40, 40), 0);
    CzPath target;
    // Starts with one node, so the second case can check that a refused conversion leaves the node
    // count as it was.
    pathtest::Fill(target, {pathtest::Line(1, 2)}, false);
    const Case cases[] = {
        {"a polygon of two corners to a path", [&] { return two.fnDragShapeToCzPath() == nullptr; }, 3200},
        {"into an existing path",
         [&] { return !two.fnDragShapeToExistedCzPath(&target) && target.fnGetNodeNo() == 1; }, 3200},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty record; otherwise the first one's error could pass for
        // the second's.
        c32ResetDLLErrInfo();
        EXPECT_TRUE(c.fails()) << c.name;
        int nCode = 0, nSeverity = 0, nModule = 0;
        c32GetDLLErrorInfo(nullptr, &nCode, &nSeverity, &nModule, nullptr, nullptr);
        EXPECT_EQ(nCode, c.nCode) << c.name;
        EXPECT_EQ(nSeverity, 2) << c.name;
        EXPECT_EQ(nModule, 19318) << c.name;
    }
}

// Draws four bands side by side and saves the picture for a person to look at. The test itself
// asks only that enough pixels changed.
TEST(DragShapeSnapshot, EachBandOnAWhiteView) {
    Canvas canvas;
    // On white, the exclusive-or with 0x7F7F7F gives the middle grey 0x808080, which shows well in
    // the picture.
    canvas.Clear(RGB(255, 255, 255));
    CzDragRect rect(nullptr);
    // None of the bands is released, because a release would erase it before the picture is saved.
    rect.fnOnLButtonDown(&canvas.dc, CPointd(10, 10), FALSE, nullptr);
    rect.fnOnMouseMove(&canvas.dc, CPointd(80, 60), 0x02);
    CzDragEllipse ellipse(nullptr);
    ellipse.fnOnLButtonDown(&canvas.dc, CPointd(95, 10), FALSE, nullptr);
    ellipse.fnOnMouseMove(&canvas.dc, CPointd(190, 60), 0);
    CzDragPolygon hexagon(6, nullptr);
    hexagon.fnOnLButtonDown(&canvas.dc, CPointd(45, 105), TRUE, nullptr);
    hexagon.fnOnMouseMove(&canvas.dc, CPointd(80, 95), 0);
    CzDragStar star(5, 0.6, nullptr);
    star.fnOnLButtonDown(&canvas.dc, CPointd(145, 108), TRUE, nullptr);
    star.fnOnMouseMove(&canvas.dc, CPointd(145, 70), 0);
    EXPECT_GT(canvas.Changed(), 500);
    canvas.Save("dragshape-bands.png");
}

} // namespace

namespace {

// A drag that goes nowhere, then a pointer far out of range: the bands
// stay within the limit and leave the window as it was.
TEST(DragShape, ZeroLengthAndFarDragsStayWithinTheLimit) {
    Canvas canvas;
    CzDragRect rect(nullptr);
    CzDragEllipse ellipse(nullptr);
    CzDragPolygon polygon(5, nullptr);
    CzDragStar star(5, 0.5, nullptr);
    // All four share one canvas, so each is pressed, released and checked before the next begins.
    CzDragShape* bands[] = {&rect, &ellipse, &polygon, &star};
    for (CzDragShape* band : bands) {
        band->fnOnLButtonDown(&canvas.dc, CPointd(50, 50), FALSE, nullptr);
        // A move to the press point gives a band without width or height, which must be drawn and
        // erased like any other.
        band->fnOnMouseMove(&canvas.dc, CPointd(50, 50), 0);
        // The square of 1e300 is beyond the range of a double, so a length worked out from squares
        // becomes infinite. The band must still end within the limit; a result that is not a
        // number would fail the comparisons below too.
        band->fnOnMouseMove(&canvas.dc, CPointd(-1e300, 1e300), 0x10);
        CRectd rc;
        ASSERT_TRUE(band->fnGetBoundingRect(&rc));
        EXPECT_LE(rc.right - rc.left, 32767.0);
        EXPECT_LE(rc.bottom - rc.top, 32767.0);
        band->fnOnLButtonUp(&canvas.dc, CPointd(50, 50), 0);
        EXPECT_EQ(canvas.Changed(), 0);
        std::unique_ptr<CzPath> path(band->fnDragShapeToCzPath());
        EXPECT_TRUE(path);
    }
}

} // namespace
