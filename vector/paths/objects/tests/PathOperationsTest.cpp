// Path and path-list operations: node edits with the cache and the
// selection count, selection queries, appending, points along the path,
// shapes, the angle arc, glyphs, transforms with a source, and the list's
// loops.

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Allows an absolute error of 1e-9, where ExpectRect accepts a few units in the last place. Near
// an expected 0 that stricter comparison would fail on a harmless 1e-15 left by sines, cosines or
// curve extrema, so rectangles of computed shapes go through this one.
void ExpectRectNear(const CRectd& r, double l, double t, double rt, double b) {
    EXPECT_NEAR(r.left, l, 1e-9);
    EXPECT_NEAR(r.top, t, 1e-9);
    EXPECT_NEAR(r.right, rt, 1e-9);
    EXPECT_NEAR(r.bottom, b, 1e-9);
}

// Expands in place, so a failure is reported at the line of the test that uses it. The argument p
// is evaluated twice: pass an expression that can be repeated without side effects, such as
// fnGetPoint(0.25). A tolerance of 0 demands exact equality.
#define EXPECT_PT(p, ex, ey, tol)                                                                            \
    do {                                                                                                     \
        EXPECT_NEAR((p).x, (ex), (tol));                                                                     \
        EXPECT_NEAR((p).y, (ey), (tol));                                                                     \
    } while (0)

TEST(PathOperations, AddNodeAfterAStaleCacheSucceeds) {
    PathProbe p;
    Fill(p, {Line(0, 0), Line(10, 0), Line(10, 10), Line(0, 10)}, true);
    // Reading the bounds first fills the cache, so that the flag checked below can come from the
    // edit alone.
    p.fnGetBoundingRect();
    // An edit leaves the cached rectangle stale.
    ASSERT_EQ(p.fnAdjustNode(2, CPointd(5, 5)), 1);
    EXPECT_EQ(p.m_bRecalcBound, 1);
    ASSERT_EQ(p.nFreeNodeNo, 0);
    // The new node is placed by the parameter, not by the hit point. Node 2 has moved from (10,
    // 10) to (15, 15), so halfway along the segment from node 1 at (10, 0) lies (12.5, 7.5), while
    // the record says (15, 7.5).
    tagHITINFO hit{HIT_SEGMENT, {15, 7.5}, 0.5, 0, 1, 2};
    EXPECT_EQ(p.fnAddNode(hit), 1);
    EXPECT_EQ(p.nNodeNo, 5);
    EXPECT_EQ(p.nFreeNodeNo, 3); // four slots were added for it
    EXPECT_PT(p.fnGetNode(2)->dptNode, 12.5, 7.5, 1e-12);
    ExpectRect(p.fnGetBoundingRect(), 0, 0, 15, 15);
    EXPECT_EQ(p.fnVerifyBoundingRect(), 1);
    // A hit the engine refuses.
    tagHITINFO bad{HIT_SEGMENT, {0, 0}, 0.5, 0, 1, 3};
    // Nodes 1 and 3 are not neighbours, so they name no segment. The refusal returns 0 and records
    // an error instead of raising an exception, and the node count stays at 5.
    EXPECT_EQ(p.fnAddNode(bad), 0);
    EXPECT_EQ(TakeError().nModule, 71000);
    EXPECT_EQ(p.nNodeNo, 5);
}

