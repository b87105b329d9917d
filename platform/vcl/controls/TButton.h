#pragma once
// Push buttons over the platform's button. A form's Default button is
// pressed by Enter (unless another button has the focus, which then
// presses itself); its Cancel button by Esc. A button's ModalResult becomes
// the form's when it is pressed.

#include "platform/vcl/controls/TWinControl.h"
#include "platform/vcl/graphics/TBitmap.h"

class KN_EXPORT TButton : public TWinControl {
    VCL_CLASS(TButton, TWinControl)

    explicit TButton(TComponent* owner);

    bool Default() const { return default_; }
    void SetDefault(bool d);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool c) { cancel_ = c; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    void Click() override;

    static void Publish(kn::vcl::TPublished<TButton>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    // Shows whether Enter presses this button.
    virtual void SetButtonStyle(bool active);
    bool Active() const { return active_; }
    void CNCommand(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMFocusChanged(TMessage& m);

private:
    bool default_ = false;
    bool cancel_ = false;
    bool active_ = false;
    int modalResult_ = 0;
};

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A button with a picture beside its caption, drawn by the class.
class KN_EXPORT TBitBtn : public TButton {
    VCL_CLASS(TBitBtn, TButton)

    explicit TBitBtn(TComponent* owner);
    TBitmap* Glyph() { return &glyph_; }
    void SetGlyph(TBitmap* glyph) { glyph_.Assign(glyph); }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);

    static void Publish(kn::vcl::TPublished<TBitBtn>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    void SetButtonStyle(bool active) override;
    void CNDrawItem(TMessage& m);

private:
    TBitmap glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphLeft;
    int spacing_ = 4;
};
