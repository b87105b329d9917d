/*
 * Puts GDI device context calls behind CDC methods and ties each wrapper to its handle through a
 * map held in the thread state. Attach registers a handle and points both handle fields at it;
 * Detach undoes that and returns the handle, and the destructors and DeleteDC rely on it to give a
 * context up once. Drawing and changes go to m_hDC, while attribute, mapping and text queries
 * mostly read m_hAttribDC. Selecting an object returns the replaced one, to be selected back
 * later. Solid rectangles, two-colour frames and XOR drag frames are built on top of these calls.
 */
#include "platform/mfc/CDC.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWnd.h"

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace kn::mfc {

// Built on first use and kept in the ThreadState that Thread() returns, so later calls get the
// same map. The three functions tell the generic map how to make an empty CDC, fill in its handle
// and empty it again.
HandleMap& DcMap() {
    ThreadState& t = Thread();
    if (!t.dcs)
        t.dcs = std::make_unique<HandleMap>([](void*) -> CObject* { return new CDC; },
                                            [](CObject* p, void* h) {
                                                auto* dc = static_cast<CDC*>(p);
                                                // Both fields are set directly, without Attach, so
                                                // queries and output of such a wrapper use the same
                                                // handle.
                                                dc->m_hDC = dc->m_hAttribDC = static_cast<HDC>(h);
                                            },
                                            [](CObject* p) {
                                                auto* dc = static_cast<CDC*>(p);
                                                // With m_hDC cleared, a later ~CDC finds nothing to
                                                // delete, so a wrapper that merely referred to a
                                                // context does not destroy it.
                                                dc->m_hDC = dc->m_hAttribDC = nullptr;
                                            });
    return *t.dcs;
}

} // namespace kn::mfc

CDC::~CDC() {
    // Deletes a handle that is still attached. The destructors of CPaintDC, CClientDC and
    // CWindowDC run before this one and detach, so their contexts are ended or released instead of
    // deleted.
    if (m_hDC)
        ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hDC) {
    // The cast down from CObject holds because the map's factory makes CDC objects and Attach
    // registers only CDC objects.
    return static_cast<CDC*>(kn::mfc::DcMap().FromHandle(hDC));
}

// A pointer that FromHandle returned for a handle with no attached CDC must not be kept across
// this call.
void CDC::DeleteTempMap() {
    kn::mfc::DcMap().DeleteTemporary();
}

BOOL CDC::Attach(HDC hDC) {
    // If the map refuses the handle, the method leaves before m_hAttribDC is changed.
    if (!kn::mfc::AttachHandle(kn::mfc::DcMap(), this, m_hDC, hDC))
        return FALSE;
    SetAttribDC(hDC);
    return TRUE;
}

// Afterwards both fields are null and this object deletes nothing; the returned handle is the
// caller's to delete, release or attach elsewhere.
HDC CDC::Detach() {
    HDC hDC = kn::mfc::DetachHandle(kn::mfc::DcMap(), this, m_hDC);
    ReleaseAttribDC();
    ReleaseOutputDC();
    return hDC;
}

void CDC::SetAttribDC(HDC hDC) {
    m_hAttribDC = hDC;
}
void CDC::SetOutputDC(HDC hDC) {
    m_hDC = hDC;
}
void CDC::ReleaseAttribDC() {
    m_hAttribDC = nullptr;
}
void CDC::ReleaseOutputDC() {
    m_hDC = nullptr;
}

