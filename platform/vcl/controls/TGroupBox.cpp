/*
 * Draws a group box with the platform's button class and builds a radio group on top of it. The
 * radio group keeps one button per item: a change to the items runs UpdateButtons, which matches
 * the number of buttons, their captions and their checks to the list, then ArrangeButtons, which
 * places them. A checked button comes back through ButtonClick, which stores the index and calls
 * Click. While updating_ is set, ButtonClick ignores such clicks. Changes made during loading wait
 * until Loaded.
 */
#include "platform/vcl/controls/TGroupBox.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TGroupBox, TWinControl)
VCL_DEFINE_CLASS(TRadioGroup, TGroupBox, {CM_ENABLEDCHANGED, &TRadioGroup::CMEnabledChanged})

namespace {
// Measures on the screen's device context, so it works before the control has a window. The old
// font goes back in before the context is released.
int FontHeight(TFont* font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->Handle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}
} // namespace

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    TControl::SetBounds(0, 0, 185, 105);
    SetParentColor(true);
}

void TGroupBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_BUTTONA);
    // WS_CLIPCHILDREN keeps the box's own painting off the controls inside it.
    p.Style |= BS_GROUPBOX | WS_CLIPCHILDREN;
}

void TGroupBox::AdjustClientRect(RECT& r) {
    // Leaves room for the caption line and a one-pixel frame. With a font height of 13, a 185 by
    // 105 area becomes left 1, top 14, right 184, bottom 104.
    r.top += FontHeight(Font());
    InflateRect(&r, -1, -1);
}

// --- TRadioGroup ---

TRadioGroup::TRadioGroup(TComponent* owner) : TGroupBox(owner) {
    items_.OnChange = [this](TObject*) {
        if (!Loading())
            UpdateButtons();
    };
}

TRadioGroup::~TRadioGroup() = default;

TRadioButton* TRadioGroup::Buttons(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return buttons_[static_cast<size_t>(index)];
}

void TRadioGroup::UpdateButtons() {
    // Setting checks below can fire the buttons' clicks; the flag keeps them from changing
    // itemIndex_ or calling Click.
    updating_ = true;
    while (buttons_.size() > static_cast<size_t>(items_.Count())) {
        TRadioButton* b = buttons_.back();
        // The button leaves the list before it is freed, so buttons_ holds no dead pointer
        // meanwhile.
        buttons_.pop_back();
        b->Free();
    }
    while (buttons_.size() < static_cast<size_t>(items_.Count())) {
        auto* b = new TRadioButton(this);
        b->OnClick = [this, b](TObject*) { ButtonClick(b); };
        b->SetParent(this);
        buttons_.push_back(b);
    }
    // An index past the last button becomes none, which also settles an unchecked index stored
    // during loading.
    if (itemIndex_ >= static_cast<int>(buttons_.size()))
        itemIndex_ = -1;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->SetCaption(items_.Get(static_cast<int>(i)));
        buttons_[i]->SetEnabled(Enabled());
        buttons_[i]->SetChecked(static_cast<int>(i) == itemIndex_);
    }
    updating_ = false;
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty())
        return;
    int count = static_cast<int>(buttons_.size());
    // Rounds up so that every item finds a place: 7 items in 3 columns give (7 + 2) / 3 = 3 per
    // column, filled as 3, 3 and 1.
    int perColumn = (count + columns_ - 1) / columns_;
    int buttonWidth = (Width() - 10) / columns_;
    int space = Height() - FontHeight(Font()) - 5;
    int buttonHeight = space / perColumn;
    // Half of the pixels left over by the division go above the first row. With a height of 105
    // and a font height of 13, space is 87; 4 rows get 21 each, 3 remain, and the margin is 13 + 1
    // + 1 = 15.
    int topMargin = FontHeight(Font()) + 1 + (space % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        // Items run down a column before the next one starts: with 3 per column, item 4 lands in
        // column 1, row 1.
        int col = i / perColumn, row = i % perColumn;
        buttons_[static_cast<size_t>(i)]->SetBounds(col * buttonWidth + 8, row * buttonHeight + topMargin,
                                                    buttonWidth, buttonHeight);
    }
}

void TRadioGroup::ButtonClick(TRadioButton* button) {
    // A button that has just been unchecked isn't the new choice, so its click is dropped.
    if (updating_ || !button->Checked())
        return;
    auto it = std::find(buttons_.begin(), buttons_.end(), button);
    if (it == buttons_.end())
        return;
    itemIndex_ = static_cast<int>(it - buttons_.begin());
    Click();
}

void TRadioGroup::SetItemIndex(int index) {
    // Items may not have been read yet, so the index is kept as given and checked by UpdateButtons
    // once loading ends.
    if (Loading()) {
        itemIndex_ = index;
        return;
    }
    // With 3 items, 7 becomes 2 and -5 becomes -1; with no items the result is -1.
    index = std::clamp(index, -1, items_.Count() - 1);
    if (index == itemIndex_)
        return;
    // Choosing none unchecks the old button with clicks held back, and doesn't call Click.
    if (index < 0) {
        if (itemIndex_ >= 0 && itemIndex_ < static_cast<int>(buttons_.size())) {
            updating_ = true;
            buttons_[static_cast<size_t>(itemIndex_)]->SetChecked(false);
            updating_ = false;
        }
        itemIndex_ = -1;
        return;
    }
    // Checking the button fires its click, which makes it the item and
    // tells the group's OnClick.
    buttons_[static_cast<size_t>(index)]->SetChecked(true);
}

void TRadioGroup::SetColumns(int columns) {
    // At least one column is needed, since ArrangeButtons divides by this number.
    columns_ = std::clamp(columns, 1, 16);
    ArrangeButtons();
}

void TRadioGroup::Loaded() {
    TGroupBox::Loaded();
    UpdateButtons();
}

void TRadioGroup::BoundsChanged() {
    TGroupBox::BoundsChanged();
    ArrangeButtons();
}

void TRadioGroup::FontChanged() {
    TGroupBox::FontChanged();
    ArrangeButtons();
}

void TRadioGroup::CMEnabledChanged(TMessage& m) {
    TWinControl::CMEnabledChanged(m);
    // The buttons are controls of their own, so the group's state is passed on to each.
    for (TRadioButton* b : buttons_)
        b->SetEnabled(Enabled());
}

void TRadioGroup::Publish(kn::vcl::TPublished<TRadioGroup>& p) {
    p.Strings("Items", &TRadioGroup::Items)
        .Integer("ItemIndex", &TRadioGroup::SetItemIndex)
        .Integer("Columns", &TRadioGroup::SetColumns);
}
