// The Envelope tool: node drags that always map the object's shape from
// before the first envelope, presses that change nothing, method changes,
// dropped envelopes, moves answered No, text objects' envelope command and
// undo and redo through the envelope record.

#include <cmath>
#include <vector>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/text/tests/TextTestSupport.h"
#include "vectorapp/tools/EnvelopeTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"

namespace {

// Every node and control point of every path, in order.
std::vector<double> Points(const CzPaths& paths) {
    std::vector<double> out;
    for (int p = 0; p < paths.fnGetPathNo(); ++p) {
        const CzPath* path = paths.fnGetPath(p);
        for (int n = 0; n < path->fnGetNodeNo(); ++n) {
            const tagZNODE& node = path->pNode[n];
            out.insert(out.end(), {node.dptNode.x, node.dptNode.y, node.dptCtlPrev.x, node.dptCtlPrev.y,
                                   node.dptCtlNext.x, node.dptCtlNext.y});
        }
    }
    return out;
}

void ExpectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

} // namespace

class EnvelopeToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_ENVELOPE));
        tool = VxEnvelopeTool();
        ASSERT_NE(tool, nullptr);
        Select({2});
        original = Points(*Graphics(2));
        ASSERT_NE(tool->fnGetEnvelope(view), nullptr);
        ASSERT_EQ(tool->m_env.m_path.fnGetNodeNo(), 8);
    }
    CzPaths* Graphics(int i) { return doc->m_objs.fnGetObj(i)->fnGetGraphics(); }
    // The client point of an envelope node.
    CPoint Node(int n) {
        const tagDPOINT& p = tool->m_env.m_path.pNode[n].dptNode;
        return At(p.x, p.y);
    }
    void Drag(CPoint from, CPoint to, UINT keys = 0) {
        Press(from, keys);
        MoveTo(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), keys);
        MoveTo(to, keys);
        Release(to, keys);
        Drain();
    }
    // The original shape mapped through the tool's envelope as it stands.
    std::vector<double> MappedFromOriginal() {
        CzPaths fresh;
        EXPECT_TRUE(fresh.fnCopyPaths(&base));
        CzEnvelope env = tool->m_env;
        EXPECT_TRUE(env.fnApplyEnvelope(&fresh, nullptr, nullptr));
        auto out = Points(fresh);
        fresh.fnDeleteAll();
        return out;
    }
    std::vector<double> EnvelopePoints() {
        CzPaths one;
        one.fnCopyPath(&tool->m_env.m_path);
        auto out = Points(one);
        one.fnDeleteAll();
        return out;
    }
    CEnvelopeTool* tool = nullptr;
    std::vector<double> original;
    CzPaths base;
    void TearDown() override {
        base.fnDeleteAll();
        ToolTest::TearDown();
    }
};

// Two node drags: each maps the shape from before the first envelope
// through the envelope as it then stands, never the first result again;
// each is one "Envelope Transform".
TEST_F(EnvelopeToolTest, EveryNodeDragMapsTheShapeFromBeforeTheFirst) {
    ASSERT_TRUE(base.fnCopyPaths(Graphics(2)));
    Drag(Node(1), CPoint(Node(1).x + 4, Node(1).y - 12));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20231}));
    ExpectNear(Points(*Graphics(2)), MappedFromOriginal());
    const std::vector<double> afterFirst = Points(*Graphics(2));
    EXPECT_NE(afterFirst, original);

    // What compounding would give: the first result mapped again.
    Drag(Node(3), CPoint(Node(3).x + 15, Node(3).y + 3));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20231, 20231}));
    ExpectNear(Points(*Graphics(2)), MappedFromOriginal());
    EXPECT_NE(Points(*Graphics(2)), afterFirst);
    ASSERT_NE(tool->fnGetBasePaths(), nullptr);
    ExpectNear(Points(*tool->fnGetBasePaths()), original);
}

// A press and release within 2 pixels of a node changes nothing.
TEST_F(EnvelopeToolTest, APressThatHardlyMovesRecordsNothing) {
    const CPoint n = Node(1);
    Drag(n, CPoint(n.x + 2, n.y - 2));
    EXPECT_TRUE(UndoIds().empty());
    EXPECT_EQ(Points(*Graphics(2)), original);
    EXPECT_FALSE(doc->IsModified());
}

// Undo and redo through the envelope record give back the exact paths.
TEST_F(EnvelopeToolTest, UndoAndRedoGiveBackTheExactPaths) {
    Drag(Node(5), CPoint(Node(5).x - 6, Node(5).y + 14));
    const std::vector<double> after = Points(*Graphics(2));
    ASSERT_NE(after, original);
    CVxUndoMgr* mgr = doc->fnGetUndoMgr();
    ASSERT_TRUE(mgr->fnDoUndo(view));
    Drain();
    EXPECT_EQ(Points(*Graphics(2)), original);
    ASSERT_TRUE(mgr->fnDoRedo(view));
    Drain();
    EXPECT_EQ(Points(*Graphics(2)), after);
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_ENVELOPE);
}

