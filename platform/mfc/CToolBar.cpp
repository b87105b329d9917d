/*
 * Wraps the toolbar control, which itself holds the buttons: styles, commands and images are read
 * back by message, while the class keeps sizes, the bitmap strip and the orientation. LoadToolBar
 * parses the resource, loads the strip, sets the sizes and then adds the buttons, which needs an
 * existing window. Loading, button edits, style changes and the frame's size queries lead to
 * CalcLayout, which both adjusts the control and returns a size. HasGripper and m_bVertical decide
 * whether the gripper is painted in the client area or in a strip above it.
 */
#include "platform/mfc/CToolBar.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDockBar.h"
#include "platform/user/User.h"
#include "platform/user/controls/ImageList.h"
#include "platform/user/controls/ToolBar.h"
#include "platform/user/controls/ToolTip.h"

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BEGIN_MESSAGE_MAP(CToolBar, CControlBar)
ON_WM_PAINT()
ON_WM_NCCALCSIZE()
ON_WM_NCHITTEST()
ON_WM_NCPAINT()
END_MESSAGE_MAP()

namespace {

// The resource type of tool bars: version 1, the button size and the
// commands (0 for a separator).
#define RT_TOOLBAR MAKEINTRESOURCE(241)

constexpr int kSeparatorWidth = 8;
constexpr int kControlBorder = 2; // the control's space above and below the rows
constexpr int kGripperWidth = 7;  // the gripper's ridge and the space around it
constexpr COLORREF kStripMask = RGB(192, 192, 192);

// Builds the word from single bytes, low byte first, so alignment and the host's byte order do not
// matter: 0x17 0x00 gives 23.
unsigned ReadWord(const BYTE* p) {
    return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8);
}

// The button's own styles (TBBS_) from the control's style and state.
UINT StyleOf(const TBBUTTON& b) {
    // The state byte lands in bits 8 to 15. The control has a bit for enabled where TBBS_ has one
    // for disabled, so the XOR flips it: an enabled plain button has state 0x04, and 0x0400 ^
    // 0x0400 gives 0.
    return (static_cast<UINT>(b.fsStyle) | (static_cast<UINT>(b.fsState) << 8)) ^ TBBS_DISABLED;
}

// The inverse of StyleOf. TBBS_CHECKED (0x0100) becomes 0x0500 after the flip, so the state byte
// is 0x05, checked and enabled.
void ApplyStyle(TBBUTTON& b, UINT nStyle) {
    nStyle ^= TBBS_DISABLED;
    b.fsStyle = static_cast<BYTE>(nStyle & 0xFF);
    b.fsState = static_cast<BYTE>((nStyle >> 8) & 0xFF);
}

// A CCmdUI for one button.
class CToolCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        auto* pBar = static_cast<CToolBar*>(m_pOther);
        UINT nOld = pBar->GetButtonStyle(static_cast<int>(m_nIndex));
        UINT nNew = bOn ? (nOld & ~TBBS_DISABLED) : (nOld | TBBS_DISABLED);
        // This affects only the comparison below: a button both disabled and pressed goes from
        // 0x0600 to 0x0400, so the message is sent although it is already disabled.
        if (!bOn)
            nNew &= ~TBBS_PRESSED;
        // Updates repeat at idle time, so an unchanged button gets no message.
        if (nNew != nOld)
            pBar->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELPARAM(bOn ? TRUE : FALSE, 0));
    }
    void SetCheck(int nCheck) override {
        auto* pBar = static_cast<CToolBar*>(m_pOther);
        // Both messages are sent for each value, so setting one state clears the other: 2 unchecks
        // the button and then makes it indeterminate.
        pBar->SendMessage(TB_CHECKBUTTON, m_nID, MAKELPARAM(nCheck == 1 ? TRUE : FALSE, 0));
        pBar->SendMessage(TB_INDETERMINATE, m_nID, MAKELPARAM(nCheck == 2 ? TRUE : FALSE, 0));
    }
    void SetText(LPCSTR) override {}
};

} // namespace

