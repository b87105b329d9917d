/*
 * Declares a container and a decoration whose look is kept in a few enums and pixel counts. TPanel
 * gets a window of its own, set up in CreateParams, can change the area left for aligned children
 * in AdjustClientRect and draws in Paint. TBevel is a TGraphicControl, so it has no window and is
 * painted through its parent's device context.
 */
#pragma once
// Panels (a face with an outer and an inner bevel, a border between them
// and a caption) and bevels (lines and boxes drawn on the parent).

#include "platform/vcl/controls/TCustomControl.h"
#include "platform/vcl/forms/TForm.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

class KN_EXPORT TPanel : public TCustomControl {
    VCL_CLASS(TPanel, TCustomControl)

    explicit TPanel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel b);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel b);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle s);

    static void Publish(kn::vcl::TPublished<TPanel>& p);

protected:
    void CreateParams(TCreateParams& params) override;
    // TWinControl::Realign passes the client rectangle through here before it places aligned
    // children, so whatever is taken off here stays clear of them.
    void AdjustClientRect(RECT& rect) override;
    void Paint() override;
    void CMTextChanged(TMessage& m);

private:
    TAlignment alignment_ = taCenter;
    TPanelBevel bevelInner_ = bvNone;
    // A new panel has one raised outer bevel of width 1, no inner bevel and no border.
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = bsNone;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class KN_EXPORT TBevel : public TGraphicControl {
    VCL_CLASS(TBevel, TGraphicControl)

    explicit TBevel(TComponent* owner);

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);

    static void Publish(kn::vcl::TPublished<TBevel>& p);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};
