/*
 * Paints a panel that frames its child controls and a simple bevel ornament. The panel's
 * AdjustClientRect and Paint add up the same bevel and border widths, so children begin where the
 * frames end; a change to one needs the same change in the other. Setters that affect this inset
 * realign the children and repaint, while the border style belongs to the window and needs a new
 * one. The bevel has no children to lay out, so its setters only repaint.
 */
#include "platform/vcl/controls/TPanel.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Window.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TPanel, TCustomControl, {CM_TEXTCHANGED, &TPanel::CMTextChanged})
VCL_DEFINE_CLASS(TBevel, TGraphicControl)

namespace {
// Lowered puts the shadow on the top and left and the highlight opposite; raised swaps them. Every
// other value takes the raised colours, so bvSpace paints as raised, and callers skip bvNone
// themselves.
void BevelColors(TPanelBevel bevel, TColor& top, TColor& bottom) {
    top = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
}
const kn::vcl::TNames<TPanelBevel> kBevels = {
    {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
} // namespace

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                                  csDoubleClicks, csReplicatable});
    TControl::SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TPanel::CreateParams(TCreateParams& p) {
    TCustomControl::CreateParams(p);
    p.Style |= WS_CLIPCHILDREN;
    if (borderStyle_ == bsSingle)
        p.Style |= WS_BORDER;
}

void TPanel::AdjustClientRect(RECT& r) {
    // With a border of 2, bevel width 1, a raised outer bevel and no inner one, each side moves in
    // by 2 + 1 = 3 pixels.
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone)
        inset += bevelWidth_;
    if (bevelInner_ != bvNone)
        inset += bevelWidth_;
    InflateRect(&r, -inset, -inset);
}

void TPanel::Paint() {
    TCanvas* c = Canvas();
    // Each Frame3D call draws a frame and shrinks r by its width, so the calls must run from the
    // outside in; what is left of r is the area to fill.
    RECT r = ClientRect();
    TColor top, bottom;
    if (bevelOuter_ != bvNone) {
        BevelColors(bevelOuter_, top, bottom);
        Frame3D(c, r, top, bottom, bevelWidth_);
    }
    // Drawn in the panel's own colour, so the border shows as a plain gap between the two bevels.
    Frame3D(c, r, Color(), Color(), borderWidth_);
    if (bevelInner_ != bvNone) {
        BevelColors(bevelInner_, top, bottom);
        Frame3D(c, r, top, bottom, bevelWidth_);
    }
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    std::string caption = Caption();
    if (caption.empty())
        return;
    // Set after the fill, so that the caption is drawn without a box behind it.
    c->Brush()->SetStyle(bsClear);
    c->SetFont(Font());
    int h = c->TextHeight("W");
    RECT t = r;
    // Centres one line of text by the height of "W": in a rectangle from 0 to 41 with a height of
    // 13, the top is (0 + 41 - 13) / 2 = 14 and the bottom 27.
    t.top = (r.top + r.bottom - h) / 2;
    t.bottom = t.top + h;
    UINT flags = DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER |
                 (alignment_ == taCenter         ? DT_CENTER
                  : alignment_ == taRightJustify ? DT_RIGHT
                                                 : DT_LEFT);
    if (HDC dc = c->Handle()) {
        // The grey for a disabled panel is set on the device context, so the Font object keeps its
        // own colour.
        SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
        DrawTextA(dc, caption.c_str(), -1, &t, flags);
    }
}

void TPanel::CMTextChanged(TMessage&) {
    Invalidate();
}

void TPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel b) {
    bevelInner_ = b;
    // The bevel is part of the inset, so children must be laid out again, not just the frame
    // repainted.
    Realign();
    Invalidate();
}

void TPanel::SetBevelOuter(TPanelBevel b) {
    bevelOuter_ = b;
    Realign();
    Invalidate();
}

void TPanel::SetBevelWidth(int w) {
    // Zero or less becomes 1; a bevel is removed by setting it to bvNone, not by its width. The
    // border width below may be 0.
    bevelWidth_ = std::max(w, 1);
    Realign();
    Invalidate();
}

