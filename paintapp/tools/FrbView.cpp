/*
 * Paints a document frame into a scrolling window and carries out zoom, frame and background
 * changes. A paint runs from OnDraw through fnPrepare, which reserves the shared buffers, to
 * fnComposeStage, which turns the dirty client area into an image rectangle, has fnCompose fill
 * it, scales the result and hands it to the display queue. Changes run the other way: a method
 * checks its input, sets m_zoom, m_nCurFrame or m_nBackMode, drops what is queued for the window
 * and invalidates it. The active view and document are file-level state, set on activation and
 * cleared when that view is destroyed.
 */
#include "paintapp/tools/FrbView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/proxycache/Pfm.h"
#include "paintapp/document/FrbChild.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/SelectTool.h"
#include "paintapp/tools/Transform.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Merge.h"
#include "platform/suite/z32base/Scale.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

namespace {

// Goes into the error records made here; the last argument of those records tells the failing
// place apart.
constexpr int kModuleDraw = 14032;

// Both pointers outlast a deactivation: OnActivateView returns before touching them when bActivate
// is FALSE, so they go on naming the last activated view until another takes over or that view is
// destroyed.
CFrbView* g_activeView = nullptr;
CFrbDoc* g_activeDoc = nullptr;
int g_views = 0;
COLORREF g_defaultBack = RGB(255, 255, 255);

// The draw buffers all views share; they only grow.
std::vector<BYTE> g_image, g_scaled;

// Makes buf at least the given size. The old contents are lost when it grows, because a fresh
// vector is swapped in rather than the bytes being copied, so callers must size a buffer before
// filling it.
bool Grow(std::vector<BYTE>& buf, size_t bytes, int place) {
    if (buf.size() >= bytes)
        return true;
    try {
        std::vector<BYTE> fresh(bytes);
        buf.swap(fresh);
        return true;
    } catch (const std::bad_alloc&) {
        // Gives up the old memory as well, so that a following request for a smaller band starts
        // from an empty buffer and has a better chance.
        std::vector<BYTE>().swap(buf);
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDraw, 1, place);
        return false;
    }
}

int W(const RECT& r) {
    return int(r.right - r.left);
}
int H(const RECT& r) {
    return int(r.bottom - r.top);
}
// Inverted rectangles count as empty too, so W and H are positive wherever this gave false.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give all zeros instead of an inverted rectangle, which keeps
    // widths and heights from going negative.
    return Empty(r) ? RECT{0, 0, 0, 0} : r;
}

} // namespace

int CFrbView::s_nFailPrepareAbove = 0;

CFrbView* FrbActiveView() {
    return g_activeView;
}
CFrbDoc* FrbActiveDoc() {
    return g_activeDoc;
}
int FrbOpenViews() {
    return g_views;
}
COLORREF FrbDefaultBackground() {
    return g_defaultBack;
}
void FrbFreeDrawBuffers() {
    // Swapping with a temporary releases the memory; clear() would keep the capacity.
    std::vector<BYTE>().swap(g_image);
    std::vector<BYTE>().swap(g_scaled);
}

// The 33204 to 33289 range uses the EX form, whose handler returns a BOOL: FALSE lets the command
// travel on to the next target, which the plain ranges cannot do.
IMPLEMENT_DYNCREATE(CFrbView, CScrollView)

BEGIN_MESSAGE_MAP(CFrbView, CScrollView)
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_COMMAND_RANGE(33201, 33203, OnZoomCommand)
ON_COMMAND_EX_RANGE(33204, 33289, OnViewZoomCommand)
ON_UPDATE_COMMAND_UI_RANGE(33201, 33289, OnUpdateViewZoom)
ON_COMMAND_RANGE(33290, 33293, OnBackModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33290, 33293, OnUpdateBackMode)
ON_COMMAND_RANGE(33301, 33400, OnPlayCommand)
ON_UPDATE_COMMAND_UI_RANGE(33301, 33400, OnUpdatePlayCommand)
ON_WM_MOUSEACTIVATE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_CANCELMODE()
ON_WM_SETCURSOR()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CONTEXTMENU()
ON_WM_SIZE()
ON_WM_NCHITTEST()
ON_WM_NCPAINT()
ON_MESSAGE(WM_FRB_VIEWPOST, OnViewPost)
ON_COMMAND(33620, OnStopMacro)
ON_COMMAND_RANGE(33701, 34000, OnFilterCommand)
ON_UPDATE_COMMAND_UI_RANGE(33701, 34000, OnUpdateFilterCommand)
ON_COMMAND_RANGE(33101, 33200, OnEditCommand)
ON_UPDATE_COMMAND_UI_RANGE(33101, 33200, OnUpdateEditCommand)
END_MESSAGE_MAP()

CFrbView::CFrbView() {
    ++g_views;
}

