// The drawing view's redraw: damaged rectangles queued as tiles, each tile
// rendered into a memory buffer (outlines or the renderer's pixels) and
// shown with the frame border and overlays over it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32base/Scale.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

namespace {

// Paints a view tile by tile. OnDraw passes damage to fnQueueRedraw, the display queue calls
// DrawCallback for a tile, and fnDrawRect renders it into a white buffer, shows it and draws the
// border and overlays on top. Preview tiles are rendered at actual size and then enlarged or
// reduced; wireframe tiles come from a map of outline counts per pixel, which fnUpdateOutlineMap
// patches as objects change. One render buffer is kept between tiles and shared by all views. A
// failed draw turns the document's preview views to wireframe.
struct RenderCache {
    // Owned by the cache and kept after a tile is shown, until a larger one is needed or
    // FreeRenderBufferCache runs.
    BYTE* buffer = nullptr;
    // Bytes allocated, not bytes used by the last tile; zero whenever there is no buffer.
    size_t size = 0;
    // Set while a tile holds the buffer; a second request then gets a block of its own.
    bool inUse = false;
};

RenderCache& Cache() {
    static RenderCache cache;
    return cache;
}

// Zero when no timer is pending, which keeps fnQueueRedraw from starting a second one.
UINT_PTR g_redrawTimer = 0;

// Works once: it empties the queue, then kills its own timer and clears the id so that a later
// redraw can start another.
void CALLBACK RedrawTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    while (d32DispatchQueue()) {
    }
    if (g_redrawTimer) {
        ::KillTimer(nullptr, g_redrawTimer);
        g_redrawTimer = 0;
    }
}

// Rounds down for negative a too, where plain division rounds towards zero: -5 by 4 gives -((5 +
// 3) / 4) = -2. The divisor must be positive.
long FloorDiv(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Rounds up by way of FloorDiv: 5 by 4 gives 2 and -5 by 4 gives -1.
long CeilDiv(long a, long b) {
    return -FloorDiv(-a, b);
}

// Returns null when memory runs out; the caller releases the block with free. 0xFF bytes are white
// for both one and three bytes a pixel.
BYTE* AllocWhite(size_t size) {
    auto* p = static_cast<BYTE*>(std::malloc(size));
    if (p)
        std::memset(p, 0xFF, size);
    return p;
}

void RecordNoMemory(int fn) {
    c32SetDLLErrInfo(nullptr, 1001, 1, VXERR_REDRAW, fn, 0);
}

// A one-pixel ring of the rectangle in a colour, clipped.
void FrameClipped(HDC dc, const RECT& r, const RECT& clip, COLORREF colour) {
    HBRUSH brush = ::CreateSolidBrush(colour);
    // Right and bottom are exclusive, so the last column is right - 1 and the last row bottom - 1.
    // Filled strips can be cut to the clip by plain rectangle arithmetic, without touching the
    // DC's clip region.
    const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                           {r.left, r.bottom - 1, r.right, r.bottom},
                           {r.left, r.top, r.left + 1, r.bottom},
                           {r.right - 1, r.top, r.right, r.bottom}};
    for (const RECT& s : sides) {
        RECT part;
        if (::IntersectRect(&part, &s, &clip))
            ::FillRect(dc, &part, brush);
    }
    ::DeleteObject(brush);
}

} // namespace

// A reduced preview tile is rendered at actual size first, so its side is halved until that render
// has at most 262144 pixels. Zoom -4 gives 16 * 16384 = 262144 and keeps 128; zoom -8 gives
// 1048576, is cut once and ends at 64, which is 512 by 512 actual pixels.
int CVxView::fnTileSide() const {
    int side = 128;
    if (m_nDisplayMode == VXMODE_PREVIEW && m_nZoom <= -2) {
        long t = static_cast<long>(m_nZoom) * m_nZoom * 16384;
        while (t > 262144) {
            t /= 4;
            side /= 2;
        }
    }
    return side;
}

