/*
 * Wraps the platform's list box and combo box over a shared item list. In both controls items_
 * holds the strings and window_ passes changes to the platform window with the messages from its
 * table. InitializeWindow fills a new window and SaveWindowState keeps the choice before the
 * window goes. User actions come back as notice codes in CNCommand, which turns them into Click,
 * DblClick, OnChange or OnDropDown.
 */
#include "platform/vcl/controls/TListBox.h"

#include <algorithm>

#include "platform/user/Window.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/ListBox.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TListBox, TWinControl, {CN_COMMAND, &TListBox::CNCommand})
VCL_DEFINE_CLASS(TComboBox, TWinControl, {CN_COMMAND, &TComboBox::CNCommand})

namespace {
// The order has to follow the fields of TItemMessages: add, insert, remove, reset, select,
// selected. The combo table below follows it too.
const kn::vcl::TItemMessages kListMessages{LB_ADDSTRING,    LB_INSERTSTRING, LB_DELETESTRING,
                                           LB_RESETCONTENT, LB_SETCURSEL,    LB_GETCURSEL};
const kn::vcl::TItemMessages kComboMessages{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING,
                                            CB_RESETCONTENT, CB_SETCURSEL,    CB_GETCURSEL};
} // namespace

// --- TListBox ---

TListBox::TListBox(TComponent* owner) : TWinControl(owner), window_(this, kListMessages), items_(&window_) {
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csOpaque});
    TControl::SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

void TListBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_LISTBOXA);
    // LBS_NOTIFY is needed for the notices CNCommand handles. LBS_NOINTEGRALHEIGHT keeps the
    // height as set instead of cutting it to whole rows. No sort style is added, as items_ does
    // the sorting and the window's indexes must match it.
    p.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::InitializeWindow() {
    window_.Fill(items_);
}

void TListBox::SaveWindowState() {
    window_.Remember();
}

int TListBox::ItemIndex() {
    return window_.Selected();
}

void TListBox::SetItemIndex(int index) {
    window_.Select(index, items_.Count());
}

int TListBox::TopIndex() {
    return HandleAllocated() ? static_cast<int>(SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0)) : 0;
}

void TListBox::SetTopIndex(int index) {
    // The top row isn't stored, so without a window the call has no effect.
    if (HandleAllocated())
        SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

int TListBox::ItemAtPos(POINT p, bool existing) {
    if (!HandleAllocated())
        return -1;
    // The low word of the answer is the item nearest the point; the high word is set when the
    // point is outside the client area. With `existing` false the nearest item is returned even
    // then.
    LRESULT r = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    int index = LOWORD(r);
    if (HIWORD(r) && existing)
        return -1;
    return index;
}

void TListBox::CNCommand(TMessage& m) {
    // The high word of WParam holds the notice code.
    switch (HIWORD(m.WParam)) {
    case LBN_SELCHANGE:
        Click();
        break;
    case LBN_DBLCLK:
        DblClick();
        break;
    default:
        break;
    }
}

void TListBox::Publish(kn::vcl::TPublished<TListBox>& p) {
    p.Strings("Items", &TListBox::Items)
        .Integer("ItemIndex", &TListBox::SetItemIndex)
        .Boolean("Sorted", &TListBox::SetSorted);
}

// --- TComboBox ---

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner), window_(this, kComboMessages), items_(&window_) {
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight});
    TControl::SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

// The drop-down height allows 16 pixels per row: a field 21 high with a count of 8 gives 21 + 8 *
// 16 + 2 = 151. AdjustDropDown later uses the real row height.
void TComboBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_COMBOBOXA);
    // Indexed by style_, so the order has to follow the values of TComboBoxStyle.
    static const DWORD styles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST};
    p.Style |= styles[style_] | CBS_AUTOHSCROLL | WS_VSCROLL;
    // The window is made as high as the open list; it keeps the field's
    // height itself.
    if (style_ != csSimple)
        p.Height = Height() + std::max(dropDownCount_, 1) * 16 + 2;
}