// The count goes up here and comes down in CFrbView::OnDestroy, which does not ask how the view
// was made. A view built with FALSE must therefore not run that handler, or g_views drops too far.
CFrbView::CFrbView(BOOL bCounted) {
    if (bCounted)
        ++g_views;
}

CFrbView::~CFrbView() {
    CPaintBaseTool::fnForgetView(this);
}

// ---- geometry -----------------------------------------------------------------

void CFrbView::fnGetImageRect(RECT* pOut) const {
    CRect client;
    GetClientRect(&client);
    // Without a document the size goes in as 0 by 0, so callers get a rectangle and no error.
    const CFrbDoc* doc = GetDocument();
    *pOut = FrbImageRect(client, doc ? doc->m_nWidth : 0, doc ? doc->m_nHeight : 0, m_zoom);
}

// Works from the current scroll position, image rectangle and m_zoom, so a result holds only until
// one of them changes. fnSetZoom depends on this and converts before it sets the new zoom.
POINT CFrbView::fnClientToImage(POINT pt) const {
    RECT r;
    fnGetImageRect(&r);
    CPoint s = GetDeviceScrollPosition();
    return FrbClientToImage(pt, POINT{s.x, s.y}, POINT{r.left, r.top}, m_zoom);
}

POINT CFrbView::fnImageToClient(POINT pt) const {
    RECT r;
    fnGetImageRect(&r);
    CPoint s = GetDeviceScrollPosition();
    return FrbImageToClient(pt, POINT{s.x, s.y}, POINT{r.left, r.top}, m_zoom);
}

void CFrbView::fnGetDrawRects(const RECT* pClient, RECT* pImage, RECT* pBlock) const {
    RECT r;
    fnGetImageRect(&r);
    // A null client rectangle stands for the whole image rectangle.
    RECT c = pClient ? *pClient : r;
    CPoint s = GetDeviceScrollPosition();
    FrbDrawRects(c, POINT{s.x, s.y}, POINT{r.left, r.top}, m_zoom, pImage, pBlock);
}

void CFrbView::fnGetDrawRectsClipped(const RECT* pClient, RECT* pImage, RECT* pBlock) const {
    fnGetDrawRects(pClient, pImage, pBlock);
    const CFrbDoc* doc = GetDocument();
    // Only the image rectangle is limited to the document; pBlock stays as computed. A rectangle
    // wholly outside collapses at the edge: at a width of 640, left 700 and right 720 both become
    // 640.
    if (doc && pImage) {
        pImage->left = std::clamp(int(pImage->left), 0, doc->m_nWidth);
        pImage->right = std::clamp(int(pImage->right), 0, doc->m_nWidth);
        pImage->top = std::clamp(int(pImage->top), 0, doc->m_nHeight);
        pImage->bottom = std::clamp(int(pImage->bottom), 0, doc->m_nHeight);
    }
}

BOOL CFrbView::fnGetBaseVideoFrame(CBuf** ppOut) {
    CFrbDoc* doc = GetDocument();
    if (!doc || !fnHasCurrentFrame())
        return FALSE;
    CFrameLayer* layer = doc->fnGetLayer(m_nCurFrame);
    // A layer without a base index is a normal case, so FALSE does not by itself mean that reading
    // failed.
    if (!layer || layer->m_nBaseIndex == FRB_NO_BASE || !doc->m_pBase)
        return FALSE;
    return doc->m_pBase->fnGetFrame(layer->m_nBaseIndex, ppOut);
}

void CFrbView::fnMarkFrameChanged(int nBits) {
    if (CFrbDoc* doc = GetDocument())
        if (CFrameLayer* layer = doc->fnGetLayer(m_nCurFrame))
            layer->fnMarkChanged(nBits);
}

// ---- zoom ---------------------------------------------------------------------

BOOL CFrbView::fnIsZoomValid(FrbZoom zoom) const {
    const CFrbDoc* doc = GetDocument();
    return doc && FrbIsZoomValid(doc->m_nWidth, doc->m_nHeight, zoom);
}

void CFrbView::fnSetScrollSizes() {
    const CFrbDoc* doc = GetDocument();
    // Without a document the scroll size is 1 by 1, not 0.
    SIZE z = doc ? FrbZoomedSize(doc->m_nWidth, doc->m_nHeight, m_zoom) : SIZE{1, 1};
    SetScrollSizes(MM_TEXT, z);
    if (CFrameWnd* frame = GetParentFrame())
        frame->OnUpdateFrameTitle(TRUE);
}

