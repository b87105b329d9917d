// The drawing view's first update, its hints and the ruler origin.

#include <algorithm>

#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

using namespace zvxtest;

// Adds exact control over the MDI client's size, which decides the opening zoom, and a way to read
// what a hint has invalidated before it is painted.
class ViewUpdateTest : public ViewTest {
public:
    // Resizes the main frame so that its MDI client is cx x cy.
    void SetMdiClient(int cx, int cy) {
        // Resizing the frame by the difference may not give the exact client at once, so the
        // result is measured again. After three tries it returns without an error, and callers
        // have to check the size themselves.
        for (int i = 0; i < 3; ++i) {
            CRect client, outer;
            ::GetClientRect(frame->m_hWndMDIClient, &client);
            if (client.Width() == cx && client.Height() == cy)
                return;
            frame->GetWindowRect(&outer);
            frame->SetWindowPos(nullptr, 0, 0, outer.Width() + cx - client.Width(),
                                outer.Height() + cy - client.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
            driver.PumpUntilIdle();
        }
    }
    // The pasteboard of a new document.
    static double Pasteboard() { return 1.5; }
    // The rectangle that waits to be painted (empty when none).
    static CRect Pending(CVxView* view) {
        // Passing FALSE leaves the background unerased, and asking does not validate anything, so
        // the pending area can be read repeatedly.
        CRect r;
        if (!::GetUpdateRect(view->m_hWnd, &r, FALSE))
            r.SetRectEmpty();
        return r;
    }
};

TEST_F(ViewUpdateTest, DocumentsOpenAtTheLargestZoomThatFits) {
    // The documents keep the pasteboard they are made with.
    CVxView* probe = NewView(720, 480, Pasteboard());
    ASSERT_NE(probe, nullptr);
    // The probe view supplies the child frame size each zoom needs, so the cases below do not
    // depend on border or ruler widths.
    const CSize at1 = probe->fnGetChildFrameSize(1, FALSE);
    const CSize at2 = probe->fnGetChildFrameSize(-2, FALSE);
    const CSize at8 = probe->fnGetChildFrameSize(-8, FALSE);
    // The probe is closed before the cases start, so each of them opens its document without it.
    probe->GetDocument()->OnCloseDocument();
    Drain();
    // The cases sit on the edges of the choice. A client exactly as large as the frame needs still
    // takes that zoom, and one pixel less in width already moves 1 down to -2. A zoom of 0 is only
    // a marker for a client too small even for -8.
    struct Case {
        CSize mdi;
        int zoom;
    } cases[] = {{at1, 1}, {CSize(at1.cx - 1, at1.cy), -2}, {at2, -2}, {at8, -8}, {CSize(at8.cx - 1, at8.cy - 1), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "client " << c.mdi.cx << "x" << c.mdi.cy);
        SetMdiClient(c.mdi.cx, c.mdi.cy);
        CRect mdi;
        ::GetClientRect(frame->m_hWndMDIClient, &mdi);
        // One pixel decides the zoom, so a client that missed its size would make the case
        // meaningless.
        ASSERT_EQ(mdi.Size(), c.mdi);
        CVxView* view = NewView(720, 480, Pasteboard());
        ASSERT_NE(view, nullptr);
        if (c.zoom == 0) {
            // Nothing fits: actual size with the whole canvas to scroll.
            EXPECT_EQ(view->fnGetZoom(), 1);
            EXPECT_EQ(view->GetTotalSize(), view->fnGetCanvasSize(1));
        } else {
            EXPECT_EQ(view->fnGetZoom(), c.zoom);
        }
        // The ruler origin is the frame's top-left corner.
        EXPECT_EQ(view->m_rulers.m_origin.x, -360);
        // Document units count from the centre of the frame, so 720 x 480 puts the corner at -720
        // / 2 = -360 and -480 / 2 = -240.
        EXPECT_EQ(view->m_rulers.m_origin.y, -240);
        EXPECT_EQ(VxCurrentView(), view);
        view->GetDocument()->OnCloseDocument();
        Drain();
    }
}

TEST_F(ViewUpdateTest, AMissingBackgroundFileIsAskedForAndLeftOut) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        // The document is assembled step by step instead of through OpenDocumentFile, so that the
        // missing image is in place before the first update looks for it.
        CDocTemplate* tmpl = app->m_pTemplate;
        auto* doc = dynamic_cast<CVxDoc*>(tmpl->CreateNewDocument());
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->OnNewDocument());
        doc->m_background.m_nKind = CVxBackground::KIND_IMAGE;
        doc->m_background.m_strImagePath = "/no/such/folder/back.png";
        CFrameWnd* child = tmpl->CreateNewFrame(doc, nullptr);
        ASSERT_NE(child, nullptr);
        const size_t boxes = driver.MessageBoxes().size();
        // The message box blocks inside InitialUpdateFrame, so the answer must be arranged
        // beforehand. The button's control ID is the same number as the answer.
        driver.OnModal([this, answer](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, answer)); });
        tmpl->InitialUpdateFrame(child, doc, TRUE);
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(driver.MessageBoxes().back().text,
                  "Cannot find the specified file [/no/such/folder/back.png] for the reference background.\nDo you "
                  "want to try to find this file yourself?");
        // Either answer drops the image and falls back to the plain colour.
        EXPECT_EQ(doc->m_background.m_nKind, CVxBackground::KIND_COLOR);
        auto* view = dynamic_cast<CVxView*>(child->GetActiveView());
        ASSERT_NE(view, nullptr);
        MSG msg{};
        // Yes posts a command to the view, and No must not. It is taken off the queue here, before
        // Drain could dispatch it.
        const BOOL posted = ::PeekMessageA(&msg, view->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(posted && LOWORD(msg.wParam) == 33212, answer == IDYES);
        Drain();
    }
}

