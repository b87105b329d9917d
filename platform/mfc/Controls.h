/*
 * Declares the classes that let a program handle the standard controls as objects derived from
 * CWnd, directly or through CButton and CListBox. Construction takes no window: an object is built
 * empty, then Create makes the control under a parent, or an existing dialog control is
 * subclassed, as AutoLoad does. After that the text, selection and item state live in the control,
 * and members ask for it by message instead of caching it here. Requests travelling the other way
 * arrive at OnChildNotify, which leads to the virtual handlers a derived class overrides.
 */
#pragma once
// The standard controls of the class library: thin classes over the window
// layer's controls. Each member sends the control's message. Owner-drawn
// buttons, list boxes and combo boxes get their drawing requests reflected
// from the parent to the object's own DrawItem (MeasureItem, CompareItem,
// DeleteItem).

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CWnd.h"

class KN_EXPORT CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    // The class has no field for the image, so the object does not hold the handle for later
    // release; the caller has to keep track of it while the control shows it.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
};

class KN_EXPORT CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    CButton() = default;
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A set of bits that mixes the check state with the pushed and focus flags, so test it with a
    // mask. GetCheck gives the check state alone: 0 clear, 1 checked, 2 indeterminate.
    UINT GetState() const;
    void SetState(BOOL bHighlight);
    int GetCheck() const;
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    // Owner drawing (BS_OWNERDRAW), reflected from the parent.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// A button drawn from up to four bitmaps: up, down (selected), focused
// and disabled; the missing ones fall back to the up image.
class KN_EXPORT CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    CBitmapButton() = default;
    // From the resource chain; FALSE when the up image is missing.
    BOOL LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel = nullptr,
                     LPCSTR lpszBitmapResourceFocus = nullptr, LPCSTR lpszBitmapResourceDisabled = nullptr);
    // An id of 0 means no separate image for that state, as nullptr does in the form taking names.
    BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                     UINT nIDBitmapResourceDisabled = 0);
    // Subclasses the dialog's button and loads the bitmaps named after its
    // text with "U", "D", "F" and "X" appended.
    BOOL AutoLoad(UINT nID, CWnd* pParent);
    // Makes the button the size of its up image.
    void SizeToContent();
    // Reached through the OnChildNotify inherited from CButton, since this class declares none.
    // The button needs the BS_OWNERDRAW style, or no drawing request is sent to its parent.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // The images are held by value, so they last as long as the button object, and that object
    // must outlive the drawing of its window.
    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};

class KN_EXPORT CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CanUndo() const;
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    void GetRect(LPRECT lpRect) const;
    // Packs the start in the low word and the end, one past the last selected character, in the
    // high word: characters 2 to 4 give 0x00050002. Positions above 65535 do not fit, so long
    // texts need the form with two references.
    DWORD GetSel() const;
    void GetSel(int& nStartChar, int& nEndChar) const;
    // EM_GETLINE reads the capacity from the first word of the buffer and adds no terminating
    // null. The buffer must therefore hold at least a WORD, and the returned count marks where the
    // text ends.
    int GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const;
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    // A start of 0 with an end of -1 selects the whole text; a start of -1 drops the selection.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // Without a selection the text goes in at the caret. With the default FALSE the user cannot
    // undo the replacement.
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    void LimitText(int nChars = 0);
    void SetLimitText(UINT nMax);
    UINT GetLimitText() const;
    int LineIndex(int nLine = -1) const;
    // EM_LINELENGTH finds the line by the index of a character in it, not by line number;
    // LineIndex turns a line number into such an index. The default -1 refers to the line holding
    // the caret.
    int LineLength(int nLine = -1) const;
    int LineFromChar(int nIndex = -1) const;
    void LineScroll(int nLines, int nChars = 0);
    void SetPasswordChar(char ch);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    int GetFirstVisibleLine() const;
    void EmptyUndoBuffer();
    BOOL Undo();
    void Clear();
    void Copy();
    void Cut();
    void Paste();
};

