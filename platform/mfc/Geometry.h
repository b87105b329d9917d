/*
 * Adds constructors, arithmetic and comparisons to the platform's coordinate records without
 * adding data, so the objects can be handed straight to platform calls. The operand types choose
 * the meaning: a point minus a point is a size, a point or size added to a rectangle moves it, and
 * a rectangle given by pointer grows its sides. Operators returning a class defined further down
 * are declared in place and defined at the end, once the types are complete. The rectangle members
 * mostly forward to the platform function of the same name.
 */
#pragma once
// The class library's point, size and rectangle: the platform's POINT,
// SIZE and RECT with their operators. A rectangle includes its left and top
// edges and excludes its right and bottom edges.

#include "platform/base/Geometry.h"

class CSize;
class CRect;

class CPoint : public tagPOINT {
public:
    CPoint() : tagPOINT{0, 0} {}
    CPoint(int initX, int initY) : tagPOINT{initX, initY} {}
    CPoint(POINT initPt) : tagPOINT(initPt) {}
    // Explicit, so a size does not slip in unnoticed where a position is expected.
    explicit CPoint(SIZE initSize) : tagPOINT{initSize.cx, initSize.cy} {}
    // x in the low word, y in the high word, each signed.
    explicit CPoint(DWORD dwPoint)
        : tagPOINT{static_cast<SHORT>(dwPoint & 0xFFFF), static_cast<SHORT>((dwPoint >> 16) & 0xFFFF)} {}

    void Offset(int xOffset, int yOffset) {
        x += xOffset;
        y += yOffset;
    }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y) {
        x = X;
        y = Y;
    }

    // As a friend it accepts a plain POINT on either side, provided the other operand is a CPoint.
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const CPoint& a, const CPoint& b) { return !(a == b); }
    void operator+=(SIZE size) { Offset(size); }
    void operator-=(SIZE size) { Offset(-size.cx, -size.cy); }
    void operator+=(POINT point) { Offset(point); }
    void operator-=(POINT point) { Offset(-point.x, -point.y); }

    inline CPoint operator+(SIZE size) const;
    inline CPoint operator-(SIZE size) const;
    inline CPoint operator-() const;
    inline CPoint operator+(POINT point) const;
    inline CSize operator-(POINT point) const;
    inline CRect operator+(const RECT* lpRect) const;
    inline CRect operator-(const RECT* lpRect) const;
};

class CSize : public tagSIZE {
public:
    CSize() : tagSIZE{0, 0} {}
    CSize(int initCX, int initCY) : tagSIZE{initCX, initCY} {}
    CSize(SIZE initSize) : tagSIZE(initSize) {}
    explicit CSize(POINT initPt) : tagSIZE{initPt.x, initPt.y} {}
    // Unpacks like the CPoint form: 0xFFF60014 gives cx 20 and cy -10, because the cast through
    // SHORT carries the sign of each half.
    explicit CSize(DWORD dwSize)
        : tagSIZE{static_cast<SHORT>(dwSize & 0xFFFF), static_cast<SHORT>((dwSize >> 16) & 0xFFFF)} {}

    void SetSize(int CX, int CY) {
        cx = CX;
        cy = CY;
    }
    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
    friend bool operator!=(const CSize& a, const CSize& b) { return !(a == b); }
    void operator+=(SIZE size) {
        cx += size.cx;
        cy += size.cy;
    }
    void operator-=(SIZE size) {
        cx -= size.cx;
        cy -= size.cy;
    }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    CPoint operator+(POINT point) const { return CPoint(cx + point.x, cy + point.y); }
    // The point is taken from the size, not the reverse: size (10, 10) minus point (3, 4) gives
    // (7, 6).
    CPoint operator-(POINT point) const { return CPoint(cx - point.x, cy - point.y); }
    inline CRect operator+(const RECT* lpRect) const;
    inline CRect operator-(const RECT* lpRect) const;
};

