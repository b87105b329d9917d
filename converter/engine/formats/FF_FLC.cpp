// FLIC animations.

#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/FF_FLC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FFImgIO.h"
#include "converter/engine/formats/FFStill.h"

namespace framemill {

namespace {

// Plays and writes 8-bit animations whose frames build on one another. The shared state is
// QFlcFile: Previous and PreviousPalette hold the last frame decoded or written, and FramesHandled
// counts them, so frames are handled in order and going back means FLCRewind and decoding again.
// Reading runs from FLCOpen through FLCLoad to FLCLoadNext, which feeds the chunks to FLCGetPal_
// or FLCunCmps_. Writing runs from FLCCreate through FLCSave to WriteFrame, which picks an
// encoder; FLCClose must follow, since it completes the header. FLCMviFormat offers this as a
// table of functions.
void Append16(std::vector<BYTE>& out, DWORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

// The encoders fall back to the uncompressed copy once their output passes
// this many bytes.
size_t Threshold(LONG width, LONG height, bool fli) {
    // The FLI limit is a constant, while the other grows with the picture: 640 x 480 gives 307,200
    // * 0.95 = 291,840 bytes.
    return fli ? 60000 : static_cast<size_t>(std::llround(static_cast<double>(width) * height * 0.95));
}

// Replaces a half-finished encoding. Cutting out back to start drops what the encoder appended but
// keeps the headers its caller placed before that, so start must be the size of out on entry to
// the encoder. The returned type then goes into the chunk header in place of the encoder's own.
WORD CopyFrame(const BYTE* frame, LONG width, LONG height, std::vector<BYTE>& out, size_t start) {
    out.resize(start);
    out.insert(out.end(), frame, frame + static_cast<size_t>(width) * height);
    return kFlcCopy;
}

// Bounded reading of a chunk body.
struct Reader {
    const BYTE* p;
    LONG n;
    LONG i = 0;
    // Byte and Word do not check the bounds themselves, so ask Has first for as many bytes as will
    // be read. i is the next unread position, n the length of the body.
    bool Has(LONG count) const { return i + count <= n; }
    BYTE Byte() { return p[i++]; }
    WORD Word() {
        const WORD w = GetLE16(p + i);
        i += 2;
        return w;
    }
};

} // namespace

// Picks the little-endian fields by offset and passes over the bytes between them; b must hold at
// least 88 bytes.
void FlcHeaderFromBytes(const BYTE* b, QFlcHeader& h) {
    h.Size = GetLE32(b);
    h.Magic = GetLE16(b + 4);
    h.Frames = GetLE16(b + 6);
    h.Width = GetLE16(b + 8);
    h.Height = GetLE16(b + 10);
    h.Depth = GetLE16(b + 12);
    h.Flags = GetLE16(b + 14);
    h.Speed = GetLE32(b + 16);
    h.AspectX = GetLE16(b + 38);
    h.AspectY = GetLE16(b + 40);
    h.FirstFrame = GetLE32(b + 80);
    h.SecondFrame = GetLE32(b + 84);
}

// Mirrors FlcHeaderFromBytes offset for offset, so a change to one belongs in both. Clearing the
// block first leaves zeros in the gaps between the fields.
void FlcHeaderToBytes(const QFlcHeader& h, BYTE* b) {
    std::memset(b, 0, kFlcHeaderBytes);
    PutLE32(b, h.Size);
    PutLE16(b + 4, h.Magic);
    PutLE16(b + 6, h.Frames);
    PutLE16(b + 8, h.Width);
    PutLE16(b + 10, h.Height);
    PutLE16(b + 12, h.Depth);
    PutLE16(b + 14, h.Flags);
    PutLE32(b + 16, h.Speed);
    PutLE16(b + 38, h.AspectX);
    PutLE16(b + 40, h.AspectY);
    PutLE32(b + 80, h.FirstFrame);
    PutLE32(b + 84, h.SecondFrame);
}

// ---------------------------------------------------------------------------
// Decoders

void FLCGetPal_(WORD type, const BYTE* body, LONG bodyBytes, BYTE* palette) {
    Reader r{body, bodyBytes};
    if (!r.Has(2))
        return;
    // Each packet holds a number of colours to skip, a number to set, and that many triples. Skips
    // count on from where the last packet ended. Colours that no packet reaches keep their values,
    // so palette must hold the previous frame's colours on entry.
    LONG packets = r.Word();
    LONG index = 0;
    // One chunk type stores 6-bit levels, which are stretched by 4: the highest, 63, becomes 252.
    const int scale = type == kFlcColour64 ? 4 : 1;
    while (packets-- > 0 && r.Has(2)) {
        index += r.Byte();
        LONG count = r.Byte();
        // A byte cannot hold 256, so 0 stands for it.
        if (count == 0)
            count = 256;
        for (; count > 0 && index < 256 && r.Has(3); --count, ++index) {
            const BYTE red = r.Byte(), green = r.Byte(), blue = r.Byte();
            // The file gives red first, while the palette in memory begins with blue.
            palette[3 * index] = static_cast<BYTE>(blue * scale);
            palette[3 * index + 1] = static_cast<BYTE>(green * scale);
            palette[3 * index + 2] = static_cast<BYTE>(red * scale);
        }
        if (index >= 256)
            break;
    }
}

// Applies one pixel chunk to frame in place. The delta types touch only the pixels they name, so
// frame must still hold the previous picture. Data that ends early stops the decoding without an
// error and leaves the rest of frame as it was.
void FLCunCmps_(WORD type, const BYTE* body, LONG bodyBytes, BYTE* frame, LONG width, LONG height) {
    Reader r{body, bodyBytes};
    switch (type) {
    case kFlcByteRun:
        // The packet count byte is passed over: some writers leave it 0, so
        // each line runs to its width.
        for (LONG y = 0; y < height && r.Has(1); ++y) {
            BYTE* line = frame + static_cast<size_t>(y) * width;
            r.Byte();
            LONG x = 0;
            while (x < width && r.Has(1)) {
                // In this chunk type a negative count means literal bytes and a positive one a
                // run; in both delta types the signs are the other way round.
                const signed char n = static_cast<signed char>(r.Byte());
                if (n < 0) {
                    const LONG count = std::min<LONG>(-n, std::min(width - x, r.n - r.i));
                    std::memcpy(line + x, r.p + r.i, static_cast<size_t>(count));
                    // The position moves past the whole packet as far as data remains, even past
                    // bytes cut off at the line's end, so that leftover pixels are not taken for
                    // the start of the next line.
                    r.i += -n <= r.n - r.i ? -n : r.n - r.i;
                    x += count;
                } else if (n > 0) {
                    if (!r.Has(1))
                        break;
                    const BYTE v = r.Byte();
                    const LONG count = std::min<LONG>(n, width - x);
                    std::memset(line + x, v, static_cast<size_t>(count));
                    x += count;
                }
            }
        }
        break;
    case kFlcByteDelta: {
        if (!r.Has(4))
            return;
        // The body opens with the first changed line and the number of lines. Each line then
        // starts with its packet count, which is 0 for a line without changes.
        LONG y = r.Word();
        LONG lines = r.Word();
        for (; lines > 0 && y < height && r.Has(1); --lines, ++y) {
            BYTE* line = frame + static_cast<size_t>(y) * width;
            LONG packets = r.Byte();
            LONG x = 0;
            while (packets-- > 0 && r.Has(2)) {
                // Skips count from the end of the last packet, so x runs on through the line. It
                // can pass the width, and the maximum with 0 below then turns the write into an
                // empty one.
                x += r.Byte();
                const signed char n = static_cast<signed char>(r.Byte());
                if (n > 0) {
                    const LONG avail = std::min<LONG>(n, r.n - r.i);
                    const LONG count = std::max<LONG>(0, std::min(avail, width - x));
                    if (count > 0)
                        std::memcpy(line + x, r.p + r.i, static_cast<size_t>(count));
                    r.i += avail;
                    x += n;
                } else if (n < 0) {
                    if (!r.Has(1))
                        break;
                    const BYTE v = r.Byte();
                    const LONG count = std::max<LONG>(0, std::min<LONG>(-n, width - x));
                    if (count > 0)
                        std::memset(line + x, v, static_cast<size_t>(count));
                    x += -n;
                }
            }
        }
        break;
    }
    case kFlcWordDelta: {
        if (!r.Has(2))
            return;
        // This counts coded lines only: the words that skip lines or set a last pixel loop back
        // without lowering it.
        LONG lines = r.Word();
        LONG y = 0;
        while (lines > 0 && y < height && r.Has(2)) {
            const WORD word = r.Word();
            // The top two bits tell line skips, last pixels and packet counts apart. A skip is
            // stored as a negative 16-bit number: 0xFFFD moves down 0x10000 - 0xFFFD = 3 lines.
            if ((word & 0xC000) == 0xC000) {
                // Skip lines.
                y += 0x10000 - word;
                continue;
            }
            if ((word & 0xC000) == 0x8000) {
                // The last pixel of an odd-width line; the packet count follows.
                frame[static_cast<size_t>(y) * width + width - 1] = static_cast<BYTE>(word);
                continue;
            }
            if ((word & 0xC000) == 0x4000)
                break; // undefined
            LONG packets = word;
            BYTE* line = frame + static_cast<size_t>(y) * width;
            LONG x = 0;
            while (packets-- > 0 && r.Has(2)) {
                x += r.Byte();
                const signed char n = static_cast<signed char>(r.Byte());
                if (n > 0) {
                    // Counts are in words, so 3 means six bytes. Bytes beyond the right edge are
                    // still read, which keeps the position in step with the packets that follow.
                    for (LONG k = 0; k < 2 * n && r.Has(1); ++k, ++x) {
                        const BYTE v = r.Byte();
                        if (x < width)
                            line[x] = v;
                    }
                } else if (n < 0) {
                    if (!r.Has(2))
                        break;
                    const BYTE a = r.Byte(), b = r.Byte();
                    // The two halves of the word are checked separately, because an odd width can
                    // end between them.
                    for (LONG k = 0; k < -n; ++k, x += 2) {
                        if (x < width)
                            line[x] = a;
                        if (x + 1 < width)
                            line[x + 1] = b;
                    }
                }
            }
            --lines;
            ++y;
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Encoders

WORD FLCCmpsRLE_(const BYTE* frame, LONG width, LONG height, std::vector<BYTE>& out) {
    const size_t start = out.size();
    // Measured from start, since out already carries the headers when WriteFrame calls.
    const size_t limit = start + Threshold(width, height, false);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* line = frame + static_cast<size_t>(y) * width;
        // The packet count stands ahead of the packets but is known only after them, so its place
        // is reserved. An index stays valid when the vector grows, where a pointer might not.
        const size_t countAt = out.size();
        out.push_back(0);
        LONG packets = 0;
        LONG x = 0;
        while (x < width) {
            LONG run = 1;
            while (x + run < width && run < 127 && line[x + run] == line[x])
                ++run;
            if (run >= 2) {
                out.push_back(static_cast<BYTE>(run));
                out.push_back(line[x]);
                x += run;
            } else {
                // Literal bytes up to the next pair of equal bytes.
                LONG length = 0;
                while (x + length < width && length < 127 &&
                       !(x + length + 1 < width && line[x + length + 1] == line[x + length]))
                    ++length;
                out.push_back(static_cast<BYTE>(-length));
                out.insert(out.end(), line + x, line + x + length);
                x += length;
            }
            ++packets;
        }
        // A line can need more packets than a byte can count. The count is then merely capped, as
        // FLCunCmps_ goes by the width and ignores it.
        out[countAt] = static_cast<BYTE>(std::min<LONG>(packets, 255));
        if (out.size() > limit)
            return CopyFrame(frame, width, height, out, start);
    }
    return kFlcByteRun;
}

// Codes the changed lines as packets of two-byte words. Unchanged lines gather in pendingSkip and
// are written only once a changed line follows, so those at the bottom cost nothing, and two equal
// frames give a body of just the line count 0.
WORD FLCCmpsDiff_(const BYTE* frame, const BYTE* previous, LONG width, LONG height, std::vector<BYTE>& out) {
    const size_t start = out.size();
    const size_t limit = start + Threshold(width, height, false);
    Append16(out, 0);
    LONG lines = 0;
    LONG pendingSkip = 0;
    const LONG even = width & ~1;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* cur = frame + static_cast<size_t>(y) * width;
        const BYTE* old = previous + static_cast<size_t>(y) * width;
        if (std::memcmp(cur, old, static_cast<size_t>(width)) == 0) {
            ++pendingSkip;
            continue;
        }
        ++lines;
        while (pendingSkip > 0) {
            // A skip word must have both top bits set. 0x10000 - 16384 = 0xC000 is the lowest such
            // value, so a longer skip takes several words.
            const LONG skip = std::min<LONG>(pendingSkip, 16384);
            Append16(out, static_cast<DWORD>(0x10000 - skip));
            pendingSkip -= skip;
        }
        // An odd width's last byte is set by a word of its own, since the
        // packets cover whole words only.
        if (width != even && cur[width - 1] != old[width - 1])
            Append16(out, 0x8000u | cur[width - 1]);
        // This word is written even when only the odd last byte changed. Its count is then 0, and
        // the decoder needs it to finish the line.
        const size_t countAt = out.size();
        Append16(out, 0);
        LONG packets = 0;
        LONG x = 0;
        LONG pos = 0; // where the last packet ended
        auto sameWord = [&](LONG at) { return cur[at] == old[at] && cur[at + 1] == old[at + 1]; };
        while (x < even) {
            while (x < even && sameWord(x))
                x += 2;
            if (x >= even)
                break;
            // Skips beyond one byte are bridged by one-word literal packets.
            while (x - pos > 254) {
                // Skips here are even, so 254 is the largest that fits a byte. With x - pos = 300,
                // this writes skip 254 and one word that did not change, pos moves on by 256, and
                // 300 - 256 = 44 is left for the real packet.
                out.push_back(254);
                out.push_back(1);
                out.push_back(cur[pos + 254]);
                out.push_back(cur[pos + 255]);
                pos += 256;
                ++packets;
            }
            out.push_back(static_cast<BYTE>(x - pos));
            LONG run = 1;
            while (x + 2 * run < even && run < 127 && cur[x + 2 * run] == cur[x] &&
                   cur[x + 2 * run + 1] == cur[x + 1])
                ++run;
            // The run was measured in the new frame alone, so it may cover unchanged words too.
            // Its count is stored negative to tell it from literals.
            if (run >= 2) {
                out.push_back(static_cast<BYTE>(-run));
                out.push_back(cur[x]);
                out.push_back(cur[x + 1]);
                x += 2 * run;
            } else {
                LONG words = 0;
                // Literals go on until an unchanged word, or until three equal words in a row that
                // the next packet can store as a run.
                while (x + 2 * words < even && words < 127 && !sameWord(x + 2 * words) &&
                       !(x + 2 * words + 4 < even && cur[x + 2 * words + 2] == cur[x + 2 * words] &&
                         cur[x + 2 * words + 3] == cur[x + 2 * words + 1] &&
                         cur[x + 2 * words + 4] == cur[x + 2 * words] &&
                         cur[x + 2 * words + 5] == cur[x + 2 * words + 1]))
                    ++words;
                if (words == 0)
                    words = 1;
                out.push_back(static_cast<BYTE>(words));
                out.insert(out.end(), cur + x, cur + x + 2 * words);
                x += 2 * words;
            }
            pos = x;
            ++packets;
        }
        // Counts from 0x4000 on would read as other opcodes.
        if (packets >= 0x4000)
            return CopyFrame(frame, width, height, out, start);
        PutLE16(&out[countAt], static_cast<DWORD>(packets));
        if (out.size() > limit)
            return CopyFrame(frame, width, height, out, start);
    }
    PutLE16(&out[start], static_cast<DWORD>(lines));
    return kFlcWordDelta;
}

// Works like FLCCmpsDiff_ but in single bytes and over one span of lines, from the first changed
// line to the last. Unchanged lines inside the span cannot be skipped and get a packet count of 0.
WORD FLICmpsDiff_(const BYTE* frame, const BYTE* previous, LONG width, LONG height, std::vector<BYTE>& out) {
    const size_t start = out.size();
    const size_t limit = start + Threshold(width, height, true);
    LONG first = 0;
    while (first < height &&
           std::memcmp(frame + static_cast<size_t>(first) * width,
                       previous + static_cast<size_t>(first) * width, static_cast<size_t>(width)) == 0)
        ++first;
    LONG last = height - 1;
    while (last >= first &&
           std::memcmp(frame + static_cast<size_t>(last) * width,
                       previous + static_cast<size_t>(last) * width, static_cast<size_t>(width)) == 0)
        --last;
    // For two equal frames first ends at height and last stays at height - 1, so the line count
    // becomes 0 and no packets follow.
    Append16(out, static_cast<DWORD>(first));
    Append16(out, static_cast<DWORD>(last - first + 1));
    for (LONG y = first; y <= last; ++y) {
        const BYTE* cur = frame + static_cast<size_t>(y) * width;
        const BYTE* old = previous + static_cast<size_t>(y) * width;
        const size_t countAt = out.size();
        out.push_back(0);
        LONG packets = 0;
        LONG x = 0;
        LONG pos = 0;
        while (x < width) {
            while (x < width && cur[x] == old[x])
                ++x;
            if (x >= width)
                break;
            // A gap of 300 is split: skip 255 and one unchanged byte here, then 300 - 256 = 44 in
            // the packet below.
            while (x - pos > 255) {
                out.push_back(255);
                out.push_back(1);
                out.push_back(cur[pos + 255]);
                pos += 256;
                ++packets;
            }
            out.push_back(static_cast<BYTE>(x - pos));
            LONG run = 1;
            while (x + run < width && run < 127 && cur[x + run] == cur[x])
                ++run;
            // A run packet takes three bytes itself (skip, count and value), so shorter runs stay
            // among the literals. The loop below breaks off for three equal bytes in the same way.
            if (run >= 3) {
                out.push_back(static_cast<BYTE>(-run));
                out.push_back(cur[x]);
                x += run;
            } else {
                LONG length = 0;
                while (x + length < width && length < 127 && cur[x + length] != old[x + length] &&
                       !(x + length + 2 < width && cur[x + length + 1] == cur[x + length] &&
                         cur[x + length + 2] == cur[x + length]))
                    ++length;
                if (length == 0)
                    length = 1;
                out.push_back(static_cast<BYTE>(length));
                out.insert(out.end(), cur + x, cur + x + length);
                x += length;
            }
            pos = x;
            ++packets;
        }
        // More packets than a byte can count cannot be written this way.
        if (packets > 255)
            return CopyFrame(frame, width, height, out, start);
        out[countAt] = static_cast<BYTE>(packets);
        if (out.size() > limit)
            return CopyFrame(frame, width, height, out, start);
    }
    return kFlcByteDelta;
}

// ---------------------------------------------------------------------------
// Files

namespace {

// The header stores the time per frame, in 1/70 second for FLI and in milliseconds for FLC. This
// turns it into frames per second to one decimal: FLI speed 5 gives 14, FLC speed 66 gives 15.2. A
// speed of 0 gives 0 and avoids the division.
double RateOf(const QFlcHeader& h) {
    if (h.Speed == 0)
        return 0;
    const double unit = h.Magic == kFliMagic ? 70.0 : 1000.0;
    return std::round(unit / h.Speed * 10) * 0.1;
}

} // namespace

void FLCOpen(QFlcFile& file, const std::string& fileName) {
    Monitored("FF_FLC.FLCOpen", [&] {
        file = QFlcFile{};
        FOpen(file.Handle, fileName, kFileRead);
        file.FileName = fileName;
        file.FileSize = FSize(file.Handle);
        BYTE h[kFlcHeaderBytes];
        FRead(file.Handle, h, sizeof h);
        FlcHeaderFromBytes(h, file.Header);
        if (file.Header.Magic != kFliMagic && file.Header.Magic != kFlcMagic) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        file.IsFli = file.Header.Magic == kFliMagic ? -1 : 0;
        file.Width = file.Header.Width;
        file.Height = file.Header.Height;
        // Tested before Previous is sized, so a header with too large a picture allocates no
        // buffer.
        if (static_cast<LONGLONG>(file.Width) * file.Height > kFFMaxImageBytes) {
            ErrSet(kErrFamilyImage, 1);
            return;
        }
        file.FrameCount = file.Header.Frames;
        file.PixelCount = file.Width * file.Height;
        file.FrameRate = RateOf(file.Header);
        file.BytesPerPixel = 1;
        file.BitsPerPixel = 8;
        file.Previous.assign(static_cast<size_t>(file.PixelCount), 0);
        // Frames are read from right behind the header; the offset in Header.FirstFrame is not
        // consulted.
        FSeek(file.Handle, kFlcHeaderBytes);
    });
}

// Brings back the decoding state of a freshly opened file. Position, count, pixels and palette
// must change together, because a delta decoded onto another picture would leave its unnamed
// pixels wrong.
void FLCRewind(QFlcFile& file) {
    Monitored("FF_FLC.FLCRewind", [&] {
        FSeek(file.Handle, kFlcHeaderBytes);
        file.FramesHandled = 0;
        std::fill(file.Previous.begin(), file.Previous.end(), 0);
        std::memset(file.PreviousPalette, 0, sizeof file.PreviousPalette);
    });
}

// Decodes the next frame into Previous and PreviousPalette, and copies them to image unless skip
// is set. Skipped frames are still decoded in full, since the following one builds on them.
void FLCLoadNext(QFlcFile& file, Qimg& image, bool skip) {
    Monitored("FF_FLC.FLCLoadNext", [&] {
        file.KeyFrame = 0;
        // The header's count is the limit, so the extra ring frame that FLCClose appends is not
        // played.
        if (file.FrameCount < file.FramesHandled + 1) {
            ErrSet(kErrFamilyFlic, 1);
            return;
        }
        // The frame chunk: other chunks (a prefix chunk) are passed over.
        BYTE fh[kFlcFrameHeaderBytes];
        LONGLONG frameStart = 0;
        DWORD frameSize = 0;
        WORD subChunks = 0;
        for (;;) {
            frameStart = FPos(file.Handle);
            if (frameStart + kFlcFrameHeaderBytes > file.FileSize) {
                ErrSet(kErrFamilyImage, 2);
                return;
            }
            FRead(file.Handle, fh, sizeof fh);
            frameSize = GetLE32(fh);
            // Asking for at least the header's size also makes the loop move forward: a size of 0
            // would read the same chunk for ever.
            if (frameSize < kFlcFrameHeaderBytes || frameStart + frameSize > file.FileSize) {
                ErrSet(kErrFamilyImage, 2);
                return;
            }
            if (GetLE16(fh + 4) == kFlcFrameType)
                break;
            FSeek(file.Handle, frameStart + frameSize);
        }
        subChunks = GetLE16(fh + 6);
        const LONGLONG frameEnd = frameStart + frameSize;
        std::vector<BYTE> body;
        LONGLONG at = frameStart + kFlcFrameHeaderBytes;
        for (WORD k = 0; k < subChunks && at + kFlcChunkHeaderBytes <= frameEnd; ++k) {
            BYTE ch[kFlcChunkHeaderBytes];
            // Each chunk is found from the sizes, not from where the last read ended, so a chunk
            // of unknown type is stepped over with its body unread.
            FSeek(file.Handle, at);
            FRead(file.Handle, ch, sizeof ch);
            const DWORD size = GetLE32(ch);
            const WORD type = GetLE16(ch + 4);
            if (size < kFlcChunkHeaderBytes || at + size > frameEnd) {
                ErrSet(kErrFamilyMovie, 3);
                return;
            }
            const LONG bodyBytes = static_cast<LONG>(size - kFlcChunkHeaderBytes);
            switch (type) {
            case kFlcColour256:
            case kFlcColour64:
            case kFlcWordDelta:
            case kFlcByteDelta:
            case kFlcByteRun:
            case kFlcCopy:
                body.resize(static_cast<size_t>(bodyBytes));
                FRead(file.Handle, body.data(), bodyBytes);
                break;
            default:
                break;
            }
            switch (type) {
            case kFlcColour256:
            case kFlcColour64:
                FLCGetPal_(type, body.data(), bodyBytes, file.PreviousPalette);
                // A frame is reported as a key frame when it brings a colour chunk.
                file.KeyFrame = -1;
                break;
            case kFlcWordDelta:
            case kFlcByteDelta:
            case kFlcByteRun:
                FLCunCmps_(type, body.data(), bodyBytes, file.Previous.data(), file.Width, file.Height);
                break;
            case kFlcBlack:
                std::fill(file.Previous.begin(), file.Previous.end(), 0);
                break;
            case kFlcCopy:
                // The smaller size rules: a short body leaves the end of the picture as it was,
                // and a long one is cut.
                std::memcpy(file.Previous.data(), body.data(),
                            std::min<size_t>(body.size(), file.Previous.size()));
                break;
            default:
                break;
            }
            at += size;
        }
        // The next call starts at the frame's stated end, whatever its chunks added up to.
        FSeek(file.Handle, frameEnd);
        file.FramesHandled += 1;
        if (!skip) {
            _imgalloc_(image, file.Width, file.Height, "FF_FLC.FLCLoadNext.img", __LINE__, 8);
            std::memcpy(image.Pixels, file.Previous.data(), file.Previous.size());
            std::memcpy(image.Palette, file.PreviousPalette, sizeof image.Palette);
            ImgSetSize(image, file.Width, file.Height, 8);
        }
    });
}

// Frames are numbered from 1, and 0 asks for the next one. With FramesHandled at 5, frame 6 is
// decoded directly. Frame 9 with flag 1 decodes 6 to 8 without delivering them, then delivers 9;
// without the flag the file is rewound and 1 to 8 are decoded first. An earlier frame needs the
// rewind in either case.
void FLCLoad(QFlcFile& file, Qimg& image, LONG frame, LONG flags) {
    Monitored("FF_FLC.FLCLoad", [&] {
        if (frame < 0 || frame > file.FrameCount) {
            ErrSet(kErrFamilyMovie, 1);
            return;
        }
        if (frame == 0 || frame == file.FramesHandled + 1) {
            FLCLoadNext(file, image, false);
            return;
        }
        // image is left untouched, so a caller that sets flag 1 must still hold this frame in it.
        if ((flags & 1) && frame == file.FramesHandled)
            return;
        if (!(flags & 1) || frame <= file.FramesHandled)
            FLCRewind(file);
        while (file.FramesHandled < frame)
            FLCLoadNext(file, image, file.FramesHandled + 1 < frame);
    });
}

// Apart from deleting a file of the given name, this only prepares the record. The movie is
// created by the first FLCSave, because its type and extension depend on the size of the first
// image.
void FLCCreate(QFlcFile& file, const std::string& fileName, double frameRate) {
    Monitored("FF_FLC.FLCCreate", [&] {
        file = QFlcFile{};
        // Put this way round, the test also refuses a NaN, for which the comparison is false.
        if (!(frameRate > 0)) {
            ErrSet(kErrFamilyMovie, 1);
            return;
        }
        FDelete(fileName);
        const size_t dot = fileName.find_last_of('.');
        const size_t slash = fileName.find_last_of("/\\");
        // A dot starts an extension only behind the last slash: "clips/a.flc" becomes "clips/a",
        // while "v1.2/movie" stays whole. FLCSave adds the new extension.
        file.FileName = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                            ? fileName.substr(0, dot)
                            : fileName;
        file.Header.Depth = 8;
        file.Header.Flags = 3;
        file.Header.FirstFrame = kFlcHeaderBytes;
        file.Header.AspectX = 1;
        file.Header.AspectY = 1;
        file.Writing = -1;
        file.FrameRate = frameRate;
    });
}

namespace {

// FLCSave calls this to reserve the header's space and FLCClose to store the final values. It
// leaves the position right behind the header, so code that writes frames afterwards must seek to
// the end first.
void WriteHeader(QFlcFile& file) {
    BYTE h[kFlcHeaderBytes];
    FlcHeaderToBytes(file.Header, h);
    FSeek(file.Handle, 0);
    FWrite(file.Handle, h, sizeof h);
}

void AppendPalette(std::vector<BYTE>& out, const BYTE* palette, bool fli) {
    const size_t at = out.size();
    // The chunk is 6 bytes of header, 2 of packet count, 2 of skip and count, and 256 * 3 = 768 of
    // colours, 778 in all.
    out.resize(at + 778);
    BYTE* c = &out[at];
    PutLE32(c, 778);
    PutLE16(c + 4, fli ? kFlcColour64 : kFlcColour256);
    PutLE16(c + 6, 1); // one packet: skip 0, all 256 colours
    c[8] = 0;
    c[9] = 0;
    for (int i = 0; i < 256; ++i) {
        const int shift = fli ? 2 : 0;
        // FLI colours have six bits: 255 >> 2 = 63, which FLCGetPal_ reads back as 252. Red and
        // blue change places here as they do there.
        c[10 + 3 * i] = static_cast<BYTE>(palette[3 * i + 2] >> shift);
        c[11 + 3 * i] = static_cast<BYTE>(palette[3 * i + 1] >> shift);
        c[12 + 3 * i] = static_cast<BYTE>(palette[3 * i] >> shift);
    }
}

// Writes one frame chunk of pixels and palette.
void WriteFrame(QFlcFile& file, const BYTE* pixels, const BYTE* palette) {
    const bool first = file.FramesHandled == 0;
    const bool fli = file.IsFli != 0;
    std::vector<BYTE> chunk(kFlcFrameHeaderBytes, 0);
    WORD subChunks = 0;
    // The first frame needs a palette whatever PreviousPalette holds; later ones carry it only
    // when it has changed.
    if (first || std::memcmp(palette, file.PreviousPalette, 768) != 0) {
        AppendPalette(chunk, palette, fli);
        ++subChunks;
    }
    // Marks the pixel chunk, whose header is filled in once the encoder has settled its type and
    // length.
    const size_t dataAt = chunk.size();
    chunk.resize(dataAt + kFlcChunkHeaderBytes);
    WORD type;
    if (first)
        type = FLCCmpsRLE_(pixels, file.Width, file.Height, chunk);
    else if (fli)
        type = FLICmpsDiff_(pixels, file.Previous.data(), file.Width, file.Height, chunk);
    else
        type = FLCCmpsDiff_(pixels, file.Previous.data(), file.Width, file.Height, chunk);
    if (chunk.size() % 2)
        chunk.push_back(0); // chunks keep an even size
    PutLE32(&chunk[dataAt], static_cast<DWORD>(chunk.size() - dataAt));
    PutLE16(&chunk[dataAt + 4], type);
    ++subChunks;
    PutLE32(&chunk[0], static_cast<DWORD>(chunk.size()));
    PutLE16(&chunk[4], kFlcFrameType);
    PutLE16(&chunk[6], subChunks);
    FWrite(file.Handle, chunk.data(), static_cast<LONG>(chunk.size()));
    // The frame just written becomes the base of the next difference, as it will be for a decoder.
    file.Previous.assign(pixels, pixels + file.PixelCount);
    std::memcpy(file.PreviousPalette, palette, 768);
    file.FramesHandled += 1;
}

} // namespace

void FLCSave(QFlcFile& file, Qimg& image) {
    Monitored("FF_FLC.FLCSave", [&] {
        if (!file.Writing) {
            ErrSet(kErrFamilyMovie, 2);
            return;
        }
        // The first image fixes size, type and name for the whole movie: 320 x 200 makes an FLI,
        // another size an FLC. Later images must match it.
        if (!file.HeaderWritten) {
            if (!ImgAssigned(image) || image.BytesPerPixel != 1 || image.Width <= 0 || image.Height <= 0 ||
                image.Width > 0xFFFF || image.Height > 0xFFFF) {
                ErrSet(kErrFamilyImage, 2);
                return;
            }
            file.Width = image.Width;
            file.Height = image.Height;
            file.PixelCount = image.Width * image.Height;
            file.IsFli = image.Width == 320 && image.Height == 200 ? -1 : 0;
            const double unit = file.IsFli ? 70.0 : 1000.0;
            file.Header.Magic = file.IsFli ? kFliMagic : kFlcMagic;
            // The time per frame is a whole number of units, at least 1. At 25 frames a second an
            // FLC gets 1000 / 25 = 40, and an FLI gets 70 / 25 = 2.8, rounded to 3.
            file.Header.Speed = static_cast<DWORD>(std::max(1.0, std::round(unit / file.FrameRate)));
            file.Header.Width = static_cast<WORD>(file.Width);
            file.Header.Height = static_cast<WORD>(file.Height);
            file.FileName += file.IsFli ? ".fli" : ".flc";
            FOpen(file.Handle, file.FileName, kFileCreate);
            file.HeaderWritten = -1;
            WriteHeader(file);
        }
        if (image.Width != file.Width || image.Height != file.Height || image.BytesPerPixel != 1) {
            ErrSet(kErrFamilyImage, 2);
            return;
        }
        if (file.FrameCount >= kFlcMaxFrames) {
            ErrSet(kErrFamilyMovie, 2);
            return;
        }
        // Stays set if an exception leaves the steps below. FLCClose then omits the ring frame,
        // whose difference would rest on a picture that the file may not hold.
        file.Broken = -1;
        file.FrameCount += 1;
        // Must be taken before WriteFrame, which raises FramesHandled.
        const bool first = file.FramesHandled == 0;
        FSeek(file.Handle, FSize(file.Handle));
        WriteFrame(file, image.Pixels, image.Palette);
        if (first) {
            file.First.assign(image.Pixels, image.Pixels + file.PixelCount);
            std::memcpy(file.FirstPalette, image.Palette, 768);
            // The position now stands right behind the first frame, where the second will begin.
            file.Header.SecondFrame = static_cast<DWORD>(FPos(file.Handle));
        }
        file.Broken = 0;
    });
}

void FLCClose(QFlcFile& file) {
    Monitored("FF_FLC.FLCClose", [&] {
        const LONG handle = file.Handle;
        // The record's handle is cleared before FClose, so a second FLCClose does not close it
        // again.
        auto release = [&] {
            file.Handle = 0;
            file.First.clear();
            file.Previous.clear();
            if (handle != 0 && handle != kUnsetMark)
                FClose(handle);
        };
        try {
            if (file.Writing && file.HeaderWritten && handle != 0) {
                if (!file.Broken && file.FramesHandled > 0) {
                    // The ring frame: from the last frame back to the first.
                    FSeek(handle, FSize(handle));
                    // WriteFrame raises FramesHandled but not FrameCount, so the ring frame stays
                    // out of the header's count: after three saved images the file holds four
                    // frame chunks and Header.Frames is 3.
                    WriteFrame(file, file.First.data(), file.FirstPalette);
                }
                file.Header.Frames = static_cast<WORD>(file.FrameCount);
                // Taken after the ring frame, so that the stored size includes it.
                file.Header.Size = static_cast<DWORD>(FSize(handle));
                WriteHeader(file);
            }
        } catch (...) {
            // The handle is given back even when the final writes fail, and the error is passed
            // on.
            release();
            throw;
        }
        release();
    });
}

// Goes no further than the header, so the frame count is the stored one, and the compression name
// is the same whatever chunks the frames use.
void FLCInfo(const std::string& fileName, QffInfo& info) {
    QFlcFile file;
    Monitored("FF_FLC.FLCInfo", [&] {
        FLCOpen(file, fileName);
        info.FileSize = file.FileSize;
        info.Image.Width = file.Width;
        info.Image.Height = file.Height;
        info.Image.BytesPerPixel = 1;
        info.Image.BitsPerPixel = 8;
        info.Image.FrameCount = file.FrameCount;
        info.Image.FrameRate = file.FrameRate;
        info.Image.CompressionName = "RLE + pixel difference from previous frame";
        info.Image.HasImage = file.Width > 0 ? -1 : 0;
        info.Image.Supported = file.Width > 0 ? -1 : 0;
        FLCClose(file);
    });
}

const QMviFormat* FLCMviFormat() {
    // Built once, on the first call, and shared by later ones. The functions cast the untyped
    // record back to QFlcFile, so they must be given a record of this format.
    static const QMviFormat format = [] {
        QMviFormat f;
        f.Name = "FLC";
        f.RecordBytes = sizeof(QFlcFile);
        f.FramesDepend = -1;
        f.Construct = MviConstruct<QFlcFile>;
        f.Destroy = MviDestroy<QFlcFile>;
        f.Open = [](void* r, const std::string& name) { FLCOpen(*static_cast<QFlcFile*>(r), name); };
        f.ImgLoad = [](void* r, Qimg& image, LONG frame, LONG flags) {
            FLCLoad(*static_cast<QFlcFile*>(r), image, frame, flags);
        };
        // Positioning: back to the start, then forward frame by frame.
        f.SetPos = [](void* r, LONG frame) {
            QFlcFile& file = *static_cast<QFlcFile*>(r);
            // Afterwards FramesHandled equals frame, or FrameCount if frame lies beyond the end.
            // Loading the next frame then delivers the one behind that position.
            Qimg none;
            FLCRewind(file);
            while (file.FramesHandled < frame && file.FramesHandled < file.FrameCount)
                FLCLoadNext(file, none, true);
        };
        f.Create = [](void* r, const std::string& name, const QMviCreateArgs& args) {
            FLCCreate(*static_cast<QFlcFile*>(r), name, args.FrameRate);
        };
        f.ImgSave = [](void* r, Qimg& image) { FLCSave(*static_cast<QFlcFile*>(r), image); };
        f.Close = [](void* r) { FLCClose(*static_cast<QFlcFile*>(r)); };
        f.BindViews = [](void* r, QMviViews& v) {
            const QFlcFile& file = *static_cast<QFlcFile*>(r);
            // The views point into the record, so they follow its changes by themselves and hold
            // only while the record lives. CurrentFrame is the count of handled frames, which
            // after a load is the number of the frame just loaded.
            v.Width = &file.Width;
            v.Height = &file.Height;
            v.BytesPerPixel = &file.BytesPerPixel;
            v.BitsPerPixel = &file.BitsPerPixel;
            v.FrameRate = &file.FrameRate;
            v.FrameCount = &file.FrameCount;
            v.CurrentFrame = &file.FramesHandled;
            v.Writing = &file.Writing;
            v.KeyFrame = &file.KeyFrame;
        };
        return f;
    }();
    return &format;
}

} // namespace framemill
