// The drawing view's View commands: zoom and fit, the display mode, title
// safe area, rulers, guides and grid, New Window and the context menus'
// commands passed on to the main frame.

#include <algorithm>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxFrameModes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/ZoomTool.h"
#include "vectorapp/view/VxView.h"

// Turns command ids into changes of one view's state. Zoom handlers work out a signed zoom, where
// 2 and up enlarges and -2 and down reduces, and pass it to the zoom tool; the switches flip a
// member flag and then redraw from it. The two heavier commands prepare first: leaving wireframe
// makes the rasters before the mode changes, and a new window gets its zoom, origin and mode
// before it is shown. The update handler reads the same flags and the same fit range for the menu
// state.
int CVxView::s_nFailRasterAt = 0;
// Compared with i + 1 in the raster loop, as the value above is, so it counts objects from one and
// zero matches none.
int CVxView::s_nAbortAtStep = 0;

namespace {

// The zoom of a "Fit in Window By" item.
int FitByZoom(UINT nID) {
    // Skips -1 and 0, which are not used as zooms: 33346 gives -3, 33347 gives -2, 33348 gives 1
    // and 33349 gives 2.
    return nID <= 33347 ? static_cast<int>(nID) - 33349 : static_cast<int>(nID) - 33347;
}

// The zoom of an "x2".."x8" or "x1/2".."x1/8" item.
int LevelZoom(UINT nID) {
    // 33302 to 33308 give 2 to 8, and 33322 to 33328 give -2 to -8.
    return nID <= 33308 ? static_cast<int>(nID) - 33300 : 33320 - static_cast<int>(nID);
}

CWnd* MainWindow() {
    return AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
}

} // namespace

// ---------------------------------------------------------------- zoom

void CVxView::OnActualView() {
    VxZoomTool()->fnZoomTo(1, TRUE, nullptr);
}

void CVxView::OnZoomLevel(UINT nID) {
    VxZoomTool()->fnZoomTo(LevelZoom(nID), TRUE, nullptr);
}

void CVxView::OnZoomIn() {
    // While a window of this thread holds the mouse, as during a drag, the command is ignored.
    if (::GetCapture())
        return;
    // The step starts from the current view's zoom, which need not be the view that got the
    // command.
    CVxView* view = VxCurrentView() ? VxCurrentView() : this;
    const int z = view->fnGetZoom();
    // Steps over -1 and 0: from -3 to -2, then to 1, then to 2.
    VxZoomTool()->fnZoomTo(z == -2 ? 1 : z + 1, TRUE, nullptr);
}

void CVxView::OnZoomOut() {
    if (::GetCapture())
        return;
    CVxView* view = VxCurrentView() ? VxCurrentView() : this;
    const int z = view->fnGetZoom();
    VxZoomTool()->fnZoomTo(z == 1 ? -2 : z - 1, TRUE, nullptr);
}

void CVxView::OnFitInWindow() {
    VxZoomTool()->fnFitInWindow();
}

void CVxView::OnFitBy(UINT nID) {
    int lo = 0, hi = 0;
    fnGetFitZoomRange(&lo, &hi);
    // An empty range means that no zoom fits.
    if (hi < lo)
        return;
    const int z = FitByZoom(nID);
    if (z < lo || z > hi)
        return;
    fnZoomAndFitWindow(z);
    // The view did this zoom without the tool, so the tool is told the new ratio.
    VxZoomTool()->fnSetRatio(z);
}

// ---------------------------------------------------------------- switches

void CVxView::fnToggleDisplayMode() {
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    const int n = objs.fnGetObjNo();
    // Only the way from wireframe to preview needs rasters; the way back, an empty drawing and
    // playback skip this.
    if (m_nDisplayMode == VXMODE_WIREFRAME && !VxIsPlaying() && n > 0) {
        // Every raster is made before the first preview tile, with a
        // progress the user may stop.
        CWaitCursor wait;
        CVxStatusBar* bar = VxStatusBar();
        // The status bar may be missing or refuse the progress; the loop then runs on without a
        // way to stop it.
        const BOOL progress = bar && bar->fnBeginProgress(nullptr, n + 1, TRUE);
        auto end = [&] {
            if (progress)
                bar->fnEndProgress();
            if (bar)
                bar->fnClearMessage();
        };
        for (int i = 0; i < n; ++i) {
            // A forced failure skips the raster update, so it has to record an error itself before
            // ShowLastError.
            const bool failed = s_nFailRasterAt == i + 1;
            if (failed || !objs.fnGetObj(i)->fnGetGraphics()->fnUpdateRaster(1)) {
                if (failed)
                    c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_COMMANDS, 4, 0);
                end();
                ShowLastError(m_hWnd);
                return;
            }
            // Stopping leaves the view in wireframe, because the mode changes only after the loop.
            const bool stop = s_nAbortAtStep == i + 1 || (progress && !bar->fnStepProgress(i + 1));
            if (stop) {
                end();
                return;
            }
        }
        end();
    }
    m_nDisplayMode = m_nDisplayMode == VXMODE_WIREFRAME ? VXMODE_PREVIEW : VXMODE_WIREFRAME;
    fnDiscardOutlineMap();
    VxNotifyFrame(this, VXN_VIEWMODE, 0, 0);
    CWaitCursor wait;
    fnInvalidate(nullptr, TRUE, FALSE);
}

void CVxView::fnToggleTitleSafe() {
    // Switching on can draw the lines over the pixels already there; switching off has to repaint
    // the frame to remove them.
    const BOOL wasOn = m_bShowTitleSafe;
    m_bShowTitleSafe = !m_bShowTitleSafe;
    if (wasOn)
        fnInvalidateTitleSafe(FALSE);
    else
        fnDrawTitleSafe(nullptr, nullptr);
}

