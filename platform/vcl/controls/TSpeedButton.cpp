/*
 * Draws and runs a button that has no window of its own. Mouse messages move state_ between up and
 * down while dragging_ is set, and down_ holds the lasting state of a grouped button. When a
 * grouped button goes down or its group settings change, UpdateExclusive sends CM_BUTTONPRESSED to
 * the siblings, and those of the same group adjust themselves. Paint derives frame, offset and
 * glyph image from state_, so code that changes down_ must set state_ as well and invalidate.
 */
#include "platform/vcl/controls/TSpeedButton.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/vcl/controls/TWinControl.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TSpeedButton, TGraphicControl, {CM_MOUSEENTER, &TSpeedButton::CMMouseEnter},
                 {CM_MOUSELEAVE, &TSpeedButton::CMMouseLeave},
                 {CM_BUTTONPRESSED, &TSpeedButton::CMButtonPressed},
                 {CM_ENABLEDCHANGED, &TSpeedButton::CMEnabledChanged})

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
    TControl::SetBounds(0, 0, 23, 22);
    SetParentFont(true);
    SetColor(clBtnFace);
    // A change to the bitmap made through Glyph() repaints the button too.
    glyph_.OnChange = [this](TObject*) { Invalidate(); };
}

void TSpeedButton::SetNumGlyphs(int n) {
    // The strip's width is divided by this count to get one image, so it must not be zero.
    numGlyphs_ = std::clamp(n, 1, 4);
    Invalidate();
}

void TSpeedButton::SetGroupIndex(int index) {
    if (index == groupIndex_)
        return;
    groupIndex_ = index;
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool down) {
    // A button outside a group cannot stay down, so GroupIndex has to be set before Down.
    if (groupIndex_ == 0)
        down = false;
    if (down == down_)
        return;
    // The last button down in a group stays down unless all may be up.
    if (down_ && !allowAllUp_)
        return;
    down_ = down;
    if (down) {
        state_ = bsExclusive;
        // down_ is already true here; the siblings read it to decide whether to let go.
        UpdateExclusive();
    } else {
        state_ = bsUp;
    }
    Invalidate();
}

void TSpeedButton::SetAllowAllUp(bool allow) {
    if (allow == allowAllUp_)
        return;
    allowAllUp_ = allow;
    UpdateExclusive();
}

void TSpeedButton::SetFlat(bool flat) {
    flat_ = flat;
    Invalidate();
}

void TSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    state_ = !Enabled() ? bsDisabled : down_ ? bsExclusive : bsUp;
    // UpdateExclusive does nothing while loading, so a button that is down announces itself now.
    if (down_)
        UpdateExclusive();
}

// Sends a message to all siblings, since they can be controls of any kind. Index 0 means no group
// and is not announced.
void TSpeedButton::UpdateExclusive() {
    if (groupIndex_ == 0 || !Parent() || Loading())
        return;
    TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(groupIndex_), reinterpret_cast<LPARAM>(this), 0};
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (TControl* c = Parent()->Controls(i); c != this)
            c->WndProc(m);
}

void TSpeedButton::CMButtonPressed(TMessage& m) {
    auto* sender = reinterpret_cast<TSpeedButton*>(m.LParam);
    if (static_cast<int>(m.WParam) != groupIndex_ || sender == this)
        return;
    // down_ is cleared directly: SetDown would refuse to release the button while AllowAllUp is
    // off.
    if (sender->down_ && down_) {
        down_ = false;
        state_ = bsUp;
        Invalidate();
    }
    // Any message from a group member carries its setting over, so the group agrees on it.
    allowAllUp_ = sender->allowAllUp_;
}

void TSpeedButton::CMEnabledChanged(TMessage&) {
    state_ = !Enabled() ? bsDisabled : down_ ? bsExclusive : bsUp;
    Invalidate();
}

void TSpeedButton::CMMouseEnter(TMessage&) {
    mouseInControl_ = true;
    if (flat_ && Enabled())
        Invalidate();
}

