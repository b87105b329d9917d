// JPEG images.

#include "converter/engine/formats/FF_JPG.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/conform.h"
#include "platform/codecs/image/ImgLib.h"

namespace framemill {

namespace {
// Loads, saves and describes JPEG images by passing file names and pixel buffers to the image
// library, where a nonzero result means failure. JPGLoad and JPGInfo both ask for the size and
// component count first. The quality kept here is shared by later JPGSave calls; JPGSetSaveOpts
// hands an output's setting to JPGSetOptions, so it must run before the save it is meant for.
LONG gJpgQuality = 85;
} // namespace

LONG JPGSetOptions(LONG quality) {
    // The mark is tested before clamping, because clamping would turn it into a real quality. 120
    // becomes 100 and -5 becomes 0.
    if (quality != kUnsetMark)
        gJpgQuality = ClampInt(quality, 0, 100);
    return gJpgQuality;
}

void JPGLoad(const std::string& fileName, Qimg& image) {
    Monitored("FF_JPG.JPGLoad", [&] {
        int width = 0, height = 0, components = 0;
        if (info_JPEG_file(fileName.c_str(), &width, &height, &components) != 0) {
            ErrSet(kErrFamilyImage, 8);
            return;
        }
        FFCheckImageSize(width, height, components * 8);
        // The library reads into a buffer that must already exist, so it is sized from the facts
        // just fetched.
        _imgalloc_(image, width, height, "FF_JPG.JPGLoad.img", __LINE__, components * 8);
        if (read_JPEG_file(fileName.c_str(), image.Pixels, &width, &height, &components) != 0) {
            ErrSet(kErrFamilyImage, 8);
            return;
        }
        ImgSetSize(image, width, height, components * 8);
        if (components == 1)
            PalGreyRamp(image.Palette);
    });
}

void JPGSave(const std::string& fileName, Qimg& image) {
    QffImg ffi;
    Monitored("FF_JPG.JPGSave", [&] {
        FFInit(kFmtJPEG, ffi, image, 1);
        // What gets written is the image FFInit prepared, so FFDone has to wait until the write is
        // over.
        const Qimg& out = *ffi.Image;
        if (write_JPEG_file(fileName.c_str(), out.Pixels, out.Width, out.Height, gJpgQuality) != 0) {
            ErrSet(kErrFamilyImage, 11);
            return;
        }
        FFDone(ffi);
    });
}

void JPGInfo(const std::string& fileName, QffInfo& info) {
    Monitored("FF_JPG.JPGInfo", [&] {
        int width = 0, height = 0, components = 0;
        if (info_JPEG_file(fileName.c_str(), &width, &height, &components) != 0) {
            ErrSet(kErrFamilyImage, 8);
            return;
        }
        info.FileSize = FFFileSize(fileName);
        info.Image.Width = width;
        info.Image.Height = height;
        info.Image.BytesPerPixel = components;
        info.Image.BitsPerPixel = components * 8;
        info.Image.FrameCount = 1;
        info.Image.CompressionName = "JFIF 1.02";
        info.Image.HasImage = width > 0 ? -1 : 0;
        info.Image.Supported = width > 0 ? -1 : 0;
    });
}

void JPGSetSaveOpts(const QffSaveOpts& options) {
    JPGSetOptions(options.PreparedJpegQuality);
}

} // namespace framemill
