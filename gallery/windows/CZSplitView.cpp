/*
 * Lays the folder's items out in one column and puts an annotation editor beside each visible row
 * that has one in the pool. The editors are a fixed pool: scrolling or resizing binds them to
 * other items, so typed text has to be committed before a binding changes. Row height feeds the
 * vertical gap, the base class lays out the cells, and BindAndPlace then fits the editors to the
 * same rows. The bars between rows and columns are dragged through StartTracking, MoveTrackers and
 * StopTracking, which ends by sending the view a WM_SIZE, so a drag and a real resize share one
 * layout path.
 */
#include "gallery/windows/CZSplitView.h"

#include <algorithm>
#include <cstring>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/GalleryWindowIds.h"

namespace {
constexpr unsigned long kCodeAnnotationChanged = 0x1000000;
}

// The editors start hidden with an empty rectangle; BindAndPlace sizes and shows them. Their ids
// run on from kFirstId, which the kill-focus range in the message map relies on.
BOOL CAnnotationEditPool::Create(CWnd* parent) {
    for (int i = 0; i < kCount; ++i) {
        if (!m_edits[i].Create(0x40800044 & ~WS_VISIBLE, CRect(0, 0, 0, 0), parent, kFirstId + i))
            return FALSE;
        // Limits what the user can type; SetWindowText is not bound by it.
        m_edits[i].LimitText(259);
    }
    return TRUE;
}

// Returns true only when the text differed and was stored, so an unbound or unchanged editor
// neither marks its item modified nor notifies the global procedure. Saving the file is left to
// the caller.
bool CAnnotationEditPool::Commit(int i) {
    CZItem* item = m_items[i];
    if (!item || !m_edits[i].m_hWnd)
        return false;
    CString text;
    m_edits[i].GetWindowText(text);
    item->TryLoadBB();
    if (std::strcmp(text, item->GetAnnotation()) == 0)
        return false;
    item->GetAnnotation() = text;
    item->SetModified(1);
    CZFolder* folder = item->GetParentFolder();
    if (folder && (folder->GetTrusty() & HW_TRUSTY_ONE2ONE) && GetGlobalProc())
        CallGlobalProc(kCodeAnnotationChanged, reinterpret_cast<unsigned long>(item),
                       static_cast<long>(item->GetItemId()), nullptr);
    return true;
}

// Commit stands to the left of the || so that it runs for every editor; with the operands swapped,
// the first change would stop the later editors from being committed.
bool CAnnotationEditPool::CommitAll() {
    bool changed = false;
    for (int i = 0; i < kCount; ++i)
        changed = Commit(i) || changed;
    return changed;
}

// Binding the same item again returns early and leaves the text being typed alone. Otherwise the
// old item gets its text before the new one replaces it. Commit's result is dropped here, so a
// caller that wants the file saved runs CommitAndSave first.
void CAnnotationEditPool::Bind(int i, CZItem* item) {
    if (m_items[i] == item)
        return;
    Commit(i);
    m_items[i] = item;
    if (item) {
        item->TryLoadBB();
        m_edits[i].SetWindowText(item->GetAnnotation());
    }
}

// Drops the bindings without committing; text still wanted must be committed beforehand, as
// ReleaseWithCommit does. Afterwards a Bind to the same item no longer returns early and reads the
// annotation afresh.
void CAnnotationEditPool::UnbindAll(bool clearText) {
    for (int i = 0; i < kCount; ++i) {
        m_items[i] = nullptr;
        if (clearText && m_edits[i].m_hWnd)
            m_edits[i].SetWindowText("");
    }
}

// Discards the text of an item that is going away; a null item detaches all editors. The pointer
// is only compared, but it must be cleared while the item still exists, since the next Bind or
// CommitAll would otherwise write through it.
void CAnnotationEditPool::Detach(CZItem* item) {
    for (int i = 0; i < kCount; ++i)
        if (!item || m_items[i] == item) {
            m_items[i] = nullptr;
            if (m_edits[i].m_hWnd) {
                m_edits[i].SetWindowText("");
                m_edits[i].ShowWindow(SW_HIDE);
            }
        }
}

void CAnnotationEditPool::SetFont(CFont* font) {
    for (CEdit& e : m_edits)
        if (e.m_hWnd)
            e.SetFont(font);
}

IMPLEMENT_DYNCREATE(CZSplitView, CZItemView)

