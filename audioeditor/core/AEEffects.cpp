// The effects of the Effects menu: their common processing frame (source
// and destination buffers, chunks, progress, cancel and undo) and the
// sample transforms of amplify, normalize, invert, reverse, DC offset,
// quantize, remove noise, fade, pan and echo.

#include <cmath>
#include <functional>

#include "audioeditor/core/AEEditKit.h"
#include "platform/user/User.h"

// The starting values leave several effects idle: amplify 100 percent and pitch and speed step 0
// make AERunEffect return 0 without touching the document. Fade rises from 0 to 100, holds and
// falls back, and pan moves left from 0 to 100 while right goes from 100 to 0.
AEEffectSettings AEEffects = {
    100, 7, 0, 0, 0, 0, {0, 100, 100, 0}, {33, 66}, 109, 2, {0, 100, 100, 0}, 109, {0, 0, 0}, 0, 0,
};
// Each row is delay in milliseconds, decay percent and stop level percent, in the order AEEcho
// reads them. AERunEffect picks the row by command number, so 3013 takes row 0.
const int AEEchoPresets[5][3] = {{340, 39, 6}, {280, 75, 3}, {20, 77, 30}, {100, 44, 6}, {0, 0, 0}};
// All zero until AEBuildExpTable has run, which must happen before AEBuildCurve is used, as the
// curves are computed from these values.
float AEExpTable[256] = {};
// W and W2 are shared work tables. AEPan fills them with the left and the right gain before each
// run with a curve, so nothing may rely on their contents across effects.
float AECurveW[256] = {};
float AECurveW2[256] = {};

using aekit::Get16;
using aekit::Narrow;
using aekit::Put16;
using aekit::Widen;

namespace {

// The transform of one chunk in place: the frames, their count and the
// range index of the first one.
using Transform = std::function<void(BYTE* data, DWORD frames, DWORD first)>;

// The range an effect works on: n frames from frame s of the buffer. Without a selection s is 0
// and n is the whole length, so callers can use both fields without asking which case applies.
struct Frame {
    int slot = 0;
    int buffer = 0; // the document's buffer B
    PCMWAVEFORMAT format{};
    bool selection = false;
    DWORD s = 0;
    DWORD n = 0;
};

// Resolves the active document to a range, or returns false without a message. The selection ends
// may come in either order and both belong to it: 300 and 100 give s = 100 and n = 201. A negative
// selStart means no selection.
bool Prepare(Frame& f) {
    f.slot = AECurDoc;
    AEDocSlot* d = AEDoc(f.slot);
    if (!d || !AEBuffer(d->buffer))
        return false;
    f.buffer = d->buffer;
    f.format = aekit::Format(f.buffer);
    f.selection = d->selStart >= 0;
    const int lo = std::min(d->selStart, d->selEnd);
    const int hi = std::max(d->selStart, d->selEnd);
    f.s = f.selection ? static_cast<DWORD>(lo) : 0;
    f.n = f.selection ? static_cast<DWORD>(hi - lo + 1) : aekit::Frames(f.buffer);
    return true;
}

// The processing frame of an effect: the undo record is cleared, the
// range goes through `transform` chunk by chunk; with a selection the
// document's buffer changes in place and a copy of the range is kept,
// without one the result is a new buffer and the old one is kept.
int ProcessFrame(int command, int progressText, DWORD chunk, const Transform& transform, bool backwards = false) {
    // Clearing comes before any step that can fail, so a failed or cancelled effect also gives up
    // the undo of the edit before it.
    AESetUndo(0);
    Frame f;
    if (!Prepare(f))
        return 0;
    // This buffer has two roles. With a selection it holds the original range, and without one it
    // receives the result. It has n frames in both cases.
    const int c = AEAllocBuffer(&f.format, f.n, 0);
    if (!c)
        return 0;
    int source = f.buffer;
    int destination = c;
    // The range is saved first and the transform then reads from the saved copy, not from the
    // document. Reverse depends on this, since it reads frames whose places have been overwritten
    // by then.
    if (f.selection) {
        if (!AECopyFrames(c, 0, f.buffer, f.s, f.n)) {
            AEFreeBuffer(c);
            return 0;
        }
        source = c;
        destination = f.buffer;
    }
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Locked lockSource(source);
        aekit::Locked lockDestination(destination);
        if (!lockSource || !lockDestination) {
            ok = false;
        } else {
            // The source begins at range index 0 in both cases, being either the copy or the whole
            // buffer. The document's buffer as destination has to be moved to frame s before the
            // sequential writes.
            if (f.selection)
                ok = AESeekFrame(destination, f.s) != 0;
            aekit::WaitCursor wait;
            aekit::Progress progress(progressText, f.n);
            std::vector<BYTE> area(static_cast<size_t>(chunk) * f.format.wf.nBlockAlign);
            const BYTE align = static_cast<BYTE>(f.format.wf.nBlockAlign);
            DWORD done = 0;
            while (ok && done < f.n) {
                const DWORD t = std::min(chunk, f.n - done);
                if (backwards) {
                    // Reverse takes the chunks from the tail. With 10 frames and chunks of 4 it
                    // reads frames 6 to 9, then 2 to 5, then 0 to 1, and writes them one after the
                    // other.
                    ok = AEReadAt(source, f.n - done - t, t, area.data()) != 0;
                    // Whole frames trade places, not samples, so left and right stay in their
                    // channels. The middle frame of an odd count stays where it is.
                    for (DWORD i = 0; ok && i < t / 2; ++i)
                        std::swap_ranges(area.data() + i * align, area.data() + (i + 1) * align,
                                         area.data() + (t - 1 - i) * align);
                } else {
                    ok = AEReadNext(source, t, area.data()) != 0;
                    if (ok)
                        transform(area.data(), t, done);
                }
                ok = ok && AEWriteNext(destination, t, area.data()) != 0;
                done += t;
                // The cancel is asked for after the last chunk too, so Escape can still discard a
                // run whose frames are all written.
                if (ok && progress.Step(done)) {
                    cancelled = true;
                    break;
                }
            }
        }
    }
    // With a selection the document was changed in place, so the whole range is put back from the
    // copy, whether or not all of it had been written. Without one the document's buffer was just
    // read, and dropping the new buffer is enough.
    if (!ok || cancelled) {
        if (f.selection)
            AECopyFrames(f.buffer, f.s, c, 0, f.n);
        AEFreeBuffer(c);
        return 0;
    }
    AEDocSlot* d = AEDoc(f.slot);
    // From here the buffer is no longer freed by this routine: it goes to the undo record as the
    // saved range, or to the document as its new buffer.
    if (f.selection) {
        aekit::KeepCopy(f.slot, c, command);
        AEMarkChanged(f.slot, static_cast<int>(f.s), static_cast<int>(f.s + f.n - 1));
    } else {
        aekit::SwapIn(f.slot, c, command);
        AEMarkChanged(f.slot, -1, 0);
    }
    (void)d;
    return 1;
}

