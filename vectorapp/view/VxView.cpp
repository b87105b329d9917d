// The drawing view: coordinates, zoom, canvas and scrolling, hints and the
// selection helpers.

#include "vectorapp/view/VxView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vectorapp/document/VxFrameModes.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxChild.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/Tool.h"

namespace {
// Views with a live window. OnCreate adds one and OnDestroy takes one away; reaching 0 starts the
// clean-up for the last view.
int g_views = 0;

// Longest canvas side, in zoomed pixels, that fnIsZoomValid accepts. A canvas 5000 wide without a
// margin may be enlarged 6 times (30000) but not 7 times (35000).
constexpr int kMaxCanvas = 32767;

// Half away from zero.
int RoundAway(double v) {
    // The cast truncates toward zero, so the half carries the sign of the value: 2.5 gives 3 and
    // -2.5 gives -3.
    return v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
}

// Zoom codes: n from 2 up enlarges n times, -n from -2 down reduces to 1/n, and -1, 0 and 1 all
// mean actual size. So 4 gives 4.0 and -4 gives 0.25.
double ScaleOf(int nZoom) {
    if (nZoom >= 2)
        return nZoom;
    if (nZoom <= -2)
        return 1.0 / -nZoom;
    return 1.0;
}

// Reduced lengths round up so that a partly covered last pixel still counts: 101 at zoom -2 gives
// (101 + 1) / 2 = 51.
int ZoomedLength(int n, int nZoom) {
    if (nZoom >= 2)
        return n * nZoom;
    if (nZoom <= -2)
        return (n + (-nZoom) - 1) / (-nZoom);
    return n;
}
} // namespace

// Sets the view, its document and its window handle together so that the three cannot disagree;
// null clears them all.
void VxSetCurrentView(CVxView* pView) {
    VxSetCurrentPointers(pView, pView ? pView->GetDocument() : nullptr, pView ? pView->m_hWnd : nullptr);
}

int VxViewCount() {
    return g_views;
}

// A function-local static is constructed on first use, so the hook can be set or called at any
// point of start-up. The reference lets the frame assign its handler here.
VxFrameNotifier& VxFrameNotifyHook() {
    static VxFrameNotifier hook;
    return hook;
}

// Without a handler the notification is dropped and 0 is returned, so senders need no check of
// their own.
LRESULT VxNotifyFrame(CWnd* pSender, unsigned nCode, WPARAM wParam, LPARAM lParam) {
    return VxFrameNotifyHook() ? VxFrameNotifyHook()(pSender, nCode, wParam, lParam) : 0;
}

IMPLEMENT_DYNCREATE(CVxView, CScrollView)

BEGIN_MESSAGE_MAP(CVxView, CScrollView)
ON_COMMAND(35135, OnSetDefaultStyle)
ON_COMMAND(35136, OnApplyDefaultStyle)
ON_COMMAND_RANGE(35131, 35134, OnAddToLibrary)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_CONTEXTMENU()
ON_WM_SETCURSOR()
ON_WM_CANCELMODE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CHAR()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_NCMOUSEMOVE()
ON_WM_NCHITTEST()
ON_WM_NCPAINT()
ON_WM_MENUSELECT()
ON_COMMAND(ID_VX_ACTUAL_VIEW, OnActualView)
ON_COMMAND_RANGE(33302, 33308, OnZoomLevel)
ON_COMMAND_RANGE(33322, 33328, OnZoomLevel)
ON_COMMAND(ID_VX_ZOOM_IN, OnZoomIn)
ON_COMMAND(ID_VX_ZOOM_OUT, OnZoomOut)
ON_COMMAND(ID_VX_FIT_WINDOW, OnFitInWindow)
ON_COMMAND_RANGE(ID_VX_ZOOM_FIRST, ID_VX_ZOOM_LAST, OnFitBy)
ON_COMMAND(ID_VX_WIREFRAME, OnDisplayMode)
ON_COMMAND(ID_VX_PREVIEW_BUTTON, OnDisplayMode)
ON_COMMAND(ID_VX_TITLE_SAFE, OnTitleSafe)
ON_COMMAND(ID_VX_RULERS, OnRulers)
ON_COMMAND(ID_VX_GUIDES, OnGuides)
ON_COMMAND(ID_VX_GRID, OnGrid)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND_RANGE(35071, 35087, OnForwardEdit)
ON_COMMAND(35088, OnProperties)
ON_COMMAND(33211, OnGridGuideOptions)
ON_COMMAND(33008, OnFileImportVector)
ON_COMMAND(33212, OnBackground)
ON_COMMAND(33101, OnEditUndo)
ON_COMMAND(33102, OnEditRedo)
ON_COMMAND(33103, OnEditClearHistory)
ON_COMMAND(33104, OnEditCut)
ON_COMMAND(33105, OnEditCopy)
ON_COMMAND(33106, OnEditPasteObject)
ON_COMMAND(33107, OnEditPasteStyle)
ON_COMMAND(33108, OnEditPasteMotion)
ON_COMMAND(33109, OnEditPasteObjAsMotion)
ON_COMMAND(33110, OnEditSelectAll)
ON_COMMAND(33111, OnEditSelectNone)
ON_COMMAND(33112, OnEditBringToFront)
ON_COMMAND(33113, OnEditBringForward)
ON_COMMAND(33114, OnEditSendToBack)
ON_COMMAND(33115, OnEditSendBackward)
ON_COMMAND(33116, OnEditReverse)
ON_COMMAND(33117, OnEditAlign)
ON_COMMAND(33118, OnEditGroup)
ON_COMMAND(33119, OnEditUngroup)
ON_COMMAND(33120, OnEditDelete)
ON_COMMAND(33121, OnEditDuplicate)
ON_COMMAND(33122, OnEditSnapGuides)
ON_COMMAND(33123, OnEditSnapGrid)
ON_UPDATE_COMMAND_UI_RANGE(33101, 33200, OnUpdateEditCommand)
ON_UPDATE_COMMAND_UI_RANGE(33201, 33300, OnUpdateViewCommand)
ON_UPDATE_COMMAND_UI_RANGE(33302, 33308, OnUpdateViewCommand)
ON_UPDATE_COMMAND_UI_RANGE(33322, 33328, OnUpdateViewCommand)
END_MESSAGE_MAP()

