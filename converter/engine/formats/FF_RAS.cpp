// Sun raster images.

#include "converter/engine/formats/FF_RAS.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/image/ImgGeometry.h"

namespace framemill {

namespace {

// Reads and writes Sun raster images. Loading goes from RASOpen_, which leaves the file open with
// its header fields parsed, to RASLoad, which reads the colour map, then the pixels, strips row
// padding and reduces 32-bit pixels to 24. Saving copies the global run-length choice into a job
// that WriteRas receives through FFSaveReplacing, so the choice must be set before RASSave starts.
// RASCompressRow and RASDecode are the two halves of the byte encoding and must agree on its
// escape rules.
LONG gRasRle = 1;

// The escape byte of byte-encoded data.
constexpr BYTE kRasEscape = 0x80;

// Rows on disk are padded to 16 bits.
LONG PaddedRow(LONG rowBytes) {
    // Adding one and clearing the lowest bit rounds up to even: 15 becomes 16, and 16 stays 16.
    return (rowBytes + 1) & ~1;
}

} // namespace

void RASSetOptions(LONG flag) {
    gRasRle = flag;
}

// Room for twice the input is enough: a lone escape byte grows from one byte to two, a pair of
// equal bytes from two to three, and longer runs shrink or stay at three.
LONG RASCompressRow(const BYTE* in, LONG count, BYTE* out) {
    LONG o = 0;
    LONG i = 0;
    while (i < count) {
        const BYTE value = in[i];
        LONG extra = 0;
        // The count byte holds the copies beyond the first, so one packet covers at most 256 equal
        // bytes. The bounds test comes first so that in[] is not read past the row.
        while (i + 1 + extra < count && extra < 255 && in[i + 1 + extra] == value)
            ++extra;
        // Runs start at two equal bytes. For example 05 05 05 gives extra = 2 and is written as 80
        // 02 05.
        if (extra >= 1) {
            out[o++] = kRasEscape;
            out[o++] = static_cast<BYTE>(extra);
            out[o++] = value;
        } else {
            out[o++] = value;
            // A lone 0x80 is followed by a zero count, which RASDecode turns back into one 0x80.
            // Without the zero, the next byte would be taken as a count.
            if (value == kRasEscape)
                out[o++] = 0;
        }
        i += extra + 1;
    }
    return o;
}

// Works on one continuous stream with no notion of rows, so a run may cross a row end. It stops
// quietly when input or output is used up, and bytes past the returned count keep what the caller
// put there.
LONG RASDecode(const BYTE* in, LONG inBytes, BYTE* out, LONG count) {
    LONG i = 0;
    LONG o = 0;
    while (i < inBytes && o < count) {
        const BYTE b = in[i++];
        if (b != kRasEscape) {
            out[o++] = b;
            continue;
        }
        if (i >= inBytes)
            break;
        const BYTE n = in[i++];
        if (n == 0) {
            out[o++] = kRasEscape;
            continue;
        }
        if (i >= inBytes)
            break;
        const BYTE value = in[i++];
        // The stored count is one less than the copies, so 80 02 05 yields three bytes. The
        // minimum clips a run that would pass the end of the output.
        const LONG copies = MinInt(n + 1, count - o);
        std::memset(out + o, value, static_cast<size_t>(copies));
        o += copies;
    }
    return o;
}

// Leaves the file open for the caller to read on and close. The eight header fields are big-endian
// and four bytes long.
void RASOpen_(RasFile& file, const std::string& fileName) {
    Monitored("FF_RAS.RASOpen_", [&] {
        file = RasFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        BYTE h[32];
        FRead(file.Handle, h, sizeof h);
        file.Signature = GetBE32(h);
        // Returning here leaves Supported at zero, which is what RASLoad tests before it uses the
        // other fields.
        if (file.Signature != kRasSignature) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.Width = GetBE32(h + 4);
        file.Height = GetBE32(h + 8);
        file.Depth = GetBE32(h + 12);
        file.Length = GetBE32(h + 16);
        file.Type = GetBE32(h + 20);
        file.MapType = GetBE32(h + 24);
        file.MapLength = GetBE32(h + 28);
        file.Supported = file.Type <= 5 && (file.Depth == 8 || file.Depth == 24 || file.Depth == 32) ? -1 : 0;
    });
}

void RASLoad(const std::string& fileName, Qimg& image) {
    BYTE* cmpsdata = nullptr;
    Monitored("FF_RAS.RASLoad", [&] {
        RasFile file;
        RASOpen_(file, fileName);
        if (!file.Supported) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        const LONG bytes = static_cast<LONG>(file.Depth / 8);
        FFCheckImageSize(file.Width, file.Height, static_cast<LONG>(file.Depth));
        const LONG w = static_cast<LONG>(file.Width), h = static_cast<LONG>(file.Height);
        // The colour map lies between the 32-byte header and the pixels. The sum is done in 64
        // bits because MapLength is an unchecked 32-bit value that could wrap; the comparison with
        // the file size follows before it is used as a position.
        const LONGLONG dataOffset = 32ll + file.MapLength;
        if (dataOffset > file.FileSize) {
            ErrSet(kErrFamilyImage, 9);
            return;
        }
        _imgalloc_(image, w, h, "FF_RAS.RASLoad.img", __LINE__, static_cast<LONG>(file.Depth));

        // An RGB colour map holds a red, a green and a blue plane of
        // length / 3 entries each; maps of other types are passed over.
        if (file.MapType == 1 && file.MapLength >= 3) {
            // At most 256 entries are taken, but the planes are still found at a spacing of
            // MapLength / 3. With a length of 768 they begin at 32, 288 and 544.
            const LONG entries = static_cast<LONG>(std::min<DWORD>(file.MapLength / 3, 256));
            std::vector<BYTE> map(static_cast<size_t>(entries) * 3);
            for (LONG plane = 0; plane < 3; ++plane) {
                FSeek(file.Handle, 32ll + static_cast<LONGLONG>(plane) * (file.MapLength / 3));
                FRead(file.Handle, map.data() + plane * entries, entries);
            }
            for (LONG i = 0; i < entries; ++i) {
                // The palette keeps blue first, so its first byte comes from the third plane and
                // its third byte from the first plane, red.
                image.Palette[3 * i] = map[2 * entries + i];
                image.Palette[3 * i + 1] = map[entries + i];
                image.Palette[3 * i + 2] = map[i];
            }
        }

        const LONG rowBytes = w * bytes;
        const LONG stride = PaddedRow(rowBytes);
        // Row padding exists on disk but not in the image. A 24-bit row of 5 pixels has 15 bytes
        // in memory and 16 on disk.
        const LONGLONG diskBytes = static_cast<LONGLONG>(stride) * h;
        std::vector<BYTE> rows;
        const BYTE* source = nullptr;
        FSeek(file.Handle, dataOffset);
        if (file.Type == 2) {
            // The encoded data is taken to run to the end of the file; the header's Length field
            // is not consulted.
            const LONG size = static_cast<LONG>(file.FileSize - dataOffset);
            _memalloc_(cmpsdata, size + 1, __LINE__, 0, "FF_RAS.RASLoad.cmpsdata");
            FRead(file.Handle, cmpsdata, size);
            // Zero filling matters because RASDecode may stop early on short data: the rows it
            // does not reach then come out as zero bytes.
            rows.assign(static_cast<size_t>(diskBytes), 0);
            RASDecode(cmpsdata, size, rows.data(), static_cast<LONG>(diskBytes));
            MemFree(cmpsdata);
            source = rows.data();
        } else if (stride == rowBytes) {
            // Without padding the disk layout equals the image layout, so the pixels are read in
            // place and source stays null, which skips the row copy below.
            FRead(file.Handle, image.Pixels, image.Size);
        } else {
            if (dataOffset + diskBytes > file.FileSize) {
                ErrSet(kErrFamilyFile, 3);
                return;
            }
            rows.resize(static_cast<size_t>(diskBytes));
            FRead(file.Handle, rows.data(), static_cast<LONG>(diskBytes));
            source = rows.data();
        }
        if (source)
            for (LONG y = 0; y < h; ++y)
                std::memcpy(image.Pixels + static_cast<size_t>(y) * rowBytes,
                            source + static_cast<size_t>(y) * stride, static_cast<size_t>(rowBytes));

        if (file.Depth == 32) {
            // Each pixel is a pad byte and three colour bytes.
            const LONG count = w * h;
            // Packing in place works front to back because writing stays behind reading: pixel i
            // is written at 3i to 3i + 2, while the next pixel's colours are read from 4i + 5 on.
            for (LONG i = 0; i < count; ++i) {
                image.Pixels[3 * i] = image.Pixels[4 * i + 1];
                image.Pixels[3 * i + 1] = image.Pixels[4 * i + 2];
                image.Pixels[3 * i + 2] = image.Pixels[4 * i + 3];
            }
            ImgSetSize(image, w, h, 24);
            image.Size = w * h * 3;
        }
        // Comes after the reduction from 32 bits because it tests the image's current bytes per
        // pixel, not the depth in the file.
        if (image.BytesPerPixel == 3 && file.Type == 3)
            ImgSwapRB(image, image);
        FClose(file.Handle);
    });
}

namespace {

struct RasSaveJob {
    const Qimg* Image;
    BOOL Rle;
};

void WriteRas(LONG handle, void* context) {
    const RasSaveJob& job = *static_cast<RasSaveJob*>(context);
    const Qimg& img = *job.Image;
    // Image rows lie back to back without padding; the stride below is the even length used in the
    // file.
    const LONG rowBytes = img.Width * img.BytesPerPixel;
    const LONG stride = PaddedRow(rowBytes);
    const bool paletted = img.BitsPerPixel == 8;
    BYTE header[32];
    PutBE32(header, kRasSignature);
    PutBE32(header + 4, static_cast<DWORD>(img.Width));
    PutBE32(header + 8, static_cast<DWORD>(img.Height));
    PutBE32(header + 12, static_cast<DWORD>(img.BitsPerPixel));
    PutBE32(header + 16, static_cast<DWORD>(stride * img.Height));
    PutBE32(header + 20, job.Rle ? 2 : 1);
    PutBE32(header + 24, paletted ? 1 : 0);
    PutBE32(header + 28, paletted ? 768 : 0);
    FWrite(handle, header, sizeof header);
    if (paletted) {
        BYTE map[768];
        for (int i = 0; i < 256; ++i) {
            map[i] = img.Palette[3 * i + 2];
            map[256 + i] = img.Palette[3 * i + 1];
            map[512 + i] = img.Palette[3 * i];
        }
        FWrite(handle, map, sizeof map);
    }
    // The buffer is cleared once and the copy below touches rowBytes bytes only, so a pad byte
    // stays zero in all rows.
    std::vector<BYTE> row(static_cast<size_t>(stride), 0);
    BYTE* cmpsline = nullptr;
    if (job.Rle)
        _memalloc_(cmpsline, 2 * stride, __LINE__, 0, "FF_RAS.RASSave.cmpsline");
    for (LONG y = 0; y < img.Height; ++y) {
        std::memcpy(row.data(), img.Pixels + static_cast<size_t>(y) * rowBytes,
                    static_cast<size_t>(rowBytes));
        if (job.Rle) {
            // The pad byte is encoded with the row, since RASLoad expects whole padded rows after
            // decoding. Packets do not cross rows here because the encoder starts afresh for each.
            const LONG length = RASCompressRow(row.data(), stride, cmpsline);
            FWrite(handle, cmpsline, length);
        } else {
            FWrite(handle, row.data(), stride);
        }
    }
    MemFree(cmpsline);
}

} // namespace

void RASSave(const std::string& fileName, Qimg& image) {
    QffImg ffi;
    Monitored("FF_RAS.RASSave", [&] {
        FFInit(kFmtRAS, ffi, image, 1);
        // The job borrows the image that FFInit left in ffi, so FFDone must wait until the file
        // has been written.
        RasSaveJob job{ffi.Image, gRasRle ? -1 : 0};
        FFSaveReplacing(fileName, WriteRas, &job);
        FFDone(ffi);
    });
}

void RASInfo(const std::string& fileName, QffInfo& info) {
    RasFile file;
    Monitored("FF_RAS.RASInfo", [&] {
        RASOpen_(file, fileName);
        info.FileSize = file.FileSize;
        info.Image.Width = static_cast<LONG>(file.Width);
        info.Image.Height = static_cast<LONG>(file.Height);
        // Rounded up to whole bytes, so a depth that RASLoad refuses still gets a size: 1 bit
        // gives 1 byte.
        info.Image.BytesPerPixel = static_cast<LONG>((file.Depth + 7) / 8);
        info.Image.BitsPerPixel = static_cast<LONG>(file.Depth);
        info.Image.FrameCount = 1;
        if (file.Type == 2)
            info.Image.CompressionName = kFFRleName;
        info.Image.HasImage = static_cast<LONG>(file.Width) > 0 ? -1 : 0;
        info.Image.Supported = file.Supported;
        FClose(file.Handle);
    });
}

void RASSetSaveOpts(const QffSaveOpts& options) {
    // An unset option leaves the current choice in place; it does not restore the default.
    if (options.PreparedOption != kUnsetMark)
        RASSetOptions(options.PreparedOption);
}

} // namespace framemill
