/*
 * Turns calls on the standard control classes into window messages for the control's own handle,
 * and casts the replies back to the declared types. The scroll bar calls the system's scroll
 * functions instead. Requests also run the other way: what a control asks of its parent comes back
 * to the object through OnChildNotify, which picks the method to call and falls back to the base
 * class for anything else. CBitmapButton uses that path to paint itself from up to four bitmaps.
 * CDragListBox uses it to follow a drag, mark the insertion place and move the item on a drop.
 */
#include "platform/mfc/Controls.h"

#include "platform/mfc/CDC.h"
#include "platform/user/DragList.h"

// The second name must be the direct base class, because run-time type checks walk this chain.
// CBitmapButton therefore names CButton, and CDragListBox names CListBox.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CDragListBox, CListBox)

namespace {

// Common end of the Create methods, which differ only in the window class name and in whether
// there is text.
BOOL CreateControl(CWnd* pWnd, LPCSTR lpszClass, LPCSTR lpszText, DWORD dwStyle, const RECT& rect,
                   CWnd* pParentWnd, UINT nID) {
    // The qualified name turns off virtual dispatch, so this runs the base version even if a class
    // further down overrides Create.
    return pWnd->CWnd::Create(lpszClass, lpszText, dwStyle, rect, pParentWnd, nID);
}

// The owner-drawing requests a list or combo box gets back from its parent.
template <class Control> bool OwnerDrawRequest(Control* p, UINT message, LPARAM lParam, LRESULT* lResult) {
    // A template because CListBox and CComboBox share only CWnd, which does not supply these four
    // methods for both. Returning false leaves *lResult untouched and tells the caller to try its
    // base class. lResult must not be null; both callers pass a local.
    switch (message) {
    case WM_DRAWITEM:
        p->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *lResult = TRUE;
        return true;
    case WM_MEASUREITEM:
        p->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *lResult = TRUE;
        return true;
    // The only reply here that carries a value: the order of two items, negative, zero or
    // positive. The other requests just answer TRUE.
    case WM_COMPAREITEM:
        *lResult = p->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        return true;
    case WM_DELETEITEM:
        p->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        *lResult = TRUE;
        return true;
    default:
        return false;
    }
}

} // namespace

// CStatic

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, "STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}
HICON CStatic::SetIcon(HICON hIcon) {
    // The reply is the icon shown before, or null, so the caller can restore or destroy it.
    // SetBitmap below answers in the same way.
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon)));
}
HICON CStatic::GetIcon() const {
    return reinterpret_cast<HICON>(SendMessage(STM_GETICON));
}
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}
HBITMAP CStatic::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
}

// CButton

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, "BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
UINT CButton::GetState() const {
    // Returns a set of bits that mixes check state, highlight and focus. Use GetCheck for the
    // check state alone.
    return static_cast<UINT>(SendMessage(BM_GETSTATE));
}
void CButton::SetState(BOOL bHighlight) {
    // Changes only the pressed look; the check state stays and no click is reported.
    SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight));
}
int CButton::GetCheck() const {
    // 0 is unchecked, 1 checked and 2 the undetermined state of a three-state button.
    return static_cast<int>(SendMessage(BM_GETCHECK));
}
void CButton::SetCheck(int nCheck) {
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
}
UINT CButton::GetButtonStyle() const {
    // Button styles sit in the low 16 bits, below the general window styles. A visible child check
    // box with a tab stop, 0x50010003, gives 0x0003, which is BS_AUTOCHECKBOX.
    return static_cast<UINT>(GetStyle() & 0xFFFF);
}
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    SendMessage(BM_SETSTYLE, nStyle, bRedraw);
}
HICON CButton::SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
}
HICON CButton::GetIcon() const {
    return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON));
}
HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}
HBITMAP CButton::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP));
}
// Paints nothing, so an owner-drawn button needs a derived class with its own DrawItem, as
// CBitmapButton has.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Handles the drawing request the parent sends back. TRUE means the message was dealt with here;
// pResult may be null when the sender wants no reply.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

// CBitmapButton

