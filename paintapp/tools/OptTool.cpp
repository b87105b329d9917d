/*
 * Hosts ten tool panels, ids 500 to 509, in one bar and shows one at a time. fnCreatePanels makes
 * them all up front, hidden, and m_panels owns them at index id - 500. After that WindowProc
 * drives the bar: WM_FRB_TOOL switches the visible panel through fnActivate, and the document and
 * colour notices are handed to all panels, shown or not. The panels share one size, taken from the
 * largest, so switching never resizes the bar.
 */
#include "paintapp/tools/CloneTool.h"
#include <algorithm>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/mfc/CException.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/SelectTool.h"
#include "paintapp/tools/Tool.h"
#include "paintapp/tools/Transform.h"
#include "paintapp/tools/GrabberTool.h"
#include "paintapp/tools/ZoomTool.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"

COptTool::~COptTool() {
    // The window goes before its object, because the object still handles the messages sent during
    // destruction.
    for (CTool*& p : m_panels) {
        if (p && p->m_hWnd)
            p->DestroyWindow();
        delete p;
        p = nullptr;
    }
}

CTool* COptTool::fnGetPanel(int nId) const {
    return nId >= 500 && nId <= 509 ? m_panels[nId - 500] : nullptr;
}

BOOL COptTool::fnCreatePanels() {
    for (int i = 0; i < 10; ++i) {
        const int id = 500 + i;
        CTool* p = nullptr;
        // When memory runs out p stays null, so this case joins a failed Create in the cleanup
        // below. An MFC exception caught by pointer is released with Delete.
        try {
            if (id == 508)
                p = new CPaintingTool;
            else if (id == 509)
                p = new CRetouchTool;
            else if (id == 504)
                p = new CCloneTool;
            else if (id == 500)
                p = new CRectSelectTool;
            else if (id == 501)
                p = new CLassoTool;
            else if (id == 502)
                p = new CMagicWandTool;
            else if (id == 503)
                p = new CTransformTool;
            else if (id == 505)
                p = new CColorTool;
            else if (id == 506)
                p = new CViewZoomTool;
            else if (id == 507)
                p = new CGrabberTool;
            else
                p = new CTool(id);
        } catch (CMemoryException* x) {
            x->Delete();
            c32SetDLLErrInfo(nullptr, 1001, 2, 14005, 2, 2);
        }
        HINSTANCE old = AfxGetResourceHandle();
        // Create has to find the panel's dialog template in the FBRC module. The previous handle
        // is put back before the result is looked at, so both outcomes leave it restored.
        AfxSetResourceHandle(Get_FBRC_InstanceHandle());
        const BOOL made = p && p->Create(UINT(id), this);
        AfxSetResourceHandle(old);
        if (!made) {
            // It is all or nothing: the panel just made isn't in m_panels yet and is deleted on
            // its own, then the earlier ones are taken down.
            delete p;
            for (CTool*& q : m_panels) {
                if (q && q->m_hWnd)
                    q->DestroyWindow();
                delete q;
                q = nullptr;
            }
            return FALSE;
        }
        p->ShowWindow(SW_HIDE);
        m_panels[i] = p;
    }
    const SIZE b = GetToolButtonSize();
    for (CTool* p : m_panels)
        p->fnRelayout(b.cx, b.cy);
    fnPlacePanels();
    SetWindowText(FrbString(20006).c_str());
    return TRUE;
}

// The bar's fixed size follows the largest panel of all ten.
void COptTool::fnPlacePanels() {
    const int bx = ::GetSystemMetrics(SM_CXBORDER), by = ::GetSystemMetrics(SM_CYBORDER);
    int w = 0, h = 0;
    for (CTool* p : m_panels) {
        if (!p)
            continue;
        RECT r;
        p->GetWindowRect(&r);
        w = std::max<int>(w, r.right - r.left);
        h = std::max<int>(h, r.bottom - r.top);
    }
    // With a largest width of 200, a largest height of 300 and 1-pixel borders, the bar is 204 by
    // 304 and each panel sits at (2, 2), which leaves two borders on every side.
    m_sizeDefault = CSize(w + 4 * bx, h + 4 * by);
    for (CTool* p : m_panels)
        if (p)
            p->SetWindowPos(nullptr, 2 * bx, 2 * by, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void COptTool::fnActivate(int nId) {
    if (nId == m_nActive || nId < 500 || nId > 509)
        return;
    const int old = m_nActive;
    CTool* from = fnGetPanel(old);
    CTool* to = fnGetPanel(nId);
    // The old panel is told and hidden before the new one is shown. m_nActive changes last, so
    // during both callbacks it still names the old panel.
    if (from)
        from->fnOnActivate(0, nId);
    if (to)
        to->fnOnActivate(1, old);
    if (from)
        from->ShowWindow(SW_HIDE);
    if (to)
        to->ShowWindow(SW_SHOW);
    m_nActive = nId;
}

LRESULT COptTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_FRB_TOOL:
        CFrbStandInBar::WindowProc(message, wParam, lParam);
        fnActivate(int(wParam));
        return 0;
    case WM_FRB_DOCVIEW:
    case WM_FRB_FRAME:
    case WM_FRB_EDITTARGET:
    case WM_FRB_COLOR:
    case WM_FRB_UNDO:
    case WM_FRB_ACTIVATE:
        CFrbStandInBar::WindowProc(message, wParam, lParam);
        // Hidden panels get the notices too, so they are up to date when they are shown.
        for (CTool* p : m_panels)
            if (p && p->m_hWnd)
                p->SendMessage(message, wParam, lParam);
        return 0;
    case FRB_COMMNOTIFY:
        if (HIWORD(wParam) == 1) {
            for (CTool* p : m_panels)
                if (p && p->m_hWnd)
                    p->SendMessage(message, wParam, lParam);
            // Sizes are taken again only after the panels have handled the message.
            fnPlacePanels();
            return 0;
        }
        break;
    default:
        break;
    }
    return CFrbStandInBar::WindowProc(message, wParam, lParam);
}
