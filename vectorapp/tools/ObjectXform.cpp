// The Object tool's transforms: the handle drag steps of the five modes,
// their application at release and their undo records.

#include <cmath>

#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/aemath/AeMath.h"
#include "platform/suite/aematrix/Matrix3.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vector/objects/CObjText.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/objects/CzPath.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/ObjectTool.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {

// The widest span, in handle coordinates, that the drag steps accept. The tests use "greater
// than", so a span of exactly 16383 still passes.
constexpr double kLimit = 16383.0;

// Compares each axis on its own with a tolerance of 1e-6. The drag steps use it on neighbouring
// corners to find a frame that has collapsed on one side.
bool Near(const CPointd& a, const CPointd& b) {
    return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6;
}

bool Tiny(double dx, double dy) {
    return std::fabs(dx) <= 1e-6 && std::fabs(dy) <= 1e-6;
}

// An empty rectangle counts as zero on both axes. fnTrackResize then zeroes both deltas and
// refuses the step.
CPointd Extent(const CRectd& r) {
    return r.IsRectEmpty() ? CPointd(0, 0) : CPointd(r.right - r.left, r.bottom - r.top);
}

// The selected text objects in list order.
std::vector<CObjText*> SelectedTexts(CVxView* view) {
    // The pointers are borrowed from the document's object list and are good only while those
    // objects stay in it. Type code 1 and the cast must both agree before an object is taken.
    std::vector<CObjText*> out;
    CvxObjs& objs = view->GetDocument()->m_objs;
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (objs.fnIsObjSelected(i) && objs.fnGetObj(i)->fnGetObjType() == 1)
            if (auto* t = dynamic_cast<CObjText*>(objs.fnGetObj(i)))
                out.push_back(t);
    return out;
}

// Unites the selection's paint rectangles for both values of the flag, so the area to redraw
// covers whichever reaches further.
CRectd PaintBoth(CvxObjs& objs) {
    CRectd r = objs.fnGetSelPaintRect(TRUE);
    r.UnionRect(objs.fnGetSelPaintRect(FALSE));
    return r;
}

// The union of the old and new paint rectangles redrawn here and in the
// other views.
void RedrawUnion(CVxView* view, const CRectd& before) {
    // The caller must measure the old rectangle before it changes the objects, because the new one
    // is read here from their present state.
    CVxDoc* doc = view->GetDocument();
    CRectd all = before;
    all.UnionRect(PaintBoth(doc->m_objs));
    view->fnInvalidate(view->fnDocToClientRect(all), FALSE, FALSE);
    // The hint object is really the address of a local CRectd. A view that handles hint 1 must
    // read it as such during the call and must not keep the pointer.
    doc->UpdateAllViews(view, 1, reinterpret_cast<CObject*>(&all));
}

} // namespace

// Walks round the corners and takes the cross product of the triangle at k, k+1 and k+2; all four
// must have the same sign. For (0,0), (10,0), (10,10), (0,10) the first two products are 100 and
// 100. With the third corner pulled in to (2,2) they become 20 and -60, so the shape is refused.
BOOL IsConvexQuad(const CPointd& p0, const CPointd& p1, const CPointd& p2, const CPointd& p3) {
    const CPointd p[4] = {p0, p1, p2, p3};
    double minX = p0.x, maxX = p0.x, minY = p0.y, maxY = p0.y;
    for (const CPointd& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    if (maxX - minX > kLimit || maxY - minY > kLimit)
        return FALSE;
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const CPointd& a = p[(k + 1) % 4];
        const CPointd& b = p[(k + 2) % 4];
        const double c = (b.y - p[k].y) * (a.x - p[k].x) - (a.y - p[k].y) * (b.x - p[k].x);
        // Zero means that three successive corners lie on one line or that two of them coincide.
        // That is refused like a fold.
        if (c == 0)
            return FALSE;
        // Just the agreement of the signs counts, not which sign it is, so a frame that runs round
        // the other way passes too.
        const int s = c > 0 ? 1 : -1;
        if (sign && s != sign)
            return FALSE;
        sign = s;
    }
    return TRUE;
}

// ---------------------------------------------------------------- drag steps

