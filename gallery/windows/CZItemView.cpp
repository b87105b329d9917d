/*
 * Shows the current folder's items as a scrolling grid of thumbnails and turns mouse, keyboard,
 * menu and drag input into work on them. LayoutItems turns the window size and the display
 * settings into one rectangle per laid-out item in m_rects, and painting, hit testing, renaming
 * and tool tips read those rectangles. The selection, the display style and the animation state
 * live in the module-wide HWState, not in the view, so the dialogs and other views work on the
 * same data. A layout is either made at once through LayOutNow or left to the next paint through
 * m_bLayoutPending. Item indices go stale when the folder changes, so code that removes or
 * reorders items collects pointers first and then clears or rebuilds the selection.
 */
#include "gallery/windows/CZItemView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CzListView.h"
#include "gallery/windows/GalleryDialogs.h"
#include "gallery/windows/CZSplitView.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/WindowHelpers.h"
#include "gallery/windows/ItemTransfer.h"
#include "gallery/windows/ItemSearch.h"
#include "platform/user/Drops.h"

namespace {

constexpr UINT_PTR kAnimationTimer = 106;
// Position code handed to ShowModuleError when DeleteSelected runs out of memory while collecting
// the items.
constexpr int kPlaceDelete = 19674;
// The host removes (or is told of) the items about to be deleted.
constexpr unsigned long kCodeDeleteItems = 0x20000;

// Gives 0 while the vertical bar is hidden. LayoutItems adds the result to the client width, so
// the column count comes out the same with and without the bar and cannot flip back and forth as
// the bar appears.
int VScrollWidth(HWND hwnd) {
    return (GetWindowLong(hwnd, GWL_STYLE) & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
}

// The message a modeless find dialog sends to its owner has no fixed number. It is registered at
// load time, and the message map refers to this variable.
const UINT s_findMessage = ::RegisterWindowMessageA(FINDMSGSTRING);

} // namespace

// Writes the position stored in the item itself. It has to match the item's place in the folder's
// array, because OnRename uses GetIndex to find the item's rectangle; MoveSelectionTo renumbers
// all items through this after a reorder.
void CZFolderAccess::SetIndex(CZItem* item, int index) {
    item->m_nIndex = index;
}

BEGIN_MESSAGE_MAP(CZNameEdit, CEdit)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CZNameEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // SendMessage returns only after the view has handled the rename, so the new name is already
    // stored when the edit control processes the key.
    if (nChar == VK_RETURN)
        GetParent()->SendMessage(HW_MSG_NAME_ENTER, 0, 0);
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

IMPLEMENT_DYNCREATE(CZItemView, CView)

BEGIN_MESSAGE_MAP(CZItemView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYDOWN()
ON_MESSAGE(HW_MSG_FOLDER_AT_POINT, OnFolderAtPoint)
ON_MESSAGE(HW_MSG_NAME_ENTER, OnNameEnter)
ON_EN_KILLFOCUS(IDC_HW_NAME_EDIT, OnNameKillFocus)
ON_COMMAND(ID_HW_MENU, OnMenu)
ON_COMMAND(ID_HW_DELETE, OnDelete)
ON_COMMAND(ID_HW_RENAME, OnRename)
ON_COMMAND(ID_HW_PREFERENCES, OnPreferences)
ON_COMMAND(ID_HW_SORT, OnSort)
ON_COMMAND_RANGE(ID_HW_IMPORT_VIDEO, ID_HW_IMPORT_IMAGE, OnImport)
ON_COMMAND_RANGE(ID_HW_HOST_FIRST, ID_HW_HOST_LAST, OnHostCommand)
ON_COMMAND(ID_HW_PROPERTIES, OnProperties)
ON_COMMAND(ID_HW_ITEM_EDIT, OnEdit)
ON_COMMAND(ID_HW_ITEM_FIND, OnFind)
ON_COMMAND(ID_HW_ANIMATE_ALL, OnAnimateAll)
ON_COMMAND(ID_HW_PLAY_ITEM, OnPlayItem)
ON_UPDATE_COMMAND_UI(ID_HW_PLAY_ITEM, OnUpdatePlayItem)
ON_UPDATE_COMMAND_UI(ID_HW_ANIMATE_ALL, OnUpdateAnimateAll)
ON_COMMAND(ID_HW_FOLDER_COPY, OnFolderCommand)
ON_COMMAND(ID_HW_FOLDER_PASTE, OnFolderCommand)
ON_COMMAND(ID_HW_SEARCH, OnSearch)
ON_REGISTERED_MESSAGE(s_findMessage, OnFindReplace)
ON_WM_DROPFILES()
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

CZItemView::CZItemView() {
    // Owned by the view and deleted in the destructor. FirstDropAnswer receives it during a drag;
    // AnswerDrag then checks its folder name and OnDrop its adopt mask.
    m_pHeaderFolder = new CZFolder;
    m_penSelected.CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    m_penPlain.CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    m_brushSelected.CreateSolidBrush(RGB(0, 0, 255));
    m_brushPlain.CreateSolidBrush(RGB(255, 255, 255));
    // The display state comes from the settings at every construction.
    HWState& s = GetHWState();
    CzHWSetting& live = GetLiveSettings();
    // Replaces the whole style word, so style bits set earlier in the session do not survive the
    // creation of a new view.
    s.style = HW_STYLE_ALWAYS | (live.m_nTitle ? HW_STYLE_NAMES : 0) | (live.m_nBorder ? HW_STYLE_BORDER : 0);
    HWSetThumbnail(live.m_nThumbnail);
    HWEnsureItemFont();
}

CZItemView::~CZItemView() {
    delete m_pHeaderFolder;
}

CZGalleryDoc* CZItemView::GetGalleryDocument() const {
    return static_cast<CZGalleryDoc*>(m_pDocument);
}

// Returns null when there is no document or no current folder, so callers check the result before
// they use it.
CZItemArray* CZItemView::GetItems() const {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    return folder ? folder->GetItemArray() : nullptr;
}

BOOL CZItemView::PreCreateWindow(CREATESTRUCT& cs) {
    // CS_DBLCLKS is needed for OnLButtonDblClk to be called at all. The class has no background
    // brush, so Windows erases nothing and OnDraw must fill the clip box itself.
    cs.lpszClass = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW),
                                       nullptr, nullptr);
    return CView::PreCreateWindow(cs);
}

int CZItemView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // Created once, hidden and with an empty rectangle. BeginRename fills, places and shows it;
    // EndRename hides it again.
    if (!m_nameEdit.Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, 0, 0), this, IDC_HW_NAME_EDIT))
        return -1;
    m_nameEdit.LimitText(259);
    // Comes after the edit control exists so that the control gets the item font too.
    OnFontChanged();
    m_dropTarget.Register(this);
    // The handle is used by every thumbnail drawing call and is released in OnDestroy.
    m_hDrawDib = DrawDibOpen();
    DragAcceptFiles(TRUE);
    EnableToolTips(TRUE);
    return 0;
}

void CZItemView::OnDestroy() {
    // The timer belongs to the window, so it is stopped here while the window handle is still
    // valid.
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    if (m_hDrawDib) {
        DrawDibClose(m_hDrawDib);
        m_hDrawDib = nullptr;
    }
    CView::OnDestroy();
}

void CZItemView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    // The base call sends hint 0, which OnUpdate ignores. This explicit hint is what computes the
    // first cell size and marks the layout as pending for the first paint.
    OnUpdate(nullptr, HW_HINT_DISPLAY_SETTINGS, nullptr);
}

// Adds up the cell that GetThumbRect and GetNameRect later take apart, so the constants in the
// three must agree. With a 100 by 80 thumbnail, a border and a name line of 16, the cell is 116
// wide and 80 + 18 + 16 = 114 high.
void CZItemView::ComputeCell() {
    const HWState& s = GetHWState();
    int name = (s.style & HW_STYLE_NAMES) ? s.nameLineHeight : 0;
    int border = (s.style & HW_STYLE_BORDER) ? 1 : 0;
    m_nCellWidth = s.thumbWidth + 16 * border;
    m_nCellHeight = s.thumbHeight + 18 * border + name;
}

// The inverse of ComputeCell. From a cell of 116 by 114 with a border and a name line of 16, the
// bottom moves up by 18 to leave 96, and taking 8 off each side gives back the 100 by 80
// thumbnail.
CRect CZItemView::GetThumbRect(const CRect& cell) const {
    const HWState& s = GetHWState();
    int name = (s.style & HW_STYLE_NAMES) ? s.nameLineHeight : 0;
    int border = (s.style & HW_STYLE_BORDER) ? 1 : 0;
    CRect r = cell;
    r.bottom -= name + 2 * border;
    if (border)
        r.DeflateRect(8, 8);
    return r;
}

