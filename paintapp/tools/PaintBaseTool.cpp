/*
 * Turns the mouse and key input of a view into strokes of the active brush. A press picks the
 * image to paint on and sets up the callback, fnTrack carries the moves, and fnEngineUp or
 * fnFinish closes the stroke and resets the panel. The brush's stroke mode decides how clicks are
 * read: 0 is a freehand drag, 1 a line between two clicks, 2 a chain of segments closed by a
 * double-click. The points, the pressure, the outline and the auto-scroll state are file-wide and
 * shared by all panels. Outline and guide line are drawn by inversion, so each has to be erased
 * before its coordinates or the view's scroll position change.
 */
#include "paintapp/tools/PaintBaseTool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbPaintCallBack.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/CloneTool.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/MacroPlay.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/UserDraw.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

namespace {

// The program-wide state of the brushes.
POINT g_ptLast{}, g_ptAnchor{}, g_ptFirst{};
int g_nPressure = -1;
// File-wide because the paint callback keeps a pointer to it beyond the call that fills it.
int g_floatPos[2] = {};

// The brush outline: an XOR ellipse of the brush size around the pointer.
struct Outline {
    bool shown = false;
    CFrbView* view = nullptr;
    // Kept in client coordinates as drawn, so the erasing pass hits the same pixels even if the
    // zoom or the brush size has changed since.
    RECT client{};
} g_outline;

// The auto-scroll state.
struct AutoScrollState {
    int step = 1;
    BOOL continuing = FALSE;
    // wanted and blocked share their bits: 1 left, 2 top, 4 right, 8 bottom. A blocked side has
    // nothing more to scroll to.
    int wanted = 0;
    int blocked = 0;
} g_scroll;
// One timer serves all panels. The window that started it is kept because KillTimer needs that
// same window.
UINT_PTR g_nRepeatTimer = 0;
HWND g_hRepeatWnd = nullptr;

// Bits of the view's m_nOverlay that say what is drawn on it at the moment.
constexpr int kFlagGuide = 32;
constexpr int kFlagOutline = 128;
constexpr UINT kRepeatTimer = 281;

CFrbDoc* DocOf(CFrbView* v) {
    return v ? v->GetDocument() : nullptr;
}

POINT ToImage(CFrbView* v, POINT client) {
    return v->fnClientToImage(client);
}

CzPaintManager* Manager() {
    CMainFrame* main = FrbMainFrame();
    return main ? &main->m_wndPaintManager : nullptr;
}

} // namespace

void FrbXorEllipseOn(HDC dc, const RECT& r) {
    // R2_NOT inverts the pixels, so a second call with the same rectangle restores them. The null
    // brush keeps the inside untouched.
    const int old = SetROP2(dc, R2_NOT);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    SetROP2(dc, old);
}

void FrbXorEllipse(HWND hwnd, const RECT& r) {
    HDC dc = ::GetDC(hwnd);
    FrbXorEllipseOn(dc, r);
    ::ReleaseDC(hwnd, dc);
}

POINT FrbBrushLastPoint() {
    return g_ptLast;
}

// Snaps p to a horizontal, vertical or 45-degree line through a. From (0, 0), the point (10, 4)
// becomes (10, 0), since 2 * 4 < 10. The point (10, 7) is nearer the diagonal and becomes (7, 7):
// the shorter distance is kept and the longer one cut to it. (-6, 8) gives (-6, 6).
POINT FrbConstrainPoint(POINT a, POINT p) {
    const int dx = p.x - a.x, dy = p.y - a.y;
    const int ax = std::abs(dx), ay = std::abs(dy);
    if (2 * ay < ax)
        return POINT{p.x, a.y};
    if (2 * ax < ay)
        return POINT{a.x, p.y};
    const bool same = (dx >= 0) == (dy >= 0);
    if (ax < ay)
        return POINT{p.x, same ? a.y + dx : a.y - dx};
    return POINT{same ? a.x + dy : a.x - dy, p.y};
}

// pRows holds the whole of req, three bytes a pixel and no padding between rows. The pixels
// outside the frame get the mean colour of the inner area, and a request wholly inside the frame
// is left alone.
void FrbFillOutsideWithMean(BYTE* pRows, const RECT& req, int nMargin, int fw, int fh) {
    const int w = req.right - req.left, h = req.bottom - req.top;
    if (w <= 0 || h <= 0)
        return;
    if (req.left >= 0 && req.top >= 0 && req.right <= fw && req.bottom <= fh)
        return;
    // The mean leaves out the margin as well as everything outside the frame. A request of (-2, 0,
    // 8, 10) with margin 1 in a 100 by 100 frame is averaged over x 0 to 6 and y 1 to 8, which is
    // 56 pixels.
    RECT in{std::max<LONG>(req.left + nMargin, 0), std::max<LONG>(req.top + nMargin, 0),
            std::min<LONG>(req.right - nMargin, fw), std::min<LONG>(req.bottom - nMargin, fh)};
    // An empty area has to stop here, as n below would be 0 and the division would fail.
    if (in.right <= in.left || in.bottom <= in.top)
        return;
    unsigned long long sum[3] = {};
    for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x)
            for (int k = 0; k < 3; ++k)
                sum[k] += pRows[(size_t(y - req.top) * size_t(w) + size_t(x - req.left)) * 3 + k];
    const unsigned long long n =
        (unsigned long long)(in.right - in.left) * (unsigned long long)(in.bottom - in.top);
    const BYTE mean[3] = {BYTE(sum[0] / n), BYTE(sum[1] / n), BYTE(sum[2] / n)};
    // Every pixel of req outside the frame: the top band, the bottom band,
    // then the left and right parts of the rows between them.
    for (int y = req.top; y < req.bottom; ++y)
        for (int x = req.left; x < req.right; ++x)
            if (x < 0 || y < 0 || x >= fw || y >= fh)
                std::memcpy(&pRows[(size_t(y - req.top) * size_t(w) + size_t(x - req.left)) * 3], mean, 3);
}

