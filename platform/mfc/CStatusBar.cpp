/*
 * Keeps a list of panes, each with an id, a style, a text width and a text, and mirrors it into
 * the status bar control: right edges go out with SB_SETPARTS, texts and frame styles with
 * SB_SETTEXTA. SetIndicators is the centre: given ids it replaces the list, given a count of -1 it
 * only measures again and resends everything, as a new font, a new size or a changed stretch style
 * requires. CalcPaneRects turns widths into rectangles. At idle time OnUpdateCmdUI lets command
 * handlers change the panes through a small CCmdUI adapter.
 */
#include "platform/mfc/CStatusBar.h"

#include <algorithm>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/user/User.h"
#include "platform/user/controls/StatusBar.h"

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(WM_GETTEXT, OnGetText)
ON_MESSAGE(WM_GETTEXTLENGTH, OnGetTextLength)
ON_MESSAGE(WM_SETFONT, OnSetFont)
END_MESSAGE_MAP()

namespace {

constexpr int kPaneBorder = 2; // each side of a pane's text, inside its frame
constexpr int kGap = 2;        // between panes

// Turns a command handler's calls into pane styles and text. m_pOther must be the CStatusBar and
// m_nIndex the pane, as OnUpdateCmdUI sets them.
class CStatusCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        auto* pBar = static_cast<CStatusBar*>(m_pOther);
        UINT nStyle = pBar->GetPaneStyle(static_cast<int>(m_nIndex));
        UINT nNew = bOn ? (nStyle & ~SBPS_DISABLED) : (nStyle | SBPS_DISABLED);
        if (nNew != nStyle)
            pBar->SetPaneStyle(static_cast<int>(m_nIndex), nNew);
    }
    void SetCheck(int nCheck) override {
        auto* pBar = static_cast<CStatusBar*>(m_pOther);
        UINT nStyle = pBar->GetPaneStyle(static_cast<int>(m_nIndex));
        UINT nNew = nCheck ? (nStyle | SBPS_POPOUT) : (nStyle & ~SBPS_POPOUT);
        if (nNew != nStyle)
            pBar->SetPaneStyle(static_cast<int>(m_nIndex), nNew);
    }
    void SetText(LPCSTR lpszText) override {
        static_cast<CStatusBar*>(m_pOther)->SetPaneText(static_cast<int>(m_nIndex), lpszText);
    }
};

} // namespace

CStatusBar::CStatusBar() {
    m_cxLeftBorder = m_cxRightBorder = 0;
    m_cyTopBorder = m_cyBottomBorder = 2;
}

CStatusBar::~CStatusBar() {
    // A handle that the permanent map ties to another object, or to none, is left alone.
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, 0, dwStyle, nID);
}

BOOL CStatusBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, UINT nID) {
    // A size grip asked for by the caller is dropped. The CCS flags keep the control from placing
    // or sizing itself against its parent, which leaves that to the control bar layout.
    DWORD ctrl = (dwCtrlStyle & ~SBARS_SIZEGRIP) | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    if (!CreateBar(STATUSCLASSNAME, dwStyle, pParentWnd, nID, CRect(0, 0, 0, 0), 0, ctrl))
        return FALSE;
    m_hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // Goes straight to the control's own procedure, past the message map, so OnSetFont does not
    // run and nothing is measured here.
    CWnd::DefWindowProc(WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), FALSE);
    return TRUE;
}

LRESULT CStatusBar::OnSetFont(WPARAM wParam, LPARAM lParam) {
    // The handle is kept, not copied: the font must live as long as the bar measures with it.
    m_hFont = reinterpret_cast<HFONT>(wParam);
    LRESULT r = Default();
    (void)lParam;
    SetIndicators(nullptr, -1);
    return r;
}