int CVxView::s_nFailRenders = 0;

CVxView::CVxView() = default;

CVxView::~CVxView() {
    fnEndDrag();
    fnDiscardOutlineMap();
}

// Throws instead of returning null, which is why callers use the result without a test. It must
// not be called while no CVxDoc is attached.
CVxDoc* CVxView::GetDocument() const {
    auto* doc = dynamic_cast<CVxDoc*>(m_pDocument);
    if (!doc)
        AfxThrowMemoryException();
    return doc;
}

CTool* CVxView::fnCurTool() {
    return VxTools().fnGetCurTool();
}

BOOL CVxView::fnIsCurrentView() const {
    return VxCurrentView() == this;
}

// ---------------------------------------------------------------- life

int CVxView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CScrollView::OnCreate(lpcs) == -1)
        return -1;
    fnRegisterDrop();
    ++g_views;
    return 0;
}

void CVxView::OnDestroy() {
    // Done before the base class handles the message, while m_hWnd still names this window.
    d32DeleteQueue(m_hWnd);
    CScrollView::OnDestroy();
    // Only the last view resets the shared state: current pointers, the tool and the frame's
    // modes. Any other view just withdraws itself when it was the current one, leaving no current
    // view until one is activated.
    if (--g_views <= 0) {
        g_views = 0;
        VxSetCurrentView(nullptr);
        fnCurTool()->fnFinish(FALSE);
        // With the last view gone nothing can stay full screen.
        if (IVxFrameModes* frame = VxFrameModes())
            frame->fnCancelModes();
        // A null sender with wParam 0 reports that no view is left; OnActivateView sends the same
        // code with itself and 1.
        VxNotifyFrame(nullptr, VXN_VIEWACTIVATE, 0, 0);
    } else if (VxCurrentView() == this) {
        VxSetCurrentView(nullptr);
    }
}

// No background is erased here, so whatever the painting does not cover keeps its old pixels.
BOOL CVxView::OnEraseBkgnd(CDC*) {
    return FALSE;
}

void CVxView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    // SendMessage returns only after the capturing window has handled the cancel, so a running
    // drag ends before the activation changes.
    if (HWND capture = ::GetCapture())
        ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // A repeated activation of the current view does nothing further. On a change, the frame is
    // told before the current pointers move, so its handler still finds the previous view in
    // VxCurrentView.
    if (bActivate && VxCurrentView() != this) {
        VxNotifyFrame(this, VXN_VIEWACTIVATE, 1, 0);
        VxSetCurrentView(this);
        SetFocus();
    }
}

void CVxView::OnSize(UINT nType, int cx, int cy) {
    CScrollView::OnSize(nType, cx, cy);
    // The canvas rectangle and the frame offset are caches that depend on the client size. An
    // empty rectangle and a FALSE flag make the next use compute them again; both must be dropped
    // before the rulers are synchronised below.
    m_rcCanvas.SetRectEmpty();
    m_bOffsetValid = FALSE;
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
    if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) {
        CRect client;
        GetClientRect(&client);
        // The square where the two scroll bars meet lies just outside the client area, at its
        // bottom right corner. It exists only while both bars are shown, hence the style test.
        m_rcCornerBox.SetRect(client.right, client.bottom, client.right + ::GetSystemMetrics(SM_CXVSCROLL),
                              client.bottom + ::GetSystemMetrics(SM_CYHSCROLL));
    } else {
        m_rcCornerBox.SetRectEmpty();
    }
    fnSyncRulerOrigin();
}

void CVxView::OnPrepareDC(CDC* pDC, void* pInfo) {
    CScrollView::OnPrepareDC(pDC, pInfo);
}

void CVxView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    CVxDoc* doc = GetDocument();
    // Tries actual size first and then ever stronger reductions, so the first hit is the largest
    // view that fits without enlarging. 0 means none fitted, which is also the outcome outside
    // MDI, where fnCanFitZoom fails; the canvas then gets scroll sizes for actual size.
    int fit = 0;
    for (int z : {1, -2, -3, -4, -5, -6, -7, -8})
        if (fnCanFitZoom(z)) {
            fit = z;
            break;
        }
    if (fit)
        fnZoomAndFitWindow(fit);
    else {
        const CSize canvas = fnGetCanvasSize(1);
        fnSetScrollSizesTo(canvas.cx, canvas.cy);
    }
    if (CFrameWnd* frame = GetParentFrame())
        frame->ActivateFrame();
    const int W = doc->m_nFrameWidth, H = doc->m_nFrameHeight;
    CVxBackground& bg = doc->m_background;
    bg.fnSetDocPath(doc->GetPathName());
    // The right and bottom edges take what the halving leaves over, so odd sizes stay exact: a
    // width of 321 runs from -160 to 161.
    bg.fnSetRect(-(W >> 1), -(H >> 1), W - (W >> 1), H - (H >> 1));
    // -1 falls back to a plain colour without a word. 0 means the image file was not found: the
    // kind also falls back to colour, but the user is asked whether to look for the file. Other
    // results leave the background as loaded.
    const int loaded = bg.fnLoadImage(0);
    if (loaded == -1) {
        bg.m_nKind = CVxBackground::KIND_COLOR;
    } else if (loaded == 0) {
        const CString path = bg.fnGetMissingPath();
        bg.m_nKind = CVxBackground::KIND_COLOR;
        c32ResetDLLErrInfo();
        CString text;
        text.Format("Cannot find the specified file [%s] for the reference background.\nDo you want to try to find "
                    "this file yourself?",
                    static_cast<LPCSTR>(path));
        // 33212 is the Background command of the message map. It is posted, not sent, so that it
        // runs only after this initial update has finished.
        if (VxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES)
            PostMessage(WM_COMMAND, MAKEWPARAM(33212, 0), 0);
    }
    UpdateWindow();
    fnSetRulerOriginDoc(CPointd(-(W >> 1), -(H >> 1)));
}

