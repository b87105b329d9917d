// Format conversion: sample rate by linear interpolation, 8 <-> 16 bits and
// mono <-> stereo, each step from one buffer into a new one.

#include <cmath>

#include "audioeditor/core/AEEditKit.h"
#include "audioeditor/core/AETime.h"
#include "platform/user/User.h"

using aekit::Get16;
using aekit::Put16;
using aekit::Widen;
using aekit::Narrow;

// AEConvertBuffer compares a buffer's format with the wanted one and runs only the steps that
// differ, rate first, then bits, then channels, each filling a new buffer from the one before. A
// step locks both buffers, moves the frames piece by piece and returns 0 on failure or
// cancellation, leaving the destination for AEConvertBuffer to free. AEConvertFormatRun applies
// this to the current document, with AEConvertTarget as the goal, and rescales its cues.
PCMWAVEFORMAT AEConvertTarget = {};

namespace {

PCMWAVEFORMAT Working(PCMWAVEFORMAT f, WORD channels, DWORD rate, WORD bits) {
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.wf.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    return f;
}

// A step: the destination frame count from the source's.
using Step = int (*)(int, int);

} // namespace

// Destination frame k is read at source position k x ratio, between the two frames around it: from
// 22050 to 44100 Hz the ratio is 0.5, so frame 3 sits at 1.5 and is the mean of frames 1 and 2.
// Both buffers must have the same channel count and sample width.
int AEResample(int destination, int source) {
    const PCMWAVEFORMAT sf = aekit::Format(source);
    const PCMWAVEFORMAT df = aekit::Format(destination);
    const DWORD N = aekit::Frames(source);
    const DWORD M = aekit::Frames(destination);
    if (!AEBuffer(source) || !AEBuffer(destination))
        return 0;
    if (M == 0)
        return 1;
    if (N == 0)
        return 0;
    const float ratio = static_cast<float>(sf.wf.nSamplesPerSec) / static_cast<float>(df.wf.nSamplesPerSec);
    const bool wide = sf.wBitsPerSample == 16;
    const DWORD channels = sf.wf.nChannels;
    const WORD align = sf.wf.nBlockAlign;
    const DWORD chunk = aekit::Chunk(AE_TRANSFER_BYTES, sf);
    aekit::Locked ls(source), ld(destination);
    if (!ls || !ld)
        return 0;
    // The source is read in chunks; the window [base, base + have) is held,
    // with the frame before it kept for interpolation across the border.
    std::vector<BYTE> window(static_cast<size_t>(chunk + 1) * align);
    DWORD base = 0, have = 0;
    // Positions must not go back, because frames before base are gone. With a chunk of 100, asking
    // for frame 99 also needs 100: frame 99 moves to the front, 100 to 199 are read behind it,
    // base becomes 99 and have 101. A large ratio may make the loop pass over whole chunks.
    auto load = [&](DWORD a) -> bool {
        // Makes frames a and a + 1 (when it exists) available.
        while (a + 1 >= base + have && base + have < N) {
            const DWORD next = base + have;
            const DWORD t = std::min(chunk, N - next);
            // Keep the last frame of the previous chunk in front.
            if (have)
                std::memmove(window.data(), window.data() + static_cast<size_t>(have - 1) * align, align);
            const DWORD keep = have ? 1 : 0;
            if (!AEReadAt(source, next, t, window.data() + static_cast<size_t>(keep) * align))
                return false;
            base = next - keep;
            have = t + keep;
        }
        return true;
    };
    auto at = [&](DWORD frame, DWORD ch) {
        const BYTE* p = window.data() + static_cast<size_t>(frame - base) * align;
        return wide ? static_cast<int>(Get16(p + 2 * ch)) : static_cast<int>(p[ch]) - 128;
    };
    std::vector<BYTE> out(static_cast<size_t>(chunk) * df.wf.nBlockAlign);
    aekit::Progress progress(4022, M);
    DWORD filled = 0;
    if (!AESeekFrame(destination, 0))
        return 0;
    for (DWORD k = 0; k < M; ++k) {
        const long double pos = static_cast<long double>(k) * ratio;
        DWORD a = static_cast<DWORD>(std::min<long double>(pos, 4294967295.0L));
        float f = static_cast<float>(pos - a);
        // A position beyond the source repeats its final frame.
        if (a >= N) {
            a = N - 1;
            f = 0;
        }
        if (!load(a))
            return 0;
        const DWORD b = a + 1 < N ? a + 1 : a;
        BYTE* o = out.data() + static_cast<size_t>(filled) * align;
        for (DWORD ch = 0; ch < channels; ++ch) {
            const long double v = (1 - static_cast<long double>(f)) * at(a, ch) + static_cast<long double>(f) * at(b, ch);
            // The value lies between two samples, so it needs no clamping; the cast drops the
            // fraction toward zero.
            const int r = static_cast<int>(v);
            if (wide)
                Put16(o + 2 * ch, r);
            else
                o[ch] = static_cast<BYTE>(r + 128);
        }
        if (++filled == chunk || k + 1 == M) {
            if (!AEWriteNext(destination, filled, out.data()))
                return 0;
            filled = 0;
            if (progress.Step(k + 1))
                return 0;
        }
    }
    return 1;
}

