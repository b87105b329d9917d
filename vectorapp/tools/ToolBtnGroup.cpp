/*
 * Keeps a column-major grid of tool buttons in step with the program's tool set. A click arrives
 * in OnCommand as a control id, becomes a tool id and goes through fnSelectTool, the same path
 * that callers in code use. That call moves the check mark, stores the index and then switches the
 * tool set. Control id, tool id and button index differ only by fixed offsets, so index 3 is
 * control 453 and tool 503. Placement and hit testing share the same row and button size, and must
 * change together.
 */
#include "vectorapp/tools/ToolBtnGroup.h"

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/Tool.h"

int CToolBtnGroup::s_nFailButton = -1;

namespace {

// The tools strip: cells of 24 x 22 for large buttons, 16 x 15 for small.
SIZE CellOf(BOOL bLarge) {
    return bLarge ? SIZE{24, 22} : SIZE{16, 15};
}

int StripOf(BOOL bLarge, BOOL bColor) {
    return bLarge ? (bColor ? IDB_TOOLS_LARGE : IDB_TOOLS_LARGE_GREY) : (bColor ? IDB_TOOLS_SMALL : IDB_TOOLS_SMALL_GREY);
}

} // namespace

BEGIN_MESSAGE_MAP(CToolBtnGroup, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

CToolBtnGroup::CToolBtnGroup() {
    const int active = VxUIConfig().m_nActiveTool;
    m_nCurrent = active >= 0 && active < kCount ? active : 1;
}

// Reads the stored active tool again, since the group object outlives its window; an index outside
// 0..9 falls back to 1. Only the check mark is set here, and the tool set is not switched.
BOOL CToolBtnGroup::fnCreate(CWnd* pParent, UINT nID) {
    // A program started again in the same process makes its buttons anew.
    for (CToolBtn& b : m_buttons)
        b.m_hWnd = nullptr;
    const int active = VxUIConfig().m_nActiveTool;
    m_nCurrent = active >= 0 && active < kCount ? active : 1;
    if (!CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pParent, nID))
        return FALSE;
    // The buttons take their pictures from the program's resources.
    ::SetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE, reinterpret_cast<LONG_PTR>(VxRcGetModule()));
    const SIZE cell = CellOf(m_bLarge);
    for (int i = 0; i < m_nCount; ++i) {
        if (i == s_nFailButton ||
            !m_buttons[i].fnCreate(m_hWnd, kFirstCtrlId + i, VXTOOL_OBJECT + i, i, StripOf(m_bLarge, m_bColor), cell)) {
            // The failing button's index goes into the error record, then the buttons already made
            // and the group window are torn down, so failure leaves no half-filled panel.
            c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TOOLBUTTONS, 0, i);
            for (int j = 0; j < i; ++j)
                if (m_buttons[j].m_hWnd) {
                    ::DestroyWindow(m_buttons[j].m_hWnd);
                    // Cleared because fnPlaceButtons and fnSelectTool take a non-null handle as a
                    // live window.
                    m_buttons[j].m_hWnd = nullptr;
                }
            DestroyWindow();
            return FALSE;
        }
    }
    ::SendMessageA(m_buttons[m_nCurrent].m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    fnPlaceButtons();
    return TRUE;
}

void CToolBtnGroup::fnSetButtonSize(SIZE button) {
    m_button = button;
    if (m_hWnd)
        SetWindowPos(nullptr, 0, 0, 2 * button.cx, m_nRows * button.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    fnPlaceButtons();
}

void CToolBtnGroup::fnSetLook(BOOL bLarge, BOOL bColor) {
    m_bLarge = bLarge;
    m_bColor = bColor;
    for (CToolBtn& b : m_buttons)
        b.fnSetStrip(StripOf(bLarge, bColor), CellOf(bLarge));
}

// The first m_nRows indices fill the left column, the rest the right. With 5 rows and 24 x 22
// buttons, index 7 lands at x 24, y 44.
void CToolBtnGroup::fnPlaceButtons() {
    for (int i = 0; i < m_nCount; ++i)
        if (m_buttons[i].m_hWnd)
            ::MoveWindow(m_buttons[i].m_hWnd, i < m_nRows ? 0 : m_button.cx, (i % m_nRows) * m_button.cy,
                         m_button.cx, m_button.cy, TRUE);
}

void CToolBtnGroup::OnSize(UINT, int, int) {
    fnPlaceButtons();
}

int CToolBtnGroup::fnButtonAt(CPoint pt) const {
    // Negative points must go before the division, which truncates toward zero and would put x =
    // -5 in column 0. The size test prevents dividing by zero.
    if (pt.x < 0 || pt.y < 0 || m_button.cx <= 0 || m_button.cy <= 0)
        return -1;
    const int column = pt.x / m_button.cx, row = pt.y / m_button.cy;
    if (column > 1 || row >= m_nRows)
        return -1;
    // Inverse of fnPlaceButtons: point (30, 50) gives column 1, row 2, hence index 7.
    const int i = column * m_nRows + row;
    return i < m_nCount ? i : -1;
}

INT_PTR CToolBtnGroup::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    const int i = fnButtonAt(point);
    if (i < 0)
        return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = kFirstCtrlId + i;
        pTI->rect = CRect(CPoint(i < m_nRows ? 0 : m_button.cx, (i % m_nRows) * m_button.cy), m_button);
        // The tooltip control requests the text by notification when it needs it.
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return kFirstCtrlId + i;
}

BOOL CToolBtnGroup::fnSelectTool(int nToolId) {
    for (int i = 0; i < m_nCount; ++i) {
        if (VXTOOL_OBJECT + i != nToolId)
            continue;
        // The panel's floating frame comes to the top.
        if (m_hWnd)
            if (CFrameWnd* frame = GetParentFrame(); frame && frame->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)))
                frame->BringWindowToTop();
        // Both must agree, because after fnCreate the checked button can differ from the tool
        // set's current tool.
        if (VxTools().fnGetCurToolId() == nToolId && m_nCurrent == i)
            return TRUE; // already the current tool: nothing changes
        if (m_buttons[m_nCurrent].m_hWnd)
            ::SendMessageA(m_buttons[m_nCurrent].m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
        if (m_buttons[i].m_hWnd)
            ::SendMessageA(m_buttons[i].m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
        m_nCurrent = i;
        if (VxTools().fnGetCurToolId() != nToolId)
            VxTools().fnSelectTool(nToolId);
        return TRUE;
    }
    return FALSE;
}

BOOL CToolBtnGroup::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= kFirstCtrlId && id < kFirstCtrlId + static_cast<UINT>(m_nCount)) {
        fnSelectTool(VXTOOL_OBJECT + static_cast<int>(id - kFirstCtrlId));
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

CToolBtnGroup& VxToolButtons() {
    static CToolBtnGroup group;
    return group;
}
