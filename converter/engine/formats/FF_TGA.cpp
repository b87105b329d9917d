// TGA reading and writing.

#include "converter/engine/formats/FF_TGA.h"

#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Reads and writes TGA images, colour-mapped or true colour, raw or run-length packed. TGAOpen_
// turns the header into offsets and flags, and TGALoad_ uses them to check the data size, allocate
// the image, fill the palette and then the pixels. TGASave_ hands an image and the global
// run-length choice to WriteTga, which packs row by row through EncodeRow. DecodeRle works in file
// order, so TGALoad_ flips packed bottom-up images afterwards.
constexpr LONG kTgaHeaderBytes = 18;

// The writer's run-length choice, set from the save options.
LONG gTgaRle = 0;

// Context for WriteTga. The image is borrowed and must outlive the FFSaveReplacing call.
struct TgaWrite {
    Qimg* image;
    bool rle;
};

// Appends the run-length packets of one row of count pixels of size bytes.
void EncodeRow(const BYTE* row, LONG count, LONG size, std::vector<BYTE>& out) {
    // Compares whole pixels, not bytes, since a packet repeats or lists pixels of size bytes.
    auto same = [&](LONG a, LONG b) { return std::memcmp(row + a * size, row + b * size, size) == 0; };
    LONG i = 0;
    while (i < count) {
        LONG run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            // The top bit marks a run and the low seven bits hold the length less one: five equal
            // pixels give 132, followed by the pixel once.
            out.push_back(static_cast<BYTE>(128 + run - 1));
            out.insert(out.end(), row + i * size, row + (i + 1) * size);
            i += run;
            continue;
        }
        const LONG start = i;
        LONG literal = 0;
        // Literals stop just before a pair of equal pixels, so that the pair can start a run. At
        // least one pixel is taken, because a pair at the start was handled above; literal - 1
        // therefore cannot go below zero.
        while (i < count && literal < 128 && !(i + 1 < count && same(i, i + 1))) {
            ++i;
            ++literal;
        }
        out.push_back(static_cast<BYTE>(literal - 1));
        out.insert(out.end(), row + start * size, row + i * size);
    }
}

void WriteTga(LONG handle, void* context) {
    const TgaWrite& w = *static_cast<TgaWrite*>(context);
    const Qimg& image = *w.image;
    const LONG bpp = image.BytesPerPixel;
    BYTE header[kTgaHeaderBytes] = {};
    header[1] = bpp == 1 ? 1 : 0;
    // Gives type 1 for colour-mapped and 2 for true colour, and 9 or 10 when packed, the four
    // types TGAOpen_ accepts.
    header[2] = static_cast<BYTE>((bpp == 1 ? 1 : 2) + (w.rle ? 8 : 0));
    if (bpp == 1) {
        // The map has 256 entries of 24 bits, which matches the 768 palette bytes written after
        // the header.
        PutLE16(header + 5, 256);
        header[7] = 24;
    }
    PutLE16(header + 12, static_cast<DWORD>(image.Width));
    PutLE16(header + 14, static_cast<DWORD>(image.Height));
    // Taken from the bytes per pixel, so a 15-bit image is written as 16.
    header[16] = static_cast<BYTE>(bpp * 8);
    FWrite(handle, header, kTgaHeaderBytes);
    if (bpp == 1)
        FWrite(handle, image.Palette, 768);
    if (!w.rle) {
        QffImgFile file;
        file.Handle = handle;
        Mem2Dsk_(file, image, 0);
        return;
    }
    Monitored("conform.TGASave_.rle", [&] {
        const LONG rowSize = image.Width * bpp;
        std::vector<BYTE> packed;
        packed.reserve(static_cast<size_t>(rowSize) * 2);
        // Starts with the last image row because byte 17 of the header stays zero, which TGAOpen_
        // reads as bottom-up.
        for (LONG y = image.Height - 1; y >= 0; --y) {
            // Emptied for each row, so packets do not run across row ends.
            packed.clear();
            EncodeRow(image.Pixels + static_cast<size_t>(y) * rowSize, image.Width, bpp, packed);
            // A packet adds one header byte to at least one pixel, so even single one-byte pixels
            // at most double: a row of one byte packs into two.
            if (packed.size() > static_cast<size_t>(rowSize) * 2) {
                ErrSet(kErrFamilyImage, 5);
                return;
            }
            FWrite(handle, packed.data(), static_cast<LONG>(packed.size()));
        }
    });
}

