/*
 * Drives a view's horizontal and vertical ruler bars as one unit and gives both the same computed
 * scale. fnShow creates and docks the bars the first time, makes each the other's partner, shows
 * them and then calls fnSetup to lay them out. fnSetup stores its settings even before the bars
 * exist, and returns early when the font or the zoom does not allow a scale. Hiding keeps the
 * windows, so a later show reuses them.
 */
#include "vectorapp/rulers/RulerPair.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/user/User.h"
#include "vectorapp/view/VxView.h"

int CRulerPair::s_nRefuseSetups = 0;

CRulerPair::~CRulerPair() {
    if (m_vert.m_hWnd)
        m_vert.DestroyWindow();
    if (m_horz.m_hWnd)
        m_horz.DestroyWindow();
}

BOOL CRulerPair::fnSetup(CView* pView, const tagRULERSET& settings) {
    if (s_nRefuseSetups > 0) {
        --s_nRefuseSetups;
        return FALSE;
    }
    ++m_nSetups;
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !view->m_hWnd)
        return FALSE;
    HFONT font = CRulerBar::fnGetRulerFont();
    if (!font)
        return FALSE;
    // Measured once and then shared by all pairs. A cell 13 high with a descent of 3 gives a digit
    // height of 10.
    if (CRulerBar::s_digit.cx < 0) {
        // The digit "5": its width, and its height above the baseline.
        HDC dc = ::GetDC(view->m_hWnd);
        HGDIOBJ old = ::SelectObject(dc, font);
        SIZE size{};
        TEXTMETRICA metrics{};
        const BOOL ok = ::GetTextExtentPoint32A(dc, "5", 1, &size) && ::GetTextMetricsA(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(view->m_hWnd, dc);
        if (!ok)
            return FALSE;
        CRulerBar::s_digit = SIZE{size.cx, size.cy - metrics.tmDescent};
    }
    // RulerComputeScale rewrites what it is given, so it gets a copy; after a refusal m_settings
    // still holds the last good scale.
    tagRULERSET set = settings;
    if (!RulerComputeScale(&set, CRulerBar::s_digit.cx, CRulerBar::s_digit.cy))
        return FALSE;
    m_settings = set;
    if (!m_bCreated)
        return TRUE;
    return m_horz.fnCreate(view, set) && m_vert.fnCreate(view, set);
}

void CRulerPair::fnStoreValue(int, int nValue, int, int* pOut) {
    if (pOut)
        *pOut = nValue;
}

BOOL CRulerPair::fnShow(CView* pView, CFrameWnd* pFrame, const tagRULERSET& settings, BOOL bShow) {
    bShow = bShow ? TRUE : FALSE;
    if (bShow == m_bShown)
        return TRUE;
    if (!pFrame)
        return FALSE;
    if (!bShow) {
        pFrame->ShowControlBar(&m_horz, FALSE, FALSE);
        pFrame->ShowControlBar(&m_vert, FALSE, FALSE);
        m_bShown = FALSE;
        return TRUE;
    }
    if (!m_bCreated) {
        if (!m_horz.Create(pFrame, IDW_HORZ_RULER))
            return FALSE;
        if (!m_vert.Create(pFrame, IDW_VERT_RULER)) {
            // Without this a later fnShow would call Create on a horizontal bar that already has
            // its window.
            m_horz.DestroyWindow();
            return FALSE;
        }
        pFrame->DockControlBar(&m_horz, AFX_IDW_DOCKBAR_TOP);
        pFrame->DockControlBar(&m_vert, AFX_IDW_DOCKBAR_LEFT);
        m_horz.fnSetView(&m_vert);
        m_vert.fnSetView(&m_horz);
        m_bCreated = TRUE;
    }
    pFrame->ShowControlBar(&m_horz, TRUE, FALSE);
    pFrame->ShowControlBar(&m_vert, TRUE, FALSE);
    pFrame->RecalcLayout();
    m_bShown = TRUE;
    // A failure is the view's to report when it synchronises the rulers.
    fnSetup(pView, settings);
    return TRUE;
}

BOOL CRulerPair::fnScrollRulers(int x, int y) {
    // The vertical ruler is scrolled only if the horizontal one accepted its position.
    return m_horz.fnScrollTo(x) && m_vert.fnScrollTo(y);
}

void CRulerPair::fnTrackCursor(int x, int y) {
    if (!m_bShown)
        return;
    m_horz.fnTrackCursor(x, y);
    m_vert.fnTrackCursor(x, y);
}

void CRulerPair::fnDrawViewMarks(CVxView* pView, CDC* pDC, const RECT& rect) {
    if (!m_bShown)
        return;
    m_horz.fnDrawViewMarks(pView, pDC, rect);
    m_vert.fnDrawViewMarks(pView, pDC, rect);
}
