/*
 * Implements push buttons: TButton wraps the system button window, and TBitBtn paints its own face
 * with a glyph. One flag, active_, says which button Enter presses; SetDefault and focus changes
 * update it through the virtual SetButtonStyle, which also restyles an existing window. Mouse
 * clicks arrive as CN_COMMAND and keys as CM_DIALOGKEY, and both end in Click, which passes the
 * modal result to the form. TBitBtn keeps its window owner-drawn through every style change, so
 * its painting goes through CNDrawItem.
 */
#include "platform/vcl/controls/TButton.h"

#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TButton, TWinControl, {CN_COMMAND, &TButton::CNCommand},
                 {CM_DIALOGKEY, &TButton::CMDialogKey}, {CM_FOCUSCHANGED, &TButton::CMFocusChanged})
VCL_DEFINE_CLASS(TBitBtn, TButton, {CN_DRAWITEM, &TBitBtn::CNDrawItem})

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csSetCaption, csOpaque, csDoubleClicks});
    TControl::SetBounds(0, 0, 75, 25);
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TButton::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_BUTTONA);
    // Taken from active_ rather than default_, so a window created again shows the state the
    // button had.
    p.Style |= active_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool d) {
    if (d == default_)
        return;
    default_ = d;
    // Unless another button has the focus, the default button is the one
    // Enter presses.
    TWinControl* focused = nullptr;
    if (TCustomForm* form = GetParentForm(this))
        focused = form->ActiveControl();
    // A focused button keeps the Enter key for itself; this one takes over in CMFocusChanged once
    // the focus leaves the buttons.
    if (!focused || !focused->Is<TButton>())
        SetButtonStyle(d);
}

void TButton::SetButtonStyle(bool active) {
    active_ = active;
    if (HandleAllocated())
        SendMessageA(Handle(), BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
    // The form has its result before TWinControl::Click runs, so that call can still see or
    // replace it. Zero means the button leaves the form's result alone.
    if (modalResult_ != 0)
        if (TCustomForm* form = GetParentForm(this))
            form->SetModalResult(modalResult_);
    TWinControl::Click();
}

void TButton::CNCommand(TMessage& m) {
    if (HIWORD(m.WParam) == BN_CLICKED)
        Click();
}

void TButton::CMDialogKey(TMessage& m) {
    bool enter = m.WParam == VK_RETURN && active_;
    bool escape = m.WParam == VK_ESCAPE && cancel_;
    // Enter or Esc held with a modifier key does not press the button, nor does either key when
    // the button cannot take the focus.
    if ((enter || escape) && KeyboardShiftState().Empty() && CanFocus()) {
        Click();
        // Marks the key as used. Keys that do not press this button go on to the inherited
        // handler.
        m.Result = 1;
        return;
    }
    TWinControl::CMDialogKey(m);
}

void TButton::CMFocusChanged(TMessage& m) {
    auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
    // When a button has the focus, only that button is active; when something else or nothing has
    // it, the default button is. Moving from an edit box to Cancel therefore turns the default OK
    // button off and Cancel on.
    bool active = focused && focused->Is<TButton>() ? focused == this : default_;
    if (active != active_)
        SetButtonStyle(active);
}

// Pairs property names, and the names of their values, with the setters that take them.
void TButton::Publish(kn::vcl::TPublished<TButton>& p) {
    using kn::vcl::TNames;
    p.Boolean("Default", &TButton::SetDefault)
        .Boolean("Cancel", &TButton::SetCancel)
        .Enum("ModalResult", &TButton::SetModalResult,
              TNames<int>{{"mrNone", mrNone},
                          {"mrOk", mrOk},
                          {"mrCancel", mrCancel},
                          {"mrAbort", mrAbort},
                          {"mrRetry", mrRetry},
                          {"mrIgnore", mrIgnore},
                          {"mrYes", mrYes},
                          {"mrNo", mrNo},
                          {"mrAll", mrAll}});
}

// --- TBitBtn ---

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
    // A change to the picture itself repaints the button, so SetGlyph needs no Invalidate of its
    // own.
    glyph_.OnChange = [this](TObject*) { Invalidate(); };
}