BOOL CObjectTool::fnTrackHandle(CView* pView, CDC* pDC, double dx, double dy, UINT nFlags) {
    // The deltas are added to the handles as they now stand, so the caller must pass the movement
    // since the last accepted step, not since the button went down. FALSE means that neither the
    // handles nor their marks have changed.
    switch (m_nMode) {
    case OBJMODE_RESIZE:
        return fnTrackResize(pView, pDC, dx, dy, m_bKeepAspect || (nFlags & MK_SHIFT));
    case OBJMODE_ROTATE:
        return fnTrackRotate(pView, pDC, dx, dy, (nFlags & MK_SHIFT) != 0);
    case OBJMODE_SLANT:
        // The axis is 1 for horizontal and 2 for vertical. With any other value, such as the
        // initial 0, the drag does nothing. Perspective follows the same rule.
        return m_nSlantAxis == 1 ? fnTrackSlantH(pView, pDC, dx)
               : m_nSlantAxis == 2 ? fnTrackSlantV(pView, pDC, dy)
                                   : FALSE;
    case OBJMODE_PERSPECTIVE:
        return m_nSlantAxis == 1 ? fnTrackPerspectiveH(pView, pDC, dx, dy)
               : m_nSlantAxis == 2 ? fnTrackPerspectiveV(pView, pDC, dx, dy)
                                   : FALSE;
    case OBJMODE_DISTORT:
        return fnTrackDistort(pView, pDC, dx, dy);
    default:
        return FALSE;
    }
}

BOOL CObjectTool::fnTrackResize(CView* pView, CDC* pDC, double dx, double dy, BOOL bKeepAspect) {
    auto* view = dynamic_cast<CVxView*>(pView);
    const int i = m_nHitHandle;
    if (!view || i < 0 || i > 7)
        return FALSE;
    // The selection's own extent decides which axes can be scaled, not the frame's. A horizontal
    // line has no height to stretch, so its dy is dropped and dx still works.
    const CPointd sel = Extent(view->GetDocument()->m_objs.fnGetSelRect());
    if (sel.y <= 1e-6)
        dy = 0;
    if (sel.x <= 1e-6)
        dx = 0;
    if (Tiny(dx, dy))
        return FALSE;
    CPointd* h = m_handles;
    // Keeping the aspect needs two real dimensions and a corner handle. The side handles 4 to 7
    // are refused here, while a flat selection falls through to the free resize.
    if (bKeepAspect && sel.x > 1e-6 && sel.y > 1e-6) {
        if (i > 3)
            return FALSE;
        const double w = std::fabs(h[0].x - h[2].x), ht = std::fabs(h[0].y - h[2].y);
        // The opposite corner stays put. The sign of the diagonal towards it tells whether both
        // deltas grow the frame with equal or with opposite signs, as they differ between corners
        // 0 and 2 and corners 1 and 3.
        const int o = (i + 2) % 4;
        const bool negate = (h[o].x - h[i].x) * (h[o].y - h[i].y) < 0;
        // The shorter side leads and the delta of the longer one is replaced. On a 200 by 100
        // frame, corner 2 dragged by (30, 10) gets dx = 10 * 200 / 100 = 20, which makes it 220 by
        // 110. Corner 1 with dy = 10 gets dx = -20 and makes it 180 by 90.
        if (w < ht) {
            if (dx + h[i].x - h[o].x == 0)
                return FALSE;
            dy = dx * ht / w * (negate ? -1 : 1);
        } else {
            if (dy + h[i].y - h[o].y == 0)
                return FALSE;
            dx = dy * w / ht * (negate ? -1 : 1);
        }
    }
    // Works on a copy, so that a refused step leaves the handles alone. The corners run round the
    // frame from top left: 0 and 1 are the top, 1 and 2 the right, 2 and 3 the bottom, 3 and 0 the
    // left side. A corner handle moves two sides, a side handle one.
    CPointd n[4] = {h[0], h[1], h[2], h[3]};
    auto top = [&](double d) { n[0].y += d, n[1].y += d; };
    auto right = [&](double d) { n[1].x += d, n[2].x += d; };
    auto bottom = [&](double d) { n[2].y += d, n[3].y += d; };
    auto left = [&](double d) { n[0].x += d, n[3].x += d; };
    switch (i) {
    case 0:
        top(dy), left(dx);
        break;
    case 1:
        top(dy), right(dx);
        break;
    case 2:
        right(dx), bottom(dy);
        break;
    case 3:
        left(dx), bottom(dy);
        break;
    case 4:
        top(dy);
        break;
    case 5:
        right(dx);
        break;
    case 6:
        bottom(dy);
        break;
    default:
        left(dx);
        break;
    }
    // A side may pass over the opposite one and mirror the frame, but may not land on it, as a
    // collapsed side could not be scaled back. An axis on which the selection is flat is exempt.
    if ((sel.x > 1e-6 && Near(n[0], n[1])) || (sel.y > 1e-6 && Near(n[0], n[3])))
        return FALSE;
    // A frame within the limit must stay within it. One that is already larger may shrink but not
    // grow on either axis: 20000 by 500 may become 19000 by 500, but not 19000 by 600.
    const double cw = std::fabs(h[1].x - h[0].x), ch = std::fabs(h[3].y - h[0].y);
    const double nw = std::fabs(n[1].x - n[0].x), nh = std::fabs(n[3].y - n[0].y);
    if (cw <= kLimit && ch <= kLimit) {
        if (nw > kLimit || nh > kLimit)
            return FALSE;
    } else if (nw > cw || nh > ch) {
        return FALSE;
    }
    // The marks are toggled, so the first call takes them off at the old handles and the second
    // puts them on at the new ones. The handles must change between the two calls and nowhere
    // else, or stray marks stay on screen.
    fnToggleMarks(view, pDC, FALSE, nullptr);
    for (int k = 0; k < 4; ++k)
        h[k] = n[k];
    // The side handles are derived again from the corners. The order matters, because 6 takes its
    // x from 4 and 7 its y from 5. A 200 by 100 frame at the origin gives (100,0), (200,50),
    // (100,100) and (0,50).
    h[4] = CPointd(h[0].x + (h[1].x - h[0].x) / 2, h[0].y);
    h[5] = CPointd(h[1].x, h[1].y + (h[2].y - h[1].y) / 2);
    h[6] = CPointd(h[4].x, h[3].y);
    h[7] = CPointd(h[0].x, h[5].y);
    m_nHandles = 8;
    fnToggleMarks(view, pDC, FALSE, nullptr);
    // The flag is up while the bar's fields are written. Its earlier value is put back, not FALSE,
    // so that an update already under way further out is not ended here.
    const BOOL guard = m_bUpdatingControls;
    m_bUpdatingControls = TRUE;
    const CPointd ruler = view->m_rulers.m_origin;
    // The position is shown relative to the ruler's origin. It is that of handle 0, which is no
    // longer the top left once the frame is mirrored; the sizes are absolute and stay positive.
    fnShowPosition(h[0].x - ruler.x, h[0].y - ruler.y);
    fnShowSize(std::fabs(h[0].x - h[1].x), std::fabs(h[0].y - h[2].y));
    m_bUpdatingControls = guard;
    return TRUE;
}

