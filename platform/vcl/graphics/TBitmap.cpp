/*
 * Holds bitmaps in memory, draws them and lets controls share them through a picture holder. A
 * TBitmap owns its platform bitmap, and its canvas selects that bitmap into a memory context on
 * first use; the context has to be released before the bitmap is replaced, deleted or given away.
 * New contents go through Replace, which keeps handle, size and change notice in step. A TPicture
 * owns one graphic and passes that graphic's changes on as its own.
 */
#include "platform/vcl/graphics/TBitmap.h"

#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TGraphic, TPersistent)
VCL_DEFINE_CLASS(TBitmapCanvas, TCanvas)
VCL_DEFINE_CLASS(TBitmap, TGraphic)
VCL_DEFINE_CLASS(TPicture, TPersistent)

void TGraphic::SetTransparent(bool transparent) {
    if (transparent == transparent_)
        return;
    transparent_ = transparent;
    Changed();
}

void TGraphic::Changed() {
    if (OnChange)
        OnChange(this);
}

// --- TBitmapCanvas ---

TBitmapCanvas::~TBitmapCanvas() {
    FreeContext();
}

// An empty bitmap gets no context, so the canvas stays without a handle and TBitmap::Draw has
// nothing to copy.
void TBitmapCanvas::CreateHandle() {
    if (!bitmap_->handle_)
        return;
    memory_ = CreateCompatibleDC(nullptr);
    // The context's first bitmap is kept, because it must be put back before the context is
    // deleted.
    oldBitmap_ = SelectObject(memory_, bitmap_->handle_);
    SetHandle(memory_);
}

// The canvas lets go of the context first, then the bitmap is deselected, then the context is
// deleted. A second call does nothing, and the next use of the canvas makes a new context.
void TBitmapCanvas::FreeContext() {
    if (!memory_)
        return;
    SetHandle(nullptr);
    SelectObject(memory_, oldBitmap_);
    DeleteDC(memory_);
    memory_ = nullptr;
    oldBitmap_ = nullptr;
}

// --- TBitmap ---

TBitmap::TBitmap() : canvas_(this) {}

TBitmap::~TBitmap() {
    // The platform does not delete a bitmap that is still selected, and the canvas member is
    // destroyed only after this body has run.
    canvas_.FreeContext();
    if (handle_)
        DeleteObject(handle_);
}

// Takes ownership of the bitmap; null makes this object empty. Passing the handle already held
// keeps it and reads its size again.
void TBitmap::Replace(HBITMAP bitmap) {
    canvas_.FreeContext();
    if (handle_ && handle_ != bitmap)
        DeleteObject(handle_);
    handle_ = bitmap;
    width_ = height_ = 0;
    if (bitmap) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        width_ = info.bmWidth;
        // A negative height describes row order, not size, so its absolute value is kept.
        height_ = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    }
    Changed();
}

// Builds a new bitmap and copies the old pixels to its top-left corner. Going from 10x10 to 20x5
// keeps the upper 5 rows and leaves the right 10 columns white. A size of zero or less in either
// direction empties the bitmap.
void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    if (width <= 0 || height <= 0) {
        Replace(nullptr);
        return;
    }
    HDC screen = GetDC(nullptr);
    // Made to match the screen's context, since a new memory context holds a monochrome bitmap and
    // would give a monochrome result.
    HBITMAP fresh = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    if (!fresh)
        throw EInvalidGraphic("Bitmap image is not valid");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, fresh);
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    if (handle_) {
        HDC from = canvas_.Handle();
        BitBlt(dc, 0, 0, width_, height_, from, 0, 0, SRCCOPY);
    }
    // The new bitmap must leave this context before the canvas can select it into its own.
    SelectObject(dc, old);
    DeleteDC(dc);
    Replace(fresh);
}

void TBitmap::Draw(TCanvas* canvas, const RECT& rect) {
    HDC dest = canvas->Handle();
    HDC source = canvas_.Handle();
    if (!dest || !source)
        return;
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // DrawTransparent does not scale, so it is used when the target has exactly the bitmap's size;
    // other sizes are stretched.
    if (Transparent() && w == width_ && h == height_)
        kn::vcl::DrawTransparent(dest, rect.left, rect.top, w, h, source, 0, 0, TransparentColor());
    else
        StretchBlt(dest, rect.left, rect.top, w, h, source, 0, 0, width_, height_, SRCCOPY);
}

void TBitmap::SetHandle(HBITMAP bitmap) {
    Replace(bitmap);
}

