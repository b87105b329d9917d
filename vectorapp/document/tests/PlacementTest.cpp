// Placement of objects against the pasteboard: overlaps by the rule of
// corners, edges, inverted and single-point rectangles; only the topmost
// qualifying object counts, a group as its first member.

#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/tests/VxTestApp.h"

namespace {

using zvxtest::Filled;
using zvxtest::MakeObj;
using zvxtest::Obj;
using zvxtest::Square;

TEST(PlacementTest, RectanglesOverlapByTheirIntersection) {
    const CRectd ref(0, 0, 100, 50);
    struct Case {
        const char* name;
        CRectd obj, ref;
        BOOL overlaps;
    } cases[] = {
        {"inside", {10, 10, 20, 20}, ref, TRUE},
        {"across the edge", {90, 10, 120, 20}, ref, TRUE},
        {"sharing a stretch of the right edge", {100, 10, 130, 20}, ref, TRUE},
        {"touching only at a corner", {100, 50, 130, 80}, ref, FALSE},
        {"touching at the top-left corner", {-30, -30, 0, 0}, ref, FALSE},
        {"beside", {101, 10, 130, 20}, ref, FALSE},
        {"inverted, corner inside", {50, 40, 10, 10}, ref, TRUE},
        {"inverted, corner outside", {150, 40, 10, 10}, ref, FALSE},
        {"a point inside", {30, 30, 30, 30}, ref, TRUE},
        {"a point on the border", {100, 50, 100, 50}, ref, TRUE},
        {"a point outside", {130, 30, 130, 30}, ref, FALSE},
        {"a point in an inverted reference", {30, 30, 30, 30}, {100, 50, 0, 0}, FALSE},
        {"a point in a point reference", {30, 30, 30, 30}, {30, 30, 30, 30}, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VxRectOverlaps(c.obj, c.ref), c.overlaps) << c.name;
}

class PlacementDocTest : public VxLibraryTest {
protected:
    void SetUp() override {
        VxLibraryTest::SetUp();
        doc.m_nFrameWidth = 200;
        doc.m_nFrameHeight = 100;
        doc.m_dPasteboard = 1.0; // the pasteboard is (-100, -50)-(100, 50)
    }
    int Add(double x, double y, double size, bool selected) {
        const int at = doc.m_objs.fnAddObj(MakeObj(Obj({Square(x, y, size)}, Filled(0xFF))).release(), nullptr);
        const int index = doc.m_objs.fnGetObjNo() - 1;
        if (selected)
            doc.m_objs.fnSelectObj(index, FALSE, FALSE);
        (void)at;
        return index;
    }
    CVxDoc doc;
};

TEST_F(PlacementDocTest, OnlyTheTopmostSelectedObjectCounts) {
    EXPECT_FALSE(doc.fnIsSelOutside()) << "nothing selected";
    EXPECT_TRUE(doc.fnIsSelMoveInside(CPointd(500, 0))) << "nothing selected";
    EXPECT_FALSE(doc.fnIsObjsOutside()) << "an empty list";
    Add(300, 300, 10, true);  // off the pasteboard, lower
    Add(-10, -10, 20, true);  // inside, topmost selected
    Add(400, 400, 10, false); // off, topmost, not selected
    EXPECT_FALSE(doc.fnIsSelOutside()) << "the lower selected object off the pasteboard does not count";
    EXPECT_TRUE(doc.fnIsObjsOutside()) << "the topmost of the list";
    EXPECT_TRUE(doc.fnIsObjOutside(doc.m_objs.fnGetObj(0)));
    EXPECT_TRUE(doc.fnIsSelMoveInside(CPointd(50, 0)));
    EXPECT_FALSE(doc.fnIsSelMoveInside(CPointd(500, 0)));
    EXPECT_TRUE(doc.fnIsSelMoveInside(CPointd(5e-7, -5e-7))) << "no movement at all";
    const CRectd far(1000, 1000, 1100, 1100);
    EXPECT_TRUE(doc.fnIsSelOutside(&far)) << "another reference";

    CvxObjs moving;
    EXPECT_TRUE(doc.fnIsMoveInside(moving, CPointd(500, 0))) << "an empty list";
}

TEST_F(PlacementDocTest, AGroupStandsAsItsFirstMemberWithTheGroupsRectangle) {
    const int a = Add(80, -10, 20, true); // inside, touching the right edge from within
    const int b = Add(150, -10, 20, true); // off the pasteboard
    ASSERT_TRUE(doc.m_objs.fnGroupSel());
    CvxObj* objA = doc.m_objs.fnGetObj(a);
    CvxObj* objB = doc.m_objs.fnGetObj(b);
    ASSERT_TRUE(objA->fnHaveParent());
    const bool aFirst = objA->fnGetGroupRecord().nUpLevel == -1;
    CvxObj* first = aFirst ? objA : objB;
    CvxObj* other = aFirst ? objB : objA;
    ASSERT_EQ(other->fnGetGroupRecord().nUpLevel == -1, false);
    // The group's rectangle (80..170) crosses the edge: the group is not
    // outside, whichever member is on top.
    EXPECT_FALSE(doc.fnIsSelOutside());
    EXPECT_FALSE(doc.fnIsObjsOutside());
    EXPECT_FALSE(doc.fnIsObjOutside(first));
    EXPECT_FALSE(doc.fnIsObjOutside(other)) << "a member other than the first stands for nothing";
    // Moved right by 15 the group still reaches in (80 + 15 < 100); by 30
    // its left edge passes the pasteboard's.
    EXPECT_TRUE(doc.fnIsSelMoveInside(CPointd(15, 0)));
    EXPECT_FALSE(doc.fnIsSelMoveInside(CPointd(30, 0)));
}

// A closed document deletes the objects it holds.
TEST_F(VxLibraryTest, ADocumentDeletesItsObjectsWhenItGoes) {
    static int deleted = 0;
    struct Counted : CvxObj {
        ~Counted() override { ++deleted; }
    };
    deleted = 0;
    {
        CVxDoc doc;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(doc.m_objs.fnAddObj(new Counted, nullptr));
        ASSERT_EQ(doc.m_objs.fnGetObjNo(), 3);
    }
    EXPECT_EQ(deleted, 3);
}

} // namespace
