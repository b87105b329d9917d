// Moving, aligning and resizing paths and path lists.

#include <cmath>

#include <gtest/gtest.h>

#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;

namespace {

void ExpectPoint(const tagDPOINT& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(PathMove, MoveShiftsNodesAndTheCachedRectangleWithoutRecomputing) {
    PathProbe p;
    const tagDPOINT c{4, 1};
    Fill(p, {Line(0, 0), Curve(10, 5, &c, nullptr)});
    p.fnGetBoundingRect();
    // A deliberately wrong cache shows the rectangle is shifted, not redone.
    p.m_rcBound = CRectd(1, 2, 3, 4);

    p.fnMove(CPointd(5e-7, -1e-6)); // within the tolerance: nothing moves
    ExpectRect(p.m_rcBound, 1, 2, 3, 4);
    ExpectPoint(p.pNode[1].dptNode, 10, 5);

    p.fnMove(CPointd(2, -3));
    EXPECT_EQ(p.m_bRecalcBound, 0);
    ExpectRect(p.m_rcBound, 3, -1, 5, 1);
    ExpectPoint(p.pNode[0].dptNode, 2, -3);
    ExpectPoint(p.pNode[1].dptNode, 12, 2);
    ExpectPoint(p.pNode[1].dptCtlPrev, 6, -2);
    ExpectPoint(p.pNode[1].dptCtlNext, 12, 2);
}

TEST(PathMove, MoveToAlignsTheChosenPointOfTheRectangle) {
    // Bounds (10, 20) - (30, 60); target (0, 0).
    const struct {
        int ax, ay;
        double dx, dy;
    } cases[] = {
        {ALIGN_MIN, ALIGN_MIN, -10, -20},
        {ALIGN_CENTER, ALIGN_CENTER, -20, -40},
        {ALIGN_MAX, ALIGN_MAX, -30, -60},
        {ALIGN_MIN, ALIGN_MAX, -10, -60},
        {-1, 3, 0, 0}, // outside the schemes: no move on that axis
        {ALIGN_CENTER, 7, -20, 0},
    };
    for (const auto& c : cases) {
        CzPath p;
        Fill(p, {Line(10, 20), Line(30, 60)});
        const CPointd d = p.fnMoveTo(CPointd(0, 0), AlignScheme(c.ax), AlignScheme(c.ay), nullptr);
        ExpectPoint(d, c.dx, c.dy);
        ExpectPoint(p.pNode[0].dptNode, 10 + c.dx, 20 + c.dy);
    }

    // A given rectangle replaces the bounds.
    CzPath p;
    Fill(p, {Line(10, 20), Line(30, 60)});
    CRectd frame(0, 0, 100, 50);
    ExpectPoint(p.fnMoveTo(CPointd(10, 10), ALIGN_MAX, ALIGN_CENTER, &frame), -90, -15);

    // Bounds that are a single point: the centre is the point itself.
    CzPath dot;
    Fill(dot, {Line(7, 9)});
    dot.fnMoveTo(CPointd(-1, 2), ALIGN_CENTER, ALIGN_CENTER, nullptr);
    ExpectPoint(dot.pNode[0].dptNode, -1, 2);
}

TEST(PathMove, ListsMoveEveryPathByTheOffsetOfTheListBounds) {
    CzPaths list;
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(0, 0), Line(10, 10)})));
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(20, 5), Line(30, 40)})));
    const CPointd d = list.fnMoveTo(CPointd(100, 100), ALIGN_CENTER, ALIGN_MIN, nullptr);
    ExpectPoint(d, 85, 100);
    ExpectPoint(list.fnGetPath(0)->pNode[0].dptNode, 85, 100);
    ExpectPoint(list.fnGetPath(1)->pNode[1].dptNode, 115, 140);
    ExpectRect(list.fnGetBoundingRect(), 85, 100, 115, 140);

    list.fnMove(CPointd(-85, -100));
    ExpectRect(list.fnGetBoundingRect(), 0, 0, 30, 40);
}

TEST(PathMove, ResizeFromASourceLeavesTheSourceAlone) {
    CzPath src;
    Fill(src, {Line(0, 0), Line(10, 10), Line(10, 0)}, true);

    // Rectangle onto rectangle.
    CzPath a;
    const tagRSXFORM rs{{0, 0, 10, 10}, {10, 20, 30, 60}};
    ASSERT_EQ(a.fnResize(&rs, &src), 1);
    ExpectPoint(a.pNode[1].dptNode, 30, 60);
    ExpectRect(a.fnGetBoundingRect(), 10, 20, 30, 60);
    ExpectPoint(src.pNode[1].dptNode, 10, 10);
    EXPECT_EQ(a.bClosed, 1);

    // Factors about an anchor, in place.
    ASSERT_EQ(a.fnResize(CSized(0.5, 2), CPointd(10, 20), nullptr), 1);
    ExpectPoint(a.pNode[1].dptNode, 20, 100);
    ExpectRect(a.fnGetBoundingRect(), 10, 20, 20, 100);

    // Along a frame turned a quarter round: its first edge runs down the
    // y axis, so the first factor stretches y.
    CPointd frame[4] = {CPointd(0, 0), CPointd(0, 10), CPointd(-10, 10), CPointd(-10, 0)};
    CzPath b;
    ASSERT_EQ(b.fnResize(frame, CSized(3, 1), CPointd(0, 0), &src), 1);
    ExpectPoint(b.pNode[1].dptNode, 10, 30);
    ExpectPoint(b.pNode[2].dptNode, 10, 0);

    // The engine's refusal comes back as it is.
    c32ResetDLLErrInfo();
    EXPECT_EQ(b.fnResize(static_cast<const tagRSXFORM*>(nullptr), nullptr), 0);
    EXPECT_NE(TakeError().nCode, 0);
}

TEST(PathMove, ListResizeCopiesTheSourceListAndMarksEveryCacheStale) {
    CzPaths src, dst;
    ASSERT_TRUE(src.fnAddPath(NewPath({Line(0, 0), Line(10, 10)})));
    ASSERT_TRUE(src.fnAddPath(NewPath({Line(20, 0), Line(30, 10)})));
    ASSERT_EQ(dst.fnResize(CSized(2, 2), CPointd(0, 0), &src), 1);
    ASSERT_EQ(dst.fnGetPathNo(), 2);
    ExpectRect(dst.fnGetPath(1)->fnGetBoundingRect(), 40, 0, 60, 20);
    ExpectRect(src.fnGetBoundingRect(), 0, 0, 30, 10);

    const tagRSXFORM rs{{0, 0, 60, 20}, {0, 0, 6, 2}};
    ASSERT_EQ(dst.fnResize(&rs, nullptr), 1);
    ExpectRect(dst.fnGetBoundingRect(), 0, 0, 6, 2);

    CPointd frame[4] = {CPointd(0, 0), CPointd(1, 0), CPointd(1, 1), CPointd(0, 1)};
    ASSERT_EQ(dst.fnResize(frame, CSized(1, 5), CPointd(0, 0), nullptr), 1);
    ExpectRect(dst.fnGetBoundingRect(), 0, 0, 6, 10);
}

} // namespace
