// TIFF images.

#include "converter/engine/formats/FF_TIF.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/image/ImgGeometry.h"
#include "platform/codecs/image/ImgLib.h"

namespace framemill {

namespace {

// Reads and writes TIFF files through libtiff handles kept in a TifFile record. TIFOpen_ reads the
// header fields into the record and decides whether the file can be loaded; TIFLoad and TIFInfo
// work from that record, and TIFClose_ ends it, also when an exception passes through. TIFSave
// goes the other way, from TIFCreate_ through the tags to one write per scan line. Images in
// memory hold blue first and the files red first, so both directions swap these bytes. The
// compression code here is shared by all later saves.
LONG gTifCompression = 1;

// One list serves both directions: TIFOpen_ marks a file with any other compression unsupported,
// and TIFSave falls back to 1 for a code outside it.
bool Writable(LONG code) {
    return code == 1 || code == 5 || code == 7 || code == 32773 || code == 32946;
}

// The library's messages: an error ends the operation with its text.
void error_handler_(const char* message) {
    ErrSetMsg(kErrFamilyMessage, message);
}

void warning_handler_(const char* message) {
    WarnSetMsg(kErrFamilyMessage, message);
}

// Called before each TIFFOpen, so that messages raised during the open itself already reach the
// two handlers.
void InstallHooks() {
    ExternErrorSet(error_handler_);
    ExternWarningSet(warning_handler_);
}

} // namespace

// The code is stored as given; TIFSave checks it against the list when it writes.
void TIFSetOptions(LONG code) {
    gTifCompression = code;
}

// Knows more codes than Writable accepts, so TIFInfo can name the compression of a file it reports
// as unsupported, such as code 4.
std::string TIFCompressionName(LONG code) {
    switch (code) {
    case 1:
        return "Uncompressed";
    case 2:
        return "CCITT modified Huffman RLE";
    case 3:
        return "CCITT Group 3 fax encoding";
    case 4:
        return "CCITT Group 4 fax encoding";
    case 5:
        return "Variable-Length-Code LZW (Lempel-Ziv & Welch)";
    case 6:
        return "JPEG 6.0";
    case 7:
        return "JPEG DCT compression";
    case 32766:
        return "NeXT 2-bit RLE";
    case 32771:
        return "#1 w/ word alignment";
    case 32773:
        return "Macintosh RLE (PackBits)";
    case 32809:
        return "ThunderScan RLE";
    case 32895:
        return "IT8 CT w/padding";
    case 32896:
        return "IT8 Linework RLE";
    case 32897:
        return "IT8 Monochrome picture";
    case 32898:
        return "IT8 Binary line art";
    case 32908:
        return "Pixar companded 10bit LZW";
    case 32909:
        return "Pixar companded 11bit ZIP";
    case 32946:
        return "Deflate compression (modified LZ77)";
    case 32947:
        return "Kodak DCS encoding";
    case 34661:
        return "ISO JBIG";
    case 34676:
        return "SGI Log Luminance RLE";
    case 34677:
        return "SGI Log 24-bit packed";
    default:
        return "";
    }
}

// Tells the scale of a colour map from its values. A single entry of 65280 gives 16; a map whose
// largest entry is 255 gives 8, and so does a count of 0.
LONG checkpal_(LONG count, const WORD* red, const WORD* green, const WORD* blue) {
    for (LONG i = 0; i < count; ++i)
        if (red[i] >= 256 || green[i] >= 256 || blue[i] >= 256)
            return 16;
    return 8;
}

void TIFOpen_(TifFile& file, const std::string& fileName) {
    Monitored("FF_TIF.TIFOpen_", [&] {
        file = TifFile{};
        InstallHooks();
        file.Handle = libimg::TIFFOpen(fileName.c_str(), "r");
        if (!file.Handle) {
            ErrSet(kErrFamilyImage, 8);
            return;
        }
        // These starting values stand when a tag is absent, as TIFFGetField then leaves its target
        // alone. The variable sizes matter as well: the library writes through the pointers, 32
        // bits for the dimensions and 16 for the other three.
        uint32_t height = 0, width = 0;
        uint16_t bits = 1, compression = 1, photometric = 0;
        libimg::TIFFGetField(file.Handle, libimg::TIFFTAG_IMAGELENGTH, &height);
        libimg::TIFFGetField(file.Handle, libimg::TIFFTAG_IMAGEWIDTH, &width);
        libimg::TIFFGetField(file.Handle, libimg::TIFFTAG_BITSPERSAMPLE, &bits);
        libimg::TIFFGetField(file.Handle, libimg::TIFFTAG_COMPRESSION, &compression);
        libimg::TIFFGetField(file.Handle, libimg::TIFFTAG_PHOTOMETRIC, &photometric);
        file.Height = height;
        file.Width = width;
        file.BitsPerSample = bits;
        file.Compression = compression;
        file.Photometric = photometric;
        file.ScanlineSize = libimg::TIFFScanlineSize(file.Handle);
        // Whole-number division: 300 bytes over 100 pixels give 3. A width of 0 gives 0 instead of
        // a division by zero, and TIFLoad refuses that value.
        file.BytesPerPixel = width > 0 ? static_cast<WORD>(file.ScanlineSize / width) : 0;
        file.Supported = bits == 8 && Writable(compression) ? -1 : 0;
    });
}

void TIFCreate_(libimg::TIFF*& handle, const std::string& fileName) {
    Monitored("FF_TIF.TIFCreate_", [&] {
        InstallHooks();
        handle = libimg::TIFFOpen(fileName.c_str(), "w");
        if (!handle)
            ErrSet(kErrFamilyImage, 11);
    });
}

void TIFClose_(TifFile& file) {
    libimg::TIFF* handle = file.Handle;
    // The record is cleared before the handle is closed, so a second call finds no handle and
    // closes nothing twice.
    file = TifFile{};
    if (handle)
        libimg::TIFFClose(handle);
}

void TIFLoad(const std::string& fileName, Qimg& image) {
    TifFile file;
    Monitored("FF_TIF.TIFLoad", [&] {
        try {
            TIFOpen_(file, fileName);
            // Grey and alpha load as grey, RGB as 24 bits, RGBA as 32 bits.
            const LONG bpp = file.BytesPerPixel;
            // The product catches a division that left a remainder: 250 bytes over a width of 100
            // give bpp 2, but 200 is not 250. Past this test a scan line is exactly w * bpp bytes,
            // which the direct reads below depend on.
            if (!file.Supported || bpp < 1 || bpp > 4 ||
                file.ScanlineSize != static_cast<LONGLONG>(file.Width) * bpp) {
                ErrSet(kErrFamilyImage, 1);
                return;
            }
            // Two bytes per pixel shrink to one and the other sizes stay, so the image gets 8, 24
            // or 32 bits.
            const LONG kept = bpp == 2 ? 1 : bpp;
            // Checked while the dimensions are still unsigned, before they are narrowed to LONG
            // and used for the allocation.
            FFCheckImageSize(file.Width, file.Height, kept * 8);
            const LONG w = static_cast<LONG>(file.Width), h = static_cast<LONG>(file.Height);
            _imgalloc_(image, w, h, "FF_TIF.TIFLoad.img", __LINE__, kept * 8);
            switch (file.Photometric) {
            case libimg::PHOTOMETRIC_MINISWHITE:
                PalGreyInverse(image.Palette);
                break;
            case libimg::PHOTOMETRIC_MINISBLACK:
                PalGreyRamp(image.Palette);
                break;
            case libimg::PHOTOMETRIC_PALETTE: {
                uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
                if (libimg::TIFFGetField(file.Handle, libimg::TIFFTAG_COLORMAP, &red, &green, &blue) && red &&
                    green && blue) {
                    // A supported file has 8 bits per sample, so count is 256 and the map fills
                    // the whole palette.
                    const LONG count = 1 << file.BitsPerSample;
                    // A 16-bit map keeps its high bytes, 65280 >> 8 being 255; a map already in
                    // the range 0 to 255 is taken unshifted.
                    const int shift = checkpal_(count, red, green, blue) == 16 ? 8 : 0;
                    for (LONG i = 0; i < count && i < 256; ++i) {
                        // Palette entries are three bytes in the order blue, green, red.
                        image.Palette[3 * i + 2] = static_cast<BYTE>(red[i] >> shift);
                        image.Palette[3 * i + 1] = static_cast<BYTE>(green[i] >> shift);
                        image.Palette[3 * i] = static_cast<BYTE>(blue[i] >> shift);
                    }
                }
                break;
            }
            default:
                break;
            }
            // Only the two-byte case reads through this buffer. Other lines decode straight into
            // the image, whose rows follow each other without padding.
            std::vector<BYTE> line(static_cast<size_t>(file.ScanlineSize));
            for (LONG y = 0; y < h; ++y) {
                BYTE* row = image.Pixels + static_cast<size_t>(y) * w * kept;
                BYTE* target = bpp == 2 ? line.data() : row;
                if (libimg::TIFFReadScanline(file.Handle, target, static_cast<uint32_t>(y)) < 0) {
                    ErrSet(kErrFamilyImage, 3);
                    return;
                }
                // Keeps the first byte of each pair: pixel 5 comes from line[10], and line[11] is
                // dropped.
                if (bpp == 2)
                    for (LONG x = 0; x < w; ++x)
                        row[x] = line[2 * x];
            }
            // One-byte pixels have no colour bytes to swap. With four bytes, the one at offset 3
            // stays where it is.
            if (kept >= 3) {
                // Red and blue change places.
                for (LONG i = 0; i < w * h; ++i)
                    std::swap(image.Pixels[i * kept], image.Pixels[i * kept + 2]);
            }
        } catch (...) {
            TIFClose_(file);
            throw;
        }
        TIFClose_(file);
    });
}

void TIFSave(const std::string& fileName, Qimg& image) {
    TifFile file;
    Monitored("FF_TIF.TIFSave", [&] {
        try {
            // Refused before FDelete, so an image that cannot be written leaves an existing file
            // in place.
            if (!ImgAssigned(image) || (image.BitsPerPixel != 8 && image.BitsPerPixel != 24)) {
                ErrSet(kErrFamilyImage, 1);
                return;
            }
            FDelete(fileName);
            TIFCreate_(file.Handle, fileName);
            const LONG rowBytes = image.Width * image.BytesPerPixel;
            const LONG compression = Writable(gTifCompression) ? gTifCompression : 1;
            using namespace libimg;
            TIFFSetField(file.Handle, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.Height));
            TIFFSetField(file.Handle, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.Width));
            TIFFSetField(file.Handle, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(file.Handle, TIFFTAG_COMPRESSION, compression);
            TIFFSetField(file.Handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
            TIFFSetField(file.Handle, TIFFTAG_SAMPLESPERPIXEL, image.BytesPerPixel);
            // Strips aim at about 8 KiB: a row of 1920 bytes gives 4 rows, and a row of 12000
            // gives 0, raised to 1. JPEG needs a strip height that is a multiple of 8.
            const LONG rowsPerStrip = compression == COMPRESSION_JPEG ? 8 : MaxInt(8192 / rowBytes, 1);
            TIFFSetField(file.Handle, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip));
            TIFFSetField(file.Handle, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            if (image.BitsPerPixel == 8) {
                std::vector<uint16_t> red(256), green(256), blue(256);
                for (int i = 0; i < 256; ++i) {
                    // TIFF colour maps hold 16-bit values, so 255 becomes 65280. Any entry above 0
                    // becomes at least 256, which makes checkpal_ answer 16 on loading and the
                    // shift by 8 restore the palette exactly.
                    red[i] = static_cast<uint16_t>(image.Palette[3 * i + 2] * 256);
                    green[i] = static_cast<uint16_t>(image.Palette[3 * i + 1] * 256);
                    blue[i] = static_cast<uint16_t>(image.Palette[3 * i] * 256);
                }
                TIFFSetField(file.Handle, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
                TIFFSetField(file.Handle, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            } else {
                TIFFSetField(file.Handle, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            }
            BYTE* tempLine = nullptr;
            _memalloc_(tempLine, rowBytes, __LINE__, 0, "FF_TIF.TIFSave.tempLine");
            for (LONG y = 0; y < image.Height; ++y) {
                // The swap works on a copy of the row, so the caller's image keeps its byte order.
                std::memcpy(tempLine, image.Pixels + static_cast<size_t>(y) * rowBytes,
                            static_cast<size_t>(rowBytes));
                if (image.BitsPerPixel == 24)
                    for (LONG x = 0; x < image.Width; ++x)
                        std::swap(tempLine[3 * x], tempLine[3 * x + 2]);
                if (TIFFWriteScanline(file.Handle, tempLine, static_cast<uint32_t>(y)) < 0) {
                    ErrSet(kErrFamilyImage, 5);
                    return;
                }
            }
            MemFree(tempLine);
        } catch (...) {
            TIFClose_(file);
            throw;
        }
        TIFClose_(file);
    });
}

void TIFInfo(const std::string& fileName, QffInfo& info) {
    TifFile file;
    Monitored("FF_TIF.TIFInfo", [&] {
        try {
            TIFOpen_(file, fileName);
            info.Image.Width = static_cast<LONG>(file.Width);
            info.Image.Height = static_cast<LONG>(file.Height);
            // Bits per sample times whole bytes per pixel: 8 * 3 gives 24 for an RGB file.
            info.Image.BitsPerPixel = file.BitsPerSample * file.BytesPerPixel;
            info.Image.BytesPerPixel = (info.Image.BitsPerPixel + 7) / 8;
            info.Image.FrameCount = 1;
            info.Image.CompressionName = TIFCompressionName(file.Compression);
            info.Image.HasImage = file.Width > 0 ? -1 : 0;
            info.Image.Supported = file.Supported;
            info.FileSize = FFFileSize(fileName);
        } catch (...) {
            TIFClose_(file);
            throw;
        }
        TIFClose_(file);
    });
}

void TIFSetSaveOpts(const QffSaveOpts& options) {
    // An unset option leaves the code of an earlier call in force.
    if (options.PreparedOption != kUnsetMark)
        TIFSetOptions(options.PreparedOption);
}

} // namespace framemill