TEST(PathOperations, SubtractingKeepsTheSelectionCount) {
    PathProbe p;
    Fill(p, {Line(0, 0), Line(10, 0), Line(10, 10), Line(0, 10)}, true);
    p.fnSelectNode(1, 0);
    p.fnSelectNode(3, 0);
    // Removing a selected node has to lower the selection count with it. The old node 3 slides
    // down to index 2 and stays selected, which leaves a count of 1.
    ASSERT_EQ(p.fnSubtractNode(1), 1);
    EXPECT_EQ(p.nNodeNo, 3);
    EXPECT_EQ(p.m_nSelNodeNo, 1);
    EXPECT_EQ(p.fnVerifySelNodeNo(), 1);
    // Three nodes remain, so index 3 is one past the end. A bad index raises the memory exception,
    // unlike an engine refusal, which returns 0, and it must leave the selection count as it was.
    EXPECT_TRUE(RaisesMemory([&] { p.fnSubtractNode(3); }));
    EXPECT_EQ(p.m_nSelNodeNo, 1);

    ASSERT_EQ(p.fnSubtractSelNodes(), 1);
    EXPECT_EQ(p.nNodeNo, 2);
    EXPECT_EQ(p.m_nSelNodeNo, 0);

    // With every node selected the path is emptied without the engine.
    p.fnSelectAllNodes();
    ASSERT_EQ(p.fnSubtractSelNodes(), 1);
    EXPECT_EQ(p.nNodeNo, 0);
    // The emptied path reports four free slots, as many as the nodes it was first filled with.
    EXPECT_EQ(p.nFreeNodeNo, 4);

    CzPaths list;
    list.fnAddPath(NewPath({Line(0, 0), Line(1, 1)}));
    list.fnAddPath(NewPath({Line(5, 5), Line(6, 6), Line(7, 7)}));
    list.fnGetPath(0)->fnSelectAllNodes();
    list.fnGetPath(1)->fnSelectNode(1, 0);
    // A path that loses all its nodes leaves the list as well. Path 0 disappears, and the former
    // path 1 moves to index 0 with two of its three nodes.
    ASSERT_EQ(list.fnSubtractSelNodes(), 1);
    ASSERT_EQ(list.fnGetPathNo(), 1);
    EXPECT_EQ(list.fnGetPath(0)->fnGetNodeNo(), 2);
}

TEST(PathOperations, SelectionQueries) {
    const tagDPOINT c1{3, -2};
    CzPath p;
    Fill(p, {Line(0, 0), Curve(10, 0, &c1, nullptr), Line(10, 10)}, false);
    p.fnSelectNode(0, 0);
    EXPECT_EQ(p.fnQuerySelSegmentTypes(), 0); // node 0 ends no segment of an open path
    p.fnClosePath();
    // Closing gives node 0 an incoming segment, the one from node 2. Neither control facing that
    // segment is active, so it counts as a line.
    EXPECT_EQ(p.fnQuerySelSegmentTypes(), SEGMENT_LINE);
    p.fnSelectNode(1, 0);
    // The answer is the union over the selected nodes, each judged by the segment that ends at it.
    // The active previous control of node 1 makes the segment from node 0 a curve.
    EXPECT_EQ(p.fnQuerySelSegmentTypes(), SEGMENT_LINE | SEGMENT_CURVE);

    EXPECT_EQ(p.fnQuerySelNodeTypes(), NODE_CUSP);
    EXPECT_EQ(p.fnQueryNodeType(1), NODE_CUSP);
    EXPECT_TRUE(RaisesMemory([&] { p.fnQueryNodeType(3); }));
    // Node 0 has no control (cusp only), node 1 one (smooth or cusp).
    EXPECT_EQ(p.fnQuerySelConvertableNodeTypes(), 4);
    p.fnDeselectNode(0);
    EXPECT_EQ(p.fnQuerySelConvertableNodeTypes(), 6);
    p.fnDeselectAllNodes();
    EXPECT_EQ(p.fnQuerySelConvertableNodeTypes(), 0);
}

TEST(PathOperations, AppendingAndClosing) {
    PathProbe p;
    ASSERT_EQ(p.fnAppendLineNode(CPointd(1, 2)), 1);
    // A control point that coincides with its node still counts as active on a symmetric node, as
    // the flags checked below show. Position alone therefore does not tell whether a control is in
    // use.
    ASSERT_EQ(p.fnAppendSymmetricNode(CPointd(5, 5), CPointd(5, 5)), 1);
    ASSERT_EQ(p.fnAppendSymmetricNode(CPointd(10, 0), CPointd(12, 1)), 1);
    const CzNode* a = p.fnGetNode(0);
    EXPECT_EQ(a->nNodeType, NODE_CUSP);
    EXPECT_FALSE(a->bCtlPrev || a->bCtlNext);
    EXPECT_EQ(a->nHitDetail, 9);
    const CzNode* b = p.fnGetNode(1);
    EXPECT_EQ(b->nNodeType, NODE_SYMMETRIC);
    EXPECT_TRUE(b->bCtlPrev && b->bCtlNext);
    EXPECT_PT(b->dptCtlPrev, 5, 5, 0);
    EXPECT_PT(b->dptCtlNext, 5, 5, 0);
    const CzNode* c = p.fnGetNode(2);
    EXPECT_PT(c->dptCtlNext, 12, 1, 0);
    // The caller gives the next control, and the previous one is its mirror image through the
    // node: 2 * 10 - 12 = 8 and 2 * 0 - 1 = -1.
    EXPECT_PT(c->dptCtlPrev, 8, -1, 0);

    p.fnGetBoundingRect();
    p.fnOpenPath(); // already open: the cache stays
    EXPECT_EQ(p.m_bRecalcBound, 0);
    // Closing adds a segment, and a curved one can reach beyond the old bounds, so the cached
    // rectangle must be marked stale even though no node moved.
    p.fnClosePath();
    EXPECT_EQ(p.bClosed, 1);
    EXPECT_EQ(p.m_bRecalcBound, 1);
}

