// BMP reading and writing.

#include "converter/engine/formats/FF_BMP.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Reads palette, 16-bit and 24-bit bitmaps into a Qimg and writes them. DIBOpen_ parses either
// header style into a QffImgFile without touching the pixels, and DIBInfo reports that record.
// DIBLoad_ checks the record against the data at hand before it allocates the image, then loads
// the palette and the rows, plain or through DecodeRle8. DIBSave_ converts depths that are not
// written as they are, then hands WriteBmp to FFSaveReplacing as a callback with the image as its
// context.
constexpr LONG kBmpFileHeaderBytes = 14;
constexpr LONG kBmpInfoHeaderBytes = 40;
constexpr LONG kBmpHeaderBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

LONG RowPadding(LONG rowSize) {
    // Rows fill up to a multiple of four bytes. The outer remainder turns 4 into 0: a row of 5
    // bytes gets 3, a row of 8 gets none.
    return (4 - rowSize % 4) % 4;
}

void WriteBmp(LONG handle, void* context) {
    const Qimg& image = *static_cast<const Qimg*>(context);
    const LONG rowSize = image.Width * image.BytesPerPixel;
    const LONG padding = RowPadding(rowSize);
    const LONG paletteSize = image.BytesPerPixel == 1 ? 1024 : 0;
    const DWORD imageSize = static_cast<DWORD>(rowSize + padding) * static_cast<DWORD>(image.Height);
    BYTE h[kBmpHeaderBytes] = {};
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(h + 2, kBmpHeaderBytes + paletteSize + imageSize);
    // The pixels follow the palette, at 54 + 1,024 = 1,078 for an 8-bit image and at 54 otherwise.
    // DIBOpen_ works the palette size back out of this field.
    PutLE32(h + 10, kBmpHeaderBytes + paletteSize);
    PutLE32(h + 14, kBmpInfoHeaderBytes);
    PutLE32(h + 18, static_cast<DWORD>(image.Width));
    PutLE32(h + 22, static_cast<DWORD>(image.Height));
    PutLE16(h + 26, 1);
    // Derived from the bytes, so an image held as 15 bits is labelled 16, the depth DIBOpen_
    // expects.
    PutLE16(h + 28, static_cast<DWORD>(image.BytesPerPixel * 8));
    PutLE32(h + 34, imageSize);
    if (paletteSize) {
        PutLE32(h + 46, 256);
        PutLE32(h + 50, 256);
    }
    FWrite(handle, h, kBmpHeaderBytes);
    if (paletteSize) {
        BYTE palette[1024];
        for (int i = 0; i < 256; ++i) {
            std::memcpy(palette + 4 * i, image.Palette + 3 * i, 3);
            palette[4 * i + 3] = 0;
        }
        FWrite(handle, palette, 1024);
    }
    QffImgFile file;
    file.Handle = handle;
    Mem2Dsk_(file, image, padding);
}

// Decodes RLE8 byte pairs into the image, whose row 0 is the file's first
// (bottom) row; stops at the end of the data, of the image or of the bitmap.
void DecodeRle8(const QffImgFile& file, Qimg& image) {
    const BYTE* data = file.CmpsData;
    const LONG size = file.CmpsSize;
    const LONG width = image.Width;
    const LONG height = image.Height;
    LONG p = 0;
    LONG x = 0;
    LONG y = 0;
    // Literal pixels may run past the right edge: x still advances, but nothing is stored outside
    // the image.
    auto put = [&](BYTE value) {
        if (x < width && y < height)
            image.Pixels[static_cast<size_t>(y) * width + x] = value;
        ++x;
    };
    // Each step takes a byte pair. A first byte above 0 repeats the second: 3, 7 gives three
    // pixels of 7. After a first byte of 0 the second is a code: 0 ends the line, 1 the bitmap, 2
    // moves by the next two bytes, and 3 or more counts literal pixels.
    while (p + 1 < size && y < height) {
        const BYTE count = data[p];
        const BYTE value = data[p + 1];
        p += 2;
        if (count > 0) {
            for (LONG i = 0; i < count && x < width; ++i)
                put(value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (p + 1 >= size)
                break;
            x += data[p];
            y += data[p + 1];
            p += 2;
        } else {
            const LONG n = value;
            if (p + n > size)
                break;
            for (LONG i = 0; i < n; ++i)
                put(data[p + i]);
            // Literal runs are padded to an even length, so 3 literals take up 4 bytes.
            p += n + (n & 1);
        }
    }
}

} // namespace