void TComboBox::InitializeWindow() {
    window_.Fill(items_);
    // Selecting an item also sets the field's text, and selecting none clears it. The stored text
    // therefore goes in after Fill, and just when no item is chosen.
    if (style_ != csDropDownList && window_.Selected() < 0)
        SetWindowTextA(Handle(), text_.c_str());
}

void TComboBox::SaveWindowState() {
    window_.Remember();
}

int TComboBox::ItemIndex() {
    return window_.Selected();
}

void TComboBox::SetItemIndex(int index) {
    // Keeps the stored text in step with the choice, even without a window. An index outside the
    // list leaves the text alone and chooses none.
    if (index >= 0 && index < items_.Count())
        text_ = items_.Get(index);
    window_.Select(index, items_.Count());
}

std::string TComboBox::Text() {
    // A drop-down list has no field to type in, so its text is the chosen item's, or empty when
    // none is chosen.
    if (style_ == csDropDownList) {
        int i = ItemIndex();
        return i >= 0 && i < items_.Count() ? items_.Get(i) : std::string();
    }
    return TWinControl::Text();
}

void TComboBox::SetText(const std::string& text) {
    if (style_ == csDropDownList) {
        // For the same reason, setting the text here means choosing the item that has it.
        SetItemIndex(items_.IndexOf(text));
        return;
    }
    TWinControl::SetText(text);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    if (style == style_)
        return;
    // The style is fixed when the window is made, so a change needs a new window.
    style_ = style;
    RecreateWnd();
}

bool TComboBox::DroppedDown() {
    return HandleAllocated() && SendMessageA(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TComboBox::SetDroppedDown(bool dropped) {
    SendMessageA(Handle(), CB_SHOWDROPDOWN, dropped, 0);
}

void TComboBox::Clear() {
    items_.Clear();
    // A drop-down list takes its text from the items, which are gone by now; the other styles hold
    // text of their own.
    if (style_ != csDropDownList)
        TWinControl::SetText("");
}

void TComboBox::Change() {
    if (OnChange && !Loading())
        OnChange(this);
}

void TComboBox::AdjustDropDown() {
    // The open list is as tall as its items, DropDownCount at the most.
    int rows = std::clamp(items_.Count(), 1, std::max(dropDownCount_, 1));
    // Asks for the real row height. With 3 items of 16 pixels and a field 21 high, the window
    // becomes 21 + 48 + 2 = 71 high. An empty list still gets one row.
    int itemHeight = static_cast<int>(SendMessageA(Handle(), CB_GETITEMHEIGHT, 0, 0));
    SetWindowPos(Handle(), nullptr, 0, 0, Width(), Height() + rows * itemHeight + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TComboBox::CNCommand(TMessage& m) {
    switch (HIWORD(m.WParam)) {
    case CBN_SELCHANGE:
        // The platform sends this notice before it updates the edit field, so the text is taken
        // from the item before Click and Change run their handlers.
        if (int chosen = ItemIndex(); chosen >= 0)
            text_ = items_.Get(chosen);
        Click();
        Change();
        break;
    case CBN_EDITCHANGE:
        Change();
        break;
    case CBN_DROPDOWN:
        // The handler goes first because it may fill the list, and AdjustDropDown sizes the window
        // by the number of items.
        if (OnDropDown)
            OnDropDown(this);
        AdjustDropDown();
        break;
    default:
        break;
    }
}

void TComboBox::Publish(kn::vcl::TPublished<TComboBox>& p) {
    using kn::vcl::TNames;
    // Values go through the same setters that code uses, so loaded ones get the same checks.
    p.Strings("Items", &TComboBox::Items)
        .Integer("ItemIndex", &TComboBox::SetItemIndex)
        .Enum("Style", &TComboBox::SetStyle,
              TNames<TComboBoxStyle>{
                  {"csDropDown", csDropDown}, {"csSimple", csSimple}, {"csDropDownList", csDropDownList}})
        .Integer("DropDownCount", &TComboBox::SetDropDownCount)
        .Boolean("Sorted", &TComboBox::SetSorted)
        .Event("OnChange", &TComboBox::OnChange)
        .Event("OnDropDown", &TComboBox::OnDropDown);
}