BOOL CObjectTool::fnTrackRotate(CView* pView, CDC* pDC, double dx, double dy, BOOL bSnap) {
    auto* view = dynamic_cast<CVxView*>(pView);
    const int i = m_nHitHandle;
    if (!view || i < 0 || i >= m_nHandles || Tiny(dx, dy))
        return FALSE;
    // The step's angle lies between the arms from the centre to the handle before and after the
    // movement. Their lengths may differ, as the angle alone is used.
    const CPointd a(m_handles[i].x - m_center.x, m_handles[i].y - m_center.y);
    const CPointd b(a.x + dx, a.y + dy);
    const double la = ZeroFilter(std::sqrt(ZeroFilter(a.x * a.x + a.y * a.y)));
    const double lb = ZeroFilter(std::sqrt(ZeroFilter(b.x * b.x + b.y * b.y)));
    double angle = 0;
    // With the handle or the pointer on the centre there is no direction to measure. The angle
    // stays 0 and the step is refused below.
    if (!IsZero(la * lb)) {
        const double c = ZeroFilter(a.x * b.x + a.y * b.y) / (la * lb);
        // Rounding can push the cosine slightly past 1 or -1, where acos gives no number, so both
        // ends are answered directly.
        angle = IsEqual(c, 1) ? 0 : IsEqual(c, -1) ? 3.14159265359 : std::acos(c);
    }
    // The factors are 12/pi and pi/12, so the angle is turned into units of 15 degrees, made whole
    // and turned back; 30 degrees is 2 units, or 0.5236. This step is what snaps, not the total
    // angle.
    if (bSnap)
        angle = VxRoundAway(angle * 3.8197186342052367) * 0.26179938779916667;
    if (std::fabs(angle) <= 1e-6)
        return FALSE;
    // acos gives no direction, so the cross product supplies the sign. Turning from (1,0) towards
    // (0,1) gives -1 here and therefore a negative angle.
    if (a.y * b.x - a.x * b.y < 0)
        angle = -angle;
    tagRTXFORM rt{{m_center.x, m_center.y}, angle};
    tagAEMATRIX3 m{};
    // The matrix covers this step alone, since it is applied to handles that earlier steps have
    // already turned. It is made before the totals grow, so a failure leaves them matching the
    // handles.
    if (!zpathGetRotateMat(&rt, &m))
        return FALSE;
    // Sums the steps in radians. fnApplyRotate and the undo record use this total, so unlike the
    // shown angle it is not wrapped.
    m_dDragAngle += angle;
    // The factor is 180/pi. The shown angle is kept between -360 and 360 with both ends left out:
    // 350 plus 20 shows as 10, and exactly 360 as 0.
    m_dShownAngle += angle * 0.3183098861837697 * 180;
    if (m_dShownAngle >= 360)
        m_dShownAngle -= 360;
    else if (m_dShownAngle <= -360)
        m_dShownAngle += 360;
    fnToggleMarks(view, pDC, FALSE, nullptr);
    zpathApplyMatrixPT(m_handles, m_nHandles, &m);
    fnToggleMarks(view, pDC, FALSE, nullptr);
    // Without a bar window the drag works all the same and merely shows no angle.
    if (m_hWnd) {
        const BOOL guard = m_bUpdatingControls;
        m_bUpdatingControls = TRUE;
        ::SetDlgItemInt(m_hWnd, 629, static_cast<UINT>(VxRoundAway(m_dShownAngle)), TRUE);
        m_bUpdatingControls = guard;
    }
    return TRUE;
}