// The new list is built aside and moved in only when every string has loaded, so a FALSE return
// leaves the old panes as they were.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    if (nIDCount >= 0) {
        std::vector<Pane> panes;
        for (int i = 0; i < nIDCount; ++i) {
            Pane p;
            p.nID = lpIDArray ? lpIDArray[i] : 0;
            if (p.nID != ID_SEPARATOR) {
                // An indicator's string gives its width and first text.
                if (!p.strText.LoadString(p.nID))
                    return FALSE;
            } else if (i == 0) {
                // Only a separator in first place stretches by default; a later one starts with no
                // text width and the normal style.
                p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
            }
            panes.push_back(p);
        }
        m_panes = std::move(panes);
        m_nCount = static_cast<int>(m_panes.size());
    }
    // Widths from the texts in the bar's font.
    CClientDC dc(this);
    HGDIOBJ old = m_hFont ? ::SelectObject(dc.m_hDC, m_hFont) : nullptr;
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc.m_hDC, &tm);
    // With text 16 high and the default borders of 2 this gives 16 + 4 + 2 + 2 = 24.
    m_cyBar = tm.tmHeight + 2 * kPaneBorder + m_cyTopBorder + m_cyBottomBorder;
    for (Pane& p : m_panes) {
        // Separators keep the cxText they have, 0 or a width from SetPaneInfo; the others take the
        // width of their current text.
        if (p.nID == ID_SEPARATOR)
            continue;
        SIZE s{};
        ::GetTextExtentPoint32A(dc.m_hDC, p.strText, p.strText.GetLength(), &s);
        p.cxText = s.cx;
    }
    if (old)
        ::SelectObject(dc.m_hDC, old);
    if (m_hWnd) {
        std::vector<CRect> rects;
        CalcPaneRects(rects);
        std::vector<int> edges;
        for (const CRect& r : rects)
            edges.push_back(r.right);
        SendMessage(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        for (int i = 0; i < static_cast<int>(m_panes.size()); ++i)
            SetPaneText(i, m_panes[static_cast<size_t>(i)].strText, FALSE);
        Invalidate();
    }
    return TRUE;
}

// Null for an index out of range, which the getters turn into 0 or an empty string. The pointer
// lasts only until the list is replaced.
CStatusBar::Pane* CStatusBar::PaneAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_panes.size()))
        return nullptr;
    return const_cast<Pane*>(&m_panes[static_cast<size_t>(nIndex)]);
}

// Each pane gets its text width plus borders, and stretching panes share what is left. In a client
// 400 wide without side borders, a stretching pane of text width 0 and two of 30 need 6 + 36 + 36
// = 78, so 322 is left over: the panes span 0 to 326, 328 to 362 and 364 to 398.
void CStatusBar::CalcPaneRects(std::vector<CRect>& rects) const {
    rects.clear();
    CRect client;
    GetClientRect(&client);
    int fixed = 0, stretchers = 0;
    for (const Pane& p : m_panes) {
        if (p.nStyle & SBPS_STRETCH)
            ++stretchers;
        fixed += p.cxText + 2 * kPaneBorder + kGap;
    }
    // When the panes need more than the bar has, nothing is shared out and the last ones run past
    // the right edge.
    int extra = std::max(0, static_cast<int>(client.Width()) - m_cxLeftBorder - m_cxRightBorder - fixed);
    int x = m_cxLeftBorder;
    for (const Pane& p : m_panes) {
        int w = p.cxText + 2 * kPaneBorder;
        if ((p.nStyle & SBPS_STRETCH) && stretchers > 0) {
            // Dividing by the stretching panes still to come loses no pixel to rounding: 5 over
            // two panes gives 2, then 3.
            w += extra / stretchers;
            extra -= extra / stretchers;
            --stretchers;
        }
        rects.emplace_back(x, m_cyTopBorder, x + w, client.Height() - m_cyBottomBorder);
        x += w + kGap;
    }
}

void CStatusBar::OnSize(UINT nType, int cx, int cy) {
    CControlBar::OnSize(nType, cx, cy);
    SetIndicators(nullptr, -1);
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
    Pane* p = PaneAt(nIndex);
    return p ? p->nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    std::vector<CRect> rects;
    CalcPaneRects(rects);
    if (nIndex < 0 || nIndex >= static_cast<int>(rects.size()))
        ::SetRectEmpty(lpRect);
    else
        *lpRect = rects[static_cast<size_t>(nIndex)];
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
    Pane* p = PaneAt(nIndex);
    nID = p ? p->nID : 0;
    nStyle = p ? p->nStyle : 0;
    cxWidth = p ? p->cxText : 0;
}

