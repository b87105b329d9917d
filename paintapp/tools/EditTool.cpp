// The colour bar: the ten tool buttons, the view buttons and the
// foreground and background colour boxes.
#include <algorithm>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/user/User.h"

namespace {

constexpr UINT kGroupId = 556, kForeId = 555, kBackId = 554, kSwapId = 33207;
constexpr DWORD kToolButtonStyle = 0x50000009 | BS_PUSHLIKE; // child, visible, auto radio button, drawn as a button
// Label i belongs to the button with id 500 + i; fnHitTest and fnPress convert with the same base.
const char* const kLabels[10] = {"Sel", "Las", "Wnd", "Trn", "Cln", "Pck", "Zm", "Grb", "Br", "Ret"};

RECT Rect(int x, int y, int w, int h) {
    return RECT{x, y, x + w, y + h};
}

} // namespace

// ---- the tool buttons -------------------------------------------------------

BEGIN_MESSAGE_MAP(CToolBtnGroup, CWnd)
END_MESSAGE_MAP()

BOOL CToolBtnGroup::fnCreate(CWnd* pParent, const RECT& rect, SIZE button) {
    if (!CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, rect, pParent, kGroupId))
        return FALSE;
    // fnCellRect reads m_size, so it has to be set before the loop places the buttons.
    m_size = button;
    for (int i = 0; i < 10; ++i) {
        const RECT r = fnCellRect(i);
        m_buttons[i] = ::CreateWindowExA(0, "BUTTON", kLabels[i], kToolButtonStyle, r.left, r.top, r.right - r.left,
                                         r.bottom - r.top, m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(500 + i)),
                                         nullptr, nullptr);
        if (!m_buttons[i])
            return FALSE;
    }
    return TRUE;
}

RECT CToolBtnGroup::fnCellRect(int nIndex) const {
    // Cells run down the left column first, then the right: index 7 lies at (cx, 2 * cy).
    return Rect(nIndex < 5 ? 0 : m_size.cx, (nIndex % 5) * m_size.cy, m_size.cx, m_size.cy);
}

void CToolBtnGroup::fnSetButtonSize(SIZE button) {
    m_size = button;
    for (int i = 0; i < 10; ++i)
        if (m_buttons[i]) {
            const RECT r = fnCellRect(i);
            ::MoveWindow(m_buttons[i], r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
}

// The inverse of fnCellRect: gives the tool id, or 0 for no button. With 24 x 22 buttons the point
// (30, 50) is column 1, row 2, so 507. The size test also keeps the divisions below from dividing
// by zero.
int CToolBtnGroup::fnHitTest(POINT pt) const {
    if (pt.x < 0 || pt.y < 0 || m_size.cx <= 0 || m_size.cy <= 0)
        return 0;
    const int column = pt.x / m_size.cx, row = pt.y / m_size.cy;
    if (column > 1 || row > 4)
        return 0;
    return 500 + 5 * column + row;
}

void CToolBtnGroup::fnPress(int nToolId) {
    const int index = nToolId - 500;
    if (index < 0 || index > 9)
        return;
    // BM_SETCHECK acts only on the window it is sent to, so the button noted in m_nPressed is
    // unchecked explicitly; a negative m_nPressed means none is noted.
    if (m_nPressed >= 0 && m_nPressed != index && m_buttons[m_nPressed])
        ::SendMessage(m_buttons[m_nPressed], BM_SETCHECK, 0, 0);
    if (m_buttons[index])
        ::SendMessage(m_buttons[index], BM_SETCHECK, 1, 0);
    m_nPressed = index;
}

BOOL CToolBtnGroup::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id < 500 || id > 509)
        return CWnd::OnCommand(wParam, lParam);
    // The active view finishes its pending work first; when it cannot, the
    // pressed button stays the current tool's.
    CFrbView* view = FrbActiveView();
    if (view && !view->fnFinishPending(FALSE)) {
        fnPress(GetCurrentTool());
        return TRUE;
    }
    SetCurrentTool(int(id));
    fnPress(GetCurrentTool());
    return TRUE;
}

// ---- the bar ----------------------------------------------------------------

CEditToolLayout CEditTool::fnLayoutFor(SIZE button) {
    // Parts are stacked with margins of 4. For a 24 x 22 button s is 16, the group ends at y =
    // 114, the three view buttons start at y = 118 and the colour boxes at y = 138.
    const int w = button.cx, h = button.cy, s = 2 * w / 3;
    CEditToolLayout l;
    l.group = Rect(4, 4, 2 * w, 5 * h);
    const int row = 5 * h + 8, x0 = (2 * w - 3 * s) / 2 + 4;
    l.zoomIn = Rect(x0, row, s, s);
    l.zoomOut = Rect(x0 + s, row, s, s);
    l.actual = Rect(x0 + 2 * s, row, s, s);
    const int y2 = 5 * h + s + 12;
    l.back = Rect(4, y2, 2 * s, h);
    // The foreground box sits half a button lower and flush right, so the two boxes overlap. In
    // the 24 x 22 case back is (4, 138) to (36, 160), fore (20, 149) to (52, 171), and swap gets
    // (37, 138) to (51, 149).
    l.fore = Rect(2 * w + 4 - 2 * s, y2 + h / 2, 2 * s, h);
    // The corner right of the background box and above the foreground box,
    // one pixel in from either side.
    l.swap = RECT{l.back.right + 1, y2, l.fore.right - 1, l.fore.top};
    l.fixed = SIZE{2 * w + 8, l.fore.bottom + 4};
    return l;
}

