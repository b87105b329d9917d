/*
 * Declares two list controls, each joining a TItemWindow to a TItemStrings list. Item text,
 * sorting and Items access are forwarded to that list, so neither control keeps a sorted flag of
 * its own. The item index is a call rather than a field here. CreateParams, InitializeWindow and
 * SaveWindowState override TWinControl's hooks, and CNCommand takes a message.
 */
#pragma once
// List boxes and combo boxes over the platform's. Setting ItemIndex by code
// fires nothing; a user's choice fires OnClick (and a combo box's OnChange).

#include "platform/vcl/controls/TItemStrings.h"
#include "platform/vcl/controls/TWinControl.h"

class KN_EXPORT TListBox : public TWinControl {
    VCL_CLASS(TListBox, TWinControl)

    explicit TListBox(TComponent* owner);

    // The pointer leads to a member of the control, so it lives exactly as long as the control and
    // must not be deleted by the caller.
    TStrings* Items() { return &items_; }
    // Fills the existing list rather than swapping it, so pointers already taken from Items() stay
    // valid.
    void SetItems(TStrings* items) { items_.Assign(items); }
    int ItemIndex();
    void SetItemIndex(int index);
    bool Sorted() const { return items_.Sorted(); }
    void SetSorted(bool sorted) { items_.SetSorted(sorted); }
    int TopIndex();
    void SetTopIndex(int index);
    void Clear() { items_.Clear(); }
    // The item at a client point, or -1.
    int ItemAtPos(POINT p, bool existing);

    static void Publish(kn::vcl::TPublished<TListBox>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    void SaveWindowState() override;
    void CNCommand(TMessage& m);

private:
    // Declared before items_, so it is built first and destroyed last.
    kn::vcl::TItemWindow window_;
    kn::vcl::TItemStrings items_;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class KN_EXPORT TComboBox : public TWinControl {
    VCL_CLASS(TComboBox, TWinControl)

    explicit TComboBox(TComponent* owner);

    TStrings* Items() { return &items_; }
    void SetItems(TStrings* items) { items_.Assign(items); }
    int ItemIndex();
    void SetItemIndex(int index);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int DropDownCount() const { return dropDownCount_; }
    // Only stores the number; nothing is sent to the window here.
    void SetDropDownCount(int count) { dropDownCount_ = count; }
    bool Sorted() const { return items_.Sorted(); }
    void SetSorted(bool sorted) { items_.SetSorted(sorted); }
    bool DroppedDown();
    void SetDroppedDown(bool dropped);
    void Clear();
    std::string Text() override;
    void SetText(const std::string& text) override;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;

    static void Publish(kn::vcl::TPublished<TComboBox>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    void SaveWindowState() override;
    virtual void Change();
    void CNCommand(TMessage& m);

private:
    void AdjustDropDown();

    kn::vcl::TItemWindow window_;
    kn::vcl::TItemStrings items_;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
};
