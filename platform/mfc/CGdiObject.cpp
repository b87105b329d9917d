/*
 * Wraps GDI handles in objects that own them: the Create and Load methods make a handle and pass
 * it through AttachOrFail to Attach, which enters it in the calling thread's handle map.
 * DeleteObject, also run by the destructor, detaches the handle before deleting it. FromHandle
 * goes the other way, from a raw handle to its wrapper through the same map, and makes a temporary
 * one of the fitting class if needed. Stock objects and the shared halftone brush bypass the map
 * by setting m_hObject directly. Most other methods pass the handle straight to the GDI function
 * of the same name.
 */
#include "platform/mfc/CGdiObject.h"

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/mfc/CException.h"

// Only the base class can be created through its runtime class; the derived ones support type
// checks alone.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace kn::mfc {

// Temporary wrappers are of the class the handle's kind calls for, so that
// a selected-out pen comes back as a CPen.
HandleMap& GdiMap() {
    // Each thread builds its own map on first use, so a wrapper attached on one thread isn't found
    // by FromHandle on another.
    ThreadState& t = Thread();
    if (!t.gdiObjects)
        t.gdiObjects = std::make_unique<HandleMap>(
            [](void* h) -> CObject* {
                // The typed FromHandle methods cast the result without a check and depend on this
                // choice of class. The two functions after this one set and clear m_hObject; a
                // wrapper whose handle is cleared deletes nothing in its destructor.
                switch (::GetObjectType(static_cast<HGDIOBJ>(h))) {
                case OBJ_PEN:
                case OBJ_EXTPEN:
                    return new CPen;
                case OBJ_BRUSH:
                    return new CBrush;
                case OBJ_FONT:
                    return new CFont;
                case OBJ_BITMAP:
                    return new CBitmap;
                case OBJ_PAL:
                    return new CPalette;
                case OBJ_REGION:
                    return new CRgn;
                default:
                    // Also covers a handle GDI doesn't recognise, for which the kind is 0.
                    return new CGdiObject;
                }
            },
            [](CObject* p, void* h) { static_cast<CGdiObject*>(p)->m_hObject = static_cast<HGDIOBJ>(h); },
            [](CObject* p) { static_cast<CGdiObject*>(p)->m_hObject = nullptr; });
    return *t.gdiObjects;
}

} // namespace kn::mfc

namespace {

// Takes any typed GDI handle. The argument is evaluated first, so the new handle exists before
// Attach deletes the old one, and a failed creation, giving null, doesn't trigger that delete.
template <class T> BOOL AttachOrFail(CGdiObject* object, T handle) {
    return object->Attach(static_cast<HGDIOBJ>(handle));
}

} // namespace

// Frees the handle unless Detach has given it away first.
CGdiObject::~CGdiObject() {
    DeleteObject();
}

// The result may be a temporary wrapper owned by the map, so it is for immediate use and mustn't
// be deleted or stored.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
    return static_cast<CGdiObject*>(kn::mfc::GdiMap().FromHandle(hObject));
}

// Ends the life of this thread's temporary wrappers; pointers obtained earlier from FromHandle may
// dangle afterwards.
void CGdiObject::DeleteTempMap() {
    kn::mfc::GdiMap().DeleteTemporary();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    // A drawing object takes a new handle in place of its old one.
    if (hObject && m_hObject)
        DeleteObject();
    return kn::mfc::AttachHandle(kn::mfc::GdiMap(), this, m_hObject, hObject);
}

// Hands ownership to the caller, who must then delete the handle.
HGDIOBJ CGdiObject::Detach() {
    return kn::mfc::DetachHandle(kn::mfc::GdiMap(), this, m_hObject);
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    // Detaching first removes the map entry while the handle is still valid. GDI may reuse the
    // value for a new object, which would otherwise be matched to this wrapper.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return ::GetObjectA(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const {
    return ::GetObjectType(m_hObject);
}

// On failure the object keeps what it had.
BOOL CGdiObject::CreateStockObject(int nIndex) {
    HGDIOBJ h = ::GetStockObject(nIndex);
    if (!h)
        return FALSE;
    // Stock objects are never deleted, so the object only refers to it.
    if (m_hObject)
        DeleteObject();
    // Set without Attach, so the map doesn't tie this shared handle to the object, and FromHandle
    // on the handle won't lead back here.
    m_hObject = h;
    return TRUE;
}

