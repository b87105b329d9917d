/*
 * Gives each common control a C++ object whose methods take typed arguments instead of raw
 * messages. CImageList wraps an HIMAGELIST and is a plain CObject; the other classes derive from
 * CWnd and declare no data members of their own, so what they report belongs to the window behind
 * them. Such an object is built empty and becomes usable once Create has made its window or an
 * existing one has been attached. The tab, list and tree classes take their pictures as a
 * CImageList pointer, and their items refer to the pictures by index.
 */
#pragma once
// The common controls of the class library: image lists, sliders, spin
// buttons, tabs, tool tips, list views and tree views, thin classes over
// the window layer's controls.

#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CWnd.h"
#include "platform/mfc/Controls.h"

// Draw only passes a pointer, so the name is enough here; code that uses the device context must
// include its full definition.
class CDC;

// Holds one handle to a row of equally sized images. A fresh object is empty until a Create
// overload or Attach gives it a list.
class KN_EXPORT CImageList : public CObject {
    // Run-time creation by class needs a default constructor, which is why this macro and the
    // defaulted constructor below belong together. The window classes use DECLARE_DYNAMIC, which
    // gives type information only.
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;

    // Null means no list. The member is public and the accessors return it as it is, so handing it
    // out does not pass on ownership.
    HIMAGELIST m_hImageList = nullptr;
    // Both accessors read the member through the object, so a null CImageList pointer must be
    // tested before either is used.
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    // By the MFC convention the result may be a temporary wrapper, so use it at once and do not
    // store it; DeleteTempMap discards such wrappers. FromHandlePermanent looks only for an object
    // that was attached to the handle.
    static CImageList* PASCAL FromHandle(HIMAGELIST hImageList);
    static CImageList* PASCAL FromHandlePermanent(HIMAGELIST hImageList);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HIMAGELIST hImageList);
    // Gives the handle up to the caller, who then has to destroy it.
    HIMAGELIST Detach();

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // From a bitmap resource cut into images cx wide; crMask the colour
    // that is transparent.
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    // The name can also be a resource number wrapped with MAKEINTRESOURCE.
    BOOL Create(LPCSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL DeleteImageList();

    int GetImageCount() const;
    COLORREF SetBkColor(COLORREF cr);
    COLORREF GetBkColor() const;
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const;
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int Add(HICON hIcon);
    // Images behind the removed one move down: after removing 2 from a list of five, the old 3 and
    // 4 are 2 and 3. Indexes kept elsewhere must be adjusted.
    BOOL Remove(int nImage);
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    // Returns an index, unlike the bitmap overload, which returns a BOOL. Here 0 is the first
    // image and a success, and -1 is the failure.
    int Replace(int nImage, HICON hIcon);
    // The icon is a new one that the caller must destroy.
    HICON ExtractIcon(int nImage);
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    BOOL SetOverlayImage(int nImage, int nOverlay);

    // The drag image (one per program): a copy of image nImage with its
    // hot spot; the others move it over the locked window, whose pixels
    // come back as they were when it moves, hides or ends.
    BOOL BeginDrag(int nImage, CPoint ptHotSpot);
    // The moving functions are static because the drag image belongs to the program and not to one
    // list. DragEnter is paired with DragLeave, and BeginDrag with EndDrag.
    static BOOL PASCAL DragEnter(CWnd* pWndLock, CPoint point);
    static BOOL PASCAL DragMove(CPoint pt);
    // Hide the image before painting the window under it and show it again afterwards, or the
    // saved pixels would overwrite the new drawing.
    static BOOL PASCAL DragShowNolock(BOOL bShow);
    static BOOL PASCAL DragLeave(CWnd* pWndLock);
    static void PASCAL EndDrag();
};

// A position within a range, with an optional selected part. User movement reaches the parent as
// WM_HSCROLL or WM_VSCROLL.
class KN_EXPORT CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    CSliderCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetLineSize() const;
    int SetLineSize(int nSize);
    int GetPageSize() const;
    int SetPageSize(int nSize);
    int GetRangeMax() const;
    int GetRangeMin() const;
    void GetRange(int& nMin, int& nMax) const;
    // The redraw flags default to FALSE so that several settings can change before one repaint;
    // pass TRUE on the last call to show them.
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void GetSelection(int& nMin, int& nMax) const;
    void SetSelection(int nMin, int nMax);
    void ClearSel(BOOL bRedraw = FALSE);
    void GetChannelRect(LPRECT lprc) const;
    void GetThumbRect(LPRECT lprc) const;
    // The thumb's size across the channel; a new one needs TBS_FIXEDLENGTH.
    int GetThumbLength() const;
    void SetThumbLength(int nLength);
    int GetPos() const;
    void SetPos(int nPos);
    BOOL SetTic(int nTic);
    // Takes effect only for a slider with the TBS_AUTOTICKS style; SetTic places single marks
    // instead.
    void SetTicFreq(int nFreq);
    void ClearTics(BOOL bRedraw = FALSE);
};