// The frame's four corner handles go to n, their marks moved with them.
BOOL CObjectTool::fnMoveFrameHandles(CView* pView, CDC* pDC, const CPointd* n) {
    // Takes four points that the caller has already checked. Handles after the fourth are left as
    // they are.
    fnToggleMarks(pView, pDC, FALSE, nullptr);
    for (int k = 0; k < 4; ++k)
        m_handles[k] = n[k];
    fnToggleMarks(pView, pDC, FALSE, nullptr);
    return TRUE;
}

// Shifts the whole edge that holds the dragged corner, so the frame stays a parallelogram. On a
// 100 by 50 frame, handle 0 with dx = 20 puts the top corners at x = 20 and 120 while the bottom
// stays at 0 and 100.
BOOL CObjectTool::fnTrackSlantH(CView* pView, CDC* pDC, double dx) {
    CPointd* h = m_handles;
    if (dx == 0 || Near(h[0], h[3]) || Near(h[0], h[1]) || std::fabs(h[0].x - h[2].x) > kLimit ||
        std::fabs(h[1].x - h[3].x) > kLimit || std::fabs(h[0].y - h[3].y) > kLimit)
        return FALSE;
    CPointd n[4] = {h[0], h[1], h[2], h[3]};
    if (m_nHitHandle == 0 || m_nHitHandle == 1)
        n[0].x += dx, n[1].x += dx;
    else
        n[2].x += dx, n[3].x += dx;
    // Along the slant the parallelogram is widest across one of its diagonals, so both are
    // measured. In the example above they span 80 and 120.
    if (std::fabs(n[0].x - n[2].x) > kLimit || std::fabs(n[1].x - n[3].x) > kLimit)
        return FALSE;
    return fnMoveFrameHandles(pView, pDC, n);
}

// The same on the vertical axis: corners 1 and 2 carry the right edge, the others the left one,
// and the diagonals are measured in y.
BOOL CObjectTool::fnTrackSlantV(CView* pView, CDC* pDC, double dy) {
    CPointd* h = m_handles;
    if (dy == 0 || Near(h[0], h[3]) || Near(h[0], h[1]) || std::fabs(h[0].y - h[2].y) > kLimit ||
        std::fabs(h[1].y - h[3].y) > kLimit || std::fabs(h[0].x - h[1].x) > kLimit)
        return FALSE;
    CPointd n[4] = {h[0], h[1], h[2], h[3]};
    if (m_nHitHandle == 1 || m_nHitHandle == 2)
        n[1].y += dy, n[2].y += dy;
    else
        n[0].y += dy, n[3].y += dy;
    if (std::fabs(n[0].y - n[2].y) > kLimit || std::fabs(n[1].y - n[3].y) > kLimit)
        return FALSE;
    return fnMoveFrameHandles(pView, pDC, n);
}