// ---------------------------------------------------------------- coordinates

CPointd CVxView::fnGetDocOrigin() const {
    // Document (0, 0) is the middle of the frame. The half is a whole number, 160 for a width of
    // 321, and the conversions below all use the same shift; mixing in width / 2.0 would move
    // points by half a unit.
    const CVxDoc* doc = GetDocument();
    return CPointd(doc->m_nFrameWidth >> 1, doc->m_nFrameHeight >> 1);
}

CSize CVxView::fnGetZoomedFrameSize(int nZoom) const {
    const CVxDoc* doc = GetDocument();
    return CSize(ZoomedLength(doc->m_nFrameWidth, nZoom), ZoomedLength(doc->m_nFrameHeight, nZoom));
}

CSize CVxView::fnGetPasteboardMargin(int nZoom) const {
    // m_dPasteboard is the canvas size as a multiple of the frame size, and half of the excess
    // goes on each side. With 2.0 and a zoomed width of 320 the margin is 160 and the canvas 640.
    // The negated test also sends a NaN to the zero margin.
    const double half = (GetDocument()->m_dPasteboard - 1.0) * 0.5;
    if (!(half > 0))
        return CSize(0, 0);
    const CSize z = fnGetZoomedFrameSize(nZoom);
    return CSize(RoundAway(half * z.cx), RoundAway(half * z.cy));
}

CSize CVxView::fnGetCanvasSize(int nZoom) const {
    // Adding the already rounded margin twice keeps the frame exactly centred in the canvas at
    // each zoom.
    const CSize z = fnGetZoomedFrameSize(nZoom), m = fnGetPasteboardMargin(nZoom);
    return CSize(z.cx + 2 * m.cx, z.cy + 2 * m.cy);
}

// Each axis is handled separately. A canvas smaller than the client area is centred: 640 in 800
// gives 80 to 720. A larger one fills the client area, and the scroll position then selects the
// visible part.
CRect CVxView::fnGetCanvasRect() {
    CRect client;
    GetClientRect(&client);
    const CSize canvas = fnGetCanvasSize(m_nZoom);
    CRect r = client;
    if (canvas.cx < client.Width()) {
        r.left = client.left + ((client.Width() - canvas.cx) >> 1);
        r.right = r.left + canvas.cx;
    }
    if (canvas.cy < client.Height()) {
        r.top = client.top + ((client.Height() - canvas.cy) >> 1);
        r.bottom = r.top + canvas.cy;
    }
    return r;
}

void CVxView::fnUpdateCanvasRect() {
    if (m_rcCanvas.IsRectEmpty())
        m_rcCanvas = fnGetCanvasRect();
}

// The offset is what must be added to a client point to get a frame pixel, where 0 is the frame's
// left or top edge. Centred example: canvas left 80 and margin 160 give -240, so client x 240 is
// frame pixel 0. Scrolled example: scroll 50 and margin 100 give -50, so client x 50 is frame
// pixel 0.
CPoint CVxView::fnGetFrameOffset() {
    fnUpdateCanvasRect();
    const CSize m = fnGetPasteboardMargin(m_nZoom);
    const CPoint scroll = m_hWnd ? GetScrollPosition() : CPoint(0, 0);
    return CPoint((m_rcCanvas.left <= 0 ? scroll.x : -m_rcCanvas.left) - m.cx,
                  (m_rcCanvas.top <= 0 ? scroll.y : -m_rcCanvas.top) - m.cy);
}

void CVxView::fnUpdateFrameOffset() {
    // Computed only on demand, so code that changes the zoom, the scroll position or the client
    // size has to clear m_bOffsetValid, or points are converted with the old offset.
    if (!m_bOffsetValid) {
        m_ptOffset = fnGetFrameOffset();
        m_bOffsetValid = TRUE;
    }
}

CRect CVxView::fnGetFrameClientRect(int nZoom) {
    // The offset belongs to m_nZoom, so the caller should pass the current zoom to get a rectangle
    // that lies where the frame is drawn.
    const CPoint off = fnOffset();
    const CSize z = fnGetZoomedFrameSize(nZoom);
    return CRect(-off.x, -off.y, z.cx - off.x, z.cy - off.y);
}

CRect CVxView::fnGetTitleSafeRect(int nZoom) {
    CRect r = fnGetFrameClientRect(nZoom);
    // The setting is a percentage of the whole side, and 0.005 is half a percent because the
    // rectangle shrinks at both edges. With 10 and a width of 640, 32 pixels go on each side and
    // 576 remain.
    const double range = VxPreferences().m_nTitleSafe;
    r.DeflateRect(RoundAway(r.Width() * range * 0.005), RoundAway(r.Height() * range * 0.005));
    return r;
}

// Moves the origin from the frame's centre to its left edge, then scales and rounds. In a frame
// 320 wide, x = -160 gives pixel 0 and x = 0 gives pixel 320 at zoom 2. Points on the left margin
// come out negative.
int CVxView::fnDocToFrameX(double x, int nZoom) const {
    return RoundAway((x + (GetDocument()->m_nFrameWidth >> 1)) * ScaleOf(nZoom));
}

int CVxView::fnDocToFrameY(double y, int nZoom) const {
    return RoundAway((y + (GetDocument()->m_nFrameHeight >> 1)) * ScaleOf(nZoom));
}

CPoint CVxView::fnDocToFramePoint(const CPointd& pt, int nZoom) const {
    return CPoint(fnDocToFrameX(pt.x, nZoom), fnDocToFrameY(pt.y, nZoom));
}

CRect CVxView::fnDocToFrameRectAtZoom(const CRectd& rc, int nZoom) const {
    // The size is scaled by itself instead of taken from the rounded far corner, so it does not
    // change by a pixel as the rectangle moves. The extra 1 is for the exclusive right and bottom
    // edges and keeps an empty rectangle one pixel wide: a width of 10 at zoom 2 gives 21.
    const double s = ScaleOf(nZoom);
    const int l = fnDocToFrameX(rc.left, nZoom), t = fnDocToFrameY(rc.top, nZoom);
    return CRect(l, t, l + RoundAway(rc.Width() * s) + 1, t + RoundAway(rc.Height() * s) + 1);
}