// A null pDC asks for a memory context compatible with the screen. The new context belongs to this
// object, so DeleteDC or the destructor frees it. It starts with a 1 x 1 monochrome bitmap, so a
// bitmap of the wanted size has to be selected before drawing into it.
BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput, const void* lpInitData) {
    return Attach(::CreateDCA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    // Detaching first leaves the wrapper empty even if the system call fails, so the destructor
    // does not try a second time.
    return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const {
    // A memory context belongs to no window, so for one the handle looked up here is null.
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC) {
    // A positive nSavedDC is a value SaveDC returned; a negative one counts back, so -1 restores
    // the latest save. States saved after the restored one are dropped.
    return ::RestoreDC(m_hDC, nSavedDC);
}

int CDC::GetDeviceCaps(int nIndex) const {
    return ::GetDeviceCaps(m_hAttribDC, nIndex);
}

// Objects

CPen* CDC::SelectObject(CPen* pPen) {
    // GDI returns the replaced object, which is of the same kind as the one selected, and the
    // downcast depends on that. The brush, font and bitmap overloads work the same way. Select the
    // returned object back before the new one is destroyed, since a GDI object must not be deleted
    // while it is selected.
    return static_cast<CPen*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
    return static_cast<CBrush*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont) {
    return static_cast<CFont*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    // GDI accepts a bitmap only in a memory context, and in one context at a time.
    return static_cast<CBitmap*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}

int CDC::SelectObject(CRgn* pRgn) {
    // For a region GDI returns a code for its complexity (such as SIMPLEREGION) and not a handle,
    // hence the cast through INT_PTR to int and no wrapper. The region is copied into the clip, so
    // there is nothing to select back.
    return static_cast<int>(
        reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, pRgn ? pRgn->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
    return ::SelectObject(m_hDC, hObject);
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    HGDIOBJ hObject = ::GetStockObject(nIndex);
    // An unknown index gives no stock object; the check keeps a null handle out of SelectObject.
    return hObject ? CGdiObject::FromHandle(::SelectObject(m_hDC, hObject)) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground) {
    // Palettes have a selection call of their own because GDI's SelectObject does not take them.
    // RealizePalette then maps the selected palette to the device, so it comes second.
    return CPalette::FromHandle(::SelectPalette(
        m_hDC, pPalette ? static_cast<HPALETTE>(pPalette->m_hObject) : nullptr, bForceBackground));
}

UINT CDC::RealizePalette() {
    return ::RealizePalette(m_hDC);
}

CPen* CDC::GetCurrentPen() const {
    // This getter and the four after it read m_hDC, the context that SelectObject changes, and not
    // m_hAttribDC as the attribute getters do.
    return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)));
}
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}
CPalette* CDC::GetCurrentPalette() const {
    return CPalette::FromHandle(static_cast<HPALETTE>(::GetCurrentObject(m_hDC, OBJ_PAL)));
}

// Attributes