// The source alone decides the direction, so the destination must have the other width. Widening
// doubles the bytes, hence the smaller limit of 16380 for its input against 32760.
int AEConvertBits(int destination, int source) {
    const PCMWAVEFORMAT sf = aekit::Format(source);
    const DWORD N = aekit::Frames(source);
    if (!AEBuffer(source) || !AEBuffer(destination))
        return 0;
    const bool up = sf.wBitsPerSample == 8;
    const DWORD chunk = aekit::Chunk(up ? 16380 : 32760, sf);
    const DWORD samples = sf.wf.nChannels;
    aekit::Locked ls(source), ld(destination);
    if (!ls || !ld)
        return 0;
    std::vector<BYTE> in(static_cast<size_t>(chunk) * sf.wf.nBlockAlign);
    std::vector<BYTE> out(static_cast<size_t>(chunk) * samples * 2);
    aekit::Progress progress(4022, N);
    for (DWORD done = 0; done < N;) {
        const DWORD t = std::min(chunk, N - done);
        if (!AEReadNext(source, t, in.data()))
            return 0;
        for (DWORD i = 0; i < t * samples; ++i) {
            if (up)
                Put16(out.data() + 2 * i, Widen(in[i]));
            else
                out[i] = Narrow(Get16(in.data() + 2 * i));
        }
        if (!AEWriteNext(destination, t, out.data()))
            return 0;
        done += t;
        if (progress.Step(done))
            return 0;
    }
    return 1;
}

// Mono is written to both sides, and stereo becomes the sum of its two halves. The direction comes
// from the source, so the destination must have the other channel count.
int AEConvertChannels(int destination, int source) {
    const PCMWAVEFORMAT sf = aekit::Format(source);
    const DWORD N = aekit::Frames(source);
    if (!AEBuffer(source) || !AEBuffer(destination))
        return 0;
    const bool toStereo = sf.wf.nChannels == 1;
    const bool wide = sf.wBitsPerSample == 16;
    const DWORD chunk = aekit::Chunk(toStereo ? 16380 : 32760, sf);
    aekit::Locked ls(source), ld(destination);
    if (!ls || !ld)
        return 0;
    std::vector<BYTE> in(static_cast<size_t>(chunk) * sf.wf.nBlockAlign);
    std::vector<BYTE> out(static_cast<size_t>(chunk) * 4);
    aekit::Progress progress(4022, N);
    for (DWORD done = 0; done < N;) {
        const DWORD t = std::min(chunk, N - done);
        if (!AEReadNext(source, t, in.data()))
            return 0;
        for (DWORD i = 0; i < t; ++i) {
            if (toStereo) {
                if (wide) {
                    std::memcpy(out.data() + 4 * i, in.data() + 2 * i, 2);
                    std::memcpy(out.data() + 4 * i + 2, in.data() + 2 * i, 2);
                } else {
                    out[2 * i] = out[2 * i + 1] = in[i];
                }
            } else if (wide) {
                // Halving before adding keeps the sum in range, 32767 twice giving 32766. Each
                // half is cut to a whole number: 3 and 5 give 1 + 2 = 3.
                Put16(out.data() + 2 * i, Get16(in.data() + 4 * i) / 2 + Get16(in.data() + 4 * i + 2) / 2);
            } else {
                out[i] = Narrow(Widen(in[2 * i]) / 2 + Widen(in[2 * i + 1]) / 2);
            }
        }
        if (!AEWriteNext(destination, t, out.data()))
            return 0;
        done += t;
        if (progress.Step(done))
            return 0;
    }
    return 1;
}

