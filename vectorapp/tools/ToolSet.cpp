// The attribute toolbar's side of the tools: the ten tool objects, their
// option dialogs inside the bar, switching and the notifications.

#include <algorithm>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/AdjustTool.h"
#include "vectorapp/tools/EnvelopeTool.h"
#include "vectorapp/tools/EyedropperTool.h"
#include "vectorapp/tools/FreehandTool.h"
#include "vectorapp/tools/ObjectTool.h"
#include "vectorapp/tools/PathTool.h"
#include "vectorapp/tools/ShapeTool.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/tools/ZoomTool.h"
#include "vectorapp/view/VxView.h"

// While this equals the id asked for, fnCreateTool records the VXERR_TOOLS error and returns null
// without constructing anything.
int CToolSet::s_nFailCreate = 0;

// Slot i stands for tool id VXTOOL_OBJECT + i, and fnGetTool and fnSetTool index by that
// difference. m_own keeps the objects alive, while m_pTools holds the pointers in use, which
// fnSetTool may swap.
CToolSet::CToolSet() {
    for (int i = 0; i < 10; ++i) {
        m_own[i].reset(fnCreateTool(VXTOOL_OBJECT + i));
        // A plain tool with the same id fills a slot whose creation failed, because
        // fnCreateDialogs and fnPlaceDialogs use the m_own entries without a null test.
        if (!m_own[i])
            m_own[i] = std::make_unique<CTool>(VXTOOL_OBJECT + i);
        m_pTools[i] = m_own[i].get();
    }
}

// The windows are destroyed while the tool objects are still whole; m_own deletes the objects only
// after this body has run.
CToolSet::~CToolSet() {
    for (auto& tool : m_own)
        if (tool && tool->m_hWnd)
            tool->DestroyWindow();
}

// The caller owns the result. A null return means the error is already recorded, so the caller
// need not report it again.
CTool* CToolSet::fnCreateTool(int nId) {
    if (s_nFailCreate == nId) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TOOLS, 0, 0);
        return nullptr;
    }
    CTool* tool = nullptr;
    try {
        switch (nId) {
        case VXTOOL_OBJECT:
            tool = new CObjectTool;
            break;
        case VXTOOL_SHAPE:
            tool = new CShapeTool;
            break;
        case VXTOOL_FREEHAND:
            tool = new CFreehandTool;
            break;
        case VXTOOL_ADJUST:
            tool = new CAdjustTool;
            break;
        case VXTOOL_PATH:
            tool = new CPathTool;
            break;
        case VXTOOL_ZOOM:
            tool = new CZoomTool;
            break;
        case VXTOOL_EYEDROPPER:
            tool = new CEyedropperTool;
            break;
        case VXTOOL_ENVELOPE:
            tool = new CEnvelopeTool;
            break;
        case VXTOOL_TEXT:
            tool = new CTextTool;
            break;
        default:
            // The tools still to come work as plain tools with an empty bar.
            tool = new CTool(nId);
            break;
        }
    } catch (...) {
        // An exception from a tool's constructor ends here as a recorded error and a null result,
        // so it can't leave the CToolSet constructor.
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TOOLS, 0, 0);
        return nullptr;
    }
    // The id is set for every class, so it matches the slot whatever the tool's own constructor
    // stored.
    tool->m_nToolId = nId;
    return tool;
}

// Null for an id outside VXTOOL_OBJECT to VXTOOL_ZOOM is the validity test that fnSelectTool and
// fnSetTool rely on before they use the id.
CTool* CToolSet::fnGetTool(int nId) const {
    return nId >= VXTOOL_OBJECT && nId <= VXTOOL_ZOOM ? m_pTools[nId - VXTOOL_OBJECT] : nullptr;
}