// Paints only the grey area outside the canvas at once; the drawing itself is queued.
void CVxView::OnDraw(CDC* pDC) {
    // Without a paint DC there is no damaged rectangle, so the whole client area is taken and
    // erased.
    auto* paint = dynamic_cast<CPaintDC*>(pDC);
    CRect rc;
    if (paint)
        rc = paint->m_ps.rcPaint;
    else
        GetClientRect(&rc);
    const BOOL erase = paint ? paint->m_ps.fErase : TRUE;
    HDC dc = pDC->GetSafeHdc();
    // The rectangles here are client pixels, so any scroll origin in the DC is set aside and put
    // back afterwards.
    POINT old{};
    ::SetViewportOrgEx(dc, 0, 0, &old);
    const CRect& canvas = fnCanvasRect();
    CRect inside;
    inside.IntersectRect(rc, canvas);
    // Excluding the canvas from the fill avoids a grey flash before its tiles arrive.
    if (erase && inside != rc) {
        HRGN outside = ::CreateRectRgnIndirect(&rc);
        HRGN in = ::CreateRectRgnIndirect(&inside);
        ::CombineRgn(outside, outside, in, RGN_DIFF);
        ::FillRgn(dc, outside, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
        ::DeleteObject(in);
        ::DeleteObject(outside);
    }
    ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
    fnQueueRedraw(rc, FALSE);
}

void CVxView::fnInvalidate(const RECT* pRect, BOOL bNow, BOOL bErase) {
    if (!m_hWnd)
        return;
    InvalidateRect(pRect, bErase);
    if (bNow)
        fnUpdateNow();
}

void CVxView::fnUpdateNow() {
    if (!m_hWnd)
        return;
    // The order matters: UpdateWindow makes WM_PAINT run OnDraw, which fills the queue that the
    // next call looks at.
    UpdateWindow();
    d32IsInQueue(m_hWnd, TRUE);
}

void CVxView::fnInvalidateObj(CvxObj* pObj, BOOL bNow) {
    if (!pObj)
        return;
    // The painted extent depends on the display mode, so the mode goes into the request.
    const CRect r = fnDocToClientRect(pObj->fnGetObjPaintRect(m_nDisplayMode == VXMODE_WIREFRAME));
    fnInvalidate(&r, bNow, FALSE);
}

void CVxView::fnInvalidateSel(BOOL bNow) {
    const CRect r = fnDocToClientRect(GetDocument()->m_objs.fnGetSelPaintRect(m_nDisplayMode == VXMODE_WIREFRAME));
    fnInvalidate(&r, bNow, FALSE);
}

void CVxView::fnInvalidateTitleSafe(BOOL bNow) {
    CRect r = fnGetFrameClientRect(m_nZoom);
    fnInvalidate(&r, bNow, FALSE);
}

// Called by the display queue with the view as user data. A window that is gone and codes other
// than drawing count as done.
BOOL CVxView::DrawCallback(int nCode, int, RECT* pRect, void* pUser) {
    auto* view = static_cast<CVxView*>(pUser);
    if (!view)
        return FALSE;
    if (!view->m_hWnd || !::IsWindow(view->m_hWnd))
        return TRUE;
    if (nCode == D32_CODE_DRAW && pRect)
        return view->fnDrawRect(nullptr, *pRect, TRUE);
    return TRUE;
}

void CVxView::fnQueueRedraw(const RECT& rect, BOOL bNow) {
    if (!m_hWnd)
        return;
    const CRect& canvas = fnCanvasRect();
    CRect r;
    if (!r.IntersectRect(&rect, canvas))
        return;
    // A redraw of the whole canvas covers every tile still waiting, so those are dropped first.
    if (r == canvas)
        d32DeleteQueue(m_hWnd);
    // Zoom 1 gives kind 0 and factor 1, zoom 3 gives kind 1 and factor 3, and zoom -3 gives kind 2
    // and factor 3.
    int kind = 0, factor = 1;
    if (m_nZoom >= 2) {
        kind = 1;
        factor = m_nZoom;
    } else if (m_nZoom <= -2) {
        kind = 2;
        factor = -m_nZoom;
    }
    D32QUEUEREQ req;
    req.nOne = 1;
    req.cb = DrawCallback;
    req.user = this;
    req.tileW = req.tileH = fnTileSide();
    if (!d32AddQueue(m_hWnd, &r, kind, factor, &req)) {
        ShowLastError(m_hWnd);
        return;
    }
    // The current view's tiles are served before those of other windows.
    if (fnIsCurrentView())
        d32SetFirstService(m_hWnd);
    if (bNow)
        fnUpdateNow();
    CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    // The main window is disabled while a modal dialog is up. If a first dispatch leaves work
    // over, a timer finishes the queue after 100 ms.
    if (main && main->m_hWnd && !main->IsWindowEnabled() && !g_redrawTimer && d32DispatchQueue())
        g_redrawTimer = ::SetTimer(nullptr, 0, 100, RedrawTimerProc);
}

// Draws at once and past the queue, as one rectangle instead of tiles.
void CVxView::fnDrawRectNow(const RECT& rect) {
    const CRect& canvas = fnCanvasRect();
    CRect r;
    if (!r.IntersectRect(&rect, canvas))
        return;
    if (r == canvas)
        d32DeleteQueue(m_hWnd);
    fnDrawRect(nullptr, r, TRUE);
}

// Widens a rectangle to whole enlarged pixels, as fnRenderPreview fills the buffer in blocks of
// zoom by zoom. The offset is added first because the blocks are aligned to the canvas content and
// not to the window: at zoom 4 with offset 1, the span 5 to 10 becomes 3 to 11, two full blocks.
CRect CVxView::fnSnapRectToZoom(const RECT& rect) {
    CRect r(rect);
    if (m_nDisplayMode != VXMODE_PREVIEW || m_nZoom < 2)
        return r;
    const CPoint off = fnOffset();
    const long z = m_nZoom;
    r.left = static_cast<LONG>(FloorDiv(r.left + off.x, z) * z - off.x);
    r.top = static_cast<LONG>(FloorDiv(r.top + off.y, z) * z - off.y);
    r.right = static_cast<LONG>(CeilDiv(r.right + off.x, z) * z - off.x);
    r.bottom = static_cast<LONG>(CeilDiv(r.bottom + off.y, z) * z - off.y);
    return r;
}

// Returns TRUE also when there is nothing to draw, the tool declines or redraws are suspended;
// FALSE means an error that has been shown.
BOOL CVxView::fnDrawRect(CDC* pDC, const RECT& rect, BOOL bWithTool) {
    CRect r;
    if (!r.IntersectRect(&rect, fnCanvasRect()))
        return TRUE;
    // The widened rectangle may reach past the canvas; fnShowBuffer cuts it back when showing.
    r = fnSnapRectToZoom(r);
    std::optional<CClientDC> own;
    CDC* dc = pDC;
    if (!dc) {
        own.emplace(this);
        if (!own->GetSafeHdc()) {
            own.reset();
            RecordNoMemory(1);
            ShowLastError(m_hWnd);
            fnFallBackToWireframe();
            return FALSE;
        }
        dc = &*own;
    }
    BOOL ok = TRUE;
    if (!fnCurTool()->fnCanDraw(this, dc, r)) {
        // counts as drawn
    } else if (!bWithTool && m_nDisplayMode == VXMODE_WIREFRAME) {
        ::FillRect(dc->GetSafeHdc(), &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    } else if (GetDocument()->m_nRedrawSuspend & 1) {
        // The lowest bit holds redraws back; the next one notes that a redraw was skipped
        // meanwhile.
        GetDocument()->m_nRedrawSuspend |= 2;
    } else {
        BYTE* buffer = fnGetRenderBuffer(r);
        ok = buffer != nullptr;
        if (ok) {
            // The tool's lower layer goes into the buffer, so it appears together with the drawing
            // and does not flicker.
            if (bWithTool)
                fnDrawToolBuffer(buffer, r);
            ok = fnShowBuffer(dc, buffer, r, !fnIsCurrentView());
            fnReleaseRenderBuffer(buffer);
        }
        if (ok) {
            // These go straight to the DC, so they must follow fnShowBuffer, which would paint
            // over them.
            fnDrawFrameBorder(dc, &r);
            if (m_bShowTitleSafe)
                fnDrawTitleSafe(dc, &r);
            if (bWithTool)
                fnDrawOverlays(dc, r);
        }
    }
    // Gives the DC back before an error is shown.
    own.reset();
    if (ok)
        return TRUE;
    ShowLastError(m_hWnd);
    fnFallBackToWireframe();
    return FALSE;
}

// Frees the rasters of all objects. They belong to the document, so each of its views in preview
// has to leave that mode, not just the one that failed.
void CVxView::fnFallBackToWireframe() {
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        objs.fnGetObj(i)->fnGetGraphics()->fnClearRaster();
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        auto* view = dynamic_cast<CVxView*>(doc->GetNextView(pos));
        if (!view || view->m_nDisplayMode != VXMODE_PREVIEW)
            continue;
        view->m_nDisplayMode = VXMODE_WIREFRAME;
        view->fnDiscardOutlineMap();
        // Only marks the window, because this runs inside a failed draw and must not start another
        // at once.
        view->fnInvalidate(nullptr, FALSE, FALSE);
        if (view->fnIsCurrentView())
            VxNotifyFrame(view, VXN_VIEWMODE, 0, 0);
    }
}

// Returns a filled buffer, or null with the error recorded. The caller gives it back through
// fnReleaseRenderBuffer and not with free, since it may be the shared one.
BYTE* CVxView::fnGetRenderBuffer(const RECT& rect) {
    const size_t w = static_cast<size_t>(rect.right - rect.left), h = static_cast<size_t>(rect.bottom - rect.top);
    size_t size = w * h * (m_nDisplayMode == VXMODE_WIREFRAME ? 1 : 3);
    // A reduced preview needs room for the actual size render: 128 by 128 at zoom -2 takes 49152 *
    // 4 = 196608 bytes, plus 32. The casts wrap the negative zoom, but the product of two wrapped
    // values is still its square.
    if (m_nDisplayMode == VXMODE_PREVIEW && m_nZoom <= -2)
        size *= static_cast<size_t>(m_nZoom) * static_cast<size_t>(m_nZoom);
    size += 32;
    RenderCache& cache = Cache();
    BYTE* buffer = nullptr;
    const bool fromCache = !cache.inUse;
    if (fromCache) {
        // The cache only grows. The old contents are not needed, so it is freed first and both
        // blocks are never held together.
        if (!cache.buffer || cache.size < size) {
            std::free(cache.buffer);
            cache.buffer = static_cast<BYTE*>(std::malloc(size));
            // Keeps size and pointer in step if the allocation fails.
            cache.size = cache.buffer ? size : 0;
        }
        buffer = cache.buffer;
    } else {
        buffer = static_cast<BYTE*>(std::malloc(size));
    }
    if (!buffer) {
        RecordNoMemory(1);
        return nullptr;
    }
    // The outline rendering marks only the lines, so the rest of the tile must already be white; a
    // reused buffer still holds the last tile.
    std::memset(buffer, 0xFF, size);
    if (fnFillBuffer(buffer, rect)) {
        if (fromCache)
            cache.inUse = true;
        return buffer;
    }
    if (fromCache)
        FreeRenderBufferCache();
    else
        std::free(buffer);
    return nullptr;
}

// Tells the shared buffer by its address: that one is only marked free again, another one is
// released. Null does nothing.
void CVxView::fnReleaseRenderBuffer(BYTE* pBuffer) {
    RenderCache& cache = Cache();
    if (pBuffer && pBuffer == cache.buffer)
        cache.inUse = false;
    else
        std::free(pBuffer);
}

size_t CVxView::fnRenderBufferCacheSize() {
    return Cache().size;
}

void CVxView::FreeRenderBufferCache() {
    RenderCache& cache = Cache();
    std::free(cache.buffer);
    cache.buffer = nullptr;
    cache.size = 0;
    cache.inUse = false;
}

BOOL CVxView::fnFillBuffer(BYTE* pBuffer, const RECT& rect) {
    const CRect frame = fnClientToFrameRect(rect);
    if (m_nDisplayMode != VXMODE_WIREFRAME)
        return fnRenderPreview(pBuffer, frame, m_nZoom);
    CRect inside;
    WORD* map = nullptr;
    // The map covers just the canvas, so a rectangle reaching outside it is rendered directly
    // below.
    if (inside.IntersectRect(&rect, fnCanvasRect()) && inside == CRect(rect))
        map = fnGetOutlineMap();
    if (map && frame.left >= m_rcOutlineMap.left && frame.top >= m_rcOutlineMap.top &&
        frame.right <= m_rcOutlineMap.right && frame.bottom <= m_rcOutlineMap.bottom) {
        const long mw = m_rcOutlineMap.Width(), w = frame.Width();
        for (long y = frame.top; y < frame.bottom; ++y) {
            // The map is as wide as the canvas and the tile narrower, so each has its own row
            // step. For a map 100 wide, a tile 2 columns in and 3 rows down starts at index 302.
            const WORD* src = map + (y - m_rcOutlineMap.top) * mw + (frame.left - m_rcOutlineMap.left);
            BYTE* dst = pBuffer + (y - frame.top) * w;
            for (long x = 0; x < w; ++x)
                dst[x] = src[x] ? 63 : 255;
        }
        return TRUE;
    }
    // A map that could not be built is no failure yet, as the outlines can still be drawn
    // directly, so its error is cleared.
    c32ResetDLLErrInfo();
    return fnRenderOutlineImage(pBuffer, frame);
}

// Without a buffer it renders into a temporary one, and only the result code remains.
BOOL CVxView::fnRenderOutlineImage(BYTE* pBuffer, const RECT& frameRect) {
    BYTE* own = nullptr;
    if (!pBuffer) {
        own = AllocWhite(static_cast<size_t>(frameRect.right - frameRect.left) *
                             static_cast<size_t>(frameRect.bottom - frameRect.top) +
                         32);
        if (!own) {
            RecordNoMemory(5);
            return FALSE;
        }
        pBuffer = own;
    }
    tagOUTLINEMEM mem{pBuffer, frameRect, static_cast<double>(m_nZoom), fnGetDocOrigin()};
    const BOOL ok = GetDocument()->m_objs.fnGetOutlineImage(&mem, 99) ? TRUE : FALSE;
    if (own)
        std::free(own);
    return ok;
}

// The frame rectangle is in zoomed pixels. A positive zoom renders a small image and enlarges it
// into the buffer; a negative one renders a larger image in the buffer itself and reduces it
// there.
BOOL CVxView::fnRenderPreview(BYTE* pBuffer, const RECT& frameRect, int nZoom) {
    const long w = frameRect.right - frameRect.left, h = frameRect.bottom - frameRect.top;
    if (w <= 0 || h <= 0)
        return TRUE;
    if (nZoom >= 2) {
        // Rounded outwards so that partly covered pixels are included, also left of or above zero:
        // at zoom 4 the span -8 to 20 becomes -2 to 5.
        const CRect actual(static_cast<int>(FloorDiv(frameRect.left, nZoom)),
                           static_cast<int>(FloorDiv(frameRect.top, nZoom)),
                           static_cast<int>(CeilDiv(frameRect.right, nZoom)),
                           static_cast<int>(CeilDiv(frameRect.bottom, nZoom)));
        BYTE* small = AllocWhite(static_cast<size_t>(actual.Width()) * actual.Height() * 3 + 32);
        if (!small) {
            RecordNoMemory(2);
            return FALSE;
        }
        BOOL ok = fnRenderFramePixels(small, actual, 0);
        if (ok)
            ok = mem32EnlargeExt(pBuffer, small, actual.Width(), actual.Height(), nZoom, nZoom, 3, 0) ? TRUE : FALSE;
        std::free(small);
        return ok;
    }
    if (nZoom <= -2) {
        const int k = -nZoom;
        // At zoom -2 a 128 by 128 tile is rendered as 256 by 256. The buffer must have that room,
        // which fnGetRenderBuffer allows for.
        const CRect actual(frameRect.left * k, frameRect.top * k, frameRect.right * k, frameRect.bottom * k);
        if (!fnRenderFramePixels(pBuffer, actual, 0))
            return FALSE;
        // Source and target are the same buffer, so no second block is needed.
        return mem32ReduceExt(pBuffer, pBuffer, actual.Width(), actual.Height(), k, k, 3, 0) ? TRUE : FALSE;
    }
    return fnRenderFramePixels(pBuffer, frameRect, 0);
}

BOOL CVxView::fnRenderFramePixels(BYTE* pBuffer, const RECT& actualRect, int nFlag) {
    // Makes the next renders fail as if memory had run out, one for each count.
    if (s_nFailRenders > 0) {
        --s_nFailRenders;
        RecordNoMemory(3);
        return FALSE;
    }
    BYTE* own = nullptr;
    if (!pBuffer) {
        own = AllocWhite(static_cast<size_t>(actualRect.right - actualRect.left) *
                             static_cast<size_t>(actualRect.bottom - actualRect.top) * 3 +
                         32);
        if (!own) {
            RecordNoMemory(3);
            return FALSE;
        }
        pBuffer = own;
    }
    CVxDoc* doc = GetDocument();
    // The scale is fixed at 1, as fnRenderPreview does the zooming on the finished pixels.
    tagOUTLINEMEM mem{pBuffer, actualRect, 1.0, fnGetDocOrigin()};
    const double t = doc->m_objs.fnGetCurTime();
    // Turns the current time into a frame index from 0: with 101 frames, time 0.5 gives frame 50.
    const int frame = static_cast<int>(std::lround((doc->m_nFrameCount - 1) * t));
    // The background goes first, because the objects are drawn over it.
    BOOL ok = doc->m_background.fnDrawCell(&mem, frame) ? TRUE : FALSE;
    if (ok)
        ok = doc->m_objs.fnGetRasterSP(&mem, nFlag) ? TRUE : FALSE;
    // Null when the caller gave a buffer, and free then does nothing.
    std::free(own);
    return ok;
}

BOOL CVxView::fnShowBuffer(CDC* pDC, const BYTE* pBuffer, const RECT& rect, BOOL bNotCurrent) {
    // The part of the tile on the canvas. A snapped tile can stick out, so the copy starts inside
    // the buffer, while the row step remains that of the full tile.
    CRect shown;
    if (!shown.IntersectRect(&rect, fnCanvasRect()))
        return TRUE;
    const BOOL flag = bNotCurrent || !zlIsDisplayMoreThan256() ? 1 : 0;
    const int bits = m_nDisplayMode == VXMODE_WIREFRAME ? 8 : 24;
    const CPoint off = fnOffset();
    HDISP32SHOW show = nullptr;
    if (!disp32ShowInitEx(&show, pDC->GetSafeHdc(), bits, &shown, 0, 1, flag, rect.left + off.x, rect.top + off.y))
        return FALSE;
    // Rows have no padding: 128 preview pixels take 384 bytes.
    const int rowBytes = (rect.right - rect.left) * (bits / 8);
    const BOOL ok = disp32ShowData(show, pBuffer, shown.left - rect.left, shown.top - rect.top, shown.Height(), rowBytes);
    // Needed after a failed show too, since the handle is open by now.
    disp32ShowEnd(show);
    return ok;
}

// Draws a black ring just outside the frame and a white one on its outermost pixels, so that the
// edge shows on light and dark content.
void CVxView::fnDrawFrameBorder(CDC* pDC, const RECT* pClip) {
    const CRect frame = fnGetFrameClientRect(m_nZoom);
    if (frame.Width() <= 1 || frame.Height() <= 1)
        return;
    const RECT clip = pClip ? *pClip : static_cast<RECT>(fnCanvasRect());
    CRect outer = frame;
    outer.InflateRect(1, 1);
    FrameClipped(pDC->GetSafeHdc(), outer, clip, RGB(0, 0, 0));
    FrameClipped(pDC->GetSafeHdc(), frame, clip, RGB(255, 255, 255));
}

// With no DC it draws directly on the window, which is how the menu switch shows the lines without
// a repaint.
void CVxView::fnDrawTitleSafe(CDC* pDC, const RECT* pClip) {
    const CRect safe = fnGetTitleSafeRect(m_nZoom);
    if (safe.Width() <= 1 || safe.Height() <= 1)
        return;
    CClientDC* own = pDC ? nullptr : new CClientDC(this);
    HDC dc = (pDC ? pDC : own)->GetSafeHdc();
    const RECT clip = pClip ? *pClip : static_cast<RECT>(fnCanvasRect());
    // Restoring the state also takes the pens out of the DC, which has to happen before they are
    // deleted.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    ::SetBkMode(dc, TRANSPARENT);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    CRect outer = safe;
    outer.InflateRect(1, 1);
    HPEN black = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0)), white = ::CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    ::SelectObject(dc, black);
    ::Rectangle(dc, outer.left, outer.top, outer.right, outer.bottom);
    ::SelectObject(dc, white);
    ::Rectangle(dc, safe.left, safe.top, safe.right, safe.bottom);
    ::RestoreDC(dc, saved);
    ::DeleteObject(black);
    ::DeleteObject(white);
    delete own;
}

