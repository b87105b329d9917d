/*
 * Lets one of sixteen boxes pick the base of a grid of shades and keeps boxes, picture and
 * selection frame in step. OnCreate restores the selection and makes the grid window; OnInitDialog
 * then makes the boxes and sets m_bInit, which OnSize and OnPaint wait for. The grid's buffer is
 * made at the latest when painting, and made again if the compact state has changed. A new
 * selection, a changed colour in the selected user box or a new filter rewrites that buffer
 * through FillGrid, which turns m_nSelected into shades.
 */
#include "colour/swatchbar/SwatchPage.h"

#include <cstdio>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/zfccolor/DrawBox.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"

namespace {

constexpr const char* kSection = "SwatchDialog";

// Base colours: hue, saturation, brightness and the steps of their shades.
struct BaseColour {
    int h, s, b, dh, ds, db;
};
constexpr BaseColour kBase[8] = {
    {120, 255, 255, 10, 60, 30}, {180, 255, 255, 4, 60, 30}, {240, 255, 255, 10, 60, 30},
    {300, 255, 255, 7, 60, 30},  {0, 255, 255, 8, 40, 30},   {30, 255, 255, 4, 40, 30},
    {28, 255, 185, 5, 40, 20},   {60, 255, 255, 4, 60, 20},
};
// Written as 0xBBGGRR, so 0x00FF7F is red 127, green 255, blue 0. The first default has three
// equal channels and therefore gets the grey grid in FillGrid.
constexpr COLORREF kUserDefaults[8] = {0x7F7F7F, 0x00FF7F, 0xFF007F, 0x7FBFFF,
                                       0xFF7FBF, 0x7F00FF, 0xFF7F00, 0x7FFF00};

COLORREF FromHsb(int h, int s, int b) {
    const int hsb[3] = {h, s, b};
    BYTE rgb[3] = {};
    i32ColorspaceConvert(rgb, hsb, 1, 3);
    return RGB(rgb[0], rgb[1], rgb[2]);
}

std::string UserKey(int i) {
    char key[32];
    std::snprintf(key, sizeof key, "CustomColor%d", i);
    return key;
}

void Place(CWnd& wnd, int x, int y, int w, int h) {
    wnd.SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

IMPLEMENT_DYNAMIC(CColorPalSwatchDlg, CColorPalNextPageDlg)

BEGIN_MESSAGE_MAP(CColorPalSwatchDlg, CColorPalNextPageDlg)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_COMMAND_RANGE(IDC_SWATCH_BASEBOX, IDC_SWATCH_USERBOX + 7, OnSelectBox)
ON_COMMAND(IDC_SWATCH_NEXTPAGE, OnNextPage)
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
END_MESSAGE_MAP()

int CColorPalSwatchDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CColorPalNextPageDlg::OnCreate(lpCreateStruct) == -1)
        return -1;
    CWinApp* app = AfxGetApp();
    const int selected =
        app ? static_cast<int>(app->GetProfileInt(kSection, "DefColorBox", IDC_SWATCH_BASEBOX))
            : IDC_SWATCH_BASEBOX;
    // The stored number later indexes kBase or m_user, so anything outside 3239..3254 falls back
    // to the first base box.
    m_nSelected =
        selected >= IDC_SWATCH_BASEBOX && selected <= IDC_SWATCH_USERBOX + 7 ? selected : IDC_SWATCH_BASEBOX;
    if (!m_grid.fnCreateWnd(this, CRect(0, 0, 0, 0), IDC_SWATCH_GRID, WS_CHILD | WS_VISIBLE,
                            WS_EX_NOPARENTNOTIFY))
        return -1;
    return 0;
}

BOOL CColorPalSwatchDlg::OnInitDialog() {
    if (!CColorPalNextPageDlg::OnInitDialog())
        return FALSE;
    // Cleared while the boxes are made, because OnSize and OnPaint would otherwise use boxes that
    // have no window yet. It stays clear if one cannot be made.
    m_bInit = FALSE;
    CWinApp* app = AfxGetApp();
    for (int i = 0; i < 8; ++i) {
        if (!m_base[i].fnCreateBox(this, CRect(0, 0, 0, 0), IDC_SWATCH_BASEBOX + i, TRUE,
                                   WS_CHILD | WS_VISIBLE, 0))
            return FALSE;
        m_base[i].fnSetColor(FromHsb(kBase[i].h, kBase[i].s, kBase[i].b));
    }
    for (int i = 0; i < 8; ++i) {
        if (!m_user[i].fnCreateBox(this, CRect(0, 0, 0, 0), IDC_SWATCH_USERBOX + i, TRUE,
                                   WS_CHILD | WS_VISIBLE, WS_EX_NOPARENTNOTIFY))
            return FALSE;
        const auto colour = app ? static_cast<COLORREF>(app->GetProfileInt(
                                      kSection, UserKey(i).c_str(), static_cast<int>(kUserDefaults[i])))
                                : kUserDefaults[i];
        m_user[i].fnSetColor(colour);
    }
    m_bInit = TRUE;
    return TRUE;
}

void CColorPalSwatchDlg::OnDestroy() {
    if (CWinApp* app = AfxGetApp()) {
        // Stops at the first user box without a window, so a page that failed half-way does not
        // overwrite the stored colours of boxes it never set up.
        for (int i = 0; i < 8 && m_user[i].m_hWnd; ++i)
            app->WriteProfileInt(kSection, UserKey(i).c_str(), static_cast<int>(m_user[i].fnGetColor()));
        app->WriteProfileInt(kSection, "DefColorBox", m_nSelected);
    }
    CColorPalNextPageDlg::OnDestroy();
}