namespace {

void ShowDialog(CTool* tool, BOOL bShow) {
    if (tool && tool->m_hWnd)
        tool->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

} // namespace

BOOL CToolSet::fnSelectTool(int nId) {
    CTool* next = fnGetTool(nId);
    if (!next)
        return FALSE;
    // Until the dialogs are created the switch is a short one: the old tool is hidden but not
    // deactivated, no focus moves and no notification goes out. The tool is activated even if it
    // is already current.
    if (!m_bCreated) {
        if (nId != m_nCurTool) {
            ShowDialog(fnGetCurTool(), FALSE);
            ++m_nSwitches;
        }
        next->fnActivate(TRUE);
        ShowDialog(next, TRUE);
        m_nCurTool = nId;
        return TRUE;
    }
    if (nId == m_nCurTool)
        return TRUE;
    // Focus and selection state are read before the old tool is deactivated and hidden, since both
    // steps can change them.
    HWND focus = ::GetFocus();
    CVxView* view = VxCurrentView();
    CTool* old = fnGetCurTool();
    const BOOL hadSelection = view ? old->fnHasSelection(view) : FALSE;
    old->fnActivate(FALSE);
    ShowDialog(old, FALSE);
    next->fnActivate(TRUE);
    ShowDialog(next, TRUE);
    // The focus leaves a control of a tool dialog for the main window.
    if (focus) {
        // Only a focused window whose direct parent is a CTool passes the cast; focus anywhere
        // else stays where it is.
        CWnd* parent = CWnd::FromHandle(::GetParent(focus));
        if (parent && dynamic_cast<CTool*>(parent))
            if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
                main->SetFocus();
    }
    // The id changes only after both fnActivate calls, so code that asks for the current tool
    // during them still gets the old one.
    m_nCurTool = nId;
    ++m_nSwitches;
    // The frame hears of a selection change only when the two tools answer differently, for
    // example when the old one had a selection and the new one has none.
    if (view && next->fnHasSelection(view) != hadSelection)
        VxNotifyFrame(view, VXN_SELCHANGE, 0, 0);
    return TRUE;
}

// Puts a borrowed tool into a slot and returns the pointer it replaces. Nothing takes ownership,
// so pTool must outlive its stay here; passing null brings the set's own tool back.
CTool* CToolSet::fnSetTool(int nId, CTool* pTool) {
    if (!fnGetTool(nId))
        return nullptr;
    CTool*& slot = m_pTools[nId - VXTOOL_OBJECT];
    CTool* old = slot;
    slot = pTool ? pTool : m_own[nId - VXTOOL_OBJECT].get();
    return old;
}

// May run again: tools that already have a window keep it. If a bar can't be created, m_bCreated
// stays FALSE and the bars made so far remain.
BOOL CToolSet::fnCreateDialogs(CWnd* pBar) {
    if (!pBar || !pBar->m_hWnd)
        return FALSE;
    m_bCreated = FALSE;
    CIconBtn::Register();
    for (int i = 0; i < 10; ++i) {
        CTool* tool = m_own[i].get();
        if (!tool->m_hWnd && !tool->fnCreateBar(pBar))
            return FALSE;
        tool->ShowWindow(SW_HIDE);
    }
    m_nCurTool = VXTOOL_OBJECT;
    CTool* first = fnGetCurTool();
    first->fnActivate(TRUE);
    ShowDialog(first, TRUE);
    // The flag goes up once the first tool is active and shown; from here on fnSelectTool makes
    // the full switch.
    m_bCreated = TRUE;
    CRect client;
    pBar->GetClientRect(&client);
    fnPlaceDialogs(client.Width(), client.Height());
    return TRUE;
}

// Routes a bar notification by its code: layout, button mode and tooltips are handled for the
// whole bar, the rest goes to one tool. Unknown codes return 0.
LRESULT CToolSet::fnOnNotify(CWnd* pBar, CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    switch (nCode) {
    case 0:
        fnRelayoutTools(pBar, LOWORD(wParam) != 0);
        return 1;
    case 1:
    case 30:
    case 90:
    case 92:
    case 130:
        return fnGetCurTool()->fnOnNotify(pSender, nCode, wParam, lParam);
    case 10:
        if (pBar && pBar->m_hWnd)
            SetIconButtonsMode(pBar->m_hWnd, LOWORD(wParam) != 0);
        return 1;
    case 20:
        if (auto* bar = dynamic_cast<CControlBar*>(pBar))
            EnableBarToolTips(bar, LOWORD(wParam) != 0);
        return 1;
    case 70:
        fnGetCurTool()->fnOnViewActivate(dynamic_cast<CView*>(pSender), LOWORD(wParam));
        return 1;
    // This code goes to the eyedropper's slot whichever tool is current.
    case 110:
        return fnGetTool(VXTOOL_EYEDROPPER)->fnOnNotify(pSender, nCode, wParam, lParam);
    case 120:
        if (m_nCurTool == VXTOOL_MOVINGPATH)
            return fnGetCurTool()->fnOnNotify(pSender, nCode, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

// Each tool lays itself out first and is measured afterwards, so the bar fits the widest and the
// tallest of them and needn't resize on a switch.
void CToolSet::fnRelayoutTools(CWnd* pBar, BOOL bLarge) {
    int w = 0, h = 0;
    for (CTool* tool : m_pTools) {
        tool->fnOnNotify(pBar, 0, bLarge ? 1 : 0, 0);
        if (tool->m_hWnd) {
            CRect r;
            tool->GetWindowRect(&r);
            w = std::max<int>(w, r.Width());
            h = std::max<int>(h, r.Height());
        }
    }
    auto* bar = dynamic_cast<CDialogBar*>(pBar);
    if (!bar || !bar->m_hWnd)
        return;
    const int bx = ::GetSystemMetrics(SM_CXBORDER), by = ::GetSystemMetrics(SM_CYBORDER);
    // Two border widths stay free on each side, the same margin fnPlaceDialogs uses. With 1-pixel
    // borders and a largest tool of 500 by 30, the bar becomes 504 by 34.
    bar->m_sizeDefault = CSize(w + 4 * bx, h + 4 * by);
    bar->SetWindowPos(nullptr, 0, 0, bar->m_sizeDefault.cx, bar->m_sizeDefault.cy,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (bar->GetStyle() & WS_VISIBLE) {
        if (CTool* cur = fnGetCurTool(); cur->m_hWnd) {
            cur->Invalidate(TRUE);
            cur->UpdateWindow();
        }
        // A floating bar sits in a mini frame, which has to fit itself to the new bar size.
        if (CFrameWnd* frame = bar->GetParentFrame(); frame && frame->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
            frame->RecalcLayout();
    }
}

void CToolSet::fnPlaceDialogs(int cx, int cy) {
    const int bx = ::GetSystemMetrics(SM_CXBORDER), by = ::GetSystemMetrics(SM_CYBORDER);
    for (auto& tool : m_own)
        if (tool->m_hWnd)
            tool->SetWindowPos(nullptr, 2 * bx, 2 * by, cx - 4 * bx, cy - 4 * by, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The point arrives in the bar's client coordinates and goes through screen coordinates to the
// tool's own; -1 means no hit.
int CToolSet::fnToolHitTest(CWnd* pBar, CPoint point, void* pInfo) {
    CTool* cur = fnGetCurTool();
    if (!pBar || !cur->m_hWnd)
        return -1;
    CRect r;
    cur->GetWindowRect(&r);
    pBar->ScreenToClient(&r);
    if (!r.PtInRect(point))
        return -1;
    CPoint pt = point;
    pBar->ClientToScreen(&pt);
    cur->ScreenToClient(&pt);
    const int id = cur->fnToolHitTest(pt, pInfo);
    // The tip information names the bar that asked, not the tool dialog that found the control.
    if (id != -1 && pInfo)
        static_cast<TOOLINFO*>(pInfo)->hwnd = pBar->m_hWnd;
    return id;
}

// The set is built on the first call, which also installs the finish hook unless one is already
// there. The hook looks up the current tool each time it runs, and having no tool counts as
// finished.
CToolSet& VxTools() {
    static CToolSet tools;
    if (!g_vxFinishTool)
        g_vxFinishTool = [](BOOL bCommit) -> BOOL {
            CTool* tool = VxTools().fnGetCurTool();
            return tool ? tool->fnFinish(bCommit) : TRUE;
        };
    return tools;
}
