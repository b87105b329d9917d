/*
 * Paints the two rulers along the top and left of the vector view and turns drags that start on
 * them into guides or a new ruler origin. The base class holds the shared font, the scale
 * painting, the cursor mark and the drag state; the horizontal and vertical bars supply the
 * geometry and drawing for their own axis. A drag runs from fnBeginDrag through fnFollowDrag to
 * fnEndDrag, which asks the partner bar where a guide falls and hands it to AddGuideAt. Mark and
 * preview are taken away by drawing them again, so each draw must be matched by one at the same
 * place.
 */
#include "vectorapp/rulers/RulerBar.h"

#include <cstdio>
#include <cstring>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/rulers/RulerPair.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {

constexpr COLORREF kMarkColour = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Where the suite's configuration block keeps the interface font.
constexpr size_t kFontOffset = 288;
// The font's 60 bytes from offset 288 end at 348, inside the block.
constexpr size_t kBlockSize = 440;

// Created at first use and shared by the ruler bars until fnForgetFont deletes it.
HFONT g_font = nullptr;

// Two calls with the same colour restore the pixel: white 0xFFFFFF becomes 0x3F3F3F with 0xC0C0C0,
// then white again. The mask clears the top byte, which GetPixel sets when it fails.
void XorPixel(HDC dc, int x, int y, COLORREF cr) {
    const COLORREF old = ::GetPixel(dc, x, y);
    ::SetPixel(dc, x, y, (old ^ cr) & 0xFFFFFF);
}

void Line(CDC* pDC, int x, int y, int cx, int cy, COLORREF cr) {
    pDC->FillSolidRect(x, y, cx, cy, cr);
}

} // namespace

// A negative size means no digit has been measured; the vertical labels then step 8 pixels per
// digit.
SIZE CRulerBar::s_digit{-1, -1};
int (*CRulerBar::s_pfnGetConfig)(HINSTANCE, void*) = z32CfgGetConfig;
// While positive, AddGuideAt counts it down by one per call and takes its failure path without
// asking the view.
int CRulerBar::s_nFailGuideAdds = 0;

// Returns null if the configuration cannot be read or carries no font. The failure is not
// remembered, so the next paint tries again. The font stays owned here, and callers must not
// delete it.
HFONT CRulerBar::fnGetRulerFont() {
    if (g_font)
        return g_font;
    BYTE block[kBlockSize] = {};
    if (!s_pfnGetConfig || !s_pfnGetConfig(::GetModuleHandleA(nullptr), block))
        return nullptr;
    LOGFONTA font;
    // Copied out bytewise, as the block is a plain byte array with no promise of alignment.
    std::memcpy(&font, block + kFontOffset, sizeof font);
    // A name that fills its whole field would otherwise have no end.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    if (!font.lfFaceName[0] || font.lfHeight == 0)
        return nullptr; // the block carries no font
    g_font = ::CreateFontIndirectA(&font);
    return g_font;
}

// The next call of fnGetRulerFont reads the configuration afresh. The font must not be selected in
// a device context at this point, or the delete fails.
void CRulerBar::fnForgetFont() {
    if (g_font)
        ::DeleteObject(g_font);
    g_font = nullptr;
    s_digit = SIZE{-1, -1};
}

IMPLEMENT_DYNAMIC(CRulerBar, CDialogBar)