void CVxView::fnDrawToolBuffer(BYTE* pBuffer, const RECT& rect) {
    fnCurTool()->fnDrawUnder(this, pBuffer, rect);
}

// Later calls lie on top: guides and grid lowest, then the tool's marks, then those of the rulers.
void CVxView::fnDrawOverlays(CDC* pDC, const RECT& rect) {
    fnDrawGuidesAndGrid(pDC, rect);
    fnCurTool()->fnDrawOver(this, pDC, rect);
    m_rulers.fnDrawViewMarks(this, pDC, rect);
}

void CVxView::fnShowToolMarks(CDC* pDC, BOOL) {
    fnCurTool()->fnShowHandles(this, pDC, nullptr);
}

void CVxView::fnHideToolMarks(CDC* pDC, BOOL) {
    fnCurTool()->fnHideHandles(this, pDC, nullptr);
}

// ---------------------------------------------------------------- outline map

BOOL CVxView::fnIsOutlineMapCurrent() {
    // More than a test: in any mode but wireframe the map is freed here.
    if (m_nDisplayMode != VXMODE_WIREFRAME) {
        fnDiscardOutlineMap();
        return FALSE;
    }
    // The map holds only the visible part at one zoom, so scrolling, resizing or zooming makes it
    // stale.
    return m_pOutlineMap && m_nOutlineMapZoom == m_nZoom && m_rcOutlineMap == fnClientToFrameRect(fnCanvasRect());
}

