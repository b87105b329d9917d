// The View commands: zoom, fit, display mode, title safe area, rulers,
// guides and grid, New Window and the context menus' forwarding.

#include <algorithm>

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/suite/zfcstatu/Status.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/tools/ZoomTool.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using namespace zvxtest;

// The menu state the view's update handler gives a command.
struct State {
    bool enabled = true;
    int checked = 0;
};

class TestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override { state.enabled = bOn != FALSE; }
    void SetCheck(int nCheck = 1) override { state.checked = nCheck; }
    State state;
};

State StateOf(CVxView* view, UINT id) {
    TestCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(view, FALSE);
    return ui.state;
}

class ViewCommandsTest : public ViewTest {
public:
    // A command sent to the view, as its menu or an accelerator gives it.
    void Run(CVxView* view, UINT id) {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Drain();
    }
    // Commands that the view posted to the main frame, in order.
    std::vector<UINT> PostedToFrame() {
        std::vector<UINT> ids;
        MSG msg{};
        while (::PeekMessageA(&msg, frame->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            ids.push_back(LOWORD(msg.wParam));
        return ids;
    }
};

TEST_F(ViewCommandsTest, ZoomCommandsKeysAndTheirStates) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    struct Case {
        int from;
        UINT id;
        int to;
        bool beeps;
    } cases[] = {
        {1, 33302, 2, false}, {1, 33305, 5, false}, {2, 33308, 8, false}, {3, 33322, -2, false},
        {1, 33328, -8, false}, {4, 33201, 1, false}, {-2, 33301, 1, false}, {1, 33321, -2, false},
        {3, 33301, 4, false}, {-5, 33321, -6, false}, {8, 33301, 8, true}, {-8, 33321, -8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.from << " command " << c.id);
        view->fnSetZoom(c.from);
        const size_t beeps = driver.Beeps().size();
        Run(view, c.id);
        EXPECT_EQ(view->fnGetZoom(), c.to);
        EXPECT_EQ(driver.Beeps().size(), beeps + (c.beeps ? 1 : 0));
        if (!c.beeps)
            EXPECT_EQ(VxZoomTool()->m_nZoom, c.to) << "the tool shows the level";
    }
    // Keypad + and -, Ctrl+1 and Ctrl+Shift+2 come through the accelerators.
    view->fnSetZoom(1);
    view->SetFocus();
    driver.PressKey(VK_ADD);
    Drain();
    EXPECT_EQ(view->fnGetZoom(), 2);
    driver.PressKey(VK_SUBTRACT);
    driver.PressKey(VK_SUBTRACT);
    Drain();
    EXPECT_EQ(view->fnGetZoom(), -2);
    // Zoom keys do nothing while the mouse is captured.
    view->SetCapture();
    Run(view, 33301);
    EXPECT_EQ(view->fnGetZoom(), -2);
    ::ReleaseCapture();

    // x2..x8 are off where the canvas would pass 32767 pixels.
    CVxDoc* doc = view->GetDocument();
    doc->m_nFrameWidth = 5000;
    for (UINT id = 33302; id <= 33308; ++id)
        EXPECT_EQ(StateOf(view, id).enabled, (id - 33300) * 5000 <= 32767) << id;
    for (UINT id = 33322; id <= 33328; ++id)
        EXPECT_TRUE(StateOf(view, id).enabled) << id;
    doc->m_nFrameWidth = 720;
}

TEST_F(ViewCommandsTest, FitByZoomsWithinTheFitRangeOnly) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    int lo = 0, hi = 0;
    view->fnGetFitZoomRange(&lo, &hi);
    ASSERT_LE(lo, hi);
    ASSERT_LT(hi, 8) << "the main window cannot hold the canvas at 8";
    // Ctrl+Shift+8: beyond the range, nothing.
    const int before = view->fnGetZoom();
    Run(view, 33355);
    EXPECT_EQ(view->fnGetZoom(), before);
    // Ctrl+4 (1/4) and Ctrl+1 (1x) fit the child frame to their canvases.
    for (auto [id, z] : {std::pair<UINT, int>{33345, -4}, {33348, 1}, {33341, -8}}) {
        Run(view, id);
        EXPECT_EQ(view->fnGetZoom(), z) << id;
        CRect outer;
        view->GetParentFrame()->GetWindowRect(&outer);
        EXPECT_EQ(outer.Size(), view->fnGetChildFrameSize(z, FALSE)) << id;
        EXPECT_EQ(VxZoomTool()->m_nZoom, z);
    }
    // Fit in Window: the largest zoom that fits.
    Run(view, 33202);
    EXPECT_EQ(view->fnGetZoom(), hi);
    EXPECT_TRUE(StateOf(view, 33202).enabled);
    // A frame too large for any zoom: Fit is off and beeps.
    view->GetDocument()->m_nFrameWidth = 12000;
    view->GetDocument()->m_nFrameHeight = 9000;
    view->fnGetFitZoomRange(&lo, &hi);
    ASSERT_LT(hi, lo);
    EXPECT_FALSE(StateOf(view, 33202).enabled);
    const size_t beeps = driver.Beeps().size();
    VxZoomTool()->fnFitInWindow();
    EXPECT_EQ(driver.Beeps().size(), beeps + 1);
    EXPECT_EQ(driver.Beeps().back(), 1u);
}