// Source callback of the brushes: fills pImage for the requested rectangle and narrows *pRect to
// the usable part. The buffer keeps the layout of the original request, not of the narrowed one.
// The result is 0 without a document or when the frame can't be read.
int FrbBrushSource(RECT* pRect, BYTE* pImage, BYTE*, int nMode, int nMargin) {
    CFrbView* view = FrbActiveView();
    CFrbDoc* doc = DocOf(view);
    if (!pRect || !doc)
        return 0;
    const RECT req = *pRect;
    RECT in{std::max<LONG>(req.left + nMargin, 0), std::max<LONG>(req.top + nMargin, 0),
            std::min<LONG>(req.right - nMargin, doc->m_nWidth),
            std::min<LONG>(req.bottom - nMargin, doc->m_nHeight)};
    // A request with nothing usable in the frame is a success with an empty rectangle, not a
    // failure.
    if (in.right <= in.left || in.bottom <= in.top) {
        *pRect = RECT{};
        return 1;
    }
    // Without a buffer the caller only learns the narrowed rectangle.
    if (pImage) {
        // The part of the request inside the frame, then the rest filled.
        RECT got{std::max<LONG>(req.left, 0), std::max<LONG>(req.top, 0),
                 std::min<LONG>(req.right, doc->m_nWidth), std::min<LONG>(req.bottom, doc->m_nHeight)};
        const int gw = got.right - got.left, gh = got.bottom - got.top, w = req.right - req.left;
        std::vector<BYTE> part(size_t(gw) * size_t(gh) * 3);
        if (!doc->fnGetFrameImage(view->m_nCurFrame, &got, GetEditTarget() == 3, part.data()))
            return 0;
        // Rows are shifted to where the frame begins within the request: with req.left at -3, each
        // row starts 3 pixels, or 9 bytes, in.
        for (int y = 0; y < gh; ++y)
            std::memcpy(pImage +
                            (size_t(got.top - req.top + y) * size_t(w) + size_t(got.left - req.left)) * 3,
                        part.data() + size_t(y) * size_t(gw) * 3, size_t(gw) * 3);
        // In other modes the part of the buffer outside the frame keeps what the caller had in it.
        if (nMode == 3)
            FrbFillOutsideWithMean(pImage, req, nMargin, doc->m_nWidth, doc->m_nHeight);
    }
    *pRect = in;
    return 1;
}

// ---- auto-scroll ------------------------------------------------------------

void ResetAutoScroll() {
    g_scroll.blocked = 0;
    // The step needn't be reset here: with continuing off, the next AutoScroll starts again from
    // 1.
    g_scroll.continuing = FALSE;
}

void FrbSetAutoScrollContinuing(BOOL bOn) {
    g_scroll.continuing = bOn;
}
int FrbGetAutoScrollStep() {
    return g_scroll.step;
}
int FrbGetAutoScrollBlocked() {
    return g_scroll.blocked;
}

// Works out the sides to scroll towards and leaves them in g_scroll.wanted for AutoScroll, so it
// has to run first. A pointer inside the client area asks for nothing.
BOOL NeedAutoScroll(CFrbView* pView, int x, int y) {
    g_scroll.wanted = 0;
    CRect client;
    pView->GetClientRect(&client);
    const CSize total = pView->GetTotalSize();
    const CPoint pos = pView->GetDeviceScrollPosition();
    if (client.PtInRect(CPoint(x, y)))
        return FALSE;
    if (total.cx > client.Width()) {
        if (x < client.left && pos.x > 0)
            g_scroll.wanted |= 1;
        if (x >= client.right)
            g_scroll.wanted |= 4;
    }
    if (total.cy > client.Height()) {
        if (y < client.top && pos.y > 0)
            g_scroll.wanted |= 2;
        if (y >= client.bottom)
            g_scroll.wanted |= 8;
    }
    g_scroll.wanted &= ~g_scroll.blocked;
    return g_scroll.wanted != 0;
}