// Changes the zoom while keeping the image pixel under the anchor in place. Returns FALSE with
// nothing changed when the zoom is not valid for the document or the anchor lies outside the image
// rectangle.
BOOL CFrbView::fnSetZoom(FrbZoom zoom, const POINT* pAnchor, BOOL bCentre) {
    if (!fnIsZoomValid(zoom))
        return FALSE;
    RECT img;
    fnGetImageRect(&img);
    POINT anchor = pAnchor ? *pAnchor : POINT{(img.left + img.right) / 2, (img.top + img.bottom) / 2};
    if (anchor.x < img.left || anchor.x >= img.right || anchor.y < img.top || anchor.y >= img.bottom)
        return FALSE;
    // Must come before m_zoom is assigned, because the conversion reads it; afterwards the old
    // position could not be recovered.
    POINT ip = fnClientToImage(anchor);
    m_zoom = zoom;
    fnSetScrollSizes();
    // The same pixel's client position at the new zoom. With a scroll of 100, an anchor at 50 and
    // the pixel now at 250, the new scroll is 100 + 250 - 50 = 300, which brings the pixel back to
    // 50.
    POINT q = fnImageToClient(ip);
    CPoint s = GetDeviceScrollPosition();
    CRect client;
    GetClientRect(&client);
    const CFrbDoc* doc = GetDocument();
    SIZE z = FrbZoomedSize(doc->m_nWidth, doc->m_nHeight, m_zoom);
    RECT now;
    fnGetImageRect(&now);
    int x = 0, y = 0;
    // An axis on which the zoomed image is smaller than the client area has nothing to scroll and
    // keeps 0. With bCentre the pixel goes to half the image rectangle's width instead of back to
    // the anchor.
    if (z.cx >= client.Width())
        x = std::max(0, int(s.x + q.x - (bCentre ? W(now) / 2 : anchor.x)));
    if (z.cy >= client.Height())
        y = std::max(0, int(s.y + q.y - (bCentre ? H(now) / 2 : anchor.y)));
    if (x || y)
        ScrollToPosition(CPoint(x, y));
    // What still waits for this window was made at the old zoom and would be drawn over the new
    // picture.
    d32DeleteQueue(m_hWnd);
    Invalidate(TRUE);
    return TRUE;
}

BOOL CFrbView::fnZoomStep(BOOL bIn, const POINT* pAnchor) {
    // Steps a copy, so that m_zoom changes only if fnSetZoom accepts the result.
    FrbZoom z = m_zoom;
    if (!FrbZoomStep(z, bIn != FALSE))
        return FALSE;
    return fnSetZoom(z, pAnchor, FALSE);
}

// Gives the outer size the child frame needs to show the whole image at this zoom, and returns
// whether that fits the MDI client area. When it does not fit, the result is FALSE but pOut is
// filled all the same; an invalid zoom leaves pOut untouched.
BOOL CFrbView::fnGetFitFrameSize(FrbZoom zoom, SIZE* pOut) const {
    const CFrbDoc* doc = GetDocument();
    if (!doc || !fnIsZoomValid(zoom))
        return FALSE;
    SIZE z = FrbZoomedSize(doc->m_nWidth, doc->m_nHeight, zoom);
    // Grows in two steps, from the image to the view's window with its edges, then from that to
    // the child frame with its caption and borders.
    RECT r{0, 0, z.cx, z.cy};
    DWORD style = GetStyle(), ex = GetExStyle();
    if (ex & WS_EX_CLIENTEDGE)
        style &= ~WS_BORDER;
    ::AdjustWindowRectEx(&r, style & ~(WS_HSCROLL | WS_VSCROLL), FALSE, ex);
    if (CFrameWnd* frame = GetParentFrame())
        ::AdjustWindowRectEx(&r, frame->GetStyle(), FALSE, frame->GetExStyle());
    if (pOut)
        *pOut = SIZE{W(r), H(r)};
    CMainFrame* main = FrbMainFrame();
    // With no MDI client window there is nothing to compare against, so a valid zoom counts as
    // fitting.
    if (!main || !main->m_hWndMDIClient)
        return TRUE;
    RECT area;
    ::GetClientRect(main->m_hWndMDIClient, &area);
    return W(r) <= W(area) && H(r) <= H(area);
}

