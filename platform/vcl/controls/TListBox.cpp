#include "platform/vcl/controls/TListBox.h"

#include <algorithm>

#include "platform/user/Window.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/ListBox.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TListBox, TWinControl, {CN_COMMAND, &TListBox::CNCommand})
VCL_DEFINE_CLASS(TComboBox, TWinControl, {CN_COMMAND, &TComboBox::CNCommand})

// --- TListBox ---

TListBox::TListBox(TComponent* owner) : TWinControl(owner), items_(this) {
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csOpaque});
    TControl::SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

void TListBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_LISTBOXA);
    p.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::InitializeWindow() {
    HWND h = Handle();
    for (int i = 0; i < items_.Count(); ++i)
        SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_.Get(i).c_str()));
    SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

void TListBox::SaveWindowState() {
    itemIndex_ = ItemIndex();
}

int TListBox::ItemIndex() {
    if (!HandleAllocated())
        return itemIndex_;
    return static_cast<int>(SendMessageA(Handle(), LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int index) {
    itemIndex_ = index < 0 || index >= items_.Count() ? -1 : index;
    if (HandleAllocated())
        SendMessageA(Handle(), LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

int TListBox::TopIndex() {
    return HandleAllocated() ? static_cast<int>(SendMessageA(Handle(), LB_GETTOPINDEX, 0, 0)) : 0;
}

void TListBox::SetTopIndex(int index) {
    if (HandleAllocated())
        SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

int TListBox::ItemAtPos(POINT p, bool existing) {
    if (!HandleAllocated())
        return -1;
    LRESULT r = SendMessageA(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    int index = LOWORD(r);
    if (HIWORD(r) && existing)
        return -1;
    return index;
}

void TListBox::CNCommand(TMessage& m) {
    switch (HIWORD(m.WParam)) {
    case LBN_SELCHANGE:
        itemIndex_ = ItemIndex();
        Click();
        break;
    case LBN_DBLCLK:
        DblClick();
        break;
    default:
        break;
    }
}

void TListBox::ItemInserted(int index, const std::string& text) {
    if (HandleAllocated())
        SendMessageA(Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.c_str()));
    else if (itemIndex_ >= index)
        ++itemIndex_;
}

void TListBox::ItemDeleted(int index) {
    if (HandleAllocated())
        SendMessageA(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    else if (itemIndex_ == index)
        itemIndex_ = -1;
    else if (itemIndex_ > index)
        --itemIndex_;
}

void TListBox::ItemsCleared() {
    itemIndex_ = -1;
    if (HandleAllocated())
        SendMessageA(Handle(), LB_RESETCONTENT, 0, 0);
}

void TListBox::Publish(kn::vcl::TPublished<TListBox>& p) {
    p.Strings("Items", &TListBox::Items)
        .Integer("ItemIndex", &TListBox::SetItemIndex)
        .Boolean("Sorted", &TListBox::SetSorted);
}

// --- TComboBox ---

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), items_(this) {
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight});
    TControl::SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

void TComboBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_COMBOBOXA);
    static const DWORD styles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST};
    p.Style |= styles[style_] | CBS_AUTOHSCROLL | WS_VSCROLL;
    // The window is made as high as the open list; it keeps the field's
    // height itself.
    if (style_ != csSimple)
        p.Height = Height() + std::max(dropDownCount_, 1) * 16 + 2;
}

void TComboBox::InitializeWindow() {
    HWND h = Handle();
    for (int i = 0; i < items_.Count(); ++i)
        SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_.Get(i).c_str()));
    SendMessageA(h, CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
    if (style_ != csDropDownList && itemIndex_ < 0)
        SetWindowTextA(h, text_.c_str());
}

void TComboBox::SaveWindowState() {
    itemIndex_ = ItemIndex();
}

int TComboBox::ItemIndex() {
    if (!HandleAllocated())
        return itemIndex_;
    return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int index) {
    itemIndex_ = index < 0 || index >= items_.Count() ? -1 : index;
    if (itemIndex_ >= 0)
        text_ = items_.Get(itemIndex_);
    if (HandleAllocated())
        SendMessageA(Handle(), CB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
}

std::string TComboBox::Text() {
    if (style_ == csDropDownList) {
        int i = ItemIndex();
        return i >= 0 && i < items_.Count() ? items_.Get(i) : std::string();
    }
    return TWinControl::Text();
}

void TComboBox::SetText(const std::string& text) {
    if (style_ == csDropDownList) {
        SetItemIndex(items_.IndexOf(text));
        return;
    }
    TWinControl::SetText(text);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    if (style == style_)
        return;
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
    if (style_ != csDropDownList)
        TWinControl::SetText("");
}

void TComboBox::Change() {
    if (OnChange && !Loading())
        OnChange(this);
}

void TComboBox::CNCommand(TMessage& m) {
    switch (HIWORD(m.WParam)) {
    case CBN_SELCHANGE:
        itemIndex_ = ItemIndex();
        if (itemIndex_ >= 0)
            text_ = items_.Get(itemIndex_);
        Click();
        Change();
        break;
    case CBN_EDITCHANGE:
        Change();
        break;
    case CBN_DROPDOWN:
        if (OnDropDown)
            OnDropDown(this);
        break;
    default:
        break;
    }
}

void TComboBox::ItemInserted(int index, const std::string& text) {
    if (HandleAllocated())
        SendMessageA(Handle(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.c_str()));
    else if (itemIndex_ >= index)
        ++itemIndex_;
}

void TComboBox::ItemDeleted(int index) {
    if (HandleAllocated())
        SendMessageA(Handle(), CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    else if (itemIndex_ == index)
        itemIndex_ = -1;
    else if (itemIndex_ > index)
        --itemIndex_;
}

void TComboBox::ItemsCleared() {
    itemIndex_ = -1;
    if (HandleAllocated())
        SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
}

void TComboBox::Publish(kn::vcl::TPublished<TComboBox>& p) {
    using kn::vcl::TNames;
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