// A pair of arrows that steps a number, usually shown in a buddy window beside it.
class KN_EXPORT CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // nAccel is the number of entries in the array at pAccel, not an index into it.
    BOOL SetAccel(int nAccel, UDACCEL* pAccel);
    UINT GetAccel(int nAccel, UDACCEL* pAccel) const;
    int SetBase(int nBase);
    UINT GetBase() const;
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;
    int SetPos(int nPos);
    int GetPos() const;
    void SetRange(int nLower, int nUpper);
    // Use this when a limit does not fit in 16 bits; an upper limit of 100000, for example, is too
    // large for SetRange.
    void SetRange32(int nLower, int nUpper);
    // Packs both limits into one value, the upper in the low word and the lower in the high word:
    // 0 to 100 gives 0x00000064.
    DWORD GetRange() const;
    void GetRange(int& lower, int& upper) const;
    void GetRange32(int& lower, int& upper) const;
};

// Only the row of tabs; showing the page that belongs to a tab is up to the owner.
class KN_EXPORT CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CImageList* GetImageList() const;
    CImageList* SetImageList(CImageList* pImageList);
    int GetItemCount() const;
    // Set the structure's mask before the call, since it chooses the fields to fill. Text also
    // needs a buffer and its size.
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem);
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    int GetCurSel() const;
    // Returns the previous selection, or -1. No selection notification is sent for this call, so
    // the caller must switch the page itself.
    int SetCurSel(int nItem);
    int GetCurFocus() const;
    void SetCurFocus(int nItem);
    CSize SetItemSize(CSize size);
    void SetPadding(CSize size);
    int GetRowCount() const;
    HWND GetToolTips() const;
    void SetToolTips(HWND hWndTip);
    LONG InsertItem(int nItem, TCITEM* pTabCtrlItem);
    LONG InsertItem(int nItem, LPCSTR lpszItem);
    LONG InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    // Changes the rectangle in place. TRUE goes from the display area to the whole control, FALSE
    // from the control to the area left for pages.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
    void RemoveImage(int nImage);
    int HitTest(TCHITTESTINFO* pHitTestInfo) const;
};

