/*
 * Shows messages, the edit target, pixel details and progress in the status bar, and lets Esc stop
 * a long operation. The pane widths are measured from strings that fnLoadStrings fills, so those
 * must be loaded before fnSetPanes runs. An operation calls fnBegin, then fnContinue or fnIsAbort
 * at its steps, and fnEnd at the close.
 */
#include "paintapp/document/FrbStatus.h"

#include <algorithm>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/user/User.h"

BEGIN_MESSAGE_MAP(CFrbStatus, CStatus)
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_FRB_EDITTARGET, OnEditTarget)
END_MESSAGE_MAP()

CFrbStatus::CFrbStatus() = default;
CFrbStatus::~CFrbStatus() {
    // The shared progress pointer is cleared only if it still names this bar, so it neither
    // dangles nor drops another one.
    if (FrbProgress() == this)
        FrbSetProgress(nullptr);
}

int CFrbStatus::fnLoadStrings() {
    m_strMaskFormat = FrbString(20021).c_str();
    for (int i = 0; i < 3; ++i)
        m_strTargets[i] = FrbString(UINT(20023 + i)).c_str();
    // The first and last target names must exist, and the same two set the pane's width; the
    // middle one may be empty.
    if (m_strMaskFormat.IsEmpty() || m_strTargets[0].IsEmpty() || m_strTargets[2].IsEmpty())
        return 0;
    return CStatus::fnLoadStrings();
}

int CFrbStatus::fnSetPanes() {
    const UINT panes[] = {ID_SEPARATOR, 20020};
    if (!SetIndicators(panes, 2))
        return 0;
    int w0 = 0, w1 = 0;
    if (CDC* dc = GetDC()) {
        // Text has to be measured in the bar's own font, and the old font goes back before the DC
        // is released. Without a DC both widths stay 0.
        CFont* font = GetFont();
        CFont* old = font ? dc->SelectObject(font) : nullptr;
        w0 = dc->GetTextExtent(CString(FrbString(35101).c_str())).cx;
        w1 = std::max(dc->GetTextExtent(m_strTargets[0]).cx, dc->GetTextExtent(m_strTargets[2]).cx);
        if (old)
            dc->SelectObject(old);
        ReleaseDC(dc);
    }
    m_nPaneWidths[0] = w0;
    m_nPaneWidths[1] = w1;
    SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH | SBPS_NOBORDERS, w0);
    SetPaneInfo(1, 20020, SBPS_NORMAL, w1);
    SetPaneText(0, "");
    SetPaneText(1, "");
    return 1;
}

void CFrbStatus::OnLButtonDblClk(UINT nFlags, CPoint point) {
    CStatus::OnLButtonDblClk(nFlags, point);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_COMMAND, 33004, 0);
}

LRESULT CFrbStatus::OnEditTarget(WPARAM wParam, LPARAM) {
    // Targets count from 1 and the names from 0, so target 3 shows m_strTargets[2], string 20025.
    // Other values leave the pane unchanged.
    if (wParam >= 1 && wParam <= 3) {
        SetPaneText(1, m_strTargets[wParam - 1]);
        UpdateWindow();
    }
    return 0;
}

void CFrbStatus::fnShowPixelInfo(CFrbView* pView, POINT pt, BOOL bColor, BOOL) {
    if (!pView || !pView->GetDocument())
        return;
    POINT img = pView->fnClientToImage(pt);
    CString text;
    text.Format("(%d,%d) ", int(img.x), int(img.y));
    if (!bColor) {
        CStatus::fnShowMessage(text);
        return;
    }
    CFrbDoc* doc = pView->GetDocument();
    BYTE rgb[3];
    int mask = 0, inside = 0;
    // fnGetPixel gets the address of a copy, so img still holds the converted point for the mask
    // lookup. If either lookup fails, the pane keeps its old text.
    POINT p = img;
    if (!doc->fnGetPixel(pView->m_nCurFrame, &p, rgb) || !doc->fnGetMaskValue(pView->m_nCurFrame, img, &mask, &inside))
        return;
    text += CStatus::fnGetColorText(ZST_COLOR_RGB, rgb);
    text += " ";
    CFrameLayer* layer = doc->fnGetLayer(pView->m_nCurFrame);
    if (layer && layer->m_mask && inside) {
        CString m;
        m.Format(m_strMaskFormat, mask & 0xFF);
        text += m;
    } else {
        text += FrbString(20022).c_str();
    }
    CStatus::fnShowMessage(text);
}

BOOL CFrbStatus::fnContinue(int nStep) {
    // Keys pressed during the operation are not kept for afterwards; an Esc
    // pressed since the last test is seen through the key state.
    MSG msg;
    // The range runs from 0x100 to 0x104, so key-up and character messages are removed along with
    // the key-downs.
    while (::PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_SYSKEYDOWN, PM_REMOVE)) {
    }
    return !fnIsAbort(nStep);
}

void CFrbStatus::fnBegin(const char* pszText, int nSteps) {
    // A begin while progress is already running is ignored, so the first operation keeps its text
    // and step count.
    if (!fnIsProgress()) {
        // Only an Esc pressed during the operation stops it: one that
        // closed a box or stopped a play before it is forgotten.
        ::GetAsyncKeyState(VK_ESCAPE);
        fnBeginProgress(pszText ? pszText : "", std::max(1, nSteps), TRUE);
    }
}

void CFrbStatus::fnEnd() {
    if (fnIsProgress())
        fnEndProgress();
}

BOOL CFrbStatus::fnIsAbort(int nStep) {
    // The low bit reports a press since the previous GetAsyncKeyState call, and reading it clears
    // it. One press is thus seen by one test only, so m_bAborted records it while progress runs.
    const bool esc = (::GetAsyncKeyState(VK_ESCAPE) & 1) != 0;
    if (!fnIsProgress())
        return esc ? TRUE : FALSE;
    if (esc) {
        m_bAborted = TRUE;
        return TRUE;
    }
    // A zero from fnStepProgress also counts as a stop, even without Esc.
    return fnStepProgress(nStep) ? FALSE : TRUE;
}
