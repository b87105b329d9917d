// SGI images.

#include "converter/engine/formats/FF_SGI.h"

#include <algorithm>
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

// Reads and writes SGI images, whose rows are stored bottom to top and one channel plane after
// another. SGIOpen_ parses the header and leaves the file open; SGILoad then collects the planes
// of a row, decoding them if needed, and StoreRow weaves them into pixels. SGISave passes the
// image and the global run-length choice to WriteSgi, which takes the pixels apart again.
// Compressed files depend on two tables of row offsets and lengths, which the writer can fill in
// only after the rows are written.
LONG gSgiRle = 1;

// The row tables of a load or save while it runs: start offset and length
// of each compressed row, indexed by channel x height + file row.
struct SgiTables {
    DWORD* Start = nullptr;
    DWORD* Length = nullptr;
};

// The channel planes of one row (plane z at z x width) into an image row:
// one plane is the row itself; of three or four, channel 0 (red) goes to
// byte 2, 1 to byte 1, 2 to byte 0 and 3 to byte 3.
void StoreRow(const BYTE* planes, LONG width, LONG bytesPerPixel, BYTE* row) {
    // With two channels the caller passes 1 here, so the copy takes the grey plane and ignores the
    // alpha plane behind it.
    if (bytesPerPixel == 1) {
        std::memcpy(row, planes, static_cast<size_t>(width));
        return;
    }
    for (LONG x = 0; x < width; ++x) {
        BYTE* p = row + x * bytesPerPixel;
        p[2] = planes[x];
        p[1] = planes[width + x];
        p[0] = planes[2 * width + x];
        if (bytesPerPixel == 4)
            p[3] = planes[3 * width + x];
    }
}

void FreeTables(SgiTables& t) {
    MemFree(t.Start);
    MemFree(t.Length);
}

} // namespace

void SGISetOptions(LONG flag) {
    gSgiRle = flag;
}

// Packets start with a head byte: the low seven bits count, and the top bit marks literal bytes as
// opposed to a repeated one. For example 7 7 7 1 2 becomes 03 07 82 01 02 00.
LONG SGICompressRow(const BYTE* in, LONG count, BYTE* out) {
    LONG o = 0;
    LONG i = 0;
    while (i < count) {
        LONG run = 1;
        // The limit of 126 keeps the count within seven bits, clear of the 0x80 flag. A longer run
        // continues in the next packet.
        while (i + run < count && run < 126 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            out[o++] = static_cast<BYTE>(run);
            out[o++] = in[i];
            i += run;
            continue;
        }
        // Literal bytes up to the next pair of equal bytes, at most 125.
        const LONG head = o++;
        LONG length = 0;
        // The first pass is bound to take a byte, because a pair at this position would have gone
        // the run way above. So the count is at least 1, and no head is written that SGIDecodeRow
        // would mistake for the end of the row.
        while (i < count && length < 125 && !(i + 1 < count && in[i + 1] == in[i])) {
            out[o++] = in[i++];
            ++length;
        }
        out[head] = static_cast<BYTE>(0x80 | length);
    }
    // The closing zero is needed even for an empty row, and it is counted in the returned length
    // that goes into the length table.
    out[o++] = 0;
    return o;
}

LONG SGIDecodeRow(const BYTE* in, LONG inBytes, BYTE* out, LONG count) {
    LONG i = 0;
    LONG o = 0;
    while (i < inBytes && o < count) {
        const BYTE head = in[i++];
        LONG n = head & 0x7F;
        // Both 0x00 and 0x80 end the row, since the flag bit is masked off before the test.
        if (n == 0)
            break;
        if (head & 0x80) {
            // A literal packet is clipped to what is left of both the input and the row, so a
            // damaged count can neither read nor write out of bounds.
            n = MinInt(n, MinInt(inBytes - i, count - o));
            std::memcpy(out + o, in + i, static_cast<size_t>(n));
            i += n;
            o += n;
        } else {
            if (i >= inBytes)
                break;
            const BYTE value = in[i++];
            // A run takes a single input byte, which was checked above, so only the space left in
            // the row limits it.
            n = MinInt(n, count - o);
            std::memset(out + o, value, static_cast<size_t>(n));
            o += n;
        }
    }
    return o;
}

