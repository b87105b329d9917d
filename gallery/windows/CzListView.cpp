/*
 * Shows the items of the document's current folder as rows whose texts are asked from the host
 * while the list draws. Each row carries its CZItem pointer, and drawing, sorting, selecting and
 * deleting go from the row to the item through it, so rows may be reordered freely. OnUpdate turns
 * the document's hints into a refill and, for a new gallery, into new columns, whose widths and
 * order are kept in the live settings between galleries. Clicks only arm a delayed label edit,
 * which the other input handlers call off by clearing m_bEditPending. Deleting and dropping change
 * the folder and save it; a removed item's row leaves through OnItemGoing before the item is
 * destroyed.
 */
#include "gallery/windows/CzListView.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/GalleryStrings.h"
#include "gallery/windows/CHoardWnd.h"
#include "gallery/windows/CZItemView.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/WindowHelpers.h"
#include "gallery/windows/HWState.h"
#include "gallery/windows/ItemTransfer.h"
#include "platform/user/Drops.h"

namespace {

constexpr UINT_PTR kEditTimer = 1;
constexpr int kPlaceList = 19665;
// Sent with a null-terminated array of item pointers and their count, while the items still exist.
constexpr unsigned long kCodeDeleteItems = 0x20000;
// Sent with the item as first argument, after its name has been changed.
constexpr unsigned long kCodeRenamed = 0x10000008;

// Pairs one kind bit with the string resource that heads its column.
struct KindInfo {
    LONG kind;
    UINT title;
};
// The order in which the kind bits of one column entry become columns.
const KindInfo kKinds[] = {
    {HW_COLUMN_ITEM_NAME, IDS_HW_COLUMN_ITEM_NAME},   {HW_COLUMN_FILE_NAME, IDS_HW_COLUMN_FILE_NAME},
    {HW_COLUMN_FILE_TYPE, IDS_HW_COLUMN_FILE_TYPE},   {HW_COLUMN_DURATION, IDS_HW_COLUMN_DURATION},
    {HW_COLUMN_START_TIME, IDS_HW_COLUMN_START_TIME}, {HW_COLUMN_TRACK, IDS_HW_COLUMN_TRACK},
    {HW_COLUMN_MARK_IN, IDS_HW_COLUMN_MARK_IN},       {HW_COLUMN_PROPERTIES, IDS_HW_COLUMN_PROPERTIES}};

// The text of a column kind in a host's record (the item's name for the
// name column).
const CString& KindText(const CzHWGetInfo& r, LONG kind, CZItem* item) {
    // The reference points into the record or the item, so the text must be used before the record
    // is filled again. An unknown kind falls to the properties text.
    switch (kind) {
    case HW_COLUMN_ITEM_NAME:
        return item->GetItemName();
    case HW_COLUMN_FILE_NAME:
        return r.m_strFileName;
    case HW_COLUMN_FILE_TYPE:
        return r.m_strFileType;
    case HW_COLUMN_DURATION:
        return r.m_strDuration;
    case HW_COLUMN_START_TIME:
        return r.m_strStartTime;
    case HW_COLUMN_TRACK:
        return r.m_strTrack;
    case HW_COLUMN_MARK_IN:
        return r.m_strMarkIn;
    default:
        return r.m_strProperties;
    }
}

// Compares rather than subtracts: 0xFFFFFFFF against 1 gives 1, where a difference cut to int
// would be -2 and turn the order round.
int ThreeWay(long long a, long long b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Case is ignored, so "Clip" and "CLIP" are equal. The result is cut to -1, 0 or 1, which
// CompareItems can negate without overflow.
int TextCompare(const CString& a, const CString& b) {
    int c = strcasecmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The list being sorted (the comparison reads its kinds and direction).
CzListView* s_sorting = nullptr;

// The find dialog reports to its owner through a message whose number is only given at run time,
// so the message map refers to this variable instead of a constant.
const UINT s_findMessage = ::RegisterWindowMessageA(FINDMSGSTRING);

} // namespace

IMPLEMENT_DYNCREATE(CzListView, CListView)

BEGIN_MESSAGE_MAP(CzListView, CListView)
ON_WM_CREATE()
ON_NOTIFY_REFLECT(LVN_GETDISPINFOA, OnGetDispInfo)
ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDITA, OnEndLabelEdit)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(HW_MSG_ITEM_GOING, OnItemGoing)
ON_COMMAND(ID_HW_RENAME, OnRename)
ON_COMMAND(ID_HW_DELETE, OnDelete)
ON_COMMAND(ID_HW_MENU, OnMenu)
ON_COMMAND(ID_HW_SEARCH, OnSearch)
ON_REGISTERED_MESSAGE(s_findMessage, OnFindReplace)
ON_WM_DROPFILES()
END_MESSAGE_MAP()

CzListView::CzListView() : m_pHeaderFolder(new CZFolder) {}

CzListView::~CzListView() {
    delete m_pHeaderFolder;
}

// The cast is unchecked: the view must only be attached to a CZGalleryDoc. Without a document the
// result is null, which the callers test for.
CZGalleryDoc* CzListView::GetGalleryDocument() const {
    return static_cast<CZGalleryDoc*>(m_pDocument);
}

BOOL CzListView::PreCreateWindow(CREATESTRUCT& cs) {
    // Columns exist only in report mode; the second style keeps the selection visible while
    // another window has the focus.
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListView::PreCreateWindow(cs);
}

int CzListView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CListView::OnCreate(lpcs) == -1)
        return -1;
    // Lets the user drag column headers to new places; StoreColumnWidths later reads those places
    // back.
    GetListCtrl().SetExtendedStyle(GetListCtrl().GetExtendedStyle() | LVS_EX_HEADERDRAGDROP);
    // Drops arrive by two routes: OLE data through this target (OnDragEnter, OnDragOver, OnDrop)
    // and plain files through WM_DROPFILES, which OnUpdate switches on or off for each gallery.
    m_dropTarget.Register(this);
    DragAcceptFiles(TRUE);
    return 0;
}

