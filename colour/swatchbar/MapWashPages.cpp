/*
 * Supplies two pages for picking a colour from a picture: a single map, and a wash of one hue with
 * a bar beside it to choose that hue. Both make their picture when painting finds none, or one
 * made for the other compact mode, and bring it up to date when the filter changes. On the wash
 * page the mouse handlers pass a clamped position to MoveIndicator, which sets m_nIndicatorY;
 * FillWash then reads the hue from that row of the bar and redraws the wash. The row is stored in
 * the profile on destruction and read again on creation.
 */
#include "colour/swatchbar/MapWashPages.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Regions.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/z32base/HsbImage.h"
#include "platform/user/Input.h"
#include "platform/user/User.h"

namespace {

constexpr const char* kSection = "WashDialog";
constexpr const char* kIndicator = "Indicator";
constexpr int kHueRows = 128;

// Places a picture window over its image and the 2-pixel frame.
void Place(CWnd& wnd, int x, int y, int w, int h) {
    wnd.SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tells whether an image can be used again: right size and 3 bytes per pixel. A null image gives
// false.
bool HasSize(HBUF32 image, int w, int h) {
    int iw = 0, ih = 0, bytes = 0;
    return image && buf32GetWHU(image, &iw, &ih, &bytes) && iw == w && ih == h && bytes == 3;
}

} // namespace

// The Map page.

IMPLEMENT_DYNAMIC(CColorPalMapDlg, CColorPalCommDlg)

BEGIN_MESSAGE_MAP(CColorPalMapDlg, CColorPalCommDlg)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

int CColorPalMapDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CColorPalCommDlg::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!m_map.fnCreateWnd(this, CRect(0, 0, 0, 0), IDC_SWATCH_MAP, WS_CHILD | WS_VISIBLE,
                           WS_EX_NOPARENTNOTIFY))
        return -1;
    return 0;
}

BOOL CColorPalMapDlg::MakeMap() {
    const int w = m_bCompact ? 40 : 176;
    const int h = m_bCompact ? 288 : 128;
    // Taken out of the window while the call below may reuse or replace it. On the first run there
    // is none yet.
    HBUF32 image = m_map.fnDetachBuffer();
    if (!z32CreateHSBBarImage(&image, 3, w, h)) {
        // The buffer goes back to the window, and m_nCompact stays as it was.
        m_map.fnSetBuffer(image);
        return FALSE;
    }
    if (m_nFilter != 0 && !gfnFilterImage(image, m_nFilter)) {
        // A picture that could not be filtered is dropped rather than shown with wrong colours.
        // The window then has no buffer, so the next paint starts again.
        buf32Free(image);
        return FALSE;
    }
    m_map.fnSetBuffer(image);
    m_map.m_nCompact = m_bCompact;
    return TRUE;
}

void CColorPalMapDlg::fnMakeImage() {
    MakeMap();
}

void CColorPalMapDlg::fnRefreshImage() {
    // The filter is worked into the pixels, so the map is made anew from the unfiltered colours
    // instead of being filtered twice.
    fnMakeImage();
    m_map.Invalidate(FALSE);
}

void CColorPalMapDlg::OnSize(UINT nType, int cx, int cy) {
    CColorPalCommDlg::OnSize(nType, cx, cy);
    if (!m_bInit)
        return;
    // The window is the picture plus 2 pixels of frame on each side: 40 x 288 gives 44 x 292.
    if (m_bCompact)
        Place(m_map, 5, 4, 44, 292);
    else
        Place(m_map, 2, 2, 180, 132);
}

void CColorPalMapDlg::OnPaint() {
    if (!m_map.fnGetBuffer() || m_map.m_nCompact != m_bCompact)
        fnMakeImage();
    CColorPalCommDlg::OnPaint();
}

// The Wash page.

IMPLEMENT_DYNAMIC(CColorPalWashDlg, CColorPalCommDlg)

BEGIN_MESSAGE_MAP(CColorPalWashDlg, CColorPalCommDlg)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CColorPalWashDlg::CColorPalWashDlg() = default;

CColorPalWashDlg::~CColorPalWashDlg() {
    if (m_hIndicator)
        DeleteObject(m_hIndicator);
}

int CColorPalWashDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CColorPalCommDlg::OnCreate(lpCreateStruct) == -1)
        return -1;
    HBUF32 bar = nullptr;
    if (!buf32Alloc(&bar, 24, 8, kHueRows, 0, nullptr))
        return -1;
    // The bar is made with filter 0 because FillWash reads the pure hue back from its pixels.
    // Until fnSetBuffer below hands it over, the buffer must be freed here on failure.
    if (!gfnMakeGradient(bar, 8, kHueRows, -1, 0) ||
        !m_hueBar.fnCreateWnd(this, CRect(0, 0, 0, 0), IDC_SWATCH_HUEBAR, WS_CHILD | WS_VISIBLE, 0)) {
        buf32Free(bar);
        return -1;
    }
    m_hueBar.fnSetBuffer(bar);
    if (!m_wash.fnCreateWnd(this, CRect(0, 0, 0, 0), IDC_SWATCH_WASH, WS_CHILD | WS_VISIBLE,
                            WS_EX_NOPARENTNOTIFY))
        return -1;
    int row = static_cast<int>(AfxGetApp() ? AfxGetApp()->GetProfileInt(kSection, kIndicator, 64) : 64);
    // A stored row outside 0 to 127 falls back to the middle: 200 becomes 64.
    if (row < 0 || row >= kHueRows)
        row = 64;
    // With the top at 0, row + 2 has the same form as in OnSize, which can thus recover the row
    // when it first places the bar.
    m_rcHueBar.SetRectEmpty();
    m_nIndicatorY = row + 2;
    return 0;
}

BOOL CColorPalWashDlg::OnInitDialog() {
    if (!CColorPalCommDlg::OnInitDialog())
        return FALSE;
    // A triangle with its tip on the left, 4 pixels down. It stays at the origin, and OnPaint
    // moves it into place.
    const POINT corners[3] = {{0, 4}, {4, 8}, {4, 0}};
    m_hIndicator = CreatePolygonRgn(corners, 3, ALTERNATE);
    return TRUE;
}

void CColorPalWashDlg::OnDestroy() {
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(kSection, kIndicator, fnGetIndicatorRow());
    CColorPalCommDlg::OnDestroy();
}

BOOL CColorPalWashDlg::FillWash() {
    HBUF32 wash = m_wash.fnGetBuffer();
    int w = 0, h = 0;
    if (!wash || !buf32GetWHU(wash, &w, &h, nullptr))
        return FALSE;
    BYTE rgb[3];
    // Column 0 will do, as a row of the bar has one hue. The filter is applied to the wash below,
    // not to the colour read here.
    if (!m_hueBar.fnGetColorAt(0, fnGetIndicatorRow(), rgb))
        return FALSE;
    int hsb[3] = {};
    i32ColorspaceConvert(hsb, rgb, 1, 2);
    return gfnMakeGradient(wash, w, h, hsb[0], m_nFilter);
}

BOOL CColorPalWashDlg::MakeWash() {
    const int w = m_bCompact ? 40 : 160;
    const int h = m_bCompact ? 144 : 128;
    // A buffer of the right size is filled again; changing between the compact and full sizes
    // allocates a new one.
    if (!HasSize(m_wash.fnGetBuffer(), w, h)) {
        HBUF32 image = nullptr;
        if (!buf32Alloc(&image, 24, w, h, 0, nullptr))
            return FALSE;
        m_wash.fnSetBuffer(image);
    }
    if (!FillWash())
        return FALSE;
    m_wash.m_nCompact = m_bCompact;
    return TRUE;
}

void CColorPalWashDlg::fnMakeImage() {
    MakeWash();
}

void CColorPalWashDlg::fnRefreshImage() {
    // Without a buffer this does nothing, and the next paint makes the picture with the current
    // filter.
    FillWash();
    m_wash.Invalidate(FALSE);
}

void CColorPalWashDlg::OnSize(UINT nType, int cx, int cy) {
    if (m_bInit) {
        // Read before m_rcHueBar changes, since the indicator is kept in page coordinates. Row 64
        // is at y = 2 + 64 + 2 = 68 full-sized and at 164 + 64 + 2 = 230 in compact mode.
        const int row = fnGetIndicatorRow();
        if (m_bCompact) {
            Place(m_wash, 5, 4, 44, 148);
            Place(m_hueBar, 35, 164, 12, 132);
            // The rectangle takes in the 12 pixels of the bar and 8 more to its right, where the
            // indicator moves, so a press on either starts a drag.
            m_rcHueBar.SetRect(35, 164, 55, 296);
            m_nIndicatorX = 47;
        } else {
            Place(m_wash, 2, 2, 164, 132);
            Place(m_hueBar, 174, 2, 12, 132);
            m_rcHueBar.SetRect(174, 2, 194, 134);
            m_nIndicatorX = 186;
        }
        m_nIndicatorY = m_rcHueBar.top + row + 2;
    }
    CColorPalCommDlg::OnSize(nType, cx, cy);
}