BOOL CBitmapButton::LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel,
                                LPCSTR lpszBitmapResourceFocus, LPCSTR lpszBitmapResourceDisabled) {
    // Old images are released first so that the objects are free for new ones. A failed load
    // therefore leaves the button without its earlier pictures.
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    // DrawItem falls back to the up image, so nothing else is loaded without it.
    if (!m_bitmap.LoadBitmap(lpszBitmapResource))
        return FALSE;
    // A missing extra image does not stop the rest from loading. FALSE can therefore also mean
    // that the button has its up image but lacks one that was asked for.
    BOOL bAllLoaded = TRUE;
    if (lpszBitmapResourceSel && !m_bitmapSel.LoadBitmap(lpszBitmapResourceSel))
        bAllLoaded = FALSE;
    if (lpszBitmapResourceFocus && !m_bitmapFocus.LoadBitmap(lpszBitmapResourceFocus))
        bAllLoaded = FALSE;
    if (lpszBitmapResourceDisabled && !m_bitmapDisabled.LoadBitmap(lpszBitmapResourceDisabled))
        bAllLoaded = FALSE;
    return bAllLoaded;
}

BOOL CBitmapButton::LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel,
                                UINT nIDBitmapResourceFocus, UINT nIDBitmapResourceDisabled) {
    // An optional id of 0 becomes a null name, which the overload above takes as not wanted.
    return LoadBitmaps(MAKEINTRESOURCE(nIDBitmapResource),
                       nIDBitmapResourceSel ? MAKEINTRESOURCE(nIDBitmapResourceSel) : nullptr,
                       nIDBitmapResourceFocus ? MAKEINTRESOURCE(nIDBitmapResourceFocus) : nullptr,
                       nIDBitmapResourceDisabled ? MAKEINTRESOURCE(nIDBitmapResourceDisabled) : nullptr);
}

// Takes over a dialog's button and finds its images by caption. A button with the text "OK" loads
// "OKU" and "OKD", then tries "OKF" and "OKX". The control is already attached when a later step
// returns FALSE.
BOOL CBitmapButton::AutoLoad(UINT nID, CWnd* pParent) {
    // Must come first, since reading the caption needs the window handle.
    if (!SubclassDlgItem(nID, pParent))
        return FALSE;
    CString buttonName;
    GetWindowText(buttonName);
    if (buttonName.IsEmpty())
        return FALSE;
    // The up and down images must be there; focus and disabled may not.
    if (!LoadBitmaps(buttonName + "U", buttonName + "D", nullptr, nullptr))
        return FALSE;
    // The results are ignored because DrawItem checks for each optional image before using it.
    m_bitmapFocus.LoadBitmap(buttonName + "F");
    m_bitmapDisabled.LoadBitmap(buttonName + "X");
    SizeToContent();
    return TRUE;
}

void CBitmapButton::SizeToContent() {
    BITMAP bm{};
    // Without an up image there is no size to take, and the window stays as it is.
    if (!m_bitmap.m_hObject || !m_bitmap.GetObject(sizeof(bm), &bm))
        return;
    // The flags make the call ignore the position and the insert-after window, so only width and
    // height change.
    SetWindowPos(nullptr, -1, -1, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
    // The first state that has an image wins, in the order selected, focused, disabled. A button
    // that is pressed and focused but has no selected image gets the focus image; with no match
    // the up image stays.
    CBitmap* pBitmap = &m_bitmap;
    UINT state = lpDIS->itemState;
    if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject)
        pBitmap = &m_bitmapSel;
    else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject)
        pBitmap = &m_bitmapFocus;
    else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
        pBitmap = &m_bitmapDisabled;
    // Nothing was loaded, so the button's area is left unpainted.
    if (!pBitmap->m_hObject)
        return;
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pDC))
        return;
    CBitmap* pOld = memDC.SelectObject(pBitmap);
    CRect rect(lpDIS->rcItem);
    // Copies without scaling from the bitmap's top left corner, so the button should have the
    // bitmap's size; SizeToContent sees to that.
    pDC->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &memDC, 0, 0, SRCCOPY);
    // Put the old bitmap back before memDC goes away, so that the member bitmap is no longer
    // selected and can be deleted or drawn again.
    memDC.SelectObject(pOld);
}