// Scrolls towards the wanted sides and notes which of them have reached their end. A negative dx
// or dy asks for the default distance, and the result tells whether the view moved.
BOOL AutoScroll(CFrbView* pView, int dx, int dy, BOOL bLimit) {
    // While scrolling goes on the multiplier doubles, 1, 2, 4 up to 64, and then stays at 100.
    g_scroll.step = g_scroll.continuing ? std::min(100, g_scroll.step * 2) : 1;
    RECT image;
    pView->fnGetImageRect(&image);
    CRect client;
    pView->GetClientRect(&client);
    const int factor = pView->m_zoom.nMode == 1 ? std::max(1, pView->m_zoom.nFactor) : 1;
    // A sixteenth of the visible extent, rounded down to whole zoomed pixels. An extent of 800
    // gives 50, and with factor 8 it gives 48; an extent of 100 gives 6, which is raised to the
    // factor, 8.
    auto sixteenth = [&](int extent) {
        int v = std::max(1, extent / 16);
        if (factor > 1)
            v = std::max(factor, v / factor * factor);
        return v;
    };
    if (dx < 0)
        dx = sixteenth(std::min<int>(image.right - image.left, client.Width()));
    if (dy < 0)
        dy = sixteenth(std::min<int>(image.bottom - image.top, client.Height()));
    dx *= g_scroll.step;
    dy *= g_scroll.step;
    // With the limit on, one step never skips more than a full client area, however large the
    // multiplier has grown.
    if (bLimit) {
        dx = std::min(dx, client.Width());
        dy = std::min(dy, client.Height());
    }
    const CPoint pos = pView->GetDeviceScrollPosition();
    CPoint want = pos;
    // Moving towards one side leaves room on the opposite one, so that side is unblocked.
    if (g_scroll.wanted & 1)
        want.x = std::max<LONG>(0, pos.x - dx), g_scroll.blocked &= ~4;
    if (g_scroll.wanted & 4)
        want.x = pos.x + dx, g_scroll.blocked &= ~1;
    if (g_scroll.wanted & 2)
        want.y = std::max<LONG>(0, pos.y - dy), g_scroll.blocked &= ~8;
    if (g_scroll.wanted & 8)
        want.y = pos.y + dy, g_scroll.blocked &= ~2;
    pView->ScrollToPosition(want);
    pView->UpdateWindow();
    // The position is read back because the view may stop short of the request. Falling short on
    // the right or at the bottom, or arriving at 0 on the left or at the top, blocks that side.
    const CPoint now = pView->GetDeviceScrollPosition();
    if ((g_scroll.wanted & 4) && now.x < want.x)
        g_scroll.blocked |= 4;
    if ((g_scroll.wanted & 8) && now.y < want.y)
        g_scroll.blocked |= 8;
    if ((g_scroll.wanted & 1) && now.x == 0)
        g_scroll.blocked |= 1;
    if ((g_scroll.wanted & 2) && now.y == 0)
        g_scroll.blocked |= 2;
    return now != pos;
}

POINT ClampToFrame(CFrbView* pView, POINT pt) {
    CFrbDoc* doc = DocOf(pView);
    if (!doc)
        return pt;
    // The inner max keeps the upper bound from going below 0 for an empty frame, since std::clamp
    // needs ordered bounds.
    return POINT{std::clamp<LONG>(pt.x, 0, std::max(0, doc->m_nWidth - 1)),
                 std::clamp<LONG>(pt.y, 0, std::max(0, doc->m_nHeight - 1))};
}

// Has three uses: a null window asks whether the timer runs, FALSE stops it, and TRUE starts it.
// Starting a running timer returns FALSE and changes nothing.
BOOL SetRepeatTimer(CWnd* pWnd, BOOL bOn) {
    if (!pWnd)
        return g_nRepeatTimer != 0;
    if (!bOn) {
        // The stored window is used, not pWnd, as the caller may be another panel than the one
        // that started the timer.
        if (g_nRepeatTimer && g_hRepeatWnd)
            ::KillTimer(g_hRepeatWnd, kRepeatTimer);
        g_nRepeatTimer = 0;
        g_hRepeatWnd = nullptr;
        return TRUE;
    }
    if (g_nRepeatTimer)
        return FALSE;
    const UINT_PTR id = ::SetTimer(pWnd->m_hWnd, kRepeatTimer, 250, nullptr);
    if (id != kRepeatTimer) {
        if (id)
            ::KillTimer(pWnd->m_hWnd, id);
        return FALSE;
    }
    g_nRepeatTimer = id;
    g_hRepeatWnd = pWnd->m_hWnd;
    return TRUE;
}

// ---- the panel --------------------------------------------------------------

CPaintBaseTool::CPaintBaseTool(int nPanelId, int nKind)
    : CTool(nPanelId), m_nFirstButton(1001 + 100 * nKind), m_nKind(nKind),
      m_pszProfileKey(nKind == 0   ? "PaintID"
                      : nKind == 1 ? "RetouchID"
                                   : "CloneID") {}

CPaintBaseTool::~CPaintBaseTool() = default;

// Makes one button per tool in the order of m_toolIds, so button m_nFirstButton + n always stands
// for m_toolIds[n]. The drawing and command code rely on that. A kind without tools leaves the
// panel empty but still opens it.
BOOL CPaintBaseTool::OnInitDialog() {
    CTool::OnInitDialog();
    CzPaintManager* mgr = Manager();
    int count = 0;
    if (!mgr || !mgr->fnGetNumOfPaintTools(&count, m_nKind) || count == 0)
        return TRUE;
    m_toolIds.assign(size_t(count), 0);
    if (!mgr->fnGetAllPaintToolsID(m_toolIds.data(), m_nKind)) {
        m_toolIds.clear();
        return TRUE;
    }
    CIconBtn::Register();
    for (int n = 0; n < count; ++n) {
        // The two styles differ only in WS_GROUP (0x20000), which the first button carries to
        // begin the group.
        const DWORD style = n == 0 ? 0x50020809 : 0x50000809;
        HWND b = CIconBtn::Create(m_hWnd, style, UINT(m_nFirstButton + n));
        if (!b)
            break;
        ::MoveWindow(b, 6 + n, 0, 1, 1, FALSE);
        m_buttons.push_back(b);
    }
    int id = FrbConfig().fnGetInt(FRB_SEC_TOOLS, m_pszProfileKey, 0);
    // The saved id may name a tool that isn't there, in which case the first one is taken. The
    // list can't be empty at this point.
    if (std::find(m_toolIds.begin(), m_toolIds.end(), id) == m_toolIds.end())
        id = m_toolIds.front();
    fnSelectTool(id);
    return TRUE;
}