BOOL CFrbView::fnFitFrameToZoom(FrbZoom zoom) {
    SIZE size;
    if (!fnGetFitFrameSize(zoom, &size))
        return FALSE;
    CFrameWnd* frame = GetParentFrame();
    CMainFrame* main = FrbMainFrame();
    if (!frame || !main || !main->m_hWndMDIClient)
        return FALSE;
    // A maximized or minimized frame is restored first, since the rectangle read next must be that
    // of the normal window.
    if (frame->IsZoomed() || frame->IsIconic())
        frame->ShowWindow(SW_RESTORE);
    CRect rect;
    frame->GetWindowRect(&rect);
    POINT tl{rect.left, rect.top};
    ::ScreenToClient(main->m_hWndMDIClient, &tl);
    if (GetDeviceScrollPosition() != CPoint(0, 0))
        ScrollToPosition(CPoint(0, 0));
    RECT area;
    ::GetClientRect(main->m_hWndMDIClient, &area);
    // The frame keeps its place unless it would pass the right edge; then it is centred. In an
    // area 1000 wide, a frame of 800 at 300 would end at 1100, so it moves to (1000 - 800) / 2 =
    // 100.
    if (tl.x + size.cx > area.right)
        tl.x = std::max(0, int(area.right - size.cx) / 2);
    if (tl.y + size.cy > area.bottom)
        tl.y = std::max(0, int(area.bottom - size.cy) / 2);
    // Mode 2 divides by nFactor, so a larger factor means a smaller picture: going from factor 2
    // to 4 counts as smaller. Steps between enlargements do not count, whichever way they go.
    const bool smaller = zoom.nMode == 2 && (m_zoom.nMode != 2 || zoom.nFactor > m_zoom.nFactor);
    const bool same = zoom == m_zoom;
    // Set before the window is resized, because the size messages sent during SetWindowPos already
    // use it. When the picture shrinks, the scroll sizes go first, so the smaller frame does not
    // meet the old, larger scroll range; otherwise they follow once the frame has its new size.
    m_zoom = zoom;
    if (same || smaller)
        fnSetScrollSizes();
    frame->SetWindowPos(nullptr, tl.x, tl.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOZORDER);
    if (!same && !smaller)
        fnSetScrollSizes();
    Invalidate(TRUE);
    return TRUE;
}

void CFrbView::fnInitialZoom() {
    FrbZoom z = FrbInitialZoom([this](FrbZoom zoom) { return fnGetFitFrameSize(zoom, nullptr) != FALSE; });
    // When the frame cannot be fitted, the zoom is still taken over and the frame keeps its size,
    // with scrolling for the rest.
    if (!fnFitFrameToZoom(z)) {
        m_zoom = z;
        fnSetScrollSizes();
    }
}

void CFrbView::fnGetZoomRanges(FrbZoomRanges& io) const {
    const int minW = ::GetSystemMetrics(SM_CXMIN), minH = ::GetSystemMetrics(SM_CYMIN);
    FrbGetZoomRanges([this](FrbZoom z) { return fnGetFitFrameSize(z, nullptr) != FALSE; },
                     [this, minW, minH](FrbZoom z) {
                         // Starts at zero because the call leaves the size alone for an invalid
                         // zoom, which then fails the minimum test. The return value is ignored on
                         // purpose: a size too big for the area is still filled in, and only the
                         // lower limit matters here.
                         SIZE s{};
                         fnGetFitFrameSize(z, &s);
                         return s.cx >= minW && s.cy >= minH;
                     },
                     io);
}

// ---- frames ---------------------------------------------------------------------

BOOL CFrbView::fnGoToFrame(int nFrame, BOOL bSkipSame) {
    CFrbDoc* doc = GetDocument();
    if (!doc)
        return FALSE;
    // Comes before the range and loading checks, so staying on the same frame succeeds without a
    // redraw.
    if (bSkipSame && nFrame == m_nCurFrame)
        return TRUE;
    if (nFrame < doc->m_nFirst || nFrame > doc->m_nLast)
        return FALSE;
    CFrameLayer* layer = doc->fnGetLayer(nFrame);
    if (!doc->fnEnsureLoaded(layer))
        return FALSE;
    // The base frame is fetched as a test, with no buffer asked for, and only when its index
    // differs from that of the frame now shown. This and the checks above come before the state
    // changes, so a failure leaves the old frame current.
    CFrameLayer* old = fnHasCurrentFrame() ? doc->fnGetLayer(m_nCurFrame) : nullptr;
    if ((!old || old->m_nBaseIndex != layer->m_nBaseIndex) && layer->m_nBaseIndex != FRB_NO_BASE)
        if (!doc->m_pBase || !doc->m_pBase->fnGetFrame(layer->m_nBaseIndex, nullptr))
            return FALSE;
    // With bSkipSame FALSE and the same frame number, the previous frame becomes the current one
    // itself.
    doc->m_nPrevFrame = m_nCurFrame;
    m_nCurFrame = nFrame;
    if (CFrameWnd* frame = GetParentFrame())
        frame->OnUpdateFrameTitle(TRUE);
    // Sent after m_nCurFrame has changed, so that receivers asking this view get the new frame.
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_FRAME, 0, reinterpret_cast<LPARAM>(this), FALSE);
    d32DeleteQueue(m_hWnd);
    Invalidate(FALSE);
    UpdateWindow();
    return TRUE;
}

BOOL CFrbView::fnStepFrame(int nKind) {
    CFrbDoc* doc = GetDocument();
    if (!doc)
        return FALSE;
    int f = m_nCurFrame;
    switch (nKind) {
    case 0:
        f = doc->m_nFirst;
        break;
    case 1:
        f = doc->m_nLast;
        break;
    case 2:
        f = std::min(m_nCurFrame + 1, doc->m_nLast);
        break;
    case 3:
        f = std::max(m_nCurFrame - 1, doc->m_nFirst);
        break;
    case 4:
    case 5:
        // The next or previous cue point; the last or first frame when
        // there is none.
        f = fnNearestCue(nKind == 4);
        if (!f)
            f = nKind == 4 ? doc->m_nLast : doc->m_nFirst;
        break;
    default:
        return FALSE;
    }
    // The steps stop at the document's ends, and a step that stays put returns TRUE, so TRUE does
    // not prove that the frame changed.
    return fnGoToFrame(f, TRUE);
}