// The name strip is measured from the bottom of the cell. Callers shrink it by 2 on each side
// before drawing, hit testing or placing the edit control, so all three cover the same box.
CRect CZItemView::GetNameRect(const CRect& cell) const {
    return CRect(cell.left, cell.bottom - GetHWState().nameLineHeight + 3, cell.right, cell.bottom);
}

// The text area to the right of the cell, used in single-column mode. The width counts from the
// cell's right edge and so includes the offset; a width below 1 means no description area.
CRect CZItemView::GetDescriptionRect(const CRect& cell) const {
    if (m_nDescriptionWidth < 1)
        return CRect(0, 0, 0, 0);
    return CRect(cell.right + m_nDescriptionOffset + 3, cell.top, cell.right + m_nDescriptionWidth - 3,
                 cell.bottom);
}

// Index of the last item that has a current rectangle, or -1 when nothing is laid out. With first
// index 8, 3 rows of 4 columns and 15 items, 8 + 12 - 1 = 19 is cut to 14. Loops from
// m_nFirstIndex to this value run zero times for an empty folder.
int CZItemView::LastLaidOut() const {
    CZItemArray* items = GetItems();
    if (!items || m_nColumns < 1)
        return -1;
    int last = m_nFirstIndex + m_nRows * m_nColumns - 1;
    return std::min<int>(last, static_cast<int>(items->GetSize()) - 1);
}

// Counts the rows that fit completely, while m_nRows also counts a row cut off at the bottom. With
// cells 100 high, a gap of 8, a top margin of 4 and 3 rows in a height of 300, (300 - 16 - 4) /
// 100 is 2, so the page is 2 rows. A single row counts as a full page even when it is cut off.
int CZItemView::PageRowsFor(int clientHeight) const {
    if (m_nCellHeight < 1)
        return m_nRows;
    if ((clientHeight - (m_nRows - 1) * m_nVGap - m_nTopMargin) / m_nCellHeight >= m_nRows || m_nRows < 2)
        return m_nRows;
    return m_nRows - 1;
}

// The unit of the bar is one row, not one pixel. Windows hides the bar when the page covers the
// whole range, which happens once all rows fit.
void CZItemView::SetScrollBar() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = m_nTotalRows - 1;
    si.nPage = static_cast<UINT>(std::max(m_nPageRows, 0));
    si.nPos = m_nTopRow;
    SetScrollInfo(SB_VERT, &si, TRUE);
}

// Rebuilds the grid from the client size, the cell size and m_nTopRow, and may correct m_nTopRow
// on the way. The window is not invalidated when there are items, so the caller must do that or
// already be painting.
void CZItemView::LayoutItems() {
    ComputeCell();
    CZItemArray* items = GetItems();
    if (!items) {
        m_nTotalRows = 1; // range 0..0
        m_nPageRows = 0;
        m_nTopRow = 0;
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        SetScrollInfo(SB_VERT, &si, TRUE);
        m_rects.RemoveAll();
        // Zero columns make LastLaidOut return -1, so nothing is drawn or hit while there is no
        // folder.
        m_nColumns = 0;
        Invalidate();
        return;
    }
    int count = static_cast<int>(items->GetSize());
    int sb = VScrollWidth(m_hWnd);
    CRect client;
    GetClientRect(&client);
    // Uses the column count of the previous layout, because m_nTopRow was counted in those
    // columns. That keeps the same items in view when the width changes.
    m_nFirstIndex = std::min(m_nColumns * m_nTopRow, count - 1);
    int columns = m_nCellWidth > 0 ? (client.Width() - 6 + sb - 2) / m_nCellWidth : 1;
    int rowHeight = m_nCellHeight + m_nVGap;
    // Rounds up so that a partly visible last row is laid out and drawn as well. With a row height
    // of 100, a client height of 357 gives 350 / 100 = 3 rows plus one for the remainder.
    int rows = (client.Height() - 7) / rowHeight + ((client.Height() - 7) % rowHeight ? 1 : 0);
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // The first estimate leaves out the gaps between columns, so one column is taken off when they
    // do not fit. For cells 100 wide in a width of 420 without a bar, the estimate is 4, but 400 +
    // 6 + 24 + 2 = 432 is too wide and 3 remain.
    if (m_nCellWidth * columns + 6 + (columns - 1) * 8 + 2 > client.Width() + sb)
        columns = std::max(columns - 1, 1);
    if (m_bSingleColumn)
        columns = 1;
    m_nColumns = columns;
    m_nRows = rows;
    m_nClientWidth = client.Width();
    m_nPageRows = PageRowsFor(client.Height());
    // Scrolling is kept only if the items do not fit on one page; otherwise the view returns to
    // the start. The first index is rounded down to the start of a row: index 12 in 5 columns
    // becomes 10, which is row 2.
    if (columns * m_nPageRows < count) {
        if (m_nFirstIndex < 0)
            m_nFirstIndex = 0;
        m_nFirstIndex -= m_nFirstIndex % columns;
        m_nTopRow = m_nFirstIndex / columns;
    } else {
        m_nFirstIndex = 0;
        m_nTopRow = 0;
    }
    // The array grows but is not cut down when items go away, and only the laid-out entries are
    // written below. Other entries may hold old positions, so check IsLaidOut or LastLaidOut
    // before using a rectangle.
    if (m_rects.GetSize() < count)
        m_rects.SetSize(count);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int index = m_nFirstIndex + r * columns + c;
            if (index >= count)
                break;
            int left = m_nLeftMargin + c * (m_nCellWidth + m_nHGap);
            int top = m_nTopMargin + r * (m_nCellHeight + m_nVGap);
            m_rects[index] = CRect(left, top, left + m_nCellWidth, top + m_nCellHeight);
        }
    // Rounds up to count a partly filled last row: 10 items in 4 columns give 3 rows.
    m_nTotalRows = count / columns + (count % columns ? 1 : 0);
    m_nTopRow = m_nTotalRows > 0 ? m_nFirstIndex / columns : 0;
    SetScrollBar();
}

// Sends WM_SIZE to the view itself, so the layout passes through OnSize and is skipped while the
// window is not visible. Code that must have the layout later in that case sets m_bLayoutPending
// instead.
void CZItemView::LayOutNow() {
    CRect client;
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void CZItemView::OnSize(UINT nType, int cx, int cy) {
    if (!IsWindowVisible())
        return;
    CView::OnSize(nType, cx, cy);
    LayoutItems();
    Invalidate(TRUE);
}

// Codes 1 and 2 drop the selection before the new layout, code 4 keeps it and waits for the next
// paint, and any other code lays out at once with the selection kept.
void CZItemView::Refresh(int code) {
    if (code == 1 || code == 2) {
        ClearSelection();
        LayOutNow();
    } else if (code == 4) {
        m_bLayoutPending = 1;
        Invalidate();
    } else {
        LayOutNow();
    }
}

// The name line height must be renewed before LayOutNow, because ComputeCell adds it to the cell
// height.
void CZItemView::OnFontChanged() {
    HWState& s = GetHWState();
    if (m_nameEdit.m_hWnd)
        m_nameEdit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(s.itemFont)), TRUE);
    LOGFONTA lf{};
    if (s.itemFont.m_hObject && s.itemFont.GetLogFont(&lf))
        s.nameLineHeight = HWNameLineHeight(lf.lfHeight);
    LayOutNow();
}

// Looks only at the items that are laid out now. A point in the gap between two cells, or on a
// cell's right or bottom edge, hits nothing and gives -1.
int CZItemView::HitTest(CPoint point) const {
    CZItemArray* items = GetItems();
    if (!items || items->GetSize() == 0)
        return -1;
    for (int i = m_nFirstIndex, last = LastLaidOut(); i <= last; ++i)
        if (i < m_rects.GetSize() && m_rects[i].PtInRect(point))
            return i;
    return -1;
}

// Selection: the module's sorted array of indices.
int CZItemView::IsSelected(int index) const {
    // The array is ascending, so the search stops at the first entry not below the index. With 2,
    // 5, 9 selected, asking for 4 stops at 5 and gives 0. A negative index becomes a huge unsigned
    // number and is not found.
    const CUIntArray& sel = GetHWState().selection;
    for (INT_PTR i = 0; i < sel.GetSize(); ++i) {
        if (sel[i] >= static_cast<UINT>(index))
            return sel[i] == static_cast<UINT>(index) ? 1 : 0;
    }
    return 0;
}

