// BAY raw sensor images.

#include "converter/engine/formats/FF_BAY.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {

// Reads a raw sensor dump whose width is fixed and whose height follows from the file's length
// alone. BayOpen_ checks that length and reads the start of the trailer to fill a BayFile; BayLoad
// and BayInfo both begin with it. BayLoad then spreads each four-byte tile over a 2 x 2 block of
// pixels, while BayInfo only reports the fields. The handle stays open between these steps, and
// the two callers close it when they finish.
constexpr LONG kBayWidth = 512;
constexpr LONG kBayTrailerBytes = 1024;

// Codes count from 1, so the table index is one less: code 3 of "ML" gives 125. Another maker, or
// a code outside its table, gives 0.
double SpeedOf(const std::string& maker, BYTE code) {
    static const double kMl[] = {30, 60, 125, 250, 500, 1000, 2000};
    static const double kEk[] = {250, 500, 1000};
    if (maker == "ML" && code >= 1 && code <= 7)
        return kMl[code - 1];
    if ((maker == "EK" || maker == "RO") && code >= 1 && code <= 3)
        return kEk[code - 1];
    return 0;
}

} // namespace

void BayOpen_(BayFile& file, const std::string& fileName) {
    Monitored("FF_BAY.BayOpen_", [&] {
        file = BayFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        file.Width = kBayWidth;
        if (file.FileSize == kBayWidth * 144 + kBayTrailerBytes)
            file.Height = 144;
        else if (file.FileSize == kBayWidth * 384 + kBayTrailerBytes)
            file.Height = 384;
        else {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.TileOrder = -1;
        // Of these trailer bytes, 0 and 1 name the maker, 3 to 7 hold the signature, 8 is the mode
        // and 11 the speed code.
        BYTE t[12];
        FSeek(file.Handle, static_cast<LONGLONG>(file.Width) * file.Height);
        FRead(file.Handle, t, sizeof t);
        if (std::memcmp(t + 3, "BAY 2", 5) != 0) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.BytesPerPixel = t[8] == 1 ? 3 : t[8] == 2 ? 1 : 0;
        file.Supported = file.BytesPerPixel != 0 ? -1 : 0;
        file.Colour = file.BytesPerPixel == 3 ? -1 : 0;
        file.Maker = std::string(reinterpret_cast<const char*>(t), 2);
        file.Speed = SpeedOf(file.Maker, t[11]);
        // BayLoad reads the pixels from the current position, so the handle must be back at the
        // start.
        FSeek(file.Handle, 0);
    });
}

std::string BayCompressionName(const BayFile& file) {
    std::string name = file.Maker;
    if (file.Maker == "EK")
        name = file.Colour ? "HRC" : "HR";
    else if (file.Maker == "ML")
        name = "HG";
    return name + (file.Colour ? " (color)" : " (monochrome)");
}

void BayLoad(const std::string& fileName, Qimg& image) {
    BYTE* cmpsData = nullptr;
    Monitored("FF_BAY.BayLoad", [&] {
        BayFile file;
        BayOpen_(file, fileName);
        if (!file.Supported) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        const LONG w = file.Width, h = file.Height, bpp = file.BytesPerPixel;
        _imgalloc_(image, w, h, "FF_BAY.BayLoad.img", __LINE__, bpp * 8);
        _memalloc_(cmpsData, w * h, __LINE__, 0, "FF_BAY.BayLoad.cmpsData");
        FRead(file.Handle, cmpsData, w * h);
        const LONG tilesPerRow = w / 2;
        for (LONG ty = 0; ty < h / 2; ++ty)
            for (LONG tx = 0; tx < tilesPerRow; ++tx) {
                // Tiles are stored whole, row by row. With 256 tiles to a row, the first tile of
                // the second row starts at byte 1,024 and fills pixels of image rows 2 and 3.
                const BYTE* t = cmpsData + 4 * (static_cast<size_t>(ty) * tilesPerRow + tx);
                BYTE* top = image.Pixels + (static_cast<size_t>(2 * ty) * w + 2 * tx) * bpp;
                BYTE* bottom = top + static_cast<size_t>(w) * bpp;
                if (bpp == 1) {
                    top[0] = t[0];
                    top[1] = t[1];
                    bottom[0] = t[2];
                    bottom[1] = t[3];
                } else {
                    // Green and red above, blue and green below.
                    for (LONG i = 0; i < 2; ++i) {
                        // All four pixels share the tile's single red and blue samples; only green
                        // differs between the two rows. Pixels are stored blue, green, red, hence
                        // index 2 for red.
                        BYTE* u = top + 3 * i;
                        BYTE* d = bottom + 3 * i;
                        u[0] = d[0] = t[2];
                        u[2] = d[2] = t[1];
                        u[1] = t[0];
                        d[1] = t[3];
                    }
                }
            }
        if (bpp == 1)
            PalGreyRamp(image.Palette);
        MemFree(cmpsData);
        FClose(file.Handle);
    });
}

void BayInfo(const std::string& fileName, QffInfo& info) {
    BayFile file;
    Monitored("FF_BAY.BayInfo", [&] {
        BayOpen_(file, fileName);
        info.FileSize = file.FileSize;
        info.Image.Width = file.Width;
        info.Image.Height = file.Height;
        info.Image.BytesPerPixel = file.BytesPerPixel;
        info.Image.BitsPerPixel = file.BytesPerPixel * 8;
        info.Image.FrameCount = 1;
        // The shutter speed travels in the frame-rate field.
        info.Image.FrameRate = file.Speed;
        info.Image.CompressionName = BayCompressionName(file);
        info.Image.HasImage = file.Width > 0 ? -1 : 0;
        info.Image.Supported = file.Supported;
        FClose(file.Handle);
    });
}

} // namespace framemill