void CFrbView::fnSetBackMode(int nMode) {
    if (nMode < 0 || nMode > 3)
        return;
    m_nBackMode = nMode;
    // Colour slot 3 is shared by the views and follows the active one; another view's colour is
    // put there when OnActivateView runs for it.
    if (g_activeView == this)
        SetToolColor(3, nMode == 2 ? m_crMask : nMode == 3 ? m_crGround : g_defaultBack);
    if (CFrameWnd* frame = GetParentFrame())
        frame->OnUpdateFrameTitle(TRUE);
    d32DeleteQueue(m_hWnd);
    Invalidate(FALSE);
}

// ---- drawing --------------------------------------------------------------------

BOOL CFrbView::fnPrepare(int w, int h) {
    // Reserves the shared buffers for a client area of w by h. FALSE makes OnDraw fall back to a
    // band.
    const CFrbDoc* doc = GetDocument();
    if (!m_hWnd || !doc)
        return FALSE;
    if (s_nFailPrepareAbove > 0 && w * h > s_nFailPrepareAbove)
        return FALSE;
    SIZE img, scaled;
    FrbPrepareSizes(w, h, doc->m_nWidth, doc->m_nHeight, m_zoom, &img, &scaled);
    if (!Grow(g_image, size_t(img.cx) * size_t(img.cy) * 3, 1))
        return FALSE;
    // At mode 0 the composed pixels are shown directly, so no second buffer is needed.
    if (m_zoom.nMode != 0 && !Grow(g_scaled, size_t(scaled.cx) * size_t(scaled.cy) * 3, 2))
        return FALSE;
    return TRUE;
}

// The caller provides width times height times 3 bytes, without padding between rows. An empty
// rectangle gives FALSE, so it has to be sorted out beforehand, as fnComposeStage does.
BOOL CFrbView::fnCompose(const RECT& r, BYTE* pOut) {
    CFrbDoc* doc = GetDocument();
    if (!doc || Empty(r))
        return FALSE;
    switch (m_nBackMode) {
    case 1:
        return fnComposeOnion(r, pOut);
    case 2:
        return doc->fnGetMaskedPixels(m_nCurFrame, &r, pOut, m_crMask);
    case 3:
        return doc->fnGetLayerOverColor(m_nCurFrame, &r, pOut, m_crGround);
    default:
        return doc->fnGetFrameImage(m_nCurFrame, &r, TRUE, pOut);
    }
}

BOOL CFrbView::fnComposeOnion(const RECT& r, BYTE* pOut) {
    CFrbDoc* doc = GetDocument();
    const COnionSkin& o = doc->m_onion;
    const int c = m_nCurFrame;
    int before = 0, after = 0;
    // Just one side is used, cut off at the document's end: with a count of 3 and the current
    // frame one past the first, before is 1. With no neighbour left, the plain frame is composed.
    if (o.m_nDirection == 0)
        before = std::min(o.m_nCount, c - doc->m_nFirst);
    else
        after = std::min(o.m_nCount, doc->m_nLast - c);
    if (before <= 0 && after <= 0)
        return doc->fnGetFrameImage(c, &r, TRUE, pOut);
    const size_t count = size_t(W(r)) * size_t(H(r));
    try {
        if (!o.m_bLayersOnly) {
            const int w = o.m_nOpacity / 2;
            std::vector<BYTE> acc(count * 3), next(count * 3);
            // Runs from the farthest neighbour towards the current frame. With c = 10 and before =
            // 2 it starts at 8, merges 9 and stops at 10; with after = 2 it starts at 12 and
            // merges 11.
            const int far = before > 0 ? c - before : c + after;
            const int step = before > 0 ? 1 : -1;
            if (!doc->fnGetFrameImage(far, &r, TRUE, acc.data()))
                return FALSE;
            for (int f = far + step; f != c; f += step) {
                if (!doc->fnGetFrameImage(f, &r, TRUE, next.data()))
                    return FALSE;
                // Merges in place, with 100 - w here and w in the final merge onto the current
                // frame. An opacity of 60 gives w = 30, so the values passed are 70 and 30.
                i32Merge(acc.data(), acc.data(), nullptr, next.data(), 3, int(count), 1, 100 - w);
            }
            if (!doc->fnGetFrameImage(c, &r, TRUE, pOut))
                return FALSE;
            return i32Merge(pOut, pOut, nullptr, acc.data(), 3, int(count), 1, w);
        }
        // Layers gather on a white image with an all-zero mask; s1 and s2 are working space reused
        // by each merge. The order matters, farthest layer first and the current one last, and the
        // mask then goes along when the result is merged over the current frame's base.
        std::vector<BYTE> img(count * 3, 255), mask(count, 0), s1(count * 3), s2(count);
        for (int f = c - before; f < c; ++f)
            if (!doc->fnMergeLayerInto(f, &r, o.m_nOpacity, img.data(), mask.data(), s1.data(), s2.data()))
                return FALSE;
        for (int f = c + after; f > c; --f)
            if (!doc->fnMergeLayerInto(f, &r, o.m_nOpacity, img.data(), mask.data(), s1.data(), s2.data()))
                return FALSE;
        // The current frame's merge fades the earlier ones once more.
        if (!doc->fnMergeLayerInto(c, &r, o.m_nOpacity, img.data(), mask.data(), s1.data(), s2.data()))
            return FALSE;
        return doc->fnMergeOverBase(c, &r, pOut, img.data(), mask.data(), int(count));
    } catch (const std::bad_alloc&) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleDraw, 2, 2);
        return FALSE;
    }
}