// A per-sample transform on 16-bit values; 8-bit samples are widened
// before and narrowed after.
Transform Widened(const PCMWAVEFORMAT& format, std::function<int(int)> fn) {
    // The result of fn must already lie in the 16-bit range. Put16 keeps the low 16 bits, so 40000
    // would be stored as -25536, and Narrow would wrap in the same way.
    const DWORD channels = format.wf.nChannels;
    // The sample width is tested once here and not for each sample. Both lambdas hold fn and the
    // channel count by value, so they stay usable after this function has returned.
    if (format.wBitsPerSample == 8)
        return [fn, channels](BYTE* data, DWORD frames, DWORD) {
            for (DWORD i = 0; i < frames * channels; ++i)
                data[i] = Narrow(fn(Widen(data[i])));
        };
    return [fn, channels](BYTE* data, DWORD frames, DWORD) {
        for (DWORD i = 0; i < frames * channels; ++i)
            Put16(data + 2 * i, fn(Get16(data + 2 * i)));
    };
}

// A per-sample transform on the raw samples (8-bit bytes as unsigned).
Transform Raw(const PCMWAVEFORMAT& format, std::function<int(int)> fn16, std::function<int(int)> fn8) {
    // Used where a setting counts in steps of the stored samples. fn8 gets 0 to 255 with silence
    // at 128 and must return a value in that range, because the cast to a byte would wrap it.
    return [format, fn16, fn8](BYTE* data, DWORD frames, DWORD) {
        const DWORD count = frames * format.wf.nChannels;
        if (format.wBitsPerSample == 8) {
            for (DWORD i = 0; i < count; ++i)
                data[i] = static_cast<BYTE>(fn8(data[i]));
        } else {
            for (DWORD i = 0; i < count; ++i)
                Put16(data + 2 * i, fn16(Get16(data + 2 * i)));
        }
    };
}

// Without a document the format is all zero. Callers ask HasActive first, because EffectChunk
// divides by the block alignment.
PCMWAVEFORMAT ActiveFormat() {
    const AEDocSlot* d = AEDoc(AECurDoc);
    return d ? aekit::Format(d->buffer) : PCMWAVEFORMAT{};
}

bool HasActive() {
    const AEDocSlot* d = AEDoc(AECurDoc);
    return d && AEBuffer(d->buffer);
}

} // namespace

// Entry i is e to the power of -0.02 i, from 1 at 0 down to about 0.0069 at 249. Entry 250 is set
// to exactly 0, so a curve arrives at its end level instead of stopping just short of it.
void AEBuildExpTable() {
    for (int i = 0; i < 250; ++i)
        AEExpTable[i] = static_cast<float>(std::exp(-0.02L * i));
    for (int i = 250; i < 256; ++i)
        AEExpTable[i] = 0.0f;
}