// Builds the map on demand. Null means that there is none, and fnFillBuffer then draws the
// outlines directly.
WORD* CVxView::fnGetOutlineMap() {
    if (fnIsOutlineMapCurrent())
        return m_pOutlineMap;
    if (m_nDisplayMode != VXMODE_WIREFRAME)
        return nullptr;
    // Has to come before the build, which allocates only for a null pointer and would otherwise
    // count into the old block with its old size.
    fnDiscardOutlineMap();
    m_rcOutlineMap = fnClientToFrameRect(fnCanvasRect());
    m_nOutlineMapZoom = m_nZoom;
    if (!fnBuildOutlineMap(&m_pOutlineMap, m_rcOutlineMap))
        m_pOutlineMap = nullptr;
    return m_pOutlineMap;
}

BOOL CVxView::fnBuildOutlineMap(WORD** ppMap, const RECT& frameRect) {
    WORD* map = *ppMap;
    const size_t bytes = static_cast<size_t>(frameRect.right - frameRect.left) *
                             static_cast<size_t>(frameRect.bottom - frameRect.top) * 2 +
                         32;
    bool own = false;
    if (!map) {
        // Zeroed, as the pixels are counters of two bytes each that start from nothing.
        map = static_cast<WORD*>(std::calloc(1, bytes));
        if (!map) {
            RecordNoMemory(4);
            return FALSE;
        }
        own = true;
    }
    tagOUTLINEMEM mem{reinterpret_cast<BYTE*>(map), frameRect, static_cast<double>(m_nZoom), fnGetDocOrigin()};
    if (!GetDocument()->m_objs.fnGetOutlineCount(&mem, 1)) {
        if (own)
            std::free(map);
        *ppMap = nullptr;
        return FALSE;
    }
    *ppMap = map;
    return TRUE;
}