// Composes, scales and shows the dirty client rectangle. TRUE also covers the case where nothing
// needs drawing; FALSE makes OnDraw try a band or give up.
BOOL CFrbView::fnComposeStage(HDC hdc, const RECT& dirty) {
    CFrbDoc* doc = GetDocument();
    if (!m_hWnd || !doc || !fnHasCurrentFrame())
        return FALSE;
    RECT image, block;
    fnGetDrawRects(&dirty, &image, &block);
    if (Empty(image))
        return TRUE;
    const size_t need = size_t(W(image)) * size_t(H(image)) * 3;
    // Sized again from the actual image rectangle, which is worked out separately from the sizes
    // used in fnPrepare. It costs nothing when the buffer is already large enough.
    if (!Grow(g_image, need, 1) || !fnCompose(image, g_image.data()))
        return FALSE;
    const BYTE* pixels = g_image.data();
    if (m_zoom.nMode == 2 || m_zoom.nMode == 1) {
        // Reduction rounds up so that a partial last pixel is kept: 101 pixels at factor 4 give
        // (101 + 3) / 4 = 26. Enlargement multiplies exactly.
        SIZE scaled = m_zoom.nMode == 2 ? SIZE{(W(image) + m_zoom.nFactor - 1) / m_zoom.nFactor,
                                               (H(image) + m_zoom.nFactor - 1) / m_zoom.nFactor}
                                        : SIZE{W(image) * m_zoom.nFactor, H(image) * m_zoom.nFactor};
        if (!Grow(g_scaled, size_t(scaled.cx) * size_t(scaled.cy) * 3, 2))
            return FALSE;
        int ok = m_zoom.nMode == 2 ? mem32ReduceExt(g_scaled.data(), g_image.data(), W(image), H(image),
                                                    m_zoom.nFactor, m_zoom.nFactor, 3, 0)
                                   : mem32EnlargeExt(g_scaled.data(), g_image.data(), W(image), H(image),
                                                     m_zoom.nFactor, m_zoom.nFactor, 3, 0);
        if (!ok)
            return FALSE;
        pixels = g_scaled.data();
        // The block must match what the scaler wrote, since its width is used below as the row
        // length.
        block.right = block.left + scaled.cx;
        block.bottom = block.top + scaled.cy;
    }
    RECT show = Intersect(dirty, block);
    if (Empty(show))
        return TRUE;
    HDISP32SHOW h = nullptr;
    // Only the active view is shown at once; the others go through the queue.
    const BOOL queued = g_activeView != this;
    if (!disp32ShowInit(&h, hdc, 24, &show, 0, 0, queued))
        return FALSE;
    // Starts at the first visible pixel inside the block. For a block 40 wide at (4, 0) and a
    // visible part at (6, 2), the offset is (2 * 40 + 2) * 3 = 246 bytes.
    BOOL ok = disp32ShowData(
        h, pixels + (size_t(show.top - block.top) * size_t(W(block)) + size_t(show.left - block.left)) * 3, 0,
        0, H(show), W(block) * 3);
    // The end call stands first so that it runs even when showing the data failed.
    return disp32ShowEnd(h) && ok;
}