BOOL CEditTool::fnCreateControls() {
    const SIZE button = GetToolButtonSize();
    const CEditToolLayout l = fnLayoutFor(button);
    // WS_CLIPSIBLINGS keeps the background box from painting over the foreground box where they
    // overlap.
    if (!m_group.fnCreate(this, l.group, button) || !m_back.fnCreate(this, l.back, kBackId, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0) ||
        !m_fore.fnCreate(this, l.fore, kForeId, WS_CHILD | WS_VISIBLE, 0))
        return FALSE;
    const struct {
        UINT id;
        const char* text;
        RECT r;
    } buttons[] = {{33202, "+", l.zoomIn}, {33203, "-", l.zoomOut}, {33201, "1", l.actual}, {kSwapId, "", l.swap}};
    int i = 0;
    for (const auto& b : buttons) {
        m_viewButtons[i] = ::CreateWindowExA(0, "BUTTON", b.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.r.left,
                                             b.r.top, b.r.right - b.r.left, b.r.bottom - b.r.top, m_hWnd,
                                             reinterpret_cast<HMENU>(UINT_PTR(b.id)), nullptr, nullptr);
        // The index advances inside the test, so m_viewButtons keeps the order of the table;
        // fnRelayout relies on it when it places entries 0 to 3.
        if (!m_viewButtons[i++])
            return FALSE;
    }
    // The foreground box lies over the background box.
    m_fore.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Tool colour 1 goes to the foreground box and 3 to the background box, the same indices
    // WindowProc hands to SetToolColor.
    m_fore.fnSetColor(GetToolColor(1));
    m_back.fnSetColor(GetToolColor(3));
    m_group.fnPress(GetCurrentTool());
    m_sizeDefault = CSize(l.fixed.cx, l.fixed.cy);
    return TRUE;
}

void CEditTool::fnRelayout() {
    const SIZE button = GetToolButtonSize();
    const CEditToolLayout l = fnLayoutFor(button);
    auto place = [](HWND w, const RECT& r) {
        // A window that does not exist is passed over.
        if (w)
            ::MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    };
    place(m_group.m_hWnd, l.group);
    m_group.fnSetButtonSize(button);
    place(m_viewButtons[0], l.zoomIn);
    place(m_viewButtons[1], l.zoomOut);
    place(m_viewButtons[2], l.actual);
    place(m_viewButtons[3], l.swap);
    place(m_back.m_hWnd, l.back);
    place(m_fore.m_hWnd, l.fore);
    // Set before RecalcLayout, so that a layout that reads the size finds the new one.
    m_sizeDefault = CSize(l.fixed.cx, l.fixed.cy);
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
}

INT_PTR CEditTool::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    if (m_group.m_hWnd) {
        RECT group;
        ::GetWindowRect(m_group.m_hWnd, &group);
        // Brings the group into the bar's client coordinates, as point is; inGroup then takes off
        // the group's corner, because fnHitTest counts from there.
        ScreenToClient(&group);
        const POINT inGroup{point.x - group.left, point.y - group.top};
        if (PtInRect(&group, point)) {
            const int id = m_group.fnHitTest(inGroup);
            // Inside the group but on no button, the search ends here without asking the base
            // class.
            if (!id)
                return -1;
            // The pointer's messages come from the button's own window, so
            // the tip watches that window; its control id names the tool.
            if (pTI) {
                RECT cell = m_group.fnCellRect(id - 500);
                ::OffsetRect(&cell, group.left, group.top);
                pTI->hwnd = m_hWnd;
                pTI->uId = reinterpret_cast<UINT_PTR>(m_group.m_buttons[id - 500]);
                pTI->uFlags |= TTF_IDISHWND;
                pTI->rect = cell;
                // The tip asks for its text when it needs it, so none is stored here.
                pTI->lpszText = LPSTR_TEXTCALLBACK;
            }
            return id;
        }
    }
    return CFrbStandInBar::OnToolHitTest(point, pTI);
}

// Here 1 means foreground and 0 background, unlike the indices 1 and 3 of SetToolColor. Other
// values, and a box without a window, change nothing.
void FrbShowToolColor(COneColorBox& fore, COneColorBox& back, WPARAM which, LPARAM color) {
    if (which == 1 && fore.m_hWnd)
        fore.fnSetColor(COLORREF(color));
    else if (which == 0 && back.m_hWnd)
        back.fnSetColor(COLORREF(color));
}

LRESULT CEditTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Tool and colour messages only update what the bar shows, then still go on to the base class;
    // the notifications handled below return 0 and stop here.
    case WM_FRB_TOOL:
        m_group.fnPress(int(wParam));
        break;
    case WM_FRB_COLOR:
        FrbShowToolColor(m_fore, m_back, wParam, lParam);
        break;
    case FRB_COMMNOTIFY:
        if (HIWORD(wParam) == 1 && m_group.m_hWnd) {
            fnRelayout();
            return 0;
        }
        if (HIWORD(wParam) == ZFC_BOX_CHANGED && (LOWORD(wParam) == kForeId || LOWORD(wParam) == kBackId)) {
            // A colour picked in a box becomes the tool colour: the low word tells which box sent
            // it and lParam carries the colour.
            SetToolColor(LOWORD(wParam) == kForeId ? 1 : 3, COLORREF(lParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return CFrbStandInBar::WindowProc(message, wParam, lParam);
}
