/*
 * Shows a single colour as a filled box and tells the parent window when it changes. The chosen
 * colour is kept unfiltered, and MakeBuffer derives the painted image from it and the current
 * filter, so a change of colour, filter or size goes through MakeBuffer. Colours set by the
 * program and colours picked from the popup menu report different codes to the parent.
 */
#include "platform/suite/zfccolor/OneColorBox.h"

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/zfccolor/DrawBox.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/user/User.h"

IMPLEMENT_DYNAMIC(COneColorBox, CWnd)

BEGIN_MESSAGE_MAP(COneColorBox, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_CONTEXTMENU()
ON_WM_SETCURSOR()
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
END_MESSAGE_MAP()

COneColorBox::COneColorBox() = default;

COneColorBox::~COneColorBox() {
    if (m_hBuffer)
        buf32Free(m_hBuffer);
}

BOOL COneColorBox::fnCreate(CWnd* pParent, const RECT& rect, UINT nID, DWORD dwStyle, DWORD dwExStyle) {
    if (!pParent)
        return FALSE;
    LPCSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW));
    return CreateEx(dwExStyle, cls, "", dwStyle | WS_CHILD, rect, pParent, nID);
}

void COneColorBox::fnSetCursorType(int nType) {
    m_nCursorType = nType == 2 ? 2 : 1;
}

// SendMessage returns after the parent has handled the notice, so callers update the colour and
// image first. The parent receives the unfiltered colour.
void COneColorBox::Notify(int code) {
    CWnd* parent = GetParent();
    if (parent)
        parent->SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(code, GetDlgCtrlID()),
                            static_cast<LPARAM>(m_colour));
}

void COneColorBox::MakeBuffer() {
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    const COLORREF shown = zlColorFilter(m_colour, m_nFilter, nullptr, FALSE);
    const BYTE rgb[3] = {GetRValue(shown), GetGValue(shown), GetBValue(shown)};
    int w = 0, h = 0;
    // A buffer is reused if its size still matches the client area; otherwise, or when its size
    // can't be read, it is replaced.
    if (m_hBuffer &&
        (!buf32GetWHU(m_hBuffer, &w, &h, nullptr) || w != client.Width() || h != client.Height())) {
        buf32Free(m_hBuffer);
        m_hBuffer = nullptr;
    }
    if (!m_hBuffer) {
        buf32Alloc(&m_hBuffer, 24, client.Width(), client.Height(), 1, rgb);
        return;
    }
    // Three bytes per pixel with no row padding: 10 x 4 pixels take 120 bytes. The cast makes the
    // whole product size_t.
    std::vector<BYTE> pixels(static_cast<size_t>(client.Width()) * client.Height() * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = rgb[0];
        pixels[i + 1] = rgb[1];
        pixels[i + 2] = rgb[2];
    }
    buf32MergeMem(m_hBuffer, 0, 0, pixels.data(), client.Width(), client.Height());
}

void COneColorBox::fnSetColor(COLORREF colour) {
    // Dropping the top byte keeps the comparison in UserChange to the three colour bytes.
    m_colour = colour & 0xFFFFFF;
    if (m_hWnd) {
        MakeBuffer();
        Invalidate(FALSE);
    }
    Notify(ZFC_BOX_SET);
}

BOOL COneColorBox::UserChange(COLORREF colour) {
    // Picking the present colour again sends no notice, whereas fnSetColor notifies even then.
    if ((colour & 0xFFFFFF) == m_colour)
        return FALSE;
    m_colour = colour & 0xFFFFFF;
    MakeBuffer();
    Invalidate(FALSE);
    Notify(ZFC_BOX_CHANGED);
    return TRUE;
}

void COneColorBox::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (!m_hBuffer)
        MakeBuffer();
    if (m_hBuffer)
        zlShowImageBuf(dc.GetSafeHdc(), m_hBuffer, &client, 0, 0, nullptr, 1, 1);
}

void COneColorBox::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    MakeBuffer();
}

void COneColorBox::OnLButtonDown(UINT, CPoint) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void COneColorBox::OnContextMenu(CWnd*, CPoint) {
    COLORREF colour = m_colour;
    if (ShowColorPopupMenu(m_hWnd, &colour, m_nFilter))
        UserChange(colour);
}

BOOL COneColorBox::OnSetCursor(CWnd*, UINT, UINT) {
    SetCursor(LoadCursorA(nullptr, m_nCursorType == 2 ? IDC_HAND : IDC_ARROW));
    return TRUE;
}

LRESULT COneColorBox::OnZFCCommNotify(WPARAM wParam, LPARAM lParam) {
    // Just the image is rebuilt; m_colour stays, so a later filter starts from the original colour
    // again.
    if (HIWORD(wParam) == ZFC_FILTER_CHANGED && static_cast<int>(lParam) != m_nFilter) {
        m_nFilter = static_cast<int>(lParam);
        MakeBuffer();
        Invalidate(FALSE);
    }
    return 0;
}

int ShowColorPopupMenu(HWND owner, COLORREF* colour, int filter) {
    if (!colour)
        return 0;
    COLORREF chosen = *colour;
    if (!clrShowPopupMenu(owner, &chosen, 0))
        return 0;
    // Filtering comes before the comparison, so a choice that filters to the present colour counts
    // as no change and leaves *colour alone.
    chosen = zlColorFilter(chosen, filter, owner, FALSE);
    if (chosen == *colour)
        return 0;
    *colour = chosen;
    return 1;
}