// Decodes the packets into the image; stops when the data or the image is
// used up.
void DecodeRle(const QffImgFile& file, Qimg& image) {
    const LONG size = file.BytesPerPixel;
    // Counted in pixels over the whole image, so a packet that crosses a row end is decoded like
    // the rest.
    const LONG total = image.Width * image.Height;
    const BYTE* data = file.CmpsData;
    LONG p = 0;
    LONG out = 0;
    while (p < file.CmpsSize && out < total) {
        const BYTE header = data[p++];
        LONG count = (header & 127) + 1;
        if (header & 128) {
            // A run needs one full pixel behind its header; if the data ends sooner, decoding
            // stops with the pixels made so far.
            if (p + size > file.CmpsSize)
                break;
            for (; count > 0 && out < total; --count, ++out)
                std::memcpy(image.Pixels + static_cast<size_t>(out) * size, data + p, size);
            p += size;
        } else {
            for (; count > 0 && out < total && p + size <= file.CmpsSize; --count, ++out, p += size)
                std::memcpy(image.Pixels + static_cast<size_t>(out) * size, data + p, size);
            // Pixels are still owed and there is room for them, so the data ran out within this
            // packet. A few leftover bytes, fewer than a pixel, must not be read as another
            // header.
            if (count > 0 && out < total)
                break;
        }
    }
}

// The colour map into the palette, from its first index on.
void ReadPalette(QffImgFile& file, const BYTE* header, Qimg& image) {
    const LONG entry = file.PalEntrySize;
    LONG entries = GetLE16(header + 5);
    // Limits the read to 1024 bytes, room for 256 entries of four bytes. The caller makes sure
    // that the entry size is not zero.
    if (entries * entry > 1024)
        entries = 1024 / entry;
    std::vector<BYTE> map(static_cast<size_t>(entries * entry) + 1);
    FSeek(file.Handle, file.PalOffset);
    FRead(file.Handle, map.data(), entries * entry);
    for (LONG i = 0; i < entries; ++i) {
        // A map may begin at a later index: with PalFirst = 16 its first entry goes to palette
        // byte 48. Entries beyond index 255 are dropped.
        const LONG index = file.PalFirst + i;
        if (index > 255)
            break;
        BYTE* to = image.Palette + 3 * index;
        const BYTE* from = map.data() + i * entry;
        // Two-byte entries are expanded to three bytes; of four-byte entries the fourth byte is
        // dropped.
        if (entry == 3 || entry == 2)
            ImgExpandTo24(entry == 2, entry, 1, to, from);
        else if (entry == 4)
            std::memcpy(to, from, 3);
    }
}

} // namespace

void TGASetRLE(LONG flag) {
    gTgaRle = flag;
}

void TGASetSaveOpts(const QffSaveOpts& options) {
    if (options.PreparedOption != kUnsetMark)
        TGASetRLE(options.PreparedOption);
}

void TGAOpen_(QffImgFile& file, const std::string& fileName) {
    Monitored("conform.TGAOpen_", [&] {
        file = QffImgFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        BYTE h[kTgaHeaderBytes];
        FRead(file.Handle, h, kTgaHeaderBytes);
        const BYTE type = h[2];
        if (type != 1 && type != 2 && type != 9 && type != 10) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.Width = GetLE16(h + 12);
        file.Height = GetLE16(h + 14);
        // Two-byte pixels are treated as 5-5-5, hence a depth of 15. The byte count below uses the
        // header's own value and is 2 for both 15 and 16.
        file.BitsPerPixel = h[16] == 16 ? 15 : h[16];
        file.BytesPerPixel = (h[16] + 7) / 8;
        file.Supported = file.BytesPerPixel >= 1 && file.BytesPerPixel <= 4 ? -1 : 0;
        file.Compressed = type >= 9 ? -1 : 0;
        // Bit 0x20 set means that the first row in the file is the top one.
        file.BottomUp = (h[17] & 0x20) ? 0 : -1;
        file.PalEntrySize = (h[7] + 7) / 8;
        file.PalFirst = GetLE16(h + 3);
        // An identification field of h[0] bytes sits between the header and the map. With 10 such
        // bytes and 256 entries of three bytes, the map starts at 28 and the pixels at 796.
        file.PalOffset = kTgaHeaderBytes + h[0];
        file.PalSize = GetLE16(h + 5) * file.PalEntrySize;
        file.DataOffset = file.PalOffset + (h[1] != 0 ? file.PalSize : 0);
    });
}