double CVxView::fnFrameToDocX(int x, int nZoom) const {
    // The inverse of fnDocToFrameX without rounding. The division is done in double so that pixels
    // inside an enlarged unit stay distinct: pixel 5 at zoom 2 is 2.5 units from the left edge.
    const double v = nZoom <= -2 ? x * static_cast<double>(-nZoom) : nZoom >= 2 ? x / static_cast<double>(nZoom) : x;
    return v - (GetDocument()->m_nFrameWidth >> 1);
}

double CVxView::fnFrameToDocY(int y, int nZoom) const {
    const double v = nZoom <= -2 ? y * static_cast<double>(-nZoom) : nZoom >= 2 ? y / static_cast<double>(nZoom) : y;
    return v - (GetDocument()->m_nFrameHeight >> 1);
}

CPointd CVxView::fnFrameToDocPoint(CPoint pt, int nZoom) const {
    return CPointd(fnFrameToDocX(pt.x, nZoom), fnFrameToDocY(pt.y, nZoom));
}

CRect CVxView::fnClientToFrameRect(const RECT& rc) {
    CRect r(rc);
    r.OffsetRect(fnOffset());
    return r;
}

CPoint CVxView::fnClientToFrame(CPoint pt) {
    return pt + fnOffset();
}

CPoint CVxView::fnFrameToClient(CPoint pt) {
    const CPoint off = fnOffset();
    return CPoint(pt.x - off.x, pt.y - off.y);
}

CPointd CVxView::fnClientToDoc(CPoint pt) {
    return fnFrameToDocPoint(fnClientToFrame(pt), m_nZoom);
}

CPoint CVxView::fnDocToClient(const CPointd& pt) {
    return fnFrameToClient(fnDocToFramePoint(pt, m_nZoom));
}

CRect CVxView::fnDocToClientRect(const CRectd& rc) {
    CRect r = fnDocToFrameRectAtZoom(rc, m_nZoom);
    r.OffsetRect(-fnOffset());
    return r;
}

CRectd CVxView::fnClientToDocRect(const RECT& rc) {
    const CPoint off = fnOffset();
    return CRectd(fnFrameToDocX(rc.left + off.x, m_nZoom), fnFrameToDocY(rc.top + off.y, m_nZoom),
                  fnFrameToDocX(rc.right + off.x, m_nZoom), fnFrameToDocY(rc.bottom + off.y, m_nZoom));
}

// ---------------------------------------------------------------- zoom

int CVxView::fnNormalizeZoom(int nZoom) {
    // Only the code is brought into range here; whether the resulting canvas is too large is for
    // fnIsZoomValid to decide.
    if (nZoom == -1 || nZoom == 0)
        return 1;
    return std::clamp(nZoom, -8, 8);
}

BOOL CVxView::fnIsZoomValid(int nZoom) const {
    if (nZoom == -1 || nZoom == 0)
        nZoom = 1;
    if (nZoom > 8 || nZoom < -8)
        return FALSE;
    // The limit applies to the canvas with its margins, so a larger pasteboard can rule out a zoom
    // that the frame alone would allow.
    const CSize c = fnGetCanvasSize(nZoom);
    return c.cx >= 1 && c.cx <= kMaxCanvas && c.cy >= 1 && c.cy <= kMaxCanvas;
}

// The lower end is fixed at -8, while the upper end is searched from 8 downwards. A canvas 8000
// wide gives 4, since 32000 is within the limit and 40000 is not. The result stays 1 when no
// enlargement is valid. Either pointer may be null.
void CVxView::fnGetZoomRange(int* pnMin, int* pnMax) const {
    if (pnMin)
        *pnMin = -8;
    int max = 1;
    for (int z = 8; z >= 2; --z)
        if (fnIsZoomValid(z)) {
            max = z;
            break;
        }
    if (pnMax)
        *pnMax = max;
}

BOOL CVxView::fnIsZoomInRange(int nZoom) const {
    // Stricter than fnIsZoomValid, which accepts -1 and 0 as other spellings of 1; here they are
    // refused.
    int lo = 0, hi = 0;
    fnGetZoomRange(&lo, &hi);
    return nZoom >= lo && nZoom <= hi && nZoom != -1 && nZoom != 0;
}

void CVxView::fnSetZoom(int nZoom) {
    // Must be stored first: the canvas size, the cached offset and the rulers are all worked out
    // from it. The child frame gets its own copy before its title is rebuilt.
    m_nZoom = fnNormalizeZoom(nZoom);
    const CSize canvas = fnGetCanvasSize(m_nZoom);
    fnSetScrollSizesTo(canvas.cx, canvas.cy);
    if (auto* child = dynamic_cast<CVxMDIChild*>(GetParentFrame())) {
        child->m_nViewZoom = m_nZoom;
        child->OnUpdateFrameTitle(TRUE);
    }
    fnSyncRulerOrigin();
}

void CVxView::fnZoomBy(double dFactor) {
    if (dFactor == 1.0)
        return;
    // Turns the zoom code into a magnification, applies the factor and turns the result back into
    // a code.
    const double mag = m_nZoom >= 1 ? m_nZoom : 1.0 / -m_nZoom;
    const double m = mag * dFactor;
    int z = 0;
    if (m >= 1)
        z = static_cast<int>(std::trunc(std::min(m, 1e6)));
    else if (m > 0)
        z = static_cast<int>(std::trunc(std::max(-1.0 / m - 0.99999, -1e6)));
    if (m > 0 && std::isfinite(m) && fnIsZoomValid(z) && z >= -8 && z <= 8)
        fnSetZoom(z);
    else {
        int hi = 1;
        fnGetZoomRange(nullptr, &hi);
        fnSetZoom(hi);
    }
}

