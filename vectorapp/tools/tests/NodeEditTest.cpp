// The node edits of a drawing view, watched from a second view of the
// document that records the hints it gets: which run of segments leaves
// the outline maps before a change and comes back after it, when the whole
// object goes instead, and what the other views repaint. And the path
// drawer over a window that is not a drawing view.

#include "platform/mfc/CDC.h"
#include "platform/mfc/CView.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/tools/VxAdjustPath.h"
#include "vectorapp/tools/tests/ToolFixture.h"

using namespace zvxtest;

namespace {

// One hint as the recorder saw it: the code, then the first and last node of the range. Hints
// about a whole object carry no range and store -1 for both.
struct Hint {
    int hint;
    int first;
    int last;
    bool operator==(const Hint& o) const { return hint == o.hint && first == o.first && last == o.last; }
};

// Lets a failed comparison print the hints as numbers; without it the test library would show raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Hint& h) {
    return os << "{" << h.hint << ", " << h.first << ", " << h.last << "}";
}

// A view without a window that only listens.
class RecordingView : public CView {
public:
    void OnDraw(CDC*) override {}
    // The type behind pHint depends on the code, so the codes are sorted out before any cast.
    // Codes not listed here are dropped and cannot disturb the expected lists.
    void OnUpdate(CView*, LPARAM lHint, CObject* pHint) override {
        const int hint = static_cast<int>(lHint);
        if (hint == 15 || hint == 16) {
            const auto* range = static_cast<const CVxPathRangeHint*>(pHint);
            hints.push_back({hint, range->m_nFirst, range->m_nStop});
        } else if (hint == 9 || hint == 10 || hint == 17) {
            hints.push_back({hint, -1, -1});
            objects.push_back(pHint);
        } else if (hint == 1 && pHint) {
            // With code 1 the pointer leads to a CRectd, which is no CObject, hence the
            // reinterpret_cast. The rectangle is copied during the call; a null pointer names no
            // area and is skipped.
            repaints.push_back(*reinterpret_cast<const CRectd*>(pHint));
        }
    }
    std::vector<Hint> hints;
    std::vector<CObject*> objects;
    std::vector<CRectd> repaints;
};

// Works on a copy of the node. The two handles of a cusp are independent, so moving one segment
// need not reshape its neighbour.
tagZNODE Cusp(tagZNODE n) {
    n.nNodeType = NODE_CUSP;
    return n;
}

} // namespace

class NodeEditTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        doc->AddView(&recorder);
    }
    // The document holds a pointer to the recorder, so it is taken off the view list before the
    // base teardown runs.
    void TearDown() override {
        doc->RemoveView(&recorder);
        ToolTest::TearDown();
    }
    // Appends the object, hands its ownership to the document and selects it, so its index is the
    // count less one.
    CvxObj* AddPath(const PathSpec& spec) {
        EXPECT_TRUE(doc->m_objs.fnAddObj(MakeObj(Obj({spec}, DefaultStyle())).release(), nullptr));
        const int at = doc->m_objs.fnGetObjNo() - 1;
        Select({at});
        // Adding and selecting may send hints of their own; clearing here leaves only those of the
        // edit under test.
        recorder.hints.clear();
        recorder.objects.clear();
        recorder.repaints.clear();
        return doc->m_objs.fnGetObj(at);
    }
    // The hit point stays at (0, 0), so a test that needs a real position must set dptHit itself.
    static tagHITINFO Hit(int kind, int node, int next, double t = 0.5) {
        return tagHITINFO{kind, {0, 0}, t, 0, node, next};
    }
    RecordingView recorder;
};