void CVxView::fnToggleRulers() {
    tagRULERSET set;
    if (m_bShowRulers) {
        m_rulers.fnShow(this, GetParentFrame(), set, FALSE);
        // The flag is read back from the rulers, so it stays true to what is on screen even if
        // showing them fails.
        m_bShowRulers = m_rulers.fnIsShown();
        return;
    }
    fnBuildRulerSettings(&set);
    m_rulers.fnShow(this, GetParentFrame(), set, TRUE);
    m_bShowRulers = m_rulers.fnIsShown();
    if (m_bShowRulers)
        fnSyncRulerOrigin();
}

void CVxView::OnDisplayMode() {
    fnToggleDisplayMode();
}

void CVxView::OnTitleSafe() {
    fnToggleTitleSafe();
}

void CVxView::OnRulers() {
    fnToggleRulers();
}

void CVxView::OnGuides() {
    m_bShowGuides = !m_bShowGuides;
    fnInvalidate(nullptr, FALSE, FALSE);
}

void CVxView::OnGrid() {
    m_bShowGrid = !m_bShowGrid;
    fnInvalidate(nullptr, FALSE, FALSE);
}

// ---------------------------------------------------------------- New Window

void CVxView::fnNewWindow() {
    CVxDoc* doc = GetDocument();
    int lo = 0, hi = 0;
    fnGetFitZoomRange(&lo, &hi);
    // Opens at actual size, or at the largest zoom that fits if that is smaller: a top of 4 gives
    // 1, a top of -3 gives -3.
    const int z = fnNormalizeZoom(std::min(1, hi));
    const CSize size = fnGetChildFrameSize(z, FALSE);
    CDocTemplate* tmpl = doc->GetDocTemplate();
    CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(doc, GetParentFrame()) : nullptr;
    if (!frame) {
        ShowErrorById(m_hWnd, IDS_NO_MDI_CHILD, VXERR_COMMANDS, 0, 0);
        return;
    }
    // The initial update without making the frame visible (the view's own
    // update activates it).
    tmpl->InitialUpdateFrame(frame, doc, FALSE);
    // MFC sends this message itself only when it makes the frame visible. It goes out before the
    // settings below, so the view's initial update cannot overwrite them.
    frame->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (auto* view = dynamic_cast<CVxView*>(frame->GetActiveView())) {
        view->fnSetZoom(z);
        view->fnSetRulerOriginDoc(CPointd(-fnGetDocOrigin().x, -fnGetDocOrigin().y));
        view->m_nDisplayMode = m_nDisplayMode;
        view->fnDiscardOutlineMap();
    }
    // Numbers the frames afresh from 1 in view order; MFC adds a positive m_nWindow to the title.
    int number = 1;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        CView* v = doc->GetNextView(pos);
        if (CFrameWnd* f = v ? v->GetParentFrame() : nullptr) {
            f->m_nWindow = number++;
            f->OnUpdateFrameTitle(TRUE);
        }
    }
    // Keeps the position and the z-order, and shows the frame for the first time, now that it is
    // set up.
    frame->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

void CVxView::OnWindowNew() {
    fnNewWindow();
}

// ---------------------------------------------------------------- context menus

void CVxView::OnForwardEdit(UINT nID) {
    // A table, since the two id ranges do not run in step: 35075 maps to 33109 but 35076 to 33108.
    static const struct {
        UINT context, edit;
    } kForward[] = {{35071, 33104}, {35072, 33105}, {35073, 33106}, {35074, 33107}, {35075, 33109},
                    {35076, 33108}, {35078, 33112}, {35079, 33113}, {35080, 33115}, {35081, 33114},
                    {35082, 33120}, {35083, 33121}, {35085, 33124}, {35086, 33110}, {35087, 33111}};
    UINT edit = 0;
    for (const auto& f : kForward)
        if (f.context == nID)
            edit = f.edit;
    // Posted, so the command runs after this handler has returned.
    if (CWnd* main = MainWindow())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(edit, 0), 0);
}

void CVxView::OnProperties() {
    // Sent, so this returns only when the command is done.
    if (CWnd* main = MainWindow())
        main->SendMessage(WM_COMMAND, MAKEWPARAM(33002, 0), 0);
}

// ---------------------------------------------------------------- menu state

void CVxView::OnUpdateViewCommand(CCmdUI* pCmdUI) {
    const UINT id = pCmdUI->m_nID;
    switch (id) {
    case ID_VX_FIT_WINDOW:
    case 33203: {
        int lo = 0, hi = 0;
        fnGetFitZoomRange(&lo, &hi);
        pCmdUI->Enable(hi >= lo);
        return;
    }
    case ID_VX_WIREFRAME:
    case ID_VX_PREVIEW_BUTTON:
        pCmdUI->SetCheck(m_nDisplayMode == VXMODE_WIREFRAME);
        return;
    case ID_VX_RULERS:
        pCmdUI->SetCheck(m_bShowRulers);
        return;
    case ID_VX_GUIDES:
        pCmdUI->SetCheck(m_bShowGuides);
        return;
    case ID_VX_GRID:
        pCmdUI->SetCheck(m_bShowGrid);
        return;
    case ID_VX_TITLE_SAFE:
        pCmdUI->SetCheck(m_bShowTitleSafe);
        return;
    default:
        break;
    }
    // The frame is asked first; only ids it does not handle reach the zoom test below.
    if (IVxFrameModes* frame = VxFrameModes(); frame && frame->fnUpdateFrameCommand(pCmdUI))
        return;
    if ((id >= 33302 && id <= 33308) || (id >= 33322 && id <= 33328)) {
        pCmdUI->Enable(fnIsZoomValid(LevelZoom(id)));
        return;
    }
    pCmdUI->Enable(TRUE);
}
