// Hit tests of handles and outlines at a zoom, on paths and path lists.

#include <cmath>

#include <gtest/gtest.h>

#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;

namespace {

// A record that no test writes: every field set to a marker value.
tagHITINFO Untouched() {
    tagHITINFO h;
    h.nHitType = 77;
    h.dptHit = {-7, -7};
    h.dT = -7;
    h.nPath = h.nNode = h.nNextNode = 77;
    return h;
}

void ExpectUntouched(const tagHITINFO& h) {
    EXPECT_EQ(h.nHitType, 77);
    EXPECT_EQ(h.nPath, 77);
    EXPECT_EQ(h.nNode, 77);
}

TEST(PathHitTest, HandleSizesScaleWithTheZoom) {
    // Handle of 5 view pixels: the side in document units at each zoom.
    const struct {
        double zoom, side;
    } cases[] = {{2, 2.5}, {-4, 20}, {0.5, 5}, {1, 5}, {-1, 5}, {0, 5}, {8, 0.625}};
    for (const auto& c : cases) {
        const tagDPOINT ctl{200, 100};
        CzPath p;
        Fill(p, {Curve(100, 100, nullptr, &ctl)});
        p.fnEnableHitDetail(5, 5);
        p.pNode[0].nHitDetail |= HD_CTLNEXT;
        const double h = c.side / 2;
        // The box edges hit, just beyond them nothing does.
        for (const CPointd& at : {CPointd(100 + h, 100 - h), CPointd(100 - h, 100 + h)})
            EXPECT_TRUE(p.fnHitTestNode(nullptr, at, c.zoom)) << c.zoom;
        EXPECT_FALSE(p.fnHitTestNode(nullptr, CPointd(100 + h + 1e-9, 100), c.zoom)) << c.zoom;
        EXPECT_FALSE(p.fnHitTestNode(nullptr, CPointd(100, 100 - h - 1e-9), c.zoom)) << c.zoom;
        EXPECT_TRUE(p.fnHitTestCtl(nullptr, CPointd(200 - h, 100 + h), c.zoom)) << c.zoom;
        EXPECT_FALSE(p.fnHitTestCtl(nullptr, CPointd(200 - h - 1e-9, 100), c.zoom)) << c.zoom;
    }
}

TEST(PathHitTest, NodeHitsReportTheHighestIndexAndFillTheRecord) {
    CzPath p;
    Fill(p, {Line(0, 0), Line(50, 50), Line(50, 50), Line(90, 0)});
    tagHITINFO hit = Untouched();
    EXPECT_EQ(p.fnHitTestNode(&hit, CPointd(51, 49), 1), 0); // no handle size yet
    ExpectUntouched(hit);

    p.fnEnableHitDetail(4, 0);
    ASSERT_EQ(p.fnHitTestNode(&hit, CPointd(51, 49), 1), 1);
    EXPECT_EQ(hit.nHitType, HIT_NODE);
    EXPECT_EQ(hit.nNode, 2);
    EXPECT_EQ(hit.nNextNode, 2);
    EXPECT_EQ(hit.nPath, 0);
    EXPECT_EQ(hit.dT, 0.0);
    EXPECT_EQ(hit.dptHit.x, 50.0);
    EXPECT_EQ(hit.dptHit.y, 50.0);

    hit = Untouched();
    EXPECT_EQ(p.fnHitTestNode(&hit, CPointd(70, 25), 1), 0);
    ExpectUntouched(hit);
    // The control size is 0: no control point is ever hit.
    EXPECT_EQ(p.fnHitTestCtl(&hit, CPointd(50, 50), 1), 0);
    p.fnDisableHitDetail();
    EXPECT_EQ(p.fnHitTestNode(&hit, CPointd(50, 50), 1), 0);
}

TEST(PathHitTest, ControlPointsNeedTheirHitDetailBit) {
    const tagDPOINT prev{0, 10}, next{20, 10};
    CzPath p;
    Fill(p, {Curve(10, 0, &prev, &next)});
    p.fnEnableHitDetail(4, 4);
    // Enabling shows node handles only; control handles stay hidden.
    EXPECT_EQ(p.pNode[0].nHitDetail, HD_NODE | 8);
    tagHITINFO hit = Untouched();
    EXPECT_EQ(p.fnHitTestCtl(&hit, CPointd(20, 10), 1), 0);
    ExpectUntouched(hit);

    static_cast<CzNode&>(p.pNode[0]).fnSetHitDetail(HD_CTLPREV | HD_CTLNEXT);
    ASSERT_EQ(p.fnHitTestCtl(&hit, CPointd(20.5, 9), 1), 1);
    EXPECT_EQ(hit.nHitType, HIT_CTLNEXT);
    EXPECT_EQ(hit.dptHit.x, 20.0);
    EXPECT_EQ(hit.nNode, 0);
    ASSERT_EQ(p.fnHitTestCtl(&hit, CPointd(1, 11), 1), 1);
    EXPECT_EQ(hit.nHitType, HIT_CTLPREV);
    EXPECT_EQ(hit.dptHit.x, 0.0);

    // Both control points under the point: the next one is reported.
    p.pNode[0].dptCtlPrev = next;
    ASSERT_EQ(p.fnHitTestCtl(&hit, CPointd(20, 10), 1), 1);
    EXPECT_EQ(hit.nHitType, HIT_CTLNEXT);

    // Enabling again hides the handle of a control point that went inactive.
    p.pNode[0].bCtlNext = 0;
    p.pNode[0].dptCtlNext = p.pNode[0].dptNode;
    p.fnEnableHitDetail(4, 4);
    EXPECT_EQ(p.pNode[0].nHitDetail, HD_NODE | 8 | HD_CTLPREV);
}

TEST(PathHitTest, ControlPointsComeBeforeNodesAndNodesBeforeTheOutline) {
    const tagDPOINT next{3, 0};
    CzPath p;
    Fill(p, {Curve(0, 0, nullptr, &next), Line(40, 0)});
    p.fnEnableHitDetail(10, 10);
    static_cast<CzNode&>(p.pNode[0]).fnSetHitDetail(HD_CTLNEXT);
    tagHITINFO hit;
    ASSERT_EQ(p.fnHitTest(&hit, CPointd(2, 0), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_CTLNEXT);
    ASSERT_EQ(p.fnHitTest(&hit, CPointd(-4, 0), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_NODE);
    ASSERT_EQ(p.fnHitTest(&hit, CPointd(20, 2), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_SEGMENT);
    EXPECT_EQ(hit.nNode, 0);
    EXPECT_EQ(hit.nNextNode, 1);
    EXPECT_EQ(p.fnHitTest(&hit, CPointd(20, 4), 1, 2.5), 0);

    // The outline tolerance is view pixels too: 2.5 at zoom -2 is 5 units.
    EXPECT_EQ(p.fnHitTestOutline(&hit, CPointd(20, 4), -2, 2.5), 1);
    EXPECT_EQ(p.fnHitTestOutline(&hit, CPointd(20, 4), 2, 2.5), 0);
    EXPECT_EQ(p.fnHitTestOutline(&hit, CPointd(20, 1), 2, 2.5), 1);
}

TEST(PathHitTest, ListsSearchFromTheLastPathAndReportItsIndex) {
    CzPaths list;
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(0, 0), Line(10, 0)})));
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(100, 0), Line(110, 0)})));
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(10, 0), Line(10, 30)})));
    list.fnEnableHitDetail(4, 4);

    tagHITINFO hit;
    ASSERT_EQ(list.fnHitTestNode(&hit, CPointd(10, 1), 1), 1);
    EXPECT_EQ(hit.nPath, 2); // the node it shares with path 0 is found on path 2 first
    EXPECT_EQ(hit.nNode, 0);
    ASSERT_EQ(list.fnHitTestNode(&hit, CPointd(109, 0), 1), 1);
    EXPECT_EQ(hit.nPath, 1);
    EXPECT_EQ(hit.nNode, 1);

    // A control point of the first path wins over a node of the last.
    const tagDPOINT next{10, 30};
    list.fnGetPath(0)->pNode[0] = Curve(0, 0, nullptr, &next);
    static_cast<CzNode&>(list.fnGetPath(0)->pNode[0]).fnSetHitDetail(HD_CTLNEXT);
    ASSERT_EQ(list.fnHitTest(&hit, CPointd(10, 30), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_CTLNEXT);
    EXPECT_EQ(hit.nPath, 0);

    // Outlines over the whole list, through the engine.
    ASSERT_EQ(list.fnHitTest(&hit, CPointd(105, 2), 1, 2.5), 1);
    EXPECT_EQ(hit.nHitType, HIT_SEGMENT);
    EXPECT_EQ(hit.nPath, 1);
    EXPECT_EQ(list.fnHitTestOutline(&hit, CPointd(105, 4), 1, 2.5), 0);
    EXPECT_EQ(list.fnHitTestOutline(&hit, CPointd(105, 4), -2, 2.5), 1);

    list.fnDisableHitDetail();
    EXPECT_EQ(list.fnHitTestNode(&hit, CPointd(10, 1), 1), 0);
    EXPECT_EQ(list.fnHitTestCtl(&hit, CPointd(10, 30), 1), 0);
}

} // namespace