// Switches the panel to another of its tools and checks the matching button. An id that isn't in
// the panel's list gives 0 before anything changes.
int CPaintBaseTool::fnSelectTool(int nToolId) {
    CzPaintManager* mgr = Manager();
    auto it = std::find(m_toolIds.begin(), m_toolIds.end(), nToolId);
    if (!mgr || it == m_toolIds.end())
        return 0;
    CzPaintBase* tool = nullptr;
    if (!mgr->fnGetToolClass(nToolId, &tool) || !tool)
        return 0;
    if (m_pTool && m_pTool != tool)
        m_pTool->fnDoToolActive(0);
    // The manager's active tool changes only while this panel is the current one. A choice made in
    // an inactive panel is passed on later by fnOnActivate.
    if (GetCurrentTool() == m_nToolID && !mgr->fnSetActiveTool(nToolId))
        return 0;
    m_pTool = tool;
    m_pTool->fnDoToolActive(1);
    const size_t n = size_t(it - m_toolIds.begin());
    for (size_t i = 0; i < m_buttons.size(); ++i)
        ::SendMessage(m_buttons[i], BM_SETCHECK, i == n ? 1 : 0, 0);
    return 1;
}

void CPaintBaseTool::fnResetStroke() {
    m_nClicks = 0;
    m_nConstraint = 0;
    // The handles are borrowed from the layer or its selection, so they are dropped here and not
    // freed.
    m_hTargetImage = m_hTargetMask = nullptr;
    m_nTargetKind = 0;
}

void CPaintBaseTool::fnSetSourceCallbacks(CFrbView* pView) {
    if (!m_pTool)
        return;
    CFrbDoc* doc = DocOf(pView);
    CFrameLayer* layer = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    // FrbBrushSource reads the frame's image, which isn't what is painted on when a selection
    // floats or the edit target is 1, so no source is given then.
    const bool none = (layer && layer->fnHasFloating()) || GetEditTarget() == 1;
    m_pTool->fnSetSrcImgCallBack(none ? nullptr : FrbBrushSource);
}

namespace {
// The guide line from the anchor to the last point, XOR-drawn: drawing it
// twice leaves the view as it was.
void XorGuideOn(CFrbView* pView, HDC dc) {
    const POINT a = pView->fnImageToClient(g_ptAnchor), b = pView->fnImageToClient(g_ptLast);
    const int old = SetROP2(dc, R2_NOTXORPEN);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    SetROP2(dc, old);
}

void XorGuide(CFrbView* pView) {
    HDC dc = ::GetDC(pView->m_hWnd);
    XorGuideOn(pView, dc);
    ::ReleaseDC(pView->m_hWnd, dc);
}
} // namespace

// The overlay bit records that the line is on screen. Drawing it again while the bit is set would
// wipe it and leave the bit wrong.
void CPaintBaseTool::fnDrawGuide(CFrbView* pView) {
    if (!m_pTool || m_pTool->m_nStrokeMode == 0 || (pView->m_nOverlay & kFlagGuide))
        return;
    XorGuide(pView);
    pView->m_nOverlay |= kFlagGuide;
}

// Must run while g_ptAnchor and g_ptLast still hold the values the line was drawn with. The result
// tells whether there was a line to erase.
int CPaintBaseTool::fnEraseGuide(CFrbView* pView) {
    if (!(pView->m_nOverlay & kFlagGuide))
        return 0;
    pView->m_nOverlay &= ~kFlagGuide;
    XorGuide(pView);
    return 1;
}

void CPaintBaseTool::fnShowOutline(CFrbView* pView, POINT image) {
    if (!m_pTool)
        return;
    fnHideOutline(pView);
    const int d = m_pTool->fnGetOptionsRecord().nDiameter;
    // Adding d after taking off d / 2 keeps odd sizes whole: diameter 5 at x 10 spans 8 to 13.
    // Converting both corners to client coordinates makes the outline follow the zoom.
    const POINT a = pView->fnImageToClient(POINT{image.x - d / 2, image.y - d / 2});
    const POINT b = pView->fnImageToClient(POINT{image.x - d / 2 + d, image.y - d / 2 + d});
    g_outline.client = RECT{a.x, a.y, b.x, b.y};
    g_outline.view = pView;
    FrbXorEllipse(pView->m_hWnd, g_outline.client);
    g_outline.shown = true;
    pView->m_nOverlay |= kFlagOutline;
    m_pTool->fnSetCursorValid(1);
}

// Draws whatever is marked as shown and leaves the marks alone. It suits a surface from which the
// overlays are gone; on one that still shows them the inversion would remove them.
void CPaintBaseTool::fnDrawOverlays(CFrbView* pView, HDC hdc) {
    if (g_outline.shown && g_outline.view == pView)
        FrbXorEllipseOn(hdc, g_outline.client);
    if (pView->m_nOverlay & kFlagGuide)
        XorGuideOn(pView, hdc);
}

void CPaintBaseTool::fnHideOutline(CFrbView* pView) {
    if (!g_outline.shown)
        return;
    // The outline is erased in the view it was drawn in, which may differ from the one passed.
    CFrbView* v = g_outline.view ? g_outline.view : pView;
    if (v && v->m_hWnd) {
        FrbXorEllipse(v->m_hWnd, g_outline.client);
        v->m_nOverlay &= ~kFlagOutline;
    }
    g_outline.shown = false;
    g_outline.view = nullptr;
}