void CColorPalWashDlg::OnPaint() {
    if (!m_wash.fnGetBuffer() || m_wash.m_nCompact != m_bCompact)
        fnMakeImage();
    CColorPalCommDlg::OnPaint();
    if (!m_hIndicator)
        return;
    CClientDC dc(this);
    // Less 4 because the tip lies 4 pixels below the top of the region, which puts it level with
    // the chosen row.
    OffsetRgn(m_hIndicator, m_nIndicatorX, m_nIndicatorY - 4);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    FillRgn(dc.GetSafeHdc(), m_hIndicator, frame);
    DeleteObject(frame);
    // OffsetRgn changes the region itself, so the same distance is taken off again; otherwise the
    // indicator would wander with every paint.
    OffsetRgn(m_hIndicator, -m_nIndicatorX, -(m_nIndicatorY - 4));
}

BOOL CColorPalWashDlg::MoveIndicator(int y) {
    // Taken before the position changes, so that the old mark can be erased below.
    const CRect old(m_nIndicatorX, m_nIndicatorY - 3, m_nIndicatorX + 4, m_nIndicatorY + 4);
    m_nIndicatorY = y;
    // Reads the new m_nIndicatorY, which is why that is set first.
    if (!FillWash())
        return FALSE;
    m_wash.Invalidate(FALSE);
    // Painted at once so that the wash follows the mouse during a drag.
    m_wash.UpdateWindow();
    InvalidateRect(&old, TRUE);
    const CRect now(m_nIndicatorX, y - 3, m_nIndicatorX + 4, y + 4);
    InvalidateRect(&now, FALSE);
    UpdateWindow();
    return TRUE;
}

void CColorPalWashDlg::EndDrag() {
    ReleaseCapture();
    ClipCursor(nullptr);
}

void CColorPalWashDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SWATCH_HUEBAR, 0), reinterpret_cast<LPARAM>(m_hueBar.m_hWnd));
    if (!m_rcHueBar.PtInRect(point)) {
        CColorPalCommDlg::OnLButtonDown(nFlags, point);
        return;
    }
    // If the wash cannot be redrawn, no drag begins.
    if (!MoveIndicator(ClampToBar(point.y)))
        return;
    // Holding the capture is also the sign of a running drag that the other mouse handlers test.
    SetCapture();
    // The cursor is kept in the strip right of the bar, over its 128 rows: full-sized that is x
    // from 186 to 193 and y from 4 to 131. ClipCursor needs screen coordinates.
    CRect confine(m_rcHueBar.left + 12, m_rcHueBar.top + 2, m_rcHueBar.right, m_rcHueBar.bottom - 2);
    ClientToScreen(&confine);
    ClipCursor(&confine);
}

// The cursor is confined to the bar while dragging; a point reported from
// beyond it still names the first or last row.
int CColorPalWashDlg::ClampToBar(int y) const {
    // Full-sized the limits are 4 and 131, rows 0 and 127; a y of 200 gives 131.
    return std::clamp(y, static_cast<int>(m_rcHueBar.top + 2), static_cast<int>(m_rcHueBar.bottom - 3));
}

void CColorPalWashDlg::OnMouseMove(UINT, CPoint point) {
    // The wash is redrawn only when the row changes, so sideways movement costs nothing.
    if (GetCapture() == this && ClampToBar(point.y) != m_nIndicatorY)
        MoveIndicator(ClampToBar(point.y));
}

void CColorPalWashDlg::OnLButtonUp(UINT, CPoint point) {
    if (GetCapture() != this)
        return;
    // The cursor is freed before the last move, so a failed redraw cannot leave it confined.
    EndDrag();
    if (ClampToBar(point.y) != m_nIndicatorY)
        MoveIndicator(ClampToBar(point.y));
}

// The system can break off a drag, for example when a dialog opens. The cursor is freed and the
// last row stays chosen.
void CColorPalWashDlg::OnCancelMode() {
    if (GetCapture() == this)
        EndDrag();
    CColorPalCommDlg::OnCancelMode();
}

void CColorPalWashDlg::OnLButtonDblClk(UINT nFlags, CPoint point) {
    // A double click on the hue strip ends here and does not reach the base class.
    if (m_rcHueBar.PtInRect(point))
        return;
    CColorPalCommDlg::OnLButtonDblClk(nFlags, point);
}