COLORREF CDC::SetBkColor(COLORREF crColor) {
    // Returns the previous colour, so a caller can put it back. The setters in this section write
    // m_hDC and the getters read m_hAttribDC, so the two agree only while both fields name the
    // same context.
    return ::SetBkColor(m_hDC, crColor);
}
COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hAttribDC);
}
int CDC::SetBkMode(int nBkMode) {
    return ::SetBkMode(m_hDC, nBkMode);
}
int CDC::GetBkMode() const {
    return ::GetBkMode(m_hAttribDC);
}
COLORREF CDC::SetTextColor(COLORREF crColor) {
    return ::SetTextColor(m_hDC, crColor);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hAttribDC);
}
int CDC::SetROP2(int nDrawMode) {
    return ::SetROP2(m_hDC, nDrawMode);
}
int CDC::GetROP2() const {
    return ::GetROP2(m_hAttribDC);
}
int CDC::SetPolyFillMode(int nPolyFillMode) {
    return ::SetPolyFillMode(m_hDC, nPolyFillMode);
}
int CDC::GetPolyFillMode() const {
    return ::GetPolyFillMode(m_hAttribDC);
}
int CDC::SetStretchBltMode(int nStretchMode) {
    return ::SetStretchBltMode(m_hDC, nStretchMode);
}
int CDC::GetStretchBltMode() const {
    return ::GetStretchBltMode(m_hAttribDC);
}
UINT CDC::SetTextAlign(UINT nFlags) {
    return ::SetTextAlign(m_hDC, nFlags);
}
UINT CDC::GetTextAlign() const {
    return ::GetTextAlign(m_hAttribDC);
}
int CDC::SetTextCharacterExtra(int nCharExtra) {
    return ::SetTextCharacterExtra(m_hDC, nCharExtra);
}
CPoint CDC::SetBrushOrg(int x, int y) {
    // Zeroed first, so a failed call yields (0, 0); the status itself is not passed on. The other
    // origin and extent methods do the same.
    POINT old{};
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::SetBrushOrg(POINT point) {
    return SetBrushOrg(point.x, point.y);
}
CPoint CDC::GetBrushOrg() const {
    POINT pt{};
    ::GetBrushOrgEx(m_hAttribDC, &pt);
    return pt;
}
COLORREF CDC::GetNearestColor(COLORREF crColor) const {
    return ::GetNearestColor(m_hAttribDC, crColor);
}

// Coordinates

int CDC::SetMapMode(int nMapMode) {
    return ::SetMapMode(m_hDC, nMapMode);
}
int CDC::GetMapMode() const {
    return ::GetMapMode(m_hAttribDC);
}
CPoint CDC::SetViewportOrg(int x, int y) {
    POINT old{};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::SetViewportOrg(POINT point) {
    // Goes through the virtual overload, so an override in a derived class sees both forms.
    return SetViewportOrg(point.x, point.y);
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    // Moves relative to the current origin: from (10, 20), an offset of (5, -5) gives (15, 15) and
    // returns (10, 20).
    POINT old{};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}
CPoint CDC::GetViewportOrg() const {
    POINT pt{};
    ::GetViewportOrgEx(m_hAttribDC, &pt);
    return pt;
}
CSize CDC::SetViewportExt(int cx, int cy) {
    // Extents count only in the MM_ISOTROPIC and MM_ANISOTROPIC modes, so SetMapMode has to come
    // first; the other modes ignore them.
    SIZE old{};
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return old;
}
CSize CDC::SetViewportExt(SIZE size) {
    return SetViewportExt(size.cx, size.cy);
}
CSize CDC::GetViewportExt() const {
    SIZE size{};
    ::GetViewportExtEx(m_hAttribDC, &size);
    return size;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    POINT old{};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::SetWindowOrg(POINT point) {
    return SetWindowOrg(point.x, point.y);
}
CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight) {
    POINT old{};
    ::OffsetWindowOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}
CPoint CDC::GetWindowOrg() const {
    POINT pt{};
    ::GetWindowOrgEx(m_hAttribDC, &pt);
    return pt;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    SIZE old{};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return old;
}
CSize CDC::SetWindowExt(SIZE size) {
    return SetWindowExt(size.cx, size.cy);
}
CSize CDC::GetWindowExt() const {
    SIZE size{};
    ::GetWindowExtEx(m_hAttribDC, &size);
    return size;
}
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const {
    ::DPtoLP(m_hAttribDC, lpPoints, nCount);
}
// A RECT is four LONGs in the order left, top, right, bottom, so it is converted in place as two
// points. If the mapping flips an axis, top can come out greater than bottom.
void CDC::DPtoLP(LPRECT lpRect) const {
    ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CDC::DPtoLP(LPSIZE lpSize) const {
    // A size has no position, so both ends of a diagonal are converted and subtracted, which
    // cancels the origins. With a viewport origin of (10, 20) in MM_TEXT, a size of 30 x 40
    // becomes the points (-10, -20) and (20, 20), and the result is 30 x 40 again.
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::DPtoLP(m_hAttribDC, pts, 2);
    lpSize->cx = pts[1].x - pts[0].x;
    lpSize->cy = pts[1].y - pts[0].y;
}
void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const {
    ::LPtoDP(m_hAttribDC, lpPoints, nCount);
}
void CDC::LPtoDP(LPRECT lpRect) const {
    ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}
void CDC::LPtoDP(LPSIZE lpSize) const {
    // Same method in the other direction. With a scale of 2 and an offset of 5, a width of 30
    // becomes 5 and 65, so cx is 60. A flipped axis gives a negative extent.
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::LPtoDP(m_hAttribDC, pts, 2);
    lpSize->cx = pts[1].x - pts[0].x;
    lpSize->cy = pts[1].y - pts[0].y;
}

// Clipping

int CDC::GetClipBox(LPRECT lpRect) const {
    // The box comes back in logical units, while SelectClipRgn takes a region in device units;
    // DrawDragRect depends on this difference.
    return ::GetClipBox(m_hDC, lpRect);
}
int CDC::SelectClipRgn(CRgn* pRgn) {
    // A null pRgn removes the clip region. GDI copies the region, so the CRgn may be destroyed
    // right afterwards.
    return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
}
int CDC::SelectClipRgn(CRgn* pRgn, int nMode) {
    // A null pRgn belongs with RGN_COPY, where it resets the clip; the combining modes need a
    // region.
    return ::ExtSelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr, nMode);
}
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    // Narrows the clip that is already set, in logical units; it cannot widen it. SaveDC and
    // RestoreDC can bring the earlier clip back.
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::IntersectClipRect(LPCRECT lpRect) {
    return ::IntersectClipRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
}
int CDC::ExcludeClipRect(LPCRECT lpRect) {
    return ::ExcludeClipRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
int CDC::OffsetClipRgn(int x, int y) {
    return ::OffsetClipRgn(m_hDC, x, y);
}
BOOL CDC::PtVisible(int x, int y) const {
    return ::PtVisible(m_hDC, x, y);
}
BOOL CDC::PtVisible(POINT point) const {
    return ::PtVisible(m_hDC, point.x, point.y);
}
BOOL CDC::RectVisible(LPCRECT lpRect) const {
    return ::RectVisible(m_hDC, lpRect);
}
int CDC::ExcludeUpdateRgn(CWnd* pWnd) {
    return ::ExcludeUpdateRgn(m_hDC, pWnd ? pWnd->m_hWnd : nullptr);
}

// Lines and curves

CPoint CDC::GetCurrentPosition() const {
    POINT pt{};
    ::GetCurrentPositionEx(m_hAttribDC, &pt);
    return pt;
}
CPoint CDC::MoveTo(int x, int y) {
    // Returns the old position, so a caller can go back to it. LineTo draws from the position set
    // here and moves it to its end point.
    POINT old{};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::MoveTo(POINT point) {
    return MoveTo(point.x, point.y);
}
BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}
BOOL CDC::LineTo(POINT point) {
    return ::LineTo(m_hDC, point.x, point.y);
}
BOOL CDC::Polyline(const POINT* lpPoints, int nCount) {
    return ::Polyline(m_hDC, lpPoints, nCount);
}
BOOL CDC::PolylineTo(const POINT* lpPoints, int nCount) {
    // The count is cast to unsigned here and in the calls below that do the same, so a negative
    // nCount would turn into a huge one.
    return ::PolylineTo(m_hDC, lpPoints, static_cast<DWORD>(nCount));
}
BOOL CDC::PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount) {
    return ::PolyPolyline(m_hDC, lpPoints, lpPolyPoints, static_cast<DWORD>(nCount));
}
BOOL CDC::PolyBezier(const POINT* lpPoints, int nCount) {
    // One starting point plus three for each curve: two joined curves take 7 points.
    return ::PolyBezier(m_hDC, lpPoints, static_cast<DWORD>(nCount));
}
BOOL CDC::PolyBezierTo(const POINT* lpPoints, int nCount) {
    // The current position serves as the starting point, so two curves take 6 points.
    return ::PolyBezierTo(m_hDC, lpPoints, static_cast<DWORD>(nCount));
}
BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
BOOL CDC::Arc(LPCRECT lpRect, POINT ptStart, POINT ptEnd) {
    return ::Arc(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, ptStart.x, ptStart.y,
                 ptEnd.x, ptEnd.y);
}
BOOL CDC::ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    // Unlike Arc, this first draws a line from the current position to the start of the arc and
    // then moves the position to its end.
    return ::ArcTo(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}

// Shapes

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    // The right and bottom edges are excluded: (0, 0, 10, 10) covers pixels 0 to 9 each way in
    // MM_TEXT. The outline uses the selected pen and the inside the selected brush.
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Rectangle(LPCRECT lpRect) {
    return ::Rectangle(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    // x3 and y3 are the width and height of the ellipse that rounds the corners, so each corner
    // takes up half of them.
    return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}
BOOL CDC::RoundRect(LPCRECT lpRect, POINT point) {
    return ::RoundRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, point.x, point.y);
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return ::Ellipse(m_hDC, x1, y1, x2, y2);
}
BOOL CDC::Ellipse(LPCRECT lpRect) {
    return ::Ellipse(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
BOOL CDC::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    return ::Chord(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
}
BOOL CDC::Polygon(const POINT* lpPoints, int nCount) {
    return ::Polygon(m_hDC, lpPoints, nCount);
}
BOOL CDC::PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount) {
    return ::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount);
}
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
void CDC::InvertRect(LPCRECT lpRect) {
    ::InvertRect(m_hDC, lpRect);
}
void CDC::DrawFocusRect(LPCRECT lpRect) {
    ::DrawFocusRect(m_hDC, lpRect);
}
BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) {
    // lpRect is not const because BF_ADJUST in nFlags shrinks it to the area inside the edge.
    return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags);
}
BOOL CDC::DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState) {
    return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
}
BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush) {
    // Here and in the next three methods the region, and the brush where there is one, must not be
    // null; they are read without a check, unlike in FillRect.
    return ::FillRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject), static_cast<HBRUSH>(pBrush->m_hObject));
}
BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) {
    return ::FrameRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject), static_cast<HBRUSH>(pBrush->m_hObject),
                      nWidth, nHeight);
}
BOOL CDC::InvertRgn(CRgn* pRgn) {
    return ::InvertRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject));
}
BOOL CDC::PaintRgn(CRgn* pRgn) {
    return ::PaintRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject));
}
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    return ::DrawIcon(m_hDC, x, y, hIcon);
}
BOOL CDC::DrawIcon(POINT point, HICON hIcon) {
    return ::DrawIcon(m_hDC, point.x, point.y, hIcon);
}

