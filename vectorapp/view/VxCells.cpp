/*
 * Implements two small colour controls that stand in for placeholder controls. A click on a
 * CBufWndEx first goes to the parent as a command; in colour mode the cell then opens the picker,
 * and a new colour passes through UserColour, which repaints the cell before the parent is told. A
 * CColorBoxEx either opens the picker itself or leaves the press to its base class. Both read the
 * colour filter preference at the time of the click, so a changed preference counts from the next
 * click.
 */
#include "vectorapp/view/VxCells.h"

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {

// The rectangle of a new control: the given one, or the placeholder's (in
// parent coordinates) when the given one is empty. A placeholder with the
// id is destroyed; without one an empty rectangle becomes (0, 0, 1, 1).
CRect TakePlaceholder(CWnd* parent, UINT id, int left, int top, int right, int bottom) {
    CRect rc(left, top, right, bottom);
    // One coordinate other than 0 is enough to count as given: (0, 0, 40, 20) is used as it
    // stands.
    const bool given = left || top || right || bottom;
    HWND placeholder = parent ? ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id)) : nullptr;
    // The placeholder goes even when a rectangle was given, since the new control takes over its
    // id. Its position has to be read before it is destroyed.
    if (placeholder) {
        if (!given) {
            ::GetWindowRect(placeholder, &rc);
            parent->ScreenToClient(&rc);
        }
        ::DestroyWindow(placeholder);
    } else if (!given) {
        rc.SetRect(0, 0, 1, 1);
    }
    return rc;
}

int PreferenceFilter() {
    return VxPreferences().m_nColorFilter;
}

} // namespace

int VxPickerFilterMode(int nColorFilter) {
    switch (nColorFilter) {
    case 0:
        return ZFC_FILTER_NTSC;
    case 1:
        return ZFC_FILTER_PAL;
    default:
        // Colours outside the known filters are left as they are elsewhere
        // too, so the picker does not filter them either.
        return ZFC_FILTER_NONE;
    }
}

IMPLEMENT_DYNAMIC(CBufWndEx, CBufWnd)

BEGIN_MESSAGE_MAP(CBufWndEx, CBufWnd)
ON_WM_LBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CBufWndEx::CBufWndEx() = default;
CBufWndEx::~CBufWndEx() = default;

