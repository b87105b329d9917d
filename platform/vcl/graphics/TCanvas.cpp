/*
 * Draws through a GDI device context, selecting the canvas's font, pen and brush just before the
 * calls that use them. Drawing methods call the Require functions they need; these get the context
 * from RawHandle, select the tool and keep the object it displaced. Displaced objects go back when
 * a tool changes, when another context is set and on destruction, since GDI objects must not be
 * deleted while selected. Without a context, drawing does nothing and queries return a default.
 */
#include "platform/vcl/graphics/TCanvas.h"

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Regions.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/vcl/graphics/TBitmap.h"

VCL_DEFINE_CLASS(TCanvas, TPersistent)

TCanvas::TCanvas() {
    // The callback holds this canvas's address, and replacing a tool's OnChange would cut the
    // canvas off from the notice it needs before a handle is deleted.
    auto changed = [this](TObject* tool) { ToolChanged(tool); };
    font_.OnChange = changed;
    pen_.OnChange = changed;
    brush_.OnChange = changed;
}

TCanvas::~TCanvas() {
    // This body runs before the tool members are destroyed, and their destructors delete their
    // handles without calling OnChange.
    DeselectHandles();
}

HDC TCanvas::RawHandle() {
    // The base CreateHandle does nothing, so the result may still be null; the next call tries
    // again. An override has to deliver its context through SetHandle, as dc_ is private.
    if (!dc_)
        CreateHandle();
    return dc_;
}

HDC TCanvas::Handle() {
    RequireFont();
    RequirePen();
    RequireBrush();
    return dc_;
}

void TCanvas::SetHandle(HDC dc) {
    if (dc == dc_)
        return;
    // The saved originals belong to the old context, so they go back before dc_ is replaced. The
    // old context is not released here.
    DeselectHandles();
    dc_ = dc;
}

void TCanvas::DeselectHandles() {
    if (!dc_)
        return;
    if (oldFont_)
        SelectObject(dc_, oldFont_);
    if (oldPen_)
        SelectObject(dc_, oldPen_);
    if (oldBrush_)
        SelectObject(dc_, oldBrush_);
    oldFont_ = oldPen_ = oldBrush_ = nullptr;
}

void TCanvas::Refresh() {
    DeselectHandles();
}

// Finds the tool by address and takes out that one alone. Font colour and pen mode changes also
// come here, though their handle stays; the next Require call applies the new value.
void TCanvas::ToolChanged(TObject* tool) {
    // The tool's platform object is about to be deleted: put the original
    // back first. The next drawing selects the new one.
    if (!dc_)
        return;
    if (tool == &font_ && oldFont_) {
        SelectObject(dc_, oldFont_);
        oldFont_ = nullptr;
    } else if (tool == &pen_ && oldPen_) {
        SelectObject(dc_, oldPen_);
        oldPen_ = nullptr;
    } else if (tool == &brush_ && oldBrush_) {
        SelectObject(dc_, oldBrush_);
        oldBrush_ = nullptr;
    }
}

void TCanvas::RequireFont() {
    HDC dc = RawHandle();
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, font_.Handle());
    // The first object displaced is the context's own. A second call gets back font_'s own handle,
    // and saving that would lose the original.
    if (!oldFont_)
        oldFont_ = old;
    SetTextColor(dc, ColorToRGB(font_.Color()));
}

void TCanvas::RequirePen() {
    HDC dc = RawHandle();
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, pen_.Handle());
    if (!oldPen_)
        oldPen_ = old;
    SetROP2(dc, pen_.Rop2());
}

void TCanvas::RequireBrush() {
    HDC dc = RawHandle();
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, brush_.Handle());
    if (!oldBrush_)
        oldBrush_ = old;
    SetBkColor(dc, ColorToRGB(brush_.Color()));
    // For text, a clear brush leaves what is behind the glyphs, while any other fills their cells
    // with the background colour.
    SetBkMode(dc, brush_.Style() == bsClear ? TRANSPARENT : OPAQUE);
}

void TCanvas::FillRect(const RECT& rect) {
    RequireBrush();
    if (dc_)
        ::FillRect(dc_, &rect, brush_.Handle());
}