// The class library's own drawing

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    // Puts the edges in order, since Draw3dRect passes widths and heights of -1. A zero width or
    // height stays empty and paints nothing.
    RECT r{std::min(lpRect->left, lpRect->right), std::min(lpRect->top, lpRect->bottom),
           std::max(lpRect->left, lpRect->right), std::max(lpRect->top, lpRect->bottom)};
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    // A negative cx or cy reaches left or up from (x, y): x = 50 with cx = -1 covers column 49.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
               clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    // Top and left edges in the first colour, bottom and right in the second.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    // Both strips of the first colour stop one short, leaving the top right and bottom left
    // corners to the second colour.
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    // The -1 places the strip just inside the rectangle: with x = 10 and cx = 20 it starts from 30
    // and fills column 29.
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    // Likewise the last row: with y = 10 and cy = 8 this fills row 17.
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

namespace {

// The frame of a rectangle of the given border widths, as a region.
void FrameRegion(CRgn& out, LPCRECT lpRect, SIZE size) {
    // Subtracts the inside of the rectangle from the whole. For (0, 0, 10, 10) and a size of 1 x 1
    // the inner rectangle is (1, 1, 9, 9), which leaves a ring one pixel wide.
    CRect outer(lpRect);
    CRect inner = outer;
    inner.InflateRect(-size.cx, -size.cy);
    // A border wider than half the rectangle turns the inner one inside out (10 wide with a border
    // of 6 gives left 6, right 4). The intersection is then empty, and the frame becomes the whole
    // rectangle.
    inner.IntersectRect(inner, outer);
    CRgn rgnOuter, rgnInner;
    rgnOuter.CreateRectRgnIndirect(&outer);
    rgnInner.CreateRectRgnIndirect(&inner);
    // CombineRgn writes into an existing region, so an empty one is made first. Both callers pass
    // a CRgn that holds no region yet.
    out.CreateRectRgn(0, 0, 0, 0);
    // The inner rectangle lies within the outer one, so XOR leaves just the border.
    out.CombineRgn(&rgnOuter, &rgnInner, RGN_XOR);
}

} // namespace

