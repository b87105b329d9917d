/*
 * Paints a scrolling window of rows and turns keys and clicks into a current item and a range. The
 * key and mouse handlers set extendSel_ and then call SetCurrent, which updates the range, scrolls
 * and reports through OnSelChange. Scrolling goes by way of the bar: SetTop moves it, and its
 * change handler ScrollBarChange copies the position into topIndex_, which no other method writes.
 * Row height and page size come from Layout, which Paint runs when the size has changed.
 */
#include "converter/engine/ui/CtlListBox.h"

#include <algorithm>
#include <cstdlib>

#include "converter/engine/base/Basic.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"

namespace framemill {

VCL_DEFINE_CLASS(QListBox2, TCustomControl, {WM_GETDLGCODE, &QListBox2::WMGetDlgCode},
                 {WM_SETFOCUS, &QListBox2::WMFocusChanged}, {WM_KILLFOCUS, &QListBox2::WMFocusChanged})

QListBox2::QListBox2(TComponent* owner)
    : TCustomControl(owner), lastWidth_(kUnsetMark), lastHeight_(kUnsetMark) {
    TControlStyle style = ControlStyle();
    style << csOpaque << csCaptureMouse << csClickEvents << csDoubleClicks;
    SetControlStyle(style);
    SetParentColor(false);
    SetColor(clWindow);
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Pen()->SetColor(clBlack);
    SetBounds(0, 0, 64, 64);
    SetTabStop(true);
    // The bar goes with the list; it is put on the list's parent at the
    // first layout.
    scrollBar_ = new TScrollBar(this);
    scrollBar_->SetKind(sbVertical);
    scrollBar_->SetVisible(false);
    scrollBar_->SetParams(0, 0, 0);
    scrollBar_->SetTabStop(false);
    scrollBar_->OnChange = [this](TObject* sender) { ScrollBarChange(sender); };
    // Set last, since Paint returns at once until the bar and the colours are in place.
    ready_ = true;
}

// The list owns the bar, so it is told here when the bar is destroyed. Clearing the pointer is
// what makes the null checks in the scrolling methods work.
void QListBox2::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == scrollBar_)
        scrollBar_ = nullptr;
}

void QListBox2::SetEmptyText(const std::string& text) {
    emptyText_ = text;
    if (count_ == 0)
        Invalidate();
}

void QListBox2::SetTop(LONG index) {
    if (index >= 0 && index <= count_ - 1 && scrollBar_)
        scrollBar_->SetPosition(index);
}

void QListBox2::UpdateScrollRange() {
    if (!scrollBar_)
        return;
    // The last position shows a full last page: 10 items with 3 rows a page give a maximum of 7,
    // which shows items 7 to 9.
    if (pageRows_ < count_) {
        scrollBar_->SetParams(topIndex_, 0, std::max(count_ - pageRows_, 0));
        scrollBar_->SetSmallChange(1);
        scrollBar_->SetLargeChange(pageRows_);
        scrollBar_->SetEnabled(true);
        scrollBar_->SetVisible(true);
    } else {
        // Everything fits: nothing stays scrolled out of sight above.
        scrollBar_->SetParams(0, 0, 0);
        scrollBar_->SetVisible(false);
    }
}

void QListBox2::Layout() {
    Canvas()->SetFont(Font());
    // At least 1, because Layout and ItemAt divide by it.
    itemHeight_ = std::max(Canvas()->TextHeight("Wg") + 2, 1);
    // One row fewer than fits, but at least 1: height 64 with rows of 15 gives 64 / 15 - 1 = 3.
    // Paint fills the rest with partly clipped rows.
    pageRows_ = std::max(Height() / itemHeight_ - 1, 1);
    ScrollIntoView(current_);
    if (scrollBar_) {
        if (!barPlaced_ && Parent()) {
            scrollBar_->SetParent(Parent());
            barPlaced_ = true;
        }
        // The bar is a sibling of the list, so its bounds are in the parent's coordinates and
        // start from the list's own Left and Top.
        scrollBar_->SetBounds(Left() + Width() - scrollBar_->Width() - 2, Top() + 2, scrollBar_->Width(),
                              Height() - 3);
        scrollBar_->BringToFront();
    }
    UpdateScrollRange();
    lastWidth_ = Width();
    lastHeight_ = Height();
}

