// The reference composition, stage by stage.

#include "media/render/samplehost/tests/Reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/suite/z32base/Resample.h"
#include "tests/TestSupport.h"

using kvsample::FrameToTicks;
using kvsample::TicksToFrame;
using kvsample::VideoItem;

namespace kvref {

namespace {

// Rows of an 8-bit mask are padded to a multiple of four bytes: a width of 5 gives 8 bytes, a
// width of 8 stays 8. Blend and the code that fills a mask must both use this.
int MaskStride(int width) {
    return (width + 3) & ~3;
}

// Draws `clip` (dw x dh at top-down x, y) through its mask over `under`:
// a byte becomes below * (255 - m) / 255 + clip * m / 255, each product cut
// to a whole number.
void Blend(Dib& under, Dib& clip, const std::vector<BYTE>& mask, int x0, int y0, int dw, int dh) {
    // The canvas gives the limits for clipping; positions outside it are skipped below, so a clip
    // may hang over any edge.
    const int W = Header(under)->biWidth, H = Header(under)->biHeight;
    const int w = Header(clip)->biWidth, h = Header(clip)->biHeight;
    for (int row = 0; row < h && row < dh; ++row) {
        // Turns the top-down position into a bottom-up row. With H = 24, y0 = 2 and dh = 4, the
        // clip's lowest row 0 goes to 24 - 1 - (2 + 3) = 18 and its top row 3 to 21.
        const int outRow = H - 1 - (y0 + (dh - 1 - row));
        if (outRow < 0 || outRow >= H)
            continue;
        for (int x = 0; x < w && x < dw; ++x) {
            const int ox = x0 + x;
            if (ox < 0 || ox >= W)
                continue;
            const int m = mask[size_t(row) * size_t(MaskStride(w)) + size_t(x)];
            BYTE* o = Bits(under) + size_t(outRow) * size_t(Stride(W)) + size_t(3 * ox);
            const BYTE* p = Bits(clip) + size_t(row) * size_t(Stride(w)) + size_t(3 * x);
            // Both products are cut before they are added, which can lose one step: with 100 above
            // and below and m = 128, this gives 49 + 50 = 99. Dividing the sum once would give 100
            // and no longer match.
            for (int c = 0; c < 3; ++c)
                o[c] = BYTE((255 - m) * o[c] / 255 + m * p[c] / 255);
        }
    }
}

// Fetches an entry of the host's table as a typed function pointer. Nothing checks the type, so
// the caller must name the one that belongs to the cell.
template <class Proc>
Proc Entry(kvsample::SampleHost& host, int cell) {
    return reinterpret_cast<Proc>(host.Api()->pEntry[cell]);
}

} // namespace

// Makes a black 24-bit picture in one buffer, the 40-byte header followed by the pixels. The
// positive height means that rows run bottom-up, which the rest of the code relies on.
Dib MakeDib(int width, int height) {
    Dib d(40 + size_t(Stride(width)) * size_t(height), 0);
    BITMAPINFOHEADER& h = *Header(d);
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = DWORD(Stride(width) * height);
    return d;
}

// Builds a request for the host's full picture size and frame rate. Fields not set here stay zero,
// so the caller has to fill in the time.
DSGV TimelineRequest(const kvsample::SampleHost& host, int fieldOrder, DWORD reuse) {
    DSGV r{};
    r.dwSize = kDSGVSize;
    r.nProject = host.Project();
    r.wWidth = WORD(host.Width());
    r.wHeight = WORD(host.Height());
    r.wBitCount = 24;
    r.dwSelection = DSSEL_ALL;
    r.dwOptions = reuse;
    r.nFieldOrder = fieldOrder;
    r.nFrameRate = host.FrameRate();
    r.nQuality = 3;
    return r;
}

// Compares n bytes by their mean squared error. An error of 1 in every byte gives about 48.1 dB;
// identical buffers would divide by zero and return 99 instead.
double Psnr(const BYTE* a, const BYTE* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// Decodes a file to raw frames once per process and keeps the result by path, so a file rewritten
// under the same name is not read again. The returned reference stays valid when more files are
// added, because std::map does not move its elements.
const Decoded& Composer::Decode(const std::string& path) {
    static std::map<std::string, Decoded> decoded_;
    auto found = decoded_.find(path);
    if (found != decoded_.end())
        return found->second;
    Decoded d;
    std::string probe;
    if (kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height,r_frame_rate", "-of", "csv=p=0", path},
                        &probe) == 0) {
        int num = 0, den = 1;
        // The rate is kept in thousandths of a frame per second: 25/1 becomes 25000 and 30000/1001
        // becomes 29970.
        if (std::sscanf(probe.c_str(), "%d,%d,%d/%d", &d.width, &d.height, &num, &den) == 4 && den > 0)
            d.rate = (long long)num * 1000 / den;
    }
    const std::string raw = path + ".ref.raw";
    if (d.width > 0 && d.height > 0 &&
        // Compressed pictures are converted to bgr24 with the scaler
        // settings of the platform's codecs (bicubic, accurate rounding,
        // full chroma in and out), so that the colours agree to the bit.
        kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-sws_flags",
                         "bicubic+accurate_rnd+full_chroma_int+full_chroma_inp", "-f", "rawvideo", "-pix_fmt", "bgr24",
                         raw}) == 0) {
        std::ifstream in(raw, std::ios::binary);
        d.raw.assign(std::istreambuf_iterator<char>(in), {});
        // A bgr24 frame has no row padding here, so its size is width x height x 3; the division
        // drops an incomplete last frame.
        d.frames = int(d.raw.size() / (size_t(d.width) * size_t(d.height) * 3));
    }
    // A file that could not be decoded is stored as well, with no frames, so the tools are not
    // started for it again.
    return decoded_.emplace(path, std::move(d)).first->second;
}