BEGIN_MESSAGE_MAP(CRulerBar, CDialogBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_CAPTURECHANGED()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CRulerBar::OnPaint() {
    // The dialog under the bar has nothing to paint: the ruler paints itself.
    CPaintDC dc(this);
    DoPaint(&dc);
}

// The answer is a client coordinate along the bar's own axis, or -1 for a point off the scale. The
// base has no scale, so it is -1 throughout.
int CRulerBar::fnPointToPos(int, int) {
    return -1;
}

int CRulerBar::fnGetFirstVisible() {
    return 0;
}

int CRulerBar::fnGetScaleStart() {
    return m_nScaleStartPos;
}

int CRulerBar::fnGetScaleEnd() {
    return 0;
}

// Works out which canvas pixel lies at the start of the scale; rcCanvas is in screen coordinates.
// With the canvas edge at 50, the scale starting at 20 and first visible 0 the result is -30: the
// scale begins 30 pixels before the canvas. m_rcScale must be set beforehand.
void CRulerBar::fnPlaceScaleStart() {
    POINT canvas{m_settings.rcCanvas.left, m_settings.rcCanvas.top};
    ::ScreenToClient(m_hWnd, &canvas);
    const int edge = fnIsHorz() ? canvas.x : canvas.y;
    const int start = fnIsHorz() ? m_rcScale.left : m_rcScale.top;
    m_nScaleStartPos = fnGetFirstVisible() + start - edge;
}

void CRulerBar::fnPlaceMarkFromCursor() {
    POINT cursor{};
    if (!::GetCursorPos(&cursor)) {
        // -1 stands for no mark, so nothing is drawn or erased for it.
        m_nMark = -1;
        return;
    }
    m_nMark = fnPointToPos(cursor.x, cursor.y);
}

// An unchanged position costs no repaint. Otherwise the mark is placed anew without erasing the
// old one, because the whole bar is invalidated with its background.
BOOL CRulerBar::fnScrollTo(int p) {
    int& first = fnIsHorz() ? m_settings.nFirstVisibleX : m_settings.nFirstVisibleY;
    if (p == first)
        return TRUE;
    first = p;
    fnPlaceScaleStart();
    fnPlaceMarkFromCursor();
    Invalidate(TRUE);
    return TRUE;
}

BOOL CRulerBar::fnSetOriginMark(int, int) {
    return TRUE;
}

void CRulerBar::fnDropGuide(CVxView*, int) {}

BOOL CRulerBar::fnCreateBar(const tagRULERSET&) {
    fnPlaceMarkFromCursor();
    return TRUE;
}

void CRulerBar::fnDrawMark(int, CDC*) {}

void CRulerBar::fnEraseMark(int nPos, CDC* pDC) {
    // The mark is exclusive-ored: drawn again it is gone.
    fnDrawMark(nPos, pDC);
}

// The bar's window must already exist. Settings and view are stored first, because the fnCreateBar
// of each direction reads the view's place and the canvas rectangle from the members.
BOOL CRulerBar::fnCreate(CVxView* pView, const tagRULERSET& settings) {
    m_settings = settings;
    m_pView = pView;
    if (!m_hWnd || !fnCreateBar(settings))
        return FALSE;
    if (CFrameWnd* frame = GetDockingFrame())
        frame->RecalcLayout();
    return TRUE;
}

// Takes screen coordinates. A point off the scale leaves the last mark standing, and an unchanged
// position must return early, since drawing the mark again would remove it.
void CRulerBar::fnTrackCursor(int x, int y) {
    if (!m_hWnd)
        return;
    const int pos = fnPointToPos(x, y);
    if (pos < 0 || pos == m_nMark)
        return;
    CClientDC dc(this);
    if (m_nMark >= 0)
        fnEraseMark(m_nMark, &dc);
    m_nMark = pos;
    fnDrawMark(m_nMark, &dc);
}

CSize CRulerBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    const BOOL horz = fnIsHorz();
    // A stretched bar asks for more than any screen has, and the frame cuts it to the room
    // available.
    const int length = bStretch ? 32767 : ::GetSystemMetrics(horz ? SM_CXSCREEN : SM_CYSCREEN);
    return horz ? CSize(length, CRulerPair::kThickness) : CSize(CRulerPair::kThickness, length);
}

void CRulerBar::DoPaint(CDC* pDC) {
    fnPaintScale(pDC);
    // The mark goes on last because it inverts the finished scale; painted before it, a later
    // erase would leave dots behind.
    if (m_nMark >= 0)
        fnDrawMark(m_nMark, pDC);
}

