/*
 * Implements the font, pen and brush as sets of plain values from which a GDI object is built on
 * demand. A setter that alters the object's look stores the value and calls Changed, which drops
 * the cached object and notifies the owner; the next Handle call reaches Make through Object. Font
 * colour and pen mode are not part of the GDI object, so their setters notify the owner and keep
 * it. The Publish functions map property names in form descriptions to these same setters.
 */
#include "platform/vcl/graphics/TGraphicsObject.h"

#include "platform/base/Base.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Text.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TGraphicsObject, TPersistent)
VCL_DEFINE_CLASS(TFont, TGraphicsObject)
VCL_DEFINE_CLASS(TPen, TGraphicsObject)
VCL_DEFINE_CLASS(TBrush, TGraphicsObject)

TGraphicsObject::~TGraphicsObject() {
    // Deletes the handle without calling OnChange, so an owner must have taken it out of its
    // device context beforehand, as TCanvas does in its destructor.
    Forget();
}

HGDIOBJ TGraphicsObject::Object() {
    // A failed Make leaves null here, so the next call tries again.
    if (!object_)
        object_ = Make();
    return object_;
}

void TGraphicsObject::Forget() {
    if (object_) {
        DeleteObject(object_);
        object_ = nullptr;
    }
}

void TGraphicsObject::Changed() {
    // The owner is told first, so that a canvas can put the old object out
    // of its device context before it is deleted.
    HGDIOBJ old = object_;
    // Cleared before the callback, so an owner that asks for the handle inside OnChange gets a
    // newly made object and not the one about to be deleted.
    object_ = nullptr;
    if (OnChange)
        OnChange(this);
    if (old)
        DeleteObject(old);
}

// --- TFont ---

TFont::TFont() = default;

void TFont::SetName(const std::string& name) {
    // An empty name is ignored and the former one stays.
    if (name == name_ || name.empty())
        return;
    name_ = name;
    Changed();
}

int TFont::Size() const {
    // MulDiv rounds to the nearest whole number: a height of -11 gives 8.25, so 8 points. A
    // positive height gives a negative size.
    return -MulDiv(height_, 72, kPixelsPerInch);
}

void TFont::SetSize(int size) {
    // The minus sign asks CreateFont for character height rather than cell height. Size 8 gives
    // 10.67, rounded to 11, so the height becomes -11.
    SetHeight(-MulDiv(size, kPixelsPerInch, 72));
}

void TFont::SetHeight(int height) {
    if (height == height_)
        return;
    height_ = height;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_)
        return;
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    // The colour is the canvas's text colour, not part of the platform font.
    if (OnChange)
        OnChange(this);
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == charset_)
        return;
    charset_ = charset;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
    if (pitch == pitch_)
        return;
    pitch_ = pitch;
    Changed();
}

bool TFont::SameAs(const TFont& o) const {
    return name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && color_ == o.color_ &&
           charset_ == o.charset_ && pitch_ == o.pitch_;
}