void SGIOpen_(SgiFile& file, const std::string& fileName) {
    Monitored("FF_SGI.SGIOpen_", [&] {
        file = SgiFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        // The 108 bytes reach just to the end of the colour map field at offset 104, the last one
        // used. Numbers in the header are big-endian.
        BYTE h[108];
        FRead(file.Handle, h, sizeof h);
        file.Signature = GetBE16(h);
        if (file.Signature != 474) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.Storage = h[2];
        file.BytesPerChannel = h[3];
        file.Dimension = GetBE16(h + 4);
        file.Width = GetBE16(h + 6);
        file.Height = GetBE16(h + 8);
        file.Channels = GetBE16(h + 10);
        file.MinValue = static_cast<LONG>(GetBE32(h + 12));
        file.MaxValue = static_cast<LONG>(GetBE32(h + 16));
        file.ColourMapId = static_cast<LONG>(GetBE32(h + 104));
        // The dimension decides which size fields count: with 1 the stored height and channel
        // count are overridden, with 2 the channel count. Another value sets the channels to 0,
        // which fails the support test below.
        switch (file.Dimension) {
        case 1:
            file.Height = 1;
            file.Channels = 1;
            break;
        case 2:
            file.Channels = 1;
            break;
        case 3:
            break;
        default:
            file.Channels = 0;
        }
        file.Supported = (file.BytesPerChannel == 1 && file.Storage <= 1 && file.Channels >= 1 &&
                          file.Channels <= 4 && file.ColourMapId == 0 && file.Width > 0 && file.Height > 0)
                             ? -1
                             : 0;
    });
}