BEGIN_MESSAGE_MAP(CZSplitView, CZItemView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_WM_CANCELMODE()
ON_WM_KEYDOWN()
ON_MESSAGE(HW_MSG_ITEM_GOING, OnItemGoing)
ON_CONTROL_RANGE(EN_KILLFOCUS, CAnnotationEditPool::kFirstId, CAnnotationEditPool::kFirstId + 11,
                 OnEditorKillFocus)
END_MESSAGE_MAP()

CZSplitView::CZSplitView() {
    // ComputeCell has to run before the row height and left width, which are derived from the cell
    // size.
    m_bSingleColumn = 1;
    m_nDescriptionOffset = 5;
    ComputeCell();
    m_nRowHeight = m_nCellHeight + 6;
    m_nLeftWidth = m_nCellWidth + m_nDescriptionWidth;
}

int CZSplitView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CZItemView::OnCreate(lpcs) == -1)
        return -1;
    if (!m_editors.Create(this))
        return -1;
    m_editors.SetFont(&GetHWState().itemFont);
    return 0;
}

void CZSplitView::OnFontChanged() {
    CZItemView::OnFontChanged();
    m_editors.SetFont(&GetHWState().itemFont);
}

// Turns a row height into the gap the base class lays out with, so that the pitch (cell height
// plus m_nVGap) equals row height plus kRowGap. A cell height of 100 and a row height of 130 give
// a gap of 30 + kRowGap.
void CZSplitView::SetRowHeight(int height) {
    m_nRowHeight = std::max(height, MinRowHeight());
    m_nVGap = std::max(m_nRowHeight - m_nCellHeight, 0) + kRowGap;
}

// Takes off the rows above at their present height; what remains is the new height, which then
// applies to all rows. With a pitch of 110, letting go of row 2's bar at y = 350 gives 350 - 220 =
// 130.
int CZSplitView::RowHeightForDrag(int y, int row) const {
    return std::max(MinRowHeight(), y - row * (m_nRowHeight + kRowGap));
}

// Returns 0 off the bars, 101 + r on the bar under row r, 201 on the column bar and 301 + 15 * r
// where the two cross. StartTracking and StopTracking decode these codes: a crossing at row 2 is
// 331, and (331 - 301) / 15 is 2 again. The limit of 15 rows keeps the row codes below 201.
int CZSplitView::BarHitTest(CPoint point) const {
    CZItemArray* items = GetItems();
    if (!items || items->GetSize() == 0)
        return 0;
    bool onColumn = point.x >= m_nLeftWidth && point.x < m_nLeftWidth + kRowGap;
    int pitch = m_nCellHeight + m_nVGap;
    for (int r = 0; r < m_nRows && r < 15; ++r) {
        // A row bar covers the whole gap from the cell's bottom to the next cell's top, including
        // any extra row height.
        int barTop = m_nTopMargin + r * pitch + m_nCellHeight;
        if (point.y >= barTop && point.y < barTop + m_nVGap)
            return onColumn ? 301 + 15 * r : 101 + r;
    }
    return onColumn ? 201 : 0;
}

// The cursors are shared system cursors, so they are kept for good and not destroyed.
HCURSOR CZSplitView::BarCursor(int hit) {
    // One cursor of each kind, loaded when first needed.
    static HCURSOR rows = nullptr, column = nullptr, both = nullptr;
    auto load = [](HCURSOR& c, LPCSTR id) {
        if (!c)
            c = ::LoadCursorA(nullptr, id);
        return c;
    };
    if (hit >= 301)
        return load(both, IDC_SIZEALL);
    if (hit == 201)
        return load(column, IDC_SIZEWE);
    if (hit >= 101 && hit < 200)
        return load(rows, IDC_SIZENS);
    return ::LoadCursorA(nullptr, IDC_ARROW);
}

// Writes the file only when an editor held a change. The result tells that text changed, not that
// the save succeeded.
bool CZSplitView::CommitAndSave() {
    if (!m_editors.CommitAll())
        return false;
    CZGalleryDoc* doc = GetGalleryDocument();
    if (doc && doc->GetCurrentGallery())
        SaveGalleryFile(doc->GetCurrentGallery(), doc->GetCurrentFolder());
    return true;
}