TEST_F(ViewCommandsTest, SwitchingToPreviewRendersEveryObjectFirst) {
    CVxView* view = NewView(320, 240, 1.0);
    ASSERT_NE(view, nullptr);
    AddSampleObjects(view->GetDocument());
    Drain();
    CvxObjs& objs = view->GetDocument()->m_objs;
    std::vector<unsigned> heard;
    VxBarObserverHook() = [&](const char*, unsigned code, WPARAM, LPARAM) { heard.push_back(code); };
    ASSERT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    EXPECT_EQ(StateOf(view, 33206).checked, 1);
    EXPECT_EQ(StateOf(view, 33214).checked, 1);

    // A raster that fails: the error once, the mode kept.
    size_t boxes = driver.MessageBoxes().size();
    CVxView::s_nFailRasterAt = 3;
    Run(view, 33206);
    CVxView::s_nFailRasterAt = 0;
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_FALSE(VxStatusBar()->fnIsProgress());
    // The user stops it at the second object: the mode kept, no message.
    boxes = driver.MessageBoxes().size();
    CVxView::s_nAbortAtStep = 2;
    Run(view, 33206);
    CVxView::s_nAbortAtStep = 0;
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    EXPECT_FALSE(VxStatusBar()->fnIsProgress());
    heard.clear();

    // During playback there is no pre-render: a stop at the first object
    // would have kept wireframe.
    VxPlaybackHooks().isPlaying = [] { return TRUE; };
    CVxView::s_nAbortAtStep = 1;
    view->SendMessage(WM_COMMAND, MAKEWPARAM(33206, 0), 0);
    CVxView::s_nAbortAtStep = 0;
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_PREVIEW);
    VxPlaybackHooks().isPlaying = nullptr;
    Drain();
    Run(view, 33206);
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_WIREFRAME);
    // Ctrl+D: every raster made, preview, the frame told (93).
    heard.clear();
    view->SetFocus();
    driver.PressKey('D', kn::TestDriver::Control);
    Drain();
    EXPECT_EQ(view->m_nDisplayMode, VXMODE_PREVIEW);
    for (int i = 0; i < 6; ++i) // the shapes; the text keeps its glyphs' rasters
        EXPECT_NE(objs.fnGetObj(i)->fnGetGraphics()->fnGetRaster()->m_bufImage.m_hBuf, nullptr) << i;
    EXPECT_NE(std::find(heard.begin(), heard.end(), unsigned(VXN_VIEWMODE)), heard.end());
    EXPECT_EQ(view->m_pOutlineMap, nullptr);
    EXPECT_EQ(StateOf(view, 33206).checked, 0);
    VxBarObserverHook() = nullptr;
}