// Inserts in ascending order and ignores an index that is already there. IsSelected and
// MoveSelectionTo rely on this order and on there being no duplicates.
void CZItemView::AddToSelection(int index) {
    CUIntArray& sel = GetHWState().selection;
    INT_PTR i = 0;
    while (i < sel.GetSize() && sel[i] < static_cast<UINT>(index))
        ++i;
    if (i < sel.GetSize() && sel[i] == static_cast<UINT>(index))
        return;
    sel.InsertAt(i, static_cast<UINT>(index));
}

void CZItemView::RemoveFromSelection(int index) {
    CUIntArray& sel = GetHWState().selection;
    for (INT_PTR i = 0; i < sel.GetSize(); ++i)
        if (sel[i] == static_cast<UINT>(index)) {
            sel.RemoveAt(i);
            return;
        }
}

void CZItemView::ClearSelection() {
    GetHWState().selection.RemoveAll();
}

// Paints one item's highlight state directly, without touching the selection. The caller must
// already have selected the item font into the device context, because the title is redrawn too.
void CZItemView::DrawHighlight(CDC* dc, int index, int bSelected) {
    CZItemArray* items = GetItems();
    if (!items || !IsLaidOut(index) || index >= items->GetSize())
        return;
    CZItem* item = items->GetAt(index);
    if (!item)
        return;
    CRect thumb = GetThumbRect(m_rects[index]);
    item->DrawImageHilight(dc, thumb, bSelected);
    if (GetHWState().style & HW_STYLE_NAMES) {
        CRect name = GetNameRect(m_rects[index]);
        name.DeflateRect(2, 2);
        item->DrawTitleHilight(dc, name, bSelected);
    }
}

// Replaces the selection by the inclusive range, whichever end comes first. The indices are not
// checked against the item count, so the caller must pass valid ones. The anchor is left alone,
// which is what lets ClickAt extend from it repeatedly.
void CZItemView::SelectRange(int first, int last, int bRedraw) {
    CZItemArray* items = GetItems();
    if (!items)
        return;
    int start = std::min(first, last), end = std::max(first, last);
    ClearSelection();
    // Appending without a search is enough here, since the list was just emptied and the loop runs
    // upwards.
    for (int i = start; i <= end; ++i)
        GetHWState().selection.Add(static_cast<UINT>(i));
    if (bRedraw && m_hWnd) {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&GetHWState().itemFont);
        // All laid-out items are painted, not just the range, so that items which lost their
        // selection lose their highlight as well.
        for (int i = m_nFirstIndex, l = LastLaidOut(); i <= l; ++i)
            DrawHighlight(&dc, i, IsSelected(i));
        dc.SelectObject(old);
    }
}

// Selection and highlight are separate: bUpdate decides whether the list changes, and bHighlight
// is only what gets painted. The arguments 1, 1, 1 select an item and show it; 0, 1, 0 only paint
// a highlight, which AnswerDrag uses to mark the drop target.
void CZItemView::SetItemSelect(int index, int bSelect, int bHighlight, int bUpdate) {
    CZItemArray* items = GetItems();
    if (!items || index < 0 || index >= items->GetSize())
        return;
    if (bUpdate) {
        if (bSelect)
            AddToSelection(index);
        else
            RemoveFromSelection(index);
    }
    if (bSelect)
        m_nAnchor = index;
    if (IsLaidOut(index) && m_hWnd) {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&GetHWState().itemFont);
        DrawHighlight(&dc, index, bHighlight);
        dc.SelectObject(old);
    }
}

// Puts the item's row at the top, even if the item was already visible. Index 13 in 4 columns asks
// for row 3. LayoutItems has the last word and goes back to row 0 when everything fits on one
// page.
int CZItemView::EnsureVisible(int index, int bSelect) {
    CZItemArray* items = GetItems();
    if (!items || index < 0 || index >= items->GetSize())
        return 0;
    m_nTopRow = m_nColumns > 0 ? index / m_nColumns : 0;
    if (bSelect) {
        ClearSelection();
        AddToSelection(index);
    }
    LayOutNow();
    SetScrollBar();
    return 1;
}

// Null unless exactly one item is selected and its index still lies within the folder.
CZItem* CZItemView::SingleSelected() const {
    CZItemArray* items = GetItems();
    const CUIntArray& sel = GetHWState().selection;
    if (!items || sel.GetSize() != 1 || sel[0] >= static_cast<UINT>(items->GetSize()))
        return nullptr;
    return items->GetAt(sel[0]);
}

void CZItemView::OnDraw(CDC* pDC) {
    // A postponed layout has to run before anything below reads m_rects or the first index.
    if (m_bLayoutPending) {
        LayoutItems();
        m_bLayoutPending = 0;
    }
    CRect box;
    pDC->GetClipBox(&box);
    pDC->FillSolidRect(&box, ::GetSysColor(COLOR_BTNFACE));
    CZItemArray* items = GetItems();
    if (!items || items->GetSize() == 0 || LastLaidOut() < m_nFirstIndex)
        return;
    HWState& s = GetHWState();
    CFont* oldFont = pDC->SelectObject(&s.itemFont);
    pDC->SetBkMode(TRANSPARENT);
    // Both conditions count: once the timer is stopped, the still picture is drawn even if the
    // flag is set.
    bool animate = s.animateAll && m_nTimer;
    for (int i = m_nFirstIndex, last = LastLaidOut(); i <= last; ++i) {
        CZItem* item = items->GetAt(i);
        if (!item)
            continue;
        CRect cell = m_rects[i];
        CRect outer = cell;
        outer.InflateRect(2, 2);
        // Cells outside the area being repainted are skipped. In single-column mode each one is
        // drawn, because the description lies to the right of the tested rectangle and may need
        // painting on its own.
        if (!m_bSingleColumn && !pDC->RectVisible(&outer))
            continue;
        CRect thumb = GetThumbRect(cell);
        // The comma expression loads the item first and then tests its attribute bit. Items
        // without the bit get their still picture even while animation is on.
        if (animate && (item->TryLoadBB(), (item->GetAttrib() & 1)))
            item->DrawOneFrame(m_hDrawDib, pDC, thumb, static_cast<UINT>(s.frameCounter % 15));
        else
            item->Draw(m_hDrawDib, pDC, thumb);
        CRect sunken = thumb;
        sunken.InflateRect(2, 2);
        pDC->Draw3dRect(&sunken, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        if (m_bSingleColumn) {
            CRect desc = GetDescriptionRect(cell);
            item->ShowDescription(pDC, desc);
        }
        int selected = IsSelected(i);
        item->DrawImageHilight(pDC, thumb, selected);
        if (s.style & HW_STYLE_BORDER) {
            CRect b = cell;
            if (s.style & HW_STYLE_NAMES)
                b.bottom -= s.nameLineHeight;
            // Draws a raised frame with corners cut by 3 pixels. The light pen runs from the top
            // right along the top and left to the bottom, and the dark pen goes on from the point
            // where the light one stopped, so the order of the lines matters.
            CPen light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
            CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
            CPen* oldPen = pDC->SelectObject(&light);
            pDC->MoveTo(b.right - 3, b.top);
            pDC->LineTo(b.left + 3, b.top);
            pDC->LineTo(b.left, b.top + 3);
            pDC->LineTo(b.left, b.bottom - 3);
            pDC->LineTo(b.left + 3, b.bottom);
            pDC->SelectObject(&dark);
            pDC->LineTo(b.right - 3, b.bottom);
            pDC->LineTo(b.right, b.bottom - 3);
            pDC->LineTo(b.right, b.top + 3);
            pDC->LineTo(b.right - 3, b.top);
            // The old pen goes back before the two local pens are destroyed, since a pen must not
            // be deleted while it is selected.
            pDC->SelectObject(oldPen);
        }
        if (s.style & HW_STYLE_NAMES) {
            CPen* oldPen = pDC->SelectObject(selected ? &m_penSelected : &m_penPlain);
            CBrush* oldBrush = pDC->SelectObject(selected ? &m_brushSelected : &m_brushPlain);
            CRect name = GetNameRect(cell);
            name.DeflateRect(2, 2);
            // The filled box goes down first because the title is drawn on top of it.
            pDC->Rectangle(&name);
            item->DrawTitleHilight(pDC, name, selected);
            pDC->SelectObject(oldBrush);
            pDC->SelectObject(oldPen);
        }
    }
    pDC->SelectObject(oldFont);
    if (CZGalleryDoc* doc = GetGalleryDocument())
        if (CZFolder* folder = doc->GetCurrentFolder())
            folder->CloseStorage(1);
}

// Common part of the left and right button: updates the selection, then may start a drag or a
// rename. Returns 1 only if a drag ended with an effect, and OnRButtonDown then leaves out its
// menu.
int CZItemView::ClickAt(UINT nFlags, CPoint point) {
    HWState& s = GetHWState();
    // A click ends the playing of a single item. The timer may go on ticking, but OnTimer then has
    // nothing to draw unless all items are animated.
    s.playedItem = -1;
    // Must come before the selection changes. Taking the focus from the name edit triggers
    // OnNameKillFocus, and EndRename writes the text to the first selected item, which at this
    // point is still the one being renamed.
    SetFocus();
    int i = HitTest(point);
    bool shift = (nFlags & MK_SHIFT) != 0, ctrl = (nFlags & MK_CONTROL) != 0;
    // A click beside the items clears the selection and the anchor. With Shift or Ctrl held it
    // changes nothing, so a near miss does not lose a multiple selection.
    if (i < 0) {
        if (!shift && !ctrl) {
            ClearSelection();
            Invalidate();
            m_nAnchor = -1;
        }
        return 0;
    }
    bool onName = false;
    if (s.style & HW_STYLE_NAMES) {
        CRect name = GetNameRect(m_rects[i]);
        name.DeflateRect(2, 2);
        onName = name.PtInRect(point) != FALSE;
    }
    bool wasSelected = false;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder)
        return 0;
    // Without the multiple-selection right, Shift and Ctrl are ignored and a click selects just
    // the one item.
    if (!(folder->GetTrusty() & HW_TRUSTY_MULTISELECTED_ITEM)) {
        if (!IsSelected(i)) {
            SelectRange(i, i, TRUE);
            m_nAnchor = i;
            if (m_nameEdit.IsWindowVisible())
                EndRename();
        } else {
            wasSelected = true;
        }
    } else if (shift) {
        if (m_nAnchor == -1)
            m_nAnchor = i;
        // The anchor stays where it is, so further Shift clicks pivot on the same item. With
        // anchor 3, a click on 7 selects 3 to 7, and a following click on 1 selects 1 to 3.
        SelectRange(m_nAnchor, i, TRUE);
    } else if (ctrl) {
        if (IsSelected(i))
            SetItemSelect(i, 0, 0, 1);
        else
            SetItemSelect(i, 1, 1, 1);
        m_nAnchor = i;
    } else {
        // An unselected item replaces the selection. Clicking one of several selected items leaves
        // them all selected, so they can be dragged together. Only a click on the sole selected
        // item counts as a repeated click, which may open the rename.
        if (!IsSelected(i)) {
            SelectRange(i, i, TRUE);
            if (m_nameEdit.IsWindowVisible())
                EndRename();
        } else if (s.selection.GetSize() == 1) {
            ClearSelection();
            Invalidate();
            wasSelected = true;
            AddToSelection(i);
        }
        m_nAnchor = i;
    }
    // Names are excluded from dragging so that a second click on a name can open the edit box.
    // StartDrag blocks until the mouse operation is over.
    if (!onName && StartDrag())
        return 1;
    if (wasSelected && onName) {
        CZItemArray* items = GetItems();
        CZItem* item = items ? items->GetAt(i) : nullptr;
        // The right to rename is asked of the item's parent folder, not of the folder on display.
        if (item && item->GetParentFolder() &&
            (item->GetParentFolder()->GetTrusty() & HW_TRUSTY_RENAME_ITEM)) {
            CRect name = GetNameRect(m_rects[i]);
            name.DeflateRect(2, 2);
            BeginRename(item, name);
        }
    }
    return 0;
}