void TFont::Assign(TPersistent* source) {
    if (auto* f = As<TFont>(source)) {
        // Equal fonts keep their handle and send no notice, which also covers assigning a font to
        // itself. Otherwise the fields are copied directly, so that Changed runs once and not once
        // per setter. OnChange is not copied: the font stays tied to its own owner.
        if (SameAs(*f))
            return;
        name_ = f->name_;
        height_ = f->height_;
        style_ = f->style_;
        color_ = f->color_;
        charset_ = f->charset_;
        pitch_ = f->pitch_;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

HGDIOBJ TFont::Make() {
    DWORD pitch = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    return CreateFontA(height_, 0, 0, 0, style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL,
                       style_.Contains(fsItalic), style_.Contains(fsUnderline), style_.Contains(fsStrikeOut),
                       charset_, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitch,
                       name_.c_str());
}

// --- TPen ---

void TPen::SetColor(TColor color) {
    if (color == color_)
        return;
    color_ = color;
    Changed();
}

void TPen::SetWidth(int width) {
    if (width == width_)
        return;
    width_ = width;
    Changed();
}

void TPen::SetStyle(TPenStyle style) {
    if (style == style_)
        return;
    style_ = style;
    Changed();
}

void TPen::SetMode(TPenMode mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    // The mode is set on the device context, not in the pen, so the handle is kept. The notice
    // makes the canvas take the pen out, and its next RequirePen calls SetROP2 with the new mode.
    if (OnChange)
        OnChange(this);
}

int TPen::Rop2() const {
    // Indexed by TPenMode, so both lists must keep the same order: pmCopy is 4 and picks
    // R2_COPYPEN.
    static const int rops[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                               R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                               R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                               R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    return rops[mode_];
}

void TPen::Assign(TPersistent* source) {
    if (auto* p = As<TPen>(source)) {
        color_ = p->color_;
        width_ = p->width_;
        style_ = p->style_;
        mode_ = p->mode_;
        // Called even when nothing differs, unlike in TFont::Assign, so each assignment from a pen
        // drops the handle and notifies the owner.
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

HGDIOBJ TPen::Make() {
    // Indexed by TPenStyle in declaration order; psClear is 5 and picks PS_NULL, a pen that draws
    // nothing. CreatePen draws the dashed and dotted styles solid when the width is above 1.
    static const int styles[] = {PS_SOLID,      PS_DASH, PS_DOT,        PS_DASHDOT,
                                 PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    return CreatePen(styles[style_], width_, ColorToRGB(color_));
}

// --- TBrush ---

void TBrush::SetColor(TColor color) {
    if (color == color_ && style_ != bsClear)
        return;
    color_ = color;
    // Giving a clear brush a colour makes it solid, even when the colour is the one it already
    // had; hence the style check in the test above.
    if (style_ == bsClear)
        style_ = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == style_)
        return;
    style_ = style;
    Changed();
}

void TBrush::Assign(TPersistent* source) {
    if (auto* b = As<TBrush>(source)) {
        color_ = b->color_;
        style_ = b->style_;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

HGDIOBJ TBrush::Make() {
    switch (style_) {
    case bsSolid:
        return CreateSolidBrush(ColorToRGB(color_));
    case bsClear: {
        // A null brush paints nothing, so shapes drawn with it keep their background; the colour
        // is not used.
        LOGBRUSH lb{BS_NULL, 0, 0};
        return CreateBrushIndirect(&lb);
    }
    default: {
        // Indexed by TBrushStyle. The first two entries fill the places of bsSolid and bsClear,
        // which the cases above handle, so that bsHorizontal, 2, lands on HS_HORIZONTAL.
        static const int hatches[] = {
            0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
        return CreateHatchBrush(hatches[style_], ColorToRGB(color_));
    }
    }
}

// --- Published ---

void TFont::Publish(kn::vcl::TPublished<TFont>& p) {
    using kn::vcl::TNames;
    using kn::vcl::TValue;
    // Size and Height both write height_, so whichever is set last decides.
    p.String("Name", &TFont::SetName)
        .Integer("Size", &TFont::SetSize)
        .Integer("Height", &TFont::SetHeight)
        .Set("Style", &TFont::SetStyle,
             TNames<TFontStyle>{{"fsBold", fsBold},
                                {"fsItalic", fsItalic},
                                {"fsUnderline", fsUnderline},
                                {"fsStrikeOut", fsStrikeOut}})
        .Color("Color", &TFont::SetColor)
        .Custom("Charset",
                [](TFont* f, const TValue& v, kn::vcl::TReadContext&) {
                    static const std::pair<const char*, int> names[] = {
                        {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},
                        {"SHIFTJIS_CHARSET", 128},    {"GB2312_CHARSET", 134},  {"HANGEUL_CHARSET", 129},
                        {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255},     {"GREEK_CHARSET", 161},
                        {"TURKISH_CHARSET", 162},     {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},
                        {"BALTIC_CHARSET", 186},      {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},
                        {"EASTEUROPE_CHARSET", 238},  {"MAC_CHARSET", 77}};
                    // A known name sets its number. Anything else goes on to CheckedInteger: 204
                    // is accepted, 300 is refused as out of range for a byte, and an unknown name
                    // raises EPropertyFault because it is not an integer.
                    if (v.kind == TValue::Ident)
                        for (const auto& n : names)
                            if (kn::vcl::SameName(v.text, n.first)) {
                                f->SetCharset(static_cast<TFontCharset>(n.second));
                                return;
                            }
                    f->SetCharset(kn::vcl::detail::CheckedInteger<TFontCharset>(v));
                })
        .Enum("Pitch", &TFont::SetPitch,
              TNames<TFontPitch>{{"fpDefault", fpDefault}, {"fpVariable", fpVariable}, {"fpFixed", fpFixed}});
}

void TPen::Publish(kn::vcl::TPublished<TPen>& p) {
    using kn::vcl::TNames;
    p.Color("Color", &TPen::SetColor)
        .Integer("Width", &TPen::SetWidth)
        .Enum("Style", &TPen::SetStyle,
              TNames<TPenStyle>{{"psSolid", psSolid},
                                {"psDash", psDash},
                                {"psDot", psDot},
                                {"psDashDot", psDashDot},
                                {"psDashDotDot", psDashDotDot},
                                {"psClear", psClear},
                                {"psInsideFrame", psInsideFrame}});
}

void TBrush::Publish(kn::vcl::TPublished<TBrush>& p) {
    using kn::vcl::TNames;
    // The order in which values are applied matters: bsClear followed by a colour ends as bsSolid,
    // while a colour followed by bsClear stays clear.
    p.Color("Color", &TBrush::SetColor)
        .Enum("Style", &TBrush::SetStyle,
              TNames<TBrushStyle>{{"bsSolid", bsSolid},
                                  {"bsClear", bsClear},
                                  {"bsHorizontal", bsHorizontal},
                                  {"bsVertical", bsVertical},
                                  {"bsFDiagonal", bsFDiagonal},
                                  {"bsBDiagonal", bsBDiagonal},
                                  {"bsCross", bsCross},
                                  {"bsDiagCross", bsDiagCross}});
}
