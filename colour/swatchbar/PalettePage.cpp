/*
 * Runs the pages of the palette bar: child dialogs with a colour box, three number fields and the
 * messages that keep them in step with the host. fnCreatePage has to make the window, as it stores
 * the settings that OnInitDialog relies on; m_bInit then opens the way for sizing and typing.
 * Colours from outside arrive in OnZFCCommNotify, typed ones in OnFieldChange, and the user's
 * choices leave through gfnNotifyColor. m_bWriting and g_confirming keep the page's own writes and
 * focus changes from being taken for the user's. Two derived classes add the common colours and
 * the next-page button.
 */
#include "colour/swatchbar/PalettePage.h"

#include "platform/kernel/Modules.h"
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/suite/zfccomm/ShowImage.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"

namespace {

// A static variable serves as an address inside this module, by which its bitmaps are found.
HINSTANCE Self() {
    static int anchor;
    return kn::ModuleFromAddress(&anchor);
}

// One confirmation at a time: its message box takes the focus from the
// next field.
bool g_confirming = false;

void FocusHost() {
    if (CWnd* main = AfxGetMainWnd())
        main->SetFocus();
}

// A COLORREF has red in its lowest byte, so 0xFF0000 is blue and 0x0000FF red. The boxes run
// white, black, blue, green, red, magenta, yellow, cyan.
constexpr COLORREF kCommonColours[8] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFF00};

} // namespace

// The bitmap is loaded anew at each call and belongs to the caller, who has to delete it, as
// OnDrawButton does.
HBITMAP gfnGetButtonBitmap(UINT nId) {
    return LoadBitmapA(Self(), MAKEINTRESOURCEA(nId));
}

// Fields.

IMPLEMENT_DYNAMIC(CEditClrPal, CEdit)

BEGIN_MESSAGE_MAP(CEditClrPal, CEdit)
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CEditClrPal::OnKillFocus(CWnd* pNewWnd) {
    // The edit control finishes losing the focus before the page hears of it, since fnFieldLeft
    // may go on to notify the host.
    CEdit::OnKillFocus(pNewWnd);
    if (auto* page = dynamic_cast<CColorPalPageDlg*>(GetParent()))
        page->fnFieldLeft();
}

// The page.

IMPLEMENT_DYNAMIC(CColorPalPageDlg, CDialog)

BEGIN_MESSAGE_MAP(CColorPalPageDlg, CDialog)
ON_COMMAND(IDC_SWATCH_CURCOLOR, OnBoxCommand)
ON_CONTROL_RANGE(EN_CHANGE, IDC_SWATCH_RED, IDC_SWATCH_RED + 2, OnFieldChange)
ON_MESSAGE(ZFC_COMMNOTIFY, OnZFCCommNotify)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

CColorPalPageDlg::CColorPalPageDlg() = default;
CColorPalPageDlg::~CColorPalPageDlg() = default;

BOOL CColorPalPageDlg::fnCreatePage(CWnd* pBar, int nIndex, BOOL bCompact, int nCreateFlag) {
    // These members are set before Create because OnInitDialog runs inside it and already writes
    // the fields with m_nCreateFlag. The filter is fetched early for the same reason: the callback
    // stores it through the pointer.
    m_bCompact = bCompact;
    m_nPage = nIndex;
    m_nCreateFlag = nCreateFlag;
    zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(13, 0), reinterpret_cast<LPARAM>(&m_nFilter), 0);
    if (!Create(IDD_SWATCH_PAGE, pBar))
        return FALSE;
    // The return value of OnInitDialog decides about the focus and not about success, so a page
    // whose controls failed is recognised by m_bInit still being FALSE.
    if (!m_bInit) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

CSize CColorPalPageDlg::fnGetPageSize() const {
    if (m_bCompact)
        return CSize(55, 300);
    CRect field;
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_SWATCH_RED), &field);
    // The height follows the edit field: with a field 21 pixels high the page is 165 high. The
    // field starts at 142, which leaves 2 pixels below it.
    return CSize(216, 144 + field.Height());
}