void CZItemView::OnLButtonDown(UINT nFlags, CPoint point) {
    ClickAt(nFlags, point);
    CView::OnLButtonDown(nFlags, point);
}

void CZItemView::OnRButtonDown(UINT nFlags, CPoint point) {
    if (ClickAt(nFlags, point) == 0)
        ShowContextMenu(IDR_HW_ITEM_MENU, nullptr, TRUE);
}

// The first click of the pair has already gone through ClickAt and may have opened the name edit,
// so it is closed here before the item's own action runs. While the search dialog is open, the
// item is only selected.
void CZItemView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    CView::OnLButtonDblClk(nFlags, point);
    SetFocus();
    int i = HitTest(point);
    CZGalleryDoc* doc = GetGalleryDocument();
    if (i < 0 || !doc || !doc->GetCurrentFolder())
        return;
    if (m_nameEdit.IsWindowVisible())
        EndRename();
    if (!IsSelected(i)) {
        SelectRange(i, i, TRUE);
        m_nAnchor = i;
    }
    if (GetHWState().searchDialog)
        return;
    if (CZItem* item = SingleSelected()) {
        item->OnItemDbClick(doc->GetCurrentGallery(), doc->GetCurrentFolder());
        if (CHoardWnd* w = GetHWState().window)
            w->SetActiveWindow();
    }
}

void CZItemView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    GetHWState().playedItem = -1;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder)
        return;
    // Delete is handled here and not passed on to the base class; the other keys go there
    // unchanged.
    if (nChar != VK_DELETE) {
        CView::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    if (GetHWState().selection.GetSize() > 0 && (folder->GetTrusty() & HW_TRUSTY_DELETE_ITEM))
        ConfirmDelete();
}

// The message box takes the activation away, so both answers make this view active and focused
// again, before any item is deleted.
void CZItemView::ConfirmDelete() {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder)
        return;
    int answer = gallery::GalleryBox(gallery::DeleteItemsQuestion(), MB_OKCANCEL);
    CFrameWnd* frame = GetParentFrame();
    if (answer != IDOK) {
        if (frame)
            frame->SetActiveWindow();
        SetFocus();
        if (frame)
            frame->SetActiveView(this);
        return;
    }
    if (frame)
        frame->SetActiveView(this);
    SetFocus();
    // With the one-to-one right set, DeleteSelected leaves the removal to the host, if there is
    // one. A nonzero result clears the selection and renews the layout.
    if (DeleteSelected((folder->GetTrusty() & HW_TRUSTY_ONE2ONE) ? 1 : 0))
        Refresh(2);
}

// Returns 0 when nothing was done. With bNotifyHost set and a host procedure present, the host's
// answer is the result and no item is removed here; otherwise the host is told first and the items
// are then removed and the file saved.
int CZItemView::DeleteSelected(int bNotifyHost) {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZItemArray* items = GetItems();
    CUIntArray& sel = GetHWState().selection;
    if (!doc || !items || sel.GetSize() == 0)
        return 0;
    CZFolder* folder = doc->GetCurrentFolder();
    std::vector<CZItem*> chosen;
    std::vector<UINT> indices;
    try {
        // The extra place is for the null that ends the list. Because of it, the push_back after
        // the try block needs no memory and cannot throw.
        chosen.reserve(static_cast<size_t>(sel.GetSize()) + 1);
        for (INT_PTR k = 0; k < sel.GetSize(); ++k) {
            CZItem* item = sel[k] < static_cast<UINT>(items->GetSize()) ? items->GetAt(sel[k]) : nullptr;
            // The list ends at the first index without an item, so the host sees no gap before the
            // closing null.
            if (!item)
                break;
            chosen.push_back(item);
            indices.push_back(sel[k]);
        }
    } catch (...) {
        ShowModuleError(1001, kPlaceDelete, 1);
        return 0;
    }
    folder->SetModified(1);
    chosen.push_back(nullptr);
    int count = static_cast<int>(chosen.size()) - 1;
    if (bNotifyHost && GetGlobalProc())
        return CallGlobalProc(kCodeDeleteItems, reinterpret_cast<unsigned long>(chosen.data()), count,
                              nullptr);
    CallGlobalProc(kCodeDeleteItems, reinterpret_cast<unsigned long>(chosen.data()), count, nullptr);
    // The indices become wrong with the first removal, so the selection is emptied before it. The
    // loop below works on the pointers collected earlier.
    ClearSelection();
    // Taking an item out tells the description and list views first.
    for (int k = 0; k < count; ++k)
        folder->RemoveItem3(chosen[k], TRUE);
    SaveGalleryFile(doc->GetCurrentGallery(), folder);
    m_nAnchor = -1;
    return 1;
}

// The item should be the first selected one, because EndRename takes its target from the selection
// and does not remember the item passed here.
void CZItemView::BeginRename(CZItem* item, const CRect& rect) {
    if (!item)
        return;
    m_nameEdit.SetWindowText(item->GetItemName());
    m_nameEdit.ShowWindow(SW_SHOW);
    m_nameEdit.MoveWindow(&rect);
    m_nameEdit.SetFocus();
}