// The dragged corner moves freely while its neighbour on the same horizontal edge mirrors it in x
// and follows it in y, so a symmetric frame stays symmetric. Handles other than the four corners
// are refused.
BOOL CObjectTool::fnTrackPerspectiveH(CView* pView, CDC* pDC, double dx, double dy) {
    CPointd* h = m_handles;
    if (Tiny(dx, dy) || Near(h[0], h[3]) || Near(h[0], h[1]) || std::fabs(h[0].x - h[1].x) > kLimit ||
        std::fabs(h[2].x - h[3].x) > kLimit)
        return FALSE;
    // Inward movement stops 0.01 short of the middle, so the two corners cannot meet or cross.
    // With a top edge from 0 to 100 a dx of 70 becomes 49.99, and the corners end at 49.99 and
    // 50.01. The halves come from the present handles, so they are measured afresh at each step.
    const double m = (h[3].y - h[0].y) / 2 - 0.01;
    const double top = (h[1].x - h[0].x) / 2 - 0.01, bottom = (h[2].x - h[3].x) / 2 - 0.01;
    CPointd n[4] = {h[0], h[1], h[2], h[3]};
    switch (m_nHitHandle) {
    case 0:
        dx = std::min(dx, top), dy = std::min(dy, m);
        n[0] = n[0] + CPointd(dx, dy), n[1] = n[1] + CPointd(-dx, dy);
        break;
    case 1:
        dx = std::max(dx, -top), dy = std::min(dy, m);
        n[0] = n[0] + CPointd(-dx, dy), n[1] = n[1] + CPointd(dx, dy);
        break;
    case 2:
        dx = std::max(dx, -bottom), dy = std::max(dy, -m);
        n[2] = n[2] + CPointd(dx, dy), n[3] = n[3] + CPointd(-dx, dy);
        break;
    case 3:
        dx = std::min(dx, bottom), dy = std::max(dy, -m);
        n[2] = n[2] + CPointd(-dx, dy), n[3] = n[3] + CPointd(dx, dy);
        break;
    default:
        return FALSE;
    }
    if (std::fabs(n[0].x - n[1].x) > kLimit || std::fabs(n[2].x - n[3].x) > kLimit)
        return FALSE;
    return fnMoveFrameHandles(pView, pDC, n);
}

// The same with the axes exchanged: the neighbour lies on the same vertical edge (0 with 3, 1 with
// 2), follows in x and mirrors in y. The limits are half the top width for dx and half the edge's
// own height for dy.
BOOL CObjectTool::fnTrackPerspectiveV(CView* pView, CDC* pDC, double dx, double dy) {
    CPointd* h = m_handles;
    if (Tiny(dx, dy) || Near(h[0], h[3]) || Near(h[0], h[1]) || std::fabs(h[0].y - h[3].y) > kLimit ||
        std::fabs(h[1].y - h[2].y) > kLimit)
        return FALSE;
    const double m = (h[1].x - h[0].x) / 2 - 0.01;
    const double left = (h[3].y - h[0].y) / 2 - 0.01, right = (h[2].y - h[1].y) / 2 - 0.01;
    CPointd n[4] = {h[0], h[1], h[2], h[3]};
    switch (m_nHitHandle) {
    case 0:
        dx = std::min(dx, m), dy = std::min(dy, left);
        n[0] = n[0] + CPointd(dx, dy), n[3] = n[3] + CPointd(dx, -dy);
        break;
    case 1:
        dx = std::max(dx, -m), dy = std::min(dy, right);
        n[1] = n[1] + CPointd(dx, dy), n[2] = n[2] + CPointd(dx, -dy);
        break;
    case 2:
        dx = std::max(dx, -m), dy = std::max(dy, -right);
        n[2] = n[2] + CPointd(dx, dy), n[1] = n[1] + CPointd(dx, -dy);
        break;
    case 3:
        dx = std::min(dx, m), dy = std::max(dy, -left);
        n[3] = n[3] + CPointd(dx, dy), n[0] = n[0] + CPointd(dx, -dy);
        break;
    default:
        return FALSE;
    }
    if (std::fabs(n[0].y - n[3].y) > kLimit || std::fabs(n[1].y - n[2].y) > kLimit)
        return FALSE;
    return fnMoveFrameHandles(pView, pDC, n);
}

BOOL CObjectTool::fnTrackDistort(CView* pView, CDC* pDC, double dx, double dy) {
    CPointd* h = m_handles;
    const int i = m_nHitHandle;
    if (i < 0 || i > 3 || Tiny(dx, dy) || Near(h[0], h[3]) || Near(h[0], h[1]))
        return FALSE;
    CPointd n[4] = {h[0], h[1], h[2], h[3]};
    // One corner moves and the other three stay. A position that would fold or overstretch the
    // frame is refused, so the corner waits at its last good place until the pointer comes back to
    // a usable one.
    n[i] = n[i] + CPointd(dx, dy);
    if (!IsConvexQuad(n[0], n[1], n[2], n[3]))
        return FALSE;
    fnToggleMarks(pView, pDC, FALSE, nullptr);
    h[i] = n[i];
    fnToggleMarks(pView, pDC, FALSE, nullptr);
    return TRUE;
}

// ---------------------------------------------------------------- records