CBrush* PASCAL CDC::GetHalftoneBrush() {
    return AfxGetHalftoneBrush();
}

// Moves an XOR frame from lpRectLast to lpRect. PATINVERT applied twice with the same brush
// restores the pixels, so the caller must pass back exactly the rectangle, size and brush of the
// previous call. A null lpRectLast draws the first frame. A size of 0 x 0 makes the new frame
// empty, so such a call just erases the last one. The rectangles become clip regions and are
// therefore in device units.
void CDC::DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush,
                       CBrush* pBrushLast) {
    if (!pBrush)
        pBrush = AfxGetHalftoneBrush();
    // Without a separate last brush the old frame counts as drawn with the current one, which
    // leads to the single pass below.
    if (!pBrushLast)
        pBrushLast = pBrush;
    CRgn rgnNew;
    FrameRegion(rgnNew, lpRect, size);
    CRgn rgnLast, rgnUpdate;
    if (lpRectLast) {
        FrameRegion(rgnLast, lpRectLast, sizeLast);
        // With the same brush one XOR pass over the difference erases the old
        // frame and draws the new one; the parts they share stay.
        if (pBrush->m_hObject == pBrushLast->m_hObject) {
            // The destination of CombineRgn has to exist beforehand. Going from (0, 0, 10, 10) to
            // (0, 0, 12, 10) with a border of 1, the left edge is in both frames and drops out, so
            // it does not flicker.
            rgnUpdate.CreateRectRgn(0, 0, 0, 0);
            rgnUpdate.CombineRgn(&rgnLast, &rgnNew, RGN_XOR);
        } else {
            // With different brushes the shared parts differ too, so the whole old frame is erased
            // with the brush that drew it.
            SelectClipRgn(&rgnLast);
            CRect rect;
            // Reads the clip back in logical units, which PatBlt expects, whatever the mapping
            // mode is.
            GetClipBox(&rect);
            CBrush* pOld = SelectObject(pBrushLast);
            PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
            SelectObject(pOld);
        }
    }
    // rgnUpdate has a handle only after the same-brush branch. On a first draw, or after the
    // separate erase, the whole new frame is drawn.
    SelectClipRgn(rgnUpdate.m_hObject ? &rgnUpdate : &rgnNew);
    CRect rect;
    GetClipBox(&rect);
    CBrush* pOld = SelectObject(pBrush);
    PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    // The old brush goes back in, so pBrush is no longer selected when its owner destroys it.
    SelectObject(pOld);
    // Removes clipping altogether, including a clip region the caller had set before; such a
    // caller has to set it again.
    SelectClipRgn(nullptr);
}

