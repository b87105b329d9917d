#pragma once
// A drawing surface: a device context with a font, a pen and a brush that
// are put into it as drawing needs them. A canvas of a control or a bitmap
// makes its device context itself when first asked (CreateHandle).

#include <string>
#include <vector>

#include "platform/base/Types.h"
#include "platform/vcl/graphics/TGraphicsObject.h"

class TGraphic;

class KN_EXPORT TCanvas : public TPersistent {
    VCL_CLASS(TCanvas, TPersistent)

    TCanvas();
    ~TCanvas() override;

    // The device context with the font, pen and brush in it; asking for it
    // makes one when the canvas can.
    HDC Handle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return dc_ != nullptr; }

    TFont* Font() { return &font_; }
    TPen* Pen() { return &pen_; }
    TBrush* Brush() { return &brush_; }
    void SetFont(TFont* font) { font_.Assign(font); }

    void FillRect(const RECT& rect);
    void FrameRect(const RECT& rect);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const RECT& rect) { Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
    void Ellipse(int left, int top, int right, int bottom);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<POINT>& points);
    void Polygon(const std::vector<POINT>& points);
    POINT PenPos();
    void TextOut(int x, int y, const std::string& text);
    // Text at (x, y) cut to `rect`; an opaque brush fills the rectangle.
    void TextRect(const RECT& rect, int x, int y, const std::string& text);
    SIZE TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    // Dotted rectangle drawn by inversion: a second call removes it.
    void DrawFocusRect(const RECT& rect);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const RECT& rect, TGraphic* graphic);
    void CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect);
    COLORREF Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);
    RECT ClipRect();

    // Takes the tools out of the device context (before it goes).
    void Refresh();

protected:
    virtual void CreateHandle() {}
    void RequireFont();
    void RequirePen();
    void RequireBrush();
    void DeselectHandles();

private:
    HDC RawHandle();
    void ToolChanged(TObject* tool);

    HDC dc_ = nullptr;
    TFont font_;
    TPen pen_;
    TBrush brush_;
    HGDIOBJ oldFont_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr;
};

// Rings `width` pixels deep inside `rect`: the top and left edges in `top`,
// the right and bottom edges in `bottom`; `rect` comes back inside them.
KN_EXPORT void Frame3D(TCanvas* canvas, RECT& rect, TColor top, TColor bottom, int width);

inline RECT Rect(int left, int top, int right, int bottom) {
    return RECT{left, top, right, bottom};
}
inline RECT Bounds(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}
inline POINT Point(int x, int y) {
    return POINT{x, y};
}
