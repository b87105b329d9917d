/*
 * Declares the label and its settings. The setters are defined out of line because they do more
 * than store a value: they measure the text again, repaint, or both.
 */
#pragma once
// Text drawn on its parent: a graphic control, sized to its text while
// AutoSize is on.

#include "platform/vcl/controls/TCustomControl.h"

// Where the text stands vertically when the label is higher than its text; with tlTop no extra
// measuring is needed.
enum TTextLayout { tlTop, tlCenter, tlBottom };

class KN_EXPORT TLabel : public TGraphicControl {
    VCL_CLASS(TLabel, TGraphicControl)

    explicit TLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout);
    // Without it the label's colour fills its rectangle.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool show);
    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* control);

    static void Publish(kn::vcl::TPublished<TLabel>& p);

protected:
    void Paint() override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void FontChanged() override;
    void CMTextChanged(TMessage& m);
    // Does nothing while loading or while autoSize_ is off, so it can be called after any change.
    void AdjustBounds();
    // Gives the DrawText flags for the current settings, without the vertical layout, which Paint
    // works out itself.
    UINT TextFlags() const;

private:
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    TTextLayout layout_ = tlTop;
    bool transparent_ = false;
    bool showAccelChar_ = true;
    // Not owned; null when there is none or once that control is gone.
    TWinControl* focusControl_ = nullptr;
};