BOOL CGdiObject::UnrealizeObject() {
    return ::UnrealizeObject(m_hObject);
}

// CPen

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    // A constructor can't return FALSE, so failure is raised as an exception. The brush
    // constructors do the same.
    if (!CreatePen(nPenStyle, nWidth, crColor))
        AfxThrowResourceException();
}

CPen::CPen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount, const DWORD* lpStyle) {
    if (!CreatePen(nPenStyle, nWidth, pLogBrush, nStyleCount, lpStyle))
        AfxThrowResourceException();
}

// The cast is right only for a handle that really is a pen; the other classes' FromHandle methods
// have the same precondition.
CPen* CPen::FromHandle(HPEN hPen) {
    return static_cast<CPen*>(CGdiObject::FromHandle(hPen));
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return AttachOrFail(this, ::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount,
                     const DWORD* lpStyle) {
    // Goes through ExtCreatePen, which takes a brush description and custom dash lengths that the
    // plain overload can't express.
    return AttachOrFail(this, ::ExtCreatePen(static_cast<DWORD>(nPenStyle), static_cast<DWORD>(nWidth),
                                             pLogBrush, static_cast<DWORD>(nStyleCount), lpStyle));
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) {
    return AttachOrFail(this, ::CreatePenIndirect(lpLogPen));
}

int CPen::GetLogPen(LOGPEN* pLogPen) {
    return GetObject(sizeof(LOGPEN), pLogPen);
}

// CBrush

CBrush::CBrush(COLORREF crColor) {
    if (!CreateSolidBrush(crColor))
        AfxThrowResourceException();
}

CBrush::CBrush(int nIndex, COLORREF crColor) {
    if (!CreateHatchBrush(nIndex, crColor))
        AfxThrowResourceException();
}

CBrush::CBrush(CBitmap* pBitmap) {
    // A null bitmap makes CreatePatternBrush return FALSE, and so throws here.
    if (!CreatePatternBrush(pBitmap))
        AfxThrowResourceException();
}

CBrush* CBrush::FromHandle(HBRUSH hBrush) {
    return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush));
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return AttachOrFail(this, ::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
    return AttachOrFail(this, ::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush) {
    return AttachOrFail(this, ::CreateBrushIndirect(lpLogBrush));
}

// A null bitmap returns FALSE before anything is attached, so the current brush stays. GDI keeps
// its own copy of the pattern, so the bitmap needn't outlive the brush.
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    return pBitmap ? AttachOrFail(this, ::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)))
                   : FALSE;
}

BOOL CBrush::CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage) {
    return AttachOrFail(this, ::CreateDIBPatternBrushPt(lpPackedDIB, nUsage));
}

BOOL CBrush::CreateSysColorBrush(int nIndex) {
    // Makes a brush of its own from the current system colour. The brushes the system hands out
    // are shared and not to be deleted, whereas this object deletes what it holds. It doesn't
    // follow later colour changes.
    return AttachOrFail(this, ::CreateSolidBrush(::GetSysColor(nIndex)));
}

int CBrush::GetLogBrush(LOGBRUSH* pLogBrush) {
    return GetObject(sizeof(LOGBRUSH), pLogBrush);
}

// CFont

CFont* CFont::FromHandle(HFONT hFont) {
    return static_cast<CFont*>(CGdiObject::FromHandle(hFont));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    return AttachOrFail(this, ::CreateFontIndirectA(lpLogFont));
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision,
                       BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename) {
    return AttachOrFail(this, ::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                            bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                                            nQuality, nPitchAndFamily, lpszFacename));
}

