// The marching ants round the active view's selection: each pass of the
// program's idle work moves them on by one step. While a selection shows, a
// 50 ms timer wakes the message loop, so the ants keep moving while the
// user does nothing, without the loop spinning in between.

#include "paintapp/document/FrameModel.h"
#include "paintapp/tools/FrbView.h"
#include "platform/gdi/Gdi.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/user/User.h"

namespace {

constexpr UINT_PTR kMarqueeTimer = 0x4D51;
constexpr UINT kMarqueeStepMs = 50;

// The window whose timer runs, null when none does.
HWND g_timerWindow = nullptr;

// The tick itself does nothing: the idle work after it draws the step.
void CALLBACK MarqueeTick(HWND, UINT, UINT_PTR, DWORD) {}

void StopTimer() {
    if (g_timerWindow && ::IsWindow(g_timerWindow))
        ::KillTimer(g_timerWindow, kMarqueeTimer);
    g_timerWindow = nullptr;
}

// The selection of the view's current frame with its layer, when it has a
// marquee to draw.
CSelection* ShownSelection(CFrbView* view, CFrameLayer** ppLayer) {
    if (!view || !view->m_hWnd || !view->fnHasCurrentFrame())
        return nullptr;
    CFrameLayer* layer = nullptr;
    if (!view->GetDocument()->fnGetFrameLayer(view->m_nCurFrame, &layer) || !layer)
        return nullptr;
    CSelection* sel = layer->m_pSel;
    if (!sel || sel->m_marquee.nEdges <= 0)
        return nullptr;
    *ppLayer = layer;
    return sel;
}

} // namespace

BOOL FrbMarqueeIdle(BOOL bEnabled) {
    CFrbView* view = bEnabled ? FrbActiveView() : nullptr;
    CFrameLayer* layer = nullptr;
    CSelection* sel = ShownSelection(view, &layer);
    if (!sel) {
        StopTimer();
        return FALSE;
    }
    HDC dc = ::GetDC(view->m_hWnd);
    if (!dc)
        return FALSE;
    RECT image;
    view->fnGetImageRect(&image);
    ::IntersectClipRect(dc, image.left, image.top, image.right, image.bottom);
    // The selection lies in layer coordinates; the view shows the frame.
    RECT rect;
    sel->fnGetRect(&rect);
    ::OffsetRect(&rect, layer->m_nOffsetX, layer->m_nOffsetY);
    sel32SetMarqueeColor(sel->m_bFloating ? 0xFFFFFF : 0xFFFF00, 0, &sel->m_marquee);
    sel32DrawMarquee(&rect, &sel->m_marquee, dc, view->m_hWnd, 12, view);
    ::ReleaseDC(view->m_hWnd, dc);
    if (g_timerWindow != view->m_hWnd) {
        StopTimer();
        if (::SetTimer(view->m_hWnd, kMarqueeTimer, kMarqueeStepMs, &MarqueeTick))
            g_timerWindow = view->m_hWnd;
    }
    return TRUE;
}
