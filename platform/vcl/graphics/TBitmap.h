#pragma once
// Pictures: the abstract graphic, the bitmap with its own canvas, and the
// picture holder that controls show.

#include <string>

#include "platform/vcl/graphics/TCanvas.h"

class KN_EXPORT TGraphic : public TPersistent {
    VCL_CLASS(TGraphic, TPersistent)

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual bool Empty() const = 0;
    // Draws the whole graphic into `rect` of the canvas.
    virtual void Draw(TCanvas* canvas, const RECT& rect) = 0;
    virtual void LoadFromFile(const std::string& path) = 0;

    // Pixels of the transparent colour are not drawn.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    TNotifyEvent OnChange;

protected:
    void Changed();

private:
    bool transparent_ = false;
};

class TBitmap;

// The canvas of a bitmap: a memory device context with the bitmap in it.
class KN_EXPORT TBitmapCanvas : public TCanvas {
    VCL_CLASS(TBitmapCanvas, TCanvas)

    explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
    ~TBitmapCanvas() override;
    // Lets the bitmap go out of the device context (before it changes).
    void FreeContext();

protected:
    void CreateHandle() override;

private:
    TBitmap* bitmap_;
    HDC memory_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

class KN_EXPORT TBitmap : public TGraphic {
    VCL_CLASS(TBitmap, TGraphic)

    TBitmap();
    ~TBitmap() override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // A new size keeps the pixels that still fit; new ones are white.
    void SetWidth(int width) override { SetSize(width, height_); }
    void SetHeight(int height) override { SetSize(width_, height); }
    void SetSize(int width, int height);
    bool Empty() const override { return !handle_; }
    void Draw(TCanvas* canvas, const RECT& rect) override;

    TCanvas* Canvas() { return &canvas_; }
    HBITMAP Handle() const { return handle_; }
    // Takes the bitmap over (and frees it with itself).
    void SetHandle(HBITMAP bitmap);
    // Gives the bitmap away: it is no longer this object's.
    HBITMAP ReleaseHandle();

    // A BITMAP resource of a module; EResNotFound when it has none.
    void LoadFromResourceName(HINSTANCE instance, const std::string& name);
    void LoadFromResourceID(HINSTANCE instance, int id);
    // A BMP file; EInvalidGraphic when it cannot be read.
    void LoadFromFile(const std::string& path) override;

    // The bottom-left pixel's colour.
    COLORREF TransparentColor();
    void Assign(TPersistent* source) override;

private:
    friend class TBitmapCanvas;
    void Replace(HBITMAP bitmap);

    HBITMAP handle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    TBitmapCanvas canvas_;
};

class KN_EXPORT TPicture : public TPersistent {
    VCL_CLASS(TPicture, TPersistent)

    TPicture() = default;
    ~TPicture() override;
    TGraphic* Graphic() const { return graphic_; }
    void SetGraphic(TGraphic* graphic);
    // The picture as a bitmap, made empty when it holds none.
    TBitmap* Bitmap();
    void SetBitmap(TBitmap* bitmap);
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    void LoadFromFile(const std::string& path);
    void Assign(TPersistent* source) override;

    TNotifyEvent OnChange;

    static void Publish(kn::vcl::TPublished<TPicture>& p);

private:
    void Changed();
    void Adopt(TGraphic* graphic);
    TGraphic* graphic_ = nullptr;
};

namespace kn::vcl {
// Copies a bitmap's pixels onto a device context, leaving out those of the
// key colour.
KN_EXPORT void DrawTransparent(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                               COLORREF key);
} // namespace kn::vcl