// CEdit

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, "EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}
BOOL CEdit::CanUndo() const {
    return static_cast<BOOL>(SendMessage(EM_CANUNDO));
}
int CEdit::GetLineCount() const {
    return static_cast<int>(SendMessage(EM_GETLINECOUNT));
}
BOOL CEdit::GetModify() const {
    return static_cast<BOOL>(SendMessage(EM_GETMODIFY));
}
void CEdit::SetModify(BOOL bModified) {
    SendMessage(EM_SETMODIFY, static_cast<WPARAM>(bModified));
}
void CEdit::GetRect(LPRECT lpRect) const {
    SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(lpRect));
}
DWORD CEdit::GetSel() const {
    // Both ends share one value, start in the low word and end in the high word: 5 to 9 gives
    // 0x00090005. Positions above 65535 need the overload below.
    return static_cast<DWORD>(SendMessage(EM_GETSEL));
}
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    // The message writes 32-bit values through these pointers, so positions are not cut to 16
    // bits.
    DWORD start = 0, end = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    nStartChar = static_cast<int>(start);
    nEndChar = static_cast<int>(end);
}
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const {
    // The size is passed in the buffer's first two bytes, so a smaller buffer cannot be used; one
    // byte still gets an empty string. Larger sizes are capped at 65535, since 70000 would
    // otherwise wrap to 4464.
    if (nMaxLength < 2) {
        if (nMaxLength == 1)
            lpszBuffer[0] = 0;
        return 0;
    }
    // The buffer's first word says how much it takes.
    *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(std::min(nMaxLength, 0xFFFF));
    // Returns the number of characters copied. EM_GETLINE does not add a terminating zero, so
    // callers must rely on this count.
    return static_cast<int>(
        SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    // Takes the packed form that GetSel returns, so a saved selection can be put back directly.
    SendMessage(EM_SETSEL, LOWORD(dwSelection), HIWORD(dwSelection));
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    // 0 and -1 select all the text, and a start of -1 removes the selection.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}
void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) {
    // Replaces the selected text, or inserts at the caret when nothing is selected. Without
    // bCanUndo the change cannot be undone.
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
}
void CEdit::LimitText(int nChars) {
    // Limits what the user can enter; text set by the program may be longer, and text already
    // there is not cut.
    SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars));
}
void CEdit::SetLimitText(UINT nMax) {
    SendMessage(EM_SETLIMITTEXT, nMax);
}
UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT));
}
int CEdit::LineIndex(int nLine) const {
    // Gives the index of the line's first character; -1 stands for the line with the caret.
    return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(nLine)));
}
int CEdit::LineLength(int nLine) const {
    // The message expects a character index, not a line number, and the argument is passed on
    // unchanged. For line n, pass LineIndex(n).
    return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(nLine)));
}
int CEdit::LineFromChar(int nIndex) const {
    return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(nIndex)));
}
void CEdit::LineScroll(int nLines, int nChars) {
    // The message wants the horizontal amount first, the reverse of this method's order.
    SendMessage(EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines);
}
void CEdit::SetPasswordChar(char ch) {
    // Goes through unsigned char so that a code above 127 is not sign-extended: 0xB7 is sent as
    // 183, not as -73. A zero shows the text again.
    SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)));
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
}
int CEdit::GetFirstVisibleLine() const {
    return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE));
}
void CEdit::EmptyUndoBuffer() {
    SendMessage(EM_EMPTYUNDOBUFFER);
}
BOOL CEdit::Undo() {
    return static_cast<BOOL>(SendMessage(EM_UNDO));
}
void CEdit::Clear() {
    SendMessage(WM_CLEAR);
}
void CEdit::Copy() {
    SendMessage(WM_COPY);
}
void CEdit::Cut() {
    SendMessage(WM_CUT);
}
void CEdit::Paste() {
    SendMessage(WM_PASTE);
}