class KN_EXPORT CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetHorizontalExtent() const;
    void SetHorizontalExtent(int cxExtent);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    int GetCurSel() const;
    // For single-selection lists; -1 clears the selection, and the message then answers LB_ERR
    // although nothing failed. Multiple-selection lists use SetSel.
    int SetCurSel(int nSelect);
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    int GetCaretIndex() const;
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    // An item has one data slot, shared with the pointer forms. LB_ERR is -1, so a stored -1
    // cannot be told from a failure.
    DWORD_PTR GetItemData(int nIndex) const;
    void* GetItemDataPtr(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int SetItemDataPtr(int nIndex, void* pData);
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    // The caller's buffer needs GetTextLen plus one for the terminating null.
    int GetText(int nIndex, LPSTR lpszBuffer) const;
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int FindString(int nStartAfter, LPCSTR lpszItem) const;
    int SelectString(int nStartAfter, LPCSTR lpszItem);
    UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;
    BOOL SetTabStops(int nTabStops, LPINT rgTabStops);
    // In a sorted list the item may land anywhere, so use the returned index. InsertString does
    // not sort, and its index of -1 appends.
    int AddString(LPCSTR lpszItem);
    // Later items move up by one, so a loop deleting several items should run from the highest
    // index down.
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCSTR lpszItem);
    void ResetContent();
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // Answers -1, 0 or 1 as the first item sorts before, equal to or after the second; needed for
    // sorted owner-drawn lists that store no strings.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    // The place to free memory hung on the item data, since removing an item frees just the
    // control's own record.
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    // Answer -2 when the key was dealt with completely, -1 for the default action, or an item
    // index to apply the default action there. The same holds for CharToItem.
    virtual int VKeyToItem(UINT nKey, UINT nIndex);
    virtual int CharToItem(UINT nKey, UINT nIndex);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class KN_EXPORT CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    DWORD GetEditSel() const;
    BOOL LimitText(int nMaxChars);
    BOOL SetEditSel(int nStartChar, int nEndChar);
    DWORD_PTR GetItemData(int nIndex) const;
    void* GetItemDataPtr(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int SetItemDataPtr(int nIndex, void* pData);
    int GetLBText(int nIndex, LPSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    // Index -1 sets the height of the selection field instead of a list item.
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int FindString(int nStartAfter, LPCSTR lpszString) const;
    int SelectString(int nStartAfter, LPCSTR lpszString);
    BOOL GetDroppedState() const;
    // The rectangle is in screen coordinates, so convert it before using it with client positions.
    void GetDroppedControlRect(LPRECT lprect) const;
    void ShowDropDown(BOOL bShowIt = TRUE);
    int GetDroppedWidth() const;
    int SetDroppedWidth(UINT nWidth);
    int AddString(LPCSTR lpszString);
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCSTR lpszString);
    void ResetContent();
    void Clear();
    void Copy();
    void Cut();
    void Paste();

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class KN_EXPORT CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetScrollPos() const;
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    void ShowScrollBar(BOOL bShow = TRUE);
    BOOL EnableScrollBar(UINT nArrowFlags = ESB_ENABLE_BOTH);
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL);
    // The highest position the thumb can reach, which a page size lowers below the range's
    // maximum: range 0 to 99 with page 10 stops at 90.
    int GetScrollLimit();
};

// A list box whose items are dragged to a new place: BeginDrag decides
// whether a drag starts at an item, Dragging answers the cursor while it
// runs (and draws the insertion mark), Dropped moves the item.
class KN_EXPORT CDragListBox : public CListBox {
    DECLARE_DYNAMIC(CDragListBox)
public:
    CDragListBox() = default;
    ~CDragListBox() override;

    int ItemFromPt(CPoint pt, BOOL bAutoScroll = TRUE) const;
    virtual BOOL BeginDrag(CPoint pt);
    virtual void CancelDrag(CPoint pt);
    virtual UINT Dragging(CPoint pt);
    // An override that deletes the source first must allow for the shift: moving item 2 in front
    // of item 5 then means inserting at 4.
    virtual void Dropped(int nSrcIndex, CPoint pt);
    virtual void DrawInsert(int nItem);
    void DrawSingle(int nIndex);

    // Replaces the list box version, so owner drawing and key handling keep working in a drag list
    // just as long as other messages are passed on to CListBox.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PreSubclassWindow() override;

    // Item indexes start at 0, so -1 stands for no item.
    int m_nLast = -1;
};