// Pixels and blocks

COLORREF CDC::GetPixel(int x, int y) const {
    // Yields CLR_INVALID for a point outside the clip.
    return ::GetPixel(m_hDC, x, y);
}
COLORREF CDC::GetPixel(POINT point) const {
    return ::GetPixel(m_hDC, point.x, point.y);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
    return ::SetPixel(m_hDC, x, y, crColor);
}
COLORREF CDC::SetPixel(POINT point, COLORREF crColor) {
    return ::SetPixel(m_hDC, point.x, point.y, crColor);
}
BOOL CDC::SetPixelV(int x, int y, COLORREF crColor) {
    // Reports success only, not the colour actually set as SetPixel does, which spares reading it
    // back.
    return ::SetPixelV(m_hDC, x, y, crColor);
}
BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    // A null pSrcDC is for raster operations that use no source, such as PATCOPY or BLACKNESS.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}
BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
    // Opposite signs of the source and destination widths or heights mirror the image along that
    // axis. SetStretchBltMode decides how rows and columns are merged when shrinking.
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                        nSrcHeight, dwRop);
}
int CDC::StretchDIBits(int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, int nSrcWidth,
                       int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT nUsage,
                       DWORD dwRop) {
    return ::StretchDIBits(m_hDC, x, y, nWidth, nHeight, xSrc, ySrc, nSrcWidth, nSrcHeight, lpBits,
                           lpBitsInfo, nUsage, dwRop);
}
int CDC::SetDIBitsToDevice(int x, int y, DWORD nWidth, DWORD nHeight, int xSrc, int ySrc, UINT nStartScan,
                           UINT nNumScans, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT nUsage) {
    return ::SetDIBitsToDevice(m_hDC, x, y, nWidth, nHeight, xSrc, ySrc, nStartScan, nNumScans, lpBits,
                               lpBitsInfo, nUsage);
}

