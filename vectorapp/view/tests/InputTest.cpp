// Input of the drawing view: the current tool gets the mouse and keys, the
// view keeps the temporary tools, '+' and '-', the context menus and the
// corner box.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/user/User.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/text/VxViewTxt.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/tools/ToolBtnGroup.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using namespace zvxtest;

// A tool that notes what reaches it.
class RecordingTool : public CTool {
public:
    explicit RecordingTool(int id) : CTool(id) {}
    void fnOnLButtonDown(CView* v, UINT, int x, int y) override { note(v, "down", x, y); }
    void fnOnLButtonUp(CView* v, UINT, int x, int y) override { note(v, "up", x, y); }
    void fnOnMouseMove(CView* v, UINT, int x, int y) override { note(v, "move", x, y); }
    BOOL fnOnKeyDown(CView* v, UINT key, UINT, UINT) override {
        note(v, "keydown", static_cast<int>(key), 0);
        return FALSE;
    }
    BOOL fnOnKeyUp(CView* v, UINT key, UINT, UINT) override {
        note(v, "keyup", static_cast<int>(key), 0);
        return FALSE;
    }
    BOOL fnOnChar(CView* v, UINT ch, UINT, UINT) override {
        note(v, "char", static_cast<int>(ch), 0);
        return FALSE;
    }
    void fnOnCancelMode(CView* v) override { note(v, "cancel", 0, 0); }
    struct Call {
        CView* view;
        std::string what;
        int a, b;
    };
    std::vector<Call> calls;
    int Count(const std::string& what) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.what == what ? 1 : 0;
        return n;
    }

private:
    void note(CView* v, const char* what, int a, int b) { calls.push_back({v, what, a, b}); }
};

class InputTest : public ViewTest {
public:
    void SetUp() override {
        ViewTest::SetUp();
        VxTools().fnSelectTool(VXTOOL_SHAPE);
    }
    void TearDown() override {
        for (int id = VXTOOL_OBJECT; id <= VXTOOL_ZOOM; ++id)
            VxTools().fnSetTool(id, nullptr);
        VxTools().fnSelectTool(VXTOOL_SHAPE);
        SwitchTemporaryTool(nullptr, 0);
        ViewTest::TearDown();
    }
    // Three squares side by side (the first at the bottom of the list).
    CVxView* ThreeObjects() {
        CVxView* view = NewView(320, 240, 1.0);
        CvxObjs& objs = view->GetDocument()->m_objs;
        for (int x : {-120, -20, 80})
            EXPECT_TRUE(objs.fnAddObj(MakeObj(Obj({Square(x, -20, 40)}, Filled(0x808080))).release(), nullptr));
        view->GetDocument()->UpdateAllViews(nullptr, 17, nullptr);
        view->GetDocument()->UpdateAllViews(nullptr, 1, nullptr);
        Drain();
        return view;
    }
    // A client point on an object's outline (its left side), which the
    // wireframe hit test takes.
    static CPoint Middle(CVxView* view, int x) { return view->fnDocToClient(CPointd(x, 0)); }
};