// The size is in tenths of a point, so 120 asks for 12 points. It travels in lfHeight, and
// CreatePointFontIndirect turns it into logical units.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC) {
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = nPointSize;
    if (lpszFaceName) {
        size_t i = 0;
        // Stops one short of the array to leave room for the terminator: a 40-character name is
        // cut to its first 31. A null name leaves the field empty.
        for (; lpszFaceName[i] && i + 1 < sizeof(lf.lfFaceName); ++i)
            lf.lfFaceName[i] = lpszFaceName[i];
        lf.lfFaceName[i] = 0;
    }
    return CreatePointFontIndirect(&lf, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC) {
    // Without a DC the screen's is borrowed, and it is released below only in that case.
    HDC hDC = pDC ? pDC->m_hAttribDC : ::GetDC(nullptr);
    // lfHeight holds tenths of a point: made into device pixels.
    LOGFONT lf = *lpLogFont;
    int dpi = ::GetDeviceCaps(hDC, LOGPIXELSY);
    // Keeps the height from collapsing to 0 when the DC reports no resolution.
    if (dpi <= 0)
        dpi = 96;
    // 720 is 72 points per inch times ten. At 96 dpi a height of 120 gives 16 pixels, at 144 dpi
    // 24; MulDiv rounds, so 95 at 96 dpi gives 13.
    POINT pt{0, MulDiv(lf.lfHeight, dpi, 720)};
    // The origin is converted too and subtracted, because a height is a distance: any shift of the
    // window or viewport origin cancels out and only the scale remains.
    POINT ptOrg{0, 0};
    ::DPtoLP(hDC, &pt, 1);
    ::DPtoLP(hDC, &ptOrg, 1);
    // A negative height asks for the character height, not the cell height. The absolute value
    // comes first because some mapping modes have y growing upwards; the 16 pixels above end as
    // -16 in MM_TEXT.
    lf.lfHeight = -std::abs(pt.y - ptOrg.y);
    if (!pDC)
        ::ReleaseDC(nullptr, hDC);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* pLogFont) {
    return GetObject(sizeof(LOGFONT), pLogFont);
}

// CBitmap

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) {
    return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
    // Finds the module that holds the bitmap, which needn't be the program itself.
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    return AttachOrFail(this, ::LoadBitmapA(hInst, lpszResourceName));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    return LoadBitmap(MAKEINTRESOURCE(nIDResource));
}

BOOL CBitmap::LoadOEMBitmap(UINT nIDBitmap) {
    // A null instance selects the bitmaps predefined by the system.
    return AttachOrFail(this, ::LoadBitmapA(nullptr, MAKEINTRESOURCE(nIDBitmap)));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return AttachOrFail(this, ::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap) {
    return AttachOrFail(this, ::CreateBitmapIndirect(lpBitmap));
}

// The format follows the bitmap selected in pDC. A new memory DC still holds a monochrome one, so
// a colour bitmap needs the window's DC here.
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    return AttachOrFail(this, ::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

BOOL CBitmap::CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight) {
    return AttachOrFail(this, ::CreateDiscardableBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

int CBitmap::GetBitmap(BITMAP* pBitMap) {
    return GetObject(sizeof(BITMAP), pBitMap);
}

DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits) {
    return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits));
}

DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const {
    return static_cast<DWORD>(
        ::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(dwCount), lpBits));
}

// Stores a size for the caller's use and returns the previous one; the bitmap's pixels and real
// dimensions don't change. The result stays 0 by 0 if the call fails.
CSize CBitmap::SetBitmapDimension(int nWidth, int nHeight) {
    SIZE size{};
    ::SetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), nWidth, nHeight, &size);
    return size;
}

CSize CBitmap::GetBitmapDimension() const {
    SIZE size{};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return size;
}

// CPalette

CPalette* CPalette::FromHandle(HPALETTE hPalette) {
    return static_cast<CPalette*>(CGdiObject::FromHandle(hPalette));
}

BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette) {
    return AttachOrFail(this, ::CreatePalette(lpLogPalette));
}

BOOL CPalette::CreateHalftonePalette(CDC* pDC) {
    return AttachOrFail(this, ::CreateHalftonePalette(pDC ? pDC->m_hDC : nullptr));
}