CToolBar::CToolBar() {
    m_cxLeftBorder = m_cxRightBorder = 2;
    m_cyTopBorder = m_cyBottomBorder = 1;
}

CToolBar::~CToolBar() {
    // The window goes first, while the image list it uses still exists. The map lookup makes sure
    // the handle still belongs to this object.
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
    if (m_hImages)
        ImageList_Destroy(m_hImages);
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
}

// Hands over the borders already set, since CreateEx overwrites them with its argument, whose
// default is all zero.
BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateEx(pParentWnd, 0, dwStyle, CRect(m_cxLeftBorder, m_cyTopBorder, m_cxRightBorder, m_cyBottomBorder),
                    nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
    SetBorders(rcBorders.left, rcBorders.top, rcBorders.right, rcBorders.bottom);
    // The control neither places nor sizes itself: the layout does.
    DWORD ctrl = (dwCtrlStyle & ~TBSTYLE_TOOLTIPS) | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    if (!CreateBar(TOOLBARCLASSNAME, dwStyle, pParentWnd, nID, CRect(0, 0, 0, 0), 0, ctrl))
        return FALSE;
    // The control must know the size of TBBUTTON before buttons are added.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    SetSizes(m_sizeButton, m_sizeImage);
    // m_nIndent mirrors the value last sent to the control, which lets CalcLayout skip needless
    // messages.
    m_nIndent = m_cxLeftBorder;
    SendMessage(TB_SETINDENT, static_cast<WPARAM>(m_nIndent));
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
    // Before the window exists the sizes are only stored; CreateEx calls SetSizes again to send
    // them.
    if (!m_hWnd)
        return;
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
    // A new image size means the strip must be cut again. Null makes SetBitmap reuse the bitmap it
    // holds.
    if (m_hbmImageWell)
        SetBitmap(nullptr);
    Invalidate();
}

// Sets a minimum for a horizontal bar, used at the next layout. With buttons 22 high the bar needs
// 26, so a height of 20 changes nothing and 30 gives 30.
void CToolBar::SetHeight(int cyHeight) {
    m_cyHeight = cyHeight;
}

BOOL CToolBar::LoadToolBar(LPCSTR lpszResourceName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_TOOLBAR);
    HRSRC hRsrc = ::FindResourceA(hInst, lpszResourceName, RT_TOOLBAR);
    if (!hRsrc)
        return FALSE;
    const BYTE* data = static_cast<const BYTE*>(::LockResource(::LoadResource(hInst, hRsrc)));
    DWORD size = ::SizeofResource(hInst, hRsrc);
    // Four words come first, then one word for each button: three buttons need 8 + 3 * 2 = 14
    // bytes.
    if (!data || size < 8)
        return FALSE;
    unsigned version = ReadWord(data), width = ReadWord(data + 2), height = ReadWord(data + 4),
             count = ReadWord(data + 6);
    // A record that claims more buttons than it holds is refused.
    if (version != 1 || width == 0 || height == 0 || 8 + static_cast<size_t>(count) * 2 > size)
        return FALSE;
    std::vector<UINT> ids(count);
    for (unsigned i = 0; i < count; ++i)
        ids[i] = ReadWord(data + 8 + i * 2);
    // If the window exists, the strip is cut here at the old image size and again in SetSizes at
    // the size from the resource. Without a window this step still succeeds, and SetButtons is the
    // one that returns FALSE.
    if (!LoadBitmap(lpszResourceName))
        return FALSE;
    // The 7 extra pixels each way leave room around the image: 16 by 15 gives a button of 23 by
    // 22, the same as the class defaults.
    SetSizes(CSize(static_cast<int>(width) + 7, static_cast<int>(height) + 7),
             CSize(static_cast<int>(width), static_cast<int>(height)));
    return SetButtons(ids.data(), static_cast<int>(count));
}