TEST_F(ViewUpdateTest, HintsInvalidateWhatChanged) {
    CVxView* first = NewView(320, 240, 1.0);
    ASSERT_NE(first, nullptr);
    CVxDoc* doc = first->GetDocument();
    ASSERT_TRUE(doc->m_objs.fnAddObj(MakeObj(Obj({Square(-20, -20, 30)}, Filled(0x3060C0))).release(), nullptr));
    CvxObj* obj = doc->m_objs.fnGetObj(0);
    // Hints 4 and 5 carry no object, yet their rows expect this object's rectangle, so it has to
    // be selected.
    doc->m_objs.fnSelectAll();
    CVxView* other = NewWindow(first);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, first);
    ASSERT_EQ(VxCurrentView(), other);
    // The first view is not current: its hints invalidate without drawing.
    CRectd part(-10, -10, 10, 5);
    struct Case {
        int hint;
        CObject* object;
        int mode;
        CRect expected;
    };
    const CRect frameRect = first->fnGetFrameClientRect(first->fnGetZoom());
    // The TRUE rectangle is what hints 2 and 4 repaint in wireframe, and the FALSE one below is
    // what hints 3 and 5 repaint in preview.
    CRect objRect = first->fnDocToClientRect(obj->fnGetObjPaintRect(TRUE));
    CRect objRaster = first->fnDocToClientRect(obj->fnGetObjPaintRect(FALSE));
    CRect canvas = first->fnCanvasRect();
    CRect partRect = first->fnDocToClientRect(part);
    // An empty rectangle means that no repaint is expected, except for hint 1 without an object,
    // where the loop puts in the whole client. Hints 3 and 5 appear twice because they must
    // repaint in preview but do nothing in wireframe.
    const Case cases[] = {
        {1, reinterpret_cast<CObject*>(&part), VXMODE_WIREFRAME, partRect},
        {1, nullptr, VXMODE_WIREFRAME, CRect()}, // the whole client
        {2, obj, VXMODE_WIREFRAME, objRect},
        {3, obj, VXMODE_WIREFRAME, CRect(0, 0, 0, 0)},
        {3, obj, VXMODE_PREVIEW, objRaster},
        {4, nullptr, VXMODE_WIREFRAME, objRect},
        {5, nullptr, VXMODE_WIREFRAME, CRect(0, 0, 0, 0)},
        {5, nullptr, VXMODE_PREVIEW, objRaster},
        {7, nullptr, VXMODE_WIREFRAME, CRect(0, 0, 0, 0)}, // guides hidden
        {8, nullptr, VXMODE_WIREFRAME, CRect(0, 0, 0, 0)}, // grid hidden
        {18, nullptr, VXMODE_WIREFRAME, CRect(0, 0, 0, 0)}, // title safe hidden
    };
    CRect client;
    first->GetClientRect(&client);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << " mode " << c.mode);
        first->m_nDisplayMode = c.mode;
        // Clearing the pending area first keeps one row's result out of the next.
        first->ValidateRect(nullptr);
        // UpdateAllViews skips the sender, so passing the current view leaves it out and the hint
        // reaches the first view.
        doc->UpdateAllViews(other, c.hint, c.object);
        const CRect expected = c.hint == 1 && !c.object ? client : c.expected;
        if (expected.IsRectEmpty()) {
            EXPECT_TRUE(Pending(first).IsRectEmpty());
        } else {
            CRect want;
            // Windows clips the update area to the client, so the expected rectangle is clipped
            // the same way.
            want.IntersectRect(expected, client);
            EXPECT_EQ(Pending(first), want);
        }
    }
    // Shown guides, grid and title safe area repaint.
    first->m_nDisplayMode = VXMODE_WIREFRAME;
    first->m_bShowGuides = first->m_bShowGrid = first->m_bShowTitleSafe = TRUE;
    // The same hints invalidated nothing in the table above, where guides and grid were hidden.
    for (int hint : {7, 8}) {
        first->ValidateRect(nullptr);
        doc->UpdateAllViews(other, hint, nullptr);
        EXPECT_EQ(Pending(first), client) << hint;
    }
    first->ValidateRect(nullptr);
    doc->UpdateAllViews(other, 18, nullptr);
    CRect want;
    // Hint 18 repaints only the frame, not the pasteboard around it.
    want.IntersectRect(frameRect, client);
    EXPECT_EQ(Pending(first), want);
    // 6: the frame's size changed: new scroll sizes and the origin reset.
    first->m_rulers.m_origin = CPointd(5, 5);
    // Widening from 320 to 400 moves the left edge from -160 to -200. The origin was set to 5, 5
    // so that a reset can be told from an origin left alone.
    doc->m_nFrameWidth = 400;
    doc->UpdateAllViews(nullptr, 6, nullptr);
    EXPECT_EQ(first->GetTotalSize(), first->fnGetCanvasSize(first->fnGetZoom()));
    EXPECT_EQ(first->m_rulers.m_origin.x, -200);
    // 17 discards the outline map; 19 puts the time in the title.
    Drain();
    // The map has to exist first, or the null check after hint 17 would prove nothing.
    ASSERT_NE(first->fnGetOutlineMap(), nullptr);
    doc->UpdateAllViews(nullptr, 17, nullptr);
    EXPECT_EQ(first->m_pOutlineMap, nullptr);
    CString before;
    first->GetParentFrame()->GetWindowText(before);
    doc->m_nFrameCount = 300;
    doc->fnGoTo(0.5);
    doc->UpdateAllViews(nullptr, 19, nullptr);
    CString after;
    first->GetParentFrame()->GetWindowText(after);
    // Matching VxChildTitle alone would also pass if the time never reached the title, so the text
    // must have changed too.
    EXPECT_NE(before, after);
    EXPECT_EQ(after, VxChildTitle(doc->GetTitle(), 1, *doc, first->fnGetZoom()));
}

