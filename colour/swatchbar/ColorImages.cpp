/*
 * Paints the colour boxes and pictures of a palette bar and turns clicks, hovering and right
 * clicks on them into notifications. For a picture, the pointer position is tested against the
 * area inside the frames, converted to a buffer pixel through BufferX and read through the virtual
 * fnGetColorAt. A clicked colour then travels up the parent windows to a dialog bar and on to the
 * host callback, while a hovered one goes to the callback alone. Grids override those two virtuals
 * to add a page offset and a display palette, so the click and hover handlers serve them
 * unchanged.
 */
#include "colour/swatchbar/ColorImages.h"

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccolor/DrawBox.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"

namespace {

// The address of a static inside this code identifies the module it was linked into, so the cursor
// and menu resources are loaded from there and not from the host program.
HINSTANCE Self() {
    static int anchor;
    return kn::ModuleFromAddress(&anchor);
}

HCURSOR g_pickCursor = nullptr;
// Kept apart from the handle so that a null result is remembered too and the host is not asked
// again.
bool g_pickAsked = false;

COLORREF ColourOf(const BYTE* rgb) {
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// A client area of 100 by 50 gives (2, 2)-(98, 48). PtInRect leaves out the right and bottom
// edges, so x from 2 to 97 counts as inside.
CRect ImageArea(const CWnd* wnd) {
    CRect area;
    wnd->GetClientRect(&area);
    area.DeflateRect(2, 2);
    return area;
}

// The double frame of pictures; the rectangle left inside it.
CRect DrawFrames(CDC& dc, CRect rect) {
    for (int i = 0; i < 2; ++i) {
        zlDrawBox(dc.GetSafeHdc(), &rect, ZL_BOX_SUNKEN);
        // Shrinking after each frame puts the second inside the first. The total inset of 2 must
        // match ImageArea and the 2 subtracted in BufferX, or picks would miss the pixel shown.
        rect.DeflateRect(1, 1);
    }
    return rect;
}

} // namespace

void gfnNotifyColor(HWND hWnd, COLORREF colour, UINT nSubCode) {
    const WPARAM code = ZFC_MAKECODE(9, nSubCode);
    for (HWND at = hWnd; at; at = GetParent(at)) {
        // The permanent lookup yields null for windows without an MFC object of their own, and the
        // walk simply passes over them. It starts at hWnd itself.
        CWnd* wnd = CWnd::FromHandlePermanent(at);
        if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CDialogBar))) {
            wnd->SendMessage(ZFC_COMMNOTIFY, code, static_cast<LPARAM>(colour));
            break;
        }
    }
    // Runs whether or not a bar was found, and after the bar has finished, since SendMessage
    // returns only then.
    zfcRunCallBack(ZFC_COMMNOTIFY, code, static_cast<LPARAM>(colour), 0);
}

HCURSOR gfnGetPaletteCursor() {
    if (!g_pickAsked) {
        // Set before the callback, so a call that re-enters from the host returns the null handle
        // and does not ask a second time.
        g_pickAsked = true;
        HCURSOR cursor = nullptr;
        zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(10, 0), reinterpret_cast<LPARAM>(&cursor), 0);
        if (!cursor)
            cursor = LoadCursorA(Self(), MAKEINTRESOURCEA(IDC_SWATCH_PICK));
        g_pickCursor = cursor;
    }
    return g_pickCursor;
}

// Colour boxes.

IMPLEMENT_DYNAMIC(CCommonColorBox, COneColorBox)

BEGIN_MESSAGE_MAP(CCommonColorBox, COneColorBox)
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
ON_WM_CONTEXTMENU()
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CCommonColorBox::fnCreateBox(CWnd* pParent, const RECT& rect, UINT nID, BOOL bFrame, DWORD dwStyle,
                                  DWORD dwExStyle) {
    if (!fnCreate(pParent, rect, nID, dwStyle, dwExStyle))
        return FALSE;
    // Stored only once the window exists; a failed creation leaves the flag as it was.
    m_bFrame = bFrame;
    fnSetCursorType(bFrame ? 1 : 2);
    return TRUE;
}

LRESULT CCommonColorBox::OnZFCCommNotify(WPARAM wParam, LPARAM lParam) {
    // A framed box swallows the filter change here, so the base class never sees it and the shown
    // colour stays.
    if (HIWORD(wParam) == ZFC_FILTER_CHANGED && m_bFrame)
        return 0;
    return COneColorBox::OnZFCCommNotify(wParam, lParam);
}