BOOL CToolBar::LoadBitmap(LPCSTR lpszResourceName) {
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    HBITMAP hbm = ::LoadBitmapA(hInst, lpszResourceName);
    if (!hbm)
        return FALSE;
    m_hInstImageWell = hInst;
    // The old bitmap is deleted only once the new one has loaded, so a missing resource leaves the
    // bar unchanged.
    if (m_hbmImageWell)
        ::DeleteObject(m_hbmImageWell);
    m_hbmImageWell = hbm;
    return SetBitmap(nullptr);
}

// Takes ownership of a bitmap passed in: it is deleted when replaced or when the bar is destroyed.
// Null rebuilds the images from the bitmap already held.
BOOL CToolBar::SetBitmap(HBITMAP hbmImageWell) {
    if (hbmImageWell) {
        if (m_hbmImageWell && m_hbmImageWell != hbmImageWell)
            ::DeleteObject(m_hbmImageWell);
        m_hbmImageWell = hbmImageWell;
    }
    // Without a window the bitmap is just kept, and the images are made when CreateEx calls
    // SetSizes.
    if (!m_hbmImageWell || !m_hWnd)
        return m_hbmImageWell != nullptr;
    // The strip cut into images of the image size; light grey shows the face.
    HIMAGELIST images = ImageList_Create(m_sizeImage.cx, m_sizeImage.cy, ILC_COLOR32 | ILC_MASK, 8, 8);
    if (!images)
        return FALSE;
    if (ImageList_AddMasked(images, m_hbmImageWell, kStripMask) < 0) {
        ImageList_Destroy(images);
        return FALSE;
    }
    // The control gets the new list before the old one is destroyed, so it is not left with a dead
    // handle.
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    if (m_hImages)
        ImageList_Destroy(m_hImages);
    m_hImages = images;
    Invalidate();
    return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    if (!m_hWnd || nIDCount < 0)
        return FALSE;
    // Stops if the control refuses a deletion, which would otherwise loop forever.
    while (SendMessage(TB_BUTTONCOUNT) > 0)
        if (!SendMessage(TB_DELETEBUTTON, 0))
            break;
    // Only real buttons use up an image: for the commands 100, 0, 101 the images are 0 and 1, and
    // the separator takes none.
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b{};
        b.fsState = TBSTATE_ENABLED;
        b.iString = -1;
        // A null array gives id 0 for each entry, which makes separators 8 pixels wide as
        // placeholders until SetButtonInfo replaces them.
        UINT id = lpIDArray ? lpIDArray[i] : 0;
        if (id == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
            b.iBitmap = kSeparatorWidth;
        } else {
            b.fsStyle = TBSTYLE_BUTTON;
            b.idCommand = static_cast<int>(id);
            b.iBitmap = image++;
        }
        if (!SendMessage(TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&b)))
            return FALSE;
    }
    m_nCount = nIDCount;
    // New buttons carry no wrap state, so the bar is laid out as a row. This also clears
    // m_bVertical, so the next vertical layout sees a change and wraps the new buttons.
    CalcLayout(LM_HORZ | LM_HORZDOCK);
    return TRUE;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
    return static_cast<int>(const_cast<CToolBar*>(this)->SendMessage(TB_COMMANDTOINDEX, nIDFind));
}

UINT CToolBar::GetItemID(int nIndex) const {
    TBBUTTON b{};
    // An index the control refuses gives 0, the same value as a separator.
    if (!const_cast<CToolBar*>(this)->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex),
                                                  reinterpret_cast<LPARAM>(&b)))
        return 0;
    return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
    ::SetRectEmpty(lpRect);
    const_cast<CToolBar*>(this)->SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex),
                                             reinterpret_cast<LPARAM>(lpRect));
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
    TBBUTTON b{};
    if (!const_cast<CToolBar*>(this)->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex),
                                                  reinterpret_cast<LPARAM>(&b)))
        return 0;
    return StyleOf(b);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
    UINT nID = 0, nOld = 0;
    int iImage = 0;
    // Fetches the command and image so that only the style changes. For a refused index the zeros
    // do no harm, as SetButtonInfo fails the same lookup and returns.
    GetButtonInfo(nIndex, nID, nOld, iImage);
    SetButtonInfo(nIndex, nID, nStyle, iImage);
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const {
    TBBUTTON b{};
    if (!const_cast<CToolBar*>(this)->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex),
                                                  reinterpret_cast<LPARAM>(&b))) {
        nID = 0;
        nStyle = 0;
        iImage = 0;
        return;
    }
    nID = static_cast<UINT>(b.idCommand);
    nStyle = StyleOf(b);
    iImage = b.iBitmap;
}

