/*
 * Draws a one-pixel frame as four thin filled rectangles, using one brush for the top and left
 * edges and another for the bottom and right.
 */
#include "platform/suite/zfccolor/DrawBox.h"

#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColors.h"

BOOL zlDrawBox(HDC dc, const RECT* rect, int style) {
    if (!dc || !rect || rect->right - rect->left < 2 || rect->bottom - rect->top < 2)
        return FALSE;
    HBRUSH topLeft, bottomRight;
    switch (style) {
    case ZL_BOX_PLAIN:
        topLeft = bottomRight = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        break;
    case ZL_BOX_SUNKEN:
        topLeft = GetSysColorBrush(COLOR_BTNSHADOW);
        bottomRight = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
        break;
    case ZL_BOX_RAISED:
        topLeft = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
        bottomRight = GetSysColorBrush(COLOR_BTNSHADOW);
        break;
    default:
        return FALSE;
    }
    const RECT& r = *rect;
    RECT top{r.left, r.top, r.right, r.top + 1};
    RECT left{r.left, r.top, r.left + 1, r.bottom};
    RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
    RECT right{r.right - 1, r.top, r.right, r.bottom};
    // The order decides the shared corners: top and left are filled last and win them. In a 10 x
    // 10 box at the origin, pixels (9, 0) and (0, 9) get the top-left brush.
    FillRect(dc, &bottom, bottomRight);
    FillRect(dc, &right, bottomRight);
    FillRect(dc, &top, topLeft);
    FillRect(dc, &left, topLeft);
    return TRUE;
}
