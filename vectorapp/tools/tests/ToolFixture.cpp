/*
 * Builds the shared tool test, takes it down again, and gives tests their mouse input and ways to
 * compare results. SetUp runs the base fixture first, because the view, the document and the
 * selected tool depend on it; TearDown ends with the base. Input goes straight to the view's
 * window and is then pumped until idle, so a test can check the selection, undo records or message
 * boxes on its next line.
 */
#include "vectorapp/tools/tests/ToolFixture.h"

#include <algorithm>

#include "platform/user/User.h"
#include "vector/objects/tests/ZvxTestSupport.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/view/VxUndoRecords.h"

using namespace zvxtest;

VxSetTimerFn ToolTest::s_realSetTimer = g_vxSetTimer;

void ToolTest::SetUp() {
    // Saved before the base SetUp runs, so that TearDown can put back the timer function that
    // stood before the test.
    s_realSetTimer = g_vxSetTimer;
    ViewTest::SetUp();
    view = NewView(320, 240, 1.0);
    ASSERT_NE(view, nullptr);
    doc = view->GetDocument();
    BuildDocument();
    VxTools().fnSelectTool(VXTOOL_OBJECT);
    Drain();
}

void ToolTest::TearDown() {
    // The injected failures and the timer function outlive the fixture object, so one left set
    // would reach the next test.
    zlInjectMemAvailable(-1);
    CVxUndo::s_nFailNewNext = 0;
    CVxUndo::s_nRefuseNext = 0;
    g_vxSetTimer = s_realSetTimer;
    for (int id = VXTOOL_OBJECT; id <= VXTOOL_ZOOM; ++id)
        VxTools().fnSetTool(id, nullptr);
    VxTools().fnSelectTool(VXTOOL_OBJECT);
    view = nullptr;
    doc = nullptr;
    ViewTest::TearDown();
}

void ToolTest::BuildDocument() {
    CvxObjs& objs = doc->m_objs;
    // Left edges on one line: the point (-40, 0) lies on all three outlines.
    const std::vector<PathSpec> rects = {Square(-40, -20, 60), Square(-40, -30, 80), Square(-40, -10, 40)};
    for (const PathSpec& r : rects)
        ASSERT_TRUE(objs.fnAddObj(MakeObj(Obj({r}, Filled(0x808080))).release(), nullptr) >= 0);
    ASSERT_TRUE(objs.fnAddObj(MakeObj(Obj({Square(60, 40, 20)}, Filled(0x00C000))).release(), nullptr) >= 0);
    ASSERT_TRUE(objs.fnAddObj(MakeObj(Obj({Square(90, 40, 20)}, Filled(0x0000C0))).release(), nullptr) >= 0);
    // fnGroupSel works on the selection, so it is cleared first and then holds just the two
    // squares, indices 3 and 4.
    objs.fnDeselectAll();
    objs.fnSelectObj(3, FALSE, FALSE);
    objs.fnSelectObj(4, FALSE, FALSE);
    objs.fnGroupSel();
    objs.fnDeselectAll();
    doc->SetModifiedFlag(FALSE);
    doc->UpdateAllViews(nullptr, 17, nullptr);
    doc->UpdateAllViews(nullptr, 1, nullptr);
    Drain();
}

CPoint ToolTest::StackPoint() const {
    return At(-40, 0);
}

kn::Surface ToolTest::Shot() {
    Drain();
    return Client(view);
}

bool ToolTest::Same(const kn::Surface& a, const kn::Surface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
    return true;
}

std::vector<int> ToolTest::Selection() const {
    std::vector<int> out;
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i)
        if (doc->m_objs.fnIsObjSelected(i))
            out.push_back(i);
    return out;
}

void ToolTest::Select(const std::vector<int>& indices) {
    // The marks come down before the selection changes and go up once it is complete. An empty
    // list leaves nothing selected.
    view->fnHideToolMarks(nullptr, TRUE);
    doc->m_objs.fnDeselectAll();
    for (int i : indices)
        doc->m_objs.fnSelectObj(i, FALSE, TRUE);
    view->fnShowToolMarks(nullptr, TRUE);
    Drain();
}

namespace {
// The manager's undo list, read through a member pointer the derived class
// may name (the manager is no UndoPeek, so no downcast).
struct UndoPeek : CUndoBaseMgr {
    // The member pointer has the type of the class that declares m_undo, so it applies to a plain
    // CUndoBaseMgr. The list is returned by reference, not copied.
    static const std::deque<CUndoBase*>& Of(const CUndoBaseMgr* m) { return m->*(&UndoPeek::m_undo); }
};
} // namespace

std::vector<UINT> ToolTest::UndoIds() const {
    std::vector<UINT> out;
    for (CUndoBase* u : UndoPeek::Of(doc->fnGetUndoMgr()))
        out.push_back(u->m_nNameId);
    return out;
}

std::vector<std::string> ToolTest::Boxes() {
    std::vector<std::string> out;
    const auto& all = driver.MessageBoxes();
    // Starts at the first box not yet reported: with 2 seen and 3 logged, just index 2 is returned
    // and boxesSeen becomes 3.
    for (size_t i = boxesSeen; i < all.size(); ++i)
        out.push_back(all[i].text);
    boxesSeen = all.size();
    return out;
}

// SendMessage returns after the window has handled the message; the pump then runs what the
// handler posted.
void ToolTest::Press(CPoint p, UINT keys) {
    ::SendMessageA(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
    driver.PumpUntilIdle();
}

void ToolTest::MoveTo(CPoint p, UINT keys) {
    ::SendMessageA(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
    driver.PumpUntilIdle();
}

// MK_LBUTTON is left out because the button is already up when Windows sends this message.
void ToolTest::Release(CPoint p, UINT keys) {
    ::SendMessageA(view->m_hWnd, WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    driver.PumpUntilIdle();
}

std::vector<std::vector<BYTE>> ToolTest::State() {
    std::vector<std::vector<BYTE>> out;
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i) {
        std::vector<BYTE> b;
        EXPECT_TRUE(VxWriteObjRecord(doc->m_objs.fnGetObj(i), b));
        b.push_back(doc->m_objs.fnIsObjSelected(i) ? 1 : 0);
        out.push_back(b);
    }
    // Guides by position: their order in the list is not shown.
    for (bool horz : {true, false}) {
        std::vector<double> pos;
        const int count = horz ? doc->m_guides.fnGetHorzCount() : doc->m_guides.fnGetVertCount();
        for (int i = 0; i < count; ++i)
            pos.push_back(horz ? doc->m_guides.fnGetHorz(i).dPos : doc->m_guides.fnGetVert(i).dPos);
        std::sort(pos.begin(), pos.end());
        for (double p : pos) {
            const BYTE* b = reinterpret_cast<const BYTE*>(&p);
            out.push_back(std::vector<BYTE>(b, b + sizeof p));
        }
        // An empty entry closes each direction, so a horizontal guide cannot pass for a vertical
        // one: a single horizontal guide gives {8 bytes}, {}, {} and a single vertical one {}, {8
        // bytes}, {}.
        out.push_back({});
    }
    return out;
}