void CToolBar::SetButtonState(int nIndex, UINT nState, UINT nMask) {
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return;
    // Takes raw TBSTATE_ bits, where enabled is not inverted as in the TBBS_ styles. Bits outside
    // the mask survive: state 0x04 with nState and nMask both 0x01 gives 0x05.
    b.fsState = static_cast<BYTE>((b.fsState & ~nMask) | (nState & nMask));
    SendMessage(TB_SETSTATE, static_cast<WPARAM>(b.idCommand), MAKELPARAM(b.fsState, 0));
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return;
    // Starting from a copy carries over the fields not set here, such as the string index.
    TBBUTTON n = b;
    n.idCommand = static_cast<int>(nID);
    ApplyStyle(n, nStyle);
    // A separator's image is its width.
    n.iBitmap = iImage;
    if (std::memcmp(&n, &b, sizeof n) == 0)
        return;
    // The button is replaced at the same index, so the others keep their positions.
    SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(nIndex));
    SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&n));
    CalcLayout(m_bVertical ? LM_VERTDOCK : (LM_HORZ | LM_HORZDOCK));
    Invalidate();
}

BOOL CToolBar::SetButtonText(int nIndex, LPCSTR lpszText) {
    TBBUTTON b{};
    if (!lpszText || !SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b)))
        return FALSE;
    std::string text = lpszText;
    text.push_back('\0'); // the control's strings end with an empty one
    // The pushed null ends the string and the one from c_str ends the list. The result is the
    // index of the added string, which the button then refers to.
    INT_PTR iString = SendMessage(TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (iString < 0)
        return FALSE;
    b.iString = iString;
    SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(nIndex));
    SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&b));
    return TRUE;
}

CString CToolBar::GetButtonText(int nIndex) const {
    UINT nID = GetItemID(nIndex);
    char text[256] = {0};
    const_cast<CToolBar*>(this)->SendMessage(TB_GETBUTTONTEXT, nID, reinterpret_cast<LPARAM>(text));
    return CString(text);
}