void CzListView::OnInitialUpdate() {
    CListView::OnInitialUpdate();
}

int CzListView::InsertItemEntry(int position, CZItem* item) {
    LVITEM lv{};
    lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    lv.iItem = position;
    lv.pszText = LPSTR_TEXTCALLBACK;
    lv.iImage = 0;
    // The row borrows the item and does not own it, so it has to be gone before the item is freed.
    lv.lParam = reinterpret_cast<LPARAM>(item);
    // A negative entry means the insert failed; it skips the loop and goes back to the caller.
    // With no columns yet the loop does nothing, and SetupColumns sets the callbacks later.
    int entry = GetListCtrl().InsertItem(&lv);
    // Every column's text comes from the host when the list draws it.
    for (int column = 1; entry >= 0 && column < m_nColumns; ++column)
        GetListCtrl().SetItemText(entry, column, LPSTR_TEXTCALLBACK);
    return entry;
}

void CzListView::FillItems() {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    CZItemArray* items = folder ? folder->GetItemArray() : nullptr;
    if (!items)
        return;
    // Rows start in the folder's order. A sort breaks that match, so a folder position must then
    // be turned into a row through the item pointer.
    for (INT_PTR i = 0; i < items->GetSize(); ++i) {
        CZItem* item = items->GetAt(i);
        item->TryLoadBB();
        InsertItemEntry(static_cast<int>(i), item);
    }
}

void CzListView::SetupColumns(CZFolder* root) {
    // Remembered even when the gallery has no column set, because ResetColumns stores the widths
    // under this gallery and not under the one that is current by then. Columns are appended at
    // m_nColumns, so ResetColumns has to run first.
    m_pColumnGallery = root;
    CzGalColumnInfo* set = root ? GetLiveSettings().fnFindColumnInfo(root->GetFolderName()) : nullptr;
    if (!set || !set->m_pColumns)
        return;
    CListCtrl& list = GetListCtrl();
    for (INT_PTR k = 0; k < set->m_pColumns->GetSize(); ++k) {
        auto* entry = static_cast<CzListViewInfo*>(set->m_pColumns->GetAt(k));
        // One entry may carry several kind bits and then makes one column for each, in table order
        // and with the same format and width: an entry with the name and duration bits gives two
        // columns.
        for (const KindInfo& kind : kKinds) {
            // The limit keeps the index into m_kinds within the array.
            if (!(entry->m_nKind & kind.kind) || m_nColumns >= kMaxColumns)
                continue;
            int column =
                list.InsertColumn(m_nColumns, GalleryString(kind.title), entry->m_nFormat, entry->m_nWidth);
            // A refused column leaves m_nColumns as it is, so the next kind takes the same slot
            // and m_kinds has no gaps.
            if (column < 0)
                continue;
            // Indexed by the column's own number, not its place on screen, so dragging a header
            // does not change which text a cell gets.
            m_kinds[column] = kind.kind;
            ++m_nColumns;
        }
    }
    // Each column k takes the place the set's entry k keeps; the first
    // refusal ends this.
    for (INT_PTR k = 0; k < set->m_pColumns->GetSize(); ++k) {
        LVCOLUMN column{};
        column.mask = LVCF_ORDER;
        column.iOrder = static_cast<CzListViewInfo*>(set->m_pColumns->GetAt(k))->m_nOrder;
        if (!list.SetColumn(static_cast<int>(k), &column))
            break;
    }
    // OnUpdate fills the rows before the columns exist, so the cells beyond the first get their
    // callback here.
    for (int entry = 0; entry < list.GetItemCount(); ++entry)
        for (int column = 1; column < m_nColumns; ++column)
            list.SetItemText(entry, column, LPSTR_TEXTCALLBACK);
}