CResizeUndo* CObjectTool::fnNewResizeUndo() {
    // On failure the error is stored before null is returned, so the caller can show it with
    // ShowLastError. A record that is returned belongs to the caller until the undo history takes
    // it.
    auto* rec = VxNewUndo<CResizeUndo>(20226u);
    if (!rec) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 6, 0);
        return nullptr;
    }
    // Corners 0 and 2 are enough to describe the two rectangles. The second entry is the same
    // resize backwards, from the dragged frame to the starting one.
    rec->m_xform[0] = tagRSXFORM{{m_start[0].x, m_start[0].y, m_start[2].x, m_start[2].y},
                                 {m_handles[0].x, m_handles[0].y, m_handles[2].x, m_handles[2].y}};
    rec->m_xform[1] = tagRSXFORM{rec->m_xform[0].rcDst, rec->m_xform[0].rcSrc};
    return rec;
}

CRotateUndo* CObjectTool::fnNewRotateUndo() {
    auto* rec = VxNewUndo<CRotateUndo>(20227u);
    if (!rec) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 7, 0);
        return nullptr;
    }
    // Must be made while m_dDragAngle still holds the sum of the whole drag.
    rec->m_xform = tagRTXFORM{{m_center.x, m_center.y}, m_dDragAngle};
    return rec;
}

CSkewUndo* CObjectTool::fnNewSkewUndo() {
    auto* rec = VxNewUndo<CSkewUndo>(20228u);
    if (!rec) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 8, 0);
        return nullptr;
    }
    // The handles run round the frame, but the skew corners go row by row: top left, top right,
    // bottom left, bottom right. Handles 2 and 3 therefore change places. fnApplySkew uses the
    // same order, and the two must agree for undo to match the change.
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
        rec->m_xform[0].dptOld[k] = m_start[order[k]];
        rec->m_xform[0].dptNew[k] = m_handles[order[k]];
    }
    // The way back is the way forward with the old and new corners exchanged.
    for (int k = 0; k < 4; ++k) {
        rec->m_xform[1].dptOld[k] = rec->m_xform[0].dptNew[k];
        rec->m_xform[1].dptNew[k] = rec->m_xform[0].dptOld[k];
    }
    return rec;
}

CPathEditUndo* CObjectTool::fnNewPathEditUndo(UINT nNameId) {
    auto* rec = VxNewUndo<CPathEditUndo>(nNameId);
    if (!rec) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_OBJECTTOOL, 9, 0);
        return nullptr;
    }
    // Reads the bounds of m_source, so the source paths must be captured before this call, as
    // fnApplyTransform does.
    rec->m_distortion = fnDistortParams();
    // The matrix and callback are set again on replay.
    rec->m_distortion.pMatrix = nullptr;
    rec->m_distortion.pfnSetFreeNodeNo = nullptr;
    // Notes whether an earlier distortion of this sequence has already left its command with the
    // texts.
    rec->m_bKeepDistortion = m_bTextCmd;
    return rec;
}

tagDSXFORM CObjectTool::fnDistortParams() const {
    tagDSXFORM ds{};
    // The bounds are those of the undistorted copy, not of the objects as they look now. Repeated
    // drags therefore each map the original to the current handles and errors do not pile up.
    ds.rcBound = m_source.fnGetBoundingRect();
    ds.dptCorner[0] = m_handles[0];
    ds.dptCorner[1] = m_handles[1];
    // Corners 2 and 3 change places, from the order round the frame to the order by rows.
    ds.dptCorner[2] = m_handles[3];
    ds.dptCorner[3] = m_handles[2];
    ds.nReserved = 2;
    ds.pMatrix = nullptr;
    ds.pfnSetFreeNodeNo = fncbSetFreeNodeNo;
    return ds;
}

// Starts a distortion sequence: m_working refers to the selected objects' own paths and m_source
// holds a copy of them as they were. Later calls keep both, until m_bSourceCaptured is cleared.
void CObjectTool::fnCaptureSourcePaths(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || m_nHandles <= 0) {
        m_bSourceCaptured = FALSE;
        return;
    }
    if (m_bSourceCaptured)
        return;
    // The two lists are emptied differently because m_working just refers to paths that the
    // objects own, while the copies in m_source are its own and are deleted.
    m_working.fnRemoveAll();
    m_source.fnDeleteAll();
    CvxObjs& objs = view->GetDocument()->m_objs;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        if (!objs.fnIsObjSelected(i))
            continue;
        CzPaths* own = objs.fnGetObj(i)->fnGetGraphics();
        for (int p = 0; p < own->fnGetPathNo(); ++p)
            m_working.Add(own->fnGetPath(p));
    }
    m_source.fnCopyPaths(&m_working);
    m_bSourceCaptured = TRUE;
    // No text object holds a command of the new sequence yet, so the first one is added without
    // removing any.
    m_bTextCmd = FALSE;
}

// ---------------------------------------------------------------- application