// The state of each command of the popup that the next right click shows.
struct MenuSeen {
    bool shown = false;
    std::vector<UINT> ids;
    std::vector<bool> enabled;
    bool pasteGreyed = false;
    bool Enabled(UINT id) const {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return enabled[i];
        ADD_FAILURE() << "no item " << id;
        return false;
    }
    bool Has(UINT id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
};

TEST_F(InputTest, ContextMenusByToolAndSelection) {
    CVxView* view = ThreeObjects();
    ASSERT_NE(view, nullptr);
    CvxObjs& objs = view->GetDocument()->m_objs;
    auto rightClick = [&](CPoint client) {
        MenuSeen seen;
        driver.OnModal([&](kn::ModalLoop& loop) {
            seen.shown = loop.kind == kn::ModalKind::PopupMenu;
            HMENU m = loop.menu;
            for (int i = 0; i < ::GetMenuItemCount(m); ++i) {
                const UINT id = ::GetMenuItemID(m, i);
                const UINT state = ::GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
                if (id == static_cast<UINT>(-1) && i == 2)
                    seen.pasteGreyed = (state & MF_GRAYED) != 0;
                if (id && id != static_cast<UINT>(-1)) {
                    seen.ids.push_back(id);
                    seen.enabled.push_back((state & (MF_GRAYED | MF_DISABLED)) == 0);
                }
            }
            driver.CancelMenu();
        });
        driver.Click(view->m_hWnd, client.x, client.y, kn::TestDriver::RightButton);
        Drain();
        return seen;
    };
    for (int tool = VXTOOL_OBJECT; tool <= VXTOOL_ZOOM; ++tool) {
        SCOPED_TRACE(testing::Message() << "tool " << tool);
        ASSERT_TRUE(VxTools().fnSelectTool(tool));
        const bool noSelectAll = tool == 503 || (tool >= 505 && tool <= 508);
        // The node tools answer for one selected path object only.
        const bool editsNodes = tool == VXTOOL_ADJUST || tool == VXTOOL_PATH;
        // Empty canvas, nothing selected: the canvas menu.
        objs.fnDeselectAll();
        MenuSeen m = rightClick(view->fnDocToClient(CPointd(0, 100)));
        ASSERT_TRUE(m.shown);
        ASSERT_TRUE(m.Has(35088));
        EXPECT_FALSE(m.Enabled(35073)) << "no objects on the clipboard";
        EXPECT_EQ(m.Enabled(35086), !noSelectAll);
        EXPECT_FALSE(m.Enabled(35087));
        // Everything selected: Select All off for every tool.
        objs.fnSelectAll();
        m = rightClick(view->fnDocToClient(CPointd(0, 100)));
        EXPECT_FALSE(m.Enabled(35086));
        // The Envelope and node tools take one object only: several count
        // as none.
        // The Text tool never has a selection: objects give the canvas menu.
        EXPECT_EQ(m.Enabled(35087), !editsNodes && tool != VXTOOL_ENVELOPE && tool != VXTOOL_TEXT);
        // The top object, unselected: it alone becomes selected first.
        objs.fnDeselectAll();
        objs.fnSelectObj(0, FALSE, TRUE);
        m = rightClick(Middle(view, 80));
        if (tool == VXTOOL_TEXT) {
            EXPECT_TRUE(m.Has(35088));
            EXPECT_FALSE(m.Has(35071));
            continue;
        }
        ASSERT_TRUE(m.Has(35071)) << "the object menu";
        EXPECT_TRUE(objs.fnIsObjSelected(2));
        EXPECT_FALSE(objs.fnIsObjSelected(0));
        EXPECT_EQ(objs.fnGetSelObjNo(), 1);
        EXPECT_TRUE(m.pasteGreyed);
        EXPECT_EQ(m.Enabled(35134), tool == VXTOOL_ENVELOPE);
        EXPECT_FALSE(m.Enabled(35078));
        EXPECT_FALSE(m.Enabled(35079));
        EXPECT_TRUE(m.Enabled(35080));
        EXPECT_TRUE(m.Enabled(35081));
        EXPECT_TRUE(m.Enabled(35135));
        EXPECT_TRUE(m.Enabled(35136));
        EXPECT_FALSE(m.Enabled(35132)) << "no moving path";
        // The bottom object.
        m = rightClick(Middle(view, -120));
        EXPECT_TRUE(m.Enabled(35078));
        EXPECT_FALSE(m.Enabled(35080));
        EXPECT_FALSE(m.Enabled(35081));
        // Everything selected, a click on the middle one keeps the selection
        // (the Envelope tool selects it alone).
        objs.fnSelectAll();
        m = rightClick(Middle(view, -20));
        if (tool == VXTOOL_ENVELOPE) {
            EXPECT_EQ(objs.fnGetSelObjNo(), 1);
            continue;
        }
        EXPECT_EQ(objs.fnGetSelObjNo(), editsNodes ? 1 : 3);
        EXPECT_EQ(m.Enabled(35135), editsNodes) << "more than one selected";
        EXPECT_EQ(m.Enabled(35078), editsNodes);
        EXPECT_EQ(m.Enabled(35081), editsNodes);
    }
    // Outside the canvas, no menu.
    view->fnSetZoom(-8);
    Drain();
    bool any = false;
    driver.OnModal([&](kn::ModalLoop&) {
        any = true;
        driver.CancelMenu();
    });
    driver.Click(view->m_hWnd, 1, 1, kn::TestDriver::RightButton);
    Drain();
    EXPECT_FALSE(any);
    if (!any)
        EXPECT_EQ(driver.PendingHandlers(), 1u);
}

TEST_F(InputTest, MenuPromptsGoToTheStatusBar) {
    CVxView* view = ThreeObjects();
    ASSERT_NE(view, nullptr);
    std::vector<UINT> prompts;
    driver.OnModal([&](kn::ModalLoop& loop) {
        auto select = [&](UINT item, UINT flags, HMENU menu) {
            view->SendMessage(WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(menu));
            prompts.push_back(frame->m_nIDLastMessage);
        };
        select(2, MF_POPUP | MF_HILITE, loop.menu);  // the Paste submenu
        select(35072, MF_HILITE, loop.menu);         // Copy: its own string
        select(35077, MF_HILITE, loop.menu);         // an id without a string
        select(0, 0xFFFF, nullptr);                  // closed
        driver.CancelMenu();
    });
    driver.Click(view->m_hWnd, Middle(view, 80).x, Middle(view, 80).y, kn::TestDriver::RightButton);
    Drain();
    EXPECT_EQ(prompts, (std::vector<UINT>{57637, 35072, 57345, 57345}));
}

TEST_F(InputTest, TheTextToolsCaretFollowsTheViewsFocus) {
    CVxView* view = ThreeObjects();
    ASSERT_NE(view, nullptr);
    CTextTool text;
    VxTools().fnSetTool(VXTOOL_TEXT, &text);
    // Another tool current: focus changes leave the Text tool alone.
    view->SetFocus();
    ::SetFocus(nullptr);
    view->SetFocus();
    EXPECT_FALSE(text.fnIsCaretShown());
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_TEXT));
    ::SetFocus(nullptr);
    view->SetFocus();
    EXPECT_FALSE(text.fnIsCaretShown()) << "no text edited";
    // A text edited in the view: the caret comes and goes with the focus.
    ASSERT_NE(VxTextEditor(), nullptr);
    ASSERT_TRUE(VxTextEditor()->fnStartEdit(new CObjText(CPointd(10, 20), TXT_ALIGN_LEFT, 100, 0), view, -1));
    ::SetFocus(nullptr);
    view->SetFocus();
    EXPECT_TRUE(text.fnIsCaretShown()) << "focus gained";
    ::SetFocus(nullptr);
    EXPECT_FALSE(text.fnIsCaretShown()) << "focus lost";
    view->SetFocus();
    EXPECT_TRUE(text.fnIsCaretShown());
    VxTextEditor()->fnFinishEdit(nullptr, TRUE, FALSE);
    VxTools().fnSelectTool(VXTOOL_SHAPE);
    VxTools().fnSetTool(VXTOOL_TEXT, nullptr);
}