// A 24-bit image already in place keeps its size and is overwritten with the colour. Without one,
// a single pixel of the colour becomes the image.
BOOL CBufWndEx::FillImage(COLORREF colour) {
    const BYTE rgb[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    int w = 0, h = 0, bytes = 0;
    if (m_buf.m_hBuf && buf32GetWHU(m_buf.m_hBuf, &w, &h, &bytes) && bytes == 3 && w > 0 && h > 0) {
        // Three bytes a pixel, so 16 by 10 pixels take 480. The cast comes first so that the
        // product is not worked out in int.
        std::vector<BYTE> pixels(static_cast<size_t>(w) * h * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = rgb[0];
            pixels[i + 1] = rgb[1];
            pixels[i + 2] = rgb[2];
        }
        return buf32MergeMem(m_buf.m_hBuf, 0, 0, pixels.data(), w, h) ? TRUE : FALSE;
    }
    HBUF32 image = nullptr;
    if (!buf32Alloc(&image, 24, 1, 1, 1, rgb) || !image)
        return FALSE;
    return fnSetBuf(image);
}

BOOL CBufWndEx::fnCreate(VxBufWndCreate rec) {
    fnFreeBuf();
    // The image is made before the placeholder is touched, so a failure here leaves the parent's
    // control in place.
    if (!FillImage(m_colour))
        return FALSE;
    const CRect rc = TakePlaceholder(rec.pParent, rec.nID, rec.left, rec.top, rec.right, rec.bottom);
    if (!rec.pParent)
        return FALSE;
    m_nMode = rec.nMode;
    // With CS_DBLCLKS the second press of a double click arrives as a double-click message, so
    // OnLButtonDown does not run again for it.
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
    const DWORD style = WS_CHILD | WS_GROUP | (rec.bVisible ? WS_VISIBLE : 0);
    return CreateEx(rec.dwExStyle, cls, "", style, rc, rec.pParent, rec.nID);
}

int CBufWndEx::fnSetMode(int nMode) {
    const int previous = m_nMode;
    m_nMode = nMode;
    return previous;
}

// Says nothing to the parent; changes made by the user go through UserColour for that. It also
// works before the window exists, and fnCreate then starts with this colour.
BOOL CBufWndEx::fnSetColor(COLORREF colour) {
    if (m_nMode != VXCELL_COLOR)
        return FALSE;
    m_colour = colour;
    if (!FillImage(colour))
        return FALSE;
    if (m_hWnd)
        Invalidate(TRUE);
    return TRUE;
}

BOOL CBufWndEx::fnSetHandCursor(BOOL bHand) {
    m_bHandCursor = bHand;
    return bHand;
}

BOOL CBufWndEx::fnSetActivateOnClick(BOOL bActivate) {
    m_bActivateOnClick = bActivate;
    return TRUE;
}

void CBufWndEx::TellParent(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(msg, wParam, lParam);
}

void CBufWndEx::SendCommand() {
    // The notification code 0 equals BN_CLICKED, so the parent can handle the cell like a button.
    TellParent(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

// Choosing the colour the cell already has sends no notification. Otherwise the cell holds the new
// colour before the parent hears of it.
void CBufWndEx::UserColour(COLORREF colour) {
    if (colour == m_colour)
        return;
    if (!fnSetColor(colour))
        return;
    TellParent(ZFC_COMMNOTIFY, ZFC_MAKECODE(VXCELL_CHANGED, GetDlgCtrlID()), static_cast<LPARAM>(colour));
}

void CBufWndEx::OnLButtonDown(UINT, CPoint) {
    // The handle is kept in a local because the parent may destroy the cell while it handles the
    // command. When the window is gone, the test below ends before it reads a member.
    const HWND self = m_hWnd;
    SendCommand();
    // The parent may have changed the cell, or closed it, on the command.
    if (!::IsWindow(self) || m_nMode != VXCELL_COLOR)
        return;
    if (!zlCheckMinMemory(0, VXCELL_MIN_MEMORY))
        return;
    const HWND owner = zlGetSafeParentHwnd(m_hWnd);
    // The picker works on a copy, so UserColour can still compare the choice with the old colour.
    COLORREF colour = m_colour;
    if (OpenQuarroColorPicker(&colour, owner, VxPickerFilterMode(PreferenceFilter())))
        UserColour(colour);
    else
        ShowLastError(owner);
}

void CBufWndEx::OnContextMenu(CWnd*, CPoint) {
    if (m_nMode != VXCELL_COLOR) {
        SendCommand();
        return;
    }
    // Unlike the left click, which treats an unknown filter as unfiltered, the menu stays closed
    // for values outside 0 to 2.
    const int filter = PreferenceFilter();
    if (filter < 0 || filter > 2)
        return;
    COLORREF colour = m_colour;
    if (ShowColorPopupMenu(m_hWnd, &colour, VxPickerFilterMode(filter)))
        UserColour(colour);
    else
        ShowLastError(zlGetSafeParentHwnd(m_hWnd));
}

void CBufWndEx::OnMouseMove(UINT, CPoint) {
    if (m_nMode == VXCELL_COLOR)
        TellParent(ZFC_COMMNOTIFY, VXCELL_HOVER_WPARAM, static_cast<LPARAM>(m_colour));
}

BOOL CBufWndEx::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    if (!m_bHandCursor)
        return CBufWnd::OnSetCursor(pWnd, nHitTest, message);
    ::SetCursor(::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(IDC_VX_CELL)));
    // TRUE ends the handling of the message, so the cursor just set is not replaced by the default
    // one.
    return TRUE;
}

int CBufWndEx::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    if (m_bActivateOnClick)
        return CBufWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // The click still reaches the cell, but the window is not activated by it.
    return MA_NOACTIVATE;
}

IMPLEMENT_DYNAMIC(CColorBoxEx, COneColorBox)

BEGIN_MESSAGE_MAP(CColorBoxEx, COneColorBox)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CColorBoxEx::CColorBoxEx() = default;

CColorBoxEx::CColorBoxEx(COLORREF colour) {
    // Keeps the three colour bytes only: 0x02112233 becomes 0x112233.
    m_colour = colour & 0xFFFFFF;
}

BOOL CColorBoxEx::fnCreate(VxColorBoxCreate rec) {
    const CRect rc = TakePlaceholder(rec.pParent, rec.nID, rec.left, rec.top, rec.right, rec.bottom);
    m_bPicking = rec.bPicking;
    const DWORD style = WS_GROUP | (rec.bVisible ? WS_VISIBLE : 0);
    return COneColorBox::fnCreate(rec.pParent, rc, rec.nID, style, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY);
}

void CColorBoxEx::OnLButtonDown(UINT nFlags, CPoint point) {
    // Stored before either branch, so fnGetClickFlags already describes this press while the
    // picker or the base class handles it.
    m_nClickFlags = static_cast<int>(nFlags);
    if (m_bPicking) {
        // The box picks the colour itself, as on its colour menu.
        COLORREF colour = m_colour;
        if (OpenQuarroColorPicker(&colour, zlGetSafeParentHwnd(m_hWnd),
                                  VxPickerFilterMode(PreferenceFilter())))
            UserChange(colour);
        else
            ShowLastError(zlGetSafeParentHwnd(m_hWnd));
        return;
    }
    COneColorBox::OnLButtonDown(nFlags, point);
}