// Fills entries 0 to 250 with gains going from one percentage to the other; 251 to 255 are left as
// they are. The rising and falling cases read the table in opposite directions, so that entry 0
// gives the start level and entry 250 the end level.
void AEBuildCurve(float* curve, int from, int to, int shape) {
    const long double hundredth = 0.01f;
    const long double a = from;
    const long double b = to;
    for (int i = 0; i <= 250; ++i) {
        long double w;
        // Shape 110 changes slowly at the low level and fast at the high one: from 0 to 100 the
        // gain at entry 200 is still about 0.37. The other shape does the opposite and has reached
        // about 0.63 at entry 50.
        if (shape == 110)
            w = from > to ? b * hundredth + (a - b) * AEExpTable[i] * hundredth
                          : a * hundredth + (b - a) * AEExpTable[250 - i] * hundredth;
        else
            w = from > to ? b * hundredth + (a - b) * (1 - static_cast<long double>(AEExpTable[250 - i])) * hundredth
                          : a * hundredth + (b - a) * (1 - static_cast<long double>(AEExpTable[i])) * hundredth;
        curve[i] = static_cast<float>(w);
    }
}

int AEAmplify(int level) {
    // A level of 100 changes nothing and returns before ProcessFrame, so the existing undo record
    // survives.
    if (!HasActive() || level == 100)
        return 0;
    // The limit is the sample size from which the product would reach full scale. At 200 percent
    // it is 16383: a sample of 16383 becomes 32767, while 16382 is multiplied and gives 32764. At
    // or below 100 percent no limit is needed.
    const int limit = level > 100 ? 3276700 / level : 0;
    const PCMWAVEFORMAT format = ActiveFormat();
    return ProcessFrame(3001, 4013, aekit::EffectChunk(format), Widened(format, [level, limit](int v) {
                            if (limit) {
                                if (v >= limit)
                                    return 32767;
                                if (v <= -limit)
                                    return -32768;
                            }
                            return level * v / 100;
                        }));
}

int AENormalize() {
    // Normalize takes two passes: this one finds the peak, and ProcessFrame then scales by it. The
    // undo record is cleared before the scan, so it is gone even when the peak leaves nothing to
    // do.
    AESetUndo(0);
    Frame f;
    if (!Prepare(f))
        return 0;
    // The peaks of the range, both channels.
    int largest = INT_MIN;
    int smallest = INT_MAX;
    {
        // The lock ends with this block, before ProcessFrame takes its own locks on the buffers.
        aekit::Locked lock(f.buffer);
        if (!lock)
            return 0;
        const DWORD chunk = aekit::EffectChunk(f.format);
        std::vector<BYTE> area(static_cast<size_t>(chunk) * f.format.wf.nBlockAlign);
        const DWORD channels = f.format.wf.nChannels;
        for (DWORD done = 0; done < f.n;) {
            const DWORD t = std::min(chunk, f.n - done);
            if (!AEReadAt(f.buffer, f.s + done, t, area.data()))
                return 0;
            for (DWORD i = 0; i < t * channels; ++i) {
                // 8-bit peaks are collected as unsigned bytes and are centred on 128 only once the
                // deciding one is known.
                const int v = f.format.wBitsPerSample == 8 ? area[i] : Get16(area.data() + 2 * i);
                largest = std::max(largest, v);
                smallest = std::min(smallest, v);
            }
            done += t;
        }
    }
    int peak = 0;
    if (f.n > 0) {
        if (f.format.wBitsPerSample == 16) {
            // The peak is the extreme closer to its own end of the range. With -20000 and 15000
            // the distances are 12768 and 17767, so -20000 decides. At equal distances the largest
            // value is taken.
            peak = (smallest + 32768) < (32767 - largest) ? smallest : largest;
        } else {
            const int byte = (255 - largest) > smallest ? smallest : largest;
            const int t = byte - 128;
            // The factor 258 brings the top byte to 127 x 258 = 32766, which the next test
            // recognises as full scale. The lowest byte gives -128 x 256 = -32768.
            peak = t > 0 ? t * 258 : t * 256;
        }
    }
    // A peak of 0, which an empty range also gives, would be a zero divisor below. The other
    // values are at full scale already. Both cases end with the message and no change.
    if (peak == 0 || peak == 32766 || peak == 32767 || peak == -32768) {
        AEMsg(2125, MB_ICONINFORMATION, 6010, 1, 1);
        return 0;
    }
    const bool wide = f.format.wBitsPerSample == 16;
    // The target has the sign of the peak, so the ratio is positive and the wave is not inverted.
    // With peak -20000 in 16 bits a sample of 10000 becomes -32760 x 10000 / -20000 = 16380.
    const int target = peak > 0 ? (wide ? 32760 : 32767) : (wide ? -32760 : -32768);
    return ProcessFrame(3002, 4004, aekit::EffectChunk(f.format),
                        Widened(f.format, [target, peak](int v) {
                            // Only the tie case can reach beyond the 16-bit range: it saturates.
                            return static_cast<int>(aekit::Clamp16(static_cast<long long>(target) * v / peak));
                        }));
}

int AEInvert() {
    if (!HasActive())
        return 0;
    const PCMWAVEFORMAT format = ActiveFormat();
    // -32768 has no positive counterpart in 16 bits, so it goes to 32767. In 8-bit data byte 0
    // becomes 255 by the same route.
    return ProcessFrame(3006, 4010, aekit::EffectChunk(format),
                        Widened(format, [](int v) { return v == -32768 ? 32767 : -v; }));
}