// Without a font, or before the scale has an area, no scale is drawn at all, ticks included.
void CRulerBar::fnPaintScale(CDC* pDC) {
    HFONT font = fnGetRulerFont();
    if (!font || m_rcScale.IsRectEmpty())
        return;
    const int saved = pDC->SaveDC();
    pDC->IntersectClipRect(&m_rcScale);
    ::SelectObject(pDC->GetSafeHdc(), font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(kBlack);
    const BOOL horz = fnIsHorz();
    const int start = horz ? m_rcScale.left : m_rcScale.top;
    const int extent = horz ? m_rcScale.Width() : m_rcScale.Height();
    // The walk reports offsets from the start of the scale; adding start turns them into client
    // coordinates of the bar.
    RulerWalkScale(
        m_settings, m_nScaleStartPos, m_nOrigin, extent,
        [&](int offset, int value) { fnDrawLabel(pDC, start + offset, value); },
        [&](int offset, int index) { fnDrawTick(pDC, start + offset, index, m_settings); });
    // Drops the clip and deselects the shared font, so that fnForgetFont can delete it later.
    pDC->RestoreDC(saved);
}

void CRulerBar::fnDrawDragPreview(CDC* pDC, CPoint pt, const RECT* pClip) {
    // Indexed by m_nDragKind. Kinds 2 and 3 become 2 and 1, the same direction numbers AddGuideAt
    // takes.
    static const int kKinds[4] = {0, 3, 2, 1}; // origin both, horizontal, vertical
    if (m_pView && m_nDragKind >= 1 && m_nDragKind <= 3)
        m_pView->fnDrawGuideLine(pt.x, pt.y, kKinds[m_nDragKind], pDC, kMarkColour, TRUE, pClip);
}

// Draws the preview within rect for the bar's own view during a drag. If a repaint wiped it and it
// were not put back, the next erasing draw would leave a line instead.
void CRulerBar::fnDrawViewMarks(CVxView* pView, CDC* pDC, const RECT& rect) {
    if (m_bDragging && pView == m_pView)
        fnDrawDragPreview(pDC, m_ptDrag, &rect);
}

void CRulerBar::fnShowRulerPosition(CPoint ptView) {
    CVxStatusBar* bar = VxStatusBar();
    if (!bar || !m_pView)
        return;
    // The position counts from the ruler origin: document x 150 with the origin at 100 shows 50.
    const CPointd doc = m_pView->fnClientToDoc(ptView);
    const CPointd& origin = m_pView->m_rulers.m_origin;
    bar->fnShowPosition(doc.x - origin.x, doc.y - origin.y, 0, nullptr, 0);
}

// Kind 1 moves the origin, 2 pulls out a horizontal guide, 3 a vertical one. The kind must be set
// before the first preview, which draws nothing for kind 0.
void CRulerBar::fnBeginDrag(int nKind, CPoint ptBar) {
    if (!m_pView || !m_pView->m_hWnd)
        return;
    m_nDragKind = nKind;
    m_bDragging = TRUE;
    // Keeps moves and the release coming to this bar while the cursor is over the view.
    SetCapture();
    ClientToScreen(&ptBar);
    m_pView->ScreenToClient(&ptBar);
    // Kept in client coordinates of the view, where the preview is drawn, not of the bar.
    m_ptDrag = ptBar;
    CClientDC dc(m_pView);
    fnDrawDragPreview(&dc, m_ptDrag, nullptr);
}

// Both rulers follow the cursor, each along its own axis, while the preview moves in the view.
void CRulerBar::fnFollowDrag(CPoint ptBar) {
    CPoint screen = ptBar;
    ClientToScreen(&screen);
    fnTrackCursor(screen.x, screen.y);
    if (m_pPartner)
        m_pPartner->fnTrackCursor(screen.x, screen.y);
    CPoint pt = screen;
    m_pView->ScreenToClient(&pt);
    // Drawn at the old point the preview disappears, then it appears at the new one. m_ptDrag must
    // change between the two draws.
    if (pt != m_ptDrag) {
        CClientDC dc(m_pView);
        fnDrawDragPreview(&dc, m_ptDrag, nullptr);
        m_ptDrag = pt;
        fnDrawDragPreview(&dc, m_ptDrag, nullptr);
    }
    if (m_nDragKind != 3)
        fnShowRulerPosition(pt);
}

// Removes the preview, ends the drag state, then acts on the kind saved at the start.
void CRulerBar::fnEndDrag(CPoint ptBar) {
    const int kind = m_nDragKind;
    {
        CClientDC dc(m_pView);
        fnDrawDragPreview(&dc, m_ptDrag, nullptr);
    }
    // Cleared before the capture is released: ReleaseCapture calls OnCaptureChanged at once, and
    // with the drag still on it would draw the preview again and leave it in the view.
    m_bDragging = FALSE;
    m_nDragKind = 0;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CPoint screen = ptBar;
    ClientToScreen(&screen);
    if (kind == 1) {
        CRect window;
        m_pView->GetWindowRect(&window);
        // An origin dropped outside the view's window is given up, and the old one stays.
        if (!window.PtInRect(screen))
            return;
        fnSetOriginMark(screen.x, screen.y);
        if (m_pPartner)
            m_pPartner->fnSetOriginMark(screen.x, screen.y);
        m_pView->fnSetRulerOrigin(screen.x, screen.y);
        return;
    }
    if (!m_pPartner)
        return;
    // The partner measures the other axis: a horizontal guide comes from the horizontal ruler, but
    // its height is read on the vertical one. A release beyond the partner's scale gives -1 and
    // adds no guide.
    const int pos = m_pPartner->fnPointToPos(screen.x, screen.y);
    if (pos != -1)
        fnDropGuide(m_pView, pos);
}

void CRulerBar::OnLButtonDown(UINT, CPoint) {}

void CRulerBar::OnMouseMove(UINT, CPoint point) {
    if (m_bDragging)
        fnFollowDrag(point);
}

void CRulerBar::OnLButtonUp(UINT, CPoint point) {
    if (m_bDragging)
        fnEndDrag(point);
}

void CRulerBar::OnLButtonDblClk(UINT, CPoint) {}

void CRulerBar::OnCaptureChanged(CWnd* pWnd) {
    // The capture taken away mid-drag ends the drag without a drop.
    if (m_bDragging && (!pWnd || pWnd->m_hWnd != m_hWnd)) {
        // The capture is already gone, so only the preview and the state are left to clear.
        CClientDC dc(m_pView);
        fnDrawDragPreview(&dc, m_ptDrag, nullptr);
        m_bDragging = FALSE;
        m_nDragKind = 0;
    }
    CDialogBar::OnCaptureChanged(pWnd);
}

// Adds a guide in one direction (2 horizontal, 1 vertical) at a view
// client point, with its undo record; the document is marked modified.
static void AddGuideAt(CVxView* pView, CPoint pt, int nDirection) {
    CVxDoc* doc = pView->GetDocument();
    BOOL added = FALSE;
    if (CRulerBar::s_nFailGuideAdds > 0)
        --CRulerBar::s_nFailGuideAdds;
    else
        added = pView->fnAddGuideAt(pt, nDirection);
    if (!added) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_RULERS, 1, 0);
        ShowLastError(pView->m_hWnd);
    } else if (IsUndoEnabled()) {
        const CPointd at = pView->fnClientToDoc(pt);
        // A horizontal guide is fixed by its y, a vertical one by its x; the other coordinate of
        // the point is ignored. The record holds document units, not client pixels.
        const double pos = nDirection == 2 ? at.y : at.x;
        // Without a record the guide still stays, but cannot be undone. A record the manager
        // refuses remains this function's to delete.
        CAddGuideUndo* undo = VxNewUndo<CAddGuideUndo>(pos, nDirection);
        if (!undo) {
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_RULERS, 2, 0);
            ShowLastError(pView->m_hWnd);
        } else if (!doc->fnGetUndoMgr()->fnAddUndo(undo, pView)) {
            delete undo; // the manager has shown why
        }
    }
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- horizontal

