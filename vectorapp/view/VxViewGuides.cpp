// The drawing view's guides and grid: drawing them over redrawn tiles and
// snapping moves to them.

#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/view/VxView.h"

namespace {
// Draws guide lines and grid points into a client rectangle, and adjusts a move so that the moved
// box meets a nearby grid line or guide. For drawing, document positions are scaled by the zoom
// and reduced by the view's offset to give client pixels. For snapping, the grid proposes a
// correction for each axis and a closer guide then replaces it. The guides and the grid belong to
// the document, while the view holds the switches that show them or snap to them.
int RoundAway(double v) {
    return v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
}

// The signed distance from v to the nearest line at origin + k spacing.
double GridDistance(double v, double origin, double spacing) {
    // For v 47, origin 0 and spacing 10 the line below is 40, giving -7; that is over half a
    // spacing, so the result is +3, towards 50. Exactly halfway, at 45, the lower line wins with
    // -5. The spacing must be above 0.
    const double lower = origin + std::floor((v - origin) / spacing) * spacing;
    double d = lower - v;
    if (-d > spacing / 2)
        d += spacing;
    return d;
}

// Turns the zoom code into a factor: 3 enlarges three times, -4 gives 0.25, and -1, 0 and 1 all
// mean actual size.
double Scale(int z) {
    return z >= 2 ? z : z <= -2 ? 1.0 / -z : 1.0;
}

void PutPixel(HDC dc, int x, int y, COLORREF cr, BOOL bXor) {
    if (bXor) {
        // Drawing the same pixel twice with XOR brings the old colour back, so a line can be
        // erased without a repaint.
        const COLORREF old = ::GetPixel(dc, x, y);
        ::SetPixel(dc, x, y, (old ^ cr) & 0xFFFFFF);
    } else {
        ::SetPixel(dc, x, y, cr);
    }
}
} // namespace

BOOL CVxView::fnAddGuideAt(CPoint pt, int nFlags) {
    CVxDoc* doc = GetDocument();
    const CPointd at = fnClientToDoc(pt);
    if (!doc->m_guides.fnAddGuide(nFlags & 2, nFlags & 1, at.x, at.y))
        return FALSE;
    // A new guide switches the display on in this view, so that it does not stay invisible.
    m_bShowGuides = TRUE;
    doc->UpdateAllViews(nullptr, 7, nullptr);
    return TRUE;
}

void CVxView::fnDrawGuidesAndGrid(CDC* pDC, const RECT& rect) {
    if (m_bShowGuides)
        fnDrawGuides(pDC, rect);
    // The grid comes second, so its points cover a guide where they meet.
    if (m_bShowGrid)
        fnDrawGrid(pDC, rect);
}

void CVxView::fnDrawGuideLine(int x, int y, int nKind, CDC* pDC, COLORREF cr, BOOL bXor, const RECT* pClip) {
    CRect client;
    GetClientRect(&client);
    CRect clip = client;
    if (pClip)
        clip.IntersectRect(client, pClip);
    HDC dc = pDC->GetSafeHdc();
    // Bit 2 of nKind is the horizontal line at y, bit 1 the vertical one at x. Dots fall on even
    // distances from the client edge whatever the clip: with the edge at 0, a clip starting at 5
    // begins at 6. Tiles drawn separately therefore join without a break in the pattern.
    if ((nKind & 2) && y >= clip.top && y < clip.bottom)
        for (int px = client.left + ((clip.left - client.left + 1) & ~1); px < clip.right; px += 2)
            PutPixel(dc, px, y, cr, bXor);
    if ((nKind & 1) && x >= clip.left && x < clip.right)
        for (int py = client.top + ((clip.top - client.top + 1) & ~1); py < clip.bottom; py += 2)
            PutPixel(dc, x, py, cr, bXor);
}

// Passes no clip, so each line runs across the whole client area.
void CVxView::fnDrawGuideLines(int x, int y, int nKind, CDC* pDC, COLORREF cr, BOOL bXor) {
    if (nKind & 2)
        fnDrawGuideLine(x, y, 2, pDC, cr, bXor);
    if (nKind & 1)
        fnDrawGuideLine(x, y, 1, pDC, cr, bXor);
}

void CVxView::fnDrawGuides(CDC* pDC, const RECT& rect) {
    const CGuideList& guides = GetDocument()->m_guides;
    const CPoint off = fnOffset();
    for (int i = 0; i < guides.fnGetHorzCount(); ++i)
        fnDrawGuideLine(0, fnDocToFrameY(guides.fnGetHorz(i).dPos, m_nZoom) - off.y, 2, pDC, guides.m_crColor, FALSE,
                        &rect);
    for (int i = 0; i < guides.fnGetVertCount(); ++i)
        fnDrawGuideLine(fnDocToFrameX(guides.fnGetVert(i).dPos, m_nZoom) - off.x, 0, 1, pDC, guides.m_crColor, FALSE,
                        &rect);
}

