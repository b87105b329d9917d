#pragma once
// Speed buttons: graphic buttons with a glyph strip of up to four images
// (up, disabled, down, held down). Buttons of one GroupIndex among
// siblings are exclusive: one is Down, and unless AllowAllUp one always
// is. A flat button shows its frame only while the mouse is over it.

#include "platform/vcl/controls/TCustomControl.h"
#include "platform/vcl/graphics/TBitmap.h"

enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class KN_EXPORT TSpeedButton : public TGraphicControl {
    VCL_CLASS(TSpeedButton, TGraphicControl)

    explicit TSpeedButton(TComponent* owner);

    TBitmap* Glyph() { return &glyph_; }
    void SetGlyph(TBitmap* glyph) { glyph_.Assign(glyph); }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    bool Down() const { return down_; }
    void SetDown(bool down);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allow);
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    TButtonState State() const { return state_; }
    bool MouseInControl() const { return mouseInControl_; }
    void Click() override;

    static void Publish(kn::vcl::TPublished<TSpeedButton>& p);

protected:
    void Paint() override;
    void Loaded() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void CMMouseEnter(TMessage& m);
    void CMMouseLeave(TMessage& m);
    void CMButtonPressed(TMessage& m);
    void CMEnabledChanged(TMessage& m);

private:
    void UpdateExclusive();
    void DrawGlyph(TCanvas* canvas, int x, int y, int index);

    TBitmap glyph_;
    int numGlyphs_ = 1;
    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    bool flat_ = false;
    bool dragging_ = false;
    bool mouseInControl_ = false;
    TButtonState state_ = bsUp;
};