// Changes one pane and lays the bar out again. SetIndicators overwrites measured widths, so they
// are saved before it and put back after. A negative cxWidth leaves the pane the width
// SetIndicators gave it.
void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    Pane* p = PaneAt(nIndex);
    if (!p)
        return;
    p->nID = nID;
    p->nStyle = nStyle;
    CString text = p->strText;
    // Measuring again must not undo the widths given to the other panes.
    std::vector<int> widths;
    for (const Pane& pane : m_panes)
        widths.push_back(pane.cxText);
    SetIndicators(nullptr, -1);
    for (size_t i = 0; i < m_panes.size() && i < widths.size(); ++i)
        if (static_cast<int>(i) != nIndex)
            m_panes[i].cxText = widths[i];
    p = PaneAt(nIndex);
    if (p && cxWidth >= 0)
        p->cxText = cxWidth;
    // The given width holds, not the text's.
    std::vector<CRect> rects;
    CalcPaneRects(rects);
    std::vector<int> edges;
    for (const CRect& r : rects)
        edges.push_back(r.right);
    if (m_hWnd) {
        SendMessage(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        SetPaneText(nIndex, text, TRUE);
    }
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
    Pane* p = PaneAt(nIndex);
    return p ? p->nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
    Pane* p = PaneAt(nIndex);
    if (!p || p->nStyle == nStyle)
        return;
    UINT old = p->nStyle;
    p->nStyle = nStyle;
    // Stretching changes the widths of the panes, so it needs a full layout; the other styles only
    // need this pane's text sent again.
    if ((old & SBPS_STRETCH) != (nStyle & SBPS_STRETCH)) {
        SetIndicators(nullptr, -1);
        return;
    }
    SetPaneText(nIndex, p->strText, TRUE);
}

CString CStatusBar::GetPaneText(int nIndex) const {
    Pane* p = PaneAt(nIndex);
    return p ? p->strText : CString();
}

void CStatusBar::GetPaneText(int nIndex, CString& rString) const {
    rString = GetPaneText(nIndex);
}

// Stores the text even before there is a window; SetIndicators sends it later. The pane's width
// stays as it is until the next measuring.
BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate) {
    Pane* p = PaneAt(nIndex);
    if (!p)
        return FALSE;
    p->strText = lpszNewText ? lpszNewText : "";
    if (!m_hWnd)
        return TRUE;
    // A disabled pane keeps its text but shows none.
    UINT type = static_cast<UINT>(nIndex);
    // The message carries the part's index in the low byte and the drawing type above it: pane 2
    // without borders is 0x102.
    if (p->nStyle & SBPS_NOBORDERS)
        type |= SBT_NOBORDERS;
    if (p->nStyle & SBPS_POPOUT)
        type |= SBT_POPOUT;
    LPCSTR shown = (p->nStyle & SBPS_DISABLED) ? "" : static_cast<LPCSTR>(p->strText);
    CWnd::DefWindowProc(SB_SETTEXTA, type, reinterpret_cast<LPARAM>(shown));
    if (bUpdate)
        UpdateWindow();
    return TRUE;
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
    // The window's text is the message pane's.
    int nIndex = CommandToIndex(ID_SEPARATOR);
    if (nIndex < 0)
        return -1;
    return SetPaneText(nIndex, reinterpret_cast<LPCSTR>(lParam), TRUE) ? TRUE : -1;
}

LRESULT CStatusBar::OnGetText(WPARAM wParam, LPARAM lParam) {
    int nIndex = CommandToIndex(ID_SEPARATOR);
    CString text = nIndex >= 0 ? GetPaneText(nIndex) : CString();
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    // Copies at most wParam - 1 characters and a terminator: "Ready" into a buffer of 5 gives
    // "Read" and returns 4.
    lstrcpyn(buffer, text, static_cast<int>(wParam));
    return lstrlen(buffer);
}

LRESULT CStatusBar::OnGetTextLength(WPARAM, LPARAM) {
    int nIndex = CommandToIndex(ID_SEPARATOR);
    return nIndex >= 0 ? GetPaneText(nIndex).GetLength() : 0;
}

CSize CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    // A height of 0 means nothing has been measured yet. The sum below must match the one in
    // CalcPaneRects, or a bar of its natural width would have space left over or too little.
    if (m_cyBar == 0)
        SetIndicators(nullptr, -1);
    int cx = 0;
    for (const Pane& p : m_panes)
        cx += p.cxText + 2 * kPaneBorder + kGap;
    return CSize(bStretch ? 32767 : cx + m_cxLeftBorder + m_cxRightBorder, bHorz ? m_cyBar : 32767);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
    CStatusCmdUI state;
    state.m_pOther = this;
    // The count is taken once, so a handler must not shorten the pane list during the loop.
    state.m_nIndexMax = static_cast<UINT>(m_panes.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = m_panes[state.m_nIndex].nID;
        // Panes without a handler keep their state.
        state.DoUpdate(pTarget, FALSE);
    }
    UpdateDialogControls(pTarget, FALSE);
}

// Draws nothing, as the control paints the panes from the edges, texts and types sent to it.
void CStatusBar::DoPaint(CDC*) {}
