// The standard toolbar: file, edit, order and panel buttons, with the
// Wireframe/Preview button following the active view.

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxView.h"

namespace {

// The 23 entries (0 a separator); entry 11 is the display-mode button.
constexpr UINT kButtons[CStdTool::kEntries] = {
    57600, 57601, 57603, 0, 33104, 33105, 33106, 0, 33101, 33102, 0, ID_VX_WIREFRAME, 0,
    33112, 33113, 33115, 33114, 0, ID_VX_BTN_LIBRARY, ID_VX_BTN_STYLE, ID_VX_BTN_TIMECTL, 0, 57669};

// Gives the mini frame the bar floats in, or null when it is docked or has no parent. The bar's
// direct parent is a dock bar, so the search for a frame starts one level up.
CFrameWnd* FloatingFrameOf(CControlBar* pBar) {
    CWnd* parent = pBar->GetParent();
    CFrameWnd* frame = parent ? parent->GetParentFrame() : nullptr;
    return frame && frame->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)) ? frame : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CStdTool, CToolBar)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

BOOL CStdTool::fnCreate(CWnd* pParent, UINT nID, DWORD dwTips) {
    if (!CreateEx(pParent, TBSTYLE_FLAT, WS_CHILD | CBRS_TOP | CBRS_BORDER_BOTTOM | CBRS_FLYBY | dwTips,
                  CRect(0, 0, 0, 0), nID))
        return FALSE;
    if (!SetButtons(kButtons, kEntries))
        return FALSE;
    fnSetButtonLook(VxUIConfig().m_bBigButton, VxUIConfig().m_bColorButton);
    // fnSetButtonLook does not test its LoadBitmap call, so a missing bitmap shows only here, as
    // an empty image well.
    return m_hbmImageWell != nullptr;
}

// SetButtons must have run before this, because SetButtonInfo changes entries that already exist.
void CStdTool::fnSetButtonLook(BOOL bLarge, BOOL bColor) {
    if (bLarge)
        SetSizes(CSize(32, 30), CSize(24, 22));
    else
        SetSizes(CSize(24, 22), CSize(16, 15));
    // Four bitmaps follow one another from the base: large colour 0, small colour 1, large without
    // colour 2, small without colour 3.
    m_nBitmap = m_nBaseBitmap + (bLarge ? 0 : 1) + (bColor ? 0 : 2);
    LoadBitmap(m_nBitmap);
    // Images in entry order, separators skipped: 8 is the wireframe image,
    // 17 the preview image.
    int image = 0;
    // The mode entry uses up image 8 without being set here, so the buttons after it start at
    // image 9 and the last one gets 16.
    for (int i = 0; i < kEntries; ++i) {
        if (kButtons[i] == 0)
            SetButtonInfo(i, ID_SEPARATOR, TBBS_SEPARATOR, 6);
        else if (i != kModeEntry)
            SetButtonInfo(i, kButtons[i], TBBS_BUTTON, image++);
        else
            ++image;
    }
    CVxView* view = VxCurrentView();
    fnSetModeButton(!view || view->m_nDisplayMode == VXMODE_WIREFRAME);
}

// The command changes together with the image, so a click sends a different command in each mode.
void CStdTool::fnSetModeButton(BOOL bWireframe) {
    if (bWireframe)
        SetButtonInfo(kModeEntry, ID_VX_WIREFRAME, TBBS_BUTTON, 8);
    else
        SetButtonInfo(kModeEntry, ID_VX_PREVIEW_BUTTON, TBBS_BUTTON, 17);
}

void CStdTool::OnLButtonDown(UINT nFlags, CPoint point) {
    if (CFrameWnd* frame = FloatingFrameOf(this))
        frame->BringWindowToTop();
    CToolBar::OnLButtonDown(nFlags, point);
}

void CStdTool::OnRButtonDown(UINT, CPoint point) {
    ClientToScreen(&point);
    ShowBarsMenu(point.x, point.y);
}

// Returns 1 for a notification acted on, and 0 for an unknown code or one that is ignored.
LRESULT CStdTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    if (VxBarObserverHook())
        VxBarObserverHook()("std", static_cast<unsigned>(nCode), wParam, lParam);
    switch (nCode) {
    case 0:
        fnSetButtonLook(static_cast<BOOL>(wParam), VxUIConfig().m_bColorButton);
        // Only a size change needs this: the floating frame must fit itself to the new buttons,
        // while the colour look keeps their size.
        if (CFrameWnd* frame = FloatingFrameOf(this))
            frame->RecalcLayout();
        return 1;
    case 10:
        fnSetButtonLook(VxUIConfig().m_bBigButton, static_cast<BOOL>(wParam));
        return 1;
    case 20:
        EnableBarToolTips(this, static_cast<BOOL>(wParam));
        return 1;
    case 30:
        OnUpdateCmdUI(VxMainFrame(), FALSE);
        return 1;
    case 70:
    case 93: {
        auto* view = dynamic_cast<CVxView*>(pSender);
        if (!view)
            return 0;
        if (nCode == 70 && !wParam)
            return 0;
        // Code 93 from a view that is not the current one is dropped, so the button keeps showing
        // the active view's mode.
        if (nCode == 93 && view != VxCurrentView())
            return 0;
        fnSetModeButton(view->m_nDisplayMode == VXMODE_WIREFRAME);
        return 1;
    }
    default:
        return 0;
    }
}