void DIBOpen_(QffImgFile& file, const std::string& fileName) {
    Monitored("conform.DIBOpen_", [&] {
        file = QffImgFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        // The four extra bytes are the info header's size, which decides between the two layouts.
        // Later reads go on from there, so offsets in o and i count from byte 18 of the file.
        BYTE h[kBmpFileHeaderBytes + 4];
        FRead(file.Handle, h, sizeof(h));
        if (h[0] != 'B' || h[1] != 'M') {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        const DWORD dataOffset = GetLE32(h + 10);
        const DWORD headerSize = GetLE32(h + 14);
        if (dataOffset > 0x7fffffffu || headerSize > 0x7fffffffu - kBmpFileHeaderBytes) {
            ErrSet(kErrFamilyImage, 4);
            return;
        }
        file.DataOffset = static_cast<LONG>(dataOffset);
        LONG compression = 0;
        if (headerSize == 12) {
            BYTE o[8];
            FRead(file.Handle, o, 8);
            file.OldStyle = -1;
            file.Width = GetLE16(o);
            file.Height = GetLE16(o + 2);
            file.BitsPerPixel = GetLE16(o + 6);
        } else {
            BYTE i[kBmpInfoHeaderBytes - 4];
            FRead(file.Handle, i, sizeof(i));
            file.Width = static_cast<LONG>(GetLE32(i));
            // A negative height is kept as it is; DIBInfo then reports no image and DIBLoad_
            // refuses the file.
            file.Height = static_cast<LONG>(GetLE32(i + 4));
            file.BitsPerPixel = GetLE16(i + 10);
            compression = static_cast<LONG>(GetLE32(i + 12));
            file.Compressed = file.BitsPerPixel <= 8 && compression == 1 ? -1 : 0;
        }
        file.BytesPerPixel = (file.BitsPerPixel + 7) / 8;
        // Only plain rows and RLE8 are read: other compressions (RLE4, bit
        // fields) would be taken for plain pixels.
        const bool plain = compression == 0 || file.Compressed;
        file.Supported =
            plain && (file.BitsPerPixel == 8 || file.BitsPerPixel == 16 || file.BitsPerPixel == 24) ? -1 : 0;
        // This must come after the Supported test, which looks for 16.
        if (file.BitsPerPixel == 16)
            file.BitsPerPixel = 15;
        file.BottomUp = -1;
        file.PalOffset = kBmpFileHeaderBytes + static_cast<LONG>(headerSize);
        // The palette fills the gap between headers and pixels: with pixels at 1,078 and a 40-byte
        // header, 1,078 - 40 - 14 = 1,024 bytes. A shorter gap means fewer colours.
        file.PalSize = static_cast<LONG>(
            ClampInt(static_cast<LONG>(static_cast<LONGLONG>(dataOffset) - headerSize - kBmpFileHeaderBytes),
                     0, file.OldStyle ? 768 : 1024));
        if (static_cast<LONGLONG>(dataOffset) - headerSize - kBmpFileHeaderBytes < 0)
            file.PalSize = 0;
    });
}

void DIBInfo(const std::string& fileName, QffInfo& info) {
    QffImgFile file;
    Monitored("conform.DIBInfo", [&] {
        DIBOpen_(file, fileName);
        FFStillInfo(file, info);
        if (file.Compressed)
            info.Image.CompressionName = kFFRleName;
        info.Image.HasImage = file.Width > 0 && file.Height > 0 ? -1 : 0;
        FFStillClose(file);
    });
}

void DIBLoad_(const std::string& fileName, Qimg& image) {
    QffImgFile file;
    Monitored("conform.DIBLoad_", [&] {
        DIBOpen_(file, fileName);
        // Rows stored top-down (a negative height) are not read.
        if (!file.Supported || file.Width <= 0 || file.Height <= 0) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        FFStillSizes(file);
        const LONG padding = RowPadding(file.RowSize);
        if (file.Compressed) {
            GetCmpsData_(file);
            // End-of-line and delta codes may cover many pixels with a few
            // bytes, but not without limit: such data is damaged, and no
            // image is made for it.
            if (static_cast<LONGLONG>(file.ImageSize) >
                std::max<LONGLONG>(static_cast<LONGLONG>(file.CmpsSize) * 4096, 1 << 20)) {
                ErrSet(kErrFamilyImage, 3);
                return;
            }
        } else if (file.DataOffset + (static_cast<LONGLONG>(file.RowSize) + padding) * file.Height - padding >
                   file.FileSize) {
            // The last row may lack its padding: two rows of 15 bytes, each padded by 1, need 31
            // bytes after the data offset, not 32.
            ErrSet(kErrFamilyFile, 3);
            return;
        }
        _imgalloc_(image, file.Width, file.Height, "conform.DIBLoad_.ih", __LINE__, file.BitsPerPixel);
        if (file.BytesPerPixel == 1) {
            const LONG entry = file.OldStyle ? 3 : 4;
            const LONG entries = std::min<LONG>(file.PalSize / entry, 256);
            std::vector<BYTE> palette(static_cast<size_t>(entries * entry) + 1);
            FSeek(file.Handle, file.PalOffset);
            FRead(file.Handle, palette.data(), entries * entry);
            for (LONG i = 0; i < entries; ++i)
                std::memcpy(image.Palette + 3 * i, palette.data() + i * entry, 3);
        }
        if (file.Compressed) {
            DecodeRle8(file, image);
            // The decoder filled the image from the bottom row on, so without this step the
            // picture would be upside down.
            ImgFlipV(image, image);
        } else {
            Dsk2Mem_(file, image.Pixels, padding);
        }
        FFStillClose(file);
    });
}

void DIBSave_(const std::string& fileName, Qimg& image) {
    Monitored("conform.DIBSave_", [&] {
        if (image.Width <= 0 || image.Height <= 0 || image.BytesPerPixel < 1 || image.BytesPerPixel > 4) {
            ErrSet(kErrFamilyImage, 11);
            return;
        }
        // The file's 16 bits are 5-5-5, and 32 bits are not read back.
        Qimg converted;
        // WriteBmp reads the image through this pointer, so converted must live until
        // FFSaveReplacing has returned.
        Qimg* source = &image;
        if (image.BitsPerPixel == 16 || image.BitsPerPixel == 32) {
            ImgConvBpp(image, converted, image.BitsPerPixel == 16 ? 15 : 24);
            source = &converted;
        }
        FFSaveReplacing(fileName, WriteBmp, source);
        ImgFree(converted);
    });
}

} // namespace framemill