void CzListView::ResetColumns() {
    if (m_nColumns == 0)
        return;
    // Must come before the columns are deleted, as it reads them from the list. While settings are
    // being applied it is skipped, so the old layout on screen does not overwrite the new values.
    if (!GetHWState().applying && m_pColumnGallery)
        StoreColumnWidths(m_pColumnGallery->GetFolderName());
    // The rest move down after each deletion, so index 0 is always the next one to go.
    for (int i = 0; i < m_nColumns; ++i)
        GetListCtrl().DeleteColumn(0);
    m_nColumns = 0;
}

void CzListView::StoreColumnWidths(const CString& galleryName) {
    CzGalColumnInfo* set = GetLiveSettings().fnFindColumnInfo(galleryName);
    // Does nothing without a set for that gallery or without a window to read from.
    if (!set || !set->m_pColumns || !m_hWnd)
        return;
    CListCtrl& list = GetListCtrl();
    for (INT_PTR k = 0; k < set->m_pColumns->GetSize(); ++k) {
        LVCOLUMN column{};
        column.mask = LVCF_WIDTH | LVCF_ORDER;
        // The first column the list does not have ends the loop; the entries from there on keep
        // their earlier width and order.
        if (!list.GetColumn(static_cast<int>(k), &column))
            break;
        auto* entry = static_cast<CzListViewInfo*>(set->m_pColumns->GetAt(k));
        entry->m_nWidth = column.cx;
        entry->m_nOrder = column.iOrder;
    }
}

void CzListView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    CListCtrl& list = GetListCtrl();
    CZGalleryDoc* doc = GetGalleryDocument();
    CZGallery* g = doc ? doc->GetCurrentGallery() : nullptr;
    auto refill = [&] {
        list.DeleteAllItems();
        FillItems();
        // No column counts as sorted after a refill, so the next header click starts ascending
        // whichever column it hits.
        m_nSortColumn = -1;
    };
    auto selectPositions = [&](CObject* object) {
        // The hint object is checked by its runtime class before the cast, as a hint may come with
        // no object or another kind.
        if (!object || !object->IsKindOf(RUNTIME_CLASS(CUIntArray)))
            return;
        auto* positions = static_cast<CUIntArray*>(object);
        CZItemArray* items =
            doc && doc->GetCurrentFolder() ? doc->GetCurrentFolder()->GetItemArray() : nullptr;
        // The positions are places in the folder's item array, not rows. Those past its end are
        // skipped, and the others are found in the list by item pointer.
        for (INT_PTR i = 0; items && i < positions->GetSize(); ++i)
            if (positions->GetAt(i) < static_cast<UINT>(items->GetSize()))
                SelectItemByData(items->GetAt(positions->GetAt(i)));
        // Only the first position is scrolled into view; the others are just selected.
        if (positions->GetSize() > 0 && items && positions->GetAt(0) < static_cast<UINT>(items->GetSize())) {
            LVFINDINFO find{};
            find.flags = LVFI_PARAM;
            find.lParam = reinterpret_cast<LPARAM>(items->GetAt(positions->GetAt(0)));
            int entry = list.FindItem(&find);
            if (entry >= 0)
                list.EnsureVisible(entry, FALSE);
        }
    };
    switch (lHint) {
    case 1:
    case 2: {
        refill();
        ResetColumns();
        // A gallery without this bit ends up with rows but no columns, and the drop setting and
        // window style stay as they were.
        if (!g || !(g->GetTrusty() & 0x20000))
            break;
        bool files = (g->GetAdopt() & HW_ITEMTYPE_FILEPATH) != 0;
        DragAcceptFiles(files);
        if (CHoardWnd* w = GetHWState().window)
            w->ShowImportButtons((g->GetTrusty() & 0x100000) && files);
        // The gallery's rights become window styles: multiple selection by clearing LVS_SINGLESEL,
        // renaming by setting LVS_EDITLABELS.
        DWORD style = GetWindowLong(m_hWnd, GWL_STYLE);
        style =
            (g->GetTrusty() & HW_TRUSTY_MULTISELECTED_ITEM) ? style & ~LVS_SINGLESEL : style | LVS_SINGLESEL;
        style = (g->GetTrusty() & HW_TRUSTY_RENAME_ITEM) ? style | LVS_EDITLABELS : style & ~LVS_EDITLABELS;
        SetWindowLong(m_hWnd, GWL_STYLE, style);
        SetupColumns(g);
        break;
    }
    // These hints leave rows, columns and selection alone; only the base class call at the end
    // runs.
    case 0x80:
    case 0x200:
    case 0x800:
        break;
    case 0x100:
        list.DeleteAllItems();
        break;
    case 0x2000:
        refill();
        selectPositions(pHint);
        break;
    case HW_HINT_SELECTION_HANDOVER:
        // The sender already shows this selection, and a refill would throw it away.
        if (pSender == this)
            break;
        refill();
        selectPositions(pHint);
        break;
    default:
        refill();
        break;
    }
    CListView::OnUpdate(pSender, lHint, pHint);
}