void CColorPalPageDlg::fnReportInvalid() {
    // One message is enough, so the loop ends at the first field marked. With m_nInvalid = 6,
    // green and blue are wrong and green is reported.
    for (int bit = 0; bit < 3; ++bit)
        if (m_nInvalid & (1 << bit)) {
            // Remembers whether an outer call already holds the flag; a nested call must not clear
            // it while that one is still at work.
            const bool outer = !g_confirming;
            g_confirming = true; // the message takes the focus from the field
            int value = 0;
            zlGetDlgItemInt(m_hWnd, IDC_SWATCH_RED + bit, &value, 0, 255, FALSE, TRUE);
            if (outer)
                g_confirming = false;
            return;
        }
}

void CColorPalPageDlg::WriteFields(COLORREF colour) {
    const int parts[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    // Setting a field raises EN_CHANGE, which OnFieldChange would take for typing and report to
    // the host. The flag holds that back for all three fields.
    m_bWriting = TRUE;
    for (int i = 0; i < 3; ++i)
        zlSetDlgItemInt(m_hWnd, IDC_SWATCH_RED + i, IDC_SWATCH_REDSPIN + i, 0, 255, parts[i], m_nCreateFlag);
    m_bWriting = FALSE;
    // The fields now show parts of a real colour, so earlier marks no longer apply.
    m_nInvalid = 0;
}

BOOL CColorPalPageDlg::OnInitDialog() {
    // White stays in place when there is no main window or it leaves the value alone.
    COLORREF colour = RGB(255, 255, 255);
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(5, 1), reinterpret_cast<LPARAM>(&colour));
    CDialog::OnInitDialog();
    if (!m_box.fnCreate(this, CRect(0, 0, 0, 0), IDC_SWATCH_CURCOLOR, WS_CHILD | WS_VISIBLE,
                        WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY))
        return FALSE;
    // Subclassing routes the loss of focus through CEditClrPal, on which fnFieldLeft depends.
    for (int i = 0; i < 3; ++i)
        if (!m_fields[i].SubclassDlgItem(IDC_SWATCH_RED + i, this))
            return FALSE;
    SendMessage(ZFC_COMMNOTIFY, ZFC_MAKECODE(9, 0), static_cast<LPARAM>(colour & 0xFFFFFF));
    WriteFields(m_box.fnGetColor()); // also when the box already had the colour
    // Set last, when the box and fields exist; until then OnSize and OnFieldChange hold back from
    // touching them.
    m_bInit = TRUE;
    return TRUE;
}

LRESULT CColorPalPageDlg::OnZFCCommNotify(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(wParam);
    const UINT sub = LOWORD(wParam);
    const auto colour = static_cast<COLORREF>(lParam) & 0xFFFFFF;
    switch (code) {
    case 7:
    case 14:
        // Both codes bring a colour from the box and update the fields, but code 7 alone is passed
        // on to the host. While m_bWriting is set the answer is ignored, because OnFieldChange is
        // then setting the box itself.
        if (sub == IDC_SWATCH_CURCOLOR && !m_bWriting) {
            WriteFields(colour);
            if (code == 7)
                gfnNotifyColor(m_hWnd, colour, 0);
        }
        break;
    case 9:
        // A colour the box already has changes nothing. When a typed colour comes back to the
        // page, the field is therefore not rewritten under the user's cursor.
        if (m_box.m_hWnd && colour != m_box.fnGetColor()) {
            m_box.fnSetColor(colour);
            WriteFields(colour);
        }
        break;
    case 12:
        // The picture is made again only for a different filter, whereas the child windows are
        // told in either case.
        if (static_cast<int>(lParam) != m_nFilter) {
            m_nFilter = static_cast<int>(lParam);
            fnRefreshImage();
        }
        SendMessageToDescendants(ZFC_COMMNOTIFY, wParam, lParam, TRUE, TRUE);
        break;
    case 17:
    case 18:
        SendMessageToDescendants(ZFC_COMMNOTIFY, wParam, lParam, TRUE, TRUE);
        break;
    default:
        break;
    }
    return 0;
}