// Works out the size and, when the orientation changes, also rewrites the buttons' states.
// LM_VERTDOCK, or a mode with neither horizontal flag, means a column. The length argument is
// ignored, so a row is not broken to fit it.
CSize CToolBar::CalcLayout(DWORD dwMode, int) {
    BOOL bVertical = (dwMode & LM_VERTDOCK) != 0 || (!(dwMode & LM_HORZ) && !(dwMode & LM_HORZDOCK));
    // Without a window there are no buttons to count, and the size comes from the borders and the
    // button size alone.
    int count = m_hWnd ? static_cast<int>(SendMessage(TB_BUTTONCOUNT)) : 0;
    // Docked at a side the buttons stand in one column: each wraps, and
    // separators step aside.
    if (m_hWnd && bVertical != m_bVertical) {
        for (int i = 0; i < count; ++i) {
            TBBUTTON b{};
            SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
            BYTE state = b.fsState;
            if (bVertical) {
                state |= (b.fsStyle & TBSTYLE_SEP) ? TBSTATE_HIDDEN : TBSTATE_WRAP;
            } else {
                // Going back to a row undoes the wrapping, but only separators are shown again, so
                // a button hidden for another reason stays hidden.
                state &= ~TBSTATE_WRAP;
                if (b.fsStyle & TBSTYLE_SEP)
                    state &= ~TBSTATE_HIDDEN;
            }
            if (state != b.fsState) {
                // TB_SETSTATE finds its button by command, and separators made by SetButtons share
                // command 0, so a separator is replaced by index instead.
                if (b.fsStyle & TBSTYLE_SEP) {
                    b.fsState = state;
                    SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(i));
                    SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
                } else {
                    SendMessage(TB_SETSTATE, static_cast<WPARAM>(b.idCommand), MAKELPARAM(state, 0));
                }
            }
        }
        // Must be set before SetWindowPos: SWP_FRAMECHANGED triggers OnNcCalcSize, which reads it
        // to place the gripper strip.
        m_bVertical = bVertical;
        // The gripper moves between the bar's left and its top.
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int extent = 0, rows = 0, widest = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        if (b.fsState & TBSTATE_HIDDEN)
            continue;
        // A separator's width is its image number, with 8 as the fallback. Three buttons of 23 and
        // one such separator give an extent of 77.
        int w = (b.fsStyle & TBSTYLE_SEP) ? (b.iBitmap > 0 ? b.iBitmap : kSeparatorWidth) : m_sizeButton.cx;
        if (bVertical) {
            ++rows;
            widest = std::max(widest, w);
        } else {
            extent += w;
        }
    }
    // A docked row starts after its gripper.
    int gripper = !bVertical && HasGripper() ? kGripperWidth : 0;
    if (m_hWnd && m_nIndent != m_cxLeftBorder + gripper) {
        m_nIndent = m_cxLeftBorder + gripper;
        SendMessage(TB_SETINDENT, static_cast<WPARAM>(m_nIndent));
    }
    // With side borders of 2, a gripper and buttons of 23 by 22, that row is 2 + 7 + 77 + 2 = 88
    // wide and 22 + 4 = 26 high. As a column the separator is hidden, giving 2 + 23 + 2 = 27 wide
    // and 7 + 3 * 22 + 4 = 77 high.
    CSize size;
    if (bVertical)
        size = CSize(m_cxLeftBorder + std::max<int>(widest, m_sizeButton.cx) + m_cxRightBorder,
                     (HasGripper() ? kGripperWidth : 0) + std::max(rows, 1) * m_sizeButton.cy + 2 * kControlBorder);
    else
        size = CSize(m_cxLeftBorder + gripper + extent + m_cxRightBorder,
                     std::max<int>(m_cyHeight, m_sizeButton.cy + 2 * kControlBorder));
    // A stretched bar asks for far more length than a frame has, so it can fill the whole side.
    if (dwMode & LM_STRETCH) {
        if (bVertical)
            size.cy = 32767;
        else
            size.cx = 32767;
    }
    return size;
}

// Docked at a side, the gripper is a strip above the buttons, outside the
// control's own area; a press there still reaches the bar as a client press
// (above its client area), where it starts a drag.
void CToolBar::OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp) {
    // The base class sets the client area first, then the strip is taken off its top. The minimum
    // keeps the top from passing the bottom when fewer than 7 pixels are left.
    CControlBar::OnNcCalcSize(bCalcValidRects, lpncsp);
    if (m_bVertical && HasGripper())
        lpncsp->rgrc[0].top = std::min(lpncsp->rgrc[0].top + kGripperWidth, lpncsp->rgrc[0].bottom);
}

LRESULT CToolBar::OnNcHitTest(CPoint point) {
    CRect rect;
    GetWindowRect(&rect);
    return rect.PtInRect(point) ? HTCLIENT : HTNOWHERE;
}