void CzListView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {
    CListView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    CListCtrl& list = GetListCtrl();
    // With nothing selected, the first row gets the focus but not the selection, so the keyboard
    // has a row to start from.
    if (list.GetItemCount() > 0 && list.GetSelectedCount() == 0)
        list.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CzListView::OnGetDispInfo(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(pNMHDR);
    // Without a host, a text request or room for at least the closing zero, the buffer is left
    // untouched.
    if (!GetGlobalProc() || !(info->item.mask & LVIF_TEXT) || !info->item.pszText ||
        info->item.cchTextMax < 1)
        return;
    auto* item = reinterpret_cast<CZItem*>(info->item.lParam);
    // The notification may come without the item pointer; the row's stored data then supplies it.
    if (!item)
        item = reinterpret_cast<CZItem*>(GetListCtrl().GetItemData(info->item.iItem));
    if (!item)
        return;
    item->TryLoadBB();
    // The host is asked again for every cell. m_info is a member, so the text that KindText refers
    // to lives until it is copied below.
    CallGlobalProc(HW_CODE_ITEM_INFO, 0, reinterpret_cast<long>(item), &m_info);
    int column = info->item.iSubItem;
    // A column outside the known ones shows the name, which also covers column 0 while no columns
    // are set up.
    LONG kind = column >= 0 && column < m_nColumns ? m_kinds[column] : HW_COLUMN_ITEM_NAME;
    const CString& text = KindText(m_info, kind, item);
    // Longer text is cut to leave room for the zero: with cchTextMax 8 and 12 characters, 7 are
    // copied and the zero goes to index 7.
    size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()),
                                static_cast<size_t>(info->item.cchTextMax - 1));
    std::memcpy(info->item.pszText, static_cast<LPCSTR>(text), n);
    info->item.pszText[n] = 0;
}

int CALLBACK CzListView::CompareItems(LPARAM item1, LPARAM item2, LPARAM column) {
    // The host fills two local records for each comparison, so m_info is not disturbed. Without a
    // host both stay as constructed.
    CzHWGetInfo a, b;
    auto* x = reinterpret_cast<CZItem*>(item1);
    auto* y = reinterpret_cast<CZItem*>(item2);
    if (GetGlobalProc()) {
        CallGlobalProc(HW_CODE_ITEM_INFO, 0, reinterpret_cast<long>(x), &a);
        CallGlobalProc(HW_CODE_ITEM_INFO, 0, reinterpret_cast<long>(y), &b);
    }
    // The sort callback gets no view, so OnColumnClick leaves it in s_sorting. With no view at
    // all, the kind is the name and the order ascending.
    CzListView* view = s_sorting ? s_sorting : GetHWState().listView;
    LONG kind =
        view && column >= 0 && column < view->m_nColumns ? view->m_kinds[column] : HW_COLUMN_ITEM_NAME;
    int r = 0;
    switch (kind) {
    case HW_COLUMN_ITEM_NAME:
        r = TextCompare(a.m_strText, b.m_strText);
        break;
    case HW_COLUMN_FILE_NAME:
        r = TextCompare(a.m_strFileName, b.m_strFileName);
        break;
    case HW_COLUMN_FILE_TYPE:
        r = TextCompare(a.m_strFileType, b.m_strFileType);
        break;
    // Numbers compare three-way as unsigned words, so equal values sort as
    // equal.
    case HW_COLUMN_DURATION:
        r = ThreeWay(static_cast<DWORD>(a.m_nDuration), static_cast<DWORD>(b.m_nDuration));
        break;
    case HW_COLUMN_START_TIME:
        r = ThreeWay(static_cast<DWORD>(a.m_nStartTime), static_cast<DWORD>(b.m_nStartTime));
        break;
    case HW_COLUMN_TRACK:
        r = ThreeWay(static_cast<DWORD>(a.m_nTrack), static_cast<DWORD>(b.m_nTrack));
        break;
    case HW_COLUMN_MARK_IN:
        r = ThreeWay(static_cast<DWORD>(a.m_nMarkIn), static_cast<DWORD>(b.m_nMarkIn));
        break;
    default:
        // The first properties value decides; the second only breaks a tie.
        r = ThreeWay(a.m_nProperties1, b.m_nProperties1);
        if (r == 0)
            r = ThreeWay(a.m_nProperties2, b.m_nProperties2);
        break;
    }
    // Negating turns the order round but leaves equal items equal.
    return view && view->m_bDescending ? -r : r;
}