// Only drops the pointer, without drawing in the view or touching its flags.
void CPaintBaseTool::fnForgetView(CFrbView* pView) {
    CCloneTool::fnForgetView(pView);
    if (g_outline.view == pView) {
        g_outline.shown = false;
        g_outline.view = nullptr;
    }
}

// Picks what the stroke paints on and describes it to the shared paint callback: kind 1 is the
// floating selection, 2 the frame limited by a selection mask, 0 the frame alone. Has to succeed
// before fnEngineDown, which uses the handles set here.
BOOL CPaintBaseTool::fnChooseTarget(CFrbView* pView) {
    CFrbDoc* doc = DocOf(pView);
    CFrameLayer* layer = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    if (!layer || !doc->fnEnsureLoaded(layer))
        return FALSE;
    CFrbPaintCallBack& cb = FrbPaintCallBack();
    CSelection* sel = layer->m_pSel;
    cb.m_bUndo = FrbSettingsValues().bEnableUndo;
    cb.m_bComposite = GetEditTarget() == 3 ? 1 : 0;
    cb.m_nZero = 0;
    // There is one callback object for all strokes, so the pointers and the rectangle of the
    // previous stroke are cleared before a branch sets its own.
    cb.m_pnPos = nullptr;
    cb.m_phSelMask = nullptr;
    cb.m_rcSel = RECT{};
    if (sel && layer->fnHasFloating()) {
        m_nTargetKind = 1;
        m_hTargetImage = sel->m_floatImage;
        m_hTargetMask = sel->m_info.hMask;
        g_floatPos[0] = sel->m_nFloatX;
        g_floatPos[1] = sel->m_nFloatY;
        cb.m_pnPos = g_floatPos;
        cb.m_nWidth = sel->m_info.nWidth;
        cb.m_nHeight = sel->m_info.nHeight;
    } else {
        m_nTargetKind = sel && sel->m_info.hMask ? 2 : 0;
        m_hTargetImage = layer->m_image;
        m_hTargetMask = layer->m_mask;
        cb.m_nWidth = layer->m_nWidth;
        cb.m_nHeight = layer->m_nHeight;
        if (m_nTargetKind == 2) {
            // Right and bottom are exclusive: a selection at x 10 with width 30 gives 10 to 40.
            cb.m_rcSel = RECT{sel->m_info.x, sel->m_info.y, sel->m_info.x + sel->m_info.nWidth,
                              sel->m_info.y + sel->m_info.nHeight};
            // This points into the selection itself, so the selection has to stay in place for as
            // long as the callback uses it.
            cb.m_phSelMask = &sel->m_info.hMask;
        }
    }
    cb.m_nKind = m_nTargetKind;
    cb.m_nUndoName = m_nKind == 2   ? 29103
                     : m_nKind == 1 ? 29104
                                    : (m_pTool && m_pTool->m_nErase ? 29101 : 29100);
    return TRUE;
}

// Starts the stroke in the engine and returns 0 when that fails. A pressure of 0 is passed on as
// -1, both to the recorder and to the engine.
int CPaintBaseTool::fnEngineDown(CFrbView* pView, POINT pt) {
    if (!m_pTool)
        return 0;
    int pressure = g_nPressure == 0 ? -1 : g_nPressure;
    FrbMacroRecordPress(m_pTool, pt, pressure);
    return m_pTool->fnDoLButtonDown(&FrbPaintCallBack(), pView, pt, m_hTargetImage, m_hTargetMask, pressure,
                                    nullptr, 0, nullptr);
}

// The normal end of a stroke in all three modes. The guide is erased first, while its points are
// still those it was drawn with, and the panel state is reset only after the engine has finished.
void CPaintBaseTool::fnEngineUp(CFrbView* pView, POINT pt) {
    fnEraseGuide(pView);
    SetRepeatTimer(this, FALSE);
    if (m_pTool) {
        // The release is recorded first: the end of the stroke gives it the
        // macro's queue count.
        FrbMacroRecordRelease(pt, g_nPressure);
        m_pTool->fnDoLButtonUp(pt, g_nPressure);
    }
    g_bFrbPaintStroke = 0;
    fnResetStroke();
}

// Gate run before every press. The paint and retouch panels extend it and call this version first,
// so their own setup is skipped when memory is short.
int CPaintBaseTool::fnPressStep(CFrbView*, BOOL) {
    return zlCheckMinMemory(1, 0x80000) ? 1 : 0;
}