// The range each edit takes out of the outline maps (16) and puts back (15).
TEST_F(NodeEditTest, EditsSendTheRangeOfSegmentsTheyChange) {
    CClientDC dc(view);
    {
        SCOPED_TRACE("a segment between two cusps");
        CvxObj* obj = AddPath(PathSpec{{Cusp(CurveNode(-100, -80, -110, -80, -90, -90)),
                                        Cusp(CurveNode(-60, -80, -70, -90, -50, -90)),
                                        Cusp(CurveNode(-20, -80, -30, -90, -10, -90)),
                                        Cusp(CurveNode(20, -80, 10, -90, 30, -90))},
                                       0,
                                       false});
        CVxAdjustPath edit(view);
        const tagHITINFO hit = Hit(HIT_SEGMENT, 1, 2);
        edit.fnObjBeginAdjust(&dc, obj, hit);
        edit.fnAdjust(&dc, obj->fnGetGraphics(), hit, CPointd(0, -5));
        edit.fnObjEndAdjust(&dc, obj, hit);
        // Both ends are cusps, so the range stays at the dragged segment, 1 to 2.
        EXPECT_EQ(recorder.hints, (std::vector<Hint>{{16, 1, 2}, {15, 1, 2}}));
        ASSERT_EQ(recorder.repaints.size(), 1u) << "the other views repaint the dirtied area";
        EXPECT_LE(recorder.repaints[0].left, -60);
        EXPECT_GE(recorder.repaints[0].right, -20);
    }
    {
        SCOPED_TRACE("a node after a straight segment from a smooth node");
        tagZNODE smooth = LineNode(-60, -80);
        smooth.nNodeType = NODE_SMOOTH;
        smooth.bCtlPrev = 1;
        smooth.dptCtlPrev = tagDPOINT{-70, -90};
        CvxObj* obj = AddPath(
            PathSpec{{LineNode(-100, -80), smooth, LineNode(-20, -80), LineNode(20, -60)}, 0, false});
        // Node 2 touches segments 1-2 and 2-3. Segment 1-2 is straight and node 1 is smooth, so
        // moving node 2 also turns the handle of node 1 and reshapes segment 0-1. The range
        // therefore starts at 0.
        obj->fnGetGraphics()->fnGetPath(0)->fnSelectNode(2, FALSE);
        CVxAdjustPath edit(view);
        const tagHITINFO hit = Hit(HIT_NODE, 2, 2, 0);
        edit.fnObjBeginAdjust(&dc, obj, hit);
        // No fnAdjust comes between the two calls: begin and end send their pair of hints even
        // when nothing moved.
        edit.fnObjEndAdjust(&dc, obj, hit);
        EXPECT_EQ(recorder.hints, (std::vector<Hint>{{16, 0, 3}, {15, 0, 3}}));
    }
    {
        SCOPED_TRACE("a node on the closing segment");
        CvxObj* obj = AddPath(Square(-100, -100, 40));
        CVxAdjustPath edit(view);
        tagHITINFO hit = Hit(HIT_SEGMENT, 3, 0);
        hit.dptHit = tagDPOINT{-100, -80};
        ASSERT_TRUE(edit.fnObjAddNode(&dc, obj, hit));
        EXPECT_EQ(obj->fnGetGraphics()->fnGetPath(0)->fnGetNodeNo(), 5);
        // A first node above the last means the range wraps past the end of the path. After the
        // insertion, 3 to 0 covers both halves of the split segment.
        EXPECT_EQ(recorder.hints, (std::vector<Hint>{{16, 3, 0}, {15, 3, 0}}));
    }
    {
        SCOPED_TRACE("the middle of three nodes removed");
        CvxObj* obj =
            AddPath(PathSpec{{LineNode(-100, -80), LineNode(-60, -100), LineNode(-20, -80)}, 0, false});
        CVxAdjustPath edit(view);
        ASSERT_TRUE(edit.fnObjRemoveNode(&dc, obj, 0, 1));
        EXPECT_EQ(obj->fnGetGraphics()->fnGetPath(0)->fnGetNodeNo(), 2);
        // The ranges use the numbering of their moment: 0 to 2 goes out, and once node 1 is gone
        // the old node 2 is node 1, so 0 to 1 comes back.
        EXPECT_EQ(recorder.hints, (std::vector<Hint>{{16, 0, 2}, {15, 0, 1}}));
        ASSERT_EQ(recorder.repaints.size(), 1u);
        // The removed node was the peak at y -100 and the remaining line lies at -80, so the new
        // extent alone would leave the old peak on screen.
        EXPECT_LE(recorder.repaints[0].top, -100) << "the old extent is repainted";
    }
    {
        SCOPED_TRACE("segment types of several nodes");
        CvxObj* obj = AddPath(Square(-100, -100, 40));
        obj->fnGetGraphics()->fnGetPath(0)->fnSelectNode(1, FALSE);
        obj->fnGetGraphics()->fnGetPath(0)->fnSelectNode(2, FALSE);
        CVxAdjustPath edit(view);
        edit.fnObjChangeSelSegmentType(&dc, obj, SEGMENT_CURVE);
        // Here the object leaves and returns whole, with 10 before 9 and no range hints.
        EXPECT_EQ(recorder.hints, (std::vector<Hint>{{10, -1, -1}, {9, -1, -1}}));
        EXPECT_EQ(recorder.objects, (std::vector<CObject*>{obj, obj}));
        EXPECT_EQ(obj->fnGetGraphics()->fnGetPath(0)->fnQuerySegmentType(1, 2), SEGMENT_CURVE);
    }
}

// Over a window that is not a drawing view the drawer rounds and cannot
// restore the picture.
TEST_F(NodeEditTest, ADrawerOverAnotherWindowRoundsAndCannotRestore) {
    CWnd* other = VxTools().fnGetTool(VXTOOL_ADJUST);
    ASSERT_TRUE(other && other->m_hWnd);
    CVxPathView drawer(other);
    EXPECT_FALSE(drawer.fnIsBound());
    // Halves round away from zero: 1.5 gives 2 and -2.5 gives -3.
    EXPECT_EQ(drawer.fnToClient(CPointd(1.5, -2.5)), CPoint(2, -3));
    EXPECT_EQ(drawer.fnToClient(CRectd(0.4, 0.6, 10.6, 5.4)), CRect(0, 1, 11, 7));
    CClientDC dc(other);
    const RECT r{0, 0, 4, 4};
    EXPECT_FALSE(drawer.fnDisplay(&dc, &r, FALSE));

    CVxPathView bound(view);
    EXPECT_TRUE(bound.fnIsBound());
    // A bound drawer must agree with the view's own mapping, or its drawing would not line up with
    // the picture.
    EXPECT_EQ(bound.fnToClient(CPointd(10, 20)), view->fnDocToClient(CPointd(10, 20)));
    CClientDC viewDC(view);
    EXPECT_TRUE(bound.fnDisplay(&viewDC, &r, FALSE));
}