int AEReverse() {
    if (!HasActive())
        return 0;
    const PCMWAVEFORMAT format = ActiveFormat();
    // The transform can be empty because the backwards branch does not call it; calling an empty
    // std::function would throw.
    return ProcessFrame(3005, 4011, aekit::EffectChunk(format), Transform(), true);
}

int AEDCOffset(int a) {
    if (!HasActive())
        return 0;
    const PCMWAVEFORMAT format = ActiveFormat();
    // The offset counts in steps of the stored samples, so the raw form is needed: an offset of 10
    // added to a widened 8-bit sample would mostly vanish when it is narrowed again.
    return ProcessFrame(3007, 4012, aekit::EffectChunk(format), Raw(format,
                                                                    [a](int v) {
                                                                        // The test comes before the addition so that the sum
                                                                        // saturates. With an offset of 1000 a sample of
                                                                        // 32000 is not below 31767 and becomes 32767.
                                                                        if (a > 0)
                                                                            return v < 32767 - a ? v + a : 32767;
                                                                        if (a < 0)
                                                                            return v > -a - 32768 ? v + a : -32768;
                                                                        return v;
                                                                    },
                                                                    [a](int b) {
                                                                        // The same in bytes: offset 10 takes 250 to 255, and
                                                                        // offset -10 takes 5 to 0.
                                                                        if (a > 0)
                                                                            return b < 255 - a ? b + a : 255;
                                                                        if (a < 0)
                                                                            return b > -a ? b + a : 0;
                                                                        return b;
                                                                    }));
}

int AEQuantize() {
    if (!HasActive())
        return 0;
    const PCMWAVEFORMAT format = ActiveFormat();
    // The bit count may be at most 8 for 8-bit data and 16 for 16-bit data, since the shift counts
    // below would otherwise be negative.
    const int q = AEEffects.quantizeBits;
    return ProcessFrame(3003, 4005, aekit::EffectChunk(format), Raw(format,
                                                                    [q](int v) {
                                                                        // Clears the k low bits after moving down by h, then
                                                                        // moves up again. With 7 bits k is 9 and h is 256,
                                                                        // so 1000 becomes 744, then 512, then 768.
                                                                        const int k = 16 - q;
                                                                        const int h = 32768 >> q;
                                                                        // Near the bottom v - h would leave the 16-bit range
                                                                        // and the cast below would turn it into a large
                                                                        // positive value. With 7 bits, -32700 is therefore
                                                                        // held at -32768 and ends as -32512.
                                                                        const int t = (v < 0 && v + 32768 < h) ? -32768 : v - h;
                                                                        const int u = static_cast<SHORT>((t >> k) << k);
                                                                        return u < 32767 - h ? u + h : 32767;
                                                                    },
                                                                    [q](int b) {
                                                                        // The same steps on bytes: with 7 bits k is 1 and h
                                                                        // is 1, so 200 becomes 199, then 198, then 199. A
                                                                        // byte below h is held at 0 before the shift.
                                                                        const int k = 8 - q;
                                                                        const int h = 128 >> q;
                                                                        const int t = b < h ? 0 : b - h;
                                                                        const int u = (t >> k) << k;
                                                                        return u < 255 - h ? u + h : 255;
                                                                    }));
}