// Returns 1 only when a freehand stroke has begun. The click modes take the capture themselves and
// return 0, even on success.
int CPaintBaseTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    const BOOL capturing = pView->m_bCapture || ::GetCapture() == pView->m_hWnd;
    if (!m_pTool || !fnPressStep(pView, capturing))
        return 0;
    const POINT pt = ToImage(pView, POINT{x, y});
    const int mode = m_pTool->m_nStrokeMode;
    // The first click of a chain only sets the anchor, and the engine starts with the second. For
    // clicks A, B, C: A is stored, B starts the engine at A and draws to B, C draws on to C.
    if (mode == 2 && m_nClicks >= 1) {
        g_nPressure = -1;
        if (m_nClicks == 1 && !fnEngineDown(pView, g_ptAnchor))
            return 0;
        fnTrack(pView, POINT{x, y}, TRUE);
        ++m_nClicks;
        return 0;
    }
    // The second click of a line runs the whole stroke at once, down at the anchor and up at the
    // end point, which Shift snaps to a fixed direction.
    if (mode == 1 && m_nClicks == 1) {
        fnEraseGuide(pView);
        g_nPressure = -1;
        POINT end = (::GetKeyState(VK_SHIFT) < 0) ? FrbConstrainPoint(g_ptAnchor, pt) : pt;
        if (fnEngineDown(pView, g_ptAnchor))
            fnEngineUp(pView, end);
        else {
            g_bFrbPaintStroke = 0;
            fnResetStroke();
        }
        ::ReleaseCapture();
        return 0;
    }
    // A freehand press while the view is captured belongs to a stroke already under way.
    if (mode == 0 && capturing)
        return 0;
    ResetAutoScroll();
    g_ptLast = pt;
    CzPaintManager* mgr = Manager();
    if (mgr && !mgr->fnIsPaletteDataValid(1))
        return 0;
    if (!g_outline.shown)
        fnShowOutline(pView, pt);
    // The order counts: the target is chosen first, then the source callback, and only then is the
    // engine started.
    if (!fnChooseTarget(pView))
        return 0;
    fnSetSourceCallbacks(pView);
    if (mode == 0) {
        if (!fnEngineDown(pView, pt)) {
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(28342).c_str());
            fnResetStroke();
            return 0;
        }
        g_bFrbPaintStroke = 1;
        return 1;
    }
    // The anchor has to be set before the guide is drawn, as the line starts there. Mode 2 also
    // keeps the first point, where the double-click closes the shape.
    g_ptAnchor = pt;
    if (mode == 2)
        g_ptFirst = pt;
    fnDrawGuide(pView);
    g_bFrbPaintStroke = 1;
    ++m_nClicks;
    // The button is up between clicks, so the capture is what keeps moves outside the window
    // coming.
    pView->SetCapture();
    return 0;
}

// Handles a pointer move during a stroke, from the mouse, the repeat timer or a Shift key change.
// With bPressed the engine paints up to the point; without it only the guide line and the scroll
// position follow.
void CPaintBaseTool::fnTrack(CFrbView* pView, POINT client, BOOL bPressed) {
    const POINT pointer = client; // before an auto-scroll clamps it into the client
    POINT pt = ToImage(pView, client);
    const int mode = m_pTool ? m_pTool->m_nStrokeMode : 0;
    if (mode != 0 && ::GetKeyState(VK_SHIFT) < 0) {
        m_nConstraint |= 4;
        pt = FrbConstrainPoint(g_ptAnchor, pt);
    }
    if (bPressed) {
        // The guide goes before the engine paints. Inverting it away afterwards would act on
        // changed pixels and leave marks.
        fnEraseGuide(pView);
        if (m_pTool) {
            m_pTool->fnDoMouseMove(pt, g_nPressure);
            FrbMacroRecordMove(pt, g_nPressure);
        }
        if (mode == 2)
            g_ptAnchor = pt;
    }
    if (pt.x != g_ptLast.x || pt.y != g_ptLast.y) {
        // Erased before the scroll and before g_ptLast changes, since both decide where on screen
        // the line lies.
        const int erased = fnEraseGuide(pView);
        if (NeedAutoScroll(pView, client.x, client.y)) {
            AutoScroll(pView, -1, -1, TRUE);
            CRect c;
            pView->GetClientRect(&c);
            // After scrolling, the pointer is pulled to the nearest client edge and converted with
            // the new position: x 850 in a client 800 wide becomes 799. The result is then held
            // inside the frame.
            client.x = std::clamp<LONG>(client.x, c.left, c.right - 1);
            client.y = std::clamp<LONG>(client.y, c.top, c.bottom - 1);
            pt = ClampToFrame(pView, ToImage(pView, client));
            FrbSetAutoScrollContinuing(TRUE);
        } else {
            FrbSetAutoScrollContinuing(FALSE);
        }
        g_ptLast = pt;
        if (erased)
            fnDrawGuide(pView);
    }
    CRect c;
    pView->GetClientRect(&c);
    // While the pointer is outside, the timer keeps the scroll going even if the mouse rests. The
    // call with a null window only asks whether it already runs.
    if (!SetRepeatTimer(nullptr, FALSE) && !c.PtInRect(CPoint(pointer.x, pointer.y)))
        SetRepeatTimer(this, TRUE);
}

void CPaintBaseTool::fnOnMouseMove(CFrbView* pView, UINT, int x, int y, BOOL bCapture) {
    if (!m_pTool)
        return;
    if (!bCapture && ::GetCapture() != pView->m_hWnd) {
        CzPaintManager* mgr = Manager();
        // While hovering, the brush mask is made ready ahead of the press. The call with 0 decides
        // whether the one with 1 is needed, and the flag makes the next recorded press carry the
        // brush options.
        if (mgr && mgr->fnIsPaletteDataValid(0) && m_pTool->fnPreCreateBrushMask(0, nullptr)) {
            g_bFrbBrushRebuilt = 1;
            m_pTool->fnPreCreateBrushMask(1, &FrbPaintCallBack());
        }
        fnShowOutline(pView, ToImage(pView, POINT{x, y}));
        if (CMainFrame* main = FrbMainFrame())
            main->m_wndStatus.fnShowPixelInfo(pView, ToImage(pView, POINT{x, y}), TRUE, TRUE);
        return;
    }
    if (g_outline.shown)
        fnShowOutline(pView, ToImage(pView, POINT{x, y}));
    // In the click modes a move never paints, it only drags the guide line along.
    fnTrack(pView, POINT{x, y}, m_pTool->m_nStrokeMode == 0 && g_bFrbPaintStroke);
}