// One tip window serves many tools. After Create, tools are added, and mouse messages must reach
// the control before a tip can appear.
class KN_EXPORT CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    CToolTipCtrl() = default;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    // A tool is found by its window and id together, so pass the same pair that was given to
    // AddTool.
    BOOL GetToolInfo(TOOLINFO* pToolInfo, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    void SetToolInfo(TOOLINFO* pToolInfo);
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    int GetToolCount() const;
    int GetDelayTime(DWORD dwDuration) const;
    void SetDelayTime(UINT nDelay);
    // dwDuration chooses which delay is set and iTime is in milliseconds; the overload above has
    // no such choice.
    void SetDelayTime(DWORD dwDuration, int iTime);
    COLORREF GetTipBkColor() const;
    void SetTipBkColor(COLORREF clr);
    COLORREF GetTipTextColor() const;
    void SetTipTextColor(COLORREF clr);
    int GetMaxTipWidth() const;
    int SetMaxTipWidth(int iWidth);
    void Activate(BOOL bActivate);
    // A tool of pWnd: with a rectangle and an id, that area; without, the
    // window itself. The text LPSTR_TEXTCALLBACK asks with TTN_NEEDTEXT.
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    // A call with only a window resolves to this overload, because nIDText above has no default;
    // the text is then asked for each time.
    BOOL AddTool(CWnd* pWnd, LPCSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
                 UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    BOOL HitTest(CWnd* pWnd, CPoint pt, TOOLINFO* lpToolInfo) const;
    // Pass mouse messages on from the message loop before they are dispatched, because the tip
    // window does not receive those sent to the tools.
    void RelayEvent(LPMSG lpMsg);
    void UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void Pop();
    void Update();

private:
    // Fills the caller's structure with the window and id that name a tool.
    void FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};

// Items are addressed by index, with column 0 as the item itself and higher subitems as the
// further columns.
class KN_EXPORT CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    COLORREF GetBkColor() const;
    BOOL SetBkColor(COLORREF cr);
    COLORREF GetTextColor() const;
    BOOL SetTextColor(COLORREF cr);
    COLORREF GetTextBkColor() const;
    BOOL SetTextBkColor(COLORREF cr);
    CImageList* GetImageList(int nImageList) const;
    // Returns the list used before. Under the Win32 rule the control destroys its image lists with
    // itself unless it has LVS_SHAREIMAGELISTS, so settle whether the CImageList or the control
    // owns the handle.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    int GetItemCount() const;
    BOOL GetItem(LVITEM* pItem) const;
    BOOL SetItem(const LVITEM* pItem);
    // nMask says which of the later arguments count; the others are ignored.
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    UINT GetCallbackMask() const;
    BOOL SetCallbackMask(UINT nMask);
    // The search starts after nItem, so begin with -1 and pass each result back in. With
    // LVNI_SELECTED this walks the selected items until it returns -1.
    int GetNextItem(int nItem, int nFlags) const;
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    BOOL SetItemPosition(int nItem, POINT pt);
    BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const;
    int GetStringWidth(LPCSTR lpsz) const;
    CEdit* GetEditControl() const;
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const;
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    BOOL GetViewRect(LPRECT lpRect) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL GetOrigin(LPPOINT lpPoint) const;
    BOOL SetItemState(int nItem, LVITEM* pItem);
    // Only the bits in nMask change: state 0 with mask LVIS_SELECTED clears the selection and
    // leaves the focus alone.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    void SetItemCount(int nItems);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    UINT GetSelectedCount() const;
    int GetSelectionMark() const;
    int SetSelectionMark(int iIndex);
    DWORD GetExtendedStyle() const;
    // Replaces the whole set of styles, so combine the new bit with GetExtendedStyle to keep the
    // others.
    DWORD SetExtendedStyle(DWORD dwNewStyle);

    int InsertItem(const LVITEM* pItem);
    int InsertItem(int nItem, LPCSTR lpszItem);
    int InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                   LPARAM lParam);
    // Later items move down by one, so delete several from the highest index to the lowest.
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const;
    int HitTest(LVHITTESTINFO* pHitTestInfo) const;
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    // The entry and the column (iSubItem) under the point.
    int SubItemHitTest(LPLVHITTESTINFO pInfo);
    // The columns in the order they are shown (nCount entries).
    BOOL GetColumnOrderArray(LPINT piArray, int nCount = -1);
    // Entry i names the column shown at place i: {2, 0, 1} puts column 2 first.
    BOOL SetColumnOrderArray(int nCount, LPINT piArray);
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL Scroll(CSize size);
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL Arrange(UINT nCode);
    CEdit* EditLabel(int nItem);
    int InsertColumn(int nCol, const LVCOLUMN* pColumn);
    // The -1 defaults leave the width and the subitem unset.
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    BOOL Update(int nItem);
    // The callback compares the items' data values, not their indexes, so set these before
    // sorting. dwData is handed to it unchanged.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
};

// Items are addressed by HTREEITEM, which stays the same while siblings come and go but is invalid
// once its item is deleted.
class KN_EXPORT CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    UINT GetCount() const;
    UINT GetIndent() const;
    void SetIndent(UINT nIndent);
    CImageList* GetImageList(int nImageList) const;
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetDropHilightItem() const;
    // Returns the first top-level item. Follow GetNextSiblingItem for the other roots and
    // GetChildItem to go deeper.
    HTREEITEM GetRootItem() const;
    BOOL GetItem(TVITEM* pItem) const;
    CString GetItemText(HTREEITEM hItem) const;
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItem(TVITEM* pItem);
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszItem);
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    CEdit* GetEditControl() const;
    UINT GetVisibleCount() const;
    COLORREF GetBkColor() const;
    COLORREF SetBkColor(COLORREF clr);
    COLORREF GetTextColor() const;
    COLORREF SetTextColor(COLORREF clr);
    SHORT GetItemHeight() const;
    SHORT SetItemHeight(SHORT cyHeight);

    HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct);
    HTREEITEM InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                         UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    // The item's children go with it. When deleting in a loop, fetch the next sibling first.
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    BOOL Select(HTREEITEM hItem, UINT nCode);
    // This and the two methods below are the common cases of Select, for the caret item, the drop
    // highlight and the top visible item.
    BOOL SelectItem(HTREEITEM hItem);
    BOOL SelectDropTarget(HTREEITEM hItem);
    BOOL SelectSetFirstVisible(HTREEITEM hItem);
    CEdit* EditLabel(HTREEITEM hItem);
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;
    // A new image list of the item's icon and label, which the caller
    // deletes; null when it cannot be made.
    CImageList* CreateDragImage(HTREEITEM hItem);
    BOOL SortChildren(HTREEITEM hItem);
    BOOL EnsureVisible(HTREEITEM hItem);
    // The structure names the parent and the callback; the callback receives the data values of
    // the items, not their handles.
    BOOL SortChildrenCB(LPTVSORTCB pSort);
};