int AERemoveNoise(int a) {
    aekit::WaitCursor wait;
    // This effect does not use ProcessFrame, because a quiet stretch must be known to its end
    // before it may be silenced. One pass lists the stretches per channel and a second one writes
    // silence over them in the document's own buffer.
    AESetUndo(0);
    Frame f;
    if (!Prepare(f))
        return 0;
    const bool wide = f.format.wBitsPerSample == 16;
    int low, high;
    if (wide) {
        // The quiet band is symmetric, so the highest threshold would leave out the one value
        // without a positive counterpart: -32768 here and byte 0 in 8-bit data. Both are added by
        // hand.
        low = a == 32767 ? -32768 : -a;
        high = a;
    } else {
        low = a == 127 ? 0 : 128 - a;
        high = a == 127 ? 255 : 128 + a;
    }
    // A tenth of a second in frames, 4410 at 44100 Hz. A stretch has to be longer than this to be
    // silenced.
    const DWORD minimum = f.format.wf.nSamplesPerSec / 10;
    // The document is overwritten even without a selection, so a copy is needed in both cases, for
    // the restore on failure and for undo.
    const int copy = f.selection ? aekit::CopyOut(f.buffer, f.s, f.n, 0) : AEDuplicateBuffer(f.buffer);
    if (!copy)
        return 0;
    const DWORD channels = f.format.wf.nChannels;
    // Each list holds pairs of first and last quiet frame, both inclusive and counted from the
    // start of the document, not of the range.
    std::vector<DWORD> runs[2];
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Locked lock(f.buffer);
        if (!lock) {
            ok = false;
        } else {
            const DWORD chunk = aekit::Chunk(32760, f.format);
            std::vector<BYTE> area(static_cast<size_t>(chunk) * f.format.wf.nBlockAlign);
            aekit::Progress progress(4016, f.n);
            // The open stretch of each channel, -1 for none. It is kept outside the chunk loop so
            // that a stretch crossing a chunk border stays one stretch.
            long long start[2] = {-1, -1};
            auto close = [&](int ch, DWORD lastQuiet) {
                // With a minimum of 4410, quiet frames 1000 to 5409 make exactly 4410 and are
                // dropped; one frame more and the pair is kept. The stretch is closed either way.
                if (start[ch] >= 0 && lastQuiet + 1 - static_cast<DWORD>(start[ch]) > minimum) {
                    runs[ch].push_back(static_cast<DWORD>(start[ch]));
                    runs[ch].push_back(lastQuiet);
                }
                start[ch] = -1;
            };
            for (DWORD done = 0; ok && done < f.n;) {
                const DWORD t = std::min(chunk, f.n - done);
                if (!AEReadAt(f.buffer, f.s + done, t, area.data())) {
                    ok = false;
                    break;
                }
                for (DWORD i = 0; i < t; ++i)
                    for (DWORD ch = 0; ch < channels; ++ch) {
                        const DWORD at = i * channels + ch;
                        const int v = wide ? Get16(area.data() + 2 * at) : area[at];
                        const DWORD frame = f.s + done + i;
                        if (v >= low && v <= high) {
                            if (start[ch] < 0)
                                start[ch] = frame;
                        } else if (start[ch] >= 0) {
                            close(static_cast<int>(ch), frame - 1);
                        }
                    }
                done += t;
                if (progress.Step(done)) {
                    cancelled = true;
                    break;
                }
            }
            // A stretch that is quiet up to the end of the range meets no louder sample to close
            // it, so it is closed here.
            if (ok && !cancelled)
                for (DWORD ch = 0; ch < channels; ++ch)
                    close(static_cast<int>(ch), f.s + f.n - 1);
        }
    }
    // Too many stretches in one channel end the effect with a message. Nothing has been written at
    // this point, so freeing the copy is all the cleanup needed.
    if (ok && !cancelled)
        for (DWORD ch = 0; ch < channels; ++ch)
            if (runs[ch].size() / 2 > AE_MAX_SEGMENTS) {
                AEMsg(2052, MB_ICONEXCLAMATION, 6011, 1, static_cast<int>(ch * 4 + (wide ? 2 : 1) + (channels - 1) * 2));
                ok = false;
            }
    if (!ok || cancelled) {
        AEFreeBuffer(copy);
        return 0;
    }
    {
        aekit::Locked lock(f.buffer);
        if (!lock) {
            AEFreeBuffer(copy);
            return 0;
        }
        const DWORD chunk = aekit::Chunk(32760, f.format);
        std::vector<BYTE> area(static_cast<size_t>(chunk) * f.format.wf.nBlockAlign);
        const BYTE silence = aekit::SilenceByte(f.format);
        const DWORD sampleBytes = wide ? 2 : 1;
        // The progress ended with the scan, so this writing pass cannot be cancelled halfway; only
        // a failed read or write stops it.
        for (DWORD ch = 0; ch < channels && ok; ++ch)
            for (size_t r = 0; ok && r < runs[ch].size(); r += 2) {
                for (DWORD from = runs[ch][r]; ok && from <= runs[ch][r + 1];) {
                    const DWORD t = std::min(chunk, runs[ch][r + 1] - from + 1);
                    // In mono the whole frame is silenced and need not be read. In stereo the
                    // frames are read first, because the other channel shares them and must be
                    // written back unchanged.
                    if (channels == 1) {
                        std::memset(area.data(), silence, static_cast<size_t>(t) * f.format.wf.nBlockAlign);
                    } else {
                        ok = AEReadAt(f.buffer, from, t, area.data()) != 0;
                        for (DWORD i = 0; ok && i < t; ++i)
                            std::memset(area.data() + (i * channels + ch) * sampleBytes, silence, sampleBytes);
                    }
                    ok = ok && AEWriteAt(f.buffer, from, t, area.data()) != 0;
                    from += t;
                }
            }
    }
    if (!ok) {
        // Put back what was written so far.
        AECopyFrames(f.buffer, f.s, copy, f.selection ? 0 : f.s, f.n);
        AEFreeBuffer(copy);
        return 0;
    }
    // The range kind of undo is used even for the whole document, since its buffer was changed in
    // place and not replaced.
    aekit::KeepCopy(f.slot, copy, 3004);
    AEDocSlot* d = AEDoc(f.slot);
    AEMarkChanged(f.slot, f.selection ? static_cast<int>(f.s) : -1, f.selection ? static_cast<int>(f.s + f.n - 1) : 0);
    (void)d;
    return 1;
}