namespace {

// Measures the selection, runs the change, redraws the old and new areas and then gives each
// selected text the matrix under the command code nKind. The result is that of op alone. nPoint
// marks the caller in the error message.
template <class Op> BOOL ApplyTo(CVxView* view, int nKind, int nPoint, const tagAEMATRIX3& m, Op&& op) {
    CvxObjs& objs = view->GetDocument()->m_objs;
    const CRectd before = PaintBoth(objs);
    const BOOL ok = op();
    RedrawUnion(view, before);
    for (CObjText* t : SelectedTexts(view)) {
        CMatrix3 mx(m);
        if (!t->fnAddToCmdList(nKind, &mx, 72, 0)) {
            // One message is enough, so the remaining texts are not tried after a failure.
            ShowErrorById(view->m_hWnd, IDS_CMDLIST_APPEND, VXERR_OBJECTTOOL, 0, nPoint);
            break;
        }
    }
    return ok;
}

} // namespace

BOOL CObjectTool::fnApplyResize(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return FALSE;
    const tagRSXFORM rs{{m_start[0].x, m_start[0].y, m_start[2].x, m_start[2].y},
                        {m_handles[0].x, m_handles[0].y, m_handles[2].x, m_handles[2].y}};
    tagAEMATRIX3 m{};
    // The matrix comes first, so if none can be made the selection has not been touched.
    if (!zpathGetResizeMat(&rs, &m))
        return FALSE;
    return ApplyTo(view, 3, 1, m, [&] { return view->fnResizeSel(&rs); });
}

BOOL CObjectTool::fnApplyRotate(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return FALSE;
    const tagRTXFORM rt{{m_center.x, m_center.y}, m_dDragAngle};
    tagAEMATRIX3 m{};
    if (!zpathGetRotateMat(&rt, &m))
        return FALSE;
    return ApplyTo(view, 4, 2, m, [&] { return view->fnRotateSel(&rt); });
}

BOOL CObjectTool::fnApplySkew(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return FALSE;
    // Built from m_start and m_handles exactly as in fnNewSkewUndo; both must run before either
    // set of points changes.
    tagSKXFORM sk{};
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
        sk.dptOld[k] = m_start[order[k]];
        sk.dptNew[k] = m_handles[order[k]];
    }
    tagAEMATRIX3 m{};
    if (!zpathGetSkewMat(&sk, &m))
        return FALSE;
    return ApplyTo(view, 5, 3, m, [&] { return view->fnSkewSel(&sk); });
}

BOOL CObjectTool::fnApplyDistort(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return FALSE;
    // Does nothing when the sequence is already captured, so this drag again starts from the
    // original paths.
    fnCaptureSourcePaths(view);
    if (!m_bSourceCaptured)
        return FALSE;
    CVxDoc* doc = view->GetDocument();
    CvxObjs& objs = doc->m_objs;
    const CRectd before = PaintBoth(objs);
    // The matrix lives on the stack, so ds can be used only inside this call. The stored copy
    // below has its pointer cleared for that reason.
    CMatrix3 identity;
    tagDSXFORM ds = fnDistortParams();
    ds.pMatrix = reinterpret_cast<tagAEMATRIX3*>(&identity);
    // Hints 14 and 13 bracket the change of the paths. The second is sent even when the transform
    // fails, so that the pair is complete.
    doc->UpdateAllViews(nullptr, 14, nullptr);
    // Reads the untouched copy and writes into the objects' own paths through m_working.
    const BOOL ok = m_working.fnDistortTransform(&ds, &m_source);
    doc->UpdateAllViews(nullptr, 13, nullptr);
    // The paths were written without going through their objects, so each object's raster is
    // cleared before the redraw.
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (objs.fnIsObjSelected(i))
            objs.fnGetObj(i)->fnGetGraphics()->fnClearRaster();
    RedrawUnion(view, before);
    doc->SetModifiedFlag(TRUE);
    // A text object keeps one distort command of the sequence, the latest.
    tagDSXFORM stored = ds;
    stored.pMatrix = nullptr;
    stored.pfnSetFreeNodeNo = nullptr;
    BOOL all = TRUE;
    for (CObjText* t : SelectedTexts(view)) {
        if (m_bTextCmd)
            t->fnDeleteCmdList(2, 0);
        if (!t->fnAddToCmdList(2, &stored, 0)) {
            ShowErrorById(view->m_hWnd, IDS_CMDLIST_APPEND, VXERR_OBJECTTOOL, 0, 4);
            all = FALSE;
            break;
        }
    }
    // Becomes TRUE when each selected text has taken the command, and also when no text is
    // selected. After a failure it is FALSE, so the next drag adds commands without deleting any
    // first.
    m_bTextCmd = all;
    return ok;
}

