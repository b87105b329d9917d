/*
 * Paints with pixels taken from another place or frame, keeping one source for all views. A Shift
 * click in fnPressStep records the source view, frame and anchor; a plain click then fixes the
 * matching target anchor and lets the stroke begin. fnSetSourceCallbacks chooses between two
 * callbacks, which shift each requested rectangle by the distance between the anchors, clip it to
 * the source and fill in what is left. Meanwhile a timer blinks a cross at the source point, and
 * an XOR outline shows where the brush is reading. The source record, the outline and the anchors
 * in CzCloneBase are shared state holding plain view pointers, so fnForgetView has to run before a
 * view goes away.
 */
#include "paintapp/tools/CloneTool.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfcpntbp/CzRetouchBase.h"
#include "platform/user/Timers.h"
#include "platform/user/User.h"

namespace {

// Identifies the timer on the source view's window; StopMarker must kill the same id that
// StartMarkerTimer set.
constexpr UINT kMarkerTimer = 282;
// The bit in a view's m_nOverlay that says the source outline is on its screen. XOR drawing needs
// this, because drawing once more removes the outline and drawing without one adds it.
constexpr int kFlagMarker = 64;

FrbCloneSource g_src;

// The brush outline drawn at the source while a stroke runs.
struct SourceOutline {
    // The view that shows the outline, or null when there is none; client keeps the exact
    // rectangle that was drawn, so that erasing repeats it.
    CFrbView* view = nullptr;
    RECT client{};
} g_outline;

// GetKeyState sets the high bit for a key that is down, which makes the SHORT negative.
bool ShiftHeld() {
    return ::GetKeyState(VK_SHIFT) < 0;
}

// The source point in the source frame's image pixels.
POINT SourcePoint() {
    // The anchor is relative to the source frame's floating image, if there is one, and the offset
    // is that image's position. Without one the offset is 0.
    return POINT{CzCloneBase::m_ptAlignSrc.x + CzCloneBase::m_nXoffSrc,
                 CzCloneBase::m_ptAlignSrc.y + CzCloneBase::m_nYoffSrc};
}

// What a target pixel adds to reach its source pixel.
POINT SourceShift() {
    // Leaves the offset out, so for a floating source the result leads into that image's own
    // buffer. With the source anchor at (30, 20) and the target anchor at (10, 5) the shift is
    // (20, 15), and target pixel (12, 5) reads (32, 20).
    return POINT{CzCloneBase::m_ptAlignSrc.x - CzCloneBase::m_ptAlignTarget.x,
                 CzCloneBase::m_ptAlignSrc.y - CzCloneBase::m_ptAlignTarget.y};
}

RECT Shifted(const RECT& r, POINT d) {
    return RECT{r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y};
}

// A rectangle wholly outside comes out inverted, for example 70 to 64 for a width of 64, so
// callers test it with IsEmptyRect before they use its size.
RECT Clipped(const RECT& r, int w, int h) {
    return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, w),
                std::min<LONG>(r.bottom, h)};
}

bool IsEmptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Copies packed rows of `part` (bytes a pixel) into the rows laid out over
// `req`, at the place of `part` moved by -d.
void PlaceRows(const BYTE* part, const RECT& clip, POINT d, const RECT& req, int bytes, BYTE* out) {
    // Bytes of out beyond the clipped part stay as they were. If req spans columns 0 to 16 and d.x
    // is -4, the clip is 0 to 12 and its rows land from column 4 on.
    const int pw = clip.right - clip.left, w = req.right - req.left;
    for (int y = 0; y < clip.bottom - clip.top; ++y)
        std::memcpy(out + (size_t(clip.top - d.y - req.top + y) * size_t(w) + size_t(clip.left - d.x - req.left)) *
                              size_t(bytes),
                    part + size_t(y) * size_t(pw) * size_t(bytes), size_t(pw) * size_t(bytes));
}

// The cross at the source point: its client rectangle, 23 pixels each way.
RECT CrossRect(CFrbView* view, POINT image) {
    const POINT c = view->fnImageToClient(image);
    return RECT{c.x - 11, c.y - 11, c.x + 13, c.y + 13};
}

void EraseCross(CFrbView* view, POINT image) {
    if (!view || !view->m_hWnd)
        return;
    // The cross is drawn in plain black or white, so it can only be removed by repainting.
    // UpdateWindow does that at once, before a new cross is drawn.
    const RECT r = CrossRect(view, image);
    ::InvalidateRect(view->m_hWnd, &r, FALSE);
    ::UpdateWindow(view->m_hWnd);
}