TEST_F(ViewCommandsTest, SwitchesForTitleSafeRulersGuidesAndGrid) {
    CVxView* view = NewView(320, 240, 1.5);
    ASSERT_NE(view, nullptr);
    struct Case {
        UINT id;
        BOOL CVxView::*field;
    } cases[] = {{33217, &CVxView::m_bShowTitleSafe},
                 {33208, &CVxView::m_bShowRulers},
                 {33209, &CVxView::m_bShowGuides},
                 {33210, &CVxView::m_bShowGrid}};
    CRect client;
    view->GetClientRect(&client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (int round = 0; round < 2; ++round) {
            const BOOL was = view->*c.field;
            view->ValidateRect(nullptr);
            view->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
            EXPECT_EQ(view->*c.field, !was);
            EXPECT_EQ(StateOf(view, c.id).checked, was ? 0 : 1);
            CRect pending;
            if (!::GetUpdateRect(view->m_hWnd, &pending, FALSE))
                pending.SetRectEmpty();
            CRect now;
            view->GetClientRect(&now);
            if (c.id == 33208)
                EXPECT_EQ(now.Width() < client.Width(), !was); // the rulers take room beside the view
            else if (c.id == 33209 || c.id == 33210)
                EXPECT_EQ(pending, client); // redrawn later
            else if (c.id == 33217 && was)
                EXPECT_EQ(pending, view->fnGetFrameClientRect(view->fnGetZoom()));
            else
                EXPECT_TRUE(pending.IsRectEmpty()); // drawn at once, or nothing to draw
            Drain();
        }
    }
    // The rulers' shown state follows the pair's.
    Run(view, 33208);
    EXPECT_TRUE(view->m_rulers.fnIsShown());
    EXPECT_EQ(view->m_rulers.m_settings.nZoom, view->fnGetZoom());
    Run(view, 33208);
    EXPECT_FALSE(view->m_rulers.fnIsShown());
    // The title safe frame drawn at once: its dotted ring lies inside the frame.
    Run(view, 33217);
    const kn::Surface shot = Client(view);
    const CRect safe = view->fnGetTitleSafeRect(view->fnGetZoom());
    int dots = 0;
    for (int x = safe.left; x < safe.right; ++x)
        dots += shot.Pixel(x, safe.top - 1) == 0 ? 1 : 0;
    EXPECT_GT(dots, safe.Width() / 3);
}

TEST_F(ViewCommandsTest, NewWindowNumbersTheViewsAndKeepsTheMode) {
    CVxView* first = NewView(720, 480, 1.0);
    ASSERT_NE(first, nullptr);
    first->m_nDisplayMode = VXMODE_PREVIEW;
    first->fnSetZoom(3);
    CVxView* second = NewWindow(first);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetDocument(), first->GetDocument());
    int lo = 0, hi = 0;
    first->fnGetFitZoomRange(&lo, &hi);
    EXPECT_EQ(second->fnGetZoom(), std::min(1, hi));
    EXPECT_EQ(second->m_nDisplayMode, VXMODE_PREVIEW);
    EXPECT_EQ(second->m_rulers.m_origin.x, -360);
    EXPECT_EQ(second->m_rulers.m_origin.y, -240);
    CString t1, t2;
    first->GetParentFrame()->GetWindowText(t1);
    second->GetParentFrame()->GetWindowText(t2);
    EXPECT_NE(std::string(t1).find(":1"), std::string::npos) << t1;
    EXPECT_NE(std::string(t2).find(":2"), std::string::npos) << t2;
    EXPECT_TRUE(second->GetParentFrame()->IsWindowVisible());
    CRect outer;
    second->GetParentFrame()->GetWindowRect(&outer);
    EXPECT_EQ(outer.Size(), second->fnGetChildFrameSize(second->fnGetZoom(), FALSE));
}

TEST_F(ViewCommandsTest, ContextCommandsGoToTheMainFrame) {
    CVxView* view = NewView(320, 240, 1.0);
    ASSERT_NE(view, nullptr);
    Drain();
    PostedToFrame();
    struct Case {
        UINT context, edit;
    } cases[] = {{35071, 33104}, {35072, 33105}, {35073, 33106}, {35074, 33107}, {35075, 33109}, {35076, 33108},
                 {35078, 33112}, {35079, 33113}, {35080, 33115}, {35081, 33114}, {35082, 33120}, {35083, 33121},
                 {35085, 33124}, {35086, 33110}, {35087, 33111}, {35077, 0},     {35084, 0}};
    for (const Case& c : cases) {
        view->SendMessage(WM_COMMAND, MAKEWPARAM(c.context, 0), 0);
        EXPECT_EQ(PostedToFrame(), std::vector<UINT>{c.edit}) << c.context;
    }
    // Properties is sent to the frame, never posted.
    view->SendMessage(WM_COMMAND, MAKEWPARAM(35088, 0), 0);
    EXPECT_TRUE(PostedToFrame().empty());
}

} // namespace

namespace {

// The window's title follows the view's zoom.
TEST_F(ViewCommandsTest, TheWindowTitleShowsTheZoom) {
    CVxView* view = NewView(720, 480, 1.0);
    ASSERT_NE(view, nullptr);
    auto title = [&] {
        CString t;
        view->GetParentFrame()->GetWindowText(t);
        return std::string(t);
    };
    Run(view, 33302);
    EXPECT_NE(title().find("(2x)"), std::string::npos) << title();
    driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("shots") + "/title-zoom2.png");
    Run(view, 33323);
    EXPECT_NE(title().find("(1/3x)"), std::string::npos) << title();
    Run(view, 33201);
    EXPECT_NE(title().find("(1x)"), std::string::npos) << title();
}

} // namespace