// CListBox

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, "LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
int CListBox::GetCount() const {
    return static_cast<int>(SendMessage(LB_GETCOUNT));
}
int CListBox::GetHorizontalExtent() const {
    return static_cast<int>(SendMessage(LB_GETHORIZONTALEXTENT));
}
void CListBox::SetHorizontalExtent(int cxExtent) {
    SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(cxExtent));
}
int CListBox::GetTopIndex() const {
    return static_cast<int>(SendMessage(LB_GETTOPINDEX));
}
int CListBox::SetTopIndex(int nIndex) {
    return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex)));
}
int CListBox::GetCurSel() const {
    return static_cast<int>(SendMessage(LB_GETCURSEL));
}
int CListBox::SetCurSel(int nSelect) {
    // For single-selection lists. -1 clears the selection, and the reply is then LB_ERR although
    // nothing went wrong.
    return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect)));
}
int CListBox::GetSel(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(nIndex)));
}
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    // For multiple-selection lists. The flag travels first and the index second; index -1 applies
    // it to the whole list.
    return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex));
}
int CListBox::GetSelCount() const {
    return static_cast<int>(SendMessage(LB_GETSELCOUNT));
}
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const {
    // rgIndex must have room for nMaxItems entries; the result is the number written.
    return static_cast<int>(
        SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems), reinterpret_cast<LPARAM>(rgIndex)));
}
int CListBox::GetCaretIndex() const {
    return static_cast<int>(SendMessage(LB_GETCARETINDEX));
}
int CListBox::SetCaretIndex(int nIndex, BOOL bScroll) {
    return static_cast<int>(SendMessage(LB_SETCARETINDEX, static_cast<WPARAM>(nIndex), MAKELONG(bScroll, 0)));
}
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    // An invalid index gives LB_ERR, which looks the same as stored data of -1.
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex)));
}
void* CListBox::GetItemDataPtr(int nIndex) const {
    // An invalid index therefore comes back as a pointer with all bits set, not as null, and a
    // null test does not catch it.
    return reinterpret_cast<void*>(GetItemData(nIndex));
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}
int CListBox::SetItemDataPtr(int nIndex, void* pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(
        SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
}
int CListBox::GetText(int nIndex, LPSTR lpszBuffer) const {
    // The message is not told the buffer's size, so ask GetTextLen first and allow one more for
    // the terminating zero.
    return static_cast<int>(
        SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
}
void CListBox::GetText(int nIndex, CString& rString) const {
    // The length is asked first because it sizes the buffer. A negative answer means there is no
    // such item, and the string comes back empty.
    int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetText(nIndex, rString.GetBuffer(n));
    // Sets the string's length from the terminating zero just written; other string calls must
    // wait until this is done.
    rString.ReleaseBuffer();
}
int CListBox::GetTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex)));
}
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(
        SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), MAKELONG(cyItemHeight, 0)));
}
int CListBox::GetItemHeight(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex)));
}
int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    // Matches the whole text regardless of case, while FindString matches a beginning. The search
    // starts after nIndexStart and wraps round; -1 covers the list from the top.
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart),
                                        reinterpret_cast<LPARAM>(lpszFind)));
}
int CListBox::FindString(int nStartAfter, LPCSTR lpszItem) const {
    return static_cast<int>(
        SendMessage(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::SelectString(int nStartAfter, LPCSTR lpszItem) {
    return static_cast<int>(
        SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
}
UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
    // The reply packs two answers: 0x00010003 means that item 3 is nearest but the point lies
    // outside the client area.
    DWORD dw = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELONG(pt.x, pt.y)));
    bOutside = HIWORD(dw) != 0;
    return LOWORD(dw);
}
BOOL CListBox::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return static_cast<BOOL>(
        SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(nTabStops), reinterpret_cast<LPARAM>(rgTabStops)));
}
int CListBox::AddString(LPCSTR lpszItem) {
    // A sorted list chooses the place itself, so use the returned index for later calls such as
    // SetItemData.
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
}
int CListBox::DeleteString(UINT nIndex) {
    return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex));
}
int CListBox::InsertString(int nIndex, LPCSTR lpszItem) {
    // Puts the item exactly at nIndex without sorting, or at the end for -1.
    return static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszItem)));
}
void CListBox::ResetContent() {
    SendMessage(LB_RESETCONTENT);
}
int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem) {
    return static_cast<int>(
        SendMessage(LB_SELITEMRANGE, static_cast<WPARAM>(bSelect), MAKELONG(nFirstItem, nLastItem)));
}
// These defaults do nothing, so a class for an owner-drawn list overrides the ones its style calls
// for.
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    // Calls all items equal, which gives a sorted owner-drawn list no order until a derived class
    // overrides this.
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) {}
int CListBox::VKeyToItem(UINT, UINT) {
    // -1 asks the list box to carry out its usual action for the key; -2 would say that everything
    // is done, and an index acts on that item.
    return -1;
}
int CListBox::CharToItem(UINT, UINT) {
    return -1;
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The two keyboard requests are tried first, with the key in the low word of wParam and the
    // caret index in the high word. Then come the owner-drawing ones, and whatever is left goes to
    // CWnd.
    LRESULT lResult = 0;
    if (message == WM_VKEYTOITEM)
        lResult = VKeyToItem(LOWORD(wParam), HIWORD(wParam));
    else if (message == WM_CHARTOITEM)
        lResult = CharToItem(LOWORD(wParam), HIWORD(wParam));
    else if (!OwnerDrawRequest(this, message, lParam, &lResult))
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// CComboBox

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, "COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}
int CComboBox::GetCount() const {
    return static_cast<int>(SendMessage(CB_GETCOUNT));
}
int CComboBox::GetCurSel() const {
    return static_cast<int>(SendMessage(CB_GETCURSEL));
}
int CComboBox::SetCurSel(int nSelect) {
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect)));
}
DWORD CComboBox::GetEditSel() const {
    return static_cast<DWORD>(SendMessage(CB_GETEDITSEL));
}
BOOL CComboBox::LimitText(int nMaxChars) {
    return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars)));
}
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    // Both ends go packed in the second parameter, unlike CEdit::SetSel, so each is limited to 16
    // bits.
    return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELONG(nStartChar, nEndChar)));
}
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(nIndex)));
}
void* CComboBox::GetItemDataPtr(int nIndex) const {
    return reinterpret_cast<void*>(GetItemData(nIndex));
}
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}
int CComboBox::SetItemDataPtr(int nIndex, void* pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    return static_cast<int>(
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszText)));
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    // Same steps as CListBox::GetText: length first, then the buffer, with an empty string for an
    // invalid index.
    int n = GetLBTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    GetLBText(nIndex, rString.GetBuffer(n));
    rString.ReleaseBuffer();
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)));
}
int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    // Index -1 sets the height of the selection field; 0 sets that of the list items.
    return static_cast<int>(
        SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), MAKELONG(cyItemHeight, 0)));
}
int CComboBox::GetItemHeight(int nIndex) const {
    return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex)));
}
int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart),
                                        reinterpret_cast<LPARAM>(lpszFind)));
}
int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString)));
}
int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    // Looks for an item that begins with the text and, if one is found, selects it and copies it
    // to the edit field; otherwise the selection stays.
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(lpszString)));
}
BOOL CComboBox::GetDroppedState() const {
    return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE));
}
void CComboBox::GetDroppedControlRect(LPRECT lprect) const {
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(lprect));
}
void CComboBox::ShowDropDown(BOOL bShowIt) {
    SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(bShowIt));
}
int CComboBox::GetDroppedWidth() const {
    return static_cast<int>(SendMessage(CB_GETDROPPEDWIDTH));
}
int CComboBox::SetDroppedWidth(UINT nWidth) {
    return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, nWidth));
}
int CComboBox::AddString(LPCSTR lpszString) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
}
int CComboBox::DeleteString(UINT nIndex) {
    return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex));
}
int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszString)));
}
void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}
void CComboBox::Clear() {
    SendMessage(WM_CLEAR);
}
void CComboBox::Copy() {
    SendMessage(WM_COPY);
}
void CComboBox::Cut() {
    SendMessage(WM_CUT);
}
void CComboBox::Paste() {
    SendMessage(WM_PASTE);
}
// Empty like the list box's, to be overridden for an owner-drawn combo box.
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    return 0;
}
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Only owner-drawing requests are handled here; the list box's two keyboard messages have no
    // counterpart in this class.
    LRESULT lResult = 0;
    if (!OwnerDrawRequest(this, message, lParam, &lResult))
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// CScrollBar

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(this, "SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}
int CScrollBar::GetScrollPos() const {
    // The leading :: reaches the system function, which this method's own name would hide. SB_CTL
    // says that the handle is itself a scroll bar and not a window that has one.
    return ::GetScrollPos(m_hWnd, SB_CTL);
}
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw) {
    return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw);
}
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
}
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
}
void CScrollBar::ShowScrollBar(BOOL bShow) {
    ::ShowScrollBar(m_hWnd, SB_CTL, bShow);
}
BOOL CScrollBar::EnableScrollBar(UINT nArrowFlags) {
    return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags);
}
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    // The base class version takes the bar as an argument, so these three methods only fill in
    // SB_CTL.
    return CWnd::SetScrollInfo(SB_CTL, lpScrollInfo, bRedraw);
}
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) {
    return CWnd::GetScrollInfo(SB_CTL, lpScrollInfo, nMask);
}
int CScrollBar::GetScrollLimit() {
    return CWnd::GetScrollLimit(SB_CTL);
}

