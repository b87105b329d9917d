/*
 * Moves colours from the drawing into a row of cells, and from the cells to the style panel. A
 * press in the view runs through fnPickColor, the colour filter and fnSetCellColor, which writes
 * the settings table first and the cell window second. The table holds the colours and the windows
 * only show them, so reading a cell works without its window. Both routes into fnSelectCell, a
 * click on a cell and a press beside it, decide where the next pick lands. ZFC_COMMNOTIFY messages
 * reach the same cells through OnColorMessage.
 */
#include "vectorapp/tools/EyedropperTool.h"

#include "platform/gdi/Gdi.h"
#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfcstatu/Status.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/ToolPos.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CEyedropperTool, CTool)

BEGIN_MESSAGE_MAP(CEyedropperTool, CTool)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_CONTROL_RANGE(BN_CLICKED, VXEYE_FIRST_CELL, VXEYE_LAST_CELL, OnCell)
ON_MESSAGE(ZFC_COMMNOTIFY, OnColorMessage)
END_MESSAGE_MAP()

namespace {
// High words of the colour message the tool answers.
constexpr int kCopyColors = 6;
constexpr int kSetCell = 7;
constexpr int kPicked = 9;
// Already a whole WPARAM, with 12 in the high word and 0 in the low word; the constants above are
// bare high words, compared after HIWORD.
constexpr WPARAM kDisplayMode = 0xC0000;

// Returns a reference into the UI settings, so assigning to it changes the stored colour. There is
// no range check: callers must pass an id from 691 (index 0) to 706 (index 15).
COLORREF& TableEntry(int nId) {
    return VxUIConfig().m_customColors[static_cast<size_t>(nId - VXEYE_FIRST_CELL)];
}

bool IsCell(int nId) {
    return nId >= VXEYE_FIRST_CELL && nId <= VXEYE_LAST_CELL;
}
} // namespace

int ApplyColorFilter(CWnd* pWnd, COLORREF* pColour, BOOL bWarn) {
    if (!pColour)
        return 0;
    const int pref = VxPreferences().m_nColorFilter;
    if (pref != 0 && pref != 1)
        return 1;
    *pColour = zlColorFilter(*pColour, pref == 0 ? ZFC_FILTER_NTSC : ZFC_FILTER_PAL,
                             pWnd ? pWnd->m_hWnd : nullptr, bWarn);
    return 1;
}

int VxCellDisplayMode() {
    const int pref = VxPreferences().m_nColorFilter;
    return pref == 0 ? 1 : pref == 1 ? 2 : 0;
}

CEyedropperTool* VxEyedropperTool() {
    return dynamic_cast<CEyedropperTool*>(VxTools().fnGetTool(VXTOOL_EYEDROPPER));
}

CEyedropperTool::CEyedropperTool() : CTool(VXTOOL_EYEDROPPER) {}

// Cell windows are destroyed here, while the tool they were created with still exists; cells whose
// creation failed have no handle and are passed over.
CEyedropperTool::~CEyedropperTool() {
    for (CColorBoxEx& cell : m_cells)
        if (cell.m_hWnd)
            cell.DestroyWindow();
}

CColorBoxEx* CEyedropperTool::fnGetCell(int nId) {
    return IsCell(nId) ? &m_cells[static_cast<size_t>(nId - VXEYE_FIRST_CELL)] : nullptr;
}

BOOL CEyedropperTool::OnInitDialog() {
    CTool::OnInitDialog();
    const int mode = VxCellDisplayMode();
    for (int i = 0; i < 16; ++i) {
        const int id = VXEYE_FIRST_CELL + i;
        CColorBoxEx& cell = m_cells[static_cast<size_t>(i)];
        // Cells are 24 wide with a gap of 2: the first spans x 8 to 32, the last 398 to 422.
        // fnHitRect repeats these numbers for a cell without a window, so change both together.
        VxColorBoxCreate rec{TRUE, this, static_cast<UINT>(id), 8 + 26 * i, 8, 32 + 26 * i, 26, FALSE};
        if (!cell.fnCreate(rec))
            continue;
        cell.fnSetColor(TableEntry(id));
        cell.fnSetCursorType(2);
        cell.SendMessage(ZFC_COMMNOTIFY, kDisplayMode, mode);
    }
    m_nSelCell = VXEYE_FIRST_CELL;
    m_bUpdatingControls = FALSE;
    return TRUE;
}