void CzListView::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    m_bEditPending = 0;
    int column = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iSubItem;
    // A second click on the same column flips the direction; another column starts ascending.
    // Clicks on columns 2, 2, 1 sort ascending, descending, ascending.
    if (column == m_nSortColumn)
        m_bDescending = !m_bDescending;
    else
        m_bDescending = 0;
    // Both s_sorting and m_bDescending must be set before SortItems, which calls CompareItems
    // during the call.
    s_sorting = this;
    GetListCtrl().SortItems(CompareItems, static_cast<DWORD_PTR>(column));
    s_sorting = nullptr;
    m_nSortColumn = column;
}

void CzListView::StartEditTimer(int entry, UINT ms) {
    // Other handlers cancel the edit by clearing this flag and leave the timer running; OnTimer
    // then fires once and opens nothing. Starting again replaces the pending timer and row.
    m_bEditPending = 1;
    m_nEditEntry = entry;
    SetTimer(kEditTimer, ms, nullptr);
}

void CzListView::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kEditTimer)
        return;
    // A window timer repeats until killed, and one shot is wanted.
    KillTimer(kEditTimer);
    CListCtrl& list = GetListCtrl();
    // The row may have lost its selection during the delay; then no edit opens.
    if (m_bEditPending && m_nEditEntry >= 0 &&
        (list.GetItemState(m_nEditEntry, LVIS_SELECTED) & LVIS_SELECTED))
        list.EditLabel(m_nEditEntry);
    m_bEditPending = 0;
}

void CzListView::EndLabelEdit() {
    // Called before a click or menu acts on the list, so no edit box stays open over a row.
    if (CEdit* edit = GetListCtrl().GetEditControl())
        edit->DestroyWindow();
}

void CzListView::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(pNMHDR);
    // A null text means the user cancelled the edit.
    if (!info->item.pszText)
        return;
    auto* item = reinterpret_cast<CZItem*>(GetListCtrl().GetItemData(info->item.iItem));
    // An unchanged name, compared with case, neither marks the item modified nor calls the host.
    if (!item || std::strcmp(item->GetItemName(), info->item.pszText) == 0)
        return;
    // GetItemName gives a reference to the item's own string, so this assignment is the rename.
    item->GetItemName() = info->item.pszText;
    item->SetModified(1);
    GetListCtrl().SetItemText(info->item.iItem, 0, info->item.pszText);
    CallGlobalProc(kCodeRenamed, reinterpret_cast<unsigned long>(item), 0, nullptr);
}

void CzListView::SelectOnlyRange(int first, int last) {
    CListCtrl& list = GetListCtrl();
    // Both ends are included and first must not exceed last: 2 to 4 in a list of six selects rows
    // 2, 3 and 4 and clears 0, 1 and 5. The focus goes to last.
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, (i >= first && i <= last) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    list.SetItemState(last, LVIS_FOCUSED, LVIS_FOCUSED);
}

int CzListView::SelectItemByData(CZItem* item) {
    // Adds the row to the selection without clearing the others; the result is negative when the
    // item has no row.
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(item);
    int entry = GetListCtrl().FindItem(&find);
    if (entry >= 0)
        GetListCtrl().SetItemState(entry, LVIS_SELECTED, LVIS_SELECTED);
    return entry;
}

void CzListView::GetSelectedIndices(CUIntArray& out) const {
    // Hands out each item's own index instead of the row number, so the result does not depend on
    // how the list is sorted.
    out.RemoveAll();
    CListCtrl& list = GetListCtrl();
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED))
        if (auto* item = reinterpret_cast<CZItem*>(list.GetItemData(i)))
            out.Add(static_cast<UINT>(item->GetIndex()));
}

