// Paths: capacity, node insertion and deletion, copying, equality,
// selection, neighbours and the bounding-rectangle cache.

#include <climits>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;

namespace {

// A path of `used` nodes (x = 0, 1, 2, ...) and `spare` free slots.
void Shape(CzPath& path, int used, int spare) {
    // Starting from nothing lets a test reshape a path that already holds nodes. A failed ASSERT
    // here returns from this helper alone; the calling test carries on.
    path.fnDeleteAllNodes();
    for (int i = 0; i < used; ++i)
        ASSERT_TRUE(path.fnAppendNode(Line(i, 10 * i)));
    // Appending may leave spare slots of its own, so the exact number is set last.
    ASSERT_TRUE(path.fnSetFreeNodeNo(spare));
}

TEST(CzPath, NewPathIsEmptyOpenAndHasNoArray) {
    PathProbe p;
    EXPECT_EQ(p.pNode, nullptr);
    EXPECT_EQ(p.nNodeNo, 0);
    EXPECT_EQ(p.nFreeNodeNo, 0);
    EXPECT_EQ(p.bClosed, 0);
    EXPECT_EQ(p.bLayer, 0);
    EXPECT_EQ(p.m_bRecalcBound, 0);
    EXPECT_EQ(p.m_nSelNodeNo, 0);
    ExpectRect(p.fnGetBoundingRect(), 0, 0, 0, 0);
    // The engine sees the path through its record.
    tagZPATH* record = p;
    // The conversion must yield the path's own address, not a copy, so what the engine changes
    // through the record is changed in the path.
    EXPECT_EQ(static_cast<void*>(record), static_cast<void*>(&p));
}

TEST(CzPath, SetFreeNodeNoMakesTheSpareCountExact) {
    // The array size asked for is used + n. For five nodes, -5 gives 0 and empties the path, -2
    // gives 3, which is less than the 5 in use, and INT_MAX gives a sum beyond the range of int.
    struct Case {
        int used, spare, n;
        int result, nodesAfter, spareAfter;
        bool array;
        int code; // error recorded, 0 none
    } cases[] = {
        {5, 3, 0, 1, 5, 0, true, 0},          // shrinks to exactly the used nodes
        {0, 3, 0, 1, 0, 0, false, 0},         // nothing left: the array goes
        {5, 0, 3, 1, 5, 3, true, 0},          // grows
        {5, 3, 3, 1, 5, 3, true, 0},          // already so
        {5, 3, -5, 1, 0, 0, false, 0},        // no slot at all: emptied
        {5, 3, -2, 0, 5, 3, true, 3200},      // would cut used nodes off: refused
        {5, 3, INT_MAX, 0, 5, 3, true, 1001}, // more nodes than a count holds
    };
    for (const Case& c : cases) {
        CzPath p;
        Shape(p, c.used, c.spare);
        // Shape has already made calls on the path; clearing here ties the recorded code, or its
        // absence, to the one call under test.
        c32ResetDLLErrInfo();
        // Compared after a refusal, where the array must stay in place. A successful call may move
        // it, so the pointer says nothing there.
        const tagZNODE* before = p.pNode;
        EXPECT_EQ(p.fnSetFreeNodeNo(c.n), c.result) << c.used << "/" << c.spare << " -> " << c.n;
        EXPECT_EQ(p.nNodeNo, c.nodesAfter);
        EXPECT_EQ(p.nFreeNodeNo, c.spareAfter);
        EXPECT_EQ(p.pNode != nullptr, c.array);
        if (!c.result) {
            EXPECT_EQ(p.pNode, before);
        }
        const Recorded r = TakeError();
        EXPECT_EQ(r.nCode, c.code);
        if (c.code) {
            EXPECT_EQ(r.nModule, 19313);
        }
        // The x values show that the surviving nodes kept their order when the array was resized.
        for (int i = 0; i < p.nNodeNo; ++i)
            EXPECT_EQ(p.pNode[i].dptNode.x, i);
        // The spare slots hold default nodes.
        for (int i = p.nNodeNo; i < p.nNodeNo + p.nFreeNodeNo; ++i)
            EXPECT_TRUE(static_cast<const CzNode&>(p.pNode[i]) == CzNode());
    }
}

TEST(CzPath, EnoughFreeNodesOnlyGrowsAndTheEngineCallbackUsesIt) {
    CzPath p;
    Shape(p, 2, 6);
    // Six spares already cover the four asked for, so the count stays at 6, where fnSetFreeNodeNo
    // would have cut it to 4.
    EXPECT_EQ(p.fnSetEnoughFreeNodeNo(4), 1);
    EXPECT_EQ(p.nFreeNodeNo, 6);
    tagZPATH* record = p;
    // Nine exceeds the six spares present, so this call does grow the array.
    EXPECT_EQ(fncbSetFreeNodeNo(record, 9), 1);
    EXPECT_EQ(p.nFreeNodeNo, 9);
    EXPECT_EQ(p.nNodeNo, 2);
    EXPECT_EQ(fncbSetFreeNodeNo(nullptr, 9), 0);
}

TEST(CzPath, InsertGrowsByFourSparesAndRefusesABadIndexUnchanged) {
    PathProbe p;
    // No spare slots, so a successful insertion has to enlarge the array.
    Shape(p, 3, 0);
    tagZNODE* before = p.pNode;
    // With three nodes the end position is 3, so 4 is the first index too large. A refusal must
    // come before the array grows, as the checks below show.
    EXPECT_TRUE(RaisesMemory([&] { p.fnInsertNode(4, Line(9, 9)); }));
    EXPECT_TRUE(RaisesMemory([&] { p.fnInsertNode(-1, Line(9, 9)); }));
    EXPECT_EQ(p.pNode, before);
    EXPECT_EQ(p.nFreeNodeNo, 0);
    EXPECT_EQ(p.nNodeNo, 3);

    // Computing the bounds clears the stale flag, so the 1 expected below can come only from the
    // insertion.
    p.fnGetBoundingRect();
    CzNode selected = Line(0.5, 5);
    // An inserted node brings its selection along, and the path's count has to rise with it.
    selected.bSelected = 1;
    ASSERT_EQ(p.fnInsertNode(1, selected), 1);
    EXPECT_EQ(p.nNodeNo, 4);
    EXPECT_EQ(p.nFreeNodeNo, 3); // four added, one used
    EXPECT_EQ(p.m_nSelNodeNo, 1);
    EXPECT_EQ(p.m_bRecalcBound, 1);
    const double xs[] = {0, 0.5, 1, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.fnGetNode(i)->dptNode.x, xs[i]);
    EXPECT_TRUE(p.fnVerifySelNodeNo());
}

TEST(CzPath, AppendingOneOfItsOwnNodesWhileTheArrayGrows) {
    CzPath p;
    Shape(p, 4, 0);
    // The argument refers to a node inside the array that must be enlarged. Its value has to be
    // preserved before the old array is released, or the reference would dangle; node 2 is (2,
    // 20), and so must node 4 be.
    ASSERT_EQ(p.fnAppendNode(*p.fnGetNode(2)), 1);
    EXPECT_EQ(p.fnGetNode(4)->dptNode.x, 2.0);
    EXPECT_EQ(p.fnGetNode(4)->dptNode.y, 20.0);
}

TEST(CzPath, DeleteNodeKeepsTheSlotAndTheSelectionCount) {
    PathProbe p;
    Shape(p, 4, 0);
    p.fnSelectNode(1, 0);
    p.fnSelectNode(3, 0);
    // Of the two selected nodes one goes, leaving a count of 1. The other moves from index 3 to 2
    // and must stay selected there.
    p.fnDeleteNode(1);
    EXPECT_EQ(p.nNodeNo, 3);
    EXPECT_EQ(p.nFreeNodeNo, 1);
    EXPECT_EQ(p.fnGetSelNodeNo(), 1);
    EXPECT_EQ(p.fnGetNode(1)->dptNode.x, 2.0);
    EXPECT_TRUE(p.fnIsNodeSelected(2));
    EXPECT_TRUE(p.fnVerifySelNodeNo());
    // Slot 3 still exists as a spare, but the limit is the number of nodes, not the size of the
    // array.
    EXPECT_TRUE(RaisesMemory([&] { p.fnDeleteNode(3); }));
    EXPECT_TRUE(RaisesMemory([&] { p.fnGetNode(3); }));
    EXPECT_TRUE(RaisesMemory([&] { CzPath().fnGetNode(0); }));
}

TEST(CzPath, ReclaimKeepsTheArrayAndDeleteFreesIt) {
    PathProbe p;
    Shape(p, 3, 1);
    // Flags, selection and hit detail are set first, because on a fresh path the checks for zero
    // below would pass without any reset.
    p.bClosed = 1;
    p.bLayer = 1;
    p.fnSelectAllNodes();
    p.fnEnableHitDetail(5, 3);
    tagZNODE* array = p.pNode;
    p.fnReclaimAllNodes();
    EXPECT_EQ(p.pNode, array);
    EXPECT_EQ(p.nNodeNo, 0);
    // Three used slots and one spare become four spares.
    EXPECT_EQ(p.nFreeNodeNo, 4);
    EXPECT_EQ(p.bClosed, 0);
    EXPECT_EQ(p.bLayer, 0);
    EXPECT_EQ(p.m_nSelNodeNo, 0);
    EXPECT_EQ(p.m_nNodeHitSize, 0);
    EXPECT_EQ(p.m_nCtlHitSize, 0);
    // This slot held a selected node; the flag must not linger in a spare slot.
    EXPECT_EQ(p.pNode[0].bSelected, 0);

    Shape(p, 2, 0);
    // Both flags are set again because the reclaim cleared them.
    p.bClosed = 1;
    p.bLayer = 1;
    p.fnDeleteAllNodes();
    EXPECT_EQ(p.pNode, nullptr);
    EXPECT_EQ(p.nNodeNo + p.nFreeNodeNo, 0);
    EXPECT_EQ(p.bClosed, 0);
    EXPECT_EQ(p.bLayer, 1); // the layer flag outlives the nodes
}

TEST(CzPath, CopyReusesALargeEnoughArrayAndOwnsItsOwn) {
    CzPath src;
    Shape(src, 3, 0);
    src.bClosed = 1;
    src.bLayer = 1;
    src.fnSelectNode(2, 0);

    // The source has three nodes. A capacity of 1 + 1 = 2 is too small, so a new array with no
    // spares is expected; 2 + 4 = 6 is enough, so the array stays and 6 - 3 = 3 slots remain
    // spare.
    struct Case {
        int used, spare;
        bool reuse;
        int spareAfter;
    } cases[] = {{1, 1, false, 0}, {2, 4, true, 3}, {0, 0, false, 0}};
    for (const Case& c : cases) {
        PathProbe dst;
        Shape(dst, c.used, c.spare);
        dst.fnEnableHitDetail(5, 5);
        tagZNODE* before = dst.pNode;
        ASSERT_EQ(dst.fnCopyPath(&src), 1);
        EXPECT_EQ(dst.pNode == before, c.reuse) << c.used << "/" << c.spare;
        EXPECT_NE(dst.pNode, src.pNode);
        EXPECT_EQ(dst.nNodeNo, 3);
        EXPECT_EQ(dst.nFreeNodeNo, c.spareAfter);
        EXPECT_EQ(dst.bClosed, 1);
        EXPECT_EQ(dst.bLayer, 1);
        EXPECT_EQ(dst.fnGetSelNodeNo(), 1);
        EXPECT_TRUE(dst.fnIsNodeSelected(2));
        EXPECT_EQ(dst.m_nNodeHitSize, 0);
        // The copy marks its bounds stale, so they are worked out again from the new nodes when
        // next asked for.
        EXPECT_EQ(dst.m_bRecalcBound, 1);
        EXPECT_TRUE(dst == src);
    }

    // An empty source frees the array; the flags still come across.
    CzPath empty;
    empty.bClosed = 1;
    CzPath dst;
    Shape(dst, 3, 2);
    ASSERT_EQ(dst.fnCopyPath(&empty), 1);
    EXPECT_EQ(dst.pNode, nullptr);
    EXPECT_EQ(dst.nFreeNodeNo, 0);
    EXPECT_EQ(dst.bClosed, 1);

    // Copy construction and assignment copy deeply.
    CzPath a(src), b;
    b = src;
    EXPECT_NE(a.pNode, src.pNode);
    EXPECT_NE(b.pNode, src.pNode);
    EXPECT_TRUE(a == src && b == src);
    // Self-assignment: freeing the target's array before reading the source would destroy the very
    // nodes to be copied.
    const CzPath& same = b;
    b = same;
    EXPECT_TRUE(b == src);
}

TEST(CzPath, EqualityWithinTheTolerance) {
    const tagDPOINT c{5, -5};
    CzPath a, b;
    Fill(a, {Line(0, 0), Curve(10, 0, &c, nullptr), Line(10, 10)}, true);
    Fill(b, {Line(0, 0), Curve(10, 0, &c, nullptr), Line(10, 10)}, true);
    b.bLayer = 1;         // not compared
    b.fnSelectNode(0, 0); // not compared
    EXPECT_TRUE(a == b);
    b.pNode[2].dptNode.x += 5e-7;
    EXPECT_TRUE(a == b);
    // The offsets add up: 5e-7 + 1.5e-6 = 2e-6, now outside the tolerance.
    b.pNode[2].dptNode.x += 1.5e-6;
    EXPECT_FALSE(a == b);
    // Puts the coordinate back, so the closed flag is the only compared difference; it is restored
    // in turn before the node count is tested.
    b.pNode[2].dptNode.x = 10;
    b.bClosed = 0;
    EXPECT_FALSE(a == b);
    b.bClosed = 1;
    ASSERT_TRUE(b.fnAppendNode(Line(0, 10)));
    EXPECT_TRUE(a != b);
}

TEST(CzPath, SelectionKeepsItsCount) {
    PathProbe p;
    Shape(p, 5, 0);
    // Every node starts with all its handle bits set, so a deselection that resets them to 9 can
    // be told from one that does nothing.
    for (int i = 0; i < 5; ++i)
        p.pNode[i].nHitDetail = 15;
    p.fnSelectNode(1, 0);
    p.fnSelectNode(1, 0); // already selected, no toggle
    EXPECT_EQ(p.fnGetSelNodeNo(), 1);
    EXPECT_EQ(p.fnGetExclusiveSelNode(), 1);
    // With 1 and 3 selected, the top node is the highest selected index, and the exclusive node is
    // -1 because there is more than one.
    p.fnSelectNode(3, 1);
    EXPECT_EQ(p.fnGetTopSelNode(), 3);
    EXPECT_EQ(p.fnGetExclusiveSelNode(), -1);
    p.fnSelectNode(3, 1); // toggled off: the control handles hide
    EXPECT_FALSE(p.fnIsNodeSelected(3));
    EXPECT_EQ(p.pNode[3].nHitDetail, 9);
    p.fnDeselectNode(4); // not selected: unchanged
    EXPECT_EQ(p.pNode[4].nHitDetail, 15);
    EXPECT_TRUE(RaisesMemory([&] { p.fnSelectNode(5, 0); }));
    EXPECT_TRUE(RaisesMemory([&] { p.fnIsNodeSelected(-1); }));

    p.fnSelectAllNodes();
    EXPECT_EQ(p.fnGetSelNodeNo(), 5);
    // Node 4 kept its 15 until now; selecting all nodes made it selected, so this time deselection
    // does hide its handles.
    p.fnDeselectAllNodes();
    EXPECT_EQ(p.fnGetSelNodeNo(), 0);
    EXPECT_EQ(p.fnGetTopSelNode(), -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p.pNode[i].nHitDetail, 9) << i;

    // Nodes at (i, 10 i): edges count, a single point selects nothing.
    p.fnSelectNodesByRect(CRectd(1, 10, 3, 30), 0);
    EXPECT_EQ(p.fnGetSelNodeNo(), 3);
    // Nodes 0 and 1 lie in the rectangle and are toggled; 2 and 3 lie outside and stay selected.
    p.fnSelectNodesByRect(CRectd(0, 0, 1, 10), 1); // toggles 1 off, 0 on
    EXPECT_TRUE(p.fnIsNodeSelected(0));
    EXPECT_FALSE(p.fnIsNodeSelected(1));
    p.fnDeselectAllNodes();
    // The rectangle is a single point exactly on node 2, which still selects nothing.
    p.fnSelectNodesByRect(CRectd(2, 20, 2, 20), 0);
    // Left is greater than right. Such a rectangle is not reordered, or nodes 1 to 3 would be
    // selected.
    p.fnSelectNodesByRect(CRectd(3, 0, 1, 40), 0);
    EXPECT_EQ(p.fnGetSelNodeNo(), 0);
    // A line of zero width is not a point.
    p.fnSelectNodesByRect(CRectd(2, 0, 2, 40), 0);
    EXPECT_EQ(p.fnGetExclusiveSelNode(), 2);
    EXPECT_TRUE(p.fnVerifySelNodeNo());
}

TEST(CzPath, NeighboursWrapOnlyOnClosedPaths) {
    CzPath p;
    Shape(p, 4, 0);
    // An index of -1 means no neighbour. With four nodes, closing the path makes 3 the predecessor
    // of 0 and 0 the successor of 3.
    struct Case {
        bool closed;
        int i, prev, next;
    } cases[] = {{false, 0, -1, 1}, {false, 3, 2, -1}, {true, 0, 3, 1}, {true, 3, 2, 0}, {true, 2, 1, 3}};
    for (const Case& c : cases) {
        p.bClosed = c.closed;
        EXPECT_EQ(p.fnGetPrevNode(c.i), c.prev) << c.closed << " " << c.i;
        EXPECT_EQ(p.fnGetNextNode(c.i), c.next) << c.closed << " " << c.i;
    }
}

TEST(CzPath, BoundsAreCachedAndRefreshedWhenStale) {
    PathProbe p;
    const tagDPOINT c1{0, -4}, c2{4, -4};
    Fill(p, {Curve(0, 0, nullptr, &c1), Curve(4, 0, &c2, nullptr), Line(4, 6)});
    EXPECT_EQ(p.m_bRecalcBound, 1);
    const CRectd r = p.fnGetBoundingRect();
    EXPECT_EQ(p.m_bRecalcBound, 0);
    // The top comes from the curve's peak and the bottom from the line's end at y = 6, so both
    // segments must contribute.
    EXPECT_NEAR(r.top, -3.0, 1e-9);
    EXPECT_NEAR(r.bottom, 6.0, 1e-9);
    EXPECT_TRUE(p.fnVerifyBoundingRect());

    // A cached value is returned as it stands until something marks it stale.
    p.m_rcBound = CRectd(-100, -100, 100, 100);
    ExpectRect(p.fnGetBoundingRect(), -100, -100, 100, 100);
    // Verification has to work from the nodes, since the planted rectangle is what the cache now
    // holds.
    EXPECT_FALSE(p.fnVerifyBoundingRect());
    // Removing the end of the line leaves the curve alone, so the bottom drops from 6 to 0; the
    // planted 100 would show a missing stale mark.
    p.fnDeleteNode(2);
    EXPECT_NEAR(p.fnGetBoundingRect().bottom, 0.0, 1e-9);

    // Segment bounds versus the whole path, cache untouched.
    ASSERT_TRUE(p.fnAppendNode(Line(4, 6)));
    // Brings the cache up to date, so the flag still being 0 further down shows that the
    // calculations left it alone.
    p.fnGetBoundingRect();
    ExpectRect(p.fnCalcBoundingRect(1, 2), 4, 0, 4, 6);
    EXPECT_NEAR(p.fnCalcBoundingRect(0, 2).top, -3.0, 1e-9); // not a segment: the whole path
    EXPECT_EQ(p.m_bRecalcBound, 0);
    // Closing the path turns 2 to 0 into a segment, a straight line from (4, 6) back to (0, 0).
    p.bClosed = 1;
    ExpectRect(p.fnGetSegBoundingRect(2, 0), 0, 0, 4, 6);

    // One node: the degenerate segment (0, 0), a single point.
    CzPath one;
    Fill(one, {Line(7, 8)});
    const CRectd single = one.fnGetBoundingRect();
    ExpectRect(single, 7, 8, 7, 8);
    // The rectangle counts as empty although it has a real position, so emptiness alone does not
    // tell a one-node path from a path without nodes.
    EXPECT_TRUE(single.IsRectEmpty());
}

} // namespace