// Commits before unbinding, because without a binding the text no longer belongs to an item. The
// text stays in the windows until the next Bind.
void CZSplitView::ReleaseWithCommit() {
    if (m_editors.CommitAll()) {
        CZGalleryDoc* doc = GetGalleryDocument();
        if (doc && doc->GetCurrentGallery())
            SaveGalleryFile(doc->GetCurrentGallery(), nullptr);
    }
    m_editors.UnbindAll(false);
}

void CZSplitView::BindAndPlace() {
    CZItemArray* items = GetItems();
    CRect client;
    GetClientRect(&client);
    // The description fills the left column beside the cell; the editors
    // take the rest beyond the column bar.
    m_nLeftWidth = std::max(m_nLeftWidth, MinLeftWidth());
    // At the minimum left width the description keeps kRowGap pixels; each pixel dragged beyond
    // that goes to it.
    m_nDescriptionWidth = std::max(m_nLeftWidth - MinLeftWidth() + kRowGap, 0);
    int editLeft = m_nLeftWidth + kRowGap;
    int editWidth = std::max(client.right - editLeft - 2, 0);
    int count = items ? static_cast<int>(items->GetSize()) : 0;
    for (int i = 0; i < CAnnotationEditPool::kCount; ++i) {
        int index = m_nFirstIndex + i;
        // Editors past the laid-out rows or the last item are bound to null, which still commits
        // their old item, and are then hidden.
        bool visible = items && i < m_nRows && index < count;
        m_editors.Bind(i, visible ? items->GetAt(index) : nullptr);
        CEdit& e = m_editors.Editor(i);
        if (!e.m_hWnd)
            continue;
        if (visible) {
            int top = m_nTopMargin + i * (m_nCellHeight + m_nVGap);
            CRect cell(editLeft, top, editLeft + editWidth, top + m_nRowHeight);
            cell.DeflateRect(4, 4);
            cell.OffsetRect(1, 1);
            e.MoveWindow(&cell);
            e.ShowWindow(SW_SHOW);
        } else {
            e.ShowWindow(SW_HIDE);
        }
    }
}

void CZSplitView::OnSize(UINT nType, int cx, int cy) {
    if (nType == SIZE_MINIMIZED || cx <= 0 || cy <= 0)
        return;
    CommitAndSave();
    // Applies the minimum again and renews m_nVGap before the base class lays out with it;
    // StopTracking and OnUpdate rely on this step too.
    SetRowHeight(m_nRowHeight);
    CZItemView::OnSize(nType, cx, cy);
    BindAndPlace();
}

void CZSplitView::Refresh(int code) {
    CZItemView::Refresh(code);
    BindAndPlace();
}

void CZSplitView::OnShowWindow(BOOL bShow, UINT nStatus) {
    CZItemView::OnShowWindow(bShow, nStatus);
    if (!bShow)
        ReleaseWithCommit();
}

// The commit must precede the scroll because editors are rebound one after another. If item 6
// moves from editor 1 to editor 0, editor 0 reads its annotation before Bind reaches editor 1, and
// would show the old text if the typed one were not stored yet.
void CZSplitView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    CommitAndSave();
    Scroll(nSBCode, nPos);
    BindAndPlace();
}

void CZSplitView::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_nTrackedBar)
        return;
    // Bars are tested first, since a row bar also runs across the cell column and the annotation
    // column.
    if (int bar = BarHitTest(point)) {
        StartTracking(bar, point);
        return;
    }
    // The annotation column takes clicks in its editors only.
    if (point.x > m_nLeftWidth)
        return;
    CZItemView::OnLButtonDown(nFlags, point);
}

void CZSplitView::OnLButtonUp(UINT, CPoint point) {
    if (!m_nTrackedBar)
        return;
    // StopTracking takes the result from the tracker rectangles, so they must first follow the
    // pointer to where the button was released.
    MoveTrackers(point);
    StopTracking(true);
}

void CZSplitView::OnMouseMove(UINT, CPoint point) {
    if (m_nTrackedBar) {
        CZItemArray* items = GetItems();
        if (items && items->GetSize() > 0)
            MoveTrackers(point);
        return;
    }
    CZItemArray* items = GetItems();
    if (items && items->GetSize() > 0)
        ::SetCursor(BarCursor(BarHitTest(point)));
}

// Losing the capture to another window, or to none, cancels the drag and keeps the old sizes.
void CZSplitView::OnCaptureChanged(CWnd* pWnd) {
    if (m_nTrackedBar && (!pWnd || pWnd->m_hWnd != m_hWnd))
        StopTracking(false);
}

