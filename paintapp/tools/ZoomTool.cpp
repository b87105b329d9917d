/*
 * Drives the zoom tool and the colour picker, which both act on the frame view they are handed or
 * on the active one. Zooms are handled as slider positions 0 to 30, and the slider follows the
 * view's zoom, going back to it when the view refuses a change. A dragged rectangle lives from
 * button down to button up or cancel, held in two points of the tool and one overlay bit of the
 * view. In the colour picker the selected box decides where a taken colour goes: to one of two
 * tool colours or to a custom colour.
 */
#include "paintapp/tools/ZoomTool.h"

#include <algorithm>
#include <string>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"

namespace {

constexpr int kSlider = 903, kText = 904;
// Bit of the view's m_nOverlay, set while the dragged rectangle is on the screen. It also tells
// the mouse handlers that a drag is running.
constexpr int kRectShown = 2;

bool ShiftHeld() {
    return (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

// A drag can go in any direction, while IntersectRect treats a rectangle with swapped sides as
// empty.
RECT Normalised(POINT a, POINT b) {
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Keeps the mouse on the visible part of the image during a drag. ClipCursor takes screen
// coordinates and holds until it is called with null, so each way out of the drag has to release
// it.
void ClipToImage(CFrbView* view) {
    RECT img;
    view->fnGetImageRect(&img);
    RECT client;
    view->GetClientRect(&client);
    ::IntersectRect(&img, &img, &client);
    POINT tl{img.left, img.top}, br{img.right, img.bottom};
    view->ClientToScreen(&tl);
    view->ClientToScreen(&br);
    const RECT screen{tl.x, tl.y, br.x, br.y};
    ::ClipCursor(&screen);
}

} // namespace

void FrbDropFloatingLayers() {
    CDocIterator docs;
    while (CDocument* d = docs.fnGetNext())
        if (auto* doc = dynamic_cast<CFrbDoc*>(d))
            doc->fnDropPaintLayers();
}

// ---- positions ------------------------------------------------------------------------

int FrbZoomPosition(FrbZoom zoom) {
    // Positions 16 to 30 are enlargements 2 to 16, 15 is actual size, and 14 down to 0 are
    // reductions 2 to 16: {1, 4} gives 18 and {2, 4} gives 12. Actual size must come as mode 0,
    // since {1, 1} would be clamped to 16.
    if (zoom.nMode == 1)
        return std::clamp(zoom.nFactor + 14, 16, 30);
    if (zoom.nMode == 2)
        return std::clamp(16 - zoom.nFactor, 0, 14);
    return 15;
}

FrbZoom FrbZoomAtPosition(int nPos) {
    // The inverse of FrbZoomPosition, with positions out of range pulled to the ends: 20 gives {1,
    // 6} and 10 gives {2, 6}.
    nPos = std::clamp(nPos, 0, 30);
    if (nPos >= 16)
        return FrbZoom{1, nPos - 14};
    if (nPos == 15)
        return FrbZoom{0, 1};
    return FrbZoom{2, 16 - nPos};
}

int FrbRectZoomPosition(int nFrom, int w, int h, int cw, int ch, const std::function<bool(FrbZoom)>& valid) {
    // The rectangle in image pixels at the present zoom.
    const int iw = nFrom < 15 ? w * (16 - nFrom) : w / (nFrom - 14);
    const int ih = nFrom < 15 ? h * (16 - nFrom) : h / (nFrom - 14);
    int best = nFrom;
    // Sizes only grow with the position, so the first one that is too large ends the search, as
    // does the first zoom that is not valid. A 100 x 50 rectangle drawn at position 15 in an 800 x
    // 600 client reaches 22 (800 x 400), because 23 would need a width of 900. With no better
    // position nFrom is returned.
    for (int p = nFrom + 1; p <= 30; ++p) {
        if (!valid(FrbZoomAtPosition(p)))
            break;
        const int zw = p < 15 ? iw / (16 - p) : iw * (p - 14);
        const int zh = p < 15 ? ih / (16 - p) : ih * (p - 14);
        if (zw > cw || zh > ch)
            break;
        best = p;
    }
    return best;
}

// ---- the zoom tool ------------------------------------------------------------------

BOOL CViewZoomTool::OnInitDialog() {
    CTool::OnInitDialog();
    if (HWND s = ::GetDlgItem(m_hWnd, kSlider)) {
        ::SendMessageA(s, TBM_SETRANGE, FALSE, MAKELPARAM(0, 30));
        ::SendMessageA(s, TBM_SETTICFREQ, 3, 0);
        ::SendMessageA(s, TBM_SETLINESIZE, 0, 1);
        ::SendMessageA(s, TBM_SETPAGESIZE, 0, 3);
    }
    // Starts at actual size, once the slider has its range; fnSync brings in the view's zoom on
    // activation.
    fnSetPos(15);
    return TRUE;
}

int CViewZoomTool::fnSliderPos() const {
    HWND s = m_hWnd ? ::GetDlgItem(m_hWnd, kSlider) : nullptr;
    return s ? int(::SendMessageA(s, TBM_GETPOS, 0, 0)) : 15;
}

// Moves the slider and its text but not the view's zoom. TBM_SETPOS sends no WM_HSCROLL, so this
// does not come back as a scroll. Position 12 shows factor 4 with text 28301, position 15 factor 1
// with text 28302.
void CViewZoomTool::fnSetPos(int nPos) {
    if (HWND s = ::GetDlgItem(m_hWnd, kSlider))
        ::SendMessageA(s, TBM_SETPOS, TRUE, nPos);
    const std::string text = nPos < 15 ? FrbFormat(28301, 16 - nPos) : FrbFormat(28302, nPos - 14);
    ::SetDlgItemTextA(m_hWnd, kText, text.c_str());
}

void CViewZoomTool::fnSync(CFrbView* pView) {
    if (!pView || !m_hWnd)
        return;
    const int p = FrbZoomPosition(pView->m_zoom);
    if (p != fnSliderPos())
        fnSetPos(p);
}

// The zoom may have changed while another tool was on, so the slider is synced on activation.
// Leaving drops the floating layers of all documents, except when the other tool is 503 or 505.
int CViewZoomTool::fnOnActivate(BOOL bOn, int nOther) {
    if (bOn)
        fnSync(FrbActiveView());
    else if (nOther != 503 && nOther != 505)
        FrbDropFloatingLayers();
    return CTool::fnOnActivate(bOn, nOther);
}

// DrawFocusRect inverts pixels, so a second call with the same points erases the first. Each erase
// must therefore come before m_ptStart, m_ptEnd or the zoom changes.
void CViewZoomTool::fnDrawRect(CFrbView* pView, HDC hdc) {
    RECT img, r = Normalised(m_ptStart, m_ptEnd), clip;
    pView->fnGetImageRect(&img);
    if (!::IntersectRect(&clip, &r, &img))
        return;
    ::DrawFocusRect(hdc, &clip);
}

void CViewZoomTool::fnDrawOverlays(CFrbView* pView, HDC hdc) {
    // A repaint wipes the inverted rectangle; drawing it again keeps the next erase from leaving a
    // trace.
    if (pView->m_nOverlay & kRectShown)
        fnDrawRect(pView, hdc);
}

int CViewZoomTool::fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) {
    const int pos = FrbZoomPosition(pView->m_zoom);
    // With Shift a click zooms out one step around the point and starts no drag. Only the path
    // that starts a drag returns 1.
    if (nFlags & MK_SHIFT) {
        if (pos > 0) {
            POINT at{x, y};
            if (pView->fnZoomStep(FALSE, &at))
                fnSetPos(FrbZoomPosition(pView->m_zoom));
        }
        return 0;
    }
    m_ptStart = m_ptEnd = POINT{x, y};
    d32IsInQueue(pView->m_hWnd, TRUE);
    if (HDC dc = ::GetDC(pView->m_hWnd)) {
        fnDrawRect(pView, dc);
        ::ReleaseDC(pView->m_hWnd, dc);
    }
    pView->m_nOverlay |= kRectShown;
    ClipToImage(pView);
    return 1;
}

void CViewZoomTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    if (!bCapture || !(pView->m_nOverlay & kRectShown)) {
        CTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
        return;
    }
    if (HDC dc = ::GetDC(pView->m_hWnd)) {
        // Erases at the old end point, then draws at the new one; moving m_ptEnd first would leave
        // the old rectangle behind.
        fnDrawRect(pView, dc);
        m_ptEnd = POINT{x, y};
        fnDrawRect(pView, dc);
        ::ReleaseDC(pView->m_hWnd, dc);
    }
}

int CViewZoomTool::fnOnLButtonUp(CFrbView* pView, UINT, int x, int y, BOOL bCapture) {
    if (!bCapture || !(pView->m_nOverlay & kRectShown))
        return 0;
    if (HDC dc = ::GetDC(pView->m_hWnd)) {
        fnDrawRect(pView, dc);
        ::ReleaseDC(pView->m_hWnd, dc);
    }
    // The bit is cleared before any zoom change, so a repaint caused by it does not draw the
    // rectangle back.
    pView->m_nOverlay &= ~kRectShown;
    ::ClipCursor(nullptr);
    m_ptEnd = POINT{x, y};
    const RECT r = Normalised(m_ptStart, m_ptEnd);
    const int h = FrbZoomPosition(pView->m_zoom);
    // Ten pixels in either direction make it a rectangle, so 12 x 3 counts as one; anything
    // smaller is a click, which enlarges one step around the point.
    if (r.right - r.left >= 10 || r.bottom - r.top >= 10) {
        RECT client;
        pView->GetClientRect(&client);
        const int p = FrbRectZoomPosition(h, int(r.right - r.left), int(r.bottom - r.top), int(client.right),
                                          int(client.bottom),
                                          [pView](FrbZoom z) { return pView->fnIsZoomValid(z) != FALSE; });
        if (p == h)
            return 0;
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        if (pView->fnSetZoom(FrbZoomAtPosition(p), &centre, TRUE))
            fnSetPos(p);
    } else if (h < 30) {
        const POINT at{x, y};
        if (pView->fnSetZoom(FrbZoomAtPosition(h + 1), &at, FALSE))
            fnSetPos(h + 1);
    }
    return 0;
}

void CViewZoomTool::fnOnCancelMode(CFrbView* pView) {
    // The capture is tested, so this has to run before the view gives it up. The drag ends without
    // changing the zoom.
    if (::GetCapture() != pView->m_hWnd || !(pView->m_nOverlay & kRectShown))
        return;
    if (HDC dc = ::GetDC(pView->m_hWnd)) {
        fnDrawRect(pView, dc);
        ::ReleaseDC(pView->m_hWnd, dc);
    }
    pView->m_nOverlay &= ~kRectShown;
    ::ClipCursor(nullptr);
}

int CViewZoomTool::fnOnSetCursor(CFrbView*, CWnd*, UINT nHitTest, UINT) {
    if (nHitTest != HTCLIENT)
        return 0;
    ::SetCursor(::LoadCursor(nullptr, ShiftHeld() ? IDC_SIZEALL : IDC_CROSS));
    return 1;
}

int CViewZoomTool::fnOnKeyDown(CFrbView* pView, UINT nChar, UINT, UINT) {
    // Escape goes through the view's WM_CANCELMODE instead of ending the drag here.
    if (nChar == VK_ESCAPE && ::GetCapture() == pView->m_hWnd) {
        pView->SendMessage(WM_CANCELMODE);
        return 1;
    }
    // The cursor is set directly because WM_SETCURSOR comes with mouse movement, not with a key
    // press.
    if (nChar == VK_SHIFT) {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
        return 1;
    }
    return 0;
}

int CViewZoomTool::fnOnKeyUp(CFrbView*, UINT nChar, UINT, UINT) {
    if (nChar == VK_SHIFT) {
        ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
        return 1;
    }
    return 0;
}

LRESULT CViewZoomTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HSCROLL: {
        const int code = LOWORD(wParam);
        // Only the two thumb codes carry the position in the message; for the others the slider is
        // asked.
        const int pos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? int(short(HIWORD(wParam))) : fnSliderPos();
        CFrbView* view = FrbActiveView();
        if (view && FrbZoomPosition(view->m_zoom) != pos) {
            // When the view refuses the zoom, the slider jumps back to the one still in force.
            if (!view->fnSetZoom(FrbZoomAtPosition(pos), nullptr, FALSE)) {
                fnSetPos(FrbZoomPosition(view->m_zoom));
                return 0;
            }
        }
        fnSetPos(pos);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == 901) {
            fnSetPos(15);
            if (CFrbView* view = FrbActiveView())
                if (view->m_zoom.nMode != 0)
                    view->fnSetZoom(FrbZoom{0, 1}, nullptr, FALSE);
            return 0;
        }
        if (LOWORD(wParam) == 902) {
            if (CFrbView* view = FrbActiveView()) {
                // SendMessage returns after the fit command has run, so fnSync reads the resulting
                // zoom.
                view->SendMessage(WM_COMMAND, 33204, 0);
                fnSync(view);
            }
            return 0;
        }
        break;
    case WM_FRB_DOCVIEW:
        fnSync(reinterpret_cast<CFrbView*>(lParam));
        break;
    default:
        break;
    }
    return CTool::WindowProc(message, wParam, lParam);
}

