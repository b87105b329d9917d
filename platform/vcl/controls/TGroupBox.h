#pragma once
// Group boxes over the platform's group box, and radio groups: a group box
// with one radio button per item, spread over its height in Columns
// columns. ItemIndex -1 is no item; setting it by code fires OnClick like a
// click on the item's button does.

#include <memory>
#include <vector>

#include "platform/vcl/controls/TCheckBox.h"

class KN_EXPORT TGroupBox : public TWinControl {
    VCL_CLASS(TGroupBox, TWinControl)

    explicit TGroupBox(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
    void AdjustClientRect(RECT& rect) override;
};

class KN_EXPORT TRadioGroup : public TGroupBox {
    VCL_CLASS(TRadioGroup, TGroupBox)

    explicit TRadioGroup(TComponent* owner);
    ~TRadioGroup() override;

    TStrings* Items() { return &items_; }
    void SetItems(TStrings* items) { items_.Assign(items); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    // The radio button of an item.
    TRadioButton* Buttons(int index) const;

    static void Publish(kn::vcl::TPublished<TRadioGroup>& p);

protected:
    void Loaded() override;
    void BoundsChanged() override;
    void FontChanged() override;
    void CMEnabledChanged(TMessage& m);
    void UpdateButtons();
    void ArrangeButtons();

private:
    void ButtonClick(TRadioButton* button);

    TStringList items_;
    std::vector<TRadioButton*> buttons_;
    int itemIndex_ = -1;
    int columns_ = 1;
    bool updating_ = false;
};
