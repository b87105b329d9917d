// PCX reading and writing.

#include "converter/engine/formats/FF_PCX.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace framemill {

namespace {

// Converts between PCX files and in-memory images. An image row holds palette indices or whole
// blue, green, red pixels, while a PCX row holds its colour planes one after another. Loading
// reads the header into a QffImgFile, fetches the compressed data, unpacks it into one buffer and
// then rearranges it row by row. Saving first brings the image to 8 or 24 bits, then passes a
// writer callback to the replacing save; the callback encodes row by row and appends the palette
// of a one-plane image.
constexpr LONG kPcxHeaderBytes = 128;

// Bytes of each plane line: the width rounded up to an even number.
LONG PlaneLine(LONG width) {
    // Adding one and clearing the lowest bit leaves even widths alone: 5 gives 6, and 6 gives 7 &
    // ~1 = 6.
    return (width + 1) & ~1;
}

// Callback for FFSaveReplacing. The context must point to a Qimg of one or three bytes per pixel
// whose rows follow each other without padding, because rows are found at y * width * planes.
void WritePcx(LONG handle, void* context) {
    const Qimg& image = *static_cast<const Qimg*>(context);
    const LONG planes = image.BytesPerPixel;
    const LONG width = image.Width;
    const LONG line = PlaneLine(width);
    BYTE header[kPcxHeaderBytes] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The last column and row are stored, not the size. The first ones stay 0 from the cleared
    // header, so a width of 5 is stored as 4 and PCXOpen_ gets back 4 - 0 + 1 = 5.
    PutLE16(header + 8, static_cast<DWORD>(width - 1));
    PutLE16(header + 10, static_cast<DWORD>(image.Height - 1));
    PutLE16(header + 12, static_cast<DWORD>(width));
    PutLE16(header + 14, static_cast<DWORD>(image.Height));
    header[65] = static_cast<BYTE>(planes);
    PutLE16(header + 66, static_cast<DWORD>(line));
    FWrite(handle, header, kPcxHeaderBytes);

    Monitored("conform.PCXSave_.rows", [&] {
        // One row of all planes with their padding, and the encoder's worst
        // case of two bytes for every one of them.
        const LONG rowBytes = planes * line;
        // Starts as zeros, and the loops below never touch the padding, so the extra byte of an
        // odd width is 0 in every row. At width 5 with three planes the line is 6 and bytes 5, 11
        // and 17 are padding.
        std::vector<BYTE> planar(static_cast<size_t>(rowBytes), 0);
        BYTE* packed = nullptr;
        _memalloc_(packed, 2 * rowBytes, __LINE__, 0, "conform.PCXSave_.imgf.CmpsData");
        for (LONG y = 0; y < image.Height; ++y) {
            const BYTE* row = image.Pixels + static_cast<size_t>(y) * width * planes;
            if (planes == 1) {
                std::memcpy(planar.data(), row, static_cast<size_t>(width));
            } else {
                // Blue, green, red pixels into red, green and blue planes.
                for (LONG x = 0; x < width; ++x) {
                    planar[x] = row[3 * x + 2];
                    planar[line + x] = row[3 * x + 1];
                    planar[2 * line + x] = row[3 * x];
                }
            }
            // The planes of a row are encoded together, so a run may cross from one plane into the
            // next. Runs never cross rows, since each row is a separate call.
            const LONG n = PCXEncode(planar.data(), rowBytes, packed);
            FWrite(handle, packed, n);
        }
        MemFree(packed);
    });
    // The palette must be the last thing written: PCXLoad_ finds it by counting 769 bytes back
    // from the end of the data. Entries are turned from blue, green, red into red, green, blue.
    if (planes == 1) {
        BYTE palette[769];
        palette[0] = 12;
        for (int i = 0; i < 256; ++i) {
            palette[1 + 3 * i] = image.Palette[3 * i + 2];
            palette[2 + 3 * i] = image.Palette[3 * i + 1];
            palette[3 + 3 * i] = image.Palette[3 * i];
        }
        FWrite(handle, palette, 769);
    }
}

} // namespace

LONG PCXEncode(const BYTE* source, LONG count, BYTE* out) {
    LONG n = 0;
    LONG i = 0;
    while (i < count) {
        const BYTE value = source[i];
        LONG run = 1;
        // Runs stop at 63 because the count shares its byte with the marker 192, and 192 + 63 =
        // 255 is the largest value that fits. A hundred bytes of 7 become 255, 7, 229, 7, that is
        // 63 and then 37 of them.
        while (i + run < count && run < 63 && source[i + run] == value)
            ++run;
        // A single value of 192 or more also takes the two-byte form, since the decoder would
        // otherwise read it as a count. A lone 200 becomes 193, 200.
        if (run >= 2 || value >= 192) {
            out[n++] = static_cast<BYTE>(192 + run);
            out[n++] = value;
        } else {
            out[n++] = value;
        }
        i += run;
    }
    return n;
}

// Leaves the file open in file.Handle with the header fields filled in; the callers read on from
// there and close it through FFStillClose.
void PCXOpen_(QffImgFile& file, const std::string& fileName) {
    Monitored("conform.PCXOpen_", [&] {
        file = QffImgFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        BYTE h[kPcxHeaderBytes];
        FRead(file.Handle, h, kPcxHeaderBytes);
        if (h[0] != 10) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        const LONG planes = h[65];
        // An unsupported layout is only marked here, so that PCXInfo can still describe the file;
        // PCXLoad_ is the one that turns the mark into an error.
        file.Supported = h[3] == 8 && planes >= 1 && planes <= 3 && h[2] == 1 ? -1 : 0;
        // Both edges are inclusive, hence the + 1: edges 10 and 19 make a width of 10.
        file.Width = static_cast<LONG>(GetLE16(h + 8)) - GetLE16(h + 4) + 1;
        file.Height = static_cast<LONG>(GetLE16(h + 10)) - GetLE16(h + 6) + 1;
        file.BitsPerPixel = planes * 8;
        file.BytesPerPixel = planes;
        file.Compressed = -1;
        file.PalSize = 768;
        file.DataOffset = kPcxHeaderBytes;
        // Plane lines as the header gives them; a header whose lines are
        // shorter than the width has the even width.
        file.LineBytes = GetLE16(h + 66);
    });
}