TEST(PathOperations, PointsAlongThePath) {
    CzPath p;
    // An empty path answers with the origin instead of failing, so callers cannot tell it from a
    // path that really starts there.
    EXPECT_EQ(p.fnGetPoint(0.5), CPointd(0, 0));
    EXPECT_EQ(p.fnGetStartPoint(), CPointd(0, 0));
    Fill(p, {Line(0, 0), Line(10, 0), Line(10, 10)}, false);
    EXPECT_PT(p.fnGetPoint(0.25), 5, 0, 1e-9);
    // Fractions outside 0 to 1 are clamped to the ends of the path, which also absorbs a small
    // rounding excess such as 1.0000001.
    EXPECT_EQ(p.fnGetPoint(-1), CPointd(0, 0));
    EXPECT_EQ(p.fnGetPoint(1.0000001), CPointd(10, 10));
    EXPECT_EQ(p.fnGetEndPoint(), CPointd(10, 10));
    p.fnClosePath();
    // On a closed path the end is the start again, so both the fraction 1 and the end point give
    // node 0 rather than the last node.
    EXPECT_EQ(p.fnGetPoint(1.0), CPointd(0, 0));
    EXPECT_EQ(p.fnGetEndPoint(), CPointd(0, 0));
    EXPECT_EQ(p.fnGetTopLeft(), CPointd(0, 0));
    EXPECT_EQ(p.fnGetCenter(), CPointd(5, 5));
    CPointd out[2];
    const double at[2] = {0.0, 0.5};
    ASSERT_EQ(p.fnGetPoints(out, 2, at), 1);
    // Fractions measure length, not segments. The closed triangle is 20 + sqrt(200) = 34.14 long,
    // so half is 17.07; less the first side of 10, that is 7.07 up the second side. Counting
    // segments would have given (10, 5).
    EXPECT_PT(out[1], 10, 0.5 * (20 + std::sqrt(200.0)) - 10, 1e-6);

    CzPaths list;
    EXPECT_EQ(list.fnGetStartPoint(), CPointd(0, 0));
    list.fnAddPath(NewPath({Line(1, 2), Line(3, 4)}));
    list.fnAddPath(NewPath({Line(5, 6), Line(7, 8)}));
    EXPECT_EQ(list.fnGetStartPoint(), CPointd(1, 2));
    EXPECT_EQ(list.fnGetEndPoint(), CPointd(7, 8));
    // The list centre is that of the joint bounds (1, 2) - (7, 8), while the start comes from the
    // first path and the end from the last.
    EXPECT_EQ(list.fnGetCenter(), CPointd(4, 5));
}