void CzListView::OnLButtonDown(UINT nFlags, CPoint point) {
    m_bEditPending = 0;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder)
        return;
    CListCtrl& list = GetListCtrl();
    LVHITTESTINFO hit{};
    hit.pt = point;
    int entry = list.SubItemHitTest(&hit);
    bool shift = (nFlags & MK_SHIFT) != 0, ctrl = (nFlags & MK_CONTROL) != 0;
    // Clicks on empty space or on another column go to the base class. The anchor for Shift ranges
    // is dropped only when neither Shift nor Ctrl is held.
    if (entry < 0 || !(hit.flags & LVHT_ONITEM) || hit.iSubItem != 0) {
        if (!shift && !ctrl)
            m_nAnchor = -1;
        CListView::OnLButtonDown(nFlags, point);
        return;
    }
    EndLabelEdit();
    bool selected = (list.GetItemState(entry, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    if (folder->GetTrusty() & HW_TRUSTY_MULTISELECTED_ITEM) {
        if (shift) {
            // With the anchor at 5, a Shift click on row 2 selects 2 to 5. The anchor then moves
            // to the clicked row, so the next range starts at 2.
            if (m_nAnchor >= 0)
                SelectOnlyRange(std::min(m_nAnchor, entry), std::max(m_nAnchor, entry));
            else
                SelectOnlyRange(entry, entry);
        } else if (ctrl) {
            // Ctrl toggles this one row; the mask names both states, so a selected row loses its
            // selection but gets the focus.
            list.SetItemState(entry, selected ? LVIS_FOCUSED : (LVIS_SELECTED | LVIS_FOCUSED),
                              LVIS_SELECTED | LVIS_FOCUSED);
        } else if (!selected) {
            SelectOnlyRange(entry, entry);
        } else if (list.GetSelectedCount() == 1) {
            // A click on the only selected row asks for a rename after a second, time enough for a
            // double click to cancel it. A click inside a larger selection changes nothing, so the
            // whole selection can be dragged.
            StartEditTimer(entry, 1000);
        }
    } else if (selected) {
        StartEditTimer(entry, 1000);
    } else {
        SelectOnlyRange(entry, entry);
    }
    m_nAnchor = entry;
    // The selection may be dragged out; the list removes nothing afterwards.
    HWState& s = GetHWState();
    // While this is set, AnswerDrag and OnDrop refuse, so the list does not take its own items. It
    // must be cleared after the drag or every later drop would be refused.
    s.listDrag = 1;
    gallery::DragItemsOut(this);
    s.listDrag = 0;
}

void CzListView::OnRButtonDown(UINT, CPoint point) {
    m_bEditPending = 0;
    CListCtrl& list = GetListCtrl();
    UINT flags = 0;
    int entry = list.HitTest(point, &flags);
    if (entry >= 0 && (flags & LVHT_ONITEM)) {
        EndLabelEdit();
        // A right click inside the selection keeps it, so the menu applies to all of it; elsewhere
        // the clicked row becomes the selection.
        if (!(list.GetItemState(entry, LVIS_SELECTED) & LVIS_SELECTED))
            SelectOnlyRange(entry, entry);
    }
    // The menu needs screen coordinates, while point is relative to the window.
    CPoint at;
    ::GetCursorPos(&at);
    ShowMenu(at, true);
}

void CzListView::OnLButtonDblClk(UINT, CPoint point) {
    m_bEditPending = 0;
    if (GetCapture() == this)
        ReleaseCapture();
    CListCtrl& list = GetListCtrl();
    int entry = list.HitTest(point);
    if (entry < 0)
        return;
    auto* item = reinterpret_cast<CZItem*>(list.GetItemData(entry));
    if (!item)
        return;
    bool selected = (list.GetItemState(entry, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    // A double click inside a multiple selection opens nothing.
    if (selected && list.GetSelectedCount() > 1)
        return;
    if (!selected)
        SelectOnlyRange(entry, entry);
    CZGalleryDoc* doc = GetGalleryDocument();
    if (doc && doc->GetCurrentFolder()) {
        if (CHoardWnd* w = GetHWState().window)
            w->SetActiveWindow();
        item->OnItemDbClick(doc->GetCurrentGallery(), doc->GetCurrentFolder());
    }
}

void CzListView::ConfirmDelete() {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder)
        return;
    // The box takes the activation, so a cancel hands it back to the frame and the list.
    if (gallery::GalleryBox(gallery::DeleteItemsQuestion(), MB_OKCANCEL) != IDOK) {
        if (CFrameWnd* frame = GetParentFrame())
            frame->SetActiveWindow();
        SetFocus();
        return;
    }
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetActiveView(this);
    SetFocus();
    // With the ONE2ONE right the deletion is left to the host, as DeleteSelected explains.
    DeleteSelected((folder->GetTrusty() & HW_TRUSTY_ONE2ONE) ? 1 : 0);
    // Hint 0 refills this list from the folder and keeps the columns, whichever side did the
    // deleting.
    OnUpdate(this, 0, nullptr);
}

void CzListView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    m_bEditPending = 0;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder)
        return;
    // The Delete key ends here even when nothing is selected or the right is missing; it is not
    // passed on.
    if (nChar == VK_DELETE) {
        if (GetListCtrl().GetSelectedCount() > 0 && (folder->GetTrusty() & HW_TRUSTY_DELETE_ITEM))
            ConfirmDelete();
        return;
    }
    CListView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CzListView::OnDelete() {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (folder && (folder->GetTrusty() & HW_TRUSTY_DELETE_ITEM))
        ConfirmDelete();
}

int CzListView::DeleteSelected(int bNotifyHost) {
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    if (!folder || !folder->GetItemArray())
        return 0;
    CListCtrl& list = GetListCtrl();
    // An empty selection counts as success; 0 stands for a missing folder or lack of memory, and
    // in host mode the host's answer is returned.
    if (list.GetSelectedCount() == 0)
        return 1;
    // The items are collected first, because removing rows during the walk would shift the row
    // numbers it relies on.
    std::vector<CZItem*> chosen;
    try {
        // The extra place is for the closing null, so the push_back after the try block cannot
        // allocate and throw.
        chosen.reserve(list.GetSelectedCount() + 1);
        for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) {
            auto* item = reinterpret_cast<CZItem*>(list.GetItemData(i));
            if (!item)
                break;
            chosen.push_back(item);
        }
    } catch (...) {
        ShowModuleError(1001, kPlaceList, 1);
        return 0;
    }
    folder->SetModified(1);
    // Taken before the null is added: three chosen items give a count of 3 and an array of four.
    int count = static_cast<int>(chosen.size());
    chosen.push_back(nullptr);
    // In this mode nothing is removed or saved here.
    if (bNotifyHost && GetGlobalProc())
        return CallGlobalProc(kCodeDeleteItems, reinterpret_cast<unsigned long>(chosen.data()), count,
                              nullptr);
    // The host hears of the items while they are still valid; only then does the loop remove them.
    CallGlobalProc(kCodeDeleteItems, reinterpret_cast<unsigned long>(chosen.data()), count, nullptr);
    // Each entry leaves the list (through the folder's message) before its
    // item is destroyed, so no entry ever names a freed item.
    for (int k = 0; k < count; ++k)
        folder->RemoveItem3(chosen[k], TRUE);
    SaveGalleryFile(doc->GetCurrentGallery(), folder);
    return 1;
}

