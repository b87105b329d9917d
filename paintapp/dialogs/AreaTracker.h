#pragma once
// The rectangle tracker of the play-area preview: a rectangle with eight
// square handles drawn by inverting, moved or sized with the mouse inside
// its bounds, never smaller than its minimum size.

#include "platform/gdi/GdiTypes.h"
#include "platform/user/UserTypes.h"

class CAreaTracker {
public:
    // Hit codes: 0..3 the corners from the top left clockwise, 4..7 the top,
    // right, bottom and left sides, 8 inside, -1 outside.
    enum : int { kOutside = -1, kInside = 8 };

    CAreaTracker();
    virtual ~CAreaTracker() = default;
    // Keeps a dragged rectangle inside the bounds with the minimum size.
    virtual void AdjustRect(int nHit, RECT* pRect);

    RECT m_rect{0, 0, 0, 0};
    int m_nMinWidth = 16;
    int m_nMinHeight = 16;
    int m_nHandleSize = 8;
    RECT m_bounds{0, 0, 0, 0};

    // Inverts the outline and the handles (twice restores the picture).
    void Draw(HDC dc) const;
    RECT GetHandleRect(int nHandle) const;
    int HitTest(int x, int y) const;
    // The sizing cursor over a handle (client area only); TRUE when set.
    BOOL SetCursor(HWND hOwner, UINT nHitTest) const;
    // A drag from the point until the button is let go, Escape or the right
    // button; TRUE when the rectangle changed.
    BOOL Track(HWND hOwner, int x, int y);

private:
    int fnFirstHandle() const;
};
