/*
 * Declares the edit controls, whose state is held in private fields and, once there is a window,
 * in the window too. Modified, SelStart and SelLength ask the window first and fall back on the
 * fields, which is why they aren't const. The other getters return their field, which the setters
 * keep up to date.
 */
#pragma once
// Edit fields over the platform's edit control. OnChange fires whenever
// the text changes: typed, pasted, or set by code.

#include "platform/vcl/controls/TWinControl.h"

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// Derived classes extend it through CreateParams, InitializeWindow and SaveWindowState, which
// bring the state into a window and back out of it.
class KN_EXPORT TCustomEdit : public TWinControl {
    VCL_CLASS(TCustomEdit, TWinControl)

    explicit TCustomEdit(TComponent* owner);

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase c);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide);
    bool Modified();
    void SetModified(bool modified);

    int SelStart();
    void SetSelStart(int start);
    int SelLength();
    void SetSelLength(int length);
    std::string SelText();
    void SetSelText(const std::string& text);
    void SelectAll();
    void ClearSelection();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void Clear() { SetText(""); }

    TNotifyEvent OnChange;

    static void Publish(kn::vcl::TPublished<TCustomEdit>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void InitializeWindow() override;
    void SaveWindowState() override;
    void DoEnter() override;
    // The one place that fires OnChange, so an override sees each change that is to be reported.
    virtual void Change();
    void CNCommand(TMessage& m);
    void CMTextChanged(TMessage& m);

private:
    int maxLength_ = 0;
    bool readOnly_ = false;
    // 0 means the text is shown unmasked.
    char passwordChar_ = 0;
    bool autoSelect_ = true;
    TEditCharCase charCase_ = ecNormal;
    bool hideSelection_ = true;
    // This and the two selection fields can lag behind a live window; SaveWindowState refreshes
    // them.
    bool modified_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
};

class KN_EXPORT TEdit : public TCustomEdit {
    VCL_CLASS(TEdit, TCustomEdit)

    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};