IMPLEMENT_DYNAMIC(CHorzRulerBar, CRulerBar)

BEGIN_MESSAGE_MAP(CHorzRulerBar, CRulerBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CHorzRulerBar::Create(CWnd* pFrame, UINT nID) {
    if (!CDialogBar::Create(pFrame, IDD_HORZ_RULER, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM, nID))
        return FALSE;
    m_sizeDefault = CSize(::GetSystemMetrics(SM_CXSCREEN), CRulerPair::kThickness);
    // Only the top edge is allowed, as the scale runs along x.
    EnableDocking(CBRS_ALIGN_TOP);
    return TRUE;
}

// The right end is excluded: a scale from 21 to 421 accepts 21 to 420. Only x counts, so the
// cursor may be far below the bar.
int CHorzRulerBar::fnPointToPos(int x, int y) {
    POINT pt{x, y};
    ::ScreenToClient(m_hWnd, &pt);
    return pt.x >= m_rcScale.left && pt.x < m_rcScale.right ? pt.x : -1;
}

BOOL CHorzRulerBar::fnCreateBar(const tagRULERSET& settings) {
    CRulerBar::fnCreateBar(settings);
    CRect client, view;
    GetClientRect(&client);
    // The scale runs under the view's client area (beside the partner).
    int start = 0;
    if (m_pView && m_pView->m_hWnd) {
        m_pView->GetClientRect(&view);
        POINT origin{0, 0};
        ::ClientToScreen(m_pView->m_hWnd, &origin);
        ::ScreenToClient(m_hWnd, &origin);
        // The view's left client edge in the bar's own coordinates, which lines the scale up with
        // the view wherever the bar is docked.
        start = origin.x;
    }
    m_rcScale = CRect(start, 3, start + view.Width(), client.bottom);
    // With start 21 the box spans 3 to 20. A start of 4 or less leaves it zero wide, so no click
    // can hit it; the lower limit keeps it from turning inside out.
    m_rcOriginBox = CRect(3, 3, start < 4 ? 3 : start - 1, CRulerPair::kThickness);
    // Reads m_rcScale, so it has to follow the assignment above.
    fnPlaceScaleStart();
    m_nOrigin = settings.nOriginX;
    Invalidate(TRUE);
    return TRUE;
}

// Moves only this bar's mark; fnEndDrag tells the view itself afterwards.
BOOL CHorzRulerBar::fnSetOriginMark(int x, int y) {
    if (!m_pView)
        return FALSE;
    CPoint pt(x, y);
    m_pView->ScreenToClient(&pt);
    const CPoint frame = m_pView->fnClientToFrame(pt);
    const int z = m_pView->fnGetZoom();
    // Back to zoomed frame pixels through the document point.
    const double doc = m_pView->fnFrameToDocX(frame.x, z);
    m_nOrigin = m_pView->fnDocToFrameX(doc, z);
    Invalidate(TRUE);
    return TRUE;
}

void CHorzRulerBar::fnDropGuide(CVxView* pView, int nPos) {
    // nPos is a position of the vertical ruler's scale.
    if (!m_pPartner)
        return;
    POINT pt{0, nPos};
    ::ClientToScreen(m_pPartner->m_hWnd, &pt);
    ::ScreenToClient(pView->m_hWnd, &pt);
    // Passes from the partner's client area over the screen to the view's. If the view begins 10
    // pixels below the partner's top, position 60 arrives as y 50.
    AddGuideAt(pView, CPoint(0, pt.y), 2);
}

void CHorzRulerBar::fnDrawMark(int nPos, CDC* pDC) {
    HDC dc = pDC->GetSafeHdc();
    // Every second pixel gives a dotted line. Counting from the top of the scale makes the erasing
    // pass hit the same pixels, as long as m_rcScale has not changed.
    for (int y = m_rcScale.top; y < m_rcScale.bottom; y += 2)
        XorPixel(dc, nPos, y, kMarkColour);
}

void CHorzRulerBar::fnDrawLabel(CDC* pDC, int nPos, int nValue) {
    Line(pDC, nPos, m_rcScale.top, 1, m_rcScale.Height(), kBlack);
    Line(pDC, nPos + 1, m_rcScale.top, 1, m_rcScale.Height(), kWhite);
    char text[16];
    // Any 32-bit number fits, sign and terminator included, so n is the length actually written.
    const int n = std::snprintf(text, sizeof text, "%d", nValue);
    const CSize size = pDC->GetTextExtent(text, n);
    // The number ends just left of its line: 12 pixels wide at position 100, it starts at 87.
    pDC->TextOut(nPos - 1 - size.cx, m_rcScale.top, text, n);
}

void CHorzRulerBar::fnDrawTick(CDC* pDC, int nPos, int nIndex, const tagRULERSET& settings) {
    const int length = RulerTickLength(settings, nIndex);
    Line(pDC, nPos, m_rcScale.bottom - length, 1, length, kBlack);
}

void CHorzRulerBar::DoPaint(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    // The right edge is the first column outside the scale, so these lines stay clear of its clip.
    const int end = m_rcScale.right;
    Line(pDC, end, 0, 1, client.Height(), kWhite);
    Line(pDC, end + 1, 0, 1, client.Height(), kBlack);
    const CRect& box = m_rcOriginBox;
    Line(pDC, box.left - 1, box.top, 1, box.Height(), kBlack);
    Line(pDC, box.left, box.top, 1, box.Height(), kWhite);
    Line(pDC, box.right, box.top, 1, box.Height(), kBlack);
    Line(pDC, box.right + 1, box.top, 1, box.Height(), kWhite);
    // The cross in the origin box is drawn only when the box has any width.
    if (box.Width() > 0) {
        Line(pDC, box.left + box.Width() / 2, box.top, 1, box.Height(), kBlack);
        Line(pDC, box.left, box.top + box.Height() / 2, box.Width(), 1, kBlack);
    }
    CRulerBar::DoPaint(pDC);
}

void CHorzRulerBar::OnLButtonDown(UINT, CPoint point) {
    // A second press must not start a new drag, or the first preview would stay in the view.
    if (m_bDragging)
        return;
    if (point.x >= m_rcScale.left && point.x < m_rcScale.right)
        fnBeginDrag(2, point);
    else if (m_rcOriginBox.PtInRect(point))
        fnBeginDrag(1, point);
}

void CHorzRulerBar::OnLButtonDblClk(UINT, CPoint point) {
    if (!m_rcOriginBox.PtInRect(point) || !m_pView)
        return;
    // Back to the frame's top-left corner.
    const CPointd corner = m_pView->fnGetDocOrigin();
    m_pView->fnSetRulerOriginDoc(CPointd(-corner.x, -corner.y));
    // The bars' own origin marks are not touched here; the frame is told of the change.
    VxNotifyFrame(m_pView, VXN_ORIGINCHANGE, 0, 0);
}

// ---------------------------------------------------------------- vertical

IMPLEMENT_DYNAMIC(CVertRulerBar, CRulerBar)

BEGIN_MESSAGE_MAP(CVertRulerBar, CRulerBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CVertRulerBar::Create(CWnd* pFrame, UINT nID) {
    if (!CDialogBar::Create(pFrame, IDD_VERT_RULER, WS_CHILD | WS_VISIBLE | CBRS_LEFT | CBRS_BORDER_RIGHT, nID))
        return FALSE;
    m_sizeDefault = CSize(CRulerPair::kThickness, ::GetSystemMetrics(SM_CYSCREEN));
    EnableDocking(CBRS_ALIGN_LEFT);
    return TRUE;
}

int CVertRulerBar::fnPointToPos(int x, int y) {
    POINT pt{x, y};
    ::ScreenToClient(m_hWnd, &pt);
    return pt.y >= m_rcScale.top && pt.y < m_rcScale.bottom ? pt.y : -1;
}

BOOL CVertRulerBar::fnCreateBar(const tagRULERSET& settings) {
    CRulerBar::fnCreateBar(settings);
    CRect client, view;
    GetClientRect(&client);
    int top = 0;
    if (m_pView && m_pView->m_hWnd) {
        m_pView->GetClientRect(&view);
        POINT origin{0, 0};
        ::ClientToScreen(m_pView->m_hWnd, &origin);
        ::ScreenToClient(m_hWnd, &origin);
        top = origin.y;
    }
    // The vertical scale covers the height of the view's client area: a view starting at 24 and
    // 300 high gives 24 to 324. There is no origin box on this bar.
    m_rcScale = CRect(3, top, client.right, top + view.Height());
    fnPlaceScaleStart();
    m_nOrigin = settings.nOriginY;
    Invalidate(TRUE);
    return TRUE;
}

BOOL CVertRulerBar::fnSetOriginMark(int x, int y) {
    if (!m_pView)
        return FALSE;
    CPoint pt(x, y);
    m_pView->ScreenToClient(&pt);
    const CPoint frame = m_pView->fnClientToFrame(pt);
    const int z = m_pView->fnGetZoom();
    const double doc = m_pView->fnFrameToDocY(frame.y, z);
    m_nOrigin = m_pView->fnDocToFrameY(doc, z);
    Invalidate(TRUE);
    return TRUE;
}

void CVertRulerBar::fnDropGuide(CVxView* pView, int nPos) {
    // nPos is a position of the horizontal ruler's scale.
    if (!m_pPartner)
        return;
    POINT pt{nPos, 0};
    ::ClientToScreen(m_pPartner->m_hWnd, &pt);
    ::ScreenToClient(pView->m_hWnd, &pt);
    // The mirror of the horizontal bar's drop: only x matters for direction 1.
    AddGuideAt(pView, CPoint(pt.x, 0), 1);
}

void CVertRulerBar::fnEndGuideDrag(UINT, int x, int y) {
    // A release without a drag, such as after a lost capture, does nothing.
    if (m_bDragging)
        fnEndDrag(CPoint(x, y));
}

void CVertRulerBar::fnMoveGuideDrag(UINT, int x, int y) {
    if (m_bDragging) {
        // Returns afterwards, because fnFollowDrag looks after the status bar itself.
        fnFollowDrag(CPoint(x, y));
        return;
    }
    // Over the vertical ruler the status bar always tells the position.
    if (!m_pView || !m_pView->m_hWnd)
        return;
    CPoint pt(x, y);
    ClientToScreen(&pt);
    m_pView->ScreenToClient(&pt);
    fnShowRulerPosition(pt);
}

void CVertRulerBar::fnDrawMark(int nPos, CDC* pDC) {
    HDC dc = pDC->GetSafeHdc();
    for (int x = m_rcScale.left; x < m_rcScale.right; x += 2)
        XorPixel(dc, x, nPos, kMarkColour);
}

void CVertRulerBar::fnDrawLabel(CDC* pDC, int nPos, int nValue) {
    Line(pDC, m_rcScale.left, nPos, m_rcScale.Width(), 1, kBlack);
    Line(pDC, m_rcScale.left, nPos + 1, m_rcScale.Width(), 1, kWhite);
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", nValue);
    // One digit under another, the last just above the line.
    const int height = s_digit.cy > 0 ? s_digit.cy : 8;
    // On the baseline, the y passed to TextOut is the foot of the digit. For 250 at position 100
    // with height 8 the digits stand at 84, 92 and 100; a minus sign takes a row of its own on
    // top.
    const UINT align = pDC->SetTextAlign(TA_LEFT | TA_BASELINE);
    for (int i = 0; i < n; ++i)
        pDC->TextOut(m_rcScale.left + 1, nPos - (n - 1 - i) * height, text + i, 1);
    pDC->SetTextAlign(align);
}

void CVertRulerBar::fnDrawTick(CDC* pDC, int nPos, int nIndex, const tagRULERSET& settings) {
    const int length = RulerTickLength(settings, nIndex);
    Line(pDC, m_rcScale.right - length, nPos, length, 1, kBlack);
}

void CVertRulerBar::DoPaint(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    CRect frame(2, client.top, client.right, client.bottom);
    pDC->Draw3dRect(&frame, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    // One pixel above the scale, and the next line on the first row below it, so the clipped scale
    // does not paint over either.
    Line(pDC, 2, m_rcScale.top - 1, client.Width() - 2, 1, kBlack);
    Line(pDC, 2, m_rcScale.bottom, client.Width() - 2, 1, kWhite);
    CRulerBar::DoPaint(pDC);
}

void CVertRulerBar::OnLButtonDown(UINT, CPoint point) {
    if (!m_bDragging && point.y >= m_rcScale.top && point.y < m_rcScale.bottom)
        fnBeginDrag(3, point);
}

void CVertRulerBar::OnLButtonUp(UINT nFlags, CPoint point) {
    fnEndGuideDrag(nFlags, point.x, point.y);
}

// Goes through fnMoveGuideDrag instead of the base handler, which ignores moves outside a drag and
// would leave the position unshown.
void CVertRulerBar::OnMouseMove(UINT nFlags, CPoint point) {
    fnMoveGuideDrag(nFlags, point.x, point.y);
}
