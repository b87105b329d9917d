/*
 * Declares a common base that caches one GDI handle, and three tools that supply the values and a
 * Make to build it. The typed Handle methods go through Object, so a handle is valid until the
 * next change of the tool and should be asked for again rather than stored. Getters read plain
 * fields and never create a GDI object.
 */
#pragma once
// The drawing tools of a canvas: font, pen and brush. Each keeps its
// platform object, made when first asked for and again after a change, and
// tells its owner of changes through OnChange.

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "platform/vcl/classes/Sets.h"
#include "platform/vcl/classes/TStrings.h"
#include "platform/vcl/graphics/TColor.h"

class KN_EXPORT TGraphicsObject : public TPersistent {
    VCL_CLASS(TGraphicsObject, TPersistent)

    ~TGraphicsObject() override;
    // Called during a change, with the new values already stored. It may be empty; a canvas sets
    // it for its own three tools.
    TNotifyEvent OnChange;

protected:
    // For setters whose value goes into the GDI object. Call it after storing the value, since the
    // owner may ask for the handle at once.
    void Changed();
    // The platform object, made on demand by Make.
    HGDIOBJ Object();
    virtual HGDIOBJ Make() = 0;
    // Deletes the handle without telling the owner, unlike Changed.
    void Forget();

private:
    // Owned by this tool and deleted by it, so no two tools may hold the same handle. Null means
    // not made yet, or dropped by a change.
    HGDIOBJ object_ = nullptr;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = BYTE;

// The screen's resolution for point sizes.
constexpr int kPixelsPerInch = 96;

class KN_EXPORT TFont : public TGraphicsObject {
    VCL_CLASS(TFont, TGraphicsObject)

    TFont();
    HFONT Handle() { return static_cast<HFONT>(Object()); }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    // Points; Height is -MulDiv(Size, 96, 72) pixels.
    int Size() const;
    void SetSize(int size);
    int Height() const { return height_; }
    void SetHeight(int height);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);

    void Assign(TPersistent* source) override;
    // Compares the six font values; the handle and OnChange do not count.
    bool SameAs(const TFont& other) const;

    static void Publish(kn::vcl::TPublished<TFont>& p);

protected:
    HGDIOBJ Make() override;

private:
    std::string name_ = "MS Sans Serif";
    // Corresponds to 8 points at 96 pixels per inch.
    int height_ = -11;
    TFontStyles style_;
    TColor color_ = clWindowText;
    TFontCharset charset_ = 1; // DEFAULT_CHARSET
    TFontPitch pitch_ = fpDefault;
};

// The order is the index into the style table in TPen::Make.
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The order is the index into the table in TPen::Rop2, so a new mode needs an entry at the same
// place there.
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class KN_EXPORT TPen : public TGraphicsObject {
    VCL_CLASS(TPen, TGraphicsObject)

    TPen() = default;
    HPEN Handle() { return static_cast<HPEN>(Object()); }
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode mode);
    // The raster operation of Mode (R2_*).
    int Rop2() const;
    void Assign(TPersistent* source) override;

    static void Publish(kn::vcl::TPublished<TPen>& p);

protected:
    HGDIOBJ Make() override;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

// The numbers index the hatch table in TBrush::Make, where the first two styles have cases of
// their own.
enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class KN_EXPORT TBrush : public TGraphicsObject {
    VCL_CLASS(TBrush, TGraphicsObject)

    TBrush() = default;
    HBRUSH Handle() { return static_cast<HBRUSH>(Object()); }
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    void Assign(TPersistent* source) override;

    static void Publish(kn::vcl::TPublished<TBrush>& p);

protected:
    HGDIOBJ Make() override;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};