void DrawCross(CFrbView* view, POINT image, BOOL bWhite) {
    const POINT c = view->fnImageToClient(image);
    RECT clip;
    // Keeps the arms off the window area around the image.
    view->fnGetImageRect(&clip);
    HDC dc = ::GetDC(view->m_hWnd);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    HGDIOBJ old = SelectObject(dc, GetStockObject(bWhite ? WHITE_PEN : BLACK_PEN));
    // LineTo leaves out its end point, so each arm is 10 pixels long and the three middle pixels
    // stay free to show the source point.
    const POINT strokes[4][2] = {{{c.x, c.y - 11}, {c.x, c.y - 1}},
                                 {{c.x, c.y + 2}, {c.x, c.y + 12}},
                                 {{c.x - 11, c.y}, {c.x - 1, c.y}},
                                 {{c.x + 2, c.y}, {c.x + 12, c.y}}};
    for (const auto& s : strokes) {
        MoveToEx(dc, s[0].x, s[0].y, nullptr);
        LineTo(dc, s[1].x, s[1].y);
    }
    SelectObject(dc, old);
    ::ReleaseDC(view->m_hWnd, dc);
}

void CALLBACK MarkerTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
    // A tick for a window that is not the current source view is ignored.
    if (g_src.pView && g_src.pView->m_hWnd == hwnd)
        CCloneTool::fnMarkerTick(g_src.pView);
}

void StartMarkerTimer() {
    if (!g_src.pView || !g_src.pView->m_hWnd)
        return;
    // Setting the same id on the same window replaces the timer, so starting twice does no harm.
    g_src.bTimer = ::SetTimer(g_src.pView->m_hWnd, kMarkerTimer, 500, MarkerTimerProc) != 0;
}

// Stops the blinking cross and erases it.
void StopMarker() {
    // Needs g_src.pView and ptMarked as they were when the cross was drawn, so callers run this
    // before they change either. The flags are cleared even if the window is gone.
    if (g_src.pView && g_src.pView->m_hWnd) {
        if (g_src.bTimer)
            ::KillTimer(g_src.pView->m_hWnd, kMarkerTimer);
        if (g_src.bMarked)
            EraseCross(g_src.pView, g_src.ptMarked);
    }
    g_src.bTimer = FALSE;
    g_src.bMarked = FALSE;
}

// Null when there is no source view, its frame has no layer, or the layer cannot be loaded.
CFrameLayer* SourceLayer() {
    CFrbDoc* doc = g_src.pView ? g_src.pView->GetDocument() : nullptr;
    CFrameLayer* layer = doc ? doc->fnGetLayer(g_src.nFrame) : nullptr;
    return layer && doc->fnEnsureLoaded(layer) ? layer : nullptr;
}

} // namespace

// Gives out the record itself, so a caller's changes take effect in the tool.
FrbCloneSource& FrbCloneSrc() {
    return g_src;
}

// ---- the engine's sources ------------------------------------------------------

int FrbCloneBufferSource(RECT* pRect, BYTE* pImage, BYTE* pMask, int, int) {
    if (!pRect || !g_src.hImage)
        return 0;
    // The output rows are laid out over the rectangle as requested, so it is kept before *pRect is
    // cut down to the part that was filled.
    const RECT req = *pRect;
    const POINT d = SourceShift();
    const RECT clip = Clipped(Shifted(req, d), g_src.nWidth, g_src.nHeight);
    // Nothing of the source lies under the request. That counts as success, with an empty
    // rectangle and untouched buffers.
    if (IsEmptyRect(clip)) {
        *pRect = RECT{};
        return 1;
    }
    const int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (pImage) {
        std::vector<BYTE> part(size_t(w) * size_t(h) * 3);
        if (!buf32GetMem(g_src.hImage, clip.left, clip.top, w, h, part.data()))
            return 0;
        PlaceRows(part.data(), clip, d, req, 3, pImage);
    }
    if (pMask && g_src.hMask) {
        std::vector<BYTE> part(size_t(w) * size_t(h));
        if (!buf32GetMemWithBC(g_src.hMask, clip.left, clip.top, w, h, part.data(), 0))
            return 0;
        PlaceRows(part.data(), clip, d, req, 1, pMask);
    }
    *pRect = Shifted(clip, POINT{-d.x, -d.y});
    return 1;
}