BOOL CColorPalSwatchDlg::FillGrid() {
    HBUF32 image = m_grid.fnGetBuffer();
    if (!image)
        return FALSE;
    if (m_nSelected < IDC_SWATCH_USERBOX) {
        const BaseColour& c = kBase[m_nSelected - IDC_SWATCH_BASEBOX];
        return gfnMakeSwatchGrid(image, 7, 2, 5, m_nFilter, c.h, c.s, c.b, c.dh, c.ds, c.db);
    }
    const COLORREF colour = m_user[m_nSelected - IDC_SWATCH_USERBOX].fnGetColor();
    const BYTE rgb[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    // A grey has no hue to build shades from. Other user colours share the steps 7, 60 and 30,
    // where the base colours bring their own.
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2])
        return gfnMakeGrayGrid(image, 8, 8, m_nFilter);
    int hsb[3] = {};
    i32ColorspaceConvert(hsb, rgb, 1, 2);
    return gfnMakeSwatchGrid(image, 7, 2, 5, m_nFilter, hsb[0], hsb[1], hsb[2], 7, 60, 30);
}

void CColorPalSwatchDlg::fnMakeImage() {
    // Either width gives 8 rows of 16 pixels (14 + 2, or 15 + 1 when compact). Normally 144 / (16
    // + 2) is 8 columns on one page; when compact, the 88 pixels are two pages of 44, and 44 / (10
    // + 1) is 4 columns a page.
    const int w = m_bCompact ? 88 : 144;
    const int h = 128;
    int iw = 0, ih = 0, bytes = 0;
    HBUF32 image = m_grid.fnGetBuffer();
    if (!image || !buf32GetWHU(image, &iw, &ih, &bytes) || iw != w || ih != h || bytes != 3) {
        HBUF32 made = nullptr;
        if (!buf32Alloc(&made, 24, w, h, 0, nullptr))
            return;
        m_grid.fnSetBuffer(made);
    }
    // OnPaint compares this with the page's state. A failed allocation returns before it is set,
    // so the next paint tries again.
    m_grid.m_nCompact = m_bCompact;
    if (!FillGrid())
        return;
    if (m_bCompact)
        m_grid.fnSetGridLayout(10, 15, 1, 44, 2);
    else
        m_grid.fnSetGridLayout(16, 14, 2, 144, 1);
}

void CColorPalSwatchDlg::fnRefreshImage() {
    FillGrid();
    m_grid.Invalidate(FALSE);
}

void CColorPalSwatchDlg::OnSize(UINT nType, int cx, int cy) {
    if (m_bInit) {
        // Boxes 14 high at steps of 16 leave 2 pixels between them, just enough for the 1-pixel
        // margin FrameOf adds round either neighbour.
        for (int i = 0; i < 8; ++i) {
            Place(m_base[i], m_bCompact ? 4 : 168, (m_bCompact ? 140 : 4) + 16 * i, 18, 14);
            Place(m_user[i], m_bCompact ? 32 : 196, (m_bCompact ? 140 : 4) + 16 * i, 18, 14);
        }
        if (m_bCompact)
            Place(m_grid, 4, 4, 47, 131);
        else
            Place(m_grid, 2, 2, 146, 130);
        ::ShowWindow(m_hNextButton, m_bCompact ? SW_SHOW : SW_HIDE);
    }
    CColorPalNextPageDlg::OnSize(nType, cx, cy);
}

CRect CColorPalSwatchDlg::FrameOf(int nID) const {
    CRect r;
    ::GetWindowRect(::GetDlgItem(m_hWnd, nID), &r);
    ScreenToClient(&r);
    r.InflateRect(1, 1);
    return r;
}

void CColorPalSwatchDlg::OnPaint() {
    if (!m_grid.fnGetBuffer() || m_grid.m_nCompact != m_bCompact)
        fnMakeImage();
    CColorPalNextPageDlg::OnPaint();
    if (!m_bInit)
        return;
    // The frame lies outside the box, on the page itself, so it is drawn after the base class has
    // painted there.
    CClientDC dc(this);
    const CRect frame = FrameOf(m_nSelected);
    zlDrawBox(dc.GetSafeHdc(), &frame, ZL_BOX_PLAIN);
}

void CColorPalSwatchDlg::OnSelectBox(UINT nID) {
    if (static_cast<int>(nID) != m_nSelected) {
        // The old frame must be measured before m_nSelected moves on. Its area is erased to remove
        // the frame; the new area needs no erasing, since OnPaint draws over it.
        const CRect old = FrameOf(m_nSelected);
        const CRect now = FrameOf(static_cast<int>(nID));
        InvalidateRect(&old, TRUE);
        InvalidateRect(&now, FALSE);
        m_nSelected = static_cast<int>(nID);
        if (FillGrid()) {
            m_grid.Invalidate(FALSE);
            m_grid.UpdateWindow();
        }
    }
    UpdateWindow();
}

void CColorPalSwatchDlg::OnNextPage() {
    m_grid.fnNextGridPage();
}

LRESULT CColorPalSwatchDlg::OnZFCCommNotify(WPARAM wParam, LPARAM lParam) {
    const int sub = LOWORD(wParam);
    if (HIWORD(wParam) == ZFC_BOX_CHANGED && sub >= IDC_SWATCH_USERBOX && sub <= IDC_SWATCH_USERBOX + 7) {
        // The sub-code is the box's identifier, so 3249 means m_user[2]. A box that is not
        // selected needs no new grid: its colour is read when it is selected.
        if (sub == m_nSelected && FillGrid())
            m_grid.Invalidate(FALSE);
        return 0;
    }
    return CColorPalNextPageDlg::OnZFCCommNotify(wParam, lParam);
}
