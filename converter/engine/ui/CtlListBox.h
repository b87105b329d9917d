#pragma once
// A virtual owner-drawn list: it holds no items of its own, only their
// number, and asks its owner for the text and colours of each visible row.
// It keeps a current item and an anchored selection range and handles the
// keyboard and the mouse; a vertical scroll bar, a sibling on the list's
// parent laid over its right edge, shows when the items do not fit.

#include <functional>
#include <string>

#include "platform/base/Types.h"
#include "platform/vcl/Vcl.h"

namespace framemill {

class QListBox2;

// Row states.
constexpr BYTE kLB2Normal = 0;
constexpr BYTE kLB2Selected = 1;        // current or selected
constexpr BYTE kLB2SelectedFocused = 2; // the same while the list has the focus

// One row, as the owner's OnGetItem fills it.
struct QLB2_ItemData {
    LONG Index = 0;
    BYTE State = kLB2Normal;
    std::string Text;     // empty on entry
    TColor BackColor = 0; // the list's colour on entry
    TColor TextColor = 0; // the list's font colour on entry
};

using QLB2GetItemEvent = std::function<void(QLB2_ItemData& item, QListBox2* list)>;
using QLB2Event = std::function<void(QListBox2* list)>;

class QListBox2 : public TCustomControl {
    VCL_CLASS(QListBox2, TCustomControl)

    explicit QListBox2(TComponent* owner);

    int ItemHeight() const { return itemHeight_; }
    LONG TopIndex() const { return topIndex_; }
    LONG PageRows() const { return pageRows_; }
    LONG Count() const { return count_; }
    LONG Current() const { return current_; }
    LONG SelStart() const { return selStart_; }
    LONG SelEnd() const { return selEnd_; }
    LONG SelCount() const { return selCount_; }
    bool ExtendSel() const { return extendSel_; }
    void SetExtendSel(bool extend) { extendSel_ = extend; }
    const std::string& EmptyText() const { return emptyText_; }
    TScrollBar* ScrollBar() const { return scrollBar_; }

    void SetEmptyText(const std::string& text);
    void SetTop(LONG index);
    void UpdateScrollRange();
    void Layout();
    void ScrollIntoView(LONG index);
    void SetCurrent(LONG index);
    void Clear();
    void DeleteItems(LONG at, LONG count);
    void InsertItems(LONG at, LONG count);
    // The row (from TopIndex) at a client point, or -1.
    LONG ItemAt(int x, int y, bool existingOnly);
    void ClearSelection();
    void SetSelStart(LONG index);
    void SetSelEnd(LONG index);
    void SetSelCount(LONG count);
    // True when the item is current or inside the selected range.
    bool IsSelected(LONG index) const;

    QLB2GetItemEvent OnGetItem;
    QLB2Event OnSelChange;
    QLB2Event OnItemDblClick;
    QLB2Event OnItemRightClick;
    QLB2Event OnListEnter;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void DblClick() override;
    void DoEnter() override;
    void Notification(TComponent* component, TOperation operation) override;
    void WMGetDlgCode(TMessage& m);
    void WMFocusChanged(TMessage& m);

private:
    void ScrollBarChange(TObject* sender);
    void Recount();
    void SelChanged();

    bool ready_ = false;
    TScrollBar* scrollBar_ = nullptr;
    bool barPlaced_ = false;
    int itemHeight_ = 1;
    int lastWidth_;
    int lastHeight_;
    LONG topIndex_ = 0;
    LONG pageRows_ = 1;
    LONG count_ = 0;
    LONG current_ = -1;
    LONG selStart_ = -1;
    LONG selEnd_ = -1;
    LONG selCount_ = 0;
    bool extendSel_ = false;
    std::string emptyText_;
};

} // namespace framemill
