#include "converter/engine/formats/FF_GIF.h"
#include "converter/engine/image/IMGBasic.h"
#include "fuzz/imageformats/FuzzImageFile.h"

// The first frame as a still, then every frame of the animation and one
// frame back from the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return imgfuzz::Run(data, size, ".gif", [](const std::string& name) {
        framemill::Qimg image;
        framemill::GIFLoadFirst(name, image);
        framemill::QGifFile file;
        framemill::GIFOpen(file, name, false);
        const LONG frames = file.FrameCount < 64 ? file.FrameCount : 64;
        for (LONG n = 1; n <= frames; ++n)
            framemill::GIFLoad(file, image, n, 2);
        if (frames > 1)
            framemill::GIFLoad(file, image, frames - 1, 2);
        framemill::GIFClose(file);
        framemill::ImgFree(image);
    });
}
