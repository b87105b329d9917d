/*
 * Shows pointer positions and dragged rectangles in pane 0 and, in layout 1, the insert or
 * overwrite state in a second pane. fnLoadStrings has to run before the first display, since it
 * loads the format texts the display methods use. The constructor registers the bar in a global
 * that VxStatusBar returns, and mouse clicks are passed to the parent frame as messages.
 */
#include "vectorapp/document/VxStatusBar.h"

#include <algorithm>
#include <cmath>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"

BEGIN_MESSAGE_MAP(CVxStatusBar, CStatus)
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace {
CVxStatusBar* g_vxStatusBar = nullptr;
} // namespace

CVxStatusBar* VxStatusBar() {
    return g_vxStatusBar;
}

CVxStatusBar::CVxStatusBar() {
    g_vxStatusBar = this;
}

// Clears the global only if it still points here, so destroying an older bar does not unregister a
// newer one.
CVxStatusBar::~CVxStatusBar() {
    if (g_vxStatusBar == this)
        g_vxStatusBar = nullptr;
}

int CVxStatusBar::fnLoadStrings() {
    if (!m_strPosFormat.LoadString(IDS_POS_FORMAT) || !m_strRangeFormat.LoadString(IDS_RANGE_FORMAT) ||
        !m_strSizeFormat.LoadString(IDS_SIZE_FORMAT))
        return 0;
    return CStatus::fnLoadStrings();
}

int CVxStatusBar::fnSetPanes() {
    if (m_nLayout == 0)
        return CStatus::fnSetPanes();
    if (m_nLayout != 1)
        return 0;
    // The string id of the text also serves as the pane's id, so switching mode means setting the
    // panes again.
    const UINT panes[] = {ID_SEPARATOR, m_bOverwrite ? static_cast<UINT>(IDS_OVR) : static_cast<UINT>(IDS_INS)};
    if (!SetIndicators(panes, 2))
        return 0;
    SetPaneInfo(0, ID_SEPARATOR, SBPS_NOBORDERS | SBPS_STRETCH, 0);
    // As wide as the longer of the two texts in the bar's font.
    int width = 0;
    if (CDC* dc = GetDC()) {
        CFont* font = GetFont();
        CFont* old = font ? dc->SelectObject(font) : nullptr;
        for (UINT id : {static_cast<UINT>(IDS_INS), static_cast<UINT>(IDS_OVR)})
            width = std::max(width, static_cast<int>(dc->GetTextExtent(CString(VxString(id))).cx));
        if (old)
            dc->SelectObject(old);
        ReleaseDC(dc);
    }
    SetPaneInfo(1, panes[1], SBPS_NORMAL, width);
    SetPaneText(1, VxString(panes[1]));
    return 1;
}

// fnSetPanes reads m_nLayout, so the new value is set first. On failure the old one is put back
// and its panes are rebuilt.
int CVxStatusBar::fnSetLayout(int nLayout) {
    const int old = m_nLayout;
    m_nLayout = nLayout;
    if (fnSetPanes())
        return 1;
    m_nLayout = old;
    fnSetPanes();
    return 0;
}

BOOL CVxStatusBar::fnCanShow() const {
    return fnExists() && fnIsVisible() && !fnIsProgress();
}

void CVxStatusBar::fnShowPosition(double x, double y, int nKind, const BYTE* pColor, int) {
    if (!fnCanShow())
        return;
    CString text;
    text.Format(m_strPosFormat, x, y);
    if (pColor)
        text += CStatus::fnGetColorText(nKind, pColor);
    SetPaneText(0, text);
    fnPaintNow();
}

void CVxStatusBar::fnShowPosSize(double x1, double y1, double x2, double y2, BOOL bSize) {
    if (!fnCanShow())
        return;
    CString text;
    text.Format(m_strRangeFormat, x1, y1, x2, y2);
    if (bSize) {
        CString size;
        // From 10 to 19 the width is 9 + 1 = 10; fabs makes the direction of the drag irrelevant.
        size.Format(m_strSizeFormat, std::fabs(x2 - x1) + 1, std::fabs(y2 - y1) + 1);
        text += size;
    }
    SetPaneText(0, text);
    fnPaintNow();
}

// In layout 0 only the flag changes; the pane picks it up when layout 1 is next set.
void CVxStatusBar::fnSetInsertMode(BOOL bInsert) {
    const int overwrite = bInsert ? 0 : 1;
    if (overwrite == m_bOverwrite)
        return;
    m_bOverwrite = overwrite;
    if (m_nLayout == 1)
        fnSetPanes();
}

void CVxStatusBar::OnRButtonDown(UINT, CPoint point) {
    // The message carries the point in screen coordinates.
    ClientToScreen(&point);
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(0x607, 0, MAKELPARAM(point.x, point.y));
}

void CVxStatusBar::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_COMMAND, ID_VX_PREFERENCES, 0);
    CStatus::OnLButtonDblClk(nFlags, point);
}