TEST_F(InputTest, HoldingCOrZLendsATool) {
    CVxView* view = ThreeObjects();
    ASSERT_NE(view, nullptr);
    view->SetFocus();
    // C held with auto-repeat: one switch to the Eyedropper, one back.
    int switches = VxTools().m_nSwitches;
    driver.KeyDown('C');
    driver.KeyDown('C');
    driver.KeyDown('C');
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_EYEDROPPER);
    EXPECT_EQ(VxTools().m_nSwitches, switches + 1);
    driver.KeyUp('C');
    Drain();
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_SHAPE);
    EXPECT_EQ(VxTools().m_nSwitches, switches + 2);
    // The key-up reaches the view when the focus moved meanwhile.
    switches = VxTools().m_nSwitches;
    driver.KeyDown('Z');
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_ZOOM);
    frame->SetFocus();
    driver.KeyDown('Z');
    driver.KeyUp('Z');
    Drain();
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_SHAPE);
    EXPECT_EQ(VxTools().m_nSwitches, switches + 2);
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    // Z while the Zoom tool is current changes nothing.
    VxTools().fnSelectTool(VXTOOL_ZOOM);
    switches = VxTools().m_nSwitches;
    driver.KeyDown('Z');
    driver.KeyUp('Z');
    Drain();
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_ZOOM);
    EXPECT_EQ(VxTools().m_nSwitches, switches);
    // Ctrl+C and Ctrl+Z never switch.
    VxTools().fnSelectTool(VXTOOL_SHAPE);
    switches = VxTools().m_nSwitches;
    driver.PressKey('C', kn::TestDriver::Control);
    driver.PressKey('Z', kn::TestDriver::Control);
    Drain();
    EXPECT_EQ(VxTools().m_nSwitches, switches);
    // Another tool chosen on the panel meanwhile: the key-up leaves it.
    driver.KeyDown('C');
    ASSERT_EQ(VxTools().fnGetCurToolId(), VXTOOL_EYEDROPPER);
    ASSERT_TRUE(VxToolButtons().fnSelectTool(VXTOOL_PATH));
    driver.KeyUp('C');
    Drain();
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_PATH);
    EXPECT_FALSE(IsTemporaryToolKeyUp());
}