void TPanel::SetBorderWidth(int w) {
    borderWidth_ = std::max(w, 0);
    Realign();
    Invalidate();
}

void TPanel::SetBorderStyle(TBorderStyle s) {
    // Setting the same style returns early, which spares recreating the window; WS_BORDER is
    // applied in CreateParams.
    if (s == borderStyle_)
        return;
    borderStyle_ = s;
    RecreateWnd();
}

void TPanel::Publish(kn::vcl::TPublished<TPanel>& p) {
    using kn::vcl::TNames;
    p.Enum("Alignment", &TPanel::SetAlignment,
           TNames<TAlignment>{
               {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}})
        .Enum("BevelInner", &TPanel::SetBevelInner, kBevels)
        .Enum("BevelOuter", &TPanel::SetBevelOuter, kBevels)
        .Integer("BevelWidth", &TPanel::SetBevelWidth)
        .Integer("BorderWidth", &TPanel::SetBorderWidth)
        .Enum("BorderStyle", &TPanel::SetBorderStyle,
              TNames<TBorderStyle>{{"bsNone", bsNone}, {"bsSingle", bsSingle}});
}

// --- TBevel ---

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    // Adds to the flags the base class set, where the panel's constructor replaces the whole set.
    SetControlStyle(ControlStyle() << csReplicatable);
    TControl::SetBounds(0, 0, 50, 50);
}

void TBevel::Paint() {
    TCanvas* c = Canvas();
    TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
    int w = Width(), h = Height();
    c->Pen()->SetWidth(1);
    // LineTo leaves out the end point, so passing the full width or height as the end still stays
    // inside the control.
    auto line = [c](TColor color, int x1, int y1, int x2, int y2) {
        c->Pen()->SetColor(color);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    switch (shape_) {
    case bsBox: {
        RECT r = ClientRect();
        Frame3D(c, r, first, second, 1);
        break;
    }
    case bsFrame: {
        // Two rings a pixel apart: an etched frame.
        RECT outer{0, 0, w - 1, h - 1};
        Frame3D(c, outer, first, first, 1);
        // Drawn second, so its colour wins wherever the two rings cross. For a 50 by 50 bevel the
        // outer ring spans 0 to 49 and the inner 1 to 50.
        RECT inner{1, 1, w, h};
        Frame3D(c, inner, second, second, 1);
        break;
    }
    case bsTopLine:
        line(first, 0, 0, w, 0);
        line(second, 0, 1, w, 1);
        break;
    case bsBottomLine:
        // Uses the last two rows: at a height of 50 these are 48 and 49. The right line does the
        // same with columns.
        line(first, 0, h - 2, w, h - 2);
        line(second, 0, h - 1, w, h - 1);
        break;
    case bsLeftLine:
        line(first, 0, 0, 0, h);
        line(second, 1, 0, 1, h);
        break;
    case bsRightLine:
        line(first, w - 2, 0, w - 2, h);
        line(second, w - 1, 0, w - 1, h);
        break;
    // Paints nothing; the control only takes up room in the layout.
    case bsSpacer:
        break;
    }
}

void TBevel::SetShape(TBevelShape s) {
    // The shape changes only what Paint draws, so a repaint is enough.
    shape_ = s;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle s) {
    style_ = s;
    Invalidate();
}

void TBevel::Publish(kn::vcl::TPublished<TBevel>& p) {
    using kn::vcl::TNames;
    p.Enum("Shape", &TBevel::SetShape,
           TNames<TBevelShape>{{"bsBox", bsBox},
                               {"bsFrame", bsFrame},
                               {"bsTopLine", bsTopLine},
                               {"bsBottomLine", bsBottomLine},
                               {"bsLeftLine", bsLeftLine},
                               {"bsRightLine", bsRightLine},
                               {"bsSpacer", bsSpacer}})
        .Enum("Style", &TBevel::SetStyle,
              TNames<TBevelStyle>{{"bsLowered", bsLowered}, {"bsRaised", bsRaised}});
}