void CToolBar::OnNcPaint() {
    Default();
    if (!m_bVertical || !HasGripper())
        return;
    // The strip lies outside the client area, so it needs a window DC, whose origin is the
    // window's corner.
    CWindowDC dc(this);
    CRect rect;
    GetWindowRect(&rect);
    dc.FillSolidRect(0, 0, rect.Width(), kGripperWidth, ::GetSysColor(COLOR_BTNFACE));
    dc.Draw3dRect(2, 2, rect.Width() - 4, 3, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
}

void CToolBar::OnPaint() {
    // The control paints first and completes the paint cycle; the ridge is then drawn with a
    // client DC into the space that the indent keeps free. Its 3 pixels with 2 on either side fill
    // the 7 of kGripperWidth.
    Default();
    if (!HasGripper() || m_bVertical)
        return;
    CClientDC dc(this);
    CRect rect;
    GetClientRect(&rect);
    dc.Draw3dRect(m_cxLeftBorder + 2, rect.top + 2, 3, rect.Height() - 4, ::GetSysColor(COLOR_BTNHIGHLIGHT),
                  ::GetSysColor(COLOR_BTNSHADOW));
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    return CalcLayout((bStretch ? LM_STRETCH : 0) | (bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK));
}

CSize CToolBar::CalcDynamicLayout(int nLength, DWORD dwMode) {
    if (dwMode & LM_HORZDOCK)
        return CalcFixedLayout((dwMode & LM_STRETCH) != 0, TRUE);
    if (dwMode & LM_VERTDOCK)
        return CalcFixedLayout((dwMode & LM_STRETCH) != 0, FALSE);
    // Floating: the orientation the bar floats with.
    BOOL bHorz = !(m_dwStyle & CBRS_ORIENT_VERT) || (m_dwStyle & CBRS_ORIENT_HORZ);
    // A row is chosen unless the vertical bit is set without the horizontal one.
    return CalcLayout(bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK, nLength);
}

void CToolBar::OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle) {
    // The orientation, and the gripper that goes while floating.
    if ((dwOldStyle & (CBRS_ORIENT_ANY | CBRS_FLOATING | CBRS_GRIPPER)) !=
        (dwNewStyle & (CBRS_ORIENT_ANY | CBRS_FLOATING | CBRS_GRIPPER)))
        CalcLayout((dwNewStyle & CBRS_ORIENT_HORZ) ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
    // CalcLayout refreshes the frame only when the orientation flips. A gripper that comes or goes
    // without a flip also changes the strip above the buttons, so the frame is recalculated here.
    if (m_hWnd && (dwOldStyle & (CBRS_FLOATING | CBRS_GRIPPER)) != (dwNewStyle & (CBRS_FLOATING | CBRS_GRIPPER)))
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_hWnd)
        Invalidate();
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    CToolCmdUI state;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(SendMessage(TB_BUTTONCOUNT));
    // m_nIndex is both the loop counter and the index by which Enable looks up the button's style.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        TBBUTTON b{};
        SendMessage(TB_GETBUTTON, state.m_nIndex, reinterpret_cast<LPARAM>(&b));
        if (b.fsStyle & TBSTYLE_SEP)
            continue;
        state.m_nID = static_cast<UINT>(b.idCommand);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
    // Controls placed on the bar (a drop-down list) are updated as dialog items.
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

// Returns the command of the button under the point as the hit value. Hidden buttons and
// separators are skipped, and the text callback leaves the tip's text to be asked for when it is
// needed.
INT_PTR CToolBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    int count = static_cast<int>(const_cast<CToolBar*>(this)->SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        const_cast<CToolBar*>(this)->SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        if ((b.fsStyle & TBSTYLE_SEP) || (b.fsState & TBSTATE_HIDDEN))
            continue;
        CRect rect;
        GetItemRect(i, &rect);
        if (!rect.PtInRect(point))
            continue;
        if (pTI) {
            pTI->hwnd = m_hWnd;
            pTI->uId = static_cast<UINT_PTR>(b.idCommand);
            pTI->rect = rect;
            pTI->lpszText = LPSTR_TEXTCALLBACKA;
        }
        return b.idCommand;
    }
    // Not a button: a control on the bar, or nothing.
    return CControlBar::OnToolHitTest(point, pTI);
}