int AEFade() {
    Frame f;
    // The envelope runs through the levels L0 to L3 at the start, T1, T2 and the end of the range,
    // as up to three segments. An empty range has no envelope and returns 0.
    if (!Prepare(f) || f.n == 0)
        return 0;
    const DWORD n = f.n;
    const long double hundredth = 0.01f;
    const int* L = AEEffects.fadeLevel;
    const int T1 = AEEffects.fadeTime[0];
    const int T2 = AEEffects.fadeTime[1];
    // The factor is the float 0.01, slightly below a hundredth, and the product is truncated: 33
    // percent of 1000 frames gives 329, and 100 percent gives 999.
    const DWORD x1 = static_cast<DWORD>(static_cast<long double>(n) * T1 * hundredth);
    const DWORD x2 = static_cast<DWORD>(static_cast<long double>(n) * T2 * hundredth);
    struct Segment {
        DWORD first, end; // [first, end)
        int from, to;
        float curve[256];
        float step;
    };
    std::vector<Segment> segments;
    auto add = [&](DWORD first, DWORD end, int from, int to) {
        Segment s{};
        s.first = first;
        s.end = end;
        s.from = from;
        s.to = to;
        // Each segment has its own table, so the shared curve tables stay untouched. The linear
        // curve 109 needs none, as its level is computed for each frame.
        if (AEEffects.fadeCurve != 109)
            AEBuildCurve(s.curve, from, to, AEEffects.fadeCurve);
        // Spreads table entries 0 to 250 over the segment: 1000 frames give a step of 0.25, and
        // frame 999 reads entry 249. The end must lie behind the start, because the difference is
        // unsigned and also a divisor.
        s.step = 250.0f / static_cast<float>(end - first);
        segments.push_back(s);
    };
    // These tests leave out empty segments. The one on T2 further down is needed besides x2 != n:
    // at 100 percent rounding can leave x2 one frame short, and a one-frame segment towards L3
    // would be added.
    if (T1 != 0 && x1 != 0)
        add(0, x1, L[0], L[1]);
    if (T1 != T2 && x1 != x2)
        add(x1, x2, L[1], L[2]);
    if (T2 != 100 && x2 != n)
        add(x2, n, L[2], L[3]);
    const int curve = AEEffects.fadeCurve;
    const PCMWAVEFORMAT format = f.format;
    const DWORD channels = format.wf.nChannels;
    const bool wide = format.wBitsPerSample == 16;
    // Frames behind the last segment keep its end level, so that a fade
    // ends where its envelope ends.
    const DWORD covered = segments.empty() ? 0 : segments.back().end;
    // Points into the vector, so no segment may be added after this line.
    const Segment* lastSegment = segments.empty() ? nullptr : &segments.back();
    // The lambda refers to locals of AEFade by reference. That holds because ProcessFrame makes
    // all its calls before AEFade returns.
    Transform t = [&](BYTE* data, DWORD frames, DWORD first) {
        size_t current = 0;
        for (DWORD i = 0; i < frames; ++i) {
            const DWORD k = first + i;
            const Segment* seg = nullptr;
            bool behind = false;
            // The search starts over with each chunk and then just moves forward, since the frame
            // index k grows within the chunk.
            while (current < segments.size() && k >= segments[current].end)
                ++current;
            if (current < segments.size() && k >= segments[current].first)
                seg = &segments[current];
            else if (lastSegment && k >= covered) {
                seg = lastSegment;
                behind = true;
            }
            if (!seg)
                continue;
            const long long m = seg->end - seg->first;
            const long long j = static_cast<long long>(k) - seg->first;
            long long level = 0;
            float gain = 0;
            // The linear level is a whole percentage: from 0 to 100 over 1000 frames, frame 505
            // gets 50, and a sample of 10000 becomes 5000.
            if (curve == 109)
                level = behind ? seg->to : seg->from + (seg->to - seg->from) * j / m;
            else
                gain = behind ? seg->curve[250] : seg->curve[aekit::CurveIndex(j, seg->step)];
            for (DWORD ch = 0; ch < channels; ++ch) {
                const DWORD at = i * channels + ch;
                if (wide) {
                    const long long v = Get16(data + 2 * at);
                    const long long r = curve == 109 ? v * level / 100
                                                     : static_cast<long long>(static_cast<long double>(gain) * v);
                    // Levels go up to 200 percent, so the result is clamped here, and in the 8-bit
                    // branch below, before it is stored.
                    Put16(data + 2 * at, aekit::Clamp16(r));
                } else {
                    const long long b = static_cast<long long>(data[at]) - 128;
                    const long long r = curve == 109 ? b * level / 100
                                                     : static_cast<long long>(static_cast<long double>(gain) * b);
                    data[at] = static_cast<BYTE>(r >= 128 ? 255 : (r < -128 ? 0 : r + 128));
                }
            }
        }
    };
    return ProcessFrame(3010, 4007, aekit::EffectChunk(format), t);
}