// Reached from the Enter key, from loss of focus, and from scrolling, menus and view changes, so
// it may run again for one rename. A hidden edit control returns at once, and a name that is
// already stored compares equal, so it is not saved twice.
int CZItemView::EndRename() {
    if (!m_nameEdit.m_hWnd || !m_nameEdit.IsWindowVisible())
        return 1;
    char text[256] = {0};
    m_nameEdit.GetWindowText(text, sizeof text);
    CZItemArray* items = GetItems();
    const CUIntArray& sel = GetHWState().selection;
    if (!items || sel.GetSize() == 0)
        return 1;
    CZItem* item = sel[0] < static_cast<UINT>(items->GetSize()) ? items->GetAt(sel[0]) : nullptr;
    if (item && std::strcmp(item->GetItemName(), text) != 0) {
        item->GetItemName() = text;
        item->SetModified(1);
        SaveGalleryFile(GetGalleryDocument()->GetCurrentGallery(), item->GetParentFolder());
        // The host is told after the file has been saved, and only if the name really changed.
        CallGlobalProc(0x10000008, reinterpret_cast<unsigned long>(item), 0, nullptr);
    }
    m_nameEdit.ShowWindow(SW_HIDE);
    return 1;
}

LRESULT CZItemView::OnNameEnter(WPARAM, LPARAM) {
    EndRename();
    return 0;
}

void CZItemView::OnNameKillFocus() {
    EndRename();
}

void CZItemView::SetThumbnailSize(int index) {
    HWSetThumbnail(index);
    Refresh(0);
}

int CZItemView::GetThumbnailSize() const {
    return GetHWState().thumbIndex;
}

void CZItemView::Scroll(UINT code, UINT position) {
    // The edit control lies over the name of one cell and does not move with the grid, so the
    // rename is finished before the rows shift.
    if (m_nameEdit.m_hWnd && m_nameEdit.IsWindowVisible())
        EndRename();
    CRect client;
    GetClientRect(&client);
    int page = PageRowsFor(client.Height());
    int last = std::max(m_nTotalRows - 1, 0);
    int top = m_nTopRow;
    switch (code) {
    case SB_LINEUP:
        top = std::max(m_nTopRow - 1, 0);
        break;
    case SB_LINEDOWN:
        top = std::min(m_nTopRow + 1, last);
        break;
    case SB_PAGEUP:
        // May go below zero and is corrected further down: from row 1 with a page of 3 the result
        // is -2, which becomes row 0.
        top = std::min(m_nTopRow - page, last);
        break;
    case SB_PAGEDOWN:
        top = std::min(m_nTopRow + page, last);
        break;
    // Only the final thumb position is handled. Messages sent while the thumb is being dragged
    // reach the default case, so the grid moves on release.
    case SB_THUMBPOSITION:
        top = static_cast<int>(position);
        break;
    case SB_TOP:
        top = 0;
        break;
    case SB_BOTTOM:
        top = last;
        break;
    default:
        return;
    }
    if (top == m_nTopRow)
        return;
    m_nTopRow = std::max(top, 0);
    LayOutNow();
    SetScrollBar();
}

void CZItemView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    Scroll(nSBCode, nPos);
}

BOOL CZItemView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    // Moves one row per wheel message, whatever the size of the delta, and goes through WM_VSCROLL
    // so that it shares the path of the scroll bar.
    SendMessage(WM_VSCROLL, zDelta <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return CView::OnMouseWheel(nFlags, zDelta, pt);
}

// Only the sign of the vertical amount counts, and each call moves one row. AnswerDrag calls this
// to scroll during a drag.
BOOL CZItemView::OnScrollBy(CSize sizeScroll, BOOL) {
    Scroll(sizeScroll.cy > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return TRUE;
}

// Turning on is only a request: the timer runs if all items are animated or one item is being
// played, and is stopped otherwise. Callers such as OnActivateView can therefore ask for it at any
// time.
void CZItemView::EnableAnimation(int bOn) {
    HWState& s = GetHWState();
    if (s.is256Colours && bOn)
        Invalidate();
    // The timer id is cleared before the repaint, since OnDraw tests it and then draws still
    // pictures over the last frame.
    auto stop = [this] {
        if (m_nTimer) {
            KillTimer(m_nTimer);
            m_nTimer = 0;
            Invalidate();
            UpdateWindow();
        }
    };
    if (!s.animateAll && s.playedItem < 0) {
        stop();
        return;
    }
    if (bOn) {
        // At 200 ms per tick and 15 counter steps, one full round takes 3 seconds. The test keeps
        // a running timer from being started again.
        if (!m_nTimer)
            m_nTimer = SetTimer(kAnimationTimer, 200, nullptr);
    } else {
        stop();
    }
}

void CZItemView::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kAnimationTimer || !IsWindowVisible())
        return;
    HWState& s = GetHWState();
    // Runs from 0 to 14 and is shared by all items, so they move in step.
    s.frameCounter = (s.frameCounter + 1) % 15;
    CZItemArray* items = GetItems();
    if (!items)
        return;
    CClientDC dc(this);
    // Draws straight onto the window without invalidating it, so only the picture area is touched.
    // Items that are out of range, not laid out or without the animation bit are passed over,
    // which also covers a played item that was scrolled away.
    auto drawFrame = [&](int i) {
        CZItem* item = i < items->GetSize() ? items->GetAt(i) : nullptr;
        if (!item || !IsLaidOut(i))
            return;
        item->TryLoadBB();
        if (!(item->GetAttrib() & 1))
            return;
        CRect thumb = GetThumbRect(m_rects[i]);
        item->DrawOneFrame(m_hDrawDib, &dc, thumb, static_cast<UINT>(s.frameCounter));
    };
    if (s.animateAll) {
        for (int i = m_nFirstIndex, last = LastLaidOut(); i <= last; ++i)
            drawFrame(i);
    } else if (s.playedItem >= 0) {
        drawFrame(s.playedItem);
    }
    if (CZGalleryDoc* doc = GetGalleryDocument())
        if (CZFolder* folder = doc->GetCurrentFolder())
            folder->CloseStorage(1);
}

void CZItemView::OnAnimateAll() {
    HWState& s = GetHWState();
    s.animateAll = !s.animateAll;
    EnableAnimation(s.animateAll);
}

// Works as a switch: it stops the item being played, or starts the first selected one. The menu
// entry is disabled while all items are animated.
void CZItemView::OnPlayItem() {
    HWState& s = GetHWState();
    if (s.playedItem >= 0) {
        s.playedItem = -1;
        EnableAnimation(0);
    } else if (s.selection.GetSize() > 0) {
        s.playedItem = static_cast<int>(s.selection[0]);
        EnableAnimation(1);
    } else {
        EnableAnimation(0);
    }
}

void CZItemView::OnUpdatePlayItem(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!GetHWState().animateAll);
}

void CZItemView::OnUpdateAnimateAll(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(GetHWState().animateAll ? 1 : 0);
}

// Runs for both gaining and losing activation. The repaint on leaving happens only if a view of
// another kind takes over.
void CZItemView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (!bActivate) {
        if (m_nameEdit.m_hWnd && m_nameEdit.IsWindowVisible())
            EndRename();
        if (pActivateView && !pActivateView->IsKindOf(RUNTIME_CLASS(CZItemView)))
            Invalidate();
    }
    EnableAnimation(1);
}

void CZItemView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    CZGalleryDoc* doc = GetGalleryDocument();
    switch (lHint) {
    // For these hints the old indices mean nothing, so the selection and the scroll position are
    // dropped. Dropping files is allowed only if the folder takes file paths, and the import
    // buttons also need a right of the gallery.
    case 1:
    case 2: {
        ClearSelection();
        CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
        bool files = folder && (folder->GetAdopt() & HW_ITEMTYPE_FILEPATH);
        DragAcceptFiles(files);
        CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
        if (CHoardWnd* w = GetHWState().window)
            w->ShowImportButtons(g && (g->GetTrusty() & 0x100000) && files);
        m_nTopRow = 0;
        m_bLayoutPending = 1;
        Invalidate();
        break;
    }
    case 4:
    case 16:
    case 512:
    case 8192:
        m_bLayoutPending = 1;
        Invalidate();
        break;
    // Lays out at once, not at the next paint. The drop handlers call UpdateViews(32) and then
    // SelectLast, which paints highlights from the new rectangles.
    case 32:
        LayOutNow();
        m_nAnchor = -1;
        break;
    case HW_HINT_FONT:
        OnFontChanged();
        break;
    case HW_HINT_DISPLAY_SETTINGS:
        ComputeCell();
        m_bLayoutPending = 1;
        Invalidate();
        break;
    case HW_HINT_SELECTION_HANDOVER:
        // Takes over a selection from another view. AddToSelection sorts it and removes
        // duplicates. The passed array must not be the shared selection itself, because that is
        // emptied before the copy.
        if (pSender && pSender != this && pHint && pHint->IsKindOf(RUNTIME_CLASS(CUIntArray))) {
            auto* list = static_cast<CUIntArray*>(pHint);
            ClearSelection();
            for (INT_PTR i = 0; i < list->GetSize(); ++i)
                AddToSelection(static_cast<int>(list->GetAt(i)));
            // FALSE keeps the whole list selected; TRUE would reduce it to this one item.
            if (list->GetSize() > 0)
                EnsureVisible(static_cast<int>(list->GetAt(0)), FALSE);
        }
        m_bLayoutPending = 1;
        Invalidate();
        break;
    default:
        break;
    }
}