TEST(PathOperations, EllipseTakesExactlyFourNodes) {
    const CRectd r(0, 0, 100, 50);
    CzPath p;
    Fill(p, {Line(1, 1), Line(2, 2)});
    // Room for three nodes but four would be written: refused.
    EXPECT_EQ(p.fnCreateEllipse(r, 2), 0);
    Recorded e = TakeError();
    EXPECT_EQ(e.nCode, 4026);
    EXPECT_EQ(e.nModule, 71004);
    // The two nodes from before are gone although the call failed: a shape call that is refused
    // does not restore the old contents.
    EXPECT_EQ(p.fnGetNodeNo(), 0);
    // Five nodes would leave ample room and are refused too, so the count has to match exactly,
    // not merely suffice.
    EXPECT_EQ(p.fnCreateEllipse(r, 5), 0);
    EXPECT_EQ(p.fnGetNodeNo(), 0);
    TakeError();
    ASSERT_EQ(p.fnCreateEllipse(r, 4), 1);
    EXPECT_EQ(p.fnGetNodeNo(), 4);
    // One slot more than the requested count is reserved: 4 + 1 = 5, of which four are used.
    EXPECT_EQ(p.nFreeNodeNo, 1);
    EXPECT_TRUE(p.fnIsClosed());
    ExpectRectNear(p.fnGetBoundingRect(), 0, 0, 100, 50);

    CzPaths list;
    list.fnAddPath(NewPath({Line(0, 0)}));
    list.fnAddPath(NewPath({Line(0, 0)}));
    // The nonzero last argument adds a node between neighbouring corners, so five corners give ten
    // nodes. The two paths already in the list are replaced by the single new one.
    ASSERT_EQ(list.fnCreatePolygon(CRectd(0, 0, 100, 100), 5, 0.5), 1);
    ASSERT_EQ(list.fnGetPathNo(), 1);
    EXPECT_EQ(list.fnGetPath(0)->fnGetNodeNo(), 10);
    EXPECT_EQ(list.fnGetPath(0)->nFreeNodeNo, 1);
}

// Uses EXPECT_EQ because the fatal ASSERT macros need a function that returns void. After a failed
// call the test therefore goes on with the value in len.
double Length(CzPath& p) {
    double len = 0;
    EXPECT_EQ(p.fnGetLength(&len), 1);
    return len;
}

// The angle arc follows the platform's angle arc, which places the point at
// angle a at (cx + r cos a, cy - r sin a) and sweeps counterclockwise on the
// screen for a positive sweep: from 0 degrees a quarter sweep ends straight
// above the centre, passing through the upper right quarter. It is the
// counterclockwise arc of the bounding square between the two points, as the
// metafile import draws an arc of a device context set to counterclockwise.
TEST(PathOperations, AngleArcSweepsAsThePlatformDrawsIt) {
    const CPointd centre(50, 50);
    CzPath quarter;
    ASSERT_EQ(quarter.fnCreateAngleArc(centre, 50, 0, 90), 1);
    ASSERT_GE(quarter.fnGetNodeNo(), 2);
    EXPECT_PT(quarter.fnGetStartPoint(), 100, 50, 1e-9);
    EXPECT_PT(quarter.fnGetEndPoint(), 50, 0, 1e-9);
    const CRectd box = quarter.fnGetBoundingRect();
    EXPECT_NEAR(box.top, 0, 1e-9);
    EXPECT_NEAR(box.right, 100, 1e-9);
    // The end points alone would also suit the three-quarter arc the other way round. Keeping left
    // and bottom near 50 confines the arc to the upper right quarter, and the length of about 78.5
    // confirms it.
    EXPECT_GT(box.left, 50 - 1e-6);
    EXPECT_LT(box.bottom, 50 + 1e-6);
    EXPECT_NEAR(Length(quarter), 0.5 * kPi * 50, 0.5);

    CzPath arc;
    // The same quarter built from the bounding square and two radial points has to compare equal
    // to the one built from angles, which ties the two ways of construction together.
    ASSERT_EQ(arc.fnCreateArc(CRectd(0, 0, 100, 100), CPointd(100, 50), CPointd(50, 0), 1), 1);
    EXPECT_TRUE(quarter == arc);

    // A negative sweep runs clockwise, below the centre.
    CzPath down;
    ASSERT_EQ(down.fnCreateAngleArc(centre, 50, 0, -90), 1);
    EXPECT_PT(down.fnGetEndPoint(), 50, 100, 1e-9);
    EXPECT_NEAR(down.fnGetBoundingRect().bottom, 100, 1e-9);
    EXPECT_NEAR(Length(down), 0.5 * kPi * 50, 0.5);

    // The end angle and the drawn length are expected separately. 350 - 400 gives an end at -50,
    // but the 400 degrees lose a full turn and draw just 40. A sweep of 720 shrinks to one whole
    // turn and not to nothing.
    struct Case {
        double start, sweep, endDegrees, arcDegrees;
    } cases[] = {
        {350, 30, 20, 30},    // the end angle comes back within one turn
        {350, -400, -50, 40}, // a negative end angle, clockwise
        {0, 720, 0, 360},     // the end on the start: a whole turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.sweep);
        CzPath p;
        ASSERT_EQ(p.fnCreateAngleArc(centre, 50, c.start, c.sweep), 1);
        // The end lies on the radial line of the end angle, on the arc.
        const CPointd end = p.fnGetEndPoint();
        const double e = c.endDegrees * kPi / 180;
        // The y difference is reversed because y grows downwards here. Passing the expected angle
        // through sine, cosine and atan2 brings both sides into the same range, so that -50 and
        // 310 degrees would compare equal.
        EXPECT_NEAR(std::atan2(50 - end.y, end.x - 50), std::atan2(std::sin(e), std::cos(e)), 1e-9);
        EXPECT_NEAR(std::hypot(end.x - 50, end.y - 50), 50, 0.02);
        // The tolerance grows with the sweep because curves only approximate a circle: 0.31 on
        // 26.18 units for 30 degrees, 3.61 on 314.16 for the whole turn.
        EXPECT_NEAR(Length(p), c.arcDegrees * kPi / 180 * 50, 0.01 * c.arcDegrees + 0.01);
    }
}