// Scrolls no further than needed: an item above the window becomes the top row, one below it the
// last full row. With 3 rows from item 0, item 5 moves the top to 5 - 3 + 1 = 3.
void QListBox2::ScrollIntoView(LONG index) {
    if (index < 0 || index >= count_)
        return;
    if (index < topIndex_)
        SetTop(index);
    else if (index > topIndex_ + pageRows_ - 1)
        SetTop(index - pageRows_ + 1);
}

void QListBox2::Recount() {
    // Both ends count, so 3 to 5 is 3 items. The absolute value is needed because SetSelStart and
    // SetSelEnd may leave the ends in reverse order.
    selCount_ = (selStart_ == -1 || selEnd_ == -1) ? 0 : std::abs(selEnd_ - selStart_) + 1;
}

void QListBox2::SelChanged() {
    if (OnSelChange)
        OnSelChange(this);
}

// An index out of range is pulled to the nearest item, or to -1 in an empty list. extendSel_
// serves one call only: either branch resets it, so a caller must set it again before each
// extension.
void QListBox2::SetCurrent(LONG index) {
    index = std::clamp<LONG>(index, -1, std::max<LONG>(count_ - 1, -1));
    if (extendSel_) {
        extendSel_ = false;
        if (selStart_ == -1)
            selStart_ = current_;
        // The range is stored in rising order: with a start of 5, moving to 3 stores 3 to 5. With
        // no earlier current item the start stays -1 and Recount gives 0.
        selEnd_ = index;
        if (index < selStart_) {
            selEnd_ = selStart_;
            selStart_ = index;
        }
        Recount();
    } else {
        ClearSelection();
    }
    current_ = index;
    ScrollIntoView(index);
    Invalidate();
    SelChanged();
}

void QListBox2::Clear() {
    if (count_ <= 0)
        return;
    count_ = 0;
    current_ = -1;
    ClearSelection();
    UpdateScrollRange();
    Invalidate();
    SelChanged();
}

void QListBox2::DeleteItems(LONG at, LONG count) {
    if (count_ <= 0 || count <= 0)
        return;
    count_ = std::max<LONG>(count_ - count, 0);
    ClearSelection();
    UpdateScrollRange();
    // When the current item itself is deleted and another moves into its place, the index stays as
    // it is. Otherwise the current item becomes the one at the deletion point, or the last one,
    // which is -1 once the list is empty.
    if (at != current_ || current_ >= count_) {
        current_ = at < count_ ? at : count_ - 1;
        ScrollIntoView(current_);
    }
    Invalidate();
    SelChanged();
}

void QListBox2::InsertItems(LONG at, LONG count) {
    if (count <= 0)
        return;
    count_ += count;
    // The stored ends are indexes, and an insertion can put other items under them, so the range
    // is dropped.
    ClearSelection();
    UpdateScrollRange();
    if (at <= topIndex_ + pageRows_)
        Invalidate();
    current_ = at;
    SelChanged();
}

// The result counts from the top row, so callers add topIndex_. The frame's 2 pixels are outside
// the rows: with rows of 15, y = 20 gives 18 / 15 = row 1.
LONG QListBox2::ItemAt(int x, int y, bool existingOnly) {
    if (!(1 < x && x < Width() - 2 && 1 < y && y < Height() - 2))
        return -1;
    LONG row = (y - 2) / itemHeight_;
    if (existingOnly && topIndex_ + row >= count_)
        return -1;
    return row;
}

void QListBox2::ClearSelection() {
    selStart_ = selEnd_ = -1;
    selCount_ = 0;
    extendSel_ = false;
}

void QListBox2::SetSelStart(LONG index) {
    selStart_ = count_ > 0 ? std::clamp<LONG>(index, 0, count_ - 1) : -1;
    Recount();
    Invalidate();
}

void QListBox2::SetSelEnd(LONG index) {
    selEnd_ = count_ > 0 ? std::clamp<LONG>(index, 0, count_ - 1) : -1;
    Recount();
    Invalidate();
}

void QListBox2::SetSelCount(LONG count) {
    // Counted from the present start: start 4 and count 3 end at 6. SetSelEnd cuts the range off
    // at the last item.
    SetSelEnd(selStart_ + count - 1);
}

bool QListBox2::IsSelected(LONG index) const {
    // The current item shows as selected even when there is no range, although SelCount is then 0.
    if (index == current_ && index >= 0)
        return true;
    if (selCount_ == 0)
        return false;
    return index >= std::min(selStart_, selEnd_) && index <= std::max(selStart_, selEnd_);
}