// Despite the message name, no point is used. lParam is a character buffer supplied by the sender,
// and the current folder's path is written into it.
LRESULT CZItemView::OnFolderAtPoint(WPARAM, LPARAM lParam) {
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!doc || !doc->GetCurrentFolder() || !lParam)
        return 0;
    return GenerateFolderPath(doc->GetCurrentFolder(), reinterpret_cast<char*>(lParam));
}

// Without a point the menu opens at the cursor. An open rename is finished before the menu is
// prepared, so the menu works on the stored name.
void CZItemView::ShowContextMenu(UINT menuId, const CPoint* point, int bFull) {
    CMenu menu;
    if (!gallery::LoadGalleryMenu(menu, menuId))
        return;
    CPoint at;
    if (point)
        at = *point;
    else
        ::GetCursorPos(&at);
    if (m_nameEdit.m_hWnd && m_nameEdit.IsWindowVisible())
        EndRename();
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    INT_PTR n = GetHWState().selection.GetSize();
    CMenu* popup = menu.GetSubMenu(0);
    gallery::PrepareItemMenu(popup, folder, static_cast<int>(n), bFull != 0);
    CZItem* single = n == 1 ? SingleSelected() : nullptr;
    // The host receives the popup before it is shown, along with the folder and, only when exactly
    // one item is selected, that item.
    CallGlobalProc(HW_CODE_ITEM_MENU, reinterpret_cast<unsigned long>(popup), reinterpret_cast<long>(folder),
                   single);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void CZItemView::OnMenu() {
    if (CzListView* list = GetHWState().listView)
        list->EndLabelEdit();
    CPoint at(0, 0);
    if (CHoardWnd* w = GetHWState().window)
        at = w->MenuButtonPoint();
    ShowContextMenu(IDR_HW_ITEM_MENU, &at, FALSE);
}

void CZItemView::OnDelete() {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (folder && (folder->GetTrusty() & HW_TRUSTY_DELETE_ITEM))
        ConfirmDelete();
}

void CZItemView::OnRename() {
    CZItem* item = SingleSelected();
    // GetIndex is used as a position in m_rects. An item that is scrolled out of view has no
    // current name box to edit in, so nothing happens.
    if (!item || !IsLaidOut(item->GetIndex()))
        return;
    CRect name = GetNameRect(m_rects[item->GetIndex()]);
    name.DeflateRect(2, 2);
    BeginRename(item, name);
}

// Runs the item's own find, edit or information action on the single selected item. Find also
// works while the search dialog is open; the other two do not.
void CZItemView::OnItemProcedure(UINT nID) {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    CZItem* item = SingleSelected();
    if (!folder || !item)
        return;
    if (nID == ID_HW_ITEM_FIND) {
        item->OnItemFind(doc->GetCurrentGallery(), folder);
        return;
    }
    if (GetHWState().searchDialog)
        return;
    int changed = nID == ID_HW_ITEM_EDIT ? item->OnItemEdit(doc->GetCurrentGallery(), folder)
                                         : item->OnItemShowInfo(doc->GetCurrentGallery(), folder);
    if (CHoardWnd* w = GetHWState().window)
        w->SetActiveWindow();
    // Only changed properties are saved here; the result of an edit is not acted upon. The save
    // goes to the gallery at the root of the folder, and the views are refreshed only if that
    // gallery is the one on display.
    if (nID == ID_HW_PROPERTIES && changed) {
        CZFolder* root = folder->GetFileRoot();
        SaveGalleryFile(static_cast<CZGallery*>(root), nullptr);
        if (root == doc->GetCurrentGallery())
            doc->UpdateViews(4);
    }
}

void CZItemView::OnHostCommand(UINT nID) {
    CWaitCursor wait;
    CZGalleryDoc* doc = GetGalleryDocument();
    CallGlobalProc(0x100000, nID, reinterpret_cast<long>(doc ? doc->GetCurrentFolder() : nullptr),
                   SingleSelected());
}

void CZItemView::OnImport(UINT nID) {
    gallery::RunImportCommand(nID);
}

void CZItemView::OnPreferences() {
    if (GetHWState().searchDialog)
        return;
    if (gallery::RunPreferences(AfxGetMainWnd()))
        LayOutNow();
}

void CZItemView::OnSort() {
    if (GetHWState().searchDialog)
        return;
    gallery::RunSort(AfxGetMainWnd());
}

void CZItemView::OnFolderCommand() {}

// Dragging and dropping items.

namespace {

// The data of one item drag: the owner's selected items as a record of the
// asked format, rendered on request.
class CZItemDataSource : public COleDataSource {
public:
    // The owner must be a CzListView or a CZItemView, including classes derived from them.
    // OnRenderFileData tests its kind to find out where the selection is kept.
    explicit CZItemDataSource(CView* owner) : m_pOwner(owner) {}
    BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile) override;

private:
    CView* m_pOwner;
};

BOOL CZItemDataSource::OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile) {
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CLIPFORMAT cf = lpFormatEtc->cfFormat;
    // The tag selects how much is written: 2 writes only the header, 1 and 3 write the folder
    // record. Formats that are not the gallery's own go to the base class.
    int tag = cf == formats.record ? 1 : cf == formats.header ? 2 : cf == formats.full ? 3 : 0;
    if (!tag)
        return COleDataSource::OnRenderFileData(lpFormatEtc, pFile);
    CZGalleryDoc* doc = FindGalleryDoc();
    CZFolder* source = doc ? doc->GetCurrentFolder() : nullptr;
    CZItemArray* items = source ? source->GetItemArray() : nullptr;
    if (!items || items->GetSize() == 0)
        return FALSE;
    // Text still being typed in the split view's editors is committed and saved first, so the
    // dragged record contains it.
    if (m_pOwner->IsKindOf(RUNTIME_CLASS(CZSplitView)))
        if (static_cast<CZSplitView*>(m_pOwner)->m_editors.CommitAll())
            SaveGalleryFile(doc->GetCurrentGallery(), nullptr);
    CZFolder record(gallery::ApplicationName(), 0, 0, source->GetExtra());
    record.GetSubject() = GenerateFolderPath2(source);
    auto* list = m_pOwner->IsKindOf(RUNTIME_CLASS(CzListView)) ? static_cast<CzListView*>(m_pOwner) : nullptr;
    auto* view = list ? nullptr : static_cast<CZItemView*>(m_pOwner);
    for (INT_PTR i = 0; i < items->GetSize(); ++i) {
        CZItem* item = nullptr;
        // A list view keeps its selection in the control and the item pointer in the row's data,
        // whereas the thumbnail view uses the shared selection array.
        if (list) {
            CListCtrl& c = list->GetListCtrl();
            if (i < c.GetItemCount() && (c.GetItemState(static_cast<int>(i), LVIS_SELECTED) & LVIS_SELECTED))
                item = reinterpret_cast<CZItem*>(c.GetItemData(static_cast<int>(i)));
        } else if (view->IsSelected(static_cast<int>(i))) {
            item = items->GetAt(i);
        }
        if (!item)
            continue;
        item->TryLoadBB();
        if (item->GetAttrib() & 1)
            item->TryLoadFilm();
        record.AddItem(item, 0);
    }
    BOOL ok = FALSE;
    if (record.GetItemArray() && record.GetItemArray()->GetSize() > 0) {
        CArchive ar(pFile, CArchive::store, 4096);
        // The archive's flag carries the tag along to the serializing code. OnDrop reads the full
        // format with the matching number 3.
        ar.m_bForceFlat = tag;
        if (tag == 2)
            record.SerializeGetHeader(ar);
        else
            record.FirstSerialize(ar);
        // Closing writes the archive's buffer to the file, so it must happen before success is
        // reported.
        ar.Close();
        ok = TRUE;
    }
    // The items stay in their own folder.
    if (record.GetItemArray())
        record.GetItemArray()->RemoveAll();
    source->CloseStorage(1);
    return ok;
}

} // namespace