void SGILoad(const std::string& fileName, Qimg& image) {
    SgiTables tables;
    BYTE* templine = nullptr;
    BYTE* cmpsline = nullptr;
    Monitored("FF_SGI.SGILoad", [&] {
        SgiFile file;
        SGIOpen_(file, fileName);
        if (!file.Supported) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        const LONG w = file.Width, h = file.Height, channels = file.Channels;
        // Two channels are grey and alpha: the grey is kept.
        const LONG kept = channels == 2 ? 1 : channels;
        FFCheckImageSize(w, h, kept * 8);
        _imgalloc_(image, w, h, "FF_SGI.SGILoad.img", __LINE__, kept * 8);
        // Sized for the channels in the file, not for those kept, because the second plane of a
        // two-channel file is read as well.
        const LONG rowBytes = w * channels;
        _memalloc_(templine, rowBytes, __LINE__, 0, "FF_SGI.SGILoad.templine");

        if (file.Storage == 1) {
            const LONG entries = h * channels;
            // Checked before the tables are allocated: each entry takes four bytes for the offset
            // and four for the length. A height of 100 with three channels has 300 entries and
            // needs a file of at least 512 + 2400 = 2912 bytes.
            if (kSgiHeaderBytes + 8ll * entries > file.FileSize) {
                ErrSet(kErrFamilyImage, 9);
                return;
            }
            _memalloc_(tables.Start, entries * 4, __LINE__, 0, "FF_SGI.SGILoad.linetbl");
            _memalloc_(tables.Length, entries * 4, __LINE__, 0, "FF_SGI.SGILoad.lentbl");
            FSeek(file.Handle, kSgiHeaderBytes);
            std::vector<BYTE> raw(static_cast<size_t>(entries) * 8);
            FRead(file.Handle, raw.data(), static_cast<LONG>(raw.size()));
            for (LONG i = 0; i < entries; ++i) {
                // In the file all offsets come first, then all lengths, so the length of row i
                // lies a whole table further on.
                tables.Start[i] = GetBE32(&raw[4 * i]);
                tables.Length[i] = GetBE32(&raw[4 * (entries + i)]);
            }
            // A row longer than this cannot be a valid encoding of width
            // bytes; only this much of it is read.
            const LONG cmpsMax = 2 * w + 2;
            _memalloc_(cmpsline, cmpsMax, __LINE__, 0, "FF_SGI.SGILoad.cmpsline");
            for (LONG y = 0; y < h; ++y) {
                for (LONG z = 0; z < channels; ++z) {
                    // Widened to 64 bits so that an offset of 2^31 or more stays positive in the
                    // comparison and the seek.
                    const LONGLONG start = tables.Start[z * h + y];
                    if (start >= file.FileSize) {
                        ErrSet(kErrFamilyImage, 9);
                        return;
                    }
                    // The smallest of the stored length, the buffer size and the bytes left in the
                    // file, so a damaged entry cannot overrun the buffer or the file.
                    const LONG length = static_cast<LONG>(
                        std::min<LONGLONG>({tables.Length[z * h + y], cmpsMax, file.FileSize - start}));
                    FSeek(file.Handle, start);
                    FRead(file.Handle, cmpsline, length);
                    BYTE* plane = templine + z * w;
                    // The buffer is reused from row to row. Without clearing, an encoding that
                    // ends early would leave pixels of the previous row in its tail.
                    std::memset(plane, 0, static_cast<size_t>(w));
                    SGIDecodeRow(cmpsline, length, plane, w);
                }
                // File row 0 is the bottom of the picture: with h = 3 it lands in image row 2.
                StoreRow(templine, w, kept, image.Pixels + static_cast<size_t>(h - 1 - y) * w * kept);
            }
        } else {
            if (kSgiHeaderBytes + static_cast<LONGLONG>(rowBytes) * h > file.FileSize) {
                ErrSet(kErrFamilyFile, 3);
                return;
            }
            for (LONG y = 0; y < h; ++y) {
                for (LONG z = 0; z < channels; ++z) {
                    // A plane holds h rows of w bytes, so with w = 4 and h = 3, row 2 of plane 1
                    // begins at 512 + (3 + 2) x 4 = 532.
                    FSeek(file.Handle, kSgiHeaderBytes + (static_cast<LONGLONG>(z) * h + y) * w);
                    FRead(file.Handle, templine + z * w, w);
                }
                StoreRow(templine, w, kept, image.Pixels + static_cast<size_t>(h - 1 - y) * w * kept);
            }
        }
        // The 8-bit image takes its colours from the palette, so grey samples need a ramp there to
        // show as grey.
        if (kept == 1)
            PalGreyRamp(image.Palette);
        FClose(file.Handle);
        FreeTables(tables);
        MemFree(templine);
        MemFree(cmpsline);
    });
}