// The range is half open, so at a cut the item that begins there is found and not the one that
// ends. If items overlap on a track, the first in the host's order wins; 0 means that the track is
// empty at `t`.
int Composer::ItemAt(int track, int t) const {
    for (int h : host_.VideoItems()) {
        const VideoItem& v = *host_.Video(h);
        if (v.track == track && t >= v.start && t < v.end)
            return h;
    }
    return 0;
}

// Composes one item at time `t` in a fixed order: choose the source frame, correct it, take a
// field, scale, filter, then key and move. With `fo` 0 the result is a whole frame; otherwise it
// is field `g` (1 or 2) at half height. `below` is the picture under the item, or null for black.
Dib Composer::Clip(int item, int t, int g, int fo, const Dib* below) {
    const VideoItem& v = *host_.Video(item);
    const int W = host_.Width(), H = host_.Height(), rate = host_.FrameRate();
    const int outW = W, outH = fo ? H / 2 : H;
    auto blankOrBelow = [&] { return below ? *below : MakeDib(outW, outH); };
    const Decoded* file = v.file.empty() ? nullptr : &Decode(v.file);
    const long long sourceRate = file ? file->rate : rate;
    const int frames = file ? file->frames : v.in + TicksToFrame(v.end - v.start, rate) + 1;
    // The clip time from the timeline's, counted from the source's start.
    const int c = t - v.start + (file ? FrameToTicks(v.in, sourceRate) : 0);
    // Field times matter only if both the clip and the output are interlaced; otherwise both
    // output fields read the same source frame.
    const bool both = v.fieldOrder != 0 && fo != 0;
    const bool motion = !v.motion.empty(), filter = !v.filter.empty();

    // The time to read, the effects' position, speed and direction.
    int r = c;
    if (both) {
        // Doubling the time makes one unit of the frame count stand for a field. Frame 5 with g =
        // 2 becomes 11, which is split below into field (11 & 1) + 1 = 2 of frame 11 / 2 = 5.
        r = c + c;
        if (g == 2)
            r += FrameToTicks(1, rate);
    }
    int position = 0;
    if (filter || v.key || motion) {
        // Taken from the timeline and not from the source time, so speed and reversal do not
        // affect the effects. For fields it counts two positions per frame.
        position = TicksToFrame(t - v.start, rate);
        if (fo)
            position = position * 2 + (g == 2 ? 1 : 0);
    }
    // A speed of 1000 is normal. The mapping comes after the doubling, so that a changed speed can
    // pick single fields.
    if (v.speed != 1000 || v.reverse)
        r = kvsample::MapSpeed(v, r, both, sourceRate);
    int n = TicksToFrame(r, sourceRate);
    int fieldIndex = g;
    if (both) {
        fieldIndex = (n & 1) + 1;
        n /= 2;
    }
    // Time past the end of the source shows its last frame. A held frame is set after this and
    // replaces whatever the time gave.
    n = std::max(0, std::min(n, frames - 1));
    if (v.hold >= 0)
        n = v.in + v.hold;

    // Where the clip goes under its motion at this time.
    int mx = 0, my = 0, mw = 0, mh = 0;
    if (motion) {
        // Motion is looked up once per frame: halving the position gives both fields the same
        // place and size.
        kvsample::MotionKey k =
            kvsample::MotionAt(v.motion, FrameToTicks(fo ? position / 2 : position, rate));
        if (!k.visible)
            return blankOrBelow();
        // Only vertical values are scaled, since a field has the full width. At half height a y of
        // 7 becomes 3.5 and is rounded to 4.
        const double sy = double(outH) / double(H);
        mx = k.x;
        my = int(std::lround(k.y * sy));
        mw = k.width;
        mh = int(std::lround(k.height * sy));
    }

    // The source frame, bottom-up.
    Dib f;
    if (file) {
        f = MakeDib(file->width, file->height);
        // Decoded rows are top-down and unpadded, while a Dib is bottom-up with padded rows, so
        // they are copied one at a time in reverse order.
        for (int y = 0; y < file->height; ++y)
            std::memcpy(Bits(f) + size_t(file->height - 1 - y) * size_t(Stride(file->width)),
                        file->raw.data() + (size_t(n) * size_t(file->height) + size_t(y)) * size_t(file->width) * 3,
                        size_t(file->width) * 3);
    } else {
        f = MakeDib(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Pixels are stored as blue, green, red.
                BYTE* p = Bits(f) + size_t(y) * size_t(Stride(W)) + size_t(3 * x);
                p[0] = GetBValue(v.colour);
                p[1] = GetGValue(v.colour);
                p[2] = GetRValue(v.colour);
            }
    }
    int rw = Header(f)->biWidth, rh = fo ? Header(f)->biHeight / 2 : Header(f)->biHeight;

    // Colour correction.
    if (v.correct) {
        // Correction is applied to the whole frame before a field is taken, so rows averaged below
        // are averages of corrected values.
        Dib d = MakeDib(Header(f)->biWidth, Header(f)->biHeight);
        kvsample::ApplyCorrection(v.correction, Bits(f), Bits(d), Header(f)->biSizeImage);
        f = std::move(d);
    }
    // One field of the frame: field k of the source, or the rows of the
    // wanted parity averaged from field k's rows around them.
    if (fo) {
        // `i` is the field in time order and `want` the output field; `k` and `parity` are the
        // sets of rows these stand for, 1 for rows 0, 2, 4 and 2 for rows 1, 3, 5. For fo = 2, g =
        // 1 and a clip of order 2 with i = 1, both become 2 and the rows are copied unchanged.
        const int i = fieldIndex ? fieldIndex : 1, want = g ? g : 1;
        int k, parity;
        if (fo == 1) {
            k = v.fieldOrder == 2 ? 3 - i : i;
            parity = want;
        } else {
            k = v.fieldOrder == 1 ? i : 3 - i;
            parity = 3 - want;
        }
        const int w = Header(f)->biWidth, h = Header(f)->biHeight, half = h / 2, st = Stride(w);
        Dib d = MakeDib(w, half);
        for (int j = 0; j < half; ++j) {
            BYTE* out = Bits(d) + size_t(j) * size_t(st);
            if (k == parity) {
                std::memcpy(out, Bits(f) + size_t(k - 1 + 2 * j) * size_t(st), size_t(st));
                continue;
            }
            // The wanted row belongs to the other field, so it is made from its two neighbours. At
            // an edge only one exists: with h = 4, row 0 takes row 1 and row 3 takes row 2.
            const int row = parity - 1 + 2 * j, above = row - 1, under = row + 1;
            if (above >= 0 && under < h) {
                const BYTE* a = Bits(f) + size_t(above) * size_t(st);
                const BYTE* b = Bits(f) + size_t(under) * size_t(st);
                for (int x = 0; x < st; ++x)
                    out[x] = BYTE((a[x] + b[x]) >> 1);
            } else {
                std::memcpy(out, Bits(f) + size_t(above >= 0 ? above : under) * size_t(st), size_t(st));
            }
        }
        f = std::move(d);
        rh = half;
    }
    // To the output size.
    if (Header(f)->biWidth != outW || Header(f)->biHeight != outH) {
        Dib d = MakeDib(outW, outH);
        // Scaling happens before the filter, which therefore works at output size.
        vcResample(3, Bits(f), Header(f), Bits(d), outW, outH, 1);
        f = std::move(d);
        rw = outW;
        rh = outH;
    }
    // The filter, through the host's filter entries.
    if (filter) {
        Dib d = MakeDib(Header(f)->biWidth, Header(f)->biHeight);
        DSFRAMEFORMAT format{};
        format.nWidth = W;
        format.nHeight = H;
        format.wBitCount = 24;
        DSFILTERREC open{};
        // The length given at opening counts fields when there are two per frame, in the same unit
        // as `position`.
        open.nCount = TicksToFrame(v.end - v.start, rate) * (fo ? 2 : 1);
        open.nFieldOrder = fo;
        open.nItem = item;
        open.pFormat = &format;
        open.nQuality = 3;
        void* instance = nullptr;
        // If the filter does not open, `d` stays black and still replaces the picture.
        if (Entry<DSOPENPROC>(host_, DSAPI_FILTEROPEN)(&instance, &open) && instance) {
            DSFILTERREC apply{};
            apply.nPosition = position;
            apply.nField = g;
            apply.nItem = item;
            apply.pSource = Header(f);
            apply.pDest = Header(d);
            Entry<DSINSTPROC>(host_, DSAPI_FILTERAPPLY)(instance, &apply);
            DSFILTERREC close{};
            close.nItem = item;
            Entry<DSINSTPROC>(host_, DSAPI_FILTERCLOSE)(instance, &close);
        }
        f = std::move(d);
    }
    // Without a key or motion the item covers the picture completely, so `below` is not needed.
    if (!v.key && !motion)
        return f;

    // The mask: opaque, then the luma key's transparent pixels.
    const int w = Header(f)->biWidth, h = Header(f)->biHeight;
    std::vector<BYTE> mask(size_t(MaskStride(w)) * size_t(h), 255);
    if (v.key)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const BYTE* p = Bits(f) + size_t(y) * size_t(Stride(w)) + size_t(3 * x);
                const int luma = int(std::lround(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]));
                // Both limits belong to the transparent range. The key is taken from the picture
                // before motion scales it.
                if (luma >= v.luma.low && luma <= v.luma.high)
                    mask[size_t(y) * size_t(MaskStride(w)) + size_t(x)] = 0;
            }
    int dx = 0, dy = 0, dw = rw, dh = rh;
    if (motion) {
        // A picture scaled or rounded down to nothing leaves what is below unchanged; MakeDib and
        // the resampler are not called with an empty size.
        if (mw <= 0 || mh <= 0)
            return blankOrBelow();
        Dib moved = MakeDib(mw, mh);
        vcResample(3, Bits(f), Header(f), Bits(moved), mw, mh, 1);
        // The mask has no header of its own, so one is made to describe it to vcResample. Picture
        // and mask must be scaled to the same size, since Blend reads them with the same row and
        // column.
        BITMAPINFOHEADER mh8{};
        mh8.biSize = 40;
        mh8.biWidth = w;
        mh8.biHeight = h;
        mh8.biPlanes = 1;
        mh8.biBitCount = 8;
        std::vector<BYTE> movedMask(size_t(MaskStride(mw)) * size_t(mh));
        vcResample(4, mask.data(), &mh8, movedMask.data(), mw, mh, 1);
        f = std::move(moved);
        mask = std::move(movedMask);
        dx = mx;
        dy = my;
        dw = mw;
        dh = mh;
    }
    Dib out = blankOrBelow();
    Blend(out, f, mask, dx, dy, dw, dh);
    return out;
}

