// The size limit of images read from files.

#include "converter/engine/formats/FFImgIO.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

void FFCheckImageSize(LONGLONG width, LONGLONG height, LONG bitsPerPixel) {
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || width > 0xFFFFFF || height > 0xFFFFFF ||
        width * height * ((bitsPerPixel + 7) / 8) > kFFMaxImageBytes)
        ErrSet(kErrFamilyImage, 1);
}

} // namespace framemill