void CEyedropperTool::fnSendDisplayMode() {
    const int mode = VxCellDisplayMode();
    for (CColorBoxEx& cell : m_cells)
        if (cell.m_hWnd)
            cell.SendMessage(ZFC_COMMNOTIFY, kDisplayMode, mode);
}

void CEyedropperTool::fnSetCellColor(int nId, COLORREF colour) {
    if (!IsCell(nId))
        return;
    // Keeps the red, green and blue bytes and drops the top one, so 0x02FF8040 is stored as
    // 0xFF8040.
    colour &= 0xFFFFFF;
    TableEntry(nId) = colour;
    if (CColorBoxEx* cell = fnGetCell(nId); cell && cell->m_hWnd)
        cell->fnSetColor(colour);
}

COLORREF CEyedropperTool::fnGetCellColor(int nId) const {
    return IsCell(nId) ? TableEntry(nId) : 0;
}

// ---------------------------------------------------------------- picking

BOOL CEyedropperTool::fnPickColor(CVxView* pView, int x, int y, COLORREF* pColour, BOOL* pWireframe) {
    const BOOL wire = pView->m_nDisplayMode == VXMODE_WIREFRAME;
    if (pWireframe)
        *pWireframe = wire;
    if (wire) {
        // Outlines show in XOR over white: only untouched white-ish pixels
        // (full red) are kept, anything else counts as black.
        CClientDC dc(pView);
        // CLR_INVALID is 0xFFFFFFFF, whose red byte is also 255, so it needs its own test or a
        // failed read would pass as white.
        const COLORREF c = ::GetPixel(dc.GetSafeHdc(), x, y);
        *pColour = (c != CLR_INVALID && GetRValue(c) == 255) ? (c & 0xFFFFFF) : RGB(0, 0, 0);
        return TRUE;
    }
    BYTE rgb[3] = {0, 0, 0};
    // On failure the caller's colour is left unwritten; the result must be checked before using
    // it.
    if (!pView->fnGetColorAt(rgb, CPoint(x, y)))
        return FALSE;
    *pColour = RGB(rgb[0], rgb[1], rgb[2]);
    return TRUE;
}

void CEyedropperTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    VxDelayTimer().fnStopNotify();
    COLORREF colour = 0;
    BOOL wire = FALSE;
    if (fnPickColor(view, x, y, &colour, &wire)) {
        // A wireframe pick is a screen pixel already reduced to black or a full-red colour, and it
        // is stored unfiltered.
        if (!wire)
            ApplyColorFilter(this, &colour, TRUE);
        fnSetCellColor(m_nSelCell, colour);
    } else {
        // Nothing could be rendered there: the cell keeps its colour.
        ::MessageBeep(1);
    }
    CTool::fnOnLButtonDown(view, nFlags, x, y);
}

void CEyedropperTool::fnOnMouseMove(CView* pView, UINT, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    CVxStatusBar* bar = VxStatusBar();
    if (!view || !bar)
        return;
    const CPointd pos = VxRulerPos(view, x, y);
    COLORREF colour = 0;
    // The status bar gets the colour before filtering, so with a filter preference set it can
    // differ from what a press at the same point stores.
    if (!fnPickColor(view, x, y, &colour, nullptr))
        return;
    const BYTE rgb[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    bar->fnShowPosition(pos.x, pos.y, ZST_COLOR_RGB, rgb, 0);
}

BOOL CEyedropperTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    // A cursor from LoadCursor is shared, so loading it on every call leaks nothing and it must
    // not be destroyed. If loading fails, the current cursor stays.
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(204)))
        ::SetCursor(c);
    return TRUE;
}

int CEyedropperTool::fnToolHitTest(CPoint, void*) {
    return -1;
}

LRESULT CEyedropperTool::fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) {
    // The cells got their display mode in OnInitDialog; this code reads the preference again and
    // sends them the present one.
    if (nCode == 110) {
        VxDelayTimer().fnStopNotify();
        fnSendDisplayMode();
    } else if (nCode == 1) {
        for (CColorBoxEx& cell : m_cells)
            if (cell.m_hWnd)
                cell.Invalidate(TRUE);
    }
    return CTool::fnOnNotify(pSender, nCode, wParam, lParam);
}

void CEyedropperTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (view && view == VxCurrentView())
        fnShowHandles(view, pDC, &rect);
}

// ---------------------------------------------------------------- cells