void CZSplitView::OnCancelMode() {
    StopTracking(false);
}

// Dragging a bar: the trackers are lines inverted on the view (drawn a
// second time, they are gone), the row tracker across the view at the
// bar's height, the column tracker down the view at the column bar.

void CZSplitView::InvertTracker(const CRect& rect) {
    // An empty rectangle stands for a tracker not in use, so callers can pass both without testing
    // which bar is dragged.
    if (rect.IsRectEmpty())
        return;
    CClientDC dc(this);
    CBrush* old = dc.SelectObject(CDC::GetHalftoneBrush());
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    dc.SelectObject(old);
}

// Sets up one tracker for a plain bar and both for a crossing. m_rectLimit serves both: its top
// and bottom bound the row tracker, its left and right the column tracker.
void CZSplitView::StartTracking(int hit, CPoint point) {
    CRect client;
    GetClientRect(&client);
    m_rectLimit = client;
    m_rectRowTracker.SetRectEmpty();
    m_rectColumnTracker.SetRectEmpty();
    constexpr int kTracker = 2;
    int row = hit >= 301 ? (hit - 301) / 15 : hit < 200 ? hit - 101 : -1;
    if (row >= 0) {
        int pitch = m_nCellHeight + m_nVGap;
        // With a top margin of 7, cell height 100 and gap 16, row 1 has its middle at 7 + 116 +
        // 100 + 8 = 231, and the tracker covers 230 to 232.
        int middle = m_nTopMargin + row * pitch + m_nCellHeight + m_nVGap / 2;
        m_rectRowTracker.SetRect(0, middle - kTracker / 2, client.right, middle - kTracker / 2 + kTracker);
        // The distance from pointer to tracker is kept, so the line does not jump to the pointer
        // when the drag starts.
        m_nRowOffset = m_rectRowTracker.top - point.y;
        m_rectLimit.top = m_nTopMargin + row * pitch;
        m_rectLimit.bottom -= kTracker;
    }
    if (hit == 201 || hit >= 301) {
        int middle = m_nLeftWidth + kRowGap / 2;
        m_rectColumnTracker.SetRect(middle - kTracker / 2, 0, middle - kTracker / 2 + kTracker, client.bottom);
        m_nColumnOffset = m_rectColumnTracker.left - point.x;
        m_rectLimit.left = 0;
        m_rectLimit.right -= kTracker;
    }
    m_nTrackedBar = hit;
    SetCapture();
    // Takes the focus from an annotation editor, whose kill-focus handler then commits its text.
    SetFocus();
    // Pending painting must finish before the trackers are inverted; painted over later, a line
    // would not cancel out on its second inversion.
    UpdateWindow();
    InvertTracker(m_rectRowTracker);
    InvertTracker(m_rectColumnTracker);
    ::SetCursor(BarCursor(hit));
}

void CZSplitView::MoveTrackers(CPoint point) {
    if (!m_rectRowTracker.IsRectEmpty()) {
        // std::clamp needs a lower bound no greater than the upper. For a row starting at 300 in a
        // view whose limit ends at 280, the inner max makes both 300 and the tracker stays there.
        int top = std::clamp(static_cast<int>(point.y + m_nRowOffset), static_cast<int>(m_rectLimit.top),
                             std::max(static_cast<int>(m_rectLimit.top), static_cast<int>(m_rectLimit.bottom)));
        if (top != m_rectRowTracker.top) {
            InvertTracker(m_rectRowTracker);
            m_rectRowTracker.OffsetRect(0, top - m_rectRowTracker.top);
            InvertTracker(m_rectRowTracker);
        }
    }
    if (!m_rectColumnTracker.IsRectEmpty()) {
        int left = std::clamp(static_cast<int>(point.x + m_nColumnOffset), static_cast<int>(m_rectLimit.left),
                              std::max(static_cast<int>(m_rectLimit.left), static_cast<int>(m_rectLimit.right)));
        if (left != m_rectColumnTracker.left) {
            InvertTracker(m_rectColumnTracker);
            m_rectColumnTracker.OffsetRect(left - m_rectColumnTracker.left, 0);
            InvertTracker(m_rectColumnTracker);
        }
    }
}