// Builds the outer size from the inside out: canvas, the view's own borders, the rulers at the
// left and top, then the child frame's borders and caption. The scroll bar styles are masked out
// because a view that shows its whole canvas needs no bars.
CSize CVxView::fnGetChildFrameSize(int nZoom, BOOL bRulers) {
    const CSize canvas = fnGetCanvasSize(nZoom);
    CRect r(0, 0, canvas.cx, canvas.cy);
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)) & ~(WS_HSCROLL | WS_VSCROLL);
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE));
    ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    if (bRulers)
        r.InflateRect(CRulerPair::kThickness, CRulerPair::kThickness, 0, 0);
    if (CFrameWnd* frame = GetParentFrame()) {
        const DWORD fs = static_cast<DWORD>(::GetWindowLongA(frame->m_hWnd, GWL_STYLE));
        const DWORD fx = static_cast<DWORD>(::GetWindowLongA(frame->m_hWnd, GWL_EXSTYLE));
        ::AdjustWindowRectEx(&r, fs, FALSE, fx);
    }
    return CSize(r.Width(), r.Height());
}

namespace {
// The MDI client the view's child frame lives in; null outside MDI.
HWND MdiClientOf(CWnd* view) {
    CFrameWnd* frame = view->GetParentFrame();
    if (!frame || !dynamic_cast<CMDIChildWnd*>(frame))
        return nullptr;
    return ::GetParent(frame->m_hWnd);
}
} // namespace

BOOL CVxView::fnCanFitZoom(int nZoom) {
    if (!fnIsZoomValid(nZoom))
        return FALSE;
    HWND client = MdiClientOf(this);
    if (!client)
        return FALSE;
    CRect area;
    ::GetClientRect(client, &area);
    // Measured with the rulers as they are now, so showing or hiding them can change which zooms
    // fit.
    const CSize size = fnGetChildFrameSize(nZoom, m_bShowRulers);
    return size.cx <= area.Width() && size.cy <= area.Height();
}

void CVxView::fnGetFitZoomRange(int* pnLowest, int* pnHighest) {
    int lo = -8, hi = 1;
    fnGetZoomRange(&lo, &hi);
    // These start values make an empty range, lowest above highest, which is how a caller sees
    // that no zoom fits.
    int lowest = hi + 1, highest = lo - 1;
    for (int z = lo; z <= hi; ++z)
        if (z != -1 && z != 0 && fnCanFitZoom(z)) {
            lowest = z;
            break;
        }
    for (int z = hi; z >= lo; --z)
        if (z != -1 && z != 0 && fnCanFitZoom(z)) {
            highest = z;
            break;
        }
    if (pnLowest)
        *pnLowest = lowest;
    if (pnHighest)
        *pnHighest = highest;
}

void CVxView::fnZoomAndFitWindow(int nZoom) {
    nZoom = fnNormalizeZoom(nZoom);
    CFrameWnd* frame = GetParentFrame();
    HWND client = MdiClientOf(this);
    if (!frame || !client) {
        fnSetZoom(nZoom);
        return;
    }
    const CSize size = fnGetChildFrameSize(nZoom, m_bShowRulers);
    CRect area;
    ::GetClientRect(client, &area);
    // A maximised or minimised frame has to be restored before its rectangle is read, because the
    // new place is derived from its normal position.
    if (frame->IsZoomed() || frame->IsIconic())
        frame->ShowWindow(SW_RESTORE);
    CRect r;
    frame->GetWindowRect(&r);
    POINT tl{r.left, r.top};
    ::ScreenToClient(client, &tl);
    r.SetRect(tl.x, tl.y, tl.x + size.cx, tl.y + size.cy);
    // Only the position gives way, never the size: a frame reaching past the right or bottom edge
    // of the MDI area is moved back until the edges meet.
    if (r.right > area.right)
        r.OffsetRect(area.right - r.right, 0);
    if (r.bottom > area.bottom)
        r.OffsetRect(0, area.bottom - r.bottom);
    auto resize = [&] {
        frame->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // When reducing, the canvas shrinks before the window; when enlarging, the window grows before
    // the canvas. The canvas thus never exceeds the window in between, which would bring up scroll
    // bars for a moment and take space from the client area.
    if (nZoom < m_nZoom) {
        fnSetZoom(nZoom);
        resize();
    } else {
        resize();
        fnSetZoom(nZoom);
    }
}

void CVxView::fnSetScrollSizesTo(int cx, int cy) {
    SetScrollSizes(MM_TEXT, CSize(cx, cy));
    // Both caches are dropped before the rulers are synchronised, because that reads them again
    // with the new sizes.
    m_rcCanvas.SetRectEmpty();
    m_bOffsetValid = FALSE;
    fnSyncRulerOrigin();
}

BOOL CVxView::fnScrollToPos(int x, int y) {
    fnUpdateCanvasRect();
    // x and y are the frame pixel wanted at the client's top left corner. Adding the margin turns
    // it into a scroll position, which counts from the canvas edge: with a margin of 100, x = -100
    // is position 0. With a canvas of 1000 and a client width of 400, positions stop at 600.
    const CSize canvas = fnGetCanvasSize(m_nZoom), m = fnGetPasteboardMargin(m_nZoom);
    CRect client;
    GetClientRect(&client);
    // Clamped to the largest scroll position; 0 where the canvas is whole.
    const int px = canvas.cx <= client.Width() ? 0 : std::clamp(x + m.cx, 0, canvas.cx - client.Width());
    const int py = canvas.cy <= client.Height() ? 0 : std::clamp(y + m.cy, 0, canvas.cy - client.Height());
    const CPoint now = GetScrollPosition();
    // FALSE tells the caller that nothing moved, for example when the position was already at its
    // limit.
    if (px == now.x && py == now.y)
        return FALSE;
    d32IsInQueue(m_hWnd, TRUE);
    ScrollToPosition(CPoint(px, py));
    m_bOffsetValid = FALSE;
    m_rcCanvas.SetRectEmpty();
    if (m_bShowRulers)
        fnSyncRulerOrigin(VXERR_SCROLL, 0);
    return TRUE;
}

BOOL CVxView::fnScrollBy(int dx, int dy) {
    if (dx == 0 && dy == 0)
        return FALSE;
    // The offset is the frame pixel at the client origin, so adding the distance gives the target
    // that fnScrollToPos expects and clamps.
    const CPoint off = fnOffset();
    return fnScrollToPos(off.x + dx, off.y + dy);
}

BOOL CVxView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
    const CPoint before = GetScrollPosition();
    if (bDoScroll)
        d32IsInQueue(m_hWnd, TRUE);
    const BOOL moved = CScrollView::OnScroll(nScrollCode, nPos, bDoScroll);
    // With bDoScroll FALSE the framework only asks whether scrolling is possible, so no cache,
    // ruler or tool may be touched.
    if (!bDoScroll)
        return moved;
    const CPoint after = GetScrollPosition();
    // The positions are compared so that the tool gets the distance really scrolled, which is
    // shorter than requested near the ends. The caches are cleared first, so the tool already
    // converts points with the new offset.
    if (after != before) {
        m_bOffsetValid = FALSE;
        m_rcCanvas.SetRectEmpty();
        fnSyncRulerOrigin(VXERR_INPUT, 0);
        fnCurTool()->fnOnScroll(this, after.x - before.x, after.y - before.y);
    }
    return moved;
}

