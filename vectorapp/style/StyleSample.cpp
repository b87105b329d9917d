// The default object style's sample: its host frame and its view.

#include "vectorapp/style/StyleSample.h"

#include "gallery/core/CZFolder.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/windows/ItemTransfer.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/User.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/tools/TextTool.h"
#include "vectorapp/view/VxEditDlgs.h"
#include "vectorapp/view/VxView.h"

namespace {
// A right click handed to the parent at the same place in its client area.
void ForwardRightClick(CWnd* pChild, UINT nFlags, CPoint point) {
    // The point is in the child's coordinates and must be mapped first. The view sits at (6, 6) in
    // the host, so a click at (10, 10) in the view reaches the host as (16, 16), and the host
    // passes it on to its own parent in the same way.
    CWnd* parent = pChild->GetParent();
    if (!parent)
        return;
    ::MapWindowPoints(pChild->m_hWnd, parent->m_hWnd, &point, 1);
    parent->SendMessage(WM_RBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}
} // namespace

// ---------------------------------------------------------------- view

BEGIN_MESSAGE_MAP(CStyleSampleView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

std::function<BOOL(COleDataObject*, CStyleItem*)>& VxDroppedStyleReader() {
    // One reader shared by all the views, returned by reference so that other code can install it.
    // It is empty until then, and OnDrop tests for that before calling it.
    static std::function<BOOL(COleDataObject*, CStyleItem*)> reader;
    return reader;
}

// The view owns its picture, the drag header and the temporary style. m_pTarget belongs to whoever
// created the sample and is left alone.
CStyleSampleView::~CStyleSampleView() {
    m_image.bufFree();
    delete m_pHeader;
    delete m_pTempStyle;
}

// A result of -1 makes the window creation fail, so no view comes up without a registered drop
// target.
int CStyleSampleView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CView::OnCreate(lpcs) == -1 || !m_dropTarget.Register(this))
        return -1;
    return 0;
}

DROPEFFECT CStyleSampleView::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
    const auto format = static_cast<CLIPFORMAT>(VxHoardHeaderFormat());
    if (!pDataObject->IsDataAvailable(format))
        return DROPEFFECT_NONE;
    // A header left from an earlier drag is dropped first. The new one reaches m_pHeader only
    // after it has been read, so a refused drag leaves null and OnDragOver refuses as well.
    delete m_pHeader;
    m_pHeader = nullptr;
    CZFolder* header = nullptr;
    try {
        header = new CZFolder;
    } catch (CMemoryException* e) {
        e->Delete();
        // Recorded but not shown: a message box would interrupt the drag.
        c32SetDLLErrInfo(nullptr, 1001, 2, kStyleSampleDropModule, 0, 0);
        return DROPEFFECT_NONE;
    }
    if (!GetClipBoardDataHeader(header, pDataObject, format)) {
        delete header;
        return DROPEFFECT_NONE;
    }
    m_pHeader = header;
    // Kept from the start of the drag, because OnDrop is not given the button state.
    m_bRightDrag = (dwKeyState & MK_RBUTTON) != 0;
    return OnDragOver(pDataObject, dwKeyState, point);
}

DROPEFFECT CStyleSampleView::OnDragOver(COleDataObject* pDataObject, DWORD, CPoint) {
    auto* header = static_cast<CZFolder*>(m_pHeader);
    if (!header || !pDataObject->IsDataAvailable(static_cast<CLIPFORMAT>(VxHoardHeaderFormat())))
        return DROPEFFECT_NONE;
    // Accepts exactly one item with the vector type bit set; a drag of two styles is refused. The
    // header read on entry is reused, so the data is not read again at each mouse move.
    return (header->GetAdopt() & HW_ITEMTYPE_VX) && header->GetItemsCount() == 1 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void CStyleSampleView::OnDragLeave() {
    delete m_pHeader;
    m_pHeader = nullptr;
    m_bRightDrag = FALSE;
    CView::OnDragLeave();
}

// Turns off scrolling at the edges during a drag.
DROPEFFECT CStyleSampleView::OnDragScroll(DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

BOOL CStyleSampleView::OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
    if (VxIsPlaying() && VxPlaybackHooks().stop)
        VxPlaybackHooks().stop();
    // Saved before the drag state is cleared; the choice between the two kinds of drop below
    // depends on it.
    const BOOL right = m_bRightDrag;
    delete m_pHeader;
    m_pHeader = nullptr;
    m_bRightDrag = FALSE;
    CStyleItem dropped;
    // Without a target or a reader, or with data the reader refuses, the drop goes to the base
    // class and the target stays unchanged.
    if (!m_pTarget || !VxDroppedStyleReader() || !VxDroppedStyleReader()(pDataObject, &dropped))
        return CView::OnDrop(pDataObject, dropEffect, point);
    // A right-button drop asks which parts of the style to take and applies only those in the
    // dialog's mask; cancelling changes nothing. A left-button drop replaces the whole target. The
    // dropped style is copied into m_pTempStyle, which lives until the next right-button drop or
    // the end of the view.
    if (right) {
        delete m_pTempStyle;
        m_pTempStyle = nullptr;
        CPasteStyleDlg dialog(this);
        if (dialog.DoModal() != IDOK)
            return CView::OnDrop(pDataObject, dropEffect, point);
        try {
            m_pTempStyle = new CzStyle(dropped.fnStyle());
        } catch (...) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kStyleSampleDropModule, 1, 0);
            return CView::OnDrop(pDataObject, dropEffect, point);
        }
        m_pTarget->fnSetStyle(m_pTempStyle, dialog.m_nMask);
    } else {
        *m_pTarget = dropped.fnStyle();
    }
    // Only reports the change; the view does not redraw its sample here. The new style becomes
    // visible when fnRenderSample runs, for example through the host's fnRefresh.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_VX_STYLEDROP, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_pTarget));
    return CView::OnDrop(pDataObject, dropEffect, point);
}