// The caller gets a bitmap that is in no context and must delete it.
HBITMAP TBitmap::ReleaseHandle() {
    canvas_.FreeContext();
    HBITMAP h = handle_;
    handle_ = nullptr;
    width_ = height_ = 0;
    Changed();
    return h;
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const std::string& name) {
    // Loaded before Replace, so a failure throws with the old bitmap still in place. The other
    // loaders keep the same order.
    HBITMAP b = LoadBitmapA(instance, name.c_str());
    if (!b)
        throw EResNotFound("Resource " + name + " not found");
    Replace(b);
}

void TBitmap::LoadFromResourceID(HINSTANCE instance, int id) {
    HBITMAP b = LoadBitmapA(instance, MAKEINTRESOURCE(id));
    if (!b)
        throw EResNotFound("Resource " + std::to_string(id) + " not found");
    Replace(b);
}

void TBitmap::LoadFromFile(const std::string& path) {
    auto* b = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!b)
        throw EInvalidGraphic("Bitmap image is not valid: " + path);
    Replace(b);
}

COLORREF TBitmap::TransparentColor() {
    if (!handle_)
        return 0;
    return canvas_.Pixels(0, height_ - 1);
}

// Copies the pixels, so the two objects do not share a handle. Assigning to itself returns early,
// as the steps below would wipe the source.
void TBitmap::Assign(TPersistent* source) {
    if (!source) {
        Replace(nullptr);
        return;
    }
    if (auto* b = As<TBitmap>(source)) {
        if (b == this)
            return;
        if (b->Empty()) {
            Replace(nullptr);
        } else {
            // Emptying first makes SetSize create a new bitmap even at an equal size, with no old
            // pixels to carry over.
            Replace(nullptr);
            SetSize(b->width_, b->height_);
            BitBlt(canvas_.Handle(), 0, 0, width_, height_, b->canvas_.Handle(), 0, 0, SRCCOPY);
        }
        SetTransparent(b->Transparent());
        // Drawing into the canvas raises no notice, so this one reports the finished pixels.
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

// --- TPicture ---

TPicture::~TPicture() {
    delete graphic_;
}

// Takes ownership of the graphic, frees the former one and forwards its changes. It raises no
// notice itself; callers do so afterwards.
void TPicture::Adopt(TGraphic* graphic) {
    if (graphic_ != graphic)
        delete graphic_;
    graphic_ = graphic;
    if (graphic_)
        graphic_->OnChange = [this](TObject*) { Changed(); };
}

void TPicture::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPicture::SetGraphic(TGraphic* graphic) {
    if (!graphic) {
        Adopt(nullptr);
        Changed();
        return;
    }
    // The picture keeps its own copy and the caller keeps the bitmap passed in. The copy is made
    // before Adopt frees the old graphic, so passing the picture's own bitmap works too.
    if (auto* b = As<TBitmap>(graphic)) {
        auto* copy = new TBitmap;
        copy->Assign(b);
        Adopt(copy);
        Changed();
        return;
    }
    throw EInvalidGraphic("Unsupported picture: " + graphic->ClassName());
}

TBitmap* TPicture::Bitmap() {
    if (!As<TBitmap>(graphic_)) {
        Adopt(new TBitmap);
        Changed();
    }
    return static_cast<TBitmap*>(graphic_);
}

void TPicture::SetBitmap(TBitmap* bitmap) {
    SetGraphic(bitmap);
}

// Loads into a separate bitmap, so a failed load frees that one, passes the exception on and
// leaves the current picture as it was.
void TPicture::LoadFromFile(const std::string& path) {
    auto* b = new TBitmap;
    try {
        b->LoadFromFile(path);
    } catch (...) {
        delete b;
        throw;
    }
    Adopt(b);
    Changed();
}

void TPicture::Assign(TPersistent* source) {
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* p = As<TPicture>(source)) {
        SetGraphic(p->graphic_);
        return;
    }
    if (auto* g = As<TGraphic>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::Publish(kn::vcl::TPublished<TPicture>& p) {
    p.Bitmap("Bitmap", &TPicture::Bitmap);
}

namespace kn::vcl {

// Compares and copies one pixel at a time, so the cost grows with the area: 32x32 takes 1024
// reads.
void DrawTransparent(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                     COLORREF key) {
    if (width <= 0 || height <= 0)
        return;
    // Only the three colour bytes count, so a key of 0x02FF00FF matches a pixel of 0x00FF00FF.
    key &= 0xFFFFFF;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            COLORREF c = GetPixel(source, sx + i, sy + j);
            // CLR_INVALID means the position lies outside the source, and such pixels are left
            // out.
            if (c != CLR_INVALID && (c & 0xFFFFFF) != key)
                SetPixelV(dest, x + i, y + j, c);
        }
}

} // namespace kn::vcl