BOOL CVxView::fnGetAutoScrollDir(int x, int y, VxAutoScroll* pRecord) {
    if (!pRecord)
        return FALSE;
    // Cleared before the early return, so the record never keeps directions from an earlier call.
    pRecord->nDirs = 0;
    const CSize canvas = fnGetCanvasSize(m_nZoom);
    CRect client;
    GetClientRect(&client);
    const bool wide = canvas.cx > client.Width(), high = canvas.cy > client.Height();
    if (!wide && !high)
        return FALSE;
    const CRect& rc = fnCanvasRect();
    const CPoint off = fnOffset();
    // The point comes in as frame pixels and is compared in client coordinates. The bits are 1
    // left, 2 up, 4 right and 8 down, each set only while that side can still scroll: a point
    // above and to the right of the canvas gives 2 + 4 = 6. Directions in nBlocked are removed at
    // the end.
    const int cx = x - off.x, cy = y - off.y;
    const CPoint scroll = GetScrollPosition();
    if (wide) {
        if (cx < rc.left && scroll.x > 0)
            pRecord->nDirs |= 1;
        if (cx >= rc.right && scroll.x < canvas.cx - client.Width())
            pRecord->nDirs |= 4;
    }
    if (high) {
        if (cy < rc.top && scroll.y > 0)
            pRecord->nDirs |= 2;
        if (cy >= rc.bottom && scroll.y < canvas.cy - client.Height())
            pRecord->nDirs |= 8;
    }
    pRecord->nDirs &= ~pRecord->nBlocked;
    return pRecord->nDirs != 0;
}

// ---------------------------------------------------------------- hints

void CVxView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
    const BOOL now = fnIsCurrentView();
    const BOOL wire = m_nDisplayMode == VXMODE_WIREFRAME;
    switch (lHint) {
    case 1:
        // The pointer is a CRectd in document units passed as a CObject, so it must never be used
        // as a real object. Each view converts it with its own zoom and offset. Null stands for
        // the whole view.
        if (pHint)
            fnInvalidate(fnDocToClientRect(*reinterpret_cast<const CRectd*>(pHint)), now, FALSE);
        else {
            ++m_nRepaints;
            fnInvalidate(nullptr, now, FALSE);
        }
        break;
    // Hints 3 and 5 are 2 and 4 for changes that a wireframe view does not need to redraw; in the
    // other modes they fall through to the same work.
    case 3:
        if (wire)
            break;
        [[fallthrough]];
    case 2:
        fnInvalidateObj(static_cast<CvxObj*>(pHint), now);
        break;
    case 5:
        if (wire)
            break;
        [[fallthrough]];
    case 4:
        fnInvalidateSel(now);
        break;
    // Redoes what depends on the frame size. The ruler origin goes back to the frame's top left
    // corner, since the old corner's document coordinates no longer match.
    case 6: {
        const CVxDoc* doc = GetDocument();
        const CSize canvas = fnGetCanvasSize(m_nZoom);
        fnDiscardOutlineMap();
        fnSetScrollSizesTo(canvas.cx, canvas.cy);
        m_rulers.m_origin = CPointd(-(doc->m_nFrameWidth >> 1), -(doc->m_nFrameHeight >> 1));
        fnSyncRulerOrigin();
        fnInvalidate(nullptr, FALSE, TRUE);
        break;
    }
    case 7:
        if (m_bShowGuides)
            fnInvalidate(nullptr, now, FALSE);
        break;
    case 8:
        if (m_bShowGrid)
            fnInvalidate(nullptr, now, FALSE);
        break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        // These hints concern only the outline map. fnMoveSel shows the pairing: 14 goes out
        // before the selected objects change and 13 after.
        fnUpdateOutlineMap(static_cast<int>(lHint), pHint);
        break;
    case 18:
        if (m_bShowTitleSafe)
            fnInvalidateTitleSafe(now);
        break;
    case 19:
        if (CFrameWnd* frame = GetParentFrame())
            frame->OnUpdateFrameTitle(TRUE);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- selection

int CVxView::fnHitTestObjs(CPoint pt, tagHITINFO* pHit) {
    if (!fnCanvasRect().PtInRect(pt))
        return -1;
    CvxObjs& objs = GetDocument()->m_objs;
    const CPointd doc = fnClientToDoc(pt);
    const int subject = m_nDisplayMode == VXMODE_WIREFRAME ? CvxObj::HIT_PATHS : CvxObj::HIT_RASTER;
    // Objects later in the list lie on top, so the search runs backwards and the first hit is the
    // topmost object. A wireframe view tests the paths and the other modes the raster, matching
    // what is seen.
    for (int i = objs.fnGetObjNo() - 1; i >= 0; --i)
        if (objs.fnGetObj(i)->fnHitTest(subject, doc, m_nZoom, pHit))
            return i;
    return -1;
}

BOOL CVxView::fnHitTestObj(CvxObj* pObj, CPoint pt, tagHITINFO* pHit) {
    if (!pObj)
        return FALSE;
    const int subject = m_nDisplayMode == VXMODE_WIREFRAME ? CvxObj::HIT_PATHS : CvxObj::HIT_RASTER;
    return pObj->fnHitTest(subject, fnClientToDoc(pt), m_nZoom, pHit) ? TRUE : FALSE;
}

BOOL CVxView::fnHitTestObjAt(int nIndex, CPoint pt, tagHITINFO* pHit) {
    CvxObjs& objs = GetDocument()->m_objs;
    if (nIndex < 0 || nIndex >= objs.fnGetObjNo())
        return FALSE;
    return fnHitTestObj(objs.fnGetObj(nIndex), pt, pHit);
}

BOOL CVxView::fnSelHasGroupMember() {
    CvxObjs& objs = GetDocument()->m_objs;
    // A single selected member does not count; the answer is TRUE only when at least two objects
    // are selected and one of them has a parent.
    if (objs.fnGetSelObjNo() < 2)
        return FALSE;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* o = objs.fnGetObj(i);
        if (o->fnIsSelected() && o->fnHaveParent())
            return TRUE;
    }
    return FALSE;
}