// Serves sources that have no buffer of their own by asking the document for the frame's image. It
// passes the request to FrbBrushSource when the macro status is 2, no source view is set or
// another tool than 504 is current. On its own path it leaves pMask unwritten.
int FrbCloneFrameSource(RECT* pRect, BYTE* pImage, BYTE* pMask, int nMode, int nMargin) {
    if (CzPaintBase::fnGetMacroStatus() == 2 || !g_src.pView || GetCurrentTool() != 504)
        return FrbBrushSource(pRect, pImage, pMask, nMode, nMargin);
    CFrbDoc* doc = g_src.pView->GetDocument();
    if (!pRect || !doc)
        return 0;
    const RECT req = *pRect;
    const POINT d = SourceShift();
    RECT clip = Clipped(Shifted(req, d), doc->m_nWidth, doc->m_nHeight);
    if (IsEmptyRect(clip)) {
        *pRect = RECT{};
        return 1;
    }
    if (pImage) {
        std::vector<BYTE> part(size_t(clip.right - clip.left) * size_t(clip.bottom - clip.top) * 3);
        if (!doc->fnGetFrameImage(g_src.nFrame, &clip, GetEditTarget() == 3, part.data()))
            return 0;
        PlaceRows(part.data(), clip, d, req, 3, pImage);
    }
    *pRect = Shifted(clip, POINT{-d.x, -d.y});
    return 1;
}

// ---- the panel ------------------------------------------------------------------

CzCloneBase* CCloneTool::fnClone() const {
    // The cast holds only for a tool on page 2; callers must be ready for null.
    return m_pTool && m_pTool->fnGetPage() == 2 ? static_cast<CzCloneBase*>(m_pTool) : nullptr;
}

BOOL CCloneTool::OnInitDialog() {
    CPaintBaseTool::OnInitDialog();
    if (CWnd* record = GetDlgItem(1304))
        record->ShowWindow(SW_HIDE);
    return TRUE;
}

void CCloneTool::fnClearSource() {
    // Comes first, because it needs the view and the marked point that the reset below wipes out.
    StopMarker();
    if (g_outline.view && g_outline.view->m_hWnd)
        g_outline.view->m_nOverlay &= ~kFlagMarker;
    g_outline = SourceOutline{};
    g_src = FrbCloneSource{};
}

// Drops the pointers to a view. The outline is forgotten without being erased, and StopMarker runs
// while pView is still set. With pView null, the next plain click asks for a source again.
void CCloneTool::fnForgetView(CFrbView* pView) {
    if (g_outline.view == pView)
        g_outline = SourceOutline{};
    if (g_src.pView == pView) {
        StopMarker();
        g_src.pView = nullptr;
        g_src.hImage = g_src.hMask = nullptr;
    }
    // Align mode 2 compares this pointer to decide whether its target anchor still holds; clearing
    // it makes the next press set a new one.
    if (g_src.pTargetDoc && pView && g_src.pTargetDoc == pView->GetDocument() && FrbOpenViews() <= 1)
        g_src.pTargetDoc = nullptr;
}

void CCloneTool::fnMarkerTick(CFrbView* pView) {
    if (!pView || pView != g_src.pView)
        return;
    CFrbDoc* doc = pView->GetDocument();
    if (doc && doc->fnGetLayer(g_src.nFrame) && pView->m_nCurFrame == g_src.nFrame) {
        const POINT p = SourcePoint();
        // The source point can move between ticks, so the old cross is erased at the place where
        // it was drawn.
        if (g_src.bMarked && (p.x != g_src.ptMarked.x || p.y != g_src.ptMarked.y))
            EraseCross(pView, g_src.ptMarked);
        g_src.ptMarked = p;
        g_src.bMarked = TRUE;
        // The lowest bit of the counter switches the colour at each tick: black on even counts,
        // white on odd ones.
        DrawCross(pView, p, (g_src.nTick++ & 1) != 0);
        return;
    }
    // Once the view shows another frame the timer stops as well. The blinking returns when the
    // tool is activated again or a new source is picked.
    StopMarker();
}

int CCloneTool::fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) {
    // Stored before the base class handles the click, because fnPressStep takes its anchors from
    // it.
    m_ptClick = pView->fnClientToImage(POINT{x, y});
    const int result = CPaintBaseTool::fnOnLButtonDown(pView, nFlags, x, y);
    if (result && g_bFrbPaintStroke && m_pTool && m_pTool->m_nStrokeMode == 0) {
        // fnDrawGuide does nothing while an outline is recorded, so the old one must be erased
        // first.
        fnEraseGuide(pView);
        fnDrawGuide(pView);
    }
    return result;
}