TEST(PathOperations, ShapesReserveTheirSlots) {
    CzPath p;
    ASSERT_EQ(p.fnCreatePie(CRectd(0, 0, 100, 100), CPointd(100, 0), CPointd(100, 100), 0), 1);
    EXPECT_EQ(p.fnGetNodeNo(), 4);
    EXPECT_EQ(p.nFreeNodeNo, 4);
    // The path is reused, and each shape replaces the nodes of the one before. Slots are counted
    // afresh too: used and free come to 8 for the pie, but to 7 for the chord.
    ASSERT_EQ(p.fnCreateChord(CRectd(0, 0, 100, 100), CPointd(100, 40), CPointd(60, 0), 0), 1);
    EXPECT_EQ(p.fnGetNodeNo(), 6);
    EXPECT_EQ(p.nFreeNodeNo, 1);
    ASSERT_EQ(p.fnCreatePolygonByCenter(CPointd(0, 0), CPointd(0, -10), 4, 0.0), 1);
    EXPECT_EQ(p.fnGetNodeNo(), 4);
    EXPECT_EQ(p.nFreeNodeNo, 5);
    // The second point is the first corner, so its distance of 10 from the centre is the radius,
    // and the other corners fall on (10, 0), (0, 10) and (-10, 0).
    ExpectRectNear(p.fnGetBoundingRect(), -10, -10, 10, 10);
    // A refused shape leaves the path empty.
    EXPECT_EQ(p.fnCreatePolygon(CRectd(0, 0, 10, 10), 2, 0.0), 0);
    EXPECT_EQ(TakeError().nModule, 71004);
    EXPECT_EQ(p.fnGetNodeNo(), 0);
    // The bounds of an empty path are all zeros, not those of the polygon it held before.
    ExpectRect(p.fnGetBoundingRect(), 0, 0, 0, 0);
}

TEST(PathOperations, FromPointsSizesThePath) {
    std::vector<CPointd> pts;
    for (int i = 0; i <= 40; ++i)
        pts.emplace_back(i, 20 * std::sin(i * 0.15));
    CzPaths list;
    ASSERT_EQ(list.fnFromPoints(pts.data(), static_cast<int>(pts.size()), 0.9, 1.0), 1);
    ASSERT_EQ(list.fnGetPathNo(), 1);
    CzPath* p = list.fnGetPath(0);
    // The number of nodes depends on the fit, so just a lower bound is checked. The two ends must
    // match the first and last input points, the last being i = 40 with 40 * 0.15 = 6.
    EXPECT_GE(p->fnGetNodeNo(), 2);
    EXPECT_EQ(p->nFreeNodeNo, 1);
    EXPECT_PT(p->fnGetStartPoint(), 0, 0, 1e-9);
    EXPECT_PT(p->fnGetEndPoint(), 40, 20 * std::sin(6.0), 1e-9);
}