void TSpeedButton::CMMouseLeave(TMessage&) {
    mouseInControl_ = false;
    if (flat_ && Enabled())
        Invalidate();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled())
        return;
    // A button held down by its group keeps that look while it is pressed.
    if (!down_) {
        state_ = bsDown;
        Invalidate();
    }
    dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!dragging_)
        return;
    bool inside = x >= 0 && x < Width() && y >= 0 && y < Height();
    // Dragging off the button shows it up and coming back shows it down; down_ stays untouched
    // until MouseUp.
    TButtonState state = down_ ? bsExclusive : inside ? bsDown : bsUp;
    if (state != state_) {
        state_ = state;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_ || button != mbLeft)
        return;
    dragging_ = false;
    bool clicked = x >= 0 && x < Width() && y >= 0 && y < Height();
    if (groupIndex_ == 0) {
        state_ = bsUp;
        Invalidate();
    } else if (clicked) {
        // With AllowAllUp off, a click on the button that is down leaves it down, since SetDown
        // refuses.
        SetDown(!down_);
        if (down_)
            state_ = bsExclusive;
        Invalidate();
    } else {
        state_ = down_ ? bsExclusive : bsUp;
        Invalidate();
    }
    // Runs last, so a handler reads the new Down and state. A release outside the button does not
    // count as a click.
    if (clicked)
        Click();
}

void TSpeedButton::Click() {
    TGraphicControl::Click();
}

void TSpeedButton::DrawGlyph(TCanvas* canvas, int x, int y, int index) {
    int w = glyph_.Width() / numGlyphs_, h = glyph_.Height();
    HDC dest = canvas->Handle();
    HDC source = glyph_.Canvas()->Handle();
    if (!dest || !source)
        return;
    COLORREF key = glyph_.TransparentColor();
    if (index >= 0) {
        kn::vcl::DrawTransparent(dest, x, y, w, h, source, index * w, 0, key);
        return;
    }
    // No disabled image of its own: the up image embossed in the shadow
    // and highlight colours.
    COLORREF light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
    // The light copy goes first, one pixel right and down, and the dark one over it. In the other
    // order the highlight would cover parts of the shadow.
    for (int pass = 0; pass < 2; ++pass)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                COLORREF c = GetPixel(source, i, j) & 0xFFFFFF;
                // Skips the transparent colour and light pixels with a sum above 576: (192, 192,
                // 192) is still drawn, white is not.
                if (c == (key & 0xFFFFFF) || GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 192)
                    continue;
                if (pass == 0)
                    SetPixelV(dest, x + i + 1, y + j + 1, light);
                else
                    SetPixelV(dest, x + i, y + j, dark);
            }
}

void TSpeedButton::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    TButtonState state = !Enabled() ? bsDisabled : state_;
    bool pressed = state == bsDown || state == bsExclusive;
    c->Brush()->SetColor(state == bsExclusive && !mouseInControl_ ? clBtnHighlight : Color());
    c->FillRect(r);
    if (!flat_ || pressed || (mouseInControl_ && Enabled())) {
        RECT frame = r;
        if (pressed)
            Frame3D(c, frame, clBtnShadow, clBtnHighlight, 1);
        else
            Frame3D(c, frame, clBtnHighlight, clBtnShadow, 1);
    }
    int offset = pressed ? 1 : 0;
    std::string caption = Caption();
    // A strip 32 wide with two images gives gw 16. On a button 23 wide without a caption, x is (23
    // - 16) / 2 = 3, or 4 when pressed.
    int gw = glyph_.Empty() ? 0 : glyph_.Width() / numGlyphs_;
    int gh = glyph_.Empty() ? 0 : glyph_.Height();
    c->SetFont(Font());
    SIZE text = caption.empty() ? SIZE{0, 0} : c->TextExtent(caption);
    int gap = gw && text.cx ? 4 : 0;
    int total = gw + gap + text.cx;
    int x = (Width() - total) / 2 + offset;
    if (gw) {
        int index = 0;
        switch (state) {
        case bsDisabled:
            // -1 makes DrawGlyph emboss the up image.
            index = numGlyphs_ > 1 ? 1 : -1;
            break;
        case bsDown:
            index = numGlyphs_ > 2 ? 2 : 0;
            break;
        case bsExclusive:
            // Falls back to the down image and then to the up image when the strip is too short.
            index = numGlyphs_ > 3 ? 3 : numGlyphs_ > 2 ? 2 : 0;
            break;
        default:
            break;
        }
        DrawGlyph(c, x, (Height() - gh) / 2 + offset, index);
    }
    if (text.cx) {
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
        c->TextOut(x + gw + gap, (Height() - text.cy) / 2 + offset, caption);
    }
}

void TSpeedButton::Publish(kn::vcl::TPublished<TSpeedButton>& p) {
    p.Bitmap("Glyph", &TSpeedButton::Glyph)
        .Integer("NumGlyphs", &TSpeedButton::SetNumGlyphs)
        .Integer("GroupIndex", &TSpeedButton::SetGroupIndex)
        .Boolean("Down", &TSpeedButton::SetDown)
        .Boolean("AllowAllUp", &TSpeedButton::SetAllowAllUp)
        .Boolean("Flat", &TSpeedButton::SetFlat);
}