LRESULT CzListView::OnItemGoing(WPARAM wParam, LPARAM) {
    CListCtrl& list = GetListCtrl();
    // A null item means that all of them are going. An item without a row is ignored.
    if (!wParam) {
        list.DeleteAllItems();
        return 0;
    }
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = static_cast<LPARAM>(wParam);
    int entry = list.FindItem(&find);
    if (entry >= 0)
        list.DeleteItem(entry);
    return 0;
}

BOOL CzListView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    SendMessage(WM_VSCROLL, zDelta <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return CListView::OnMouseWheel(nFlags, zDelta, pt);
}

void CzListView::OnRename() {
    // Only the first selected row is renamed. The zero delay still goes through OnTimer, so the
    // edit opens after this command has returned.
    int entry = GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
    if (entry >= 0)
        StartEditTimer(entry, 0);
}

void CzListView::ShowMenu(const CPoint& at, bool full) {
    CMenu menu;
    if (!gallery::LoadGalleryMenu(menu, IDR_HW_ITEM_MENU))
        return;
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    UINT n = GetListCtrl().GetSelectedCount();
    // The popup belongs to menu, which therefore has to live until TrackPopupMenu returns.
    CMenu* popup = menu.GetSubMenu(0);
    gallery::PrepareItemMenu(popup, folder, static_cast<int>(n), full);
    gallery::EnableEntry(popup, ID_HW_SORT, false);
    CZItem* single = nullptr;
    // The host gets the item only when exactly one is selected, otherwise null.
    if (n == 1)
        single = reinterpret_cast<CZItem*>(
            GetListCtrl().GetItemData(GetListCtrl().GetNextItem(-1, LVNI_SELECTED)));
    // Called after the entries are prepared and before the menu is shown, so the host can still
    // change them.
    CallGlobalProc(HW_CODE_ITEM_MENU, reinterpret_cast<unsigned long>(popup), reinterpret_cast<long>(folder),
                   single);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    menu.DestroyMenu();
}

void CzListView::OnMenu() {
    m_bEditPending = 0;
    EndLabelEdit();
    CPoint at(0, 0);
    if (CHoardWnd* w = GetHWState().window)
        at = w->MenuButtonPoint();
    ShowMenu(at, false);
}

// Item data and files dropped on the list.