class CRect : public tagRECT {
public:
    CRect() : tagRECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
    CRect(const RECT& srcRect) : tagRECT(srcRect) {}
    // A null pointer gives the all-zero rectangle, which also covers the operators below that
    // build a CRect from a pointer.
    CRect(const RECT* lpSrcRect) : tagRECT(lpSrcRect ? *lpSrcRect : RECT{0, 0, 0, 0}) {}
    // The far edges are excluded, so they are origin plus extent: point (10, 20) with size (30,
    // 40) ends at (40, 60), and Width gives 30 back.
    CRect(POINT point, SIZE size) : tagRECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
    // The corners are stored as given; call NormalizeRect if they may be swapped.
    CRect(POINT topLeft, POINT bottomRight) : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Negative while the sides are swapped, as is Height.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    // Views left and top as a CPoint, which works because the two are adjacent and laid out like a
    // POINT. The result is a reference: writing to it moves that corner alone and so resizes the
    // rectangle. BottomRight does the same from right onwards.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(this); }
    CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(this); }
    const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
    // Integer division drops the fraction toward zero: sides 1 and 4 give 2, sides -4 and -1 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    // Empty: no area (right <= left or bottom <= top). Null: all zero.
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Narrower than empty: {5, 5, 5, 5} is empty but not null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // With sides 0 and 10, 9 is inside and 10 is not. The leading :: here and in the neighbours is
    // required, since the plain name would find the member itself.
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }

    void SetRect(int x1, int y1, int x2, int y2) { ::SetRect(this, x1, y1, x2, y2); }
    void SetRect(POINT topLeft, POINT bottomRight) {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(LPCRECT lpSrcRect) { ::CopyRect(this, lpSrcRect); }
    BOOL EqualRect(LPCRECT lpRect) const { return ::EqualRect(this, lpRect); }

    // Both opposite sides move, so the width grows by twice x: {10, 10, 20, 20} inflated by (2, 3)
    // becomes {8, 7, 22, 23}.
    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
    void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    // The fields of lpRect are distances for the matching sides, not a position.
    void InflateRect(LPCRECT lpRect) {
        left -= lpRect->left;
        top -= lpRect->top;
        right += lpRect->right;
        bottom += lpRect->bottom;
    }
    void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int x, int y) { InflateRect(-x, -y); }
    void DeflateRect(SIZE size) { InflateRect(-size.cx, -size.cy); }
    void DeflateRect(LPCRECT lpRect) {
        left += lpRect->left;
        top += lpRect->top;
        right -= lpRect->right;
        bottom -= lpRect->bottom;
    }
    // The sides may cross: {0, 0, 10, 10} deflated by 6 on all sides has left 6 and right 4, so it
    // is empty with a width of -2.
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }

    void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    // Swaps the sides so that left <= right and top <= bottom.
    void NormalizeRect() {
        // The axes are handled separately, so a rectangle dragged from (30, 20) to (10, 40)
        // becomes {10, 20, 30, 40}. Do this before PtInRect or the set operations, which expect
        // ordered sides.
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }

    // Without an overlap the result is FALSE and this rectangle becomes all zero.
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::IntersectRect(this, lpRect1, lpRect2); }
    // The smallest rectangle around both, so it can cover area in neither. An empty source is
    // ignored.
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::UnionRect(this, lpRect1, lpRect2); }
    // Cuts only when the rest is still a rectangle, that is when the second spans the first fully
    // in one direction. {10, 10, 100, 100} minus {50, 0, 150, 150} leaves {10, 10, 50, 100}; minus
    // {50, 50, 150, 150} it stays whole.
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2) {
        return ::SubtractRect(this, lpRectSrc1, lpRectSrc2);
    }

    CRect& operator=(const RECT& srcRect) {
        ::CopyRect(this, &srcRect);
        return *this;
    }
    friend bool operator==(const CRect& a, const CRect& b) { return ::EqualRect(&a, &b) != 0; }
    friend bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
    void operator+=(POINT point) { OffsetRect(point.x, point.y); }
    void operator+=(SIZE size) { OffsetRect(size.cx, size.cy); }
    // A pointer operand resizes, whereas the point and size forms above move.
    void operator+=(LPCRECT lpRect) { InflateRect(lpRect); }
    void operator-=(POINT point) { OffsetRect(-point.x, -point.y); }
    void operator-=(SIZE size) { OffsetRect(-size.cx, -size.cy); }
    void operator-=(LPCRECT lpRect) { DeflateRect(lpRect); }
    // The rectangle is source and target at once, which the platform call permits; operator|=
    // relies on the same.
    void operator&=(const RECT& rect) { ::IntersectRect(this, this, &rect); }
    void operator|=(const RECT& rect) { ::UnionRect(this, this, &rect); }

    // Works on a copy, as do the operators that follow, so the operand keeps its value.
    CRect operator+(POINT point) const {
        CRect r(*this);
        r.OffsetRect(point.x, point.y);
        return r;
    }
    CRect operator-(POINT point) const {
        CRect r(*this);
        r.OffsetRect(-point.x, -point.y);
        return r;
    }
    CRect operator+(SIZE size) const {
        CRect r(*this);
        r.OffsetRect(size.cx, size.cy);
        return r;
    }
    CRect operator-(SIZE size) const {
        CRect r(*this);
        r.OffsetRect(-size.cx, -size.cy);
        return r;
    }
    CRect operator+(LPCRECT lpRect) const {
        CRect r(*this);
        r.InflateRect(lpRect);
        return r;
    }
    CRect operator-(LPCRECT lpRect) const {
        CRect r(*this);
        r.DeflateRect(lpRect);
        return r;
    }
    // {0, 0, 10, 10} and {20, 20, 30, 30} give all zero here, while operator| gives {0, 0, 30,
    // 30}.
    CRect operator&(const RECT& rect2) const {
        CRect r;
        ::IntersectRect(&r, this, &rect2);
        return r;
    }
    CRect operator|(const RECT& rect2) const {
        CRect r;
        ::UnionRect(&r, this, &rect2);
        return r;
    }
};