void CVxView::fnDiscardOutlineMap() {
    std::free(m_pOutlineMap);
    m_pOutlineMap = nullptr;
}

namespace {
// Uses the zoom and rectangle the map was built with, so that changes hit the same pixels.
tagOUTLINEMEM MapTarget(CVxView* view) {
    return tagOUTLINEMEM{reinterpret_cast<BYTE*>(view->m_pOutlineMap), view->m_rcOutlineMap,
                         static_cast<double>(view->m_nOutlineMapZoom), view->fnGetDocOrigin()};
}
} // namespace

// Counts an outline in or out. Because the map holds counts, a pixel crossed by two objects goes
// from 2 to 1 when one is removed and is still drawn. Without a map there is nothing to keep,
// which counts as success.
BOOL CVxView::fnAddObjOutline(CvxObj* pObj, BOOL bAdd) {
    if (!pObj || !fnGetOutlineMap())
        return TRUE;
    tagOUTLINEMEM mem = MapTarget(this);
    return pObj->fnGetOutlineCount(&mem, bAdd ? 1 : 0) ? TRUE : FALSE;
}

BOOL CVxView::fnAddListOutline(CvxObjs* pObjs, BOOL bAdd) {
    if (!pObjs || !fnGetOutlineMap())
        return TRUE;
    tagOUTLINEMEM mem = MapTarget(this);
    return pObjs->fnGetOutlineCount(&mem, bAdd ? 1 : 0) ? TRUE : FALSE;
}

