/*
 * Declares the wrapper through which drawing code reaches GDI, and three kinds of it that hold a
 * window's context for as long as the object lives. A context enters a CDC through Attach,
 * directly or by one of the Create methods, and leaves through Detach, DeleteDC or the destructor.
 * The window kinds acquire theirs in the constructor and give it back in the destructor, so they
 * are meant as short-lived locals. State set on a context stays until it is changed back, which is
 * why the setters return the old value.
 */
#pragma once
// Device contexts of the class library. A CDC wraps one device context
// (m_hDC for output, m_hAttribDC for queries; the same handle here).
// SelectObject returns the previously selected object as a wrapper of its
// class (a temporary one when the object was not made by the class
// library), so that it can be selected back.
//
// CPaintDC brackets WM_PAINT handling (BeginPaint/EndPaint), CClientDC and
// CWindowDC a window's client area and whole window.

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Geometry.h"
#include "platform/user/User.h"

// Pointers to CWnd are enough here, so its header is not needed.
class CWnd;

class KN_EXPORT CDC : public CObject {
    // Creation by runtime class needs the public default constructor below, which makes a CDC with
    // no context.
    DECLARE_DYNCREATE(CDC)
public:
    CDC() = default;
    // Deletes the attached context. Detach first when the handle belongs to someone else.
    ~CDC() override;

