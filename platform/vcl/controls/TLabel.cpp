/*
 * Draws text straight onto the parent's surface and, while autoSize_ is on, sizes the control to
 * that text. Paint and AdjustBounds both take their DrawText flags from TextFlags, so the measured
 * text and the drawn text agree. Setters that affect the size call AdjustBounds, and those that
 * affect just the look call Invalidate. During loading no measuring is done; Loaded does it once
 * at the end.
 */
#include "platform/vcl/controls/TLabel.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/user/Paint.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TLabel, TGraphicControl, {CM_TEXTCHANGED, &TLabel::CMTextChanged})

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetControlStyle(ControlStyle() << csReplicatable);
    TControl::SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

UINT TLabel::TextFlags() const {
    UINT flags = DT_EXPANDTABS;
    if (alignment_ == taCenter)
        flags |= DT_CENTER;
    else if (alignment_ == taRightJustify)
        flags |= DT_RIGHT;
    if (wordWrap_)
        flags |= DT_WORDBREAK;
    // Without this flag DrawText takes "&" as a prefix, so "&File" shows as File with the F
    // underlined.
    if (!showAccelChar_)
        flags |= DT_NOPREFIX;
    return flags;
}

void TLabel::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    if (!transparent_) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    // Comes after the fill, since a clear brush paints nothing.
    c->Brush()->SetStyle(bsClear);
    std::string text = Text();
    UINT flags = TextFlags();
    // DrawText centers vertically just for single lines, so the text is measured on a copy and the
    // rectangle moved down. In a height of 40, text 13 high starts at 13 when centered and at 27
    // when at the bottom.
    if (layout_ != tlTop) {
        RECT calc = r;
        DrawTextA(c->Handle(), text.c_str(), -1, &calc, flags | DT_CALCRECT);
        int h = calc.bottom - calc.top;
        int offset = layout_ == tlCenter ? (r.bottom - r.top - h) / 2 : r.bottom - r.top - h;
        r.top += offset;
    }
    HDC dc = c->Handle();
    if (!dc)
        return;
    // Disabled text looks engraved: a highlight copy one pixel down and to the right, then the
    // shadow colour over it. The order matters, as the second copy must lie on top.
    if (!Enabled()) {
        RECT shadow = r;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, ColorToRGB(clBtnHighlight));
        DrawTextA(dc, text.c_str(), -1, &shadow, flags);
        SetTextColor(dc, ColorToRGB(clBtnShadow));
        DrawTextA(dc, text.c_str(), -1, &r, flags);
        return;
    }
    DrawTextA(dc, text.c_str(), -1, &r, flags);
}

void TLabel::AdjustBounds() {
    if (!autoSize_ || Loading())
        return;
    // A graphic control has no window of its own, so the screen's context is used to measure.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    // With word wrap DrawText keeps the given width and works out the height; without it the width
    // grows from 0 to fit the text.
    RECT r{0, 0, wordWrap_ ? Width() : 0, 0};
    std::string text = Text();
    // Empty text would measure as nothing; a space keeps the label one line high.
    if (text.empty())
        text = " ";
    DrawTextA(dc, text.c_str(), -1, &r, TextFlags() | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int left = Left();
    // Keeps the right edge in place. At left 10 and width 65, a new width of 40 moves left to 35,
    // and the edge stays at 75.
    if (alignment_ == taRightJustify)
        left += Width() - r.right;
    SetBounds(left, Top(), r.right, r.bottom);
}

void TLabel::Loaded() {
    // Text, font and width have all been read by now, so one measurement is enough.
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TLabel::FontChanged() {
    AdjustBounds();
    Invalidate();
}

void TLabel::CMTextChanged(TMessage&) {
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAlignment(TAlignment a) {
    if (a == alignment_)
        return;
    // The size doesn't depend on the alignment, so a repaint is enough.
    alignment_ = a;
    Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool wrap) {
    if (wrap == wordWrap_)
        return;
    wordWrap_ = wrap;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetLayout(TTextLayout layout) {
    layout_ = layout;
    Invalidate();
}

void TLabel::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool show) {
    // Whether "&" is drawn changes the text's width, so the label is measured again.
    showAccelChar_ = show;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetFocusControl(TWinControl* control) {
    focusControl_ = control;
    // Asks to be told when the control is destroyed; Notification then clears the pointer.
    if (control)
        control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // The label doesn't own the control, so the pointer has to be dropped before it goes stale.
    if (operation == opRemove && component == focusControl_)
        focusControl_ = nullptr;
}

void TLabel::Publish(kn::vcl::TPublished<TLabel>& p) {
    using kn::vcl::TNames;
    p.Enum("Alignment", &TLabel::SetAlignment,
           TNames<TAlignment>{
               {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}})
        .Boolean("AutoSize", &TLabel::SetAutoSize)
        .Boolean("WordWrap", &TLabel::SetWordWrap)
        .Enum("Layout", &TLabel::SetLayout,
              TNames<TTextLayout>{{"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}})
        .Boolean("Transparent", &TLabel::SetTransparent)
        .Boolean("ShowAccelChar", &TLabel::SetShowAccelChar)
        .Component("FocusControl", &TLabel::SetFocusControl);
}