void TGAInfo(const std::string& fileName, QffInfo& info) {
    QffImgFile file;
    Monitored("conform.TGAInfo", [&] {
        TGAOpen_(file, fileName);
        FFStillInfo(file, info);
        if (file.Compressed)
            info.Image.CompressionName = kFFRleName;
        // Independent of Supported, which goes by bytes per pixel.
        info.Image.HasImage = file.BitsPerPixel > 0 && file.BitsPerPixel <= 32 ? -1 : 0;
        FFStillClose(file);
    });
}

void TGALoad_(const std::string& fileName, Qimg& image) {
    QffImgFile file;
    Monitored("conform.TGALoad_", [&] {
        TGAOpen_(file, fileName);
        if (!file.Supported) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        // Must precede the size check below, which relies on ImageSize.
        FFStillSizes(file);
        if (file.Compressed) {
            GetCmpsData_(file);
            // A packet of one byte and a pixel makes at most 128 pixels: data
            // that cannot fill the image is damaged, and no image is made
            // for it.
            if (static_cast<LONGLONG>(file.Width) * file.Height >
                static_cast<LONGLONG>(file.CmpsSize) * 128) {
                ErrSet(kErrFamilyImage, 3);
                return;
            }
        } else if (file.DataOffset + static_cast<LONGLONG>(file.ImageSize) > file.FileSize) {
            ErrSet(kErrFamilyFile, 3);
            return;
        }
        _imgalloc_(image, file.Width, file.Height, "conform.TGALoad_.ih", __LINE__, file.BitsPerPixel);
        // A zero entry size must not reach ReadPalette. The header is read again because the file
        // record does not keep its map flag, h[1].
        if (file.PalEntrySize != 0 && file.PalSize != 0) {
            BYTE h[kTgaHeaderBytes];
            FSeek(file.Handle, 0);
            FRead(file.Handle, h, kTgaHeaderBytes);
            if (h[1] != 0)
                ReadPalette(file, h, image);
        }
        if (file.Compressed) {
            DecodeRle(file, image);
            // DecodeRle puts the first row of the file at the top of the image, so bottom-up data
            // is turned over here.
            if (file.BottomUp)
                ImgFlipV(image, image);
        } else {
            Dsk2Mem_(file, image.Pixels, 0);
        }
        FFStillClose(file);
    });
}

void TGASave_(const std::string& fileName, Qimg& image) {
    Monitored("conform.TGASave_", [&] {
        // Width and height are stored in 16 bits, so a larger value would be cut off in the
        // header.
        if (image.Width <= 0 || image.Height <= 0 || image.Width > 65535 || image.Height > 65535 ||
            image.BytesPerPixel < 1 || image.BytesPerPixel > 4) {
            ErrSet(kErrFamilyImage, 11);
            return;
        }
        // The file's 16 bits are 5-5-5.
        Qimg converted;
        Qimg* source = &image;
        if (image.BitsPerPixel == 16) {
            // The conversion goes into a local image, which leaves the caller's image as it was.
            ImgConvBpp(image, converted, 15);
            source = &converted;
        }
        TgaWrite w{source, gTgaRle != 0};
        FFSaveReplacing(fileName, WriteTga, &w);
        // Freed after the save, since w.image may point to this copy until then.
        ImgFree(converted);
    });
}

} // namespace framemill