namespace gallery {

// Offers the three formats without producing data; OnRenderFileData runs only when a target asks.
// The call returns when the drag is finished, so the source object can live on the stack.
DROPEFFECT DragItemsOut(CView* owner) {
    DropFormats formats = DropFormats::Registered();
    CZItemDataSource source(owner);
    source.DelayRenderFileData(formats.header);
    source.DelayRenderFileData(formats.record);
    source.DelayRenderFileData(formats.full);
    return source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

} // namespace gallery

int CZItemView::StartDrag() {
    // Set for the whole length of the blocking drag, so that AnswerDrag and OnDrop can tell this
    // view's own items from foreign ones.
    m_bInternalDrag = 1;
    std::vector<UINT> dragged;
    const CUIntArray& sel = GetHWState().selection;
    // A copy is taken because the shared selection can change while the drag is running.
    for (INT_PTR i = 0; i < sel.GetSize(); ++i)
        dragged.push_back(sel[i]);
    DROPEFFECT effect = gallery::DragItemsOut(this);
    m_bInternalDrag = 0;
    // No effect means the drag did not happen, was cancelled, or was a reorder within this view,
    // since OnDrop answers FALSE for those. In each case nothing is removed.
    if (effect == DROPEFFECT_NONE)
        return 0;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    // Only a move carried out by another target takes the items out of this folder. Pointers are
    // collected first, because each removal shifts the indices that follow.
    if (folder && effect == DROPEFFECT_MOVE) {
        CZItemArray* items = folder->GetItemArray();
        std::vector<CZItem*> moved;
        for (UINT index : dragged)
            if (items && index < static_cast<UINT>(items->GetSize()))
                moved.push_back(items->GetAt(index));
        ClearSelection();
        for (CZItem* item : moved)
            folder->RemoveItem3(item, TRUE);
        folder->SetModified(1);
        SaveGalleryFile(doc->GetCurrentGallery(), folder);
    }
    if (folder)
        folder->CloseStorage(1);
    return 1;
}

// Moves the selected items next to the drop item, keeping their order. In A B C D E with B and D
// selected, a drop on E leaves A C E, inserts at 3 and gives A C E B D with 3 and 4 selected. A
// drop on A inserts at 0 and gives B D A C E.
int CZItemView::MoveSelectionTo(int dropIndex) {
    CZItemArray* items = GetItems();
    CUIntArray& sel = GetHWState().selection;
    if (!items || sel.GetSize() == 0)
        return 0;
    INT_PTR count = items->GetSize();
    if (sel.GetSize() >= count)
        return 1;
    int first = static_cast<int>(sel[0]);
    // Dropping beyond the first selected item places the group after the target, otherwise before
    // it. This must be decided now, since the removal below shifts the indices.
    bool after = dropIndex >= first + 1;
    CZItem* drop = dropIndex >= 0 && dropIndex < count ? items->GetAt(dropIndex) : nullptr;
    bool dropSelected = dropIndex >= 0 && IsSelected(dropIndex);
    std::vector<CZItem*> moving;
    for (INT_PTR k = 0; k < sel.GetSize(); ++k) {
        // Each earlier removal has moved the rest down by one, so k is subtracted. This is right
        // only because the selection is ascending.
        INT_PTR position = static_cast<INT_PTR>(sel[k]) - k;
        if (position < 0 || position >= items->GetSize())
            continue;
        moving.push_back(items->GetAt(position));
        items->RemoveAt(position);
    }
    INT_PTR insert = first;
    // The target is found again by pointer, as its index may have changed. If it was itself one of
    // the moved items, the place of the first selected item is used.
    if (!dropSelected && drop)
        for (INT_PTR i = 0; i < items->GetSize(); ++i)
            if (items->GetAt(i) == drop)
                insert = i;
    if (after)
        ++insert;
    insert = std::min<INT_PTR>(insert, items->GetSize());
    for (size_t k = 0; k < moving.size(); ++k)
        items->InsertAt(insert + static_cast<INT_PTR>(k), moving[k]);
    for (INT_PTR i = 0; i < items->GetSize(); ++i)
        CZFolderAccess::SetIndex(items->GetAt(i), static_cast<int>(i));
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!doc)
        return 0;
    doc->GetCurrentFolder()->SetModified(1);
    ClearSelection();
    for (size_t k = 0; k < moving.size(); ++k)
        AddToSelection(static_cast<int>(insert + static_cast<INT_PTR>(k)));
    // Hint 4 renews the layout without clearing the selection that was just rebuilt.
    doc->UpdateViews(4);
    return 1;
}

DROPEFFECT CZItemView::AnswerDrag(COleDataObject* data, CPoint point, bool enter) {
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    int first =
        gallery::FirstDropAnswer(GetGalleryDocument(), data, formats, enter, m_pHeaderFolder, m_bInternalDrag != 0);
    // A negative result means the question is still open. Zero is already a final answer, namely
    // DROPEFFECT_NONE.
    if (first >= 0)
        return static_cast<DROPEFFECT>(first);
    bool files = data->IsDataAvailable(CF_HDROP) != FALSE;
    CRect client;
    GetClientRect(&client);
    // Within 10 pixels of the top or bottom edge the grid scrolls by one row per call, so items
    // outside the window can be reached during a drag.
    if (point.y >= client.bottom - 10)
        OnScrollBy(CSize(m_nCellWidth, m_nCellHeight), TRUE);
    else if (point.y < client.top + 10)
        OnScrollBy(CSize(m_nCellWidth, -m_nCellHeight), TRUE);
    bool record = data->IsDataAvailable(formats.record) || data->IsDataAvailable(formats.header);
    if (!record)
        return files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (m_pHeaderFolder->GetFolderName() != gallery::ApplicationName())
        return DROPEFFECT_NONE;
    int hit = HitTest(point);
    // Marks the item under the pointer by painting only. The previous target loses its mark unless
    // it is really selected. Over a gap the last target stays in force, and OnDrop will use it.
    if (hit >= 0 && hit != m_nDropIndex) {
        if (m_nDropIndex >= 0 && !IsSelected(m_nDropIndex))
            SetItemSelect(m_nDropIndex, 0, 0, 0);
        SetItemSelect(hit, 0, 1, 0);
        m_nDropIndex = hit;
    }
    return m_bInternalDrag ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

DROPEFFECT CZItemView::OnDragEnter(COleDataObject* pDataObject, DWORD, CPoint point) {
    return AnswerDrag(pDataObject, point, true);
}

DROPEFFECT CZItemView::OnDragOver(COleDataObject* pDataObject, DWORD, CPoint point) {
    return AnswerDrag(pDataObject, point, false);
}

void CZItemView::OnDragLeave() {
    if (m_nDropIndex >= 0 && !IsSelected(m_nDropIndex))
        SetItemSelect(m_nDropIndex, 0, 0, 0);
    m_nDropIndex = -1;
    CView::OnDragLeave();
}

// Selects the items just added, which stand at the end of the folder: 3 new ones among 10 give 7
// to 9. If nothing was added, the selection is cleared.
void CZItemView::SelectLast(int n) {
    CZItemArray* items = GetItems();
    int count = items ? static_cast<int>(items->GetSize()) : 0;
    if (n > 0 && count >= n)
        SelectRange(count - n, count - 1, TRUE);
    else
        ClearSelection();
}

BOOL CZItemView::OnDrop(COleDataObject* pDataObject, DROPEFFECT, CPoint) {
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!doc)
        return FALSE;
    CZFolder* folder = doc->GetCurrentFolder();
    // If the current folder may not take these items, the document is asked to switch to one that
    // can. The folder is then read again, because the switch can change it or leave none.
    if (!folder || !(folder->GetTrusty() & HW_TRUSTY_ADD_ITEM) ||
        !folder->CanMatchAdopt(m_pHeaderFolder->GetAdopt()))
        doc->fnChangeAddItemGallery();
    folder = doc->GetCurrentFolder();
    if (m_nDropIndex >= 0 && !IsSelected(m_nDropIndex))
        SetItemSelect(m_nDropIndex, 0, 0, 0);
    // A pointer that never touched an item counts as a drop on the first one.
    int target = m_nDropIndex >= 0 ? m_nDropIndex : 0;
    m_nDropIndex = -1;
    if (m_bInternalDrag) {
        if (pDataObject->IsDataAvailable(formats.record) || pDataObject->IsDataAvailable(formats.header))
            MoveSelectionTo(target);
        // FALSE is returned on purpose even after a successful reorder: the framework then reports
        // no effect, and StartDrag does not remove the items that were just moved.
        return FALSE;
    }
    if (!folder)
        return FALSE;
    // File names are checked before the gallery's own format, so data that offers both is taken as
    // files.
    if (pDataObject->IsDataAvailable(CF_HDROP)) {
        int n = gallery::AddDroppedFiles(folder, pDataObject);
        doc->UpdateViews(32);
        SelectLast(n);
        return TRUE;
    }
    if (pDataObject->IsDataAvailable(formats.full)) {
        CWaitCursor wait;
        CZFolder record;
        // A block that is no folder record adds nothing.
        if (!gallery::ReadItemRecord(pDataObject, formats.full, 3, record) || !record.GetItemArray())
            return FALSE;
        int n = gallery::TakeItems(record, folder);
        doc->UpdateViews(32);
        SelectLast(n);
        return TRUE;
    }
    return FALSE;
}