int AEPan() {
    Frame f;
    // Panning moves two channels against each other, so a mono document is refused before the undo
    // record is cleared.
    if (!Prepare(f) || f.n == 0 || f.format.wf.nChannels != 2)
        return 0;
    const DWORD n = f.n;
    const int* p = AEEffects.pan;
    const int curve = AEEffects.panCurve;
    const float step = 250.0f / static_cast<float>(n);
    if (curve != 109) {
        AEBuildCurve(AECurveW, p[0], p[1], curve);
        AEBuildCurve(AECurveW2, p[2], p[3], curve);
    }
    const bool wide = f.format.wBitsPerSample == 16;
    Transform t = [&](BYTE* data, DWORD frames, DWORD first) {
        for (DWORD i = 0; i < frames; ++i) {
            const long long k = first + i;
            // For the linear curve the tables are not built. Index 0 keeps the lookup below inside
            // the table, and the gain read there is not used.
            const int index = curve == 109 ? 0 : aekit::CurveIndex(k, step);
            for (int ch = 0; ch < 2; ++ch) {
                const DWORD at = i * 2 + ch;
                const long long from = p[ch * 2];
                const long long to = p[ch * 2 + 1];
                // The end level is approached but not reached in the linear case: over 1000 frames
                // from 0 to 100 the last frame gets 99.
                const long long level = from + (to - from) * k / static_cast<long long>(n);
                const float gain = (ch ? AECurveW2 : AECurveW)[index];
                // Nothing clamps the product, so pan levels have to stay within 0 to 100; beyond
                // that the 16-bit store would wrap.
                if (wide) {
                    const long long v = Get16(data + 2 * at);
                    Put16(data + 2 * at, static_cast<int>(curve == 109 ? v * level / 100
                                                                       : static_cast<long long>(
                                                                             static_cast<long double>(gain) * v)));
                } else {
                    const long long b = data[at];
                    // The curve adds 128 before truncating and the linear form after it, so they
                    // round differently below the centre. Byte 125 at half level gives 126 with a
                    // curve gain of 0.5 and 127 with the linear 50 percent.
                    data[at] = static_cast<BYTE>(
                        curve == 109 ? (b - 128) * level / 100 + 128
                                     : static_cast<long long>(static_cast<long double>(gain) * (b - 128) + 128));
                }
            }
        }
    };
    // Half the transfer size, and half again for 8-bit data. 8-bit and 16-bit stereo thus both get
    // 8190 frames per chunk.
    DWORD chunk = AE_TRANSFER_BYTES / f.format.wf.nBlockAlign / 2;
    if (!wide)
        chunk /= 2;
    return ProcessFrame(3011, 4008, std::max<DWORD>(chunk, 1), t);
}

