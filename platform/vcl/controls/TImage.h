#pragma once
// Pictures on a form. Canvas draws into the picture's bitmap, which it
// makes (the control's size) the first time when the picture has none.

#include <memory>

#include "platform/vcl/controls/TCustomControl.h"
#include "platform/vcl/graphics/TBitmap.h"

class KN_EXPORT TImage : public TGraphicControl {
    VCL_CLASS(TImage, TGraphicControl)

    explicit TImage(TComponent* owner);

    TPicture* Picture() { return &picture_; }
    void SetPicture(TPicture* picture) { picture_.Assign(picture); }
    TCanvas* Canvas();
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Center() const { return center_; }
    void SetCenter(bool center);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    static void Publish(kn::vcl::TPublished<TImage>& p);

protected:
    void Paint() override;

private:
    void PictureChanged();
    TBitmap* PictureBitmap() { return picture_.Bitmap(); }

    TPicture picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool autoSize_ = false;
    bool transparent_ = false;
};