void CCommonColorBox::OnContextMenu(CWnd*, CPoint) {
    // Default hands the message to the window procedure's default handling and bypasses the
    // handler of COneColorBox, which is what keeps the colour menu closed.
    Default();
}

void CCommonColorBox::OnPaint() {
    // Constructed before the early return because BeginPaint validates the window; without it
    // WM_PAINT would keep coming for a box with no buffer.
    CPaintDC dc(this);
    if (!fnGetBuffer())
        return;
    CRect rect;
    GetClientRect(&rect);
    zlDrawBox(dc.GetSafeHdc(), &rect, m_bFrame ? ZL_BOX_RAISED : ZL_BOX_SUNKEN);
    rect.DeflateRect(1, 1);
    zlShowImageBuf(dc.GetSafeHdc(), fnGetBuffer(), &rect, 0, 0, nullptr, 1, 1);
}

IMPLEMENT_DYNAMIC(CCustomColorBox, CCommonColorBox)

BEGIN_MESSAGE_MAP(CCustomColorBox, CCommonColorBox)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CCustomColorBox::fnCreateBox(CWnd* pParent, const RECT& rect, UINT nID, BOOL bFrame, DWORD dwStyle,
                                  DWORD dwExStyle) {
    return CCommonColorBox::fnCreateBox(pParent, rect, nID, bFrame, dwStyle, dwExStyle);
}

void CCustomColorBox::OnContextMenu(CWnd* pWnd, CPoint point) {
    // Names COneColorBox directly to skip the override in CCommonColorBox that suppresses the
    // menu.
    COneColorBox::OnContextMenu(pWnd, point);
}

// Plain pictures.

IMPLEMENT_DYNAMIC(CColorPalImage, CWnd)

BEGIN_MESSAGE_MAP(CColorPalImage, CWnd)
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CColorPalImage::CColorPalImage() = default;

CColorPalImage::~CColorPalImage() {
    if (m_hImage)
        buf32Free(m_hImage);
}

void CColorPalImage::fnSetBuffer(HBUF32 hImage) {
    // Setting the handle already held must not free it. Passing null drops the picture. Nothing is
    // repainted here, so the caller has to invalidate the window.
    if (m_hImage && m_hImage != hImage)
        buf32Free(m_hImage);
    m_hImage = hImage;
}

BOOL CColorPalImage::fnGetColorAt(int x, int y, BYTE* rgb) {
    return gfnGetColorAt(m_hImage, nullptr, x, y, rgb);
}

BOOL CColorPalImage::fnCreateWnd(CWnd* pParent, const RECT& rect, UINT nID, DWORD dwStyle, DWORD dwExStyle) {
    // The class has no background brush, so nothing is erased ahead of OnPaint, and no cursor.
    // With CS_DBLCLKS the second press of a double click arrives as WM_LBUTTONDBLCLK, not as
    // another WM_LBUTTONDOWN.
    return CreateEx(dwExStyle, AfxRegisterWndClass(CS_DBLCLKS), "", dwStyle, rect, pParent, nID);
}

BOOL CColorPalImage::InImageArea(CPoint point) const {
    return ImageArea(this).PtInRect(point);
}

LRESULT CColorPalImage::OnZFCCommNotify(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) == 18)
        Invalidate(FALSE);
    return 0;
}

void CColorPalImage::OnSize(UINT, int, int) {}

void CColorPalImage::OnPaint() {
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(&rect);
    rect = DrawFrames(dc, rect);
    if (m_hImage)
        zlShowImageBuf(dc.GetSafeHdc(), m_hImage, &rect, 0, 0, nullptr, 1, 1);
}

void CColorPalImage::OnLButtonDown(UINT, CPoint point) {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    // The parent expects its own client coordinates: with the picture's client origin at (10, 20)
    // in the parent, a click at (5, 5) is sent as (15, 25).
    MapWindowPoints(parent, &point, 1);
    parent->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
}

void CColorPalImage::OnMouseMove(UINT, CPoint) {}

// Pictures that choose colours.

IMPLEMENT_DYNAMIC(CColorPalClrImage, CColorPalImage)

BEGIN_MESSAGE_MAP(CColorPalClrImage, CColorPalImage)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CONTEXTMENU()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