// Runs the host's transition over the two pictures through its open, apply and close entries. If
// it cannot be opened, the result is black.
Dib Composer::Transition(int item, int t, int g, int fo, Dib& a, Dib& b) {
    const VideoItem& v = *host_.Video(item);
    const int rate = host_.FrameRate();
    // At least one frame, so that the clamp below has a valid range. Eight frames make 16
    // positions in field mode, and frame 3 with g = 2 is position 7.
    const int frames = std::max(1, TicksToFrame(v.end - v.start, rate)) * (fo ? 2 : 1);
    Dib out = MakeDib(Header(a)->biWidth, Header(a)->biHeight);
    DSTRANSREC open{};
    open.nFrames = frames;
    open.nFieldOrder = fo;
    open.nItem = item;
    open.nTwo = 2;
    void* instance = nullptr;
    if (!Entry<DSOPENPROC>(host_, DSAPI_TRANSOPEN)(&instance, &open) || !instance)
        return out;
    int n = TicksToFrame(t - v.start, rate);
    if (fo)
        n = n * 2 + (g == 2 ? 1 : 0);
    n = std::max(0, std::min(n, frames - 1));
    DSTRANSREC apply{};
    apply.nFrame = n;
    apply.nField = g;
    apply.nItem = item;
    apply.pFirst = Header(a);
    apply.pFirstBits = Bits(a);
    apply.pSecond = Header(b);
    apply.pSecondBits = Bits(b);
    apply.pOutput = Header(out);
    apply.pOutputBits = Bits(out);
    Entry<DSINSTPROC>(host_, DSAPI_TRANSAPPLY)(instance, &apply);
    DSTRANSREC close{};
    close.nItem = item;
    Entry<DSINSTPROC>(host_, DSAPI_TRANSCLOSE)(instance, &close);
    return out;
}

