// The Freehand tool: Esc drops the line, a tool switch makes one open path
// with one step, Close Path shows the fit that a changed accuracy redoes.

#include "platform/user/User.h"
#include "vector/objects/CvxObj.h"
#include "vector/paths/objects/interactive/CzDragFreePath.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/tools/FreehandTool.h"
#include "vectorapp/tools/tests/ToolFixture.h"

class FreehandToolTest : public ToolTest {
public:
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_FREEHAND));
        tool = dynamic_cast<CFreehandTool*>(VxTools().fnGetCurTool());
        ASSERT_NE(tool, nullptr);
        doc->fnGetUndoMgr()->fnClearUndo();
    }
    // A wavy stroke from (100,-60) to the right, one sample every 6 pixels.
    void Stroke(double y0) {
        const CPoint start = At(100, y0);
        Press(start);
        for (int i = 1; i <= 12; ++i)
            MoveTo(CPoint(start.x + 6 * i, start.y + ((i % 4) - 2) * 4));
        Release(CPoint(start.x + 72, start.y));
        Drain();
    }
    BOOL ButtonOn(int id) const { return ::IsWindowEnabled(::GetDlgItem(tool->m_hWnd, id)); }
    CFreehandTool* tool = nullptr;
};

// Esc after three samples leaves the document and the undo list as they
// were; the buttons go back off.
TEST_F(FreehandToolTest, EscDropsTheLine) {
    const int n = doc->m_objs.fnGetObjNo();
    const CPoint p = At(100, -60);
    Press(p);
    MoveTo(CPoint(p.x + 10, p.y));
    MoveTo(CPoint(p.x + 20, p.y + 10));
    ASSERT_GE(tool->fnSamples(), 3);
    EXPECT_TRUE(ButtonOn(771));
    view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Release(CPoint(p.x + 20, p.y + 10));
    EXPECT_EQ(tool->m_nState, 0);
    EXPECT_FALSE(ButtonOn(771));
    EXPECT_FALSE(tool->fnIsModified(view));
    EXPECT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);
    EXPECT_TRUE(UndoIds().empty());
}

// Two strokes then a tool switch: one new selected object holding one open
// path over both strokes, one "Create Freehand Path" step that undo takes
// out again.
TEST_F(FreehandToolTest, SwitchingToolsMakesOneOpenPath) {
    const int n = doc->m_objs.fnGetObjNo();
    Stroke(-60);
    Stroke(-90);
    EXPECT_TRUE(tool->fnIsModified(view));
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
    EXPECT_EQ(Selection(), (std::vector<int>{n}));
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20206}));
    CvxObj* obj = doc->m_objs.fnGetObj(n);
    ASSERT_EQ(obj->fnGetGraphics()->fnGetPathNo(), 1);
    CzPath* path = obj->fnGetGraphics()->fnGetPath(0);
    EXPECT_FALSE(path->fnIsClosed());
    const CRectd r = obj->fnGetObjRect();
    EXPECT_LT(r.top, -90 - 4) << "the second stroke is in it";
    EXPECT_GT(r.bottom, -60 + 2) << "the first stroke is in it";
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);
}

// Close Path shows a closed fit; a new accuracy waits for the delay and
// then refits, keeping the line; the next press makes the object from the
// refitted path.
TEST_F(FreehandToolTest, AChangedAccuracyRefitsTheShownPath) {
    const int n = doc->m_objs.fnGetObjNo();
    ::SetDlgItemTextA(tool->m_hWnd, 773, "0");
    tool->SendMessage(WM_COMMAND, IDOK, 0);
    Stroke(-60);
    tool->SendMessage(WM_COMMAND, MAKEWPARAM(772, BN_CLICKED), 0);
    ASSERT_EQ(tool->m_nState, 2);
    EXPECT_TRUE(tool->m_fitted.fnIsClosed());
    const int loose = tool->m_fitted.fnGetNodeNo();
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), n);

    ::SetDlgItemTextA(tool->m_hWnd, 773, "99");
    ASSERT_TRUE(VxDelayTimer().fnIsOwner(tool));
    ASSERT_TRUE(VxDelayTimer().fnIsRunning());
    EXPECT_EQ(tool->m_fitted.fnGetNodeNo(), loose);
    VxDelayTimer().fnStopNotify();
    EXPECT_EQ(tool->m_pLine->fnGetCloseness(), 99);
    const int tight = tool->m_fitted.fnGetNodeNo();
    EXPECT_GT(tight, loose);
    EXPECT_EQ(tool->m_nState, 2);

    Press(At(-100, 100));
    Release(At(-100, 100));
    Drain();
    ASSERT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
    CzPath* path = doc->m_objs.fnGetObj(n)->fnGetGraphics()->fnGetPath(0);
    EXPECT_TRUE(path->fnIsClosed());
    EXPECT_EQ(path->fnGetNodeNo(), tight);
    EXPECT_EQ(UndoIds(), (std::vector<UINT>{20206}));
}