// Returns source itself when no step is needed, otherwise a new buffer the caller owns, or 0. The
// source is not freed here, so a caller must compare the two before freeing both.
int AEConvertBuffer(int source, WORD channels, DWORD rate, WORD bits) {
    const AEBufferRec* b = AEBuffer(source);
    if (!b)
        return 0;
    const PCMWAVEFORMAT sf = b->format;
    const bool rateStep = sf.wf.nSamplesPerSec != rate;
    const bool bitsStep = sf.wBitsPerSample != bits;
    const bool channelStep = sf.wf.nChannels != channels;
    const int steps = rateStep + bitsStep + channelStep;
    if (steps == 0)
        return source;
    int shares[3];
    for (int& s : shares)
        s = 100 / steps;
    aekit::Stages stages(4022, steps, shares);
    int latest = source;
    PCMWAVEFORMAT working = sf;
    // Set once for the final format and carried along by the steps, so the last buffer's byte rate
    // fits its other fields, such as 44100 x 4 = 176400.
    working.wf.nAvgBytesPerSec = rate * (channels * bits / 8);
    // Takes latest one step further. An intermediate buffer is freed as soon as the next is
    // filled, and a failure frees both, but the caller's source is left alone.
    auto step = [&](PCMWAVEFORMAT format, DWORD frames, int (*run)(int, int)) -> bool {
        const int made = AEAllocBuffer(&format, frames, 0);
        if (!made || !run(made, latest)) {
            if (made)
                AEFreeBuffer(made);
            if (latest != source)
                AEFreeBuffer(latest);
            latest = 0;
            return false;
        }
        if (latest != source)
            AEFreeBuffer(latest);
        latest = made;
        working = format;
        return true;
    };
    if (rateStep) {
        PCMWAVEFORMAT f = working;
        f.wf.nSamplesPerSec = rate;
        // Rounded down: 1000 frames at 44100 Hz become 1088 at 48000, from 1088.4. The product is
        // floating point because long buffers would overflow 32 bits.
        const DWORD frames = static_cast<DWORD>(
            std::floor(static_cast<long double>(rate) * aekit::Frames(source) / sf.wf.nSamplesPerSec));
        if (!step(f, frames, AEResample))
            return 0;
    }
    if (bitsStep) {
        PCMWAVEFORMAT f = working;
        f.wBitsPerSample = bits;
        f.wf.nBlockAlign = static_cast<WORD>(bits > sf.wBitsPerSample ? f.wf.nBlockAlign * 2 : f.wf.nBlockAlign / 2);
        if (!step(f, aekit::Frames(latest), AEConvertBits))
            return 0;
    }
    if (channelStep) {
        PCMWAVEFORMAT f = working;
        f.wf.nChannels = channels;
        f.wf.nBlockAlign = static_cast<WORD>(channels > sf.wf.nChannels ? f.wf.nBlockAlign * 2 : f.wf.nBlockAlign / 2);
        if (!step(f, aekit::Frames(latest), AEConvertChannels))
            return 0;
    }
    (void)Working;
    return latest;
}

int AEConvertFormatRun() {
    AEDocSlot* d = AEDoc(AECurDoc);
    if (!d || !AEBuffer(d->buffer))
        return 0;
    const int slot = AECurDoc;
    AESetUndo(0);
    if (!AESaveUndoCues(slot, 0))
        return 0;
    aekit::WaitCursor wait;
    const PCMWAVEFORMAT from = aekit::Format(d->buffer);
    const PCMWAVEFORMAT& to = AEConvertTarget;
    // An equal format must stop here: AEConvertBuffer would hand back the document's own buffer,
    // and SwapIn would be given it as the new one.
    if (from.wf.nSamplesPerSec == to.wf.nSamplesPerSec && from.wBitsPerSample == to.wBitsPerSample &&
        from.wf.nChannels == to.wf.nChannels) {
        AESetUndo(0);
        return 0;
    }
    const int made = AEConvertBuffer(d->buffer, to.wf.nChannels, to.wf.nSamplesPerSec, to.wBitsPerSample);
    if (!made) {
        AESetUndo(0);
        return 0;
    }
    const DWORD frames = aekit::Frames(made);
    // Cues scale as the frame count does: from 44100 to 22050 Hz, 3001 goes to 1500. They stop at
    // the last frame, or at 0 when the result is empty.
    aekit::MoveCues(slot, [&](long long p) {
        long long q = static_cast<long long>(
            std::floor(static_cast<long double>(p) * to.wf.nSamplesPerSec / from.wf.nSamplesPerSec));
        if (q >= static_cast<long long>(frames))
            q = static_cast<long long>(frames) - 1;
        return std::max<long long>(q, 0);
    });
    aekit::SwapIn(slot, made, 2130);
    d->modified = 2;
    AEMarkChanged(slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

int AEParseConvertRate(const char* text, const std::string& decimal, DWORD* hz) {
    // The locale's decimal separator, or a point.
    const int result = AEParseRateText(text, decimal, hz);
    // Where the locale uses a comma, a text like 44.1 can get a second try with a point. Only 2025
    // leads to it; other results are returned as they are.
    if (result == 2025 && decimal != ".")
        return AEParseRateText(text, ".", hz);
    return result;
}