int CPaintBaseTool::fnOnLButtonUp(CFrbView* pView, UINT, int x, int y, BOOL bCapture) {
    // In modes 1 and 2 the button also comes up between clicks, and that must not end the stroke.
    if (!m_pTool || !g_bFrbPaintStroke || m_pTool->m_nStrokeMode != 0 || !bCapture)
        return 0;
    fnEngineUp(pView, ToImage(pView, POINT{x, y}));
    return 1;
}

int CPaintBaseTool::fnOnLButtonDblClk(CFrbView* pView, UINT, int, int) {
    if (!m_pTool || m_pTool->m_nStrokeMode != 2 || ::GetCapture() != pView->m_hWnd)
        return 0;
    fnEraseGuide(pView);
    g_nPressure = -1;
    // After a single click the engine hasn't been started yet, so it is started here at the anchor
    // to give the release below a stroke to end.
    if (m_nClicks == 1 && !fnEngineDown(pView, g_ptAnchor)) {
        g_bFrbPaintStroke = 0;
        fnResetStroke();
        ::ReleaseCapture();
        return 1;
    }
    // Releasing at the first point closes the shape.
    fnEngineUp(pView, g_ptFirst);
    ::ReleaseCapture();
    return 1;
}

// Ends a stroke that is broken off, by a cancelled capture or Escape, so that neither guide, timer
// nor stroke state is left behind.
void CPaintBaseTool::fnFinish(CFrbView* pView) {
    fnEraseGuide(pView);
    SetRepeatTimer(this, FALSE);
    const int mode = m_pTool ? m_pTool->m_nStrokeMode : 0;
    // In the click modes the engine starts with the second click, so with fewer than two there is
    // nothing to release.
    if (m_pTool && !(mode != 0 && m_nClicks < 2)) {
        POINT at = g_ptAnchor;
        if (mode == 0) {
            POINT c;
            ::GetCursorPos(&c);
            ::ScreenToClient(pView->m_hWnd, &c);
            // A freehand stroke ends under the pointer, the click modes at the last anchor.
            at = ToImage(pView, c);
        }
        FrbMacroRecordRelease(at, -1);
        m_pTool->fnDoLButtonUp(at, -1);
    }
    if (m_pTool)
        m_pTool->fnFlush(1, 0);
    g_bFrbPaintStroke = 0;
    fnResetStroke();
}

void CPaintBaseTool::fnOnCancelMode(CFrbView* pView) {
    if (::GetCapture() == pView->m_hWnd || g_bFrbPaintStroke)
        fnFinish(pView);
}

int CPaintBaseTool::fnOnSetCursor(CFrbView* pView, CWnd*, UINT, UINT) {
    CzPaintManager* mgr = Manager();
    if (!m_pTool || !mgr)
        return 0;
    int id = 0;
    m_pTool->fnGetToolID(&id);
    HCURSOR c = mgr->fnGetToolCursor(id);
    if (!c)
        return 0;
    (void)pView;
    ::SetCursor(c);
    return 1;
}

int CPaintBaseTool::fnOnActivate(BOOL bOn, int nOther) {
    if (bOn) {
        if (m_pTool) {
            int id = 0;
            m_pTool->fnGetToolID(&id);
            // fnSelectTool leaves the manager alone while the panel isn't current, so a tool
            // picked in the meantime is made active now.
            if (CzPaintManager* mgr = Manager())
                mgr->fnSetActiveTool(id);
            if (FrbActiveView())
                m_pTool->fnDoToolActive(1);
        }
    } else {
        fnHideOutline(FrbActiveView());
    }
    return CTool::fnOnActivate(bOn, nOther);
}

int CPaintBaseTool::fnOnKeyDown(CFrbView* pView, UINT nChar, UINT, UINT) {
    const bool capturing = ::GetCapture() == pView->m_hWnd;
    if (capturing && m_pTool && m_pTool->m_nStrokeMode != 0 && nChar == VK_SHIFT) {
        POINT c;
        ::GetCursorPos(&c);
        ::ScreenToClient(pView->m_hWnd, &c);
        // Pressing Shift moves no mouse, so the pointer is tracked again here to snap the guide at
        // once. fnOnKeyUp does the same to let it go.
        fnTrack(pView, c, FALSE);
        return 1;
    }
    return 0;
}

int CPaintBaseTool::fnOnKeyUp(CFrbView* pView, UINT nChar, UINT, UINT) {
    const bool capturing = ::GetCapture() == pView->m_hWnd;
    if (!capturing || !m_pTool || m_pTool->m_nStrokeMode == 0)
        return 0;
    if (nChar == VK_SHIFT) {
        POINT c;
        ::GetCursorPos(&c);
        ::ScreenToClient(pView->m_hWnd, &c);
        fnTrack(pView, c, FALSE);
        return 1;
    }
    if (nChar == VK_ESCAPE) {
        fnFinish(pView);
        ::ReleaseCapture();
        return 1;
    }
    return 0;
}