DROPEFFECT CzListView::AnswerDrag(COleDataObject* data, bool enter) {
    m_bEditPending = 0;
    if (GetHWState().listDrag)
        return DROPEFFECT_NONE;
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!doc || !doc->GetCurrentFolder())
        return DROPEFFECT_NONE;
    // A negative answer means undecided; zero or more is the final effect, with 0 refusing the
    // drop.
    int first = gallery::FirstDropAnswer(doc, data, formats, enter, m_pHeaderFolder, false);
    if (first >= 0)
        return static_cast<DROPEFFECT>(first);
    bool files = data->IsDataAvailable(CF_HDROP) != FALSE;
    // Data without either of the item formats is judged by whether it holds files.
    if (!data->IsDataAvailable(formats.record) && !data->IsDataAvailable(formats.header))
        return files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return m_pHeaderFolder->GetFolderName() == gallery::ApplicationName() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CzListView::OnDragEnter(COleDataObject* pDataObject, DWORD, CPoint) {
    return AnswerDrag(pDataObject, true);
}

DROPEFFECT CzListView::OnDragOver(COleDataObject* pDataObject, DWORD, CPoint) {
    return AnswerDrag(pDataObject, false);
}

BOOL CzListView::OnDrop(COleDataObject* pDataObject, DROPEFFECT, CPoint) {
    m_bEditPending = 0;
    if (GetHWState().listDrag)
        return FALSE;
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CZGalleryDoc* doc = GetGalleryDocument();
    if (!doc)
        return FALSE;
    CZFolder* folder = doc->GetCurrentFolder();
    // A folder that may not take items makes the document change to another, so the current folder
    // is read again afterwards and may be null.
    if (!folder || !(folder->GetTrusty() & HW_TRUSTY_ADD_ITEM))
        doc->fnChangeAddItemGallery();
    folder = doc->GetCurrentFolder();
    if (!folder)
        return FALSE;
    // Files are looked at first: data that offers both files and items is taken as files.
    if (pDataObject->IsDataAvailable(CF_HDROP)) {
        gallery::AddDroppedFiles(folder, pDataObject);
        doc->UpdateViews(32);
        return TRUE;
    }
    if (!pDataObject->IsDataAvailable(formats.full))
        return FALSE;
    CWaitCursor wait;
    CZFolder record;
    // A block that is no folder record adds nothing.
    if (!gallery::ReadItemRecord(pDataObject, formats.full, 3, record) || !record.GetItemArray())
        return FALSE;
    int n = gallery::TakeItems(record, folder);
    SaveGalleryFile(doc->GetCurrentGallery(), folder);
    doc->UpdateViews(32);
    int count = GetListCtrl().GetItemCount();
    // The new items are expected at the end of the list: with 10 rows and 3 taken, rows 7 to 9 are
    // selected and row 7 is scrolled to. The count check keeps the first row from going negative.
    if (n > 0 && count >= n) {
        SelectOnlyRange(count - n, count - 1);
        GetListCtrl().EnsureVisible(count - n, TRUE);
    }
    return TRUE;
}

void CzListView::OnDropFiles(HDROP hDropInfo) {
    m_bEditPending = 0;
    SetActiveWindow();
    CZGalleryDoc* doc = GetGalleryDocument();
    CZFolder* folder = doc ? doc->GetCurrentFolder() : nullptr;
    // The names are taken from the drop even when there is no folder to offer them to.
    std::vector<std::string> files = gallery::TakeDroppedFiles(hDropInfo);
    if (folder)
        gallery::OfferFiles(folder, files);
    if (doc)
        doc->UpdateViews(32);
}

// The item search: the list's own order in the folder it shows.

CWnd* CzListView::PaneWindow() {
    return this;
}

int CzListView::SelectedPosition() {
    CListCtrl& list = GetListCtrl();
    // The search gets a position only from a single selection; none or several give -1.
    return list.GetSelectedCount() == 1 ? list.GetNextItem(-1, LVNI_SELECTED) : -1;
}

CZItem* CzListView::ShownItemAt(int position) {
    CListCtrl& list = GetListCtrl();
    // A position outside the list gives null, so the search may step past either end.
    return position >= 0 && position < list.GetItemCount() ? reinterpret_cast<CZItem*>(list.GetItemData(position))
                                                           : nullptr;
}

void CzListView::ClearPaneSelection() {
    CListCtrl& list = GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, 0, LVIS_SELECTED);
}

void CzListView::ShowHit(CZFolder*, int index, CZItem* item, bool changed) {
    // After a change of folder the list was refilled: its entry by the item.
    int entry = changed ? SelectItemByData(item) : index;
    // An item that has no row leaves the selection as it is.
    if (entry < 0)
        return;
    SelectOnlyRange(entry, entry);
    GetListCtrl().EnsureVisible(entry, FALSE);
}

void CzListView::ShowPosition(int position) {
    GetListCtrl().EnsureVisible(position, FALSE);
}

void CzListView::OnSearch() {
    // The search works on this view through the pane methods above, so its positions are rows in
    // the order now shown, sorted or not.
    m_search.Toggle(*this);
}

LRESULT CzListView::OnFindReplace(WPARAM, LPARAM lParam) {
    return m_search.Request(*this, lParam);
}
