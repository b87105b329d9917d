// GIF files.

#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/FF_GIF.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFImgIO.h"

namespace framemill {

namespace {

constexpr LONG kGifBufferBytes = 65536;
// Codes are at most 12 bits wide, so a table of 2^12 = 4096 entries holds every code that can be
// read.
constexpr LONG kLzwTableSize = 4096;

// Sequential reading of the open file through a 64 KB buffer.
struct GifSource {
    // The source only borrows the handle: nothing here opens or closes it.
    LONG Handle = 0;
    std::vector<BYTE> Buf = std::vector<BYTE>(kGifBufferBytes);
    LONGLONG Start = 0; // file position of Buf[0]
    // Bytes of Buf that are filled and the index of the next one to hand out. At >= Fill means
    // that the buffer is used up, which is also the state before the first read.
    LONG Fill = 0;
    LONG At = 0;

    // Moves only the bookkeeping and leaves the file alone: with Fill at 0 the next Get refills
    // from the new position.
    void Seek(LONGLONG position) {
        Start = position;
        Fill = 0;
        At = 0;
    }
    LONGLONG Tell() const { return Start + At; }
    // Returns the next byte as 0 to 255, or -1 when no more data comes. Callers must test the int
    // before narrowing it, as a byte of 255 would otherwise look like -1.
    int Get() {
        if (At >= Fill) {
            // Start advances by the old Fill before the refill, which keeps Tell correct across
            // buffers. The explicit seek makes each refill independent of where the handle was
            // left by other readers of the same file.
            Start += Fill;
            At = 0;
            FSeek(Handle, Start);
            FReadPart(Handle, Buf.data(), kGifBufferBytes, Fill);
            if (Fill <= 0) {
                // Fill must be 0 again after a failed read: the next call adds it to Start, and
                // Tell would drift past the end.
                Fill = 0;
                return -1;
            }
        }
        return Buf[At++];
    }
    // All or nothing only in its result: when the data ends early, the bytes read up to then are
    // already in out.
    bool Read(BYTE* out, LONG count) {
        for (LONG i = 0; i < count; ++i) {
            const int c = Get();
            if (c < 0)
                return false;
            out[i] = static_cast<BYTE>(c);
        }
        return true;
    }
    // Passes over a chain of sub-blocks up to its zero-length block, or
    // appends their data to out.
    void SubBlocks(std::vector<BYTE>* out) {
        for (;;) {
            const int length = Get();
            // Covers both the zero-length block that closes the chain and the -1 at the end of the
            // file, so cut-off data ends the loop too. Data appended to out before that stays
            // there.
            if (length <= 0)
                return;
            for (int i = 0; i < length; ++i) {
                const int c = Get();
                if (c < 0)
                    return;
                if (out)
                    out->push_back(static_cast<BYTE>(c));
            }
        }
    }
};

// Walks the blocks from the source's position to the next image descriptor:
// control extensions are taken, every other extension passed over. False at
// the trailer, at the end of the file or at a byte that starts no block.
bool FindFrame(GifSource& src, QGifControl& control, QGifDescriptor& descriptor, LONGLONG& position) {
    // Starts from an empty control, so that the delay, disposal and transparency of one frame do
    // not carry over to a frame that has no control extension.
    control = QGifControl{};
    LONGLONG controlAt = -1;
    for (;;) {
        const LONGLONG at = src.Tell();
        const int c = src.Get();
        if (c == 0x21) {
            const int label = src.Get();
            if (label == 0xF9) {
                const int size = src.Get();
                BYTE b[4] = {};
                if (size >= 4 && src.Read(b, 4)) {
                    control.Packed = b[0];
                    // Two-byte values are stored low byte first: the bytes 0x0A 0x01 give 10 + 256
                    // = 266 hundredths of a second.
                    control.Delay = static_cast<WORD>(b[1] | (b[2] << 8));
                    control.Transparent = b[3];
                    controlAt = at;
                    // A control block longer than four bytes is read to its end, so that SubBlocks
                    // starts on a length byte and not in the middle of data.
                    for (int i = 4; i < size; ++i)
                        src.Get();
                }
            }
            src.SubBlocks(nullptr);
        } else if (c == 0x2C) {
            BYTE d[9];
            if (!src.Read(d, 9))
                return false;
            descriptor.Left = static_cast<WORD>(d[0] | (d[1] << 8));
            descriptor.Top = static_cast<WORD>(d[2] | (d[3] << 8));
            descriptor.Width = static_cast<WORD>(d[4] | (d[5] << 8));
            descriptor.Height = static_cast<WORD>(d[6] | (d[7] << 8));
            descriptor.Packed = d[8];
            // The position handed back is that of the control extension when there is one.
            // GIFLoadNext seeks there and runs FindFrame again, which would miss the disposal and
            // transparency if it started at the descriptor. The source itself is left just behind
            // the descriptor, at the local colour table or the code size.
            position = controlAt >= 0 ? controlAt : at;
            return true;
        } else {
            return false;
        }
    }
}

LONG TableEntries(BYTE packed) {
    // The low three bits hold the exponent less one: 0 gives 2 entries, 7 gives 256, so a table
    // never exceeds the 768 bytes of a palette.
    return 1 << ((packed & 7) + 1);
}

// Turns the red, green, blue order of the file into blue, green, red. Entries beyond the table
// keep what the palette held before.
void ReadPalette(GifSource& src, LONG entries, BYTE* palette) {
    for (LONG i = 0; i < entries; ++i) {
        BYTE rgb[3];
        if (!src.Read(rgb, 3)) {
            ErrSet(kErrFamilyImage, 9);
            return;
        }
        palette[3 * i] = rgb[2];
        palette[3 * i + 1] = rgb[1];
        palette[3 * i + 2] = rgb[0];
    }
}

// True when the window leaves part of the screen uncovered, so that the picture depends on the
// canvas left by earlier frames. On a 320 x 200 screen, a 320 x 200 window at (0, 0) is not
// partial, while a 100 x 200 one is.
bool IsPartialWindow(const QGifFile& f, const QGifDescriptor& d) {
    return d.Width < f.ScreenWidth || d.Height < f.ScreenHeight || (d.Left != 0 && d.Left < f.ScreenWidth) ||
           (d.Top != 0 && d.Top < f.ScreenHeight);
}

// The actual row of the r-th row decoded from an interlaced window.
LONG InterlacedRow(LONG r, LONG height) {
    // Row counts of the first three passes: every 8th row from 0, every 8th from 4, every 4th from
    // 2; the odd rows make up the fourth. For height 10 they are 2, 1 and 2, so rows arrive as 0,
    // 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const LONG n1 = (height + 7) / 8, n2 = (height + 3) / 8, n3 = (height + 1) / 4;
    if (r < n1)
        return 8 * r;
    r -= n1;
    if (r < n2)
        return 4 + 8 * r;
    r -= n2;
    if (r < n3)
        return 2 + 4 * r;
    return 1 + 2 * (r - n3);
}

// GIF LZW: pixels go to sink(index, value) in decoding order until count
// pixels are out, the end code comes or the data ends.
template <typename Sink>
LONGLONG DecodeLZW(const BYTE* data, LONG bytes, LONG minimum, LONGLONG count, Sink sink) {
    // The limit of 11 leaves room for the first code width, minimum + 1, within 12 bits, and for
    // the clear and end codes within the table.
    if (minimum < 1 || minimum > 11) {
        ErrSet(kErrFamilyImage, 3);
        return 0;
    }
    std::vector<WORD> prefix(kLzwTableSize);
    std::vector<BYTE> suffix(kLzwTableSize);
    // Length of the string behind each code. A length of 1 marks a root colour and ends the
    // unwinding, so prefix 0 of a root is never followed.
    std::vector<WORD> length(kLzwTableSize);
    std::vector<BYTE> stack(kLzwTableSize);
    const LONG clear = 1 << minimum, end = clear + 1;
    for (LONG i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<BYTE>(i);
        length[i] = 1;
    }
    LONG width = minimum + 1;
    LONG next = clear + 2;
    LONG previous = -1;
    LONGLONG out = 0;
    LONGLONG bitPos = 0;
    const LONGLONG bits = static_cast<LONGLONG>(bytes) * 8;
    // Leftover bits too few for a whole code are dropped, which also keeps the bit reads inside
    // data.
    while (out < count && bitPos + width <= bits) {
        LONG code = 0;
        // Codes are packed from the lowest bit up. With 3-bit codes the byte 0x8C gives 4 from
        // bits 0 to 2, then 1 from bits 3 to 5.
        for (LONG b = 0; b < width; ++b, ++bitPos)
            code |= ((data[bitPos >> 3] >> (bitPos & 7)) & 1) << b;
        // The strings need no wiping: lowering next makes the old entries unreachable, and each is
        // overwritten before it can be used again.
        if (code == clear) {
            width = minimum + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        LONG emit;
        BYTE firstByte;
        // Right after a clear, or at the very start, only root colours exist, so any other code is
        // an error. No table entry is made for this first code, as there is no string before it to
        // extend.
        if (previous < 0) {
            if (code >= clear) {
                ErrSet(kErrFamilyImage, 3);
                return out;
            }
            emit = code;
        } else if (code < next) {
            emit = code;
        } else if (code == next && next < kLzwTableSize) {
            // The code names the entry about to be made. With minimum 2, the codes 4, 1, 6 reach
            // this: after the 1, next is 6, so the 6 puts out 1 and then its first byte again, and
            // entry 6 becomes the string 1, 1.
            emit = previous; // previous string and its own first byte
        } else {
            ErrSet(kErrFamilyImage, 3);
            return out;
        }
        // Unwind the string of emit onto the stack.
        LONG n = 0;
        // The chain runs from the last pixel of the string to the first, hence the stack: it is
        // filled backwards and emptied forwards. The top is then the first pixel, which the new
        // table entry needs.
        for (LONG c = emit;; c = prefix[c]) {
            stack[n++] = suffix[c];
            if (length[c] == 1)
                break;
        }
        firstByte = stack[n - 1];
        for (LONG k = n - 1; k >= 0 && out < count; --k)
            sink(out++, stack[k]);
        if (previous >= 0 && code == next && out < count)
            sink(out++, firstByte);
        // Once 4096 entries exist the table stays as it is, and decoding goes on with 12-bit codes
        // until a clear code comes.
        if (previous >= 0 && next < kLzwTableSize) {
            prefix[next] = static_cast<WORD>(previous);
            suffix[next] = firstByte;
            length[next] = static_cast<WORD>(length[previous] + 1);
            ++next;
            // The width grows as soon as next no longer fits. With minimum 2, codes start at 3
            // bits and next at 6; making entries 6 and 7 takes next to 8, and the following code
            // is read with 4 bits.
            if (next == (1 << width) && width < 12)
                ++width;
        }
        previous = code;
    }
    return out;
}

// The cache of the last file scanned completely.
struct GifCache {
    // Set last, after the other members are filled, and cleared before a new scan starts.
    bool Valid = false;
    LONGLONG FileSize = 0;
    std::filesystem::file_time_type FileDate{};
    std::string FileName; // lower-cased
    QGifFile File;
};

GifCache& Cache() {
    static GifCache cache;
    return cache;
}

std::filesystem::file_time_type DateOf(const std::string& fileName) {
    std::error_code ec;
    // The overload with an error code reports a failure through the returned minimum time instead
    // of throwing.
    return std::filesystem::last_write_time(fileName, ec);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Puts the record in the state before the first frame. The screen size must be set already. With
// PrevDisposal at 0 the window of the last frame may stay in the record, as no disposal will use
// it.
void ResetCanvas(QGifFile& file) {
    file.FramesLoaded = 0;
    file.PrevDisposal = 0;
    file.PrevLocalTable = 0;
    file.Restore.clear();
    file.Canvas.assign(static_cast<size_t>(file.ScreenWidth) * file.ScreenHeight, 0);
}

} // namespace

// Returns the number of pixels written, which is below count when the end code or the end of the
// data comes first; the rest of out is then untouched. The buffer out must hold count bytes.
LONG GIFDecodeLZW(const BYTE* data, LONG bytes, LONG minimumCodeSize, BYTE* out, LONG count) {
    return static_cast<LONG>(
        DecodeLZW(data, bytes, minimumCodeSize, count, [&](LONGLONG i, BYTE v) { out[i] = v; }));
}

// Source and destination must be separate buffers, since rows are written out of order and would
// overwrite rows not yet copied.
void GIFunInterlace_(const BYTE* source, BYTE* destination, LONG width, LONG height) {
    for (LONG r = 0; r < height; ++r)
        std::memcpy(destination + static_cast<size_t>(InterlacedRow(r, height)) * width,
                    source + static_cast<size_t>(r) * width, static_cast<size_t>(width));
}

// Prepares the record for GIFLoadNext: header, global palette, the position of each frame and a
// fresh canvas. With firstFrameOnly the search stops at the first image, and the cache is neither
// used nor filled.
void GIFOpen(QGifFile& file, const std::string& fileName, bool firstFrameOnly) {
    Monitored("FF_GIF.GIFOpen", [&] {
        file = QGifFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileSize = FSize(file.Handle);
        BYTE h[13];
        FRead(file.Handle, h, sizeof h);
        if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.ScreenWidth = h[6] | (h[7] << 8);
        file.ScreenHeight = h[8] | (h[9] << 8);
        FFCheckImageSize(file.ScreenWidth, file.ScreenHeight, 8);
        GifSource src;
        src.Handle = file.Handle;
        src.Seek(13);
        // The background index means something only with a global table, so it is taken only then;
        // GIFLoadNext tests Background >= 0 before it fills the canvas with it.
        if (h[10] & 0x80) {
            ReadPalette(src, TableEntries(h[10]), file.GlobalPalette);
            file.Background = h[11];
        }
        const LONGLONG firstBlock = src.Tell();

        if (firstFrameOnly) {
            QGifControl control;
            QGifDescriptor descriptor;
            LONGLONG position = 0;
            if (!FindFrame(src, control, descriptor, position)) {
                ErrSet(kErrFamilyImage, 4);
                return;
            }
            file.Positions.assign(1, position);
            file.FrameCount = 1;
            file.FrameRate = control.Delay ? 100 / control.Delay : 0;
            ResetCanvas(file);
            return;
        }

        const std::string name = Lower(fileName);
        const auto date = DateOf(fileName);
        GifCache& cache = Cache();
        if (cache.Valid && cache.FileName == name && cache.FileSize == file.FileSize &&
            cache.FileDate == date) {
            // The cached record was stored with handle 0, so the handle just opened must be
            // carried over the assignment.
            const LONG handle = file.Handle;
            file = cache.File;
            file.Handle = handle;
            ResetCanvas(file);
            return;
        }
        cache.Valid = false;

        src.Seek(firstBlock);
        LONGLONG totalDelay = 0;
        QGifControl control;
        QGifDescriptor descriptor;
        LONGLONG position = 0;
        while (FindFrame(src, control, descriptor, position)) {
            const LONG index = static_cast<LONG>(file.Positions.size());
            file.Positions.push_back(position);
            // FindFrame stops behind the descriptor, so the local table, the code size and the
            // pixel data must be passed over here for the next call to begin on a block. Nothing
            // is decoded during the scan.
            if (descriptor.Packed & 0x80)
                for (LONG i = 0; i < 3 * TableEntries(descriptor.Packed); ++i)
                    src.Get();
            totalDelay += control.Delay;
            // One later frame that is partial or has transparency is enough to make GIFLoad build
            // frames in sequence. The first frame is exempt, as no frame comes before it.
            if (index > 0 && (IsPartialWindow(file, descriptor) || (control.Packed & 1)))
                file.PartialFrames = -1;
            src.Get(); // the LZW minimum code size
            src.SubBlocks(nullptr);
        }
        if (file.Positions.empty()) {
            ErrSet(kErrFamilyImage, 4);
            return;
        }
        file.FrameCount = static_cast<LONG>(file.Positions.size());
        // Delays count hundredths of a second, so the rate is an average over the movie: 10 frames
        // of delay 5 total 50, which gives 10 * 100 / 50 = 20 frames per second. Without any delay
        // it is 0.
        file.FrameRate = totalDelay ? file.FrameCount * 100.0 / static_cast<double>(totalDelay) : 0;
        ResetCanvas(file);
        cache.File = file;
        cache.File.Handle = 0;
        cache.FileName = name;
        cache.FileSize = file.FileSize;
        cache.FileDate = date;
        cache.Valid = true;
    });
}

// Builds the next frame on the canvas kept in the record, then copies the whole canvas out. The
// order matters: the disposal of the frame before, then the copy for this frame's own disposal,
// then the drawing.
void GIFLoadNext(QGifFile& file, Qimg& image) {
    Monitored("FF_GIF.GIFLoadNext", [&] {
        if (file.FramesLoaded + 1 > file.FrameCount) {
            ErrSet(kErrFamilyMovie, 7);
            return;
        }
        const LONG sw = file.ScreenWidth, sh = file.ScreenHeight;
        // The pointer is held through the whole call, so Canvas must not change its size before
        // the final copy.
        BYTE* canvas = file.Canvas.data();

        // The frame before leaves the canvas as its disposal says.
        auto clip = [&](LONG left, LONG top, LONG width, LONG height, LONG& x0, LONG& y0, LONG& x1,
                        LONG& y1) {
            // Cuts a window to the screen. One that lies wholly outside comes out empty: left 400
            // and width 50 on a 320-wide screen give 320 to 320.
            x0 = std::min(left, sw);
            y0 = std::min(top, sh);
            x1 = std::min(left + width, sw);
            y1 = std::min(top + height, sh);
        };
        LONG x0, y0, x1, y1;
        clip(file.PrevLeft, file.PrevTop, file.PrevWidth, file.PrevHeight, x0, y0, x1, y1);
        if (file.PrevDisposal == 2) {
            const BYTE fill = static_cast<BYTE>(file.Background >= 0 ? file.Background : 0);
            // Disposal 2 clears just the window of the frame before, not the whole canvas.
            for (LONG y = y0; y < y1; ++y)
                std::memset(canvas + static_cast<size_t>(y) * sw + x0, fill, static_cast<size_t>(x1 - x0));
        } else if (file.PrevDisposal == 3 &&
                   file.Restore.size() == static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0)) {
            for (LONG y = y0; y < y1; ++y)
                std::memcpy(canvas + static_cast<size_t>(y) * sw + x0,
                            file.Restore.data() + static_cast<size_t>(y - y0) * (x1 - x0),
                            static_cast<size_t>(x1 - x0));
        }

        GifSource src;
        src.Handle = file.Handle;
        src.Seek(file.Positions[file.FramesLoaded]);
        QGifControl control;
        QGifDescriptor d;
        LONGLONG position = 0;
        if (!FindFrame(src, control, d, position)) {
            ErrSet(kErrFamilyImage, 4);
            return;
        }
        // Bit 6 marks rows stored in the four interlaced passes.
        const bool interlaced = d.Packed & 0x40;
        // Only the transparency flag makes a colour transparent.
        const LONG transparent = (control.Packed & 1) ? control.Transparent : -1;
        const LONG index = file.FramesLoaded;

        if (d.Packed & 0x80) {
            ReadPalette(src, TableEntries(d.Packed), file.CanvasPalette);
            file.KeyFrame = -1;
            file.PrevLocalTable = -1;
        } else {
            std::memcpy(file.CanvasPalette, file.GlobalPalette, 768);
            // The first frame starts on the background colour when it uses the global palette, so
            // that pixels it leaves out or makes transparent show that colour.
            if (index == 0 && file.Background >= 0)
                std::fill(file.Canvas.begin(), file.Canvas.end(), static_cast<BYTE>(file.Background));
            // The palette also changes when a frame with a local table is followed by one without,
            // since the global palette comes back; that counts as a key frame as well.
            // PrevLocalTable must be read here before it is cleared.
            file.KeyFrame = index == 0 || file.PrevLocalTable ? -1 : 0;
            file.PrevLocalTable = 0;
        }

        // The compressed data: the minimum code size and the sub-blocks up
        // to the zero-length one.
        const int minimum = src.Get();
        std::vector<BYTE> data;
        src.SubBlocks(&data);
        if (minimum < 0 || data.empty()) {
            ErrSet(kErrFamilyImage, 9);
            return;
        }

        const LONG disposal = (control.Packed >> 2) & 7;
        // From here on x0 to y1 describe the window of this frame. The drawing below relies on x1
        // and y1, so they must not be reused before it is done.
        clip(d.Left, d.Top, d.Width, d.Height, x0, y0, x1, y1);
        const LONG cw = x1 - x0, ch = y1 - y0;
        // The unclipped window is kept and clipped again by the next call, which gives the same
        // size as the copy in Restore.
        file.PrevDisposal = disposal;
        file.PrevLeft = d.Left;
        file.PrevTop = d.Top;
        file.PrevWidth = d.Width;
        file.PrevHeight = d.Height;
        file.Restore.clear();
        // Disposal 3 asks for the canvas as it was before this frame, so the copy has to be taken
        // before any pixel is drawn.
        if (disposal == 3) {
            file.Restore.resize(static_cast<size_t>(cw) * ch);
            for (LONG y = y0; y < y1; ++y)
                std::memcpy(file.Restore.data() + static_cast<size_t>(y - y0) * cw,
                            canvas + static_cast<size_t>(y) * sw + x0, static_cast<size_t>(cw));
        }

        // Decoded pixels land straight on the canvas where the window meets
        // the screen; transparent pixels leave it as it is.
        const LONG ww = d.Width, wh = d.Height;
        const LONGLONG count = static_cast<LONGLONG>(ww) * wh;
        // An empty window makes count 0, so the sink is never called and the division by ww never
        // meets a zero width.
        DecodeLZW(data.data(), static_cast<LONG>(data.size()), minimum, count, [&](LONGLONG i, BYTE v) {
            if (static_cast<LONG>(v) == transparent)
                return;
            const LONG x = static_cast<LONG>(i % ww) + d.Left;
            LONG row = static_cast<LONG>(i / ww);
            if (interlaced)
                row = InterlacedRow(row, wh);
            const LONG y = row + d.Top;
            // Left and top edges need no test because the offsets are unsigned 16-bit values.
            // Pixels outside the screen are still decoded, as later codes build on them.
            if (x < x1 && y < y1)
                canvas[static_cast<size_t>(y) * sw + x] = v;
        });

        file.FramesLoaded += 1;
        _imgalloc_(image, sw, sh, "FF_GIF.GIFLoadNext.img", __LINE__, 8);
        // The image receives a copy; the canvas stays with the record as the base for the next
        // frame.
        std::memcpy(image.Pixels, canvas, file.Canvas.size());
        std::memcpy(image.Palette, file.CanvasPalette, 768);
    });
}

// Frames count from 1, and 0 stands for the next one. Bit 0 of flags lets the call rely on the
// frame loaded last.
void GIFLoad(QGifFile& file, Qimg& image, LONG frame, LONG flags) {
    Monitored("FF_GIF.GIFLoad", [&] {
        if (frame < 0 || frame > file.FrameCount) {
            ErrSet(kErrFamilyMovie, 1);
            return;
        }
        if (frame == 0 || frame == file.FramesLoaded + 1) {
            GIFLoadNext(file, image);
            return;
        }
        if ((flags & 1) && frame == file.FramesLoaded)
            return;
        // When no later frame is partial or transparent, any frame can be decoded by itself:
        // setting FramesLoaded to the one before makes GIFLoadNext pick its position.
        if (!file.PartialFrames) {
            file.FramesLoaded = frame - 1;
            GIFLoadNext(file, image);
            return;
        }
        // With bit 0 set, a request ahead goes on from the current canvas; otherwise decoding
        // restarts. At frame 5, asking for 8 with the bit decodes 6 to 8, without it 1 to 8;
        // asking for 3 decodes 1 to 3 either way.
        if (!(flags & 1) || frame <= file.FramesLoaded)
            ResetCanvas(file);
        while (file.FramesLoaded < frame)
            GIFLoadNext(file, image);
    });
}

// Clearing the handle makes a second close harmless. The sizes and frame positions stay in the
// record, but the canvas is gone, so loading again needs GIFOpen.
void GIFClose(QGifFile& file) {
    file.Restore.clear();
    file.Canvas.clear();
    if (file.Handle != 0 && file.Handle != kUnsetMark)
        FClose(file.Handle);
    file.Handle = 0;
}

void GIFLoadFirst(const std::string& fileName, Qimg& image) {
    QGifFile file;
    Monitored("FF_GIF.GIFLoadFirst", [&] {
        GIFOpen(file, fileName, true);
        GIFLoadNext(file, image);
        GIFClose(file);
    });
}

void GIFInfo(const std::string& fileName, QffInfo& info) {
    QGifFile file;
    Monitored("FF_GIF.GIFInfo", [&] {
        // The full open is needed here, since the frame count and the average rate come from the
        // scan of all frames. It also fills the cache for a later open of the same file.
        GIFOpen(file, fileName, false);
        info.FileSize = file.FileSize;
        info.Image.Width = file.ScreenWidth;
        info.Image.Height = file.ScreenHeight;
        info.Image.BytesPerPixel = 1;
        info.Image.BitsPerPixel = 8;
        info.Image.FrameCount = file.FrameCount;
        info.Image.FrameRate = file.FrameRate;
        info.Image.CompressionName = "Variable-Length-Code LZW (Lempel-Ziv & Welch)";
        info.Image.HasImage = file.ScreenWidth > 0 ? -1 : 0;
        info.Image.Supported = file.ScreenWidth > 0 ? -1 : 0;
        GIFClose(file);
    });
}

// The table is built on the first call and lives to the end of the program, so callers may keep
// the pointer. Each operation takes a void pointer that must point to a QGifFile.
const QMviFormat* GIFMviFormat() {
    static const QMviFormat format = [] {
        QMviFormat f;
        f.Name = "GIF";
        f.RecordBytes = sizeof(QGifFile);
        f.FramesDepend = -1;
        f.Construct = MviConstruct<QGifFile>;
        f.Destroy = MviDestroy<QGifFile>;
        f.Open = [](void* r, const std::string& name) { GIFOpen(*static_cast<QGifFile*>(r), name, false); };
        f.ImgLoad = [](void* r, Qimg& image, LONG frame, LONG flags) {
            GIFLoad(*static_cast<QGifFile*>(r), image, frame, flags);
        };
        f.Close = [](void* r) { GIFClose(*static_cast<QGifFile*>(r)); };
        // The views point into the record itself, so they follow each load without being bound
        // again, but must not be used after the record is destroyed.
        f.BindViews = [](void* r, QMviViews& v) {
            const QGifFile& file = *static_cast<QGifFile*>(r);
            v.Width = &file.ScreenWidth;
            v.Height = &file.ScreenHeight;
            v.BytesPerPixel = &file.BytesPerPixel;
            v.BitsPerPixel = &file.BitsPerPixel;
            v.FrameRate = &file.FrameRate;
            v.FrameCount = &file.FrameCount;
            v.CurrentFrame = &file.FramesLoaded;
            v.KeyFrame = &file.KeyFrame;
        };
        return f;
    }();
    return &format;
}

} // namespace framemill