void CColorPalClrImage::OnLButtonDown(UINT nFlags, CPoint point) {
    c32ResetDLLErrInfo();
    if (m_hImage) {
        // The command is sent before the colour is read and also for clicks on the frame, which
        // report no colour.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
        BYTE rgb[3];
        if (InImageArea(point) && fnGetColorAt(BufferX(point.x), point.y - 2, rgb))
            gfnNotifyColor(m_hWnd, ColourOf(rgb), nFlags);
    }
    zlShowErrMessage(nullptr);
}

void CColorPalClrImage::OnMouseMove(UINT, CPoint point) {
    BYTE rgb[3];
    if (m_hImage && InImageArea(point) && fnGetColorAt(BufferX(point.x), point.y - 2, rgb)) {
        COLORREF colour = ColourOf(rgb);
        // The host receives a pointer to a local variable, valid only during the callback, unlike
        // code 9, which carries the colour by value.
        zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(15, 2), reinterpret_cast<LPARAM>(&colour), 0);
    }
}

BOOL CColorPalClrImage::OnSetCursor(CWnd*, UINT, UINT) {
    CPoint point;
    GetCursorPos(&point);
    ScreenToClient(&point);
    if (!InImageArea(point))
        return FALSE;
    SetCursor(gfnGetPaletteCursor());
    return TRUE;
}

void CColorPalClrImage::OnContextMenu(CWnd*, CPoint point) {
    // GetKeyState is negative while the key is down, so this branch is the right click without
    // Ctrl. The point is in screen coordinates, as WM_CONTEXTMENU delivers it.
    if (GetKeyState(VK_CONTROL) >= 0) {
        zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(0, 0), MAKELPARAM(point.x, point.y), 0);
        return;
    }
    HMENU menu = LoadMenuA(Self(), MAKEINTRESOURCEA(IDM_SWATCH_PAGES));
    if (!menu)
        return;
    CWnd* page = GetParent();
    CWnd* bar = page ? page->GetParent() : nullptr;
    // The bar radio-marks its current page when the menu opens.
    if (HMENU popup = GetSubMenu(menu, 0); popup && bar) {
        CheckMenuItem(popup, ID_SWATCH_COMPACT, MF_BYCOMMAND | (m_nCompact ? MF_CHECKED : MF_UNCHECKED));
        // The bar is the owner window, so the chosen command goes to it and not to the picture or
        // page.
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, bar->m_hWnd, nullptr);
    }
    // TrackPopupMenu returns after the menu has closed, and destroying the menu also destroys its
    // popup.
    DestroyMenu(menu);
}

// Grids.

IMPLEMENT_DYNAMIC(CColorPalClrGridImage, CColorPalClrImage)

BEGIN_MESSAGE_MAP(CColorPalClrGridImage, CColorPalClrImage)
ON_WM_PAINT()
END_MESSAGE_MAP()

CColorPalClrGridImage::~CColorPalClrGridImage() {
    // Only the display palette is deleted; the source palette belongs to the page. The base
    // destructor then frees the buffer.
    if (m_hDisplayPal)
        DeleteObject(m_hDisplayPal);
}

BOOL CColorPalClrGridImage::fnGetColorAt(int x, int y, BYTE* rgb) {
    return gfnGetColorAt(m_hImage, m_hDisplayPal, x, y, rgb);
}

void CColorPalClrGridImage::fnSetGridLayout(int nCellWidth, int nCellHeight, int nLineWidth, int nPageWidth,
                                            int nPageCount) {
    gfnSetGridLayout(&m_layout, nCellWidth, nCellHeight, nLineWidth, nPageWidth, nPageCount);
}