// With Shift a dragged node keeps to a 15 degree ray from the node before
// it (the last node for node 0), level with the pointer across; without
// Shift the same drag leaves the ray.
TEST_F(EnvelopeToolTest, ShiftKeepsADraggedNodeOnAFifteenDegreeRay) {
    struct Case {
        int node, anchor;
        CPoint by;
    };
    for (const Case c : {Case{0, 7, CPoint(41, 17)}, Case{3, 2, CPoint(-23, 38)}, Case{6, 5, CPoint(35, -29)}}) {
        for (const bool shift : {true, false}) {
            SCOPED_TRACE(testing::Message() << "node " << c.node << (shift ? " with Shift" : ""));
            const tagDPOINT a = tool->m_env.m_path.pNode[c.anchor].dptNode;
            const tagDPOINT before = tool->m_env.m_path.pNode[c.node].dptNode;
            const CPoint from = Node(c.node);
            const CPoint to(from.x + c.by.x, from.y + c.by.y);
            const CPointd pointer = view->fnClientToDoc(to);
            Drag(from, to, shift ? MK_SHIFT : 0);
            const tagDPOINT after = tool->m_env.m_path.pNode[c.node].dptNode;
            const tagDPOINT still = tool->m_env.m_path.pNode[c.anchor].dptNode;
            ASSERT_EQ(still.x, a.x);
            ASSERT_EQ(still.y, a.y);
            const double step = 15.0, deg = 180.0 / M_PI;
            const double angle = std::atan2(after.y - a.y, after.x - a.x) * deg;
            const double offRay = std::fabs(angle - std::round(angle / step) * step);
            const double pointerAngle = std::atan2(pointer.y - a.y, pointer.x - a.x) * deg;
            ASSERT_GT(std::fabs(pointerAngle - std::round(pointerAngle / step) * step), 2.0) << "a drag off the rays";
            if (shift) {
                EXPECT_LT(offRay, 0.5) << angle;
                EXPECT_NEAR(after.x, pointer.x, std::fabs(pointer.x - before.x) * 0.05);
            } else {
                EXPECT_GT(offRay, 1.0) << angle;
            }
            ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
            Drain();
            ASSERT_EQ(Points(*Graphics(2)), original);
            ASSERT_TRUE(tool->fnGetEnvelope(view));
        }
    }
}

// Changing the method of an envelope that is still the fresh one on the
// object maps nothing; before any application it only stores the method.
TEST_F(EnvelopeToolTest, AMethodChangeOnAnUndeformedEnvelopeAppliesNothing) {
    HWND list = ::GetDlgItem(tool->m_hWnd, 751);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 4);
    auto choose = [&](int method) {
        ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(method), 0);
        ::SendMessageA(tool->m_hWnd, WM_COMMAND, MAKEWPARAM(751, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        Drain();
    };
    choose(2);
    EXPECT_EQ(tool->m_env.m_nType, 2);
    EXPECT_TRUE(UndoIds().empty());
    ASSERT_TRUE(tool->fnApply(view));
    ASSERT_NE(tool->fnGetBasePaths(), nullptr);
    choose(3);
    EXPECT_EQ(tool->m_env.m_nType, 3);
    EXPECT_TRUE(UndoIds().empty());
    // Deformed, a method change re-maps with one record.
    Drag(Node(1), CPoint(Node(1).x, Node(1).y - 15));
    ASSERT_EQ(UndoIds().size(), 1u);
    const std::vector<double> deformed = Points(*Graphics(2));
    choose(0);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20231, 20231}));
    EXPECT_NE(Points(*Graphics(2)), deformed);
}

// A dropped envelope is fitted to the object: one of zero height still
// fits, and dropping the same one again records nothing.
TEST_F(EnvelopeToolTest, DroppedEnvelopesFitAndAnIdenticalDropRecordsNothing) {
    CzEnvelope flat;
    ASSERT_TRUE(flat.fnNewEnvelope(CRectd(10, 50, 90, 50), 1));
    ASSERT_TRUE(tool->fnFitEnvelope(view, &flat));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20323}));
    EXPECT_EQ(tool->m_env.m_nType, 1);
    EXPECT_EQ(::SendDlgItemMessageA(tool->m_hWnd, 751, CB_GETCURSEL, 0, 0), 1);
    const CRectd r = tool->m_env.m_path.fnGetBoundingRect();
    EXPECT_GT(r.right - r.left, 0);
    // The object is 40 x 40 centred on (-20, 10): the envelope is centred
    // there too.
    EXPECT_NEAR((r.left + r.right) / 2, -20, 1e-6);
    EXPECT_NEAR((r.top + r.bottom) / 2, 10, 1e-6);
    EXPECT_NE(Points(*Graphics(2)), original);
    ASSERT_TRUE(tool->fnFitEnvelope(view, &flat));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20323}));
}

