/*
 * Steps through a FLIC animation with one file record and one image reused for each frame.
 */
#include "converter/engine/formats/FF_FLC.h"
#include "converter/engine/image/IMGBasic.h"
#include "fuzz/imageformats/FuzzImageFile.h"

// Every frame in order, then one back from the end (a rewind).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return imgfuzz::Run(data, size, ".flc", [](const std::string& name) {
        framemill::QFlcFile file;
        framemill::Qimg image;
        framemill::FLCOpen(file, name);
        // The limit is 4194304 pixels, so 2048 x 2048 still passes; the product is formed in 64
        // bits to keep large sides from overflowing.
        if (static_cast<long long>(file.Width) * file.Height > 4 << 20)
            return framemill::FLCClose(file);
        const LONG frames = file.FrameCount < 64 ? file.FrameCount : 64;
        for (LONG n = 1; n <= frames; ++n)
            framemill::FLCLoad(file, image, n, 2);
        // With a single frame, frames - 1 would ask for frame 0, but numbering starts at 1.
        if (frames > 1)
            framemill::FLCLoad(file, image, frames - 1, 2);
        framemill::FLCClose(file);
        framemill::ImgFree(image);
    });
}