void CColorPalPageDlg::OnFieldChange(UINT nID) {
    if (!m_bInit || m_bWriting)
        return;
    const int i = static_cast<int>(nID) - IDC_SWATCH_RED;
    int value = 0;
    // Read without a message, since a field may be empty or half typed for a moment. A wrong value
    // sets the field's bit, such as 2 for green, and the box keeps its last good colour.
    if (!zlGetDlgItemInt(m_hWnd, static_cast<int>(nID), &value, 0, 255, FALSE, FALSE)) {
        m_nInvalid |= 1 << i;
        return;
    }
    m_nInvalid &= ~(1 << i);
    // The other two parts come from the box and not from their fields, so a neighbouring field
    // with a wrong value does not get in the way.
    int parts[3] = {GetRValue(m_box.fnGetColor()), GetGValue(m_box.fnGetColor()),
                    GetBValue(m_box.fnGetColor())};
    parts[i] = value;
    const COLORREF colour = RGB(parts[0], parts[1], parts[2]);
    m_bWriting = TRUE; // the box's answer (code 14) would rewrite the field being typed into
    m_box.fnSetColor(colour);
    m_bWriting = FALSE;
    gfnNotifyColor(m_hWnd, colour, SWATCH_SUB_TYPED);
}

void CColorPalPageDlg::OnOK() {
    // The fields lose the focus on the way: this check is the only one.
    const bool outer = !g_confirming;
    g_confirming = true;
    // The flag has to be up before the focus moves, or fnFieldLeft would confirm the box's colour
    // as well. CDialog::OnOK is not called, as it would end the dialog.
    FocusHost();
    int parts[3] = {};
    // A compact page has its fields hidden and so confirms nothing. Otherwise the loop stops at
    // the first wrong field, and no colour is sent.
    bool valid = !m_bCompact;
    for (int i = 0; i < 3 && valid; ++i)
        valid = zlGetDlgItemInt(m_hWnd, IDC_SWATCH_RED + i, &parts[i], 0, 255, FALSE, TRUE);
    if (valid) {
        const COLORREF colour = zlColorFilter(RGB(parts[0], parts[1], parts[2]), m_nFilter, m_hWnd, TRUE);
        gfnNotifyColor(m_hWnd, colour, SWATCH_SUB_CONFIRMED);
    }
    if (outer)
        g_confirming = false;
}

void CColorPalPageDlg::fnFieldLeft() {
    if (m_bCompact || g_confirming)
        return;
    g_confirming = true;
    // Takes the colour from the box, which is the last valid one whatever the field shows. The
    // flag stays up through both calls, so a focus change they bring about does not enter here
    // again.
    const COLORREF colour = zlColorFilter(m_box.fnGetColor(), m_nFilter, m_hWnd, TRUE);
    gfnNotifyColor(m_hWnd, colour, SWATCH_SUB_CONFIRMED);
    g_confirming = false;
}

// Gives the focus back to the main window and leaves out CDialog::OnCancel, which would end the
// dialog and hide the page.
void CColorPalPageDlg::OnCancel() {
    FocusHost();
}

void CColorPalPageDlg::OnBoxCommand() {
    gfnNotifyColor(m_hWnd, m_box.fnGetColor(), 0);
}