// ---- the colour picker ------------------------------------------------------------------

COLORREF CColorTool::fnDefaultCustom(int i) {
    // A COLORREF keeps red in the low byte, so the first entry, 0x0000FF, is red.
    static const COLORREF kDefaults[16] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF8000,
                                           0xFF0000, 0xFF8080, 0xFF0080, 0xFF80FF, 0xFF00FF, 0x8000FF,
                                           0x8080FF, 0x80FFFF, 0x80FF80, 0xFFFF80};
    return i >= 0 && i < 16 ? kDefaults[i] : 0;
}

BOOL CColorTool::OnInitDialog() {
    CTool::OnInitDialog();
    // The two main boxes overlap, so they clip their siblings, and the fore box is raised to the
    // top afterwards.
    const DWORD main = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, custom = WS_CHILD | WS_VISIBLE;
    if (!m_back.fnCreate(this, RECT{8, 8, 26, 20}, 851, main, 0) ||
        !m_fore.fnCreate(this, RECT{18, 14, 36, 26}, 852, main, 0))
        return FALSE;
    ::SetWindowPos(m_fore.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_fore.fnSetColor(GetToolColor(1));
    m_back.fnSetColor(GetToolColor(3));
    CConfig& c = FrbConfig();
    for (int i = 0; i < 16; ++i) {
        const std::string key = "CustomColor" + std::to_string(i);
        m_custom[i] = COLORREF(c.fnGetInt(FRB_SEC_TOOLS, key.c_str(), int(fnDefaultCustom(i))));
        if (!m_boxes[i].fnCreate(this, RECT{40 + 26 * i, 8, 64 + 26 * i, 26}, UINT(853 + i), custom, 0))
            return FALSE;
        m_boxes[i].fnSetColor(m_custom[i]);
    }
    // Set before fnSetCursorTypes, which reads it.
    m_nSelected = 852;
    fnSetCursorTypes();
    return TRUE;
}

void CColorTool::fnSetCursorTypes() {
    // Type 0 marks the selected box and 1 the others. Custom boxes get 2 while a main box is
    // selected, since a click then copies their colour instead of selecting them.
    const bool main = m_nSelected == 851 || m_nSelected == 852;
    m_back.fnSetCursorType(m_nSelected == 851 ? 0 : 1);
    m_fore.fnSetCursorType(m_nSelected == 852 ? 0 : 1);
    for (int i = 0; i < 16; ++i)
        m_boxes[i].fnSetCursorType(main ? 2 : m_nSelected == 853 + i ? 0 : 1);
}

RECT CColorTool::fnMarkerArea(int nId) const {
    // The area under a box both shows the arrow and takes clicks. That of 851 ends at 18, where
    // that of 852 begins, although the box itself reaches 26, so the two never overlap.
    if (nId == 851)
        return RECT{8, 26, 18, 46};
    if (nId == 852)
        return RECT{18, 26, 36, 46};
    const int i = nId - 853;
    return RECT{40 + 26 * i, 26, 64 + 26 * i, 46};
}

void CColorTool::fnSelect(int nId) {
    if (nId == m_nSelected || nId < 851 || nId > 868)
        return;
    // The old area has to be taken before m_nSelected changes, or the old arrow would stay on the
    // screen.
    RECT old = fnMarkerArea(m_nSelected), now = fnMarkerArea(nId);
    m_nSelected = nId;
    if (m_hWnd) {
        ::InvalidateRect(m_hWnd, &old, TRUE);
        ::InvalidateRect(m_hWnd, &now, TRUE);
    }
    fnSetCursorTypes();
}

void CColorTool::fnBoxColor(int nId, COLORREF cr) {
    // The main boxes only pass the colour on as tool colour 3 or 1 and are not recoloured here;
    // the WM_FRB_COLOR case deals with their display. Custom colours are stored and shown at once.
    if (nId == 851)
        SetToolColor(3, cr);
    else if (nId == 852)
        SetToolColor(1, cr);
    else if (nId >= 853 && nId <= 868) {
        m_custom[nId - 853] = cr;
        m_boxes[nId - 853].fnSetColor(cr);
    }
}

void CColorTool::fnTake(COLORREF cr) {
    fnBoxColor(m_nSelected, cr);
}

int CColorTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    CFrbDoc* doc = pView->GetDocument();
    if (!doc || !pView->fnHasCurrentFrame())
        return 0;
    POINT p = pView->fnClientToImage(POINT{x, y});
    BYTE rgb[3] = {};
    // Where no pixel can be read, the selected box keeps its colour.
    if (!doc->fnGetPixel(pView->m_nCurFrame, &p, rgb))
        return 0;
    const COLORREF picked = zlColorFilter(RGB(rgb[0], rgb[1], rgb[2]), GetColorFilterMode(), m_hWnd, TRUE);
    fnTake(picked);
    return 0;
}