CRect CEyedropperTool::fnHitRect(int nId) {
    CRect r(8 + 26 * (nId - VXEYE_FIRST_CELL), 8, 32 + 26 * (nId - VXEYE_FIRST_CELL), 26);
    if (CColorBoxEx* cell = fnGetCell(nId); cell && cell->m_hWnd) {
        cell->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    r.OffsetRect(-1, -1);
    r.InflateRect(2, 2);
    return r;
}

void CEyedropperTool::fnDrawMarker(CDC* pDC) {
    const CRect r = fnHitRect(m_nSelCell);
    const int a = r.left, b = r.bottom;
    // A small triangle pointing up at the cell. With the rectangle (5, 5, 33, 27) its tip is at
    // (16, 27) and its base runs from x 13 to 19 at y 30.
    const POINT tri[3] = {{a + 11, b}, {a + 8, b + 3}, {a + 14, b + 3}};
    HDC dc = pDC->GetSafeHdc();
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::Polygon(dc, tri, 3);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
}

void CEyedropperTool::fnSelectCell(int nId) {
    if (!IsCell(nId) || nId == m_nSelCell)
        return;
    if (m_hWnd) {
        const CRect old = fnHitRect(m_nSelCell);
        CRect area(old.left + 8, old.bottom, old.left + 16, old.bottom + 4);
        InvalidateRect(&area, TRUE);
        UpdateWindow();
    }
    m_nSelCell = nId;
    if (m_hWnd) {
        CClientDC dc(this);
        fnDrawMarker(&dc);
    }
}

void CEyedropperTool::OnPaint() {
    CPaintDC dc(this);
    fnDrawMarker(&dc);
}

void CEyedropperTool::OnLButtonDown(UINT nFlags, CPoint point) {
    VxDelayTimer().fnStopNotify();
    for (int id = VXEYE_FIRST_CELL; id <= VXEYE_LAST_CELL; ++id) {
        const CRect r = fnHitRect(id);
        // Only x is compared, so a press above or below a cell selects it too. The grown
        // rectangles overlap: 691 covers x 5 to 33 and 692 covers 31 to 59, so x 32 goes to 691,
        // the first match.
        if (point.x >= r.left && point.x <= r.right) {
            fnSelectCell(id);
            return;
        }
    }
    CTool::OnLButtonDown(nFlags, point);
}

void CEyedropperTool::OnCell(UINT nId) {
    const int id = static_cast<int>(nId);
    CColorBoxEx* cell = fnGetCell(id);
    if (!cell)
        return;
    VxDelayTimer().fnStopNotify();
    fnSelectCell(id);
    const int keys = cell->fnGetClickFlags();
    const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    CObjStyleCore* panel = VxStylePanel();
    // The cell is already selected by now, so a refused click (both keys held, or no enabled
    // panel) still changes where picks go.
    if ((ctrl && shift) || !panel || !panel->m_bEnabled) {
        ::MessageBeep(1);
        return;
    }
    COLORREF colour = cell->fnGetColor();
    // Filters a local copy; the cell and its table entry keep their colour.
    ApplyColorFilter(nullptr, &colour, FALSE);
    panel->fnSetColor(ctrl ? 1 : shift ? 2 : 0, colour);
}

LRESULT CEyedropperTool::OnColorMessage(WPARAM wParam, LPARAM lParam) {
    switch (HIWORD(wParam)) {
    case kCopyColors: {
        // lParam must point to room for sixteen COLORREFs, filled in cell order; the result is the
        // number written, or 0 for a null pointer.
        auto* out = reinterpret_cast<COLORREF*>(lParam);
        if (!out)
            return 0;
        for (int id = VXEYE_FIRST_CELL; id <= VXEYE_LAST_CELL; ++id)
            out[id - VXEYE_FIRST_CELL] = fnGetCellColor(id);
        return 16;
    }
    case kSetCell:
        // The low word names the cell: wParam 0x000702B3 sets cell 691. The colour is stored
        // unfiltered, and ids outside the row are ignored.
        fnSetCellColor(LOWORD(wParam), static_cast<COLORREF>(lParam));
        return 0;
    case kPicked:
        // While another tool is current the colour is dropped, so the selected cell does not
        // change behind the user's back.
        if (VxTools().fnGetCurToolId() == VXTOOL_EYEDROPPER) {
            COLORREF colour = static_cast<COLORREF>(lParam);
            ApplyColorFilter(nullptr, &colour, FALSE);
            fnSetCellColor(m_nSelCell, colour);
        }
        return 0;
    default:
        return 0;
    }
}
