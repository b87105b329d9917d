/*
 * Carries one frame through the picture steps, using two picture references in a single static
 * working record. _FunBegin must come first, as it points them at the engine's pictures; _FunChain
 * then runs the steps, and _FunEnd hands back whichever picture is current. Steps read their sizes
 * and modes from OutSet(), and those that write a new picture into img2P finish with _FunSwap, so
 * the next step finds it in img1P.
 */
#include "converter/app/model/Chain.h"

#include <utility>

#include "converter/app/model/Common.h"
#include "converter/app/model/Optic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/ImpressTone.h"
#include "converter/engine/image/ImgGeometry.h"
#include "converter/engine/image/PalOpt.h"

namespace framemill {

namespace {

QWorkingData& W() {
    static QWorkingData work;
    return work;
}

// Valid only after _FunBegin; until then the pointer is null.
Qimg& Img1() {
    return *W().img1P;
}
Qimg& Img2() {
    return *W().img2P;
}

// A picture of the scale size filled with the border colour in img2P, the
// current picture inserted at (x, y), and the two exchanged.
void PutOnBorder(LONG x, LONG y) {
    const QOutSet& o = OutSet();
    const LONG width = o.scaleWidth, height = o.scaleHeight;
    // Made with 24 bits whatever the depth of the inserted picture; the output depth is settled
    // later by _FunConvBit.
    _imgalloc_(Img2(), width, height, "MainUnit._FunScaleBorder.gWork.img2P^", __LINE__, 24);
    FillColor(Img2(), 0, width * height, static_cast<COLORREF>(o.borderColor));
    ImgInsert(Img1(), Img2(), x, y);
    _FunSwap();
}

} // namespace

QWorkingData& Work() {
    return W();
}

void _FunBegin(const QConFuncRec& func, bool keepSource) {
    QWorkingData& w = W();
    w.frameIndex = func.Position;
    w.img1P = func.SrcImg;
    w.img2P = func.WorkImg;
    w.keep = keepSource ? func.SrcImg : nullptr;
    // With 100 frames in total, index 99 is the last: 99 >= 100 - 1 gives -1, while 98 gives 0.
    w.isLast = w.frameIndex >= w.videoTotal - 1 ? -1 : 0;
}

// Passes a pointer, not a copy. The result can be the engine's own picture or the chain's spare,
// so it holds only until the chain writes there again.
void _FunEnd(QConFuncRec& func) {
    func.ResultImg = W().img1P;
}

// With keep set, source S and work picture K: the first swap makes K current and would leave S as
// the next target, so the spare takes its place. The second swap makes the spare current and K the
// target. S never becomes a target, and from then on K and the spare alternate.
void _FunSwap() {
    QWorkingData& w = W();
    std::swap(w.img1P, w.img2P);
    if (w.keep && w.img2P == w.keep)
        w.img2P = &w.spare;
}

void _FunResize(LONG width, LONG height) {
    if (width <= 0 || height <= 0)
        return;
    if (OutSet().scaleMethod == 0)
        ImgResize(Img1(), Img2(), width, height);
    else
        ImgResample(Img1(), Img2(), width, height);
    _FunSwap();
}

void _FunScaleBorder() {
    const QOutSet& o = OutSet();
    LONG x = 0, y = 0, width = 0, height = 0;
    CalcBoxResize(Img1().Width, Img1().Height, o.scaleWidth, o.scaleHeight, true, x, y, width, height);
    if (width != Img1().Width || height != Img1().Height)
        _FunResize(width, height);
    // If a picture is fitted to 720 x 540 for a scale size of 720 x 576, the height falls short
    // (540 < 576) and the border fills the rest.
    if (width < o.scaleWidth || height < o.scaleHeight)
        PutOnBorder(x, y);
}

void _FunScaleCrop() {
    const QOutSet& o = OutSet();
    LONG x = 0, y = 0, width = 0, height = 0;
    CalcCropResize(Img1().Width, Img1().Height, o.scaleWidth, o.scaleHeight, true, x, y, width, height);
    if (width != Img1().Width || height != Img1().Height)
        _FunResize(width, height);
    // Img1() is asked again because the resize may have exchanged the pictures.
    if (Img1().Width != o.scaleWidth || Img1().Height != o.scaleHeight) {
        // An offset outside the picture would leave nothing to cut, so the cut starts at the top
        // left corner instead.
        if (x >= Img1().Width || y >= Img1().Height)
            x = y = 0;
        ImgCrop(Img1(), Img2(), x, y, o.scaleWidth, o.scaleHeight);
        _FunSwap();
    }
}

// Never rescales: what is too large is cut, what is too small gets a border. For a scale size of
// 640 x 480, an 800 x 600 picture is cut from (80, 60), and a 320 x 240 one is placed at (160,
// 120).
void _FunScaleCenter() {
    const QOutSet& o = OutSet();
    const LONG width = Img1().Width, height = Img1().Height;
    if (width > o.scaleWidth || height > o.scaleHeight) {
        const LONG x = width > o.scaleWidth ? (width - o.scaleWidth) / 2 : 0;
        const LONG y = height > o.scaleHeight ? (height - o.scaleHeight) / 2 : 0;
        ImgCrop(Img1(), Img2(), x, y, o.scaleWidth, o.scaleHeight);
        _FunSwap();
    }
    if (Img1().Width < o.scaleWidth || Img1().Height < o.scaleHeight) {
        const LONG x = (o.scaleWidth - Img1().Width) / 2;
        const LONG y = (o.scaleHeight - Img1().Height) / 2;
        _imgalloc_(Img2(), o.scaleWidth, o.scaleHeight, "MainUnit._FunScaleCenter.gWork.img2P^", __LINE__,
                   24);
        FillColor(Img2(), 0, o.scaleWidth * o.scaleHeight, static_cast<COLORREF>(o.borderColor));
        ImgInsert(Img1(), Img2(), std::max<LONG>(x, 0), std::max<LONG>(y, 0));
        _FunSwap();
    }
}

void _FunScale() {
    const QOutSet& o = OutSet();
    const Qimg& image = Img1();
    if (o.scaleWidth <= 0 || o.scaleHeight <= 0)
        return;
    if (image.Width == o.scaleWidth && image.Height == o.scaleHeight)
        return;
    // One side too large is enough: 800 x 400 going to 640 x 480 uses largeMode, although its
    // height is below the target.
    const bool larger = o.scaleWidth < image.Width || o.scaleHeight < image.Height;
    switch (larger ? o.largeMode : o.smallMode) {
    case kFitBorder:
        _FunScaleBorder();
        break;
    case kFitCrop:
        _FunScaleCrop();
        break;
    case kFitCenter:
        _FunScaleCenter();
        break;
    default:
        _FunResize(o.scaleWidth, o.scaleHeight);
        break;
    }
}

void _FunCrop() {
    const QOutSet& o = OutSet();
    if (!o.cropLeft && !o.cropRight && !o.cropTop && !o.cropBottom)
        return;
    // The margins are counted against the scale size: 720 wide with 8 off each side leaves 704.
    // Margins that leave nothing, or start outside the current picture, skip the step.
    const LONG width = o.scaleWidth - o.cropLeft - o.cropRight;
    const LONG height = o.scaleHeight - o.cropTop - o.cropBottom;
    if (width <= 0 || height <= 0 || o.cropLeft < 0 || o.cropTop < 0 || o.cropLeft >= Img1().Width ||
        o.cropTop >= Img1().Height)
        return;
    ImgCrop(Img1(), Img2(), o.cropLeft, o.cropTop, width, height);
    _FunSwap();
}

void _FunRotate() {
    const LONG rotation = OutSet().rotation;
    if (rotation < 1 || rotation > 3)
        return;
    ImgRotate(Img1(), Img2(), rotation);
    _FunSwap();
}

void _FunOptic() {
    QWorkingData& w = W();
    for (const QOpticItem* item : OpticList()) {
        if (!item->params)
            continue;
        // Both ends of the range belong to it: 10 to 20 covers frames 10 and 20 but not 21.
        // Without a frame index the range is ignored and the effect applies.
        if (w.frameIndex != kUnsetMark && (w.frameIndex < item->rangeStart || w.frameIndex > item->rangeEnd))
            continue;
        Qimg* result = nullptr;
        FnRun(item->id, Img1(), Img2(), *item->params, result);
        // The effect reports which picture holds its result. Only one written to img2P needs the
        // exchange, after which the next effect builds on it.
        if (result == w.img2P)
            _FunSwap();
    }
}

void _FunFinalSize() {
    const QOutSet& o = OutSet();
    // A final size of zero or less is caught in _FunResize, which then leaves the picture alone.
    if (Img1().Width != o.finalWidth || Img1().Height != o.finalHeight)
        _FunResize(o.finalWidth, o.finalHeight);
}

void _FunGrayscale() {
    const QOutSet& o = OutSet();
    if (!o.grayscale)
        return;
    // Deeper pictures bound for 8-bit output are converted to that depth here in one go, so
    // outside the palette mode _FunConvBit has nothing left to do.
    if (o.colorDepth != 8 || Img1().BitsPerPixel == 8)
        ImgGray(Img1(), Img2());
    else
        ImgConvBppEx(Img1(), Img2(), 8, 2);
    _FunSwap();
}

void _FunConvBit() {
    Monitored("MainUnit._FunConvBit", [&] {
        QWorkingData& w = W();
        const QOutSet& o = OutSet();
        if (w.paletteMode) {
            // The first pass only counts colours and leaves the picture as it is; the second
            // remaps it. All frames must therefore be counted before the first one is remapped.
            if (w.pass == 1) {
                PalCountColors(Img1());
            } else {
                PalRemap(Img1(), Img2(), o.dithering != 0);
                _FunSwap();
            }
            return;
        }
        if (Img1().BitsPerPixel == o.colorDepth)
            return;
        if (o.colorDepth == 8 && o.dithering)
            ImgConvBppEx(Img1(), Img2(), 8, 1);
        else
            ImgConvBpp(Img1(), Img2(), o.colorDepth);
        _FunSwap();
    });
}

// The order matters: crop margins refer to the scaled picture, and the depth conversion comes last
// because the border steps produce 24-bit pictures.
void _FunChain() {
    Monitored("MainUnit._FunChain", [&] {
        _FunScale();
        _FunCrop();
        _FunRotate();
        _FunOptic();
        _FunFinalSize();
        _FunGrayscale();
        _FunConvBit();
    });
}

} // namespace framemill
