// PNG images.

#include "converter/engine/formats/FF_PNG.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/conform.h"

namespace framemill {

namespace {

using namespace libimg;

// Loads, saves and describes PNG images by driving libpng through callbacks that read and write
// the converter's own file handles. Loading and the information call share one path: open and read
// the header, request transforms, let libpng update its info, then read the header again to learn
// what the rows will look like. Saving hands a writer callback to the replacing save. The
// compression level and the current handle are file-wide variables, so one PNG must be finished
// before the next is opened.
LONG gPngLevel = 6;
// The file being read or written, for the callbacks.
LONG gPngHandle = 0;

// libpng requires that its error function does not return to it. The callers therefore wrap their
// libpng calls in try blocks that free the libpng structures and throw on.
void error_handler_(png_structp, const char* message) {
    ErrSetMsg(kErrFamilyMessage, message);
}

void warning_handler_(png_structp, const char* message) {
    WarnSetMsg(kErrFamilyMessage, message);
}

// libpng gets no result from this callback and takes a return to mean that all length bytes were
// delivered.
void read_data_(png_structp, png_bytep data, size_t length) {
    FRead(gPngHandle, data, static_cast<LONG>(length));
}

void write_data_(png_structp, png_bytep data, size_t length) {
    FWrite(gPngHandle, data, static_cast<LONG>(length));
}

// An empty function is passed rather than null, because for null libpng installs its own flush,
// which works on a C FILE.
void flush_data_(png_structp) {}

// Called twice for a file: after png_read_info it gives the values stored in the file, and after
// png_read_update_info those the transforms produce. A 16-bit RGBA file is first 4 channels of 16
// bits, then 3 channels of 8.
void ReadHeader(PngFile& file) {
    uint32_t width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(file.Read, file.Info, &width, &height, &depth, &type, &interlace, &compression, &filter);
    file.Width = width;
    file.Height = height;
    file.BitDepth = depth;
    file.ColourType = type;
    file.Interlace = interlace;
    file.Compression = compression;
    file.Filter = filter;
    file.Channels = png_get_channels(file.Read, file.Info);
}

void DestroyRead(PngFile& file) {
    if (file.Read)
        png_destroy_read_struct(&file.Read, file.Info ? &file.Info : nullptr, nullptr);
    // Clearing both pointers makes a second call harmless. That happens when PNGOpen_ fails inside
    // libpng: its own catch block frees the structures and the catch block of PNGLoad or PNGInfo
    // comes here again.
    file.Read = nullptr;
    file.Info = nullptr;
}

// What loading makes of the samples: 8 bits each, no alpha, one byte a
// pixel for packed palettes and greys.
void SetLoadTransforms(PngFile& file) {
    // Must run after the first ReadHeader, since the grey test needs the stored colour type and
    // depth, and before png_read_update_info, which makes the requests take effect.
    png_set_strip_16(file.Read);
    png_set_strip_alpha(file.Read);
    png_set_packing(file.Read);
    // Grey samples of 1, 2 or 4 bits are scaled to 8 bits, to go with the
    // 256-step grey palette.
    if (file.ColourType == PNG_COLOR_TYPE_GRAY && file.BitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(file.Read);
}

} // namespace

LONG PNGSetOptions(LONG level) {
    // The unset mark turns the call into a plain query of the current level. Any other value is
    // clamped, so 12 is stored as 9.
    if (level != kUnsetMark)
        gPngLevel = ClampInt(level, 0, 9);
    return gPngLevel;
}

void PNGOpen_(PngFile& file, const std::string& fileName) {
    Monitored("FF_PNG.PNGOpen_", [&] {
        file = PngFile{};
        FOpen(file.Handle, fileName, kFileRead);
        // read_data_ takes its handle from here, so this has to be set before the first libpng
        // call that reads.
        gPngHandle = file.Handle;
        BYTE signature[4];
        FRead(file.Handle, signature, 4);
        if (png_sig_cmp(signature, 0, 4) != 0) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        // Back to the start, because libpng reads and checks the full signature itself.
        FSeek(file.Handle, 0);
        file.Read =
            png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, error_handler_, warning_handler_);
        if (!file.Read) {
            ErrSet(kErrFamilyImage, 7);
            return;
        }
        try {
            file.Info = png_create_info_struct(file.Read);
            if (!file.Info) {
                ErrSet(kErrFamilyImage, 7);
                return;
            }
            png_set_read_fn(file.Read, nullptr, read_data_);
            png_read_info(file.Read, file.Info);
            ReadHeader(file);
        } catch (...) {
            DestroyRead(file);
            throw;
        }
    });
}

void PNGClose_(PngFile& file) {
    DestroyRead(file);
    // A handle of 0 or the unset mark means no file was opened, so there is nothing to close.
    if (file.Handle != 0 && file.Handle != kUnsetMark)
        FClose(file.Handle);
    file = PngFile{};
}

void PNGLoad(const std::string& fileName, Qimg& image) {
    PngFile file;
    Monitored("FF_PNG.PNGLoad", [&] {
        try {
            PNGOpen_(file, fileName);
            SetLoadTransforms(file);
            // Image pixels are blue, green, red, while PNG stores red first. Palette indices are
            // not affected, which is why the palette is swapped by hand further down.
            png_set_bgr(file.Read);
            // Lets png_read_image make all the passes of an interlaced file by itself; it must be
            // requested before the info is updated.
            png_set_interlace_handling(file.Read);
            png_read_update_info(file.Read, file.Info);
            ReadHeader(file);
            const LONG channels = file.Channels;
            const size_t rowBytes = png_get_rowbytes(file.Read, file.Info);
            if ((channels != 1 && channels != 3) || file.BitDepth != 8) {
                ErrSet(kErrFamilyImage, 1);
                return;
            }
            // Done on the unsigned sizes, before they are cast to LONG and used for the
            // allocation.
            FFCheckImageSize(file.Width, file.Height, channels * 8);
            const LONG w = static_cast<LONG>(file.Width), h = static_cast<LONG>(file.Height);
            // libpng writes rowBytes into every row, and the row pointers below are spaced by the
            // same amount. Equality with the packed width keeps the last row inside the image.
            if (rowBytes != static_cast<size_t>(w) * channels) {
                ErrSet(kErrFamilyImage, 1);
                return;
            }
            _imgalloc_(image, w, h, "FF_PNG.PNGLoad.img", __LINE__, channels * 8);
            // One row pointer for every row.
            std::vector<png_bytep> rows(static_cast<size_t>(h));
            for (LONG y = 0; y < h; ++y)
                rows[y] = image.Pixels + static_cast<size_t>(y) * rowBytes;
            png_read_image(file.Read, rows.data());
            // Grey files have no palette of their own, so entry i is set to grey level i. It suits
            // the expanded samples: a 4-bit 15 has become 255 and a 2-bit 1 has become 85.
            if (file.ColourType == PNG_COLOR_TYPE_GRAY) {
                png_color grey[256];
                png_build_grayscale_palette(8, grey);
                for (int i = 0; i < 256; ++i) {
                    image.Palette[3 * i] = grey[i].blue;
                    image.Palette[3 * i + 1] = grey[i].green;
                    image.Palette[3 * i + 2] = grey[i].red;
                }
            } else if (file.ColourType == PNG_COLOR_TYPE_PALETTE) {
                png_colorp palette = nullptr;
                int count = 0;
                png_get_PLTE(file.Read, file.Info, &palette, &count);
                // A PNG palette may have fewer than 256 entries; those beyond count are left as
                // they were after the allocation.
                for (int i = 0; i < count && i < 256 && palette; ++i) {
                    image.Palette[3 * i] = palette[i].blue;
                    image.Palette[3 * i + 1] = palette[i].green;
                    image.Palette[3 * i + 2] = palette[i].red;
                }
            }
            ImgSetSize(image, w, h, channels * 8);
            png_read_end(file.Read, nullptr);
        } catch (...) {
            DestroyRead(file);
            throw;
        }
        PNGClose_(file);
    });
}

namespace {

// Callback for FFSaveReplacing; the context is a Qimg. Any depth other than 8 is declared as RGB,
// so such an image must have three bytes per pixel for the row pointers to match what libpng
// reads.
void WritePng(LONG handle, void* context) {
    const Qimg& img = *static_cast<const Qimg*>(context);
    gPngHandle = handle;
    png_structp png =
        png_create_write_struct(png_get_libpng_ver(nullptr), nullptr, error_handler_, warning_handler_);
    if (!png) {
        ErrSet(kErrFamilyImage, 7);
        return;
    }
    png_infop info = nullptr;
    try {
        info = png_create_info_struct(png);
        if (!info) {
            ErrSet(kErrFamilyImage, 7);
            return;
        }
        png_set_compression_level(png, gPngLevel);
        png_set_write_fn(png, nullptr, write_data_, flush_data_);
        const bool paletted = img.BitsPerPixel == 8;
        png_set_IHDR(png, info, static_cast<uint32_t>(img.Width), static_cast<uint32_t>(img.Height), 8,
                     paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (paletted) {
            png_color palette[256];
            // PNG palettes are red, green, blue, and png_set_bgr does not reorder them, so the
            // swap is made here.
            for (int i = 0; i < 256; ++i)
                palette[i] = {img.Palette[3 * i + 2], img.Palette[3 * i + 1], img.Palette[3 * i]};
            png_set_PLTE(png, info, palette, 256);
        }
        png_write_info(png, info);
        // Affects only the pixel rows, so it is enough to set it after the header and before
        // png_write_image.
        png_set_bgr(png);
        const size_t rowBytes = static_cast<size_t>(img.Width) * img.BytesPerPixel;
        std::vector<png_bytep> rows(static_cast<size_t>(img.Height));
        for (LONG y = 0; y < img.Height; ++y)
            rows[y] = img.Pixels + y * rowBytes;
        png_write_image(png, rows.data());
        png_write_end(png, info);
    } catch (...) {
        // info is still null if the failure came while it was being created, so its address is
        // passed only when there is something to free.
        png_destroy_write_struct(&png, info ? &info : nullptr);
        throw;
    }
    png_destroy_write_struct(&png, &info);
}

} // namespace

void PNGSave(const std::string& fileName, Qimg& image) {
    QffImg ffi;
    Monitored("FF_PNG.PNGSave", [&] {
        // The picture written is ffi.Image, as FFInit sets it up, not the image argument. FFDone
        // therefore has to wait until the save has finished.
        FFInit(kFmtPNG, ffi, image, 1);
        FFSaveReplacing(fileName, WritePng, ffi.Image);
        FFDone(ffi);
    });
}

void PNGInfo(const std::string& fileName, QffInfo& info) {
    PngFile file;
    Monitored("FF_PNG.PNGInfo", [&] {
        try {
            PNGOpen_(file, fileName);
            // The depth told is the one loading delivers.
            SetLoadTransforms(file);
            png_read_update_info(file.Read, file.Info);
            ReadHeader(file);
            info.FileSize = FSize(file.Handle);
            info.Image.Width = static_cast<LONG>(file.Width);
            info.Image.Height = static_cast<LONG>(file.Height);
            // Uses the values after the transforms: a 1-bit palette file is told as 8 bits and a
            // 16-bit RGBA file as 24.
            info.Image.BitsPerPixel = file.BitDepth * file.Channels;
            info.Image.BytesPerPixel = (info.Image.BitsPerPixel + 7) / 8;
            info.Image.FrameCount = 1;
            info.Image.CompressionName = "Deflate compression (modified LZ77)";
            info.Image.HasImage = file.Width > 0 ? -1 : 0;
            info.Image.Supported = file.Width > 0 ? -1 : 0;
        } catch (...) {
            DestroyRead(file);
            throw;
        }
        PNGClose_(file);
    });
}

void PNGSetSaveOpts(const QffSaveOpts& options) {
    PNGSetOptions(options.PreparedOption);
}

} // namespace framemill