void CColorPalClrGridImage::fnNextGridPage() {
    // The layout may advance before the window is created; the repaint is then skipped.
    if (gfnNextGridPage(&m_layout) && m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

// Takes x and y relative to the visible image area, without the page offset. On page 1 of width
// 200, client x 12 is passed here as 10, while BufferX gives 210.
BOOL CColorPalClrGridImage::fnHitTestCell(int x, int y, int* pnIndex, RECT* prcCell) const {
    int h = 0;
    if (!m_hImage || !buf32GetWHU(m_hImage, nullptr, &h, nullptr))
        return FALSE;
    return gfnHitTestCell(&m_layout, h, x, y, pnIndex, prcCell);
}

void CColorPalClrGridImage::fnSetPalettes(HPALETTE hDisplay, HPALETTE hSource) {
    // The same palette may be set again, for instance with a new source, without being deleted.
    if (m_hDisplayPal && m_hDisplayPal != hDisplay)
        DeleteObject(m_hDisplayPal);
    m_hDisplayPal = hDisplay;
    m_hSourcePal = hSource;
}

void CColorPalClrGridImage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const CRect inner = DrawFrames(dc, client);
    if (!m_hImage)
        return;
    // The source x selects the page: page 2 of width 160 starts at buffer column 320.
    zlShowImageBuf(dc.GetSafeHdc(), m_hImage, &inner, m_layout.nCurPage * m_layout.nPageWidth, 0,
                   m_hDisplayPal, 0, 1);
    // The layout is all zero until fnSetGridLayout is called. Zero steps would keep the loops
    // below from advancing, so the picture is then left without lines.
    if (m_layout.nCellWidth <= 0 || m_layout.nCellHeight <= 0 || m_layout.nLineWidth <= 0)
        return;
    CGdiObject* old = dc.SelectStockObject(WHITE_PEN);
    // The inner loop advances x too, so each step is a cell plus its line. With cells of 10 and
    // lines of 1, lines fall at offsets 10, 21 and 32.
    for (int x = inner.left + m_layout.nCellWidth; x < inner.right; x += m_layout.nCellWidth)
        for (int i = 0; i < m_layout.nLineWidth && x < inner.right; ++i, ++x) {
            dc.MoveTo(x, inner.top);
            dc.LineTo(x, inner.bottom);
        }
    for (int y = inner.top + m_layout.nCellHeight; y < inner.bottom; y += m_layout.nCellHeight)
        for (int i = 0; i < m_layout.nLineWidth && y < inner.bottom; ++i, ++y) {
            dc.MoveTo(inner.left, y);
            dc.LineTo(inner.right, y);
        }
    dc.SelectObject(old);
}

// Palette grids.

IMPLEMENT_DYNAMIC(CColorPalClrGridPalImage, CColorPalClrGridImage)

BEGIN_MESSAGE_MAP(CColorPalClrGridPalImage, CColorPalClrGridImage)
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

void CColorPalClrGridPalImage::OnContextMenu(CWnd* pWnd, CPoint point) {
    c32ResetDLLErrInfo();
    if (!m_hImage) {
        zlShowErrMessage(nullptr);
        return;
    }
    // A copy is converted, because the base handler needs the original screen point.
    CPoint at = point;
    ScreenToClient(&at);
    if (GetKeyState(VK_CONTROL) < 0 || !InImageArea(at)) {
        CColorPalClrImage::OnContextMenu(pWnd, point);
        return;
    }
    BYTE rgb[3];
    if (!zlCheckMinMemory(1, 0x80000) || !fnGetColorAt(BufferX(at.x), at.y - 2, rgb)) {
        zlShowErrMessage(nullptr);
        return;
    }
    int filter = 0;
    zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(13, 0), reinterpret_cast<LPARAM>(&filter), 0);
    const COLORREF before = ColourOf(rgb);
    COLORREF colour = before;
    int index = 0;
    RECT cell{};
    // The high byte is masked off before comparing, since ColourOf leaves it zero; a choice
    // differing only there counts as no change.
    if (ShowColorPopupMenu(m_hWnd, &colour, filter) && (colour & 0xFFFFFF) != before &&
        fnHitTestCell(at.x - 2, at.y - 2, &index, &cell)) {
        PALETTEENTRY entry{};
        // Reading the entry first keeps its peFlags when the three colour bytes are replaced.
        if (m_hDisplayPal && GetPaletteEntries(m_hDisplayPal, static_cast<UINT>(index), 1, &entry) == 1) {
            entry.peRed = GetRValue(colour);
            entry.peGreen = GetGValue(colour);
            entry.peBlue = GetBValue(colour);
            SetPaletteEntries(m_hDisplayPal, static_cast<UINT>(index), 1, &entry);
            if (m_hSourcePal)
                SetPaletteEntries(m_hSourcePal, static_cast<UINT>(index), 1, &entry);
            // The cell comes back relative to the image area; (10, 0)-(20, 10) becomes (12,
            // 2)-(22, 12) in client coordinates.
            OffsetRect(&cell, 2, 2);
            InvalidateRect(&cell, FALSE);
            // The buffer holds indices and stays untouched, so repainting the cell is enough to
            // show the new colour, and it is done before anyone is notified.
            UpdateWindow();
            gfnNotifyColor(m_hWnd, colour & 0xFFFFFF, 0);
        }
    }
    zlShowErrMessage(nullptr);
}