void QListBox2::ScrollBarChange(TObject*) {
    if (!scrollBar_)
        return;
    LONG top = scrollBar_->Position();
    if (top != topIndex_) {
        topIndex_ = top;
        Invalidate();
    }
}

void QListBox2::Paint() {
    if (!ready_)
        return;
    // A resize is noticed only here, by comparing with the size that Layout stored last.
    if (Width() != lastWidth_ || Height() != lastHeight_)
        Layout();
    TCanvas* canvas = Canvas();
    const RECT client = ClientRect();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    const RECT area{client.left + 2, client.top + 2, client.right - 4, client.bottom - 4};
    const bool focused = Focused();
    // Goes past pageRows_ to cover the strip that the page size leaves out. Those extra rows are
    // clipped to the area, and one with no height left is skipped.
    for (LONG r = 0; r <= pageRows_ + 1; ++r) {
        const LONG item = topIndex_ + r;
        QLB2_ItemData data;
        data.Index = item;
        // State only informs the owner. Nothing here draws a highlight, so a selection is visible
        // only through the colours that OnGetItem sets.
        data.State = IsSelected(item) ? (focused ? kLB2SelectedFocused : kLB2Selected) : kLB2Normal;
        data.BackColor = Color();
        data.TextColor = Font()->Color();
        // Rows past the last item are not asked for; they keep the list's colours and an empty
        // text and so blank out the background.
        if (item < count_ && OnGetItem)
            OnGetItem(data, this);
        RECT row{area.left, area.top + static_cast<int>(r) * itemHeight_, area.right,
                 area.top + static_cast<int>(r + 1) * itemHeight_};
        if (r >= pageRows_)
            row.bottom = std::min(row.bottom, area.bottom);
        if (row.top >= row.bottom || row.left >= row.right)
            continue;
        canvas->Brush()->SetColor(data.BackColor);
        canvas->Font()->SetColor(data.TextColor);
        canvas->TextRect(row, row.left + 4, row.top + 1, data.Text);
    }
    if (count_ == 0 && !emptyText_.empty()) {
        canvas->Brush()->SetColor(Color());
        canvas->Font()->SetColor(Font()->Color());
        canvas->TextOut(4, 8, emptyText_);
    }
    // A sunken double edge.
    RECT frame = client;
    Frame3D(canvas, frame, clBtnShadow, clBtnHighlight, 1);
    Frame3D(canvas, frame, clBlack, clBtnFace, 1);
}

void QListBox2::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        LONG row = ItemAt(x, y, true);
        if (row >= 0) {
            // Must come before SetCurrent, which reads the flag to choose between extending the
            // range and dropping it.
            extendSel_ = shift.Contains(ssShift);
            SetCurrent(topIndex_ + row);
        }
    } else if (button == mbRight) {
        if (OnItemRightClick)
            OnItemRightClick(this);
    }
}

void QListBox2::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    const bool extend = shift.Contains(ssShift);
    switch (key) {
    case VK_PRIOR:
        extendSel_ = extend;
        SetCurrent(std::max<LONG>(current_ - pageRows_, 0));
        break;
    case VK_NEXT:
        extendSel_ = extend;
        SetCurrent(std::min<LONG>(current_ + pageRows_, count_ - 1));
        break;
    case VK_END:
        extendSel_ = extend;
        SetCurrent(count_ - 1);
        break;
    case VK_HOME:
        extendSel_ = extend;
        SetCurrent(0);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        extendSel_ = extend;
        SetCurrent(current_ + 1);
        break;
    case VK_LEFT:
    case VK_UP:
        // At item 0 a step up would ask for -1, which SetCurrent accepts as no current item; the
        // check keeps the first item current.
        if (current_ > 0) {
            extendSel_ = extend;
            SetCurrent(current_ - 1);
        }
        break;
    default:
        break;
    }
}

void QListBox2::DblClick() {
    if (OnItemDblClick)
        OnItemDblClick(this);
    TCustomControl::DblClick();
}

void QListBox2::DoEnter() {
    if (OnListEnter)
        OnListEnter(this);
    TCustomControl::DoEnter();
}

void QListBox2::WMGetDlgCode(TMessage& m) {
    // Without this a dialog would take the arrow keys to move the focus between its controls, and
    // KeyDown would not see them.
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void QListBox2::WMFocusChanged(TMessage& m) {
    Inherited(QListBox2::StaticClass(), m);
    // The row states depend on the focus, so the rows have to be painted again when it comes or
    // goes.
    Invalidate();
}

} // namespace framemill