// Returns 1 to let the stroke go on and 0 to stop it. While the mouse is already captured the
// anchors are left alone, since moving them in mid-stroke would shift the source.
int CCloneTool::fnPressStep(CFrbView* pView, BOOL bCapturing) {
    if (!CPaintBaseTool::fnPressStep(pView, bCapturing))
        return 0;
    if (bCapturing)
        return 1;
    CzCloneBase* clone = fnClone();
    if (!clone)
        return 0;
    CFrbDoc* doc = pView->GetDocument();
    if (ShiftHeld()) {
        // Also stops the old cross, so it must run before the new view and frame are stored.
        fnClearSource();
        g_src.pView = pView;
        g_src.nFrame = pView->m_nCurFrame;
        CzCloneBase::m_nXoffSrc = CzCloneBase::m_nYoffSrc = 0;
        // In mode 1 both anchors are (0, 0), so each pixel is read from the same position in the
        // other frame.
        CzCloneBase::m_ptAlignSrc = CzCloneBase::m_nAlignMode == 1 ? POINT{0, 0} : m_ptClick;
        StartMarkerTimer();
        return 0;
    }
    d32IsInQueue(pView->m_hWnd, TRUE);
    pView->UpdateWindow();
    if (!g_src.pView) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(28381).c_str());
        return 0;
    }
    const bool sameFrame = doc == g_src.pView->GetDocument() && pView->m_nCurFrame == g_src.nFrame;
    switch (CzCloneBase::m_nAlignMode) {
    case 1:
        // With a shift of zero the frame would only be copied onto itself.
        if (sameFrame) {
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(28382).c_str());
            return 0;
        }
        g_src.pTargetDoc = doc;
        g_src.nTargetFrame = pView->m_nCurFrame;
        CzCloneBase::m_ptAlignTarget = POINT{0, 0};
        break;
    case 2:
        // Mode 2 keeps the first target anchor for as long as the same frame is painted. With the
        // source at (30, 20) and a first click at (10, 5), a second stroke at (40, 5) reads from
        // (60, 20).
        if (doc != g_src.pTargetDoc || pView->m_nCurFrame != g_src.nTargetFrame) {
            g_src.pTargetDoc = doc;
            g_src.nTargetFrame = pView->m_nCurFrame;
            CzCloneBase::m_ptAlignTarget = m_ptClick;
        }
        break;
    default:
        // Each press sets the anchor anew, so in the same example the second stroke at (40, 5)
        // starts from (30, 20) again.
        g_src.pTargetDoc = doc;
        g_src.nTargetFrame = pView->m_nCurFrame;
        CzCloneBase::m_ptAlignTarget = m_ptClick;
        break;
    }
    // The anchor follows a floating image of the source frame: it is kept in
    // that image's coordinates.
    CFrameLayer* source = SourceLayer();
    if (!source)
        return 0;
    POINT& a = CzCloneBase::m_ptAlignSrc;
    // Adding the old offset before taking off the new one keeps SourcePoint in place. An anchor at
    // (30, 20) with an image floating at (25, 10) becomes (5, 10) with offset (25, 10).
    a.x += CzCloneBase::m_nXoffSrc;
    a.y += CzCloneBase::m_nYoffSrc;
    const bool floats = source->fnHasFloating();
    CzCloneBase::m_nXoffSrc = floats ? source->m_pSel->m_nFloatX : 0;
    CzCloneBase::m_nYoffSrc = floats ? source->m_pSel->m_nFloatY : 0;
    a.x -= CzCloneBase::m_nXoffSrc;
    a.y -= CzCloneBase::m_nYoffSrc;
    CFrameLayer* target = doc ? doc->fnGetLayer(pView->m_nCurFrame) : nullptr;
    // The first argument follows the same rule by which fnSetSourceCallbacks uses a buffer and its
    // mask; the second is false when the target frame has a floating selection.
    clone->fnSetWithMask(floats || GetEditTarget() == 1, !(target && target->fnHasFloating()));
    return 1;
}

void CCloneTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    // Read before the base class runs, so the outline is redrawn only if the stroke was running
    // before the move and still is after it.
    const bool stroke = g_bFrbPaintStroke != 0;
    if (!g_src.pView || (ShiftHeld() && !stroke))
        return;
    CPaintBaseTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
    if (stroke && g_bFrbPaintStroke && m_pTool && m_pTool->m_nStrokeMode == 0) {
        fnEraseGuide(pView);
        fnDrawGuide(pView);
    }
}

int CCloneTool::fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) {
    // The normal brush cursor needs a source. Without one, or with Shift held between strokes, the
    // next click picks a source or asks for one, so cursor 209 is shown instead.
    if (g_src.pView && (!ShiftHeld() || g_bFrbPaintStroke))
        return CPaintBaseTool::fnOnSetCursor(pView, pWnd, nHitTest, message);
    fnHideOutline(pView);
    HCURSOR pick = ::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(209));
    if (!pick)
        return 0;
    ::SetCursor(pick);
    return 1;
}