// Ends a drag, applying the new sizes only when accepted; without a drag it does nothing, so
// OnCancelMode can call it at any time.
void CZSplitView::StopTracking(bool accept) {
    int hit = m_nTrackedBar;
    if (!hit)
        return;
    m_nTrackedBar = 0; // before the capture goes, which tells this view
    if (GetCapture() == this)
        ReleaseCapture();
    // The lines are erased at their last position before the layout changes beneath them.
    InvertTracker(m_rectRowTracker);
    InvertTracker(m_rectColumnTracker);
    if (accept) {
        // Where the pointer left the bar, within the limits.
        if (!m_rectRowTracker.IsRectEmpty()) {
            int row = hit >= 301 ? (hit - 301) / 15 : hit - 101;
            // Taking the offset off again gives the pointer's y: a tracker started at 230 with the
            // pointer at 228 has offset 2, so a top of 260 means 258.
            SetRowHeight(RowHeightForDrag(m_rectRowTracker.top - m_nRowOffset, row));
        }
        if (!m_rectColumnTracker.IsRectEmpty())
            m_nLeftWidth = std::max(MinLeftWidth(), static_cast<int>(m_rectColumnTracker.left - m_nColumnOffset));
    }
    // Cleared before the WM_SIZE, which runs OnSize at once and so commits, lays out and places
    // the editors, after a cancelled drag as well.
    m_rectRowTracker.SetRectEmpty();
    m_rectColumnTracker.SetRectEmpty();
    CRect client;
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void CZSplitView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CZItemView::OnKeyDown(nChar, nRepCnt, nFlags);
    if (nChar == VK_DELETE)
        CommitAndSave();
}

// The item comes in wParam; null detaches all editors.
LRESULT CZSplitView::OnItemGoing(WPARAM wParam, LPARAM) {
    m_editors.Detach(reinterpret_cast<CZItem*>(wParam));
    return 0;
}

// Editors with ids in the message map's range of twelve report here. Whichever lost the focus, all
// are committed.
void CZSplitView::OnEditorKillFocus(UINT) {
    CommitAndSave();
}

void CZSplitView::OnDraw(CDC* pDC) {
    CZItemView::OnDraw(pDC);
    CZItemArray* items = GetItems();
    if (!items || items->GetSize() == 0)
        return;
    CRect client;
    GetClientRect(&client);
    for (int r = 0; r < m_nRows; ++r) {
        int top = m_nTopMargin + r * (m_nCellHeight + m_nVGap) + m_nCellHeight;
        // Leaves one pixel free above and below the bar, and draws at least one pixel when the gap
        // is very small.
        pDC->FillSolidRect(0, top + 1, client.Width(), std::max(m_nVGap - 2, 1),
                           ::GetSysColor(COLOR_BTNFACE));
    }
}

void CZSplitView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
    CZItemView::OnUpdate(pSender, lHint, pHint);
    switch (lHint) {
    case 1:
    case 2:
    case 4:
    case 16:
    case 32:
    case 8192:
        // An open rename ends before the layout moves the cells under it.
        if (m_nameEdit.m_hWnd && m_nameEdit.IsWindowVisible())
            EndRename();
        if (lHint == 8192) {
            // Hint 8192 keeps the bindings and rereads the annotations, replacing the editors'
            // text. This is done by hand because Bind would return early for an item already
            // bound.
            for (int i = 0; i < CAnnotationEditPool::kCount; ++i)
                if (CZItem* item = m_editors.Bound(i))
                    m_editors.Editor(i).SetWindowText(item->GetAnnotation());
        } else {
            ReleaseWithCommit();
        }
        // A hidden view is not laid out here, so after the other hints its editors stay unbound
        // until its next layout.
        if (IsWindowVisible()) {
            CRect client;
            GetClientRect(&client);
            SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
        }
        break;
    case 256:
        ReleaseWithCommit();
        break;
    case HW_HINT_DISPLAY_SETTINGS:
        // The new cell size must be known before SetRowHeight derives the gap from it.
        ComputeCell();
        SetRowHeight(std::max(m_nRowHeight, MinRowHeight()));
        m_nLeftWidth = std::max(m_nLeftWidth, MinLeftWidth());
        break;
    default:
        break;
    }
}

int CZSplitView::DeleteSelected(int bNotifyHost) {
    // The folder tells the list view and this view (which detaches its
    // editors) before each item goes.
    return CZItemView::DeleteSelected(bNotifyHost);
}