void PCXInfo(const std::string& fileName, QffInfo& info) {
    QffImgFile file;
    Monitored("conform.PCXInfo", [&] {
        PCXOpen_(file, fileName);
        FFStillInfo(file, info);
        info.Image.CompressionName = kFFRleName;
        info.Image.HasImage = file.Width > 0 && file.Height > 0 ? -1 : 0;
        FFStillClose(file);
    });
}

void PCXLoad_(const std::string& fileName, Qimg& image) {
    QffImgFile file;
    Monitored("conform.PCXLoad_", [&] {
        PCXOpen_(file, fileName);
        // Two planes are not among the depths an image can have.
        if (!file.Supported || file.BytesPerPixel == 2) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        FFStillSizes(file);
        GetCmpsData_(file);
        const LONG planes = file.BytesPerPixel;
        LONG dataSize = file.CmpsSize;
        if (planes == 1) {
            // The palette (red, green, blue) and the byte before it end the file.
            if (dataSize < 769) {
                ErrSet(kErrFamilyImage, 3);
                return;
            }
            dataSize -= 769;
        }
        const LONG line = file.LineBytes >= file.Width ? file.LineBytes : PlaneLine(file.Width);
        // Computed in 64 bits, since line, planes and height from a damaged header can multiply to
        // more than a LONG holds. The check below must see the true product before anything is
        // allocated.
        const LONGLONG decodedBytes = static_cast<LONGLONG>(line) * planes * file.Height;
        // Two bytes of data make at most 63: data that cannot fill the image
        // is damaged, and no image is made for it.
        if (decodedBytes > 0x7fffffffll || decodedBytes > static_cast<LONGLONG>(dataSize) * 32 + 64) {
            ErrSet(kErrFamilyImage, 3);
            return;
        }
        _imgalloc_(image, file.Width, file.Height, "conform.PCXLoad_.ih", __LINE__, file.BitsPerPixel);
        if (planes == 1) {
            const BYTE* pal = file.CmpsData + dataSize + 1;
            for (int i = 0; i < 256; ++i) {
                image.Palette[3 * i] = pal[3 * i + 2];
                image.Palette[3 * i + 1] = pal[3 * i + 1];
                image.Palette[3 * i + 2] = pal[3 * i];
            }
        }

        // Every row of all its planes, decoded as one run of bytes.
        std::vector<BYTE> decoded(static_cast<size_t>(decodedBytes), 0);
        const BYTE* data = file.CmpsData;
        size_t out = 0;
        LONG p = 0;
        while (p < dataSize && out < decoded.size()) {
            const BYTE b = data[p++];
            if (b >= 192) {
                if (p >= dataSize)
                    break;
                const BYTE value = data[p++];
                // The low six bits are the count: 193 gives one byte, 255 gives 63, and 192 gives
                // none.
                size_t count = b & 63;
                // A run that reaches past the image is cut to the space left, which keeps the
                // memset inside the buffer.
                if (count > decoded.size() - out)
                    count = decoded.size() - out;
                std::memset(decoded.data() + out, value, count);
                out += count;
            } else {
                decoded[out++] = b;
            }
        }

        // Dropping the padding of odd widths; three planes become blue,
        // green, red pixels through a row buffer.
        BYTE* lintmp = nullptr;
        if (planes == 3)
            _memalloc_(lintmp, file.RowSize, __LINE__, 0, "conform.PCX24Fix_.lintmp");
        for (LONG y = 0; y < file.Height; ++y) {
            const BYTE* row = decoded.data() + static_cast<size_t>(y) * line * planes;
            BYTE* to = image.Pixels + static_cast<size_t>(y) * file.RowSize;
            if (planes == 1) {
                std::memcpy(to, row, static_cast<size_t>(file.Width));
            } else {
                for (LONG x = 0; x < file.Width; ++x) {
                    // The planes lie line bytes apart, not Width, so the padding is stepped over.
                    // With a line of 6, pixel 0 takes blue from byte 12, green from byte 6 and red
                    // from byte 0.
                    lintmp[3 * x] = row[2 * line + x];
                    lintmp[3 * x + 1] = row[line + x];
                    lintmp[3 * x + 2] = row[x];
                }
                std::memcpy(to, lintmp, static_cast<size_t>(file.RowSize));
            }
        }
        MemFree(lintmp);
        FFStillClose(file);
    });
}

void PCXSave_(const std::string& fileName, Qimg& image) {
    Monitored("conform.PCXSave_", [&] {
        // The header has 16 bits for each dimension, so a larger value would lose its upper bits.
        if (image.Width <= 0 || image.Height <= 0 || image.Width > 65535 || image.Height > 65535) {
            ErrSet(kErrFamilyImage, 11);
            return;
        }
        Qimg converted;
        Qimg* source = &image;
        // Only a depth that needs it is converted; otherwise the caller's image is written
        // directly. The converted copy has to outlive the save, as WritePcx reads its pixels
        // through the context pointer.
        if (image.BitsPerPixel != 8 && image.BitsPerPixel != 24) {
            ImgConvBpp(image, converted, 24);
            source = &converted;
        }
        FFSaveReplacing(fileName, WritePcx, source);
        ImgFree(converted);
    });
}

} // namespace framemill