inline CPoint CPoint::operator+(SIZE size) const {
    return CPoint(x + size.cx, y + size.cy);
}
inline CPoint CPoint::operator-(SIZE size) const {
    return CPoint(x - size.cx, y - size.cy);
}
inline CPoint CPoint::operator-() const {
    return CPoint(-x, -y);
}
inline CPoint CPoint::operator+(POINT point) const {
    return CPoint(x + point.x, y + point.y);
}
// The distance from the argument to this point: (10, 7) minus (4, 2) is (6, 5).
inline CSize CPoint::operator-(POINT point) const {
    return CSize(x - point.x, y - point.y);
}
inline CRect CPoint::operator+(const RECT* lpRect) const {
    return CRect(lpRect) + *this;
}
// Moves the rectangle back by the point despite the operand order: (5, 5) minus a pointer to {10,
// 10, 20, 20} gives {5, 5, 15, 15}. The CSize form works alike.
inline CRect CPoint::operator-(const RECT* lpRect) const {
    return CRect(lpRect) - *this;
}
inline CRect CSize::operator+(const RECT* lpRect) const {
    return CRect(lpRect) + *this;
}
inline CRect CSize::operator-(const RECT* lpRect) const {
    return CRect(lpRect) - *this;
}

// The casts in TopLeft and BottomRight depend on this. Adding a field or a virtual function to one
// of the classes would change its size and stop the build here.
static_assert(sizeof(CPoint) == sizeof(POINT) && sizeof(CSize) == sizeof(SIZE) &&
                  sizeof(CRect) == sizeof(RECT),
              "the classes are the platform's records");