TEST(PathOperations, TransformsStartFromTheSource) {
    CzPath src;
    Fill(src, {Line(10, 0), Line(20, 0)});
    CzPath p;
    Fill(p, {Line(-5, -5)});
    const tagRTXFORM turn{{0, 0}, kPi / 2};
    ASSERT_EQ(p.fnRotate(&turn, &src), 1);
    EXPECT_EQ(src.fnGetNode(0)->dptNode.x, 10);
    ASSERT_EQ(p.fnGetNodeNo(), 2);
    const CRectd r = p.fnGetBoundingRect();
    // The sum of absolute values is 10 + 20 = 30 whichever way a positive angle turns, so this
    // check does not fix the direction of rotation.
    EXPECT_NEAR(std::fabs(r.top) + std::fabs(r.bottom), 30, 1e-9);
    EXPECT_NEAR(r.left, 0, 1e-9);

    tagAEMATRIX3 shift{};
    shift.m[0] = shift.m[4] = shift.m[8] = 1;
    shift.m[6] = 3; // row 2, column 0: x moves by 3
    // The path still holds the rotated points. Bounds from 13 to 23 show that the matrix was
    // applied to the source nodes at 10 and 20 and that the earlier result was dropped.
    ASSERT_EQ(p.fnApplyMatrix(&shift, &src), 1);
    ExpectRect(p.fnGetBoundingRect(), 13, 0, 23, 0);

    CzPaths list, srcList;
    srcList.fnAddPath(NewPath({Line(0, 0), Line(4, 0)}));
    srcList.fnAddPath(NewPath({Line(0, 2), Line(4, 2)}));
    ASSERT_EQ(list.fnApplyMatrix(&shift, &srcList), 1);
    ASSERT_EQ(list.fnGetPathNo(), 2);
    ExpectRect(list.fnGetBoundingRect(), 3, 0, 7, 2);
    // A skew the engine cannot build changes nothing.
    const tagSKXFORM bad{{{0, 0}, {1, 1}, {0, 2}, {3, 5}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    EXPECT_EQ(list.fnSkew(&bad, nullptr), 0);
    TakeError();
    ExpectRect(list.fnGetBoundingRect(), 3, 0, 7, 2);
}

TEST(PathOperations, EnvelopeAndDistortThroughTheObjects) {
    CzPaths src;
    src.fnAddPath(NewPath({Line(0, 0), Line(10, 0), Line(10, 10), Line(0, 10)}, true));
    src.fnAddPath(NewPath({Line(2, 2), Line(8, 8)}));

    // An envelope whose straight edges are the bounds leaves every point
    // where it was.
    CzPath edges[4];
    // The four edges run head to tail round the rectangle, so the third goes from right to left
    // and the fourth back to the origin.
    Fill(edges[0], {Line(0, 0), Line(10, 0)});
    Fill(edges[1], {Line(10, 0), Line(10, 10)});
    Fill(edges[2], {Line(10, 10), Line(0, 10)});
    Fill(edges[3], {Line(0, 10), Line(0, 0)});
    tagZPATH* edgeList[4] = {&edges[0], &edges[1], &edges[2], &edges[3]};
    const tagEXFORM envelope{edgeList, {0, 0, 10, 10}, ENVELOPE_CHORD, 0, nullptr, fncbSetFreeNodeNo};
    CzPaths bent;
    ASSERT_EQ(bent.fnEnvelopeTransform(&envelope, &src), 1);
    ASSERT_EQ(bent.fnGetPathNo(), 2);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < bent.fnGetPath(i)->fnGetNodeNo(); ++k) {
            // Nodes are compared with the source outline and not one by one, so the check holds
            // even if the transform changes their number.
            const CPointd at = bent.fnGetPath(i)->fnGetNode(k)->dptNode;
            tagHITINFO hit;
            ASSERT_EQ(src.fnGetPath(i)->fnHitTestOutline(&hit, at, 1.0, 1e-6), 1) << i << " " << k;
        }

    // A distortion onto the same corners is the identity; the source stays.
    const tagDSXFORM same{
        {0, 0, 10, 10}, {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, 0, nullptr, fncbSetFreeNodeNo};
    // The target corners go row by row, (0, 0), (10, 0), (0, 10), (10, 10), not round the
    // rectangle as the envelope edges do. In another order this would no longer be the identity.
    CzPath one;
    ASSERT_EQ(one.fnDistortTransform(&same, src.fnGetPath(0)), 1);
    ExpectRectNear(one.fnGetBoundingRect(), 0, 0, 10, 10);
    // An orientation without an inverse: refused, the paths unchanged.
    tagAEMATRIX3 zero{};
    const tagDSXFORM flat{{0, 0, 10, 10}, {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, 0, &zero, fncbSetFreeNodeNo};
    CzPaths copy;
    ASSERT_EQ(copy.fnCopyPaths(&src), 1);
    // The corners are the same as before, so the matrix alone causes the refusal. With a null
    // source the list is worked on in place, and comparing it with src shows that no path was left
    // half changed.
    EXPECT_EQ(copy.fnDistortTransform(&flat, nullptr), 0);
    TakeError();
    EXPECT_TRUE(copy == src);
}

TEST(PathOperations, ListLoopsAndReversal) {
    CzPaths list;
    list.fnAddPath(NewPath({Line(0, 0), Line(1, 0)}));
    list.fnAddPath(NewPath({Line(0, 1), Line(1, 1)}));
    list.fnAddPath(NewPath({Line(0, 2), Line(1, 2)}));
    CzPath* first = list.fnGetPath(0);
    CzPath* last = list.fnGetPath(2);
    // Both the order of the paths and the direction of each are reversed. The path objects
    // themselves change places, so pointers taken earlier stay usable but now belong to other
    // indices.
    ASSERT_EQ(list.fnReversePaths(), 1);
    EXPECT_EQ(list.fnGetPath(0), last);
    EXPECT_EQ(list.fnGetPath(2), first);
    EXPECT_EQ(list.fnGetPath(0)->fnGetStartPoint(), CPointd(1, 2));

    list.fnSelectAllNodes();
    ASSERT_EQ(list.fnAdjustSelNodes(CPointd(0, 10)), 1);
    ExpectRect(list.fnGetBoundingRect(), 0, 10, 1, 12);
    // The first path that refuses ends the loop: symmetric needs controls.
    EXPECT_EQ(list.fnChangeSelNodeType(NODE_SYMMETRIC), 0);
    TakeError();
    ASSERT_EQ(list.fnChangeSelSegmentType(SEGMENT_CURVE), 1);
    // Looking at path 1 shows that the loop went on past the first path. The segment change also
    // switches on the controls that the symmetric type was missing.
    EXPECT_TRUE(list.fnGetPath(1)->fnGetNode(1)->bCtlPrev);

    tagHITINFO hit{HIT_SEGMENT, {0.5, 11}, 0.5, 1, 0, 1};
    ASSERT_EQ(list.fnAddNode(hit), 1);
    EXPECT_EQ(list.fnGetPath(1)->fnGetNodeNo(), 3);
    // The list has paths 0 to 2, so 3 is the first index out of range. It raises the memory
    // exception instead of returning 0.
    hit.nPath = 3;
    EXPECT_TRUE(RaisesMemory([&] { list.fnAddNode(hit); }));
}

TEST(PathOperations, MasksAndOutlinesOfPaths) {
    std::vector<BYTE> bits(12 * 12, 0);
    tagOUTLINEMEM mem{bits.data(), RECT{0, 0, 12, 12}, 1.0, {0, 0}};
    CzPaths list;
    list.fnAddPath(NewPath({Line(2, 2), Line(9, 2), Line(9, 9), Line(2, 9)}, true));
    ASSERT_EQ(list.fnGetMask(&mem, 0), 1);
    // The mask has one byte per pixel in rows of 12, so the pixel at (x, y) is bits[y * 12 + x].
    // This one lies inside the square.
    EXPECT_EQ(bits[5 * 12 + 5], 255);
    EXPECT_EQ(bits[0], 0);
    const std::vector<BYTE> filled = bits;
    CzPath* p = list.fnGetPath(0);
    ASSERT_EQ(p->fnGetOutlineCount(&mem, 1, 0), 1);
    ASSERT_EQ(p->fnGetOutlineCount2(&mem, 0, 2, 0, 0), 1);
    ASSERT_EQ(p->fnGetOutlineCount2(&mem, 2, 0, 0, 0), 1);
    // The count calls get the same buffer as the drawing calls but must not write to it.
    EXPECT_EQ(bits, filled);
    ASSERT_EQ(list.fnGetOutlineImage(&mem, 7, 1), 1);
    EXPECT_EQ(bits[2 * 12 + 5], 7);
    ASSERT_EQ(p->fnGetOutlineImage2(&mem, 1, 2, 9, 1), 1);
    EXPECT_EQ(bits[5 * 12 + 9], 9);
    // The second call drew the stretch between nodes 1 and 2, the right edge. The top edge,
    // between nodes 0 and 1, keeps the 7 from the full outline.
    EXPECT_EQ(bits[2 * 12 + 5], 7);
}

// A square contour of the platform's native outline: four line points, the
// last on the start.
std::vector<BYTE> SquareOutline() {
    // A 16-byte contour header, a 4-byte record header and four points of 8 bytes: 52 bytes in
    // all, which the header repeats as its length. The start point in header bytes 8 to 15 is left
    // zero and so is (0, 0).
    std::vector<BYTE> b(16 + 4 + 4 * 8);
    const DWORD cb = static_cast<DWORD>(b.size());
    const DWORD type = TT_POLYGON_TYPE;
    std::memcpy(b.data(), &cb, 4);
    std::memcpy(b.data() + 4, &type, 4);
    const WORD record[2] = {TT_PRIM_LINE, 4};
    std::memcpy(b.data() + 16, record, 4);
    const short pts[4][2] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        // FIXED holds the fraction before the whole part, so {0, 10} means 10.0.
        const FIXED x{0, pts[i][0]}, y{0, pts[i][1]};
        std::memcpy(b.data() + 20 + 8 * i, &x, 4);
        std::memcpy(b.data() + 24 + 8 * i, &y, 4);
    }
    return b;
}

TEST(PathOperations, GlyphsReplaceTheList) {
    const std::vector<BYTE> square = SquareOutline();
    CzPaths list;
    list.fnAddPath(NewPath({Line(0, 0), Line(1, 1), Line(2, 2)}));
    list.fnAddPath(NewPath({Line(0, 0)}));
    list.fnSelectAllNodes();
    ASSERT_EQ(
        list.fnGlyphToPaths(CPointd(100, 200), nullptr, square.data(), static_cast<DWORD>(square.size())), 1);
    ASSERT_EQ(list.fnGetPathNo(), 1);
    CzPath* p = list.fnGetPath(0);
    // The start and four line points make five, but the last falls on the start and is merged,
    // which leaves four nodes.
    EXPECT_EQ(p->fnGetNodeNo(), 4);
    EXPECT_EQ(p->fnGetSelNodeNo(), 0);
    EXPECT_EQ(static_cast<PathProbe*>(p)->fnVerifySelNodeNo(), 1);
    // Glyph coordinates grow upwards and path coordinates downwards, so the glyph's height of 10
    // runs from 200 up to 190.
    ExpectRect(list.fnGetBoundingRect(), 100, 190, 110, 200);

    OUTLINETEXTMETRICA otm{};
    otm.otmEMSquare = 10;
    otm.otmsUnderscorePosition = -1;
    otm.otmsUnderscoreSize = 1;
    GLYPHMETRICS gm{};
    gm.gmCellIncX = 12;
    const tagGLYPHINFO info{&otm, &gm, 20.0, GLYPH_UNDERLINE, 0, 0};
    ASSERT_EQ(list.fnGlyphToPathsEx(CPointd(0, 0), square.data(), static_cast<DWORD>(square.size()), &info),
              1);
    ASSERT_EQ(list.fnGetPathNo(), 2);
    EXPECT_EQ(list.fnGetPath(1)->fnGetLayer(), 1);
    ExpectRect(list.fnGetPath(0)->fnGetBoundingRect(), 0, -20, 20, 0); // twice the em square
    // The scale is 20 / 10 = 2. The advance of 12 gives a bar 24 wide, the position of -1 puts its
    // top 2 below the baseline, and the size of 1 makes it 2 thick.
    ExpectRect(list.fnGetPath(1)->fnGetBoundingRect(), 0, 2, 24, 4);
    // A space: the bar alone.
    ASSERT_EQ(list.fnGlyphToPathsEx(CPointd(0, 0), nullptr, 0, &info), 1);
    EXPECT_EQ(list.fnGetPathNo(), 1);
    // A damaged outline is refused by the engine.
    std::vector<BYTE> damaged = square;
    // The length 52 fits in the lowest byte, so clearing that byte makes the contour claim a
    // length of 0.
    damaged[0] = 0;
    EXPECT_EQ(list.fnGlyphToPaths(CPointd(0, 0), nullptr, damaged.data(), static_cast<DWORD>(damaged.size())),
              0);
    EXPECT_EQ(TakeError().nModule, 71002);
}

} // namespace