void CFrbView::fnDrawSafeRegion(HDC hdc, const RECT& dirty) {
    CFrbDoc* doc = GetDocument();
    if (!doc || !doc->m_bShowSafe)
        return;
    RECT s = FrbSafeRegionRect(doc->m_nWidth, doc->m_nHeight, FrbSettingsValues().nSafeRegion);
    POINT a = fnImageToClient(POINT{s.left, s.top}), b = fnImageToClient(POINT{s.right, s.bottom});
    RECT c{a.x, a.y, b.x, b.y};
    // Below 4 pixels the inner rectangle, one pixel in on each side, would have next to no room.
    if (W(c) < 4 || H(c) < 4 || Empty(Intersect(c, dirty)))
        return;
    // A black dotted outline with a white one just inside it stays visible on both light and dark
    // pictures.
    HPEN black = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0)), white = ::CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = ::SelectObject(hdc, black);
    HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    // Transparent mode leaves the picture showing in the gaps of the dotted lines.
    int oldMode = ::SetBkMode(hdc, TRANSPARENT);
    ::Rectangle(hdc, c.left, c.top, c.right, c.bottom);
    ::SelectObject(hdc, white);
    ::Rectangle(hdc, c.left + 1, c.top + 1, c.right - 1, c.bottom - 1);
    ::SetBkMode(hdc, oldMode);
    ::SelectObject(hdc, oldBrush);
    ::SelectObject(hdc, oldPen);
    ::DeleteObject(black);
    ::DeleteObject(white);
}

// Goes past CScrollView, whose version moves the origin by the scroll position; the scroll would
// then count twice.
void CFrbView::OnPrepareDC(CDC* pDC, void* pInfo) {
    // Plain client coordinates: the mapping applies the scroll position.
    CView::OnPrepareDC(pDC, pInfo);
}

void CFrbView::OnDraw(CDC* pDC) {
    RECT paint{};
    ::GetClipBox(pDC->GetSafeHdc(), &paint);
    RECT img;
    fnGetImageRect(&img);
    RECT r = Intersect(paint, img);
    m_nLastBandRows = 0;
    if (Empty(r))
        return;
    HDC hdc = pDC->GetSafeHdc();
    CTool* panel = fnActivePanel();
    // Tries the whole area first. If memory or composing fails, the code below draws just a top
    // band.
    if (fnPrepare(W(r), H(r)) && fnComposeStage(hdc, r)) {
        fnDrawSafeRegion(hdc, r);
        m_nLastBandRows = H(r);
        if (m_nOverlay & 1)
            DrawHandles(this, hdc, 0);
        if (panel)
            panel->fnDrawOverlays(this, hdc);
        return;
    }
    // A band of about 16384 client pixels, at least one row.
    const int band = FrbBandHeight(W(r), H(r));
    RECT top{r.left, r.top, r.right, r.top + band};
    // A failing band returns without invalidating anything, so a lasting failure does not turn
    // into endless repainting.
    if (!fnPrepare(W(top), H(top)))
        return;
    if (!fnComposeStage(hdc, top))
        return;
    fnDrawSafeRegion(hdc, top);
    m_nLastBandRows = band;
    if (m_nOverlay & 1)
        DrawHandles(this, hdc, 0);
    if (panel)
        panel->fnDrawOverlays(this, hdc);
    if (H(r) > band) {
        // The remainder is left to the next paint message, which tries the whole of it again and,
        // if need be, takes another band. At 800 pixels wide a band is about 20 rows.
        RECT rest{r.left, r.top + band, r.right, r.bottom};
        InvalidateRect(&rest, TRUE);
    }
}

BOOL CFrbView::OnEraseBkgnd(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    RECT img;
    fnGetImageRect(&img);
    HDC hdc = pDC->GetSafeHdc();
    HBRUSH grey = static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH));
    // Fills the surroundings and leaves out the image itself, which would flicker if it were
    // painted grey before each draw. The top and bottom strips take the full width, the side
    // strips just the image's height, so they do not overlap.
    RECT parts[4] = {{client.left, client.top, client.right, img.top},
                     {client.left, img.bottom, client.right, client.bottom},
                     {client.left, img.top, img.left, img.bottom},
                     {img.right, img.top, client.right, img.bottom}};
    for (const RECT& p : parts)
        if (!Empty(p))
            ::FillRect(hdc, &p, grey);
    return TRUE;
}

// ---- life -----------------------------------------------------------------------

void CFrbView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    // The picture of a view that is not the active one waits for idle time.
    d32DeferShowings(m_hWnd, TRUE);
    CFrbDoc* doc = GetDocument();
    if (!doc)
        return;
    // A further view of the active document opens on the frame already being shown; otherwise the
    // first frame is used.
    int frame = (g_activeDoc == doc && g_activeView) ? g_activeView->m_nCurFrame : doc->m_nFirst;
    CFrameLayer* layer = doc->fnGetLayer(frame);
    bool ok = doc->fnEnsureLoaded(layer);
    if (ok && layer->m_nBaseIndex != FRB_NO_BASE)
        ok = doc->m_pBase && doc->m_pBase->fnGetFrame(layer->m_nBaseIndex, nullptr);
    if (!ok) {
        zlShowErrMessage(nullptr);
        // Posted rather than sent, so the window closes after this set-up has returned. Until then
        // m_nCurFrame stays at FRB_NO_FRAME, for which fnComposeStage draws nothing.
        if (CFrameWnd* f = GetParentFrame())
            f->PostMessage(WM_CLOSE);
        return;
    }
    // Must be set before the zoom, since resizing the frame can already cause a paint.
    m_nCurFrame = frame;
    fnInitialZoom();
    if (CFrameWnd* f = GetParentFrame())
        f->ActivateFrame();
    UpdateWindow();
    d32IsInQueue(m_hWnd, TRUE);
    // MFC's own save asks for a file name when the path is empty, so only source kind 3 keeps a
    // path to save to.
    if (doc->m_nSourceKind != 3)
        doc->m_strPathName.Empty();
}