void CZItemView::OnDropFiles(HDROP hDropInfo) {
    SetActiveWindow();
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    std::vector<std::string> files = gallery::TakeDroppedFiles(hDropInfo);
    int n = folder ? gallery::OfferFiles(folder, files) : 0;
    if (doc)
        doc->UpdateViews(32);
    SelectLast(n);
}

// Tool tips: each cell is a tool named by its item's index; the text is
// the item's name.

INT_PTR CZItemView::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    int i = HitTest(point);
    if (i < 0 || i >= m_rects.GetSize())
        return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = static_cast<UINT_PTR>(i);
        pTI->rect = m_rects.GetAt(i);
        // The callback value makes the tool tip ask for its text, which brings the request to
        // OnToolTipText with the index in uId.
        pTI->lpszText = LPSTR_TEXTCALLBACK;
    }
    return 1;
}

BOOL CZItemView::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
    auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
    CZItemArray* items = GetItems();
    UINT_PTR i = pNMHDR->idFrom;
    // The id is the index set by OnToolHitTest. It is checked again, because the folder may have
    // changed since then.
    CZItem* item = items && i < static_cast<UINT_PTR>(items->GetSize()) ? items->GetAt(static_cast<INT_PTR>(i))
                                                                         : nullptr;
    if (!item) {
        *pResult = 0;
        return FALSE;
    }
    // Cuts long names to the size of the tip's own buffer and always ends them with a null.
    lstrcpyn(tip->szText, item->GetItemName(), sizeof tip->szText);
    tip->lpszText = tip->szText;
    *pResult = 0;
    return TRUE;
}

// The item search through the modeless Search dialog.

CWnd* CZItemView::PaneWindow() {
    return this;
}

// Gives -1 for several selected items as well as for none, so a position exists only for a single
// selection.
int CZItemView::SelectedPosition() {
    const CUIntArray& sel = GetHWState().selection;
    return sel.GetSize() == 1 ? static_cast<int>(sel[0]) : -1;
}

CZItem* CZItemView::ShownItemAt(int position) {
    CZItemArray* items = GetItems();
    return items && position >= 0 && position < items->GetSize() ? items->GetAt(position) : nullptr;
}

void CZItemView::ClearPaneSelection() {
    ClearSelection();
}

void CZItemView::ShowHit(CZFolder*, int index, CZItem*, bool) {
    // The layout is renewed first, so that SelectRange paints and EnsureVisible counts rows from
    // current values.
    LayOutNow();
    SelectRange(index, index, TRUE);
    EnsureVisible(index, TRUE);
}

void CZItemView::ShowPosition(int position) {
    EnsureVisible(position, TRUE);
}

// The view passes itself as the pane; the search reaches the items through the small functions
// above and does not touch the grid directly.
void CZItemView::OnSearch() {
    m_search.Toggle(*this);
}

LRESULT CZItemView::OnFindReplace(WPARAM, LPARAM lParam) {
    return m_search.Request(*this, lParam);
}

namespace gallery {

void RunImportCommand(UINT id) {
    CZGalleryDoc* doc = FindGalleryDoc();
    if (!doc || !GetGlobalProc())
        return;
    // Any id other than video and audio is treated as an image import. The path is empty when no
    // folder is open, and the pointer handed to the host is valid only during the call.
    unsigned long code = id == ID_HW_IMPORT_VIDEO   ? 0x2000000
                         : id == ID_HW_IMPORT_AUDIO ? 0x4000000
                                                    : 0x8000000;
    CString path = doc->GetCurrentFolder() ? GenerateFolderPath2(doc->GetCurrentFolder()) : CString();
    CallGlobalProc(code, 0, reinterpret_cast<long>(static_cast<LPCSTR>(path)), nullptr);
}

bool RunPreferences(CWnd* owner) {
    HWState& s = GetHWState();
    CPreferencesDlg dlg(owner);
    dlg.m_bBorder = (s.style & HW_STYLE_BORDER) ? 1 : 0;
    dlg.m_bShowName = (s.style & HW_STYLE_NAMES) ? 1 : 0;
    dlg.m_nSizeIndex = s.thumbIndex;
    dlg.m_bFontChosen = FALSE;
    CZGalleryDoc* doc = FindGalleryDoc();
    if (dlg.DoModal() != IDOK) {
        if (s.window)
            s.window->SetActiveWindow();
        return false;
    }
    // Only the border and name bits are replaced; the other style bits keep their values.
    s.style = (s.style & ~(HW_STYLE_BORDER | HW_STYLE_NAMES)) | (dlg.m_bBorder ? HW_STYLE_BORDER : 0) |
              (dlg.m_bShowName ? HW_STYLE_NAMES : 0);
    if (dlg.m_nSizeIndex != s.thumbIndex)
        HWSetThumbnail(dlg.m_nSizeIndex);
    // The new font is put in place before the views are told, since they measure it on the font
    // hint. The display hint follows, so the cell size is computed with the new name height.
    if (dlg.m_bFontChosen) {
        HWReplaceItemFont(s.chosenFont);
        GetLiveSettings().m_logFont = s.chosenFont;
        if (doc)
            doc->UpdateViews(HW_HINT_FONT);
    }
    if (doc)
        doc->UpdateViews(HW_HINT_DISPLAY_SETTINGS);
    if (s.window)
        s.window->SetActiveWindow();
    return true;
}

void RunSort(CWnd* owner) {
    HWState& s = GetHWState();
    CZGalleryDoc* doc = FindGalleryDoc();
    if (!doc)
        return;
    CWaitCursor wait;
    CSortDlg dlg(owner);
    // On first use, or when no order is stored, the default is each key with a non-empty name, in
    // the document's order.
    if (s.sortFirstUse || s.sortOrder.GetSize() == 0) {
        s.sortOrder.RemoveAll();
        const CStringArray& keys = doc->GetKeys();
        for (INT_PTR i = 0; i < keys.GetSize(); ++i)
            if (!keys[i].IsEmpty())
                s.sortOrder.Add(static_cast<UINT>(i));
        s.sortFirstUse = 0;
    }
    INT_PTR k = s.sortOrder.GetSize();
    // One more element than needed, so data() points to real storage even without any keys. The
    // count given to the dialog and the host leaves it out.
    std::vector<UINT> chosen(static_cast<size_t>(k) + 1, 0);
    for (INT_PTR i = 0; i < k; ++i)
        chosen[static_cast<size_t>(i)] = s.sortOrder[i];
    dlg.m_pOrder = chosen.data();
    dlg.m_nOrder = static_cast<int>(k);
    if (dlg.DoModal() == IDOK) {
        s.sortOrder.RemoveAll();
        CZFolder* folder = doc->GetCurrentFolder();
        CZItemArray* items = folder ? folder->GetItemArray() : nullptr;
        if (GetGlobalProc() && items && items->GetSize() > 0) {
            for (INT_PTR i = 0; i < items->GetSize(); ++i)
                items->GetAt(i)->TryLoadBB();
            for (INT_PTR i = 0; i < k; ++i)
                s.sortOrder.Add(chosen[static_cast<size_t>(i)]);
            std::vector<int> keys(chosen.begin(), chosen.end());
            // The host is called with the chosen keys before the sort and once more after it, so
            // the two calls enclose the reordering.
            CallGlobalProc(0x400, reinterpret_cast<unsigned long>(keys.data()), static_cast<long>(k),
                           nullptr);
            // The last two arguments are the first and last position, both included, which is why
            // an empty folder is ruled out above.
            CZFolderAccess::Sort(folder, keys.data(), static_cast<int>(k), 0,
                                 static_cast<int>(items->GetSize()) - 1);
            CallGlobalProc(0x800, 0, 0, nullptr);
            // Hint 2 also clears the selection, whose indices would now point to different items.
            doc->UpdateViews(2);
        }
    }
    if (s.window)
        s.window->SetActiveWindow();
}

} // namespace gallery