TEST(FitEnvelopeRectTest, ZeroExtentsCountAsATenth) {
    struct Case {
        CRectd src, object;
        CRectd expected;
    };
    const Case cases[] = {
        // 0.1 high: B = 1.5 x sqrt(40 x 40 / (80 x 0.1)).
        {CRectd(10, 50, 90, 50), CRectd(-40, -10, 0, 30),
         CRectd(-40, -10, -40 + 1.5 * std::sqrt(1600 / 8.0) * 80, -10 + 1.5 * std::sqrt(1600 / 8.0) * 0.1)},
        {CRectd(0, 0, 20, 10), CRectd(0, 0, 40, 20), CRectd(0, 0, 60, 30)},
        {CRectd(5, 5, 5, 5), CRectd(0, 0, 10, 10), CRectd(0, 0, 150 * 0.1, 150 * 0.1)},
    };
    for (const Case& c : cases) {
        tagRSXFORM x{};
        x.rcSrc = c.src;
        FitEnvelopeRect(&x, c.object);
        EXPECT_NEAR(x.rcDst.left, c.expected.left, 1e-9);
        EXPECT_NEAR(x.rcDst.top, c.expected.top, 1e-9);
        EXPECT_NEAR(x.rcDst.right, c.expected.right, 1e-9);
        EXPECT_NEAR(x.rcDst.bottom, c.expected.bottom, 1e-9);
    }
}

// A move of the object outside the frame answered No goes back without a
// record; the envelope goes back with it.
TEST_F(EnvelopeToolTest, AMoveOutsideAnsweredNoRestoresWithoutARecord) {
    // Filled objects are hit inside, away from the envelope's outline.
    view->fnSetDisplayMode(VXMODE_PREVIEW);
    Drain();
    const std::vector<double> env = EnvelopePoints();
    driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDNO)); });
    Drag(At(-20, 25), At(-20 + 330, 25));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Points(*Graphics(2)), original);
    EXPECT_TRUE(UndoIds().empty());
    ExpectNear(EnvelopePoints(), env);
}

// A text object holds one envelope command however often it is reshaped.
TEST_F(EnvelopeToolTest, ATextObjectsEnvelopeCommandIsReplaced) {
    auto text = std::make_unique<CObjText>(CPointd(40, -80), TXT_ALIGN_LEFT, 100, 1);
    ASSERT_EQ(text->fnInsertString("Kino", texttest::Font("DejaVu Sans", 24.0), 0, nullptr), 1);
    ASSERT_TRUE(text->fnRelinkWholePath());
    CObjText* t = text.get();
    ASSERT_TRUE(doc->m_objs.fnAddObj(text.release(), nullptr));
    const int index = doc->m_objs.fnGetObjNo() - 1;
    ASSERT_EQ(doc->m_objs.fnGetObj(index), t);
    doc->UpdateAllViews(nullptr, 17, nullptr);
    // Selected as the user does: the tool hears of it and drops the old
    // target's envelope.
    ASSERT_TRUE(view->fnSelectObj(index, FALSE, TRUE));
    Drain();
    ASSERT_NE(tool->fnGetEnvelope(view), nullptr);
    ASSERT_EQ(tool->m_pTarget, t);
    const int commands = t->fnGetCmdListSize();
    Drag(Node(1), CPoint(Node(1).x, Node(1).y - 10));
    EXPECT_EQ(t->fnGetCmdListSize(), commands + 1);
    Drag(Node(5), CPoint(Node(5).x, Node(5).y + 10));
    EXPECT_EQ(t->fnGetCmdListSize(), commands + 1);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20231, 20231}));
}

// The record names its object: a target index that is out of the list, or
// that now holds another object, is refused and nothing is reshaped.
TEST_F(EnvelopeToolTest, SetTargetRefusesAnotherObjectAtTheIndex) {
    CvxObj* other = doc->m_objs.fnGetObj(1);
    struct Case {
        int index;
        const CvxObj* expected;
        bool ok;
    };
    const Case cases[] = {{2, doc->m_objs.fnGetObj(2), true},
                          {2, other, false},
                          {doc->m_objs.fnGetObjNo(), nullptr, false},
                          {-2, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        c32SetDLLErrInfo(nullptr, 0, 0, 0, 0, 0);
        CzEnvelope env;
        ASSERT_TRUE(env.fnNewEnvelope(CRectd(0, 0, 10, 10), 0));
        EXPECT_EQ(tool->fnSetTarget(view, c.index, nullptr, &env, c.expected) != FALSE, c.ok);
        if (c.ok) {
            EXPECT_EQ(tool->m_pTarget, doc->m_objs.fnGetObj(2));
        } else {
            EXPECT_EQ(tool->m_pTarget, nullptr);
            ASSERT_FALSE(Boxes().empty());
        }
    }
}