void CObjectTool::fnApplyTransform(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    CWaitCursor wait;
    CVxDoc* doc = view->GetDocument();
    CVxUndoMgr* mgr = doc->fnGetUndoMgr();
    // Takes the change back through the record and returns the frame to where the drag began. The
    // first toggle must come before the handles are overwritten, because it removes the marks at
    // the dragged position.
    auto restoreFrame = [&](CSelListUndo* rec) {
        m_bUpdatingControls = TRUE;
        if (!rec->fnUndoProc(UNDO_ACTION_UNDO, doc, view))
            ShowLastError(view->m_hWnd);
        fnToggleMarks(view, nullptr, FALSE, nullptr);
        CopyHandlePoints(m_start, m_handles, 4, FALSE);
        if (m_nMode == OBJMODE_RESIZE)
            CopyHandlePoints(m_start, m_handles, 4, TRUE);
        fnToggleMarks(view, nullptr, FALSE, nullptr);
        m_bUpdatingControls = FALSE;
    };
    if (m_nMode == OBJMODE_RESIZE || m_nMode == OBJMODE_ROTATE || m_nMode == OBJMODE_SLANT) {
        CSelListUndo* rec = m_nMode == OBJMODE_RESIZE   ? static_cast<CSelListUndo*>(fnNewResizeUndo())
                            : m_nMode == OBJMODE_ROTATE ? static_cast<CSelListUndo*>(fnNewRotateUndo())
                                                        : static_cast<CSelListUndo*>(fnNewSkewUndo());
        if (!rec) {
            ShowLastError(view->m_hWnd);
            return;
        }
        // Holds the record until the history accepts it. When undo is off, the answer is No or the
        // history refuses, it is freed on the way out.
        std::unique_ptr<CSelListUndo> own(rec);
        // The exact state before the change, which undo and a refusal give back.
        if (!rec->fnCaptureBefore(view)) {
            ShowLastError(view->m_hWnd);
            return;
        }
        if (m_nMode == OBJMODE_RESIZE)
            fnApplyResize(view);
        else if (m_nMode == OBJMODE_ROTATE)
            fnApplyRotate(view);
        else
            fnApplySkew(view);
        // The question is asked only when the selection lies outside. No takes the change back
        // before the record has reached the history and before the document is marked as modified.
        if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
            if (m_nMode == OBJMODE_RESIZE) {
                if (!rec->fnUndoProc(UNDO_ACTION_UNDO, doc, view))
                    ShowLastError(view->m_hWnd);
            } else {
                restoreFrame(rec);
            }
            return;
        }
        if (IsUndoEnabled() && mgr->fnAddUndo(rec, view))
            own.release();
        doc->SetModifiedFlag(TRUE);
        return;
    }
    // Perspective and Distort change the objects' own paths.
    fnCaptureSourcePaths(view);
    // The source has to be captured by now, because the record copies its bounds.
    CPathEditUndo* rec = fnNewPathEditUndo(m_nMode == OBJMODE_PERSPECTIVE ? 20229u : 20230u);
    if (!rec) {
        ShowLastError(view->m_hWnd);
        return;
    }
    std::unique_ptr<CPathEditUndo> own(rec);
    // Unlike the three modes above, the record goes in before the change. With undo off it is told
    // to record directly, so that a No below can still restore the paths. If neither works, the
    // paths are left untouched.
    const BOOL undo = IsUndoEnabled();
    if (undo) {
        if (!mgr->fnAddUndo(rec, view))
            return;
        own.release();
    } else if (!rec->fnUndoProc(UNDO_ACTION_RECORD, doc, view)) {
        ShowLastError(view->m_hWnd);
        return;
    }
    fnApplyDistort(view);
    if (doc->fnIsSelOutside() && AskObjectsOutside() == IDNO) {
        // Takes the record back out of the history, so that it is owned here again, can undo the
        // change and is then discarded and freed.
        if (undo)
            own.reset(static_cast<CPathEditUndo*>(mgr->fnGetLatestUndo(TRUE)));
        if (own) {
            restoreFrame(own.get());
            own->fnUndoProc(UNDO_ACTION_DISCARD, doc, view);
        }
        // The source was the paths before; the sequence starts again.
        m_bSourceCaptured = FALSE;
        m_working.fnRemoveAll();
        m_source.fnDeleteAll();
        return;
    }
    // With undo off the record served just the question above and is told to discard before it is
    // freed.
    if (!undo && own)
        own->fnUndoProc(UNDO_ACTION_DISCARD, doc, view);
    doc->SetModifiedFlag(TRUE);
}