BOOL CColorPalPageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 marks a click or menu command, not a field notification. The bar hears of
    // it under the page's own id first, and the page then handles the command as usual.
    if (HIWORD(wParam) == 0)
        if (CWnd* bar = GetParent())
            bar->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CColorPalPageDlg::PreTranslateMessage(MSG* pMsg) {
    auto* bar = dynamic_cast<CControlBar*>(GetParent());
    if (!bar)
        return CDialog::PreTranslateMessage(pMsg);
    // Tooltips come first, so they see the message even if a later step consumes it.
    if (bar->m_dwStyle & (CBRS_TOOLTIPS | CBRS_FLYBY))
        bar->FilterToolTipMessage(pMsg);
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // In help mode the message skips the dialog's key handling and is dispatched normally.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->m_bHelpMode)
        return FALSE;
    // Plain mouse moves mean nothing to the dialog's keyboard handling, so they are spared the
    // call.
    if (pMsg->message == WM_MOUSEMOVE && (pMsg->wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0)
        return FALSE;
    return PreTranslateInput(pMsg);
}

void CColorPalPageDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (!m_bInit)
        return;
    const int show = m_bCompact ? SW_HIDE : SW_SHOW;
    m_box.ShowWindow(show);
    for (int i = 0; i < 3; ++i) {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SWATCH_RED + i), show);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SWATCH_REDSPIN + i), show);
    }
    if (m_bCompact)
        return;
    CRect field;
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_SWATCH_RED), &field);
    const int h = field.Height();
    // The box keeps a ratio of 4 to 3: a field 21 pixels high gives a box 28 wide.
    m_box.SetWindowPos(nullptr, 2, 142, 4 * h / 3, h, SWP_NOZORDER | SWP_NOACTIVATE);
    for (int i = 0; i < 3; ++i) {
        HWND edit = ::GetDlgItem(m_hWnd, IDC_SWATCH_RED + i);
        HWND spin = ::GetDlgItem(m_hWnd, IDC_SWATCH_REDSPIN + i);
        CRect e, s;
        ::GetWindowRect(edit, &e);
        ::GetWindowRect(spin, &s);
        // The fields start at 50, 111 and 172, and the last spin button ends at 172 + 29 + 13 =
        // 214, inside the page's 216. Edit and spin keep the overlap and vertical offset they had:
        // with 2 pixels of overlap the edit is 31 wide, and the next resize measures 2 again.
        const int x = 50 + 61 * i;
        ::SetWindowPos(edit, nullptr, x, 142, 29 + (e.right - s.left), h, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(spin, nullptr, x + 29, 142 + (s.top - e.top), 13, s.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CColorPalPageDlg::OnPaint() {
    // Made before the compact test because its constructor validates the window; without it
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (m_bCompact)
        return;
    for (int i = 0; i < 3; ++i) {
        CRect field;
        ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_SWATCH_RED + i), &field);
        ScreenToClient(&field);
        // The label stands 13 pixels left of its field; for a field 21 pixels high it starts (21 -
        // 9) / 2 = 6 pixels below the field's top.
        zlShowResBmp(dc.GetSafeHdc(), Self(), IDB_SWATCH_LABELS + i, field.left - 13,
                     field.top + (field.Height() - 9) / 2);
    }
}

void CColorPalPageDlg::OnLButtonDown(UINT nFlags, CPoint point) {
    // A press on the page itself is treated as one on the bar, so the point has to be converted to
    // the bar's coordinates first. With another kind of parent the default handling applies.
    if (auto* bar = dynamic_cast<CzDialogBar*>(GetParent())) {
        MapWindowPoints(bar, &point, 1);
        bar->OnLButtonDown(nFlags, point);
        return;
    }
    Default();
}

void CColorPalPageDlg::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (auto* bar = dynamic_cast<CzDialogBar*>(GetParent())) {
        MapWindowPoints(bar, &point, 1);
        bar->OnLButtonDblClk(nFlags, point);
        return;
    }
    Default();
}

LRESULT CColorPalPageDlg::OnHelpHitTest(WPARAM, LPARAM lParam) {
    TOOLINFO info{};
    info.cbSize = sizeof info;
    const INT_PTR hit = OnToolHitTest(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), &info);
    // A hit on control 3257 gives 0x20000 + 3257 = 134329; a negative or zero hit is reported as
    // 0.
    return hit > 0 ? hit + 0x20000 : 0;
}

// Pages with the common colours.

IMPLEMENT_DYNAMIC(CColorPalCommDlg, CColorPalPageDlg)

BEGIN_MESSAGE_MAP(CColorPalCommDlg, CColorPalPageDlg)
ON_COMMAND_RANGE(IDC_SWATCH_COMMON, IDC_SWATCH_COMMON + 7, OnCommonBox)
ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CColorPalCommDlg::OnInitDialog() {
    if (!CColorPalPageDlg::OnInitDialog())
        return FALSE;
    // The base class has already set the flag, but OnSize would now move boxes that do not exist
    // yet. It is withdrawn until all eight are made, and a failure leaves it FALSE so that
    // fnCreatePage destroys the page.
    m_bInit = FALSE;
    for (int i = 0; i < 8; ++i) {
        if (!m_common[i].fnCreateBox(this, CRect(0, 0, 0, 0), IDC_SWATCH_COMMON + i, FALSE,
                                     WS_CHILD | WS_VISIBLE, 0))
            return FALSE;
        ::SetWindowLongPtrA(m_common[i].m_hWnd, GWLP_USERDATA, IDC_SWATCH_COMMON + i);
        m_common[i].fnSetColor(kCommonColours[i]);
    }
    m_bInit = TRUE;
    return TRUE;
}