// CDragListBox

CDragListBox::~CDragListBox() = default;

void CDragListBox::PreSubclassWindow() {
    // The base class goes first; the list box is then turned into a drag list, which makes it send
    // the notifications that OnChildNotify handles below.
    CListBox::PreSubclassWindow();
    ::MakeDragList(m_hWnd);
}

int CDragListBox::ItemFromPt(CPoint pt, BOOL bAutoScroll) const {
    // Returns -1 when no item lies under the point. With bAutoScroll the list may also scroll, so
    // this is not a pure query.
    return ::LBItemFromPt(m_hWnd, pt, bAutoScroll);
}

BOOL CDragListBox::BeginDrag(CPoint pt) {
    // Forgets the mark of an earlier drag, so that DrawInsert does not take the first position for
    // one already drawn.
    m_nLast = -1;
    DrawInsert(ItemFromPt(pt));
    // Lets the drag go on; an override can return FALSE to refuse it.
    return TRUE;
}

void CDragListBox::CancelDrag(CPoint) {
    // -1 is no item, so the insertion mark is removed.
    DrawInsert(-1);
}

UINT CDragListBox::Dragging(CPoint pt) {
    // Looks up the item without scrolling, so the mark is updated before the later call can move
    // the list under it.
    int nIndex = ItemFromPt(pt, FALSE);
    DrawInsert(nIndex);
    ItemFromPt(pt); // scrolls when the point is above or below the list
    // The reply chooses the cursor: the stop sign away from the items, the move cursor over one.
    return nIndex == LB_ERR ? DL_STOPCURSOR : DL_MOVECURSOR;
}

