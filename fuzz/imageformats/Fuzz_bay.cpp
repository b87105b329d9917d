/*
 * Loads the input as a single BAY image through the shared file runner, then frees that image.
 */
#include "converter/engine/formats/FF_BAY.h"
#include "converter/engine/image/IMGBasic.h"
#include "fuzz/imageformats/FuzzImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return imgfuzz::Run(data, size, ".bay", [](const std::string& name) {
        framemill::Qimg image;
        framemill::BayLoad(name, image);
        framemill::ImgFree(image);
    });
}