    // Owned while it is non-null: the destructor deletes what it finds here. Change it through
    // Attach and Detach, so that the handle map stays in step.
    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    // Lets a CDC be passed where a plain GDI function takes an HDC. Ownership does not move, so
    // the handle must not outlive this object's hold on it.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    // Returns the CDC known for this handle or one made for it. Do not delete the result or keep
    // it for later; DeleteTempMap may remove it.
    static CDC* PASCAL FromHandle(HDC hDC);
    static void PASCAL DeleteTempMap();
    // Makes this object responsible for hDC. The object should hold no context beforehand.
    BOOL Attach(HDC hDC);
    HDC Detach();
    // These four change one field and nothing else: the handle map is not updated and no context
    // is deleted. They are virtual so that a derived class can send queries and output to
    // different contexts; Attach and Detach call them.
    virtual void SetAttribDC(HDC hDC);
    virtual void SetOutputDC(HDC hDC);
    virtual void ReleaseAttribDC();
    virtual void ReleaseOutputDC();

    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput, const void* lpInitData);
    BOOL DeleteDC();
    CWnd* GetWindow() const;

    // Each successful save needs a matching RestoreDC; 0 means failure.
    virtual int SaveDC();
    virtual BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const;

    // Objects.
    CPen* SelectObject(CPen* pPen);
    // The argument's type picks the overload, so a bare nullptr is ambiguous and has to be cast.
    // The caller does not own the returned wrapper.
    CBrush* SelectObject(CBrush* pBrush);
    // Virtual, unlike the pen and brush forms. A derived class that overrides it hides the other
    // overloads unless it brings them in with a using declaration.
    virtual CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    int SelectObject(CRgn* pRgn);
    CGdiObject* SelectObject(CGdiObject* pObject);
    // Works on raw handles and makes no wrapper; a plain HPEN or HFONT ends up here.
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    virtual CGdiObject* SelectStockObject(int nIndex);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    UINT RealizePalette();
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    CPalette* GetCurrentPalette() const;

    // Attributes.
    virtual COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    int GetBkMode() const;
    virtual COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    int SetROP2(int nDrawMode);
    int GetROP2() const;
    int SetPolyFillMode(int nPolyFillMode);
    int GetPolyFillMode() const;
    int SetStretchBltMode(int nStretchMode);
    int GetStretchBltMode() const;
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const;
    int SetTextCharacterExtra(int nCharExtra);
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT point);
    CPoint GetBrushOrg() const;
    COLORREF GetNearestColor(COLORREF crColor) const;

    // Coordinates.
    virtual int SetMapMode(int nMapMode);
    int GetMapMode() const;
    virtual CPoint SetViewportOrg(int x, int y);
    // The POINT and SIZE forms of the setters unpack their argument and call the form with two
    // integers.
    CPoint SetViewportOrg(POINT point);
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CPoint GetViewportOrg() const;
    virtual CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size);
    CSize GetViewportExt() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point);
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    CPoint GetWindowOrg() const;
    virtual CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size);
    CSize GetWindowExt() const;
    // One point by default, so DPtoLP(&pt) is enough. The pointer type chooses how the memory is
    // read: points, the two corners of a rectangle, or a size without position.
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    void DPtoLP(LPRECT lpRect) const;
    void DPtoLP(LPSIZE lpSize) const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;
    void LPtoDP(LPSIZE lpSize) const;

    // Clipping.
    int GetClipBox(LPRECT lpRect) const;
    // Takes device units, while the rectangle forms below take logical units.
    int SelectClipRgn(CRgn* pRgn);
    int SelectClipRgn(CRgn* pRgn, int nMode);
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int ExcludeClipRect(LPCRECT lpRect);
    int OffsetClipRgn(int x, int y);
    BOOL PtVisible(int x, int y) const;
    BOOL PtVisible(POINT point) const;
    BOOL RectVisible(LPCRECT lpRect) const;
    int ExcludeUpdateRgn(CWnd* pWnd);

    // Lines and curves.
    CPoint GetCurrentPosition() const;
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point);
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point);
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL PolylineTo(const POINT* lpPoints, int nCount);
    BOOL PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount);
    BOOL PolyBezier(const POINT* lpPoints, int nCount);
    BOOL PolyBezierTo(const POINT* lpPoints, int nCount);
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Arc(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
    BOOL ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);

    // Shapes.
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL RoundRect(LPCRECT lpRect, POINT point);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void InvertRect(LPCRECT lpRect);
    void DrawFocusRect(LPCRECT lpRect);
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState);
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight);
    BOOL InvertRgn(CRgn* pRgn);
    BOOL PaintRgn(CRgn* pRgn);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(POINT point, HICON hIcon);

    // The class library's own drawing: a rectangle of one colour (through
    // the background colour, which it changes), a two-colour frame, and the
    // dragged rectangle of a tracker: a frame of size.cx/size.cy drawn in
    // XOR with the halftone brush (or pBrush) that first erases the
    // previous one (lpRectLast, sizeLast, pBrushLast) where they differ.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // cx and cy may be negative, in which case the rectangle extends left or up from (x, y).
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush = nullptr,
                      CBrush* pBrushLast = nullptr);
    // The class library's shared 8 x 8 checkerboard brush.
    static CBrush* PASCAL GetHalftoneBrush();

    // Pixels and blocks.
    COLORREF GetPixel(int x, int y) const;
    // The POINT forms differ from the two-integer forms only in how the coordinates are passed.
    COLORREF GetPixel(POINT point) const;
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF SetPixel(POINT point, COLORREF crColor);
    BOOL SetPixelV(int x, int y, COLORREF crColor);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    int StretchDIBits(int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, int nSrcWidth,
                      int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT nUsage,
                      DWORD dwRop);
    int SetDIBitsToDevice(int x, int y, DWORD nWidth, DWORD nHeight, int xSrc, int ySrc, UINT nStartScan,
                          UINT nNumScans, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT nUsage);

    // Text.
    virtual BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                            LPINT lpDxWidths);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths);
    virtual int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    virtual CSize TabbedTextOut(int x, int y, LPCSTR lpszString, int nCount, int nTabPositions,
                                LPINT lpnTabStopPositions, int nTabOrigin);
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    // Measures in the output context, where GetTextExtent uses the attribute context. The results
    // differ only when a derived class keeps the two apart.
    CSize GetOutputTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetOutputTextExtent(const CString& str) const;
    CSize GetTabbedTextExtent(LPCSTR lpszString, int nCount, int nTabPositions,
                              LPINT lpnTabStopPositions) const;
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
    BOOL GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const;
    int GetTextFace(int nCount, LPSTR lpszFacename) const;
    // Sizes its own buffer, so the caller need not know the longest face name.
    int GetTextFace(CString& rString) const;
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const;
    BOOL GetCharABCWidths(UINT nFirstChar, UINT nLastChar, LPABC lpabc) const;
    DWORD GetGlyphOutline(UINT nChar, UINT nFormat, LPGLYPHMETRICS lpgm, DWORD cbBuffer, LPVOID lpBuffer,
                          const MAT2* lpmat2) const;
};

class KN_EXPORT CPaintDC : public CDC {
    // Run-time type information only: without a default constructor these three classes cannot be
    // created by runtime class.
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Raises CResourceException when painting cannot begin.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    // Public so that a paint handler can read rcPaint, the part that needs drawing. Leave its
    // contents alone, because the destructor hands the structure to EndPaint.
    PAINTSTRUCT m_ps{};

protected:
    // The handle is stored instead of the CWnd pointer, so the destructor does not depend on that
    // object still existing.
    HWND m_hWnd;
};

class KN_EXPORT CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    // Raises a resource exception when no context can be had, so a constructed object always holds
    // one.
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    // ReleaseDC needs the same window the context came from; null stands for the screen.
    HWND m_hWnd;
};

class KN_EXPORT CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* pWnd);
    // Gives the context back by releasing it, so one detached earlier by hand becomes the caller's
    // to release.
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};