void CDragListBox::Dropped(int nSrcIndex, CPoint pt) {
    // Remove the mark while the items are still where they were when it was drawn.
    DrawInsert(-1);
    int nDestIndex = ItemFromPt(pt);
    if (nSrcIndex == -1 || nDestIndex == -1)
        return;
    // The item goes in front of the destination. Dropping item 2 on 2 or on 3 would leave it in
    // place.
    if (nDestIndex == nSrcIndex || nDestIndex == nSrcIndex + 1)
        return; // to where it already is
    CString str;
    // Text and data must be saved now, since deleting the item discards both.
    GetText(nSrcIndex, str);
    DWORD_PTR dwData = GetItemData(nSrcIndex);
    DeleteString(static_cast<UINT>(nSrcIndex));
    // Deleting an earlier item moves the destination down by one. In A B C D, dragging A (0) onto
    // D (3) leaves B C D, and inserting at 2 gives B C A D, with A in front of D as marked.
    if (nSrcIndex < nDestIndex)
        --nDestIndex;
    nDestIndex = InsertString(nDestIndex, str);
    // Uses the index InsertString returned, so the data and the selection follow the item to its
    // new place.
    SetItemData(nDestIndex, dwData);
    SetCurSel(nDestIndex);
}

void CDragListBox::DrawInsert(int nIndex) {
    // m_nLast is the place of the mark now shown, or -1. Stopping here avoids redrawing it for
    // every mouse move over the same item.
    if (m_nLast == nIndex)
        return;
    ::DrawInsert(::GetParent(m_hWnd), m_hWnd, nIndex);
    m_nLast = nIndex;
}

// Draws directly, without comparing or updating m_nLast, so a caller mixing this with DrawInsert
// must keep track of the mark itself.
void CDragListBox::DrawSingle(int nIndex) {
    ::DrawInsert(::GetParent(m_hWnd), m_hWnd, nIndex);
}

BOOL CDragListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The message number is assigned at run time, so it cannot be a case label. Registering the
    // same string gives the same number, and the static keeps it after the first call.
    static UINT s_nMsgDragList = ::RegisterWindowMessageA(DRAGLISTMSGSTRING);
    if (message != s_nMsgDragList)
        return CListBox::OnChildNotify(message, wParam, lParam, pResult);
    auto* pInfo = reinterpret_cast<DRAGLISTINFO*>(lParam);
    // Stays 0 for cancel and drop; only the begin and dragging notifications return a value.
    LRESULT lResult = 0;
    CPoint pt = pInfo->ptCursor;
    switch (pInfo->uNotification) {
    case DL_BEGINDRAG:
        lResult = BeginDrag(pt);
        break;
    case DL_CANCELDRAG:
        CancelDrag(pt);
        break;
    case DL_DRAGGING:
        lResult = Dragging(pt);
        break;
    case DL_DROPPED:
        // The dragged item is taken to be the current selection. If there is none, the index is -1
        // and Dropped does nothing but clear the mark and look up the target.
        Dropped(GetCurSel(), pt);
        break;
    default:
        break;
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}