// For a palette GetObject yields just a 16-bit entry count, hence the WORD. It stays 0 if there is
// no palette.
int CPalette::GetEntryCount() {
    WORD nEntries = 0;
    GetObject(sizeof(WORD), &nEntries);
    return nEntries;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const {
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) {
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

void CPalette::AnimatePalette(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) {
    ::AnimatePalette(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const {
    return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), crColor);
}

BOOL CPalette::ResizePalette(UINT nNumEntries) {
    return ::ResizePalette(static_cast<HPALETTE>(m_hObject), nNumEntries);
}

// CRgn

CRgn* CRgn::FromHandle(HRGN hRgn) {
    return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn));
}

// The right and bottom edges lie outside the region: (0, 0, 10, 10) contains the point (9, 9) but
// not (10, 10).
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
    return AttachOrFail(this, ::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) {
    return AttachOrFail(this, ::CreateRectRgnIndirect(lpRect));
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    return AttachOrFail(this, ::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect) {
    return AttachOrFail(this, ::CreateEllipticRgnIndirect(lpRect));
}

BOOL CRgn::CreatePolygonRgn(LPPOINT lpPoints, int nCount, int nMode) {
    return AttachOrFail(this, ::CreatePolygonRgn(lpPoints, nCount, nMode));
}

// lpPolyCounts holds the number of points of each polygon, and lpPoints holds all their points one
// after another: counts {3, 4} need 7 points.
BOOL CRgn::CreatePolyPolygonRgn(LPPOINT lpPoints, LPINT lpPolyCounts, int nCount, int nPolyFillMode) {
    return AttachOrFail(this, ::CreatePolyPolygonRgn(lpPoints, lpPolyCounts, nCount, nPolyFillMode));
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) {
    return AttachOrFail(this, ::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}

// Reshapes the existing region in place and keeps its handle, so one of the Create methods must
// have succeeded before.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) {
    ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2);
}

void CRgn::SetRectRgn(LPCRECT lpRect) {
    ::SetRectRgn(static_cast<HRGN>(m_hObject), lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

// This region receives the result and must already have a handle; its old shape is replaced.
// Either source may be this region itself, and pRgn2 may be null for a plain copy. The return
// value tells the kind of region that resulted, or ERROR.
int CRgn::CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), pRgn1 ? static_cast<HRGN>(pRgn1->m_hObject) : nullptr,
                        pRgn2 ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}

// The source is dereferenced unchecked and mustn't be null, unlike the arguments of CombineRgn.
int CRgn::CopyRgn(CRgn* pRgnSrc) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgnSrc->m_hObject), nullptr,
                        RGN_COPY);
}

// Compares size and shape, not handles, and pRgn mustn't be null.
BOOL CRgn::EqualRgn(CRgn* pRgn) const {
    return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn->m_hObject));
}

int CRgn::OffsetRgn(int x, int y) {
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y);
}

int CRgn::OffsetRgn(POINT point) {
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), point.x, point.y);
}

int CRgn::GetRgnBox(LPRECT lpRect) const {
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}

BOOL CRgn::PtInRegion(POINT point) const {
    return ::PtInRegion(static_cast<HRGN>(m_hObject), point.x, point.y);
}

BOOL CRgn::RectInRegion(LPCRECT lpRect) const {
    return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect);
}

// The halftone brush

CBrush* AfxGetHalftoneBrush() {
    // Made once and kept for the life of the process; its handle is never
    // in a thread's map, so it is shared by every thread.
    static CBrush* brush = [] {
        auto* b = new CBrush;
        WORD grayPattern[8];
        // Each row of a monochrome bitmap is padded to 16 bits, so one WORD serves each 8-pixel
        // row. Even rows get 0x5555 and odd rows 0xAAAA, the same bits moved by one, which gives a
        // checkerboard.
        for (int i = 0; i < 8; ++i)
            grayPattern[i] = static_cast<WORD>(0x5555 << (i & 1));
        HBITMAP hBitmap = ::CreateBitmap(8, 8, 1, 1, grayPattern);
        if (hBitmap) {
            // Set directly instead of through Attach, which would enter the brush in the map of
            // whichever thread came first. The pattern has one bit per pixel, so it is painted in
            // the text and background colours of the target DC.
            b->m_hObject = ::CreatePatternBrush(hBitmap);
            ::DeleteObject(hBitmap);
        }
        // If creation failed, the object is still returned, with a null handle. Callers share it
        // and mustn't delete it.
        return b;
    }();
    return brush;
}