namespace {
void DrawOldAndNew(CVxView* view, const CRect& before, const CRect& after) {
    CRect both;
    // Overlapping areas are drawn once as their union. Separate ones are drawn one by one, so that
    // the untouched space between them is not rendered too.
    if (both.IntersectRect(before, after)) {
        both.UnionRect(before, after);
        view->fnDrawRectNow(both);
    } else {
        view->fnDrawRectNow(before);
        view->fnDrawRectNow(after);
    }
}
} // namespace

void CVxView::fnMoveSel(const CPointd& offset, BOOL bUpdateOthers, BOOL bToolMarks) {
    if (std::fabs(offset.x) <= 1e-6 && std::fabs(offset.y) <= 1e-6)
        return;
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    const BOOL geometric = m_nDisplayMode == VXMODE_WIREFRAME;
    // The order matters from here on: the old rectangle is taken and the marks and outlines are
    // dealt with while the objects are still in place, and their counterparts follow after the
    // move.
    const CRect before = fnDocToClientRect(objs.fnGetSelPaintRect(geometric));
    if (bToolMarks)
        fnHideToolMarks(nullptr, TRUE);
    fnUpdateOutlineMap(14, nullptr);
    CRectd oldPaint;
    if (bUpdateOthers) {
        // Other views may use another display mode than this one, so their area joins the outline
        // and raster rectangles. It is kept in document units because their zooms may differ.
        oldPaint = objs.fnGetSelPaintRect(TRUE);
        oldPaint.UnionRect(objs.fnGetSelPaintRect(FALSE));
        doc->UpdateAllViews(this, 14, nullptr);
    }
    objs.fnMoveSel(offset);
    fnUpdateOutlineMap(13, nullptr);
    if (bToolMarks) {
        fnCurTool()->fnOnMoveSel(this, offset);
        fnShowToolMarks(nullptr, TRUE);
    }
    const CRect after = fnDocToClientRect(objs.fnGetSelPaintRect(geometric));
    DrawOldAndNew(this, before, after);
    if (bUpdateOthers) {
        // UpdateAllViews skips the sender, which is why this view updates its own outline map and
        // draws itself directly.
        doc->UpdateAllViews(this, 13, nullptr);
        CRectd paint = oldPaint;
        paint.UnionRect(objs.fnGetSelPaintRect(TRUE));
        paint.UnionRect(objs.fnGetSelPaintRect(FALSE));
        doc->UpdateAllViews(this, 1, reinterpret_cast<CObject*>(&paint));
    }
}

BOOL CVxView::fnMoveSelShadow(double dx, double dy, double dGlow, BOOL bUpdateOthers) {
    if (std::fabs(dx) <= 1e-6 && std::fabs(dy) <= 1e-6)
        return FALSE;
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    // This first pass changes nothing. It refuses the whole move if one selected object would
    // leave its limits, so the selection moves together or not at all: a drop shadow at offset 95
    // moved by 6 reaches 101, beyond 99.9, and every other shadow stays too.
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* o = objs.fnGetObj(i);
        if (!o->fnIsSelected())
            continue;
        const CzShadowStyle& s = o->fnGetStyle()->m_ShadowStyle;
        auto inRange = [](double v) { return v >= -99.9 && v <= 99.9; };
        if (s.m_nType == 1 && !(inRange(s.m_DropShadow.m_dOffsetX + dx) && inRange(s.m_DropShadow.m_dOffsetY + dy)))
            return FALSE;
        if (s.m_nType == 3 &&
            !(inRange(s.m_ExtrudeShadow.m_dOffsetX + dx) && inRange(s.m_ExtrudeShadow.m_dOffsetY + dy)))
            return FALSE;
        if (s.m_nType == 2 && !(s.m_GlowShadow.m_dIntensity + dGlow >= 0 && s.m_GlowShadow.m_dIntensity + dGlow <= 100))
            return FALSE;
    }
    const CRect before = fnDocToClientRect(objs.fnGetSelPaintRect(FALSE));
    CRectd oldPaint = objs.fnGetSelPaintRect(FALSE);
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* o = objs.fnGetObj(i);
        if (!o->fnIsSelected())
            continue;
        // The change is made on a copy and handed back through fnSetStyle with the shadow mask,
        // not written into the object's own style. Shadow types other than 1, 2 and 3 go through
        // with their values unchanged.
        CzStyle style = *o->fnGetStyle();
        CzShadowStyle& s = style.m_ShadowStyle;
        if (s.m_nType == 1) {
            s.m_DropShadow.m_dOffsetX += dx;
            s.m_DropShadow.m_dOffsetY += dy;
        } else if (s.m_nType == 3) {
            s.m_ExtrudeShadow.m_dOffsetX += dx;
            s.m_ExtrudeShadow.m_dOffsetY += dy;
        } else if (s.m_nType == 2) {
            s.m_GlowShadow.m_dIntensity += dGlow;
        }
        o->fnSetStyle(&style, STYLE_SHADOW);
    }
    VxNotifyFrame(this, VXN_STYLECHANGE, 0, 0);
    const CRect after = fnDocToClientRect(objs.fnGetSelPaintRect(FALSE));
    CRect both;
    // The same choice between union and separate areas as in DrawOldAndNew, but the redraw is
    // queued instead of done at once.
    if (both.IntersectRect(before, after)) {
        both.UnionRect(before, after);
        fnQueueRedraw(both, TRUE);
    } else {
        fnQueueRedraw(before, TRUE);
        fnQueueRedraw(after, TRUE);
    }
    if (bUpdateOthers) {
        oldPaint.UnionRect(objs.fnGetSelPaintRect(FALSE));
        doc->UpdateAllViews(this, 1, reinterpret_cast<CObject*>(&oldPaint));
    }
    return TRUE;
}

