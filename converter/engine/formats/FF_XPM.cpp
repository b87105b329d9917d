// XPM images.

#include "converter/engine/formats/FF_XPM.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/conform.h"
#include "platform/codecs/image/ImgLib.h"

namespace framemill {

// Moves XPM pictures between files and 24-bit images through ReadXpm and WriteXpm, which share one
// record for size, pixels and flags. XPMLoad reads twice: the first pass yields the size that is
// checked and used to allocate the image, the second runs with the record pointing at that image's
// pixels. XPMInfo needs the first pass alone.
void XPMLoad(const std::string& fileName, Qimg& image) {
    Monitored("FF_XPM.XPMLoad", [&] {
        ImgXpmRec rec;
        if (ReadXpm(fileName.c_str(), &rec) != 0) {
            ErrSet(kErrFamilyImage, 8);
            return;
        }
        FFCheckImageSize(rec.Width, rec.Height, 24);
        _imgalloc_(image, rec.Width, rec.Height, "FF_XPM.XPMLoad.img", __LINE__, 24);
        rec.Pixels = image.Pixels;
        rec.Flags = 0;
        if (ReadXpm(fileName.c_str(), &rec) != 0)
            ErrSet(kErrFamilyImage, 8);
    });
}

void XPMSave(const std::string& fileName, Qimg& image) {
    QffImg ffi;
    Monitored("FF_XPM.XPMSave", [&] {
        // The size and pixels handed to the writer below come from ffi.Image, so FFInit has to run
        // before the record is filled.
        FFInit(kFmtXPM, ffi, image, 1);
        ImgXpmRec rec;
        rec.Width = ffi.Image->Width;
        rec.Height = ffi.Image->Height;
        rec.Pixels = ffi.Image->Pixels;
        rec.Flags = 0;
        if (WriteXpm(fileName.c_str(), &rec) != 0) {
            ErrSet(kErrFamilyImage, 11);
            return;
        }
        FFDone(ffi);
    });
}

void XPMInfo(const std::string& fileName, QffInfo& info) {
    Monitored("FF_XPM.XPMInfo", [&] {
        ImgXpmRec rec;
        if (ReadXpm(fileName.c_str(), &rec) != 0) {
            ErrSet(kErrFamilyImage, 8);
            return;
        }
        info.FileSize = FFFileSize(fileName);
        info.Image.Width = rec.Width;
        info.Image.Height = rec.Height;
        info.Image.BytesPerPixel = 3;
        info.Image.BitsPerPixel = 24;
        info.Image.FrameCount = 1;
        // A width of zero reports no picture, even though the read itself succeeded.
        info.Image.HasImage = rec.Width > 0 ? -1 : 0;
        info.Image.Supported = rec.Width > 0 ? -1 : 0;
    });
}

} // namespace framemill