// Text

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    // nCount is in bytes and the string needs no terminating zero.
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
}
BOOL CDC::TextOut(int x, int y, const CString& str) {
    return ::TextOutA(m_hDC, x, y, str, str.GetLength());
}
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                     LPINT lpDxWidths) {
    return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths) {
    return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, str, static_cast<UINT>(str.GetLength()), lpDxWidths);
}
int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    // With DT_CALCRECT nothing is drawn and lpRect receives the size needed. An nCount of -1
    // stands for a zero-terminated string.
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}
int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextA(m_hDC, str, str.GetLength(), lpRect, nFormat);
}
CSize CDC::TabbedTextOut(int x, int y, LPCSTR lpszString, int nCount, int nTabPositions,
                         LPINT lpnTabStopPositions, int nTabOrigin) {
    LONG r =
        ::TabbedTextOutA(m_hDC, x, y, lpszString, nCount, nTabPositions, lpnTabStopPositions, nTabOrigin);
    // GDI packs the size into one value, width in the low word and height in the high word:
    // 0x00100040 is 64 wide and 16 high. The cast to DWORD keeps the split free of sign extension.
    return CSize(LOWORD(static_cast<DWORD>(r)), HIWORD(static_cast<DWORD>(r)));
}
CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    SIZE size{};
    ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &size);
    return size;
}
CSize CDC::GetTextExtent(const CString& str) const {
    return GetTextExtent(str, str.GetLength());
}
CSize CDC::GetOutputTextExtent(LPCSTR lpszString, int nCount) const {
    SIZE size{};
    ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &size);
    return size;
}
CSize CDC::GetOutputTextExtent(const CString& str) const {
    return GetOutputTextExtent(str, str.GetLength());
}
CSize CDC::GetTabbedTextExtent(LPCSTR lpszString, int nCount, int nTabPositions,
                               LPINT lpnTabStopPositions) const {
    DWORD r = ::GetTabbedTextExtentA(m_hAttribDC, lpszString, nCount, nTabPositions, lpnTabStopPositions);
    return CSize(LOWORD(r), HIWORD(r));
}
BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const {
    return ::GetTextMetricsA(m_hAttribDC, lpMetrics);
}
BOOL CDC::GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const {
    return ::GetTextMetricsA(m_hDC, lpMetrics);
}
int CDC::GetTextFace(int nCount, LPSTR lpszFacename) const {
    return ::GetTextFaceA(m_hAttribDC, nCount, lpszFacename);
}
int CDC::GetTextFace(CString& rString) const {
    // Zeroed, so a failed call gives an empty string. A name longer than the buffer is cut off.
    char face[LF_FACESIZE + 1] = {};
    int n = ::GetTextFaceA(m_hAttribDC, sizeof(face), face);
    rString = face;
    return n;
}
BOOL CDC::GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const {
    // The buffer needs one entry for each character, both ends included: 26 for 'A' to 'Z'.
    return ::GetCharWidth32A(m_hAttribDC, nFirstChar, nLastChar, lpBuffer);
}
BOOL CDC::GetCharABCWidths(UINT nFirstChar, UINT nLastChar, LPABC lpabc) const {
    return ::GetCharABCWidthsA(m_hAttribDC, nFirstChar, nLastChar, lpabc);
}
DWORD CDC::GetGlyphOutline(UINT nChar, UINT nFormat, LPGLYPHMETRICS lpgm, DWORD cbBuffer, LPVOID lpBuffer,
                           const MAT2* lpmat2) const {
    // With a null buffer and a size of 0 the call returns the number of bytes needed, so callers
    // usually call it twice. GDI_ERROR reports failure.
    return ::GetGlyphOutlineA(m_hAttribDC, nChar, nFormat, lpgm, cbBuffer, lpBuffer, lpmat2);
}

// CPaintDC, CClientDC, CWindowDC

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // BeginPaint fills m_ps, which EndPaint needs later. When the constructor throws, ~CPaintDC
    // does not run, so EndPaint is not called for a painting that was never set up.
    if (!Attach(::BeginPaint(m_hWnd, &m_ps)))
        AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already given the context back; detaching clears m_hDC so that ~CDC does not
    // delete it as well.
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // A null pWnd gives the context of the whole screen.
    if (!Attach(::GetDC(m_hWnd)))
        AfxThrowResourceException();
}

CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // Covers the frame, caption and scroll bars too, so (0, 0) is the top left corner of the
    // window and not of its client area.
    if (!Attach(::GetWindowDC(m_hWnd)))
        AfxThrowResourceException();
}

CWindowDC::~CWindowDC() {
    ::ReleaseDC(m_hWnd, Detach());
}