BOOL CVxView::fnAddPathRangeOutline(const CVxPathRangeHint* pRange, BOOL bAdd) {
    if (!pRange || !pRange->m_pPath || !fnGetOutlineMap())
        return TRUE;
    tagOUTLINEMEM mem = MapTarget(this);
    return pRange->m_pPath->fnGetOutlineCount2(&mem, pRange->m_nFirst, pRange->m_nStop, bAdd ? 1 : 0, 1) ? TRUE
                                                                                                        : FALSE;
}

// Patches the map instead of rebuilding it. Odd hints from 9 to 15 add and the even ones after
// them remove: one object, a list, the selected objects or a piece of a path. The hint decides how
// pHint is cast, so the sender must pair the two correctly.
void CVxView::fnUpdateOutlineMap(int nHint, CObject* pHint) {
    if (nHint == 17) {
        fnDiscardOutlineMap();
        return;
    }
    // Tested before any patch, because fnGetOutlineMap would replace a stale map with one that may
    // already include the change, and the patch would then count it twice.
    if (m_nDisplayMode != VXMODE_WIREFRAME || !m_pOutlineMap || !fnIsOutlineMapCurrent())
        return; // built afresh on the next draw
    BOOL ok = TRUE;
    switch (nHint) {
    case 9:
    case 10:
        ok = fnAddObjOutline(static_cast<CvxObj*>(pHint), nHint == 9);
        break;
    case 11:
    case 12:
        ok = fnAddListOutline(static_cast<CvxObjs*>(pHint), nHint == 11);
        break;
    case 13:
    case 14: {
        CvxObjs& objs = GetDocument()->m_objs;
        for (int i = objs.fnGetObjNo() - 1; ok && i >= 0; --i)
            if (objs.fnGetObj(i)->fnIsSelected())
                ok = fnAddObjOutline(objs.fnGetObj(i), nHint == 13);
        break;
    }
    case 15:
    case 16:
        ok = fnAddPathRangeOutline(static_cast<const CVxPathRangeHint*>(pHint), nHint == 15);
        break;
    default:
        break;
    }
    if (!ok) {
        // A patch that failed halfway leaves wrong counts, so the map is dropped. The next draw
        // builds it again, so no error is kept.
        c32ResetDLLErrInfo();
        fnDiscardOutlineMap();
    }
}
