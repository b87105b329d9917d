#pragma once
// Check boxes and radio buttons over the platform's buttons. The class
// keeps the state: setting Checked by code fires OnClick when it changes
// (a radio button only when it becomes checked, clearing its siblings);
// a click of the user toggles it the same way.

#include "platform/vcl/controls/TWinControl.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TLeftRight { taLeft, taRight };

class KN_EXPORT TCheckBox : public TWinControl {
    VCL_CLASS(TCheckBox, TWinControl)

    explicit TCheckBox(TComponent* owner);

    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState state);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool allow) { allowGrayed_ = allow; }
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a);

    static void Publish(kn::vcl::TPublished<TCheckBox>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    virtual void Toggle();
    void CNCommand(TMessage& m);

private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TLeftRight alignment_ = taRight;
};

class KN_EXPORT TRadioButton : public TWinControl {
    VCL_CLASS(TRadioButton, TWinControl)

    explicit TRadioButton(TComponent* owner);

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a);

    static void Publish(kn::vcl::TPublished<TRadioButton>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    void CNCommand(TMessage& m);

private:
    bool checked_ = false;
    TLeftRight alignment_ = taRight;
};