// Clears the outline and cancels a captured stroke. If an outline was up and the pointer is still
// over the view, the posted mouse move brings it back after the caller has finished.
int CPaintBaseTool::fnStopTracking(CFrbView* pView) {
    const bool shown = g_outline.shown;
    fnHideOutline(pView);
    if (::GetCapture() == pView->m_hWnd)
        pView->SendMessage(WM_CANCELMODE);
    if (shown) {
        POINT c;
        ::GetCursorPos(&c);
        ::ScreenToClient(pView->m_hWnd, &c);
        CRect r;
        pView->GetClientRect(&r);
        if (r.PtInRect(CPoint(c.x, c.y)))
            pView->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    }
    return 1;
}

LRESULT CPaintBaseTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id >= m_nFirstButton && id < m_nFirstButton + int(m_toolIds.size())) {
            fnSelectTool(m_toolIds[size_t(id - m_nFirstButton)]);
            FrbFocusMain();
            return 0;
        }
        if (id == 1304 && HIWORD(wParam) == BN_CLICKED) {
            fnOnRecordButton();
            return 0;
        }
        break;
    }
    case ZIBM_DRAW: {
        const int n = int(wParam) - m_nFirstButton;
        const ZIBDRAW* d = reinterpret_cast<const ZIBDRAW*>(lParam);
        CzPaintManager* mgr = Manager();
        if (d && mgr && n >= 0 && n < int(m_toolIds.size())) {
            HBITMAP bmp = nullptr;
            RECT br{};
            if (mgr->fnGetToolBitmap(m_toolIds[size_t(n)], g_bFrbBigButton, g_nFrbButtonColor, &bmp, &br) &&
                bmp) {
                HDC mem = CreateCompatibleDC(d->hdc);
                HGDIOBJ old = SelectObject(mem, bmp);
                const int bw = br.right - br.left, bh = br.bottom - br.top;
                // Centres the picture: a 16-wide image on a 24-wide button starts at x 4.
                const int x = (d->rcItem.right - d->rcItem.left - bw) / 2,
                          y = (d->rcItem.bottom - d->rcItem.top - bh) / 2;
                BitBlt(d->hdc, x, y, bw, bh, mem, br.left, br.top, SRCCOPY);
                if (::SendMessage(m_buttons[size_t(n)], BM_GETCHECK, 0, 0))
                    DrawEdge(d->hdc, const_cast<RECT*>(&d->rcItem), EDGE_SUNKEN, BF_RECT);
                // A bitmap can't be deleted while it is selected into a DC, so the old one goes
                // back first. The bitmap handed out by the manager is freed here after each
                // drawing.
                SelectObject(mem, old);
                DeleteDC(mem);
                DeleteObject(bmp);
            }
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer) {
            CFrbView* view = FrbActiveView();
            // Without an active view holding the capture there is no stroke to follow, so the
            // timer stops itself.
            if (!view || ::GetCapture() != view->m_hWnd) {
                SetRepeatTimer(this, FALSE);
                return 0;
            }
            POINT c;
            ::GetCursorPos(&c);
            ::ScreenToClient(view->m_hWnd, &c);
            CRect r;
            view->GetClientRect(&r);
            fnTrack(view, c, m_pTool && m_pTool->m_nStrokeMode == 0 && g_bFrbPaintStroke);
            // Once the pointer is back inside, ordinary mouse moves take over.
            if (r.PtInRect(CPoint(c.x, c.y)))
                SetRepeatTimer(this, FALSE);
            return 0;
        }
        break;
    case WM_FRB_ACTIVATE:
        // On deactivation only the view named in lParam loses its outline and its capture.
        if (wParam == 0) {
            auto* view = reinterpret_cast<CFrbView*>(lParam);
            if (g_outline.view == view)
                fnHideOutline(view);
            if (view && ::GetCapture() == view->m_hWnd)
                view->SendMessage(WM_CANCELMODE);
        }
        return 0;
    case WM_DESTROY:
        for (HWND b : m_buttons)
            ::DestroyWindow(b);
        // Emptied so that fnSelectTool can't send check messages to destroyed windows.
        m_buttons.clear();
        break;
    default:
        break;
    }
    return CTool::WindowProc(message, wParam, lParam);
}

int CPaintingTool::fnPressStep(CFrbView* pView, BOOL bCapturing) {
    if (!CPaintBaseTool::fnPressStep(pView, bCapturing))
        return 0;
    const int filter = GetColorFilterMode();
    // The colour is filtered only on the press that begins a stroke, so later clicks of a line or
    // chain don't change it midway.
    if (!bCapturing && filter != 0) {
        const COLORREF fore = GetToolColor(1);
        const COLORREF filtered = zlColorFilter(fore, filter, m_hWnd, TRUE);
        if (filtered != fore)
            SetToolColor(1, filtered);
    }
    // Comes after the filter so that the brush gets the filtered colour.
    if (m_pTool)
        m_pTool->fnSetPaintBaseColor(GetToolColor(1));
    return 1;
}

int CRetouchTool::fnPressStep(CFrbView* pView, BOOL bCapturing) {
    if (!CPaintBaseTool::fnPressStep(pView, bCapturing))
        return 0;
    if (!bCapturing && m_pTool) {
        CFrbDoc* doc = DocOf(pView);
        CFrameLayer* layer = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
        // The same condition under which fnSetSourceCallbacks withholds the source image.
        const int m = (layer && layer->fnHasFloating()) || GetEditTarget() == 1 ? 1 : 0;
        // The cast holds only as long as every tool listed for this panel's kind derives from
        // CzRetouchBase.
        static_cast<CzRetouchBase*>(m_pTool)->fnSetWithMask(m);
    }
    return 1;
}