void TBitBtn::CreateParams(TCreateParams& p) {
    TButton::CreateParams(p);
    // The button type is a number within the BS_TYPEMASK bits, not a set of flags, so the
    // inherited type must be cleared before BS_OWNERDRAW goes in.
    p.Style = (p.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TBitBtn::SetButtonStyle(bool active) {
    // The class draws the default frame itself; the window stays owner-drawn.
    if (active != Active()) {
        TButton::SetButtonStyle(active);
        // The inherited call has just given the window a push button style, which would end owner
        // drawing; this puts it back.
        if (HandleAllocated())
            SendMessageA(Handle(), BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    }
}

void TBitBtn::SetNumGlyphs(int n) {
    // The lower bound also protects CNDrawItem, which divides the glyph width by this number.
    numGlyphs_ = std::clamp(n, 1, 4);
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout layout) {
    layout_ = layout;
    Invalidate();
}

void TBitBtn::SetSpacing(int spacing) {
    spacing_ = spacing;
    Invalidate();
}

void TBitBtn::CNDrawItem(TMessage& m) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    bool pressed = (item->itemState & ODS_SELECTED) != 0;
    bool disabled = (item->itemState & ODS_DISABLED) != 0 || !Enabled();
    bool focused = (item->itemState & ODS_FOCUS) != 0;
    HBRUSH face = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(dc, &r, face);
    DeleteObject(face);
    // The frame of the active button takes one pixel on each side, and the edge is then drawn
    // inside it.
    if (Active()) {
        HBRUSH black = CreateSolidBrush(0);
        FrameRect(dc, &r, black);
        DeleteObject(black);
        InflateRect(&r, -1, -1);
    }
    RECT edge = r;
    DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // Glyph and caption, centred together.
    std::string caption = Text();
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    RECT textRect{0, 0, 0, 0};
    // DT_CALCRECT only measures: it fills textRect with the size of the caption and draws nothing.
    if (!caption.empty())
        DrawTextA(dc, caption.c_str(), -1, &textRect, DT_CALCRECT | DT_SINGLELINE);
    // The bitmap holds its pictures side by side in equal widths, so one 36 pixels wide with two
    // pictures gives a gw of 18.
    int gw = glyph_.Empty() ? 0 : glyph_.Width() / numGlyphs_;
    int gh = glyph_.Empty() ? 0 : glyph_.Height();
    int tw = textRect.right, th = textRect.bottom;
    bool horizontal = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    // The spacing counts only when there is both a glyph and a caption; otherwise it would push
    // the single item off centre.
    int gap = gw && tw ? spacing_ : 0;
    int totalW = horizontal ? gw + gap + tw : std::max(gw, tw);
    int totalH = horizontal ? std::max(gh, th) : gh + gap + th;
    // Centres the block, one pixel further right and down while pressed. In a 75 by 25 button, an
    // 18 by 18 glyph left of a 30 by 13 caption with spacing 4 makes 52 by 18: x is 11, y is 3,
    // and the caption starts at 33, 5.
    int x = (r.left + r.right - totalW) / 2 + (pressed ? 1 : 0);
    int y = (r.top + r.bottom - totalH) / 2 + (pressed ? 1 : 0);
    int gx = x, gy = y, tx = x, ty = y;
    switch (layout_) {
    case blGlyphLeft:
        gy = y + (totalH - gh) / 2;
        tx = x + gw + gap;
        ty = y + (totalH - th) / 2;
        break;
    case blGlyphRight:
        tx = x;
        ty = y + (totalH - th) / 2;
        gx = x + tw + gap;
        gy = y + (totalH - gh) / 2;
        break;
    case blGlyphTop:
        gx = x + (totalW - gw) / 2;
        tx = x + (totalW - tw) / 2;
        ty = y + gh + gap;
        break;
    case blGlyphBottom:
        tx = x + (totalW - tw) / 2;
        gx = x + (totalW - gw) / 2;
        gy = y + th + gap;
        break;
    }
    if (gw) {
        // Picture 0 is the normal one, 1 is for disabled and 2 for pressed. Where the bitmap has
        // too few pictures, the normal one stands in.
        int index = disabled && numGlyphs_ > 1 ? 1 : pressed && numGlyphs_ > 2 ? 2 : 0;
        HDC source = glyph_.Canvas()->Handle();
        kn::vcl::DrawTransparent(dc, gx, gy, gw, gh, source, index * gw, 0, glyph_.TransparentColor());
    }
    if (tw) {
        SetBkMode(dc, TRANSPARENT);
        RECT t{tx, ty, tx + tw, ty + th};
        // A disabled caption looks engraved: a highlight copy one pixel down and right, then the
        // shadow colour over it.
        if (disabled) {
            RECT s = t;
            OffsetRect(&s, 1, 1);
            SetTextColor(dc, ColorToRGB(clBtnHighlight));
            DrawTextA(dc, caption.c_str(), -1, &s, DT_SINGLELINE);
            SetTextColor(dc, ColorToRGB(clBtnShadow));
        } else {
            SetTextColor(dc, ColorToRGB(Font()->Color()));
        }
        DrawTextA(dc, caption.c_str(), -1, &t, DT_SINGLELINE);
    }
    // The device context came with the message, so its former font goes back before the handler
    // returns.
    SelectObject(dc, oldFont);
    if (focused) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
    m.Result = TRUE;
}

void TBitBtn::Publish(kn::vcl::TPublished<TBitBtn>& p) {
    using kn::vcl::TNames;
    p.Bitmap("Glyph", &TBitBtn::Glyph)
        .Integer("NumGlyphs", &TBitBtn::SetNumGlyphs)
        .Enum("Layout", &TBitBtn::SetLayout,
              TNames<TButtonLayout>{{"blGlyphLeft", blGlyphLeft},
                                    {"blGlyphRight", blGlyphRight},
                                    {"blGlyphTop", blGlyphTop},
                                    {"blGlyphBottom", blGlyphBottom}})
        .Integer("Spacing", &TBitBtn::SetSpacing);
}