void CColorPalCommDlg::OnCommonBox(UINT nID) {
    // The message map admits just the eight ids of the boxes, so the index stays within 0 to 7.
    // The id kept in the window's user data tells the host which box was chosen.
    CCommonColorBox& box = m_common[nID - IDC_SWATCH_COMMON];
    gfnNotifyColor(m_hWnd, box.fnGetColor(),
                   static_cast<UINT>(::GetWindowLongPtrA(box.m_hWnd, GWLP_USERDATA)));
}

void CColorPalCommDlg::OnSize(UINT nType, int cx, int cy) {
    CColorPalPageDlg::OnSize(nType, cx, cy);
    if (!m_bInit)
        return;
    const bool hidden = m_bCompact && m_nPage == 0; // the Map page in compact form
    for (int i = 0; i < 8; ++i) {
        m_common[i].ShowWindow(hidden ? SW_HIDE : SW_SHOW);
        if (hidden)
            continue;
        // The boxes form a column: from 5 to 117 at the right edge of the full page, or from 164
        // to 276 in the compact one, whose height of 300 still holds the last box.
        const CPoint at = m_bCompact ? CPoint(5, 164 + 16 * i) : CPoint(194, 5 + 16 * i);
        m_common[i].SetWindowPos(nullptr, at.x, at.y, 20, 13, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Pages with a next-page button.

IMPLEMENT_DYNAMIC(CColorPalNextPageDlg, CColorPalPageDlg)

BEGIN_MESSAGE_MAP(CColorPalNextPageDlg, CColorPalPageDlg)
ON_WM_CREATE()
ON_MESSAGE(ZIBM_DRAW, OnDrawButton)
END_MESSAGE_MAP()

int CColorPalNextPageDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CColorPalPageDlg::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The button is made during WM_CREATE, before OnInitDialog. Returning -1 stops the creation of
    // the window, so fnCreatePage fails as well.
    m_hNextButton = CIconBtn::Create(m_hWnd, WS_CHILD | WS_VISIBLE | ZIBS_PARENTDRAW, IDC_SWATCH_NEXTPAGE);
    if (!m_hNextButton)
        return -1;
    ::SetWindowPos(m_hNextButton, nullptr, 4, 274, 47, 22, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT CColorPalNextPageDlg::OnDrawButton(WPARAM wParam, LPARAM lParam) {
    const auto* draw = reinterpret_cast<const ZIBDRAW*>(lParam);
    const int id = static_cast<int>(wParam);
    HWND button = ::GetDlgItem(m_hWnd, id);
    if (!draw || !button)
        return 0;
    RECT client;
    ::GetClientRect(button, &client);
    const auto state = static_cast<UINT>(::SendMessageA(button, BM_GETSTATE, 0, 0));
    // Style 1 applies unless the callback stores another value; 2 selects the alternative strip.
    int style = 1;
    zfcRunCallBack(ZFC_COMMNOTIFY, ZFC_MAKECODE(4, 0), reinterpret_cast<LPARAM>(&style), 0);
    HBITMAP strip = gfnGetButtonBitmap(style == 2 ? IDB_SWATCH_BUTTONS_ALT : IDB_SWATCH_BUTTONS);
    // The pictures lie in the strip 16 pixels apart in the order of the ids, so the second
    // button's begins at 16. The next-page picture is wider and lower than the rest, 24 x 12
    // instead of 16 x 15.
    const int x = 16 * (id - IDC_SWATCH_OPENPAL);
    const RECT source = id == IDC_SWATCH_NEXTPAGE ? RECT{x, 0, x + 24, 12} : RECT{x, 0, x + 16, 15};
    DrawIconButton(draw->hdc, strip, &client, &source, state);
    if (strip)
        DeleteObject(strip);
    return 0;
}
