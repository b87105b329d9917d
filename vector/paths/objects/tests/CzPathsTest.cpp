// Path lists: size and ownership, deep copies, selection across paths and
// the union of the paths' bounds.

#include <memory>

#include <gtest/gtest.h>

#include "vector/paths/PathQuery.h"
#include "vector/paths/objects/tests/PathObjectsSupport.h"

using namespace pathtest;

namespace {

// A list of n open two-node paths, path i from (i, 0) to (i, 10).
void Build(CzPaths& list, int n) {
    list.fnDeleteAll();
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(list.fnAddPath(NewPath({Line(i, 0), Line(i, 10)})));
}

TEST(CzPaths, SetPathNoCreatesEmptyPathsOrNullsAndShrinksByDeleting) {
    CzPaths list;
    ASSERT_EQ(list.fnSetPathNo(3), 1);
    ASSERT_EQ(list.fnGetPathNo(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.fnGetPath(i)->fnGetNodeNo(), 0);
    ASSERT_EQ(list.fnSetPathNo(5, 0), 1);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_TRUE(RaisesMemory([&] { list.fnGetPath(4); }));
    EXPECT_TRUE(RaisesMemory([&] { list.fnGetPath(5); }));
    EXPECT_TRUE(RaisesMemory([&] { list.fnGetPath(-1); }));
    ASSERT_EQ(list.fnSetPathNo(1), 1); // deletes two paths and the nulls
    EXPECT_EQ(list.fnGetPathNo(), 1);
}

TEST(CzPaths, TheElementArrayIsTheEnginesPathArray) {
    CzPaths list;
    Build(list, 3);
    tagZPATH** array = list;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array[i], static_cast<tagZPATH*>(list.fnGetPath(i)));
    CRectd rc;
    ASSERT_EQ(list.fnCalcBoundingRect(&rc), 1);
    ExpectRect(rc, 0, 0, 2, 10);
    EXPECT_EQ(list.fnGetNodeNo(), 6);
}

TEST(CzPaths, InsertionAndRemovalFollowTheOwnershipRules) {
    CzPaths list, other;
    Build(list, 2);
    Build(other, 2);
    CzPath* first = other.fnGetPath(0);

    ASSERT_EQ(list.fnInsertPaths(1, &other, 1), 1);
    EXPECT_EQ(other.fnGetPathNo(), 0);
    ASSERT_EQ(list.fnGetPathNo(), 4);
    EXPECT_EQ(list.fnGetPath(1), first);

    // Without the move flag both lists hold the same paths.
    Build(other, 1);
    ASSERT_EQ(list.fnAddPaths(&other, 0), 1);
    EXPECT_EQ(list.fnGetPath(4), other.fnGetPath(0));
    other.fnRemoveAll();

    // An empty or null other list is no work.
    EXPECT_EQ(list.fnAddPaths(&other, 1), 1);
    EXPECT_EQ(list.fnInsertPaths(0, nullptr, 1), 1);
    EXPECT_EQ(list.fnGetPathNo(), 5);

    // Removing hands the path to the caller; a bad index is ignored.
    std::unique_ptr<CzPath> taken(list.fnGetPath(0));
    list.fnRemovePath(0);
    list.fnRemovePath(7);
    EXPECT_EQ(list.fnGetPathNo(), 4);
    list.fnDeletePath(3);
    EXPECT_EQ(list.fnGetPathNo(), 3);

    EXPECT_TRUE(RaisesMemory([&] { list.fnDeletePath(3); }));
    EXPECT_TRUE(RaisesMemory([&] { list.fnInsertPath(5, taken.get()); }));
    EXPECT_TRUE(RaisesMemory([&] { list.fnInsertPaths(0, &list, 1); }));
    EXPECT_EQ(list.fnGetPathNo(), 3);
    ASSERT_EQ(list.fnInsertPath(3, taken.release()), 1);
    EXPECT_EQ(list.fnGetPathNo(), 4);
}

TEST(CzPaths, CopyPathsMakesADeepCopyOfMatchingLength) {
    CzPaths src, dst;
    Build(src, 3);
    src.fnGetPath(2)->bClosed = 1;
    Build(dst, 5);
    ASSERT_EQ(dst.fnCopyPaths(&src), 1);
    ASSERT_EQ(dst.fnGetPathNo(), 3);
    EXPECT_TRUE(dst == src);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(dst.fnGetPath(i), src.fnGetPath(i));
    src.fnGetPath(1)->fnMove(CPointd(50, 0));
    EXPECT_TRUE(dst != src);

    // Elements left null are given paths of their own.
    CzPaths holes;
    ASSERT_EQ(holes.fnSetPathNo(3, 0), 1);
    ASSERT_EQ(holes.fnCopyPaths(&src), 1);
    EXPECT_TRUE(holes == src);

    CzPaths single;
    Build(single, 4);
    ASSERT_EQ(single.fnCopyPath(src.fnGetPath(2)), 1);
    ASSERT_EQ(single.fnGetPathNo(), 1);
    EXPECT_TRUE(*single.fnGetPath(0) == *src.fnGetPath(2));
}

TEST(CzPaths, SelectionAcrossPaths) {
    CzPaths list;
    Build(list, 3);
    EXPECT_EQ(list.fnGetTopSelPath(), -1);
    EXPECT_EQ(list.fnGetExclusiveSelNode(), CPoint(-1, -1));

    list.fnGetPath(1)->fnSelectNode(1, 0);
    EXPECT_EQ(list.fnGetExclusiveSelPath(), 1);
    EXPECT_EQ(list.fnGetExclusiveSelNode(), CPoint(1, 1));

    // Two selected nodes of one path: no single node.
    list.fnGetPath(1)->fnSelectNode(0, 0);
    EXPECT_EQ(list.fnGetExclusiveSelPath(), 1);
    EXPECT_EQ(list.fnGetExclusiveSelNode(), CPoint(-1, -1));

    list.fnGetPath(1)->fnDeselectAllNodes();
    list.fnGetPath(0)->fnSelectNode(0, 0);
    list.fnGetPath(2)->fnSelectNode(0, 0);
    EXPECT_EQ(list.fnGetTopSelPath(), 2);
    EXPECT_EQ(list.fnGetExclusiveSelPath(), -1);
    EXPECT_EQ(list.fnGetExclusiveSelNode(), CPoint(-1, -1));

    // Paths at x = 0, 1, 2 from y = 0 to 10: the rectangle takes the ends
    // at y = 10 of the first two.
    list.fnDeselectAllNodes();
    list.fnSelectNodesByRect(CRectd(0, 5, 1, 10), 0);
    EXPECT_EQ(list.fnGetSelNodeNo(), 2);
    list.fnSelectAllNodes();
    EXPECT_EQ(list.fnGetSelNodeNo(), 6);
}

TEST(CzPaths, BoundsAreTheUnionOfTheNonEmptyPathBounds) {
    CzPaths list;
    ExpectRect(list.fnGetBoundingRect(), 0, 0, 0, 0);
    // A single-point path and an empty path add nothing; the first real
    // rectangle replaces the empty start.
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(50, 50)})));
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(2, 3), Line(6, 9)})));
    ASSERT_TRUE(list.fnAddPath(new CzPath));
    ASSERT_TRUE(list.fnAddPath(NewPath({Line(-4, 5), Line(1, 20)})));
    ExpectRect(list.fnGetBoundingRect(), -4, 3, 6, 20);

    CzPaths lone;
    ASSERT_TRUE(lone.fnAddPath(NewPath({Line(50, 50)})));
    ExpectRect(lone.fnGetBoundingRect(), 50, 50, 50, 50);
}

} // namespace