int CCloneTool::fnOnActivate(BOOL bOn, int nOther) {
    if (bOn) {
        // Switching to another tool only stops the cross and keeps the source, so coming back
        // resumes it. A source whose window is gone is cleared.
        if (g_src.pView && g_src.pView->m_hWnd)
            StartMarkerTimer();
        else
            fnClearSource();
    } else {
        StopMarker();
    }
    return CPaintBaseTool::fnOnActivate(bOn, nOther);
}

void CCloneTool::fnSetSourceCallbacks(CFrbView* pView) {
    CzCloneBase* clone = fnClone();
    if (clone) {
        CFrameLayer* source = SourceLayer();
        // Reset first, so handles left from an earlier stroke are not read when the source has
        // changed.
        g_src.hImage = g_src.hMask = nullptr;
        g_src.nWidth = g_src.nHeight = 0;
        // A floating image takes precedence over the edit target. Its size comes from the image
        // itself, matching the anchor, which is relative to it.
        if (source && source->fnHasFloating()) {
            g_src.hImage = source->m_pSel->m_floatImage;
            g_src.hMask = source->m_pSel->m_info.hMask;
            buf32GetWHU(g_src.hImage, &g_src.nWidth, &g_src.nHeight, nullptr);
        } else if (source && GetEditTarget() == 1) {
            g_src.hImage = source->m_image;
            g_src.hMask = source->m_mask;
            g_src.nWidth = source->m_nWidth;
            g_src.nHeight = source->m_nHeight;
        }
        clone->fnSetClnSrcImgCallBack(g_src.hImage ? FrbCloneBufferSource : FrbCloneFrameSource);
    }
    CPaintBaseTool::fnSetSourceCallbacks(pView);
}

void CCloneTool::fnDrawGuide(CFrbView* pView) {
    if (!m_pTool || m_pTool->m_nStrokeMode != 0) {
        CPaintBaseTool::fnDrawGuide(pView);
        return;
    }
    CFrbView* sv = g_src.pView;
    // A second XOR would wipe out an outline that is already there, so an existing one ends the
    // call, as does a source view showing another frame.
    if (!sv || !sv->m_hWnd || g_outline.view || sv->m_nCurFrame != g_src.nFrame)
        return;
    const POINT s = SourcePoint(), t = CzCloneBase::m_ptAlignTarget;
    // Here source and target coincide in the active view, so the outline would fall on the brush
    // itself.
    if (sv == FrbActiveView() && s.x == t.x && s.y == t.y)
        return;
    const POINT last = FrbBrushLastPoint();
    // Uses SourcePoint instead of SourceShift, because the outline needs frame coordinates with
    // the floating offset included.
    const POINT at{last.x + s.x - t.x, last.y + s.y - t.y};
    const int d = m_pTool->fnGetOptionsRecord().nDiameter;
    const POINT a = sv->fnImageToClient(POINT{at.x - d / 2, at.y - d / 2});
    // Built from the same left and top edge plus d, so an odd diameter keeps its full size: 5 runs
    // from -2 to +3 around the point.
    const POINT b = sv->fnImageToClient(POINT{at.x - d / 2 + d, at.y - d / 2 + d});
    g_outline.client = RECT{a.x, a.y, b.x, b.y};
    g_outline.view = sv;
    FrbXorEllipse(sv->m_hWnd, g_outline.client);
    sv->m_nOverlay |= kFlagMarker;
}

int CCloneTool::fnEraseGuide(CFrbView* pView) {
    if (!g_outline.view)
        return CPaintBaseTool::fnEraseGuide(pView);
    CFrbView* sv = g_outline.view;
    // Only an outline whose bit is still set is on the screen; without this test the XOR would
    // draw a new one. The record is cleared either way, so the next fnDrawGuide can draw.
    if (sv->m_hWnd && (sv->m_nOverlay & kFlagMarker)) {
        FrbXorEllipse(sv->m_hWnd, g_outline.client);
        sv->m_nOverlay &= ~kFlagMarker;
    }
    g_outline = SourceOutline{};
    return 1;
}

void CCloneTool::fnDrawOverlays(CFrbView* pView, HDC hdc) {
    CPaintBaseTool::fnDrawOverlays(pView, hdc);
    // A repaint has wiped the outline's pixels while the bit still says it is there. Drawing it
    // again keeps the two in step, so the XOR in fnEraseGuide removes it.
    if (g_outline.view == pView && (pView->m_nOverlay & kFlagMarker))
        FrbXorEllipseOn(hdc, g_outline.client);
}