// Paints the stored picture and does not look at the style, so a repaint alone will not show a
// style change.
void CStyleSampleView::OnDraw(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    if (m_image.m_hBuf && !client.IsRectEmpty())
        zlShowImageBuf(pDC->GetSafeHdc(), m_image.m_hBuf, &client, 0, 0, nullptr, 1, 1);
}

void CStyleSampleView::fnRenderSample() {
    if (!m_hWnd || !m_pTarget)
        return;
    CRect client;
    GetClientRect(&client);
    CClientDC dc(this);
    CzFont font;
    CTextTool::fnCalcLogFont(&font, &dc, client.Height());
    // Draws from a temporary item holding a copy of the target style, with this view's own sample
    // type and character.
    CStyleItem item(*m_pTarget);
    item.fnSetSampleType(m_nSampleType);
    item.fnSetSampleChar(m_chSample);
    CBuf image;
    if (!item.fnDrawSample(&font, &dc, client.Width(), client.Height(), image))
        return; // shown by the drawing
    // TRUE without a buffer is the answer for an empty client area, which is no error.
    if (!image.m_hBuf) {
        if (!client.IsRectEmpty())
            ShowLastError(m_hWnd);
        return;
    }
    // The old picture is released only now that a new one exists, so a failed drawing leaves the
    // former sample on screen.
    m_image.bufFree();
    m_image = image;
    if (!client.IsRectEmpty()) {
        CBuf fitted;
        // The resize may hand back the same buffer. The handles are compared so that a buffer
        // still in use is not freed.
        if (VxResizeBuf(m_image, client.Width(), client.Height(), fitted) && fitted.m_hBuf != m_image.m_hBuf) {
            m_image.bufFree();
            m_image = fitted;
        }
    }
    Invalidate(FALSE);
    UpdateWindow();
}

void CStyleSampleView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // A zero size has nothing to scale to, and the picture is kept for the next real size.
    if (cx == 0 || cy == 0 || !m_image.m_hBuf)
        return;
    // Stretches the stored picture to the new size without drawing the style again; the host calls
    // fnRenderSample after it has sized the view. If scaling fails the picture is dropped and
    // OnDraw paints nothing until the next rendering.
    CBuf resized;
    if (!VxResizeBuf(m_image, cx, cy, resized)) {
        zlShowErrMessage(m_hWnd);
        m_image.bufFree();
        return;
    }
    if (resized.m_hBuf != m_image.m_hBuf) {
        m_image.bufFree();
        m_image = resized;
    }
}

void CStyleSampleView::OnLButtonDown(UINT nFlags, CPoint point) {
    // Reports the click as a button would: the id in the low word, a zero notification code in the
    // high word and the window in lParam.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_hWnd));
    CView::OnLButtonDown(nFlags, point);
}

void CStyleSampleView::OnRButtonDown(UINT nFlags, CPoint point) {
    ForwardRightClick(this, nFlags, point);
}

// The click still arrives, but does not activate the window, so the user's active window stays as
// it is.
int CStyleSampleView::OnMouseActivate(CWnd*, UINT, UINT) {
    return MA_NOACTIVATE;
}

// ---------------------------------------------------------------- host

namespace {
// The host's frame: highlight, then shadow, for large and small buttons.
const POINT kHighlight[2][5] = {{{45, 0}, {2, 0}, {0, 2}, {0, 45}, {2, 47}},
                                {{61, 0}, {2, 0}, {0, 2}, {0, 61}, {2, 63}}};
// Each shadow line starts where the highlight ends and ends where the highlight starts. Polyline
// leaves out its last point, so each line supplies the other's missing pixel and the outline
// closes.
const POINT kShadow[2][5] = {{{2, 47}, {45, 47}, {47, 45}, {47, 2}, {45, 0}},
                             {{2, 63}, {61, 63}, {63, 61}, {63, 2}, {61, 0}}};

BOOL Large() {
    return VxUIConfig().m_bBigButton != 0;
}
} // namespace

