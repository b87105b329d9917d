/*
 * Shows a picture on a form and keeps the control in step with it. A change to the picture arrives
 * through its OnChange and runs PictureChanged, which may resize the control, passes on the
 * transparency and asks for a repaint. Paint then picks a target rectangle from the stretch and
 * center settings.
 */
#include "platform/vcl/controls/TImage.h"

#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TImage, TGraphicControl)

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
    TControl::SetBounds(0, 0, 105, 105);
    picture_.OnChange = [this](TObject*) { PictureChanged(); };
}

TCanvas* TImage::Canvas() {
    TBitmap* b = picture_.Bitmap();
    if (b->Empty())
        b->SetSize(Width(), Height());
    return b->Canvas();
}

void TImage::PictureChanged() {
    // A picture without a width or height leaves the control's size alone, so the control doesn't
    // shrink to nothing.
    if (autoSize_ && picture_.Width() > 0 && picture_.Height() > 0)
        SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
    // The setting is passed on at each change, because the picture may now hold a different
    // graphic.
    if (TGraphic* g = picture_.Graphic())
        g->SetTransparent(transparent_);
    Invalidate();
}

void TImage::Paint() {
    // The base class is named on purpose: this class's Canvas gives the picture's own bitmap, not
    // the surface to paint on.
    TCanvas* c = TGraphicControl::Canvas();
    TGraphic* g = picture_.Graphic();
    if (!g || g->Empty())
        return;
    RECT r;
    // Stretching wins over centering when both are on.
    if (stretch_) {
        r = ClientRect();
    } else if (center_) {
        // A control 105 wide with a picture 45 wide gives x = 30. A picture 205 wide gives -50, so
        // it overhangs both sides equally.
        int x = (Width() - g->Width()) / 2, y = (Height() - g->Height()) / 2;
        r = Bounds(x, y, g->Width(), g->Height());
    } else {
        r = Bounds(0, 0, g->Width(), g->Height());
    }
    c->StretchDraw(r, g);
}

void TImage::SetStretch(bool stretch) {
    stretch_ = stretch;
    Invalidate();
}

void TImage::SetCenter(bool center) {
    center_ = center;
    Invalidate();
}

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    PictureChanged();
}

void TImage::SetTransparent(bool transparent) {
    transparent_ = transparent;
    PictureChanged();
}

void TImage::Publish(kn::vcl::TPublished<TImage>& p) {
    p.Object("Picture", &TImage::Picture)
        .Boolean("Stretch", &TImage::SetStretch)
        .Boolean("Center", &TImage::SetCenter)
        .Boolean("AutoSize", &TImage::SetAutoSize)
        .Boolean("Transparent", &TImage::SetTransparent);
}
