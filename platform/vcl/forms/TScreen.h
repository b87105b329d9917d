#pragma once
// The screen: the program's forms, which of them is active, its size and
// the cursor that overrides every control's while it is not crDefault.

#include <vector>

#include "platform/vcl/controls/TControl.h"

class KN_EXPORT TScreen : public TComponent {
    VCL_CLASS(TScreen, TComponent)

    explicit TScreen(TComponent* owner);

    int FormCount() const { return static_cast<int>(forms_.size()); }
    TCustomForm* Forms(int index) const;
    TCustomForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const { return activeControl_; }
    int Width() const;
    int Height() const;
    int PixelsPerInch() const { return 96; }

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    // The platform cursor of a cursor number (crDefault the arrow).
    HCURSOR Cursors(TCursor cursor) const;

    TNotifyEvent OnActiveFormChange;
    TNotifyEvent OnActiveControlChange;

    // For the forms.
    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form);
    void SetActiveControl(TWinControl* control);
    void ControlDestroyed(TControl* control);

private:
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
    TWinControl* activeControl_ = nullptr;
    TCursor cursor_ = crDefault;
};

KN_EXPORT extern TScreen* Screen;