void CColorTool::fnOnMouseMove(CFrbView* pView, UINT, int x, int y, BOOL) {
    CMainFrame* main = FrbMainFrame();
    if (main && pView == FrbActiveView())
        main->m_wndStatus.fnShowPixelInfo(pView, POINT{x, y}, TRUE, TRUE);
}

int CColorTool::fnOnSetCursor(CFrbView*, CWnd*, UINT nHitTest, UINT) {
    if (nHitTest != HTCLIENT)
        return 0;
    ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
    return 1;
}

int CColorTool::fnOnActivate(BOOL bOn, int nOther) {
    if (!bOn && nOther != 503 && nOther != 506)
        FrbDropFloatingLayers();
    return CTool::fnOnActivate(bOn, nOther);
}

BOOL CColorTool::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id >= 851 && id <= 868) {
        if (id == m_nSelected)
            return TRUE;
        // With a main box selected, a click on a custom box copies its colour there and the
        // selection stays. Otherwise the click selects the box.
        if (id >= 853 && (m_nSelected == 851 || m_nSelected == 852))
            fnBoxColor(m_nSelected, m_custom[id - 853]);
        else
            fnSelect(id);
        return TRUE;
    }
    return CTool::OnCommand(wParam, lParam);
}

LRESULT CColorTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_FRB_COLOR:
        FrbShowToolColor(m_fore, m_back, wParam, lParam);
        break;
    case WM_LBUTTONDOWN: {
        const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        // A click under a box selects it, even a custom box while a main one is selected, when a
        // click on the box itself would copy.
        for (int id = 851; id <= 868; ++id) {
            const RECT a = fnMarkerArea(id);
            if (::PtInRect(&a, p)) {
                fnSelect(id);
                return 0;
            }
        }
        break;
    }
    case WM_PAINT: {
        // The base class paints first, otherwise it could cover the arrow.
        const LRESULT r = CTool::WindowProc(message, wParam, lParam);
        // The arrow under the selected box.
        if (HDC dc = ::GetDC(m_hWnd)) {
            const RECT a = fnMarkerArea(m_nSelected);
            // For box 852 the area is 18 to 36 wide from 26 down, so cx is 23 and top 27: the tip
            // lies at (27, 26) and the base runs from (23, 31) to (32, 31).
            const int cx = int(a.left + a.right) / 2 - 4, top = int(a.top) + 1;
            const POINT pts[4] = {{cx + 4, top}, {cx, top + 4}, {cx + 9, top + 4}, {cx + 4, top - 1}};
            HRGN rgn = ::CreatePolygonRgn(pts, 4, ALTERNATE);
            ::FillRgn(dc, rgn, ::GetSysColorBrush(COLOR_WINDOWFRAME));
            ::DeleteObject(rgn);
            ::ReleaseDC(m_hWnd, dc);
        }
        return r;
    }
    case FRB_COMMNOTIFY: {
        const int code = HIWORD(wParam), box = LOWORD(wParam);
        // Returns the number of custom colours and copies them only when a buffer is given, which
        // must hold 16 COLORREF values.
        if (code == 6) {
            if (lParam)
                std::copy(m_custom, m_custom + 16, reinterpret_cast<COLORREF*>(lParam));
            return 16;
        }
        if (code == ZFC_BOX_CHANGED) {
            const COLORREF cr = COLORREF(lParam);
            if (box == 852 || box == 851)
                fnBoxColor(box, cr);
            else if (box >= 853 && box <= 868) {
                m_custom[box - 853] = cr;
                // A custom box changed while a main box is selected also passes its new colour to
                // that main box.
                if (m_nSelected == 851 || m_nSelected == 852)
                    fnBoxColor(m_nSelected, cr);
            }
            return 0;
        }
        if (code == 9) {
            const COLORREF cr = COLORREF(lParam);
            // The colour goes to the selected box only while tool 505 is current and this window
            // is visible; otherwise it becomes tool colour 1.
            if (GetCurrentTool() == 505 && IsWindowVisible())
                fnTake(cr);
            else
                SetToolColor(1, cr);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CTool::WindowProc(message, wParam, lParam);
}