int AEEcho(const int* settings, int command) {
    aekit::WaitCursor wait;
    // Echo can make the document longer, so it builds a new buffer even for a selection and does
    // not go through ProcessFrame.
    AESetUndo(0);
    Frame f;
    if (!Prepare(f))
        return 0;
    const int decay = settings[1];
    const int stop = settings[2];
    // One level per echo, each the decay share of the one before, until the stop level is reached.
    // Decay 39 and stop 6 give 39, 15 and 5, so three echoes. The decay must be below 100, or a
    // level above the stop would not fall.
    std::vector<int> levels{decay};
    for (int level = decay; level > stop && decay > 0;) {
        level = decay * level / 100;
        levels.push_back(level);
    }
    const long long K = static_cast<long long>(levels.size());
    const DWORD N = aekit::Frames(f.buffer);
    // The delay in frames: 340 ms at 44100 Hz is 14994.
    const DWORD g = static_cast<DWORD>(static_cast<long long>(f.format.wf.nSamplesPerSec) * settings[0] / 1000);
    const long long e = static_cast<long long>(f.s) + f.n - 1;
    // With a selection the document grows just when the last echo runs past its end. Without one
    // the full tail is added: 44100 frames with three echoes of 14994 make 89082.
    const long long wanted = f.selection ? std::max<long long>(N, e + 2 + g * K) : N + g * K;
    // Frame counts are 32-bit, so a longer result is refused here, before the cast and the
    // allocation.
    if (wanted > 0xFFFFFFFFll) {
        AEMsg(2004, MB_ICONEXCLAMATION, 6014, 4, 1);
        return 0;
    }
    const DWORD M = static_cast<DWORD>(wanted);
    const int target = AEAllocBuffer(&f.format, M, 0);
    if (!target)
        return 0;
    // The new buffer starts as a copy of the whole document, and the echoes are then added on top
    // of it.
    if (!AECopyFrames(target, 0, f.buffer, 0, N)) {
        AEFreeBuffer(target);
        return 0;
    }
    const int shares[2] = {10, 90};
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Stages stages(4017, 2, shares);
        // The added tail must hold silence before the echoes come, because each one is summed with
        // what is already there.
        if (M > N) {
            if (!AEWriteSilence(target, N, M - N)) {
                AEFreeBuffer(target);
                return 0;
            }
        } else {
            // An empty run uses up the first stage, so that the echo pass below gets the second
            // one with its share of 90.
            aekit::Progress pass(4017, 1);
        }
        aekit::Locked lockSource(f.buffer);
        aekit::Locked lockTarget(target);
        ok = lockSource && lockTarget;
        // Each sum is clamped as it is made, so the order of the additions
        // counts: every frame of the new buffer takes its echoes in the
        // order of their source frames (the farthest echo first). Walking
        // the new buffer chunk by chunk gives that order whatever the size.
        const DWORD chunk = aekit::EffectChunk(f.format);
        const DWORD samples = f.format.wf.nChannels;
        const bool wide = f.format.wBitsPerSample == 16;
        const WORD align = f.format.wf.nBlockAlign;
        std::vector<BYTE> in(static_cast<size_t>(chunk) * align);
        std::vector<BYTE> out(in.size());
        const long long first = static_cast<long long>(f.s) + g;          // the first frame an echo reaches
        const long long last = static_cast<long long>(f.s) + f.n - 1 + g * K; // the last one
        aekit::Progress progress(4017, f.n);
        for (long long at = first; ok && f.n > 0 && at <= last;) {
            const DWORD t = static_cast<DWORD>(std::min<long long>(chunk, last - at + 1));
            ok = AEReadAt(target, static_cast<DWORD>(at), t, out.data()) != 0;
            // The echoes are read from the document's buffer and not from the new one, so an echo
            // is not itself echoed.
            for (long long k = K; ok && k >= 1; --k) {
                // The source frames of echo k for this chunk, inside the range.
                const long long from = std::max<long long>(at - k * g, f.s);
                // Cuts the source to the frames that land in this chunk and belong to the range.
                // The difference can be negative at the start, hence the signed 64-bit arithmetic.
                const long long to = std::min<long long>(at + t - 1 - k * g, static_cast<long long>(f.s) + f.n - 1);
                if (from > to)
                    continue;
                const DWORD count = static_cast<DWORD>(to - from + 1);
                ok = AEReadAt(f.buffer, static_cast<DWORD>(from), count, in.data()) != 0;
                const int a = levels[static_cast<size_t>(k - 1)];
                // Source frame f of echo k lands on frame f + k x g of the new buffer. Subtracting
                // the chunk's start gives the place in the work area.
                BYTE* o = out.data() + static_cast<size_t>(from + k * g - at) * align;
                for (DWORD i = 0; ok && i < count * samples; ++i) {
                    if (wide) {
                        const int c = a * Get16(in.data() + 2 * i) / 100 + Get16(o + 2 * i);
                        Put16(o + 2 * i, aekit::Clamp16(c));
                    } else {
                        int c = a * (in[i] - 128) / 100 + (o[i] - 128);
                        c = c > 127 ? 127 : (c < -128 ? -128 : c);
                        o[i] = static_cast<BYTE>(c + 128);
                    }
                }
            }
            ok = ok && AEWriteAt(target, static_cast<DWORD>(at), t, out.data()) != 0;
            at += t;
            // The echoes cover more frames than the range, while the progress was begun with n
            // units, so the position is scaled down to n.
            const long long done = std::min<long long>(f.n, (at - first) * f.n / std::max<long long>(last - first + 1, 1));
            if (ok && progress.Step(done)) {
                cancelled = true;
                break;
            }
        }
    }
    // Just the new buffer was written to, so freeing it leaves the document as it was.
    if (!ok || cancelled) {
        AEFreeBuffer(target);
        return 0;
    }
    AEDocSlot* d = AEDoc(f.slot);
    // The caret is put back after the swap, so it keeps its place whatever SwapIn does to it. The
    // frames in front of it have not moved.
    const int keepCaret = d->caret;
    aekit::SwapIn(f.slot, target, command);
    d->caret = keepCaret;
    AEMarkChanged(f.slot, -1, 0);
    return 1;
}

int AERunEffect(int command) {
    switch (command) {
    case 3001: return AEAmplify(AEEffects.amplify);
    case 3002: return AENormalize();
    case 3003: return AEQuantize();
    case 3004: return AERemoveNoise(AEEffects.noise);
    case 3005: return AEReverse();
    case 3006: return AEInvert();
    case 3007: return AEDCOffset(AEEffects.dcOffset);
    case 3008: {
        // The routines take 9 minus the size of the step, so a bigger step means a smaller
        // argument: step 3 calls AEPitchUp(6), step -3 calls AEPitchDown(6) and step 9 passes 0.
        // Step 0 changes nothing and returns 0.
        const int v = AEEffects.pitchStep;
        return v > 0 ? AEPitchUp(9 - v) : v < 0 ? AEPitchDown(v + 9) : 0;
    }
    case 3009: {
        // The argument is formed as for pitch, but the sign runs the other way: a negative step
        // speeds up and a positive one slows down.
        const int v = AEEffects.speedStep;
        return v < 0 ? AESpeedUp(v + 9) : v > 0 ? AESlowDown(9 - v) : 0;
    }
    case 3010: return AEFade();
    case 3011: return AEPan();
    case 3012: return AEEcho(AEEffects.echo, 3012);
    case 3013: case 3014: case 3015: case 3016: return AEEcho(AEEchoPresets[command - 3013], command);
    default: return 0;
    }
}