TEST_F(InputTest, KeysAndMouseReachTheToolOfTheCurrentViewOnly) {
    CVxView* first = ThreeObjects();
    ASSERT_NE(first, nullptr);
    CVxView* second = NewWindow(first);
    ASSERT_NE(second, first);
    ASSERT_EQ(VxCurrentView(), second);
    RecordingTool tool(VXTOOL_SHAPE);
    VxTools().fnSetTool(VXTOOL_SHAPE, &tool);
    // The non-current view: moves and keys are dropped, cancel mode is not.
    const CPoint in = first->fnCanvasRect().CenterPoint();
    first->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(in.x, in.y));
    first->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(in.x, in.y));
    first->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    first->SendMessage(WM_CHAR, 'x', 0);
    EXPECT_TRUE(tool.calls.empty());
    first->SendMessage(WM_CANCELMODE, 0, 0);
    ASSERT_EQ(tool.calls.size(), 1u);
    EXPECT_EQ(tool.calls[0].what, "cancel");
    EXPECT_EQ(tool.calls[0].view, first);
    tool.calls.clear();
    // The current view: inside the canvas the tool hears it, outside not.
    const CPoint mid = second->fnCanvasRect().CenterPoint();
    driver.MouseMove(second->m_hWnd, mid.x, mid.y);
    driver.MouseDown(second->m_hWnd, mid.x, mid.y);
    driver.MouseUp(second->m_hWnd, mid.x, mid.y);
    EXPECT_GE(tool.Count("move"), 1);
    EXPECT_EQ(tool.Count("down"), 1);
    EXPECT_EQ(tool.Count("up"), 1);
    second->fnSetZoom(-8);
    Drain();
    tool.calls.clear();
    driver.MouseMove(second->m_hWnd, 1, 1);
    driver.Click(second->m_hWnd, 1, 1);
    EXPECT_TRUE(tool.calls.empty());
    // Keys: the tool first, then '+' and '-' zoom.
    second->SetFocus();
    driver.Type("+");
    Drain();
    EXPECT_EQ(second->fnGetZoom(), -7);
    driver.Type("-");
    Drain();
    EXPECT_EQ(second->fnGetZoom(), -8);
    EXPECT_EQ(tool.Count("char"), 2);
    EXPECT_GE(tool.Count("keydown"), 2);
    // Esc reaches the tool and ends its action; the zoom stays.
    tool.calls.clear();
    driver.PressKey(VK_ESCAPE);
    EXPECT_EQ(tool.Count("keydown"), 1);
    EXPECT_EQ(second->fnGetZoom(), -8);
    VxTools().fnSetTool(VXTOOL_SHAPE, nullptr);
}

TEST_F(InputTest, TheCornerBoxOpensTheGlobalViewer) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    view->fnSetZoom(2);
    SetClientSize(view, 300, 200);
    ASSERT_FALSE(view->m_rcCornerBox.IsRectEmpty());
    const CPoint box = view->m_rcCornerBox.CenterPoint();
    CPoint screen = box;
    view->ClientToScreen(&screen);
    EXPECT_EQ(view->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLIENT);
    CPoint scrollBar(box.x, box.y - 20);
    view->ClientToScreen(&scrollBar);
    EXPECT_NE(view->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(scrollBar.x, scrollBar.y)), HTCLIENT);
    // Over the box the cursor is 201.
    driver.MouseMove(view->m_hWnd, box.x, box.y);
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(IDC_VX_OVERVIEW)));
    // A click opens the viewer.
    bool opened = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        opened = loop.kind == kn::ModalKind::Dialog;
        CString caption;
        char text[64] = {0};
        ::GetWindowTextA(loop.window, text, sizeof text);
        EXPECT_STREQ(text, "Global Viewer");
        driver.MouseUp(::GetDlgItem(loop.window, 1621), 5, 5);
    });
    driver.Click(view->m_hWnd, box.x, box.y);
    Drain();
    EXPECT_TRUE(opened);
    RECT clip{};
    ::GetClipCursor(&clip);
    EXPECT_EQ(CRect(clip), CRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
}

} // namespace