void TCanvas::FrameRect(const RECT& rect) {
    RequireBrush();
    if (dc_)
        ::FrameRect(dc_, &rect, brush_.Handle());
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    RequirePen();
    RequireBrush();
    if (dc_)
        ::Rectangle(dc_, left, top, right, bottom);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    RequirePen();
    RequireBrush();
    if (dc_)
        ::Ellipse(dc_, left, top, right, bottom);
}

void TCanvas::MoveTo(int x, int y) {
    if (HDC dc = RawHandle())
        MoveToEx(dc, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    RequirePen();
    if (dc_)
        ::LineTo(dc_, x, y);
}

void TCanvas::Polyline(const std::vector<POINT>& points) {
    RequirePen();
    if (dc_ && !points.empty())
        ::Polyline(dc_, points.data(), static_cast<int>(points.size()));
}

void TCanvas::Polygon(const std::vector<POINT>& points) {
    RequirePen();
    RequireBrush();
    if (dc_ && !points.empty())
        ::Polygon(dc_, points.data(), static_cast<int>(points.size()));
}

POINT TCanvas::PenPos() {
    POINT p{0, 0};
    if (HDC dc = RawHandle())
        GetCurrentPositionEx(dc, &p);
    return p;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    RequireFont();
    RequireBrush();
    if (!dc_)
        return;
    ExtTextOutA(dc_, x, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // Moves the pen position to the end of the text: x = 10 and a width of 30 give 40.
    MoveToEx(dc_, x + TextWidth(text), y, nullptr);
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const std::string& text) {
    RequireFont();
    RequireBrush();
    if (!dc_)
        return;
    UINT options = ETO_CLIPPED | (brush_.Style() == bsClear ? 0 : ETO_OPAQUE);
    ExtTextOutA(dc_, x, y, options, &rect, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

SIZE TCanvas::TextExtent(const std::string& text) {
    SIZE size{0, 0};
    RequireFont();
    if (dc_)
        GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

void TCanvas::DrawFocusRect(const RECT& rect) {
    RequireBrush();
    if (dc_)
        ::DrawFocusRect(dc_, &rect);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic) {
    if (graphic && !graphic->Empty())
        graphic->Draw(this, rect);
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect) {
    HDC d = Handle();
    HDC s = source ? source->Handle() : nullptr;
    if (!d || !s)
        return;
    StretchBlt(d, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, s, sourceRect.left,
               sourceRect.top, sourceRect.right - sourceRect.left, sourceRect.bottom - sourceRect.top,
               SRCCOPY);
}

COLORREF TCanvas::Pixels(int x, int y) {
    HDC dc = RawHandle();
    return dc ? GetPixel(dc, x, y) : CLR_INVALID;
}

void TCanvas::SetPixels(int x, int y, TColor color) {
    if (HDC dc = RawHandle())
        SetPixel(dc, x, y, ColorToRGB(color));
}

RECT TCanvas::ClipRect() {
    RECT r{0, 0, 0, 0};
    if (HDC dc = RawHandle())
        GetClipBox(dc, &r);
    return r;
}

void Frame3D(TCanvas* canvas, RECT& rect, TColor top, TColor bottom, int width) {
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetStyle(psSolid);
    // Makes right and bottom the last pixels inside, as Polyline draws on the coordinates
    // themselves. With {0, 0, 10, 10} and width 1 both become 9, the lines run along 0 and 9, and
    // the caller gets back {1, 1, 9, 9}.
    --rect.right;
    --rect.bottom;
    for (; width > 0; --width) {
        // Top colour from the bottom-left corner up and along the top; bottom
        // colour down the right edge and back along the bottom, over the
        // bottom-left corner.
        canvas->Pen()->SetColor(top);
        canvas->Polyline({{rect.left, rect.bottom}, {rect.left, rect.top}, {rect.right, rect.top}});
        canvas->Pen()->SetColor(bottom);
        canvas->Polyline({{rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left - 1, rect.bottom}});
        rect.left += 1;
        rect.top += 1;
        rect.right -= 1;
        rect.bottom -= 1;
    }
    ++rect.right;
    ++rect.bottom;
}