TEST_F(ViewUpdateTest, TheRulerOriginFollowsDropsAndTheViewsGeometry) {
    CVxView* view = NewView(720, 480, 1.5);
    ASSERT_NE(view, nullptr);
    view->fnSetZoom(2);
    // At zoom 2 the frame alone is 1440 x 960, so this client leaves room to scroll to 37, 21.
    SetClientSize(view, 500, 400);
    Command(33208);
    ASSERT_TRUE(view->m_bShowRulers);
    ASSERT_TRUE(view->m_rulers.fnIsShown());
    view->fnScrollToPos(37, 21);
    // The settings: canvas at actual size and at the zoom, the visible
    // top-left, the origin in zoomed frame pixels.
    const tagRULERSET& set = view->m_rulers.m_settings;
    // The reference points at the live settings, so later checks see each change without fetching
    // them again.
    EXPECT_EQ(set.nCanvasWidth, view->fnGetCanvasSize(1).cx);
    EXPECT_EQ(set.nZoomedCanvasHeight, view->fnGetCanvasSize(2).cy);
    EXPECT_EQ(set.nFirstVisibleX, 37);
    EXPECT_EQ(set.nFirstVisibleY, 21);
    EXPECT_EQ(set.nZoom, 2);
    // The origin starts at the frame's corner, and (-360 + 360) * 2 = 0.
    EXPECT_EQ(set.nOriginX, 0);
    EXPECT_EQ(set.nOriginY, 0);
    CRect screen = view->fnCanvasRect();
    view->ClientToScreen(&screen);
    EXPECT_EQ(CRect(set.rcCanvas), screen);

    // Dropped origins round half away from zero: 10.5 -> 11, -10.5 -> -11.
    std::vector<unsigned> heard;
    // The hook keeps a reference to heard, so it must be removed before this test ends.
    VxBarObserverHook() = [&](const char*, unsigned code, WPARAM, LPARAM) { heard.push_back(code); };
    struct Drop {
        double docX;
        double want;
    } drops[] = {{10.5, 11.0}, {-10.5, -11.0}, {3.0, 3.0}, {-3.0, -3.0}};
    for (const Drop& d : drops) {
        // At zoom 2 a frame pixel is half a unit.
        const int fx = static_cast<int>((d.docX + 360) * 2);
        // The offset turns a frame pixel into a client one. For 10.5 the frame pixel is (10.5 +
        // 360) * 2 = 741, and after rounding to 11 the settings must hold 742. For -10.5 it is
        // 699, which becomes 698.
        const CPoint client(fx - view->fnOffset().x, 100);
        CPoint pt = client;
        view->ClientToScreen(&pt);
        // Emptied for each drop, so the notification found below belongs to this one.
        heard.clear();
        view->fnSetRulerOrigin(pt.x, pt.y);
        EXPECT_EQ(view->m_rulers.m_origin.x, d.want) << d.docX;
        EXPECT_EQ(set.nOriginX, static_cast<int>((d.want + 360) * 2));
        EXPECT_NE(std::find(heard.begin(), heard.end(), unsigned(VXN_ORIGINCHANGE)), heard.end());
    }
    VxBarObserverHook() = nullptr;
    // With the grid shown the whole view is erased; hidden, nothing is.
    view->ValidateRect(nullptr);
    view->fnSetRulerOrigin(0, 0);
    EXPECT_TRUE(Pending(view).IsRectEmpty());
    view->m_bShowGrid = TRUE;
    // The same point is dropped again, so the origin ends where it was and the view must still be
    // repainted.
    view->fnSetRulerOrigin(0, 0);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(Pending(view), client);
    Drain();

    // Rulers that refuse their settings: 21019, rulers off, origin kept.
    const size_t boxes = driver.MessageBoxes().size();
    const CPointd origin = view->m_rulers.m_origin;
    // The zoom change sets the rulers up again, and that setup is the one refused.
    CRulerPair::s_nRefuseSetups = 1;
    view->fnSetZoom(1);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("Cannot change the location of the ruler origin."),
              std::string::npos);
    EXPECT_FALSE(view->m_bShowRulers);
    EXPECT_FALSE(view->m_rulers.fnIsShown());
    // The zoom itself changed, but the origin must still be the one saved before the refusal.
    EXPECT_EQ(view->m_rulers.m_origin.x, origin.x);
    // Rulers off: synchronising changes nothing.
    const int setups = view->m_rulers.m_nSetups;
    view->fnSetZoom(2);
    EXPECT_EQ(view->m_rulers.m_nSetups, setups);
}

} // namespace