void CFrbView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
    if (lHint == 1 && pHint) {
        // With hint 1 the object pointer really carries a RECT in image coordinates; it must not
        // be used as a CObject.
        const RECT* r = reinterpret_cast<const RECT*>(pHint);
        POINT a = fnImageToClient(POINT{r->left, r->top}), b = fnImageToClient(POINT{r->right, r->bottom});
        // When reduced, an edge can fall inside a client pixel: at factor 4, image column 10 lies
        // at 2.5. The extra pixel on the right and bottom covers that part.
        RECT c{a.x, a.y, b.x + (m_zoom.nMode == 2 ? 1 : 0), b.y + (m_zoom.nMode == 2 ? 1 : 0)};
        InvalidateRect(&c, FALSE);
        UpdateWindow();
        d32IsInQueue(m_hWnd, TRUE);
        return;
    }
    d32DeleteQueue(m_hWnd);
    Invalidate(FALSE);
    UpdateWindow();
}

BOOL CFrbView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
    // What waits was placed for the old scroll position, so it is dealt with before the window
    // contents move.
    d32IsInQueue(m_hWnd, TRUE);
    return CScrollView::OnScrollBy(sizeScroll, bDoScroll);
}

void CFrbView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    CMainFrame* main = FrbMainFrame();
    if (main)
        main->fnBroadcast(WM_FRB_ACTIVATE, bActivate, reinterpret_cast<LPARAM>(this), FALSE);
    if (!bActivate)
        return;
    CFrbDoc* doc = GetDocument();
    // Compared before g_activeDoc is overwritten, so that the document-wide settings below are
    // renewed only for a different document.
    const bool changed = doc != g_activeDoc;
    g_activeView = this;
    g_activeDoc = doc;
    d32IsInQueue(m_hWnd, TRUE); // what waited is drawn now
    if (changed && doc) {
        zlEnableBufSizeChecking(DWORD(doc->m_nWidth) * DWORD(doc->m_nHeight) * 8);
        pfmSetActiveProject(doc->m_nPreviewProject);
    }
    // Sent once the globals are in place, so receivers can already ask for the new active view;
    // the first parameter tells them whether the document changed too.
    if (main)
        main->fnBroadcast(WM_FRB_DOCVIEW, changed ? 1 : 0, reinterpret_cast<LPARAM>(this), FALSE);
    SetToolColor(3, m_nBackMode == 2 ? m_crMask : m_nBackMode == 3 ? m_crGround : g_defaultBack);
}

void CFrbView::OnDestroy() {
    // A pasted clip following the mouse stays where it is.
    if (m_nMouseMode == 1)
        FrbEndFollowMode(this);
    // Ends the deferral begun in OnInitialUpdate and empties the queue while m_hWnd is still
    // valid.
    d32DeferShowings(m_hWnd, FALSE);
    d32DeleteQueue(m_hWnd);
    CScrollView::OnDestroy();
    --g_views;
    // No successor is chosen here: the active view and document stay null until another view is
    // activated.
    if (g_activeView == this) {
        g_activeView = nullptr;
        g_activeDoc = nullptr;
    }
    // With the last view gone, slot 3 returns to the default colour and a broadcast with a null
    // view tells the receivers that none is left.
    if (g_views == 0) {
        SetToolColor(3, g_defaultBack);
        if (CMainFrame* main = FrbMainFrame())
            main->fnBroadcast(WM_FRB_DOCVIEW, 0, 0, FALSE);
    }
}

// ---- commands -------------------------------------------------------------------

void CFrbView::OnZoomCommand(UINT nID) {
    // 33201 goes back to unscaled display; of the other two in the range, 33202 zooms in and 33203
    // out.
    if (nID == 33201)
        fnSetZoom(FrbZoom{0, 1}, nullptr, TRUE);
    else
        fnZoomStep(nID == 33202, nullptr);
}

void CFrbView::OnBackModeCommand(UINT nID) {
    // The command numbers map straight onto the modes, so 33292 gives 2, the mask colour mode. The
    // numbers must stay consecutive; OnUpdateBackMode uses the same subtraction.
    fnSetBackMode(int(nID) - 33290);
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_FILLMODE, WPARAM(m_nBackMode), 0, FALSE);
}

void CFrbView::OnUpdateBackMode(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(int(pCmdUI->m_nID) - 33290 == m_nBackMode);
}