// Builds the picture for one time and field from the tracks. An empty Dib means that no item lies
// there, which Frame turns into black.
Dib Composer::Compose(int t, int g, int fo) {
    const int W = host_.Width(), outH = fo ? host_.Height() / 2 : host_.Height();
    const int a = ItemAt(1, t), p = ItemAt(2, t), b = ItemAt(3, t);
    Dib run;
    // A transition on track 2 takes the items of tracks 1 and 3, with black for a side that is
    // missing. Without one, track 3 hides track 1.
    if (p) {
        Dib fa = a ? Clip(a, t, g, fo, nullptr) : MakeDib(W, outH);
        Dib fb = b ? Clip(b, t, g, fo, nullptr) : MakeDib(W, outH);
        run = Transition(p, t, g, fo, fa, fb);
    } else if (b) {
        run = Clip(b, t, g, fo, nullptr);
    } else if (a) {
        run = Clip(a, t, g, fo, nullptr);
    }
    // Tracks are laid on in rising order, so a higher track ends up on top. If nothing lies below
    // yet, the overlay is given null and starts from black.
    for (int track = 4; track <= 102; ++track)
        if (int item = ItemAt(track, t))
            run = Clip(item, t, g, fo, run.empty() ? nullptr : &run);
    return run;
}

// Gives the final picture, either composed once as a whole or woven together from two fields that
// are composed separately at the same time `t`.
Dib Composer::Frame(int t, int fo) {
    const int W = host_.Width(), H = host_.Height();
    // An odd height cannot be split into two equal fields, so such a picture is composed as a
    // whole frame.
    if (H & 1)
        fo = 0;
    if (!fo) {
        Dib f = Compose(t, 0, 0);
        return f.empty() ? MakeDib(W, H) : f;
    }
    Dib out = MakeDib(W, H);
    for (int i = 1; i <= 2; ++i) {
        Dib f = Compose(t, i, fo);
        if (f.empty())
            break;
        // Says which rows field `i` fills. With fo = 1 the first field goes to rows 0, 2, 4 of the
        // bottom-up picture, with fo = 2 to rows 1, 3, 5; this must agree with `parity` in Clip.
        const int p = fo == 1 ? i : 3 - i;
        for (int j = 0; j < H / 2; ++j)
            std::memcpy(Bits(out) + size_t(p - 1 + 2 * j) * size_t(Stride(W)), Bits(f) + size_t(j) * size_t(Stride(W)),
                        size_t(Stride(W)));
    }
    return out;
}

} // namespace kvref