BOOL CVxView::fnApplyMatrixToSel(const tagAEMATRIX3* pMatrix) {
    CVxDoc* doc = GetDocument();
    // The null sender includes this view. Hint 13 follows even when the matrix could not be
    // applied, so that each 14 gets its counterpart. No repaint hint is sent from here; that is
    // left to the caller.
    doc->UpdateAllViews(nullptr, 14, nullptr);
    const int ok = doc->m_objs.fnApplyMatrixSel(pMatrix);
    doc->UpdateAllViews(nullptr, 13, nullptr);
    return ok ? TRUE : FALSE;
}

BOOL CVxView::fnGetColorAt(BYTE* pPixel, CPoint pt) {
    if (!pPixel)
        return FALSE;
    const CPoint f = fnClientToFrame(pt);
    // Adding the half width back gives a pixel column of the frame at actual size. Floor, not
    // truncation, keeps points left of the frame outside it: frame pixel -1 at zoom 2 is -0.5,
    // which must become column -1 and not 0.
    const int x = static_cast<int>(std::floor(fnFrameToDocX(f.x, m_nZoom) + (GetDocument()->m_nFrameWidth >> 1)));
    const int y = static_cast<int>(std::floor(fnFrameToDocY(f.y, m_nZoom) + (GetDocument()->m_nFrameHeight >> 1)));
    // Rendering goes to a local buffer, so the caller's three bytes are written only on success.
    BYTE pixel[3 + 32];
    std::memset(pixel, 0xFF, sizeof pixel);
    if (!fnRenderFramePixels(pixel, CRect(x, y, x + 1, y + 1), 0))
        return FALSE;
    std::memcpy(pPixel, pixel, 3);
    return TRUE;
}

// ---------------------------------------------------------------- rulers

void CVxView::fnBuildRulerSettings(tagRULERSET* pSet) {
    tagRULERSET& set = *pSet;
    const int z = m_nZoom;
    const CSize actual = fnGetCanvasSize(1), zoomed = fnGetCanvasSize(z);
    set.nCanvasWidth = actual.cx;
    set.nCanvasHeight = actual.cy;
    set.nZoomedCanvasWidth = zoomed.cx;
    set.nZoomedCanvasHeight = zoomed.cy;
    fnUpdateCanvasRect();
    const CPoint off = fnOffset();
    // The frame pixel at the canvas's left edge, not at the client's. For a centred canvas it is
    // minus the margin: 80 + (-240) = -160.
    set.nFirstVisibleX = m_rcCanvas.left + off.x;
    set.nFirstVisibleY = m_rcCanvas.top + off.y;
    // A copy is converted to screen coordinates; the cached rectangle has to stay in client
    // coordinates for the other users.
    CRect screen = m_rcCanvas;
    ClientToScreen(&screen);
    set.rcCanvas = screen;
    set.nZoom = z;
    set.nUnitKind = 0;
    set.dUnitSize = 1.0;
    const CPointd org = fnGetDocOrigin();
    // The ruler's zero as a frame pixel at this zoom. With the origin at the frame's top left
    // corner the sum is 0 at each zoom.
    set.nOriginX = RoundAway((m_rulers.m_origin.x + org.x) * ScaleOf(z));
    set.nOriginY = RoundAway((m_rulers.m_origin.y + org.y) * ScaleOf(z));
}

BOOL CVxView::fnSyncRulerOrigin(int nModule, int nFunction) {
    // Hidden rulers or a missing window count as success, so the sizing and scrolling code can
    // call this freely.
    if (!m_bShowRulers || !m_hWnd)
        return TRUE;
    tagRULERSET set;
    fnBuildRulerSettings(&set);
    if (m_rulers.fnSetup(this, set))
        return TRUE;
    ShowErrorById(m_hWnd, IDS_RULER_ORIGIN, nModule, nFunction, 0);
    // After a failure the rulers are switched off, so later scrolls and resizes return early
    // instead of showing the message again.
    m_bShowRulers = FALSE;
    m_rulers.fnShow(this, GetParentFrame(), set, FALSE);
    return FALSE;
}

void CVxView::fnSetRulerOriginDoc(const CPointd& origin) {
    // The origin is kept on whole document units: a point picked at 2.25 in an enlarged view
    // becomes 2.
    m_rulers.m_origin = CPointd(RoundAway(origin.x), RoundAway(origin.y));
    fnSyncRulerOrigin();
}

void CVxView::fnSetRulerOrigin(int xScreen, int yScreen) {
    CPoint pt(xScreen, yScreen);
    ScreenToClient(&pt);
    // The screen point passes through client and frame pixels to document units, so the result
    // depends on the current zoom and scroll position.
    const CPoint f = pt + fnOffset();
    fnSetRulerOriginDoc(CPointd(fnFrameToDocX(f.x, m_nZoom), fnFrameToDocY(f.y, m_nZoom)));
    VxNotifyFrame(this, VXN_ORIGINCHANGE, 0, 0);
    if (m_bShowGrid)
        fnInvalidate(nullptr, FALSE, TRUE);
}

// ---------------------------------------------------------------- display mode

void CVxView::fnSetDisplayMode(int nMode) {
    // Setting the same mode again returns early and so spares the outline map and a repaint of the
    // whole view.
    if (nMode == m_nDisplayMode)
        return;
    m_nDisplayMode = nMode;
    fnDiscardOutlineMap();
    fnInvalidate(nullptr, FALSE, FALSE);
}