BEGIN_MESSAGE_MAP(CStyleSampleWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CRect CStyleSampleWnd::fnViewRect(BOOL bLarge) {
    return bLarge ? CRect(6, 6, 57, 57) : CRect(6, 6, 41, 41);
}

BOOL CStyleSampleWnd::fnCreate(CWnd* pBar, int x, int y, UINT nID, CzStyle* pTarget, DWORD dwStyle) {
    const CRect inner = fnViewRect(Large());
    const int side = inner.Width() + 6;
    if (!CreateEx(0, "STATIC", "", dwStyle | WS_CHILD | WS_CLIPCHILDREN, CRect(x, y, x + side, y + side), pBar, nID))
        return FALSE;
    auto* view = new CStyleSampleView;
    // Hands over the type and character set on the host before the view existed. The target is
    // only pointed to, so it must outlive the view. No picture is drawn yet; that takes fnRefresh
    // or a resize of the host.
    view->m_pTarget = pTarget;
    view->m_nSampleType = m_nSampleType;
    view->m_chSample = m_chSample;
    if (!view->CreateEx(WS_EX_NOPARENTNOTIFY, nullptr, "", WS_CHILD | WS_VISIBLE, inner, this,
                        kStyleSampleViewId)) {
        delete view;
        return FALSE;
    }
    m_pView = view;
    return TRUE;
}

// TRUE for bRepaintOnly repaints the stored picture; FALSE draws it anew, which is needed after a
// change of style, type or character. Before the windows exist it does nothing and still returns
// TRUE.
BOOL CStyleSampleWnd::fnRefresh(BOOL bRepaintOnly) {
    if (!m_hWnd || !m_pView || !m_pView->m_hWnd)
        return TRUE;
    if (bRepaintOnly)
        m_pView->Invalidate(FALSE);
    else
        m_pView->fnRenderSample();
    return TRUE;
}

// Kept in the host as well as the view, so it can be set before fnCreate. Nothing is redrawn until
// fnRefresh(FALSE).
void CStyleSampleWnd::fnSetSampleType(int nType) {
    m_nSampleType = nType;
    if (m_pView)
        m_pView->m_nSampleType = nType;
}

int CStyleSampleWnd::fnGetSampleType(int* pType) const {
    if (pType)
        *pType = m_nSampleType;
    return m_nSampleType;
}

void CStyleSampleWnd::fnSetSampleChar(char ch) {
    m_chSample = ch;
    if (m_pView)
        m_pView->m_chSample = ch;
}

int CStyleSampleWnd::fnGetSampleChar(int nValue) const {
    // Replaces the low byte of nValue and keeps the rest: 0x1234 with 'A' gives 0x1241. The BYTE
    // cast keeps a character above 0x7F from spreading its sign into the upper bits.
    return (nValue & ~0xFF) | static_cast<BYTE>(m_chSample);
}

void CStyleSampleWnd::OnPaint() {
    CPaintDC dc(this);
    // Row 0 of the tables is the small frame, row 1 the large one.
    const int k = Large() ? 1 : 0;
    CPen light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    CPen* old = dc.SelectObject(&light);
    dc.Polyline(kHighlight[k], 5);
    dc.SelectObject(&dark);
    dc.Polyline(kShadow[k], 5);
    // The former pen is selected back before the two local pens are destroyed, because a pen must
    // not be deleted while a device context holds it.
    dc.SelectObject(old);
}

void CStyleSampleWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the host is being created, before there is a view.
    if (!m_pView || !m_pView->m_hWnd)
        return;
    // The view's place depends on the button size setting, not on cx and cy. Sizing it first lets
    // fnRenderSample draw for the new client area.
    const CRect inner = fnViewRect(Large());
    m_pView->SetWindowPos(nullptr, inner.left, inner.top, inner.Width(), inner.Height(),
                          SWP_NOZORDER | SWP_NOACTIVATE);
    m_pView->fnRenderSample();
}

void CStyleSampleWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    // A click on the host's margin is reported just like one on the view, so the parent sees a
    // single control.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_hWnd));
    CWnd::OnLButtonDown(nFlags, point);
}

void CStyleSampleWnd::OnRButtonDown(UINT nFlags, CPoint point) {
    ForwardRightClick(this, nFlags, point);
}

BOOL CStyleSampleWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The view's id means nothing to the parent, so its click is sent on under the host's own id
    // and window.
    if (LOWORD(wParam) == kStyleSampleViewId) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, GetDlgCtrlID(), reinterpret_cast<LPARAM>(m_hWnd));
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CStyleSampleWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VX_STYLEDROP) {
        // Posted, not sent, so the drop can finish before the parent reacts. lParam still carries
        // the target style's pointer, which must remain valid until the message is handled.
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_VX_STYLEDROP, GetDlgCtrlID(), lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