void CVxView::fnDrawGrid(CDC* pDC, const RECT& rect) {
    const CGridInfo& grid = GetDocument()->m_grid;
    const double s = Scale(m_nZoom);
    // A spacing that would put more than one point on a pixel (or none at
    // all, from a damaged file) draws nothing.
    if (!(grid.m_dSpacingX * s >= 1) || !(grid.m_dSpacingY * s >= 1) || !std::isfinite(grid.m_dSpacingX) ||
        !std::isfinite(grid.m_dSpacingY))
        return;
    const CRectd area = fnClientToDocRect(rect);
    const CPointd org = m_rulers.m_origin;
    // The last grid line at or before the left edge: for origin 0, spacing 10 and edge 37 it is
    // 30. Points that land outside the rectangle are dropped before drawing.
    const double x0 = org.x + std::floor((area.left - org.x) / grid.m_dSpacingX) * grid.m_dSpacingX;
    const double y0 = org.y + std::floor((area.top - org.y) / grid.m_dSpacingY) * grid.m_dSpacingY;
    HDC dc = pDC->GetSafeHdc();
    const CPoint off = fnOffset();
    for (int row = 0;; ++row) {
        // Multiplying from the start, instead of adding the spacing each time, keeps rounding
        // errors from building up.
        const double y = y0 + row * grid.m_dSpacingY;
        if (y > area.bottom)
            break;
        // Document 0 lies at the middle of the frame, hence the added half height.
        const int cy = RoundAway((y + (GetDocument()->m_nFrameHeight >> 1)) * s) - off.y;
        for (int col = 0;; ++col) {
            const double x = x0 + col * grid.m_dSpacingX;
            if (x > area.right)
                break;
            const int cx = RoundAway((x + (GetDocument()->m_nFrameWidth >> 1)) * s) - off.x;
            if (cx >= rect.left && cx < rect.right && cy >= rect.top && cy < rect.bottom)
                ::SetPixel(dc, cx, cy, grid.m_crColor);
        }
    }
}

CPointd CVxView::fnSnapMoveOffset(const CRectd& rect, const CPointd& offset) {
    // A move of practically nothing is returned as it is, so snapping can't push an object that
    // was not moved.
    if ((std::fabs(offset.x) <= 1e-6 && std::fabs(offset.y) <= 1e-6) || (!m_bSnapToGrid && !m_bSnapToGuides))
        return offset;
    CVxDoc* doc = GetDocument();
    const CRectd moved(rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y);
    double c[2] = {0, 0};
    if (m_bSnapToGrid) {
        const CGridInfo& g = doc->m_grid;
        const CPointd org = m_rulers.m_origin;
        const double sp[2] = {g.m_dSpacingX, g.m_dSpacingY};
        const double lead[2] = {moved.left, moved.top}, trail[2] = {moved.right, moved.bottom};
        const double o[2] = {org.x, org.y};
        for (int k = 0; k < 2; ++k) {
            if (!(sp[k] > 0) || !std::isfinite(sp[k]))
                continue;
            // Both edges of the moved box are measured and the nearer one decides. With spacing
            // 10, edges at 47 and 98 give +3 and +2, so the correction is +2, if within the grid's
            // snap distance.
            const double a = GridDistance(lead[k], o[k], sp[k]), b = GridDistance(trail[k], o[k], sp[k]);
            c[k] = std::fabs(b) < std::fabs(a) ? b : a;
            if (std::fabs(c[k]) > g.m_dSnap)
                c[k] = 0;
        }
    }
    if (m_bSnapToGuides) {
        const CGuideList& guides = doc->m_guides;
        const double snap = guides.m_dSnap;
        for (double& v : c)
            if (v == 0)
                v = snap + 1;
        // Two opposite corners are enough to test all four edges of the box.
        for (const CPointd& corner : {CPointd(moved.left, moved.top), CPointd(moved.right, moved.bottom)}) {
            double d[2] = {0, 0};
            const auto [vi, hi] = guides.fnGetNearestGuides(corner, d);
            if (vi >= 0 && std::fabs(d[0]) < std::fabs(c[0]))
                c[0] = d[0];
            if (hi >= 0 && std::fabs(d[1]) < std::fabs(c[1]))
                c[1] = d[1];
        }
        for (double& v : c)
            if (std::fabs(v) > snap)
                v = 0;
    }
    return CPointd(offset.x + c[0], offset.y + c[1]);
}