namespace {

struct SgiSaveJob {
    const Qimg* Image;
    BOOL Rle;
};

// Expects three bytes per pixel and does not look at the image's own depth, so SGISave must pass
// the image prepared by FFInit and not the caller's.
void WriteSgi(LONG handle, void* context) {
    const SgiSaveJob& job = *static_cast<SgiSaveJob*>(context);
    const Qimg& img = *job.Image;
    const LONG w = img.Width, h = img.Height;
    BYTE header[kSgiHeaderBytes] = {};
    PutBE16(header, 474);
    header[2] = job.Rle ? 1 : 0;
    header[3] = 1;
    PutBE16(header + 4, 3);
    PutBE16(header + 6, static_cast<DWORD>(w));
    PutBE16(header + 8, static_cast<DWORD>(h));
    PutBE16(header + 10, 3);
    PutBE32(header + 16, 255);
    FWrite(handle, header, sizeof header);

    std::vector<BYTE> channel(static_cast<size_t>(w));
    // Picks one channel of one file row: channel 0 is byte 2 of the pixel (red), channel 2 is byte
    // 0. The row is counted from the bottom, matching SGILoad.
    auto gather = [&](LONG z, LONG y) {
        const BYTE* row = img.Pixels + static_cast<size_t>(h - 1 - y) * w * 3;
        for (LONG x = 0; x < w; ++x)
            channel[x] = row[x * 3 + 2 - z];
    };
    if (!job.Rle) {
        // Channels form the outer loop because a whole plane is written before the next begins.
        for (LONG z = 0; z < 3; ++z)
            for (LONG y = 0; y < h; ++y) {
                gather(z, y);
                FWrite(handle, channel.data(), w);
            }
        return;
    }
    const LONG entries = 3 * h;
    SgiTables tables;
    BYTE* cmpsline = nullptr;
    _memalloc_(tables.Start, entries * 4, __LINE__, 0, "FF_SGI.SGISave.linetbl");
    _memalloc_(tables.Length, entries * 4, __LINE__, 0, "FF_SGI.SGISave.lentbl");
    _memalloc_(cmpsline, 2 * w + 2, __LINE__, 0, "FF_SGI.SGISave.cmpsline");
    // Row data begins behind both tables, which are skipped for now because their contents depend
    // on the compressed lengths. For h = 100 that is 512 + 2400 = 2912.
    LONG position = kSgiHeaderBytes + 2 * entries * 4;
    FSeek(handle, position);
    for (LONG z = 0; z < 3; ++z)
        for (LONG y = 0; y < h; ++y) {
            gather(z, y);
            const LONG length = SGICompressRow(channel.data(), w, cmpsline);
            tables.Start[z * h + y] = static_cast<DWORD>(position);
            tables.Length[z * h + y] = static_cast<DWORD>(length);
            FWrite(handle, cmpsline, length);
            position += length;
        }
    std::vector<BYTE> raw(static_cast<size_t>(entries) * 8);
    for (LONG i = 0; i < entries; ++i) {
        PutBE32(&raw[4 * i], tables.Start[i]);
        PutBE32(&raw[4 * (entries + i)], tables.Length[i]);
    }
    // Goes back to fill the gap left between header and row data, offsets first and then lengths,
    // as SGILoad reads them.
    FSeek(handle, kSgiHeaderBytes);
    FWrite(handle, raw.data(), static_cast<LONG>(raw.size()));
    FreeTables(tables);
    MemFree(cmpsline);
}

} // namespace

void SGISave(const std::string& fileName, Qimg& image) {
    QffImg ffi;
    Monitored("FF_SGI.SGISave", [&] {
        FFInit(kFmtSGI, ffi, image, 1);
        // The job points to the image held by ffi, so FFDone may run only after the writing is
        // finished.
        SgiSaveJob job{ffi.Image, gSgiRle ? -1 : 0};
        FFSaveReplacing(fileName, WriteSgi, &job);
        FFDone(ffi);
    });
}

void SGIInfo(const std::string& fileName, QffInfo& info) {
    SgiFile file;
    Monitored("FF_SGI.SGIInfo", [&] {
        SGIOpen_(file, fileName);
        info.FileSize = file.FileSize;
        info.Image.Width = file.Width;
        info.Image.Height = file.Height;
        // Describes the file, not the loaded image: a two-channel file is reported as 16 bits,
        // though SGILoad turns it into 8-bit grey.
        info.Image.BitsPerPixel = file.Channels * file.BytesPerChannel * 8;
        info.Image.BytesPerPixel = (info.Image.BitsPerPixel + 7) / 8;
        info.Image.FrameCount = 1;
        if (file.Storage != 0)
            info.Image.CompressionName = kFFRleName;
        info.Image.HasImage = file.Width > 0 ? -1 : 0;
        info.Image.Supported = file.Supported;
        FClose(file.Handle);
    });
}

void SGISetSaveOpts(const QffSaveOpts& options) {
    // The unset mark means the output made no choice, and the one set earlier stays in force.
    if (options.PreparedOption != kUnsetMark)
        SGISetOptions(options.PreparedOption);
}

} // namespace framemill
