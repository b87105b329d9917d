// The frame display control.

#include "paintapp/viewers/FrameDisplay.h"

#include <algorithm>

#include "paintapp/dialogs/RenderPreview.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/UserDraw.h"
#include "platform/kernel/Memory.h"
#include "platform/user/Paint.h"
#include "platform/user/User.h"

// Shows one packed DIB fitted into a child window and fetches it only when needed: painting with
// no DIB held sends the parent FRB_VM_GETDIB, and the handle that comes back is kept until
// fnSetDIB replaces it. Dropping the DIB and invalidating is therefore enough to refresh the
// picture. The control owns the global block and frees it. Its DrawDib handle is made with the
// window and made again when the display mode changes. The rows follow header and palette: a
// 40-byte header with 8 bits and biClrUsed 0 gives 40 + 256 * 4 = 1064.
size_t FrbDibRowsOffset(const BITMAPINFOHEADER* pHeader) {
    size_t colours = 0;
    if (pHeader->biBitCount <= 8) {
        const size_t most = size_t{1} << pHeader->biBitCount;
        colours = pHeader->biClrUsed ? std::min<size_t>(pHeader->biClrUsed, most) : most;
    }
    return pHeader->biSize + colours * 4;
}

CFrameDisplay::~CFrameDisplay() {
    fnSetDIB(nullptr);
    if (m_hDrawDib)
        DrawDibClose(m_hDrawDib);
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFrameDisplay::fnCreate(CWnd* pParent, UINT nId, int nLeft, int nTop, int nRight, int nBottom) {
    const RECT rc{nLeft, nTop, nRight, nBottom};
    if (!Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rc, pParent, nId))
        return FALSE;
    if (!m_hDrawDib)
        m_hDrawDib = DrawDibOpen();
    // On failure the child window stays until the destructor destroys it.
    return m_hDrawDib != nullptr;
}

void CFrameDisplay::fnSetDIB(HGLOBAL hDib) {
    // Without this test, setting the held handle again would free the block and then keep it.
    if (hDib == m_hDib)
        return;
    if (m_hDib) {
        ::GlobalUnlock(m_hDib);
        ::GlobalFree(m_hDib);
    }
    m_hDib = hDib;
}

LRESULT CFrameDisplay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        fnPaint(dc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    // fnPaint covers the whole client area itself, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_DISPLAYCHANGE:
        if (m_hDrawDib)
            DrawDibClose(m_hDrawDib);
        m_hDrawDib = DrawDibOpen();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CFrameDisplay::fnPaint(HDC dc) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    RECT edge = client;
    ::DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    // SendMessage returns after the parent has answered, so asked is final here. If it stays null,
    // the next paint asks again.
    if (!m_hDib) {
        HGLOBAL asked = nullptr;
        if (HWND parent = ::GetParent(m_hWnd))
            ::SendMessageA(parent, FRB_VM_GETDIB, static_cast<WPARAM>(m_nFrame),
                           reinterpret_cast<LPARAM>(&asked));
        fnSetDIB(asked);
    }
    const auto* header = m_hDib ? static_cast<const BITMAPINFOHEADER*>(::GlobalLock(m_hDib)) : nullptr;
    // A negative height is a top-down DIB and is drawn; only zero is refused.
    if (!header || header->biWidth <= 0 || header->biHeight == 0) {
        if (header)
            ::GlobalUnlock(m_hDib);
        ::FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        const std::string text = FrbString(24060);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
        // DT_CALCRECT only measures, and may narrow box, so box is reset to the full width before
        // the real drawing.
        RECT box = inner;
        ::DrawTextA(dc, text.c_str(), -1, &box, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
        const int height = box.bottom - box.top;
        box = inner;
        // Text 40 high in an area of 100 starts 30 down; text taller than the area starts at its
        // top.
        box.top = inner.top + std::max(0, static_cast<int>(inner.bottom - inner.top - height) / 2);
        ::DrawTextA(dc, text.c_str(), -1, &box, DT_CENTER | DT_WORDBREAK);
        return;
    }
    const int w = header->biWidth, h = std::abs(header->biHeight);
    RECT fitted;
    FitSizeToRect(0, 0, w, h, inner.left, inner.top, inner.right, inner.bottom, &fitted);
    const int dx = fitted.right - fitted.left, dy = fitted.bottom - fitted.top;
    // Only the size of fitted is used; the place is worked out here. A picture 160 wide in an area
    // of 200 starts 20 from the left.
    const int x = inner.left + (inner.right - inner.left - dx) / 2;
    const int y = inner.top + (inner.bottom - inner.top - dy) / 2;
    // The margin around the frame.
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // Top and bottom bands take the full width, the side bands only the picture's height, so the
    // picture is never painted over.
    const RECT bands[4] = {{inner.left, inner.top, inner.right, y},
                           {inner.left, y + dy, inner.right, inner.bottom},
                           {inner.left, y, x, y + dy},
                           {x + dx, y, inner.right, y + dy}};
    for (const RECT& band : bands)
        if (band.right > band.left && band.bottom > band.top)
            ::FillRect(dc, &band, face);
    const BYTE* bits = reinterpret_cast<const BYTE*>(header) + FrbDibRowsOffset(header);
    DrawDibDraw(m_hDrawDib, dc, x, y, dx, dy, header, bits, 0, 0, w, h, 0);
    ::GlobalUnlock(m_hDib);
}
