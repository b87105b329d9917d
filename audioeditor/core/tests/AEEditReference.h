/*
 * Computes the expected result of an operation on a Sound, which holds all its samples as plain
 * integers. Most operations change the Sound in place, while conversions and two-document
 * operations return a new one; where the length changes, most of them move the cues too. Fade and
 * Pan share the gain tables of Curve, and Speed and Pitch share the grain walks Shrink and
 * Stretch. Truncating divisions, the mix of float and long double, and the order of steps are part
 * of the result, so rearranging a formula can change bits. Ranges and positions must lie inside
 * the sound.
 */
#pragma once
// A plain, frame-by-frame version of every edit, effect, conversion and
// two-document operation, written straight from their formulas: no store,
// no chunks, no work areas. The routines of the editor must equal it bit
// for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace aeref {

// Samples as they are stored: 8-bit unsigned 0..255, 16-bit signed.
struct Sound {
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    std::vector<int> s; // interleaved
    std::vector<long long> cues;
    long long Frames() const { return channels ? static_cast<long long>(s.size()) / channels : 0; }
    // Samples of a frame lie side by side: in stereo, frame 3 of channel 1 is element 3 * 2 + 1 =
    // 7.
    int& At(long long frame, int ch) { return s[static_cast<size_t>(frame * channels + ch)]; }
    int At(long long frame, int ch) const { return s[static_cast<size_t>(frame * channels + ch)]; }
};

// The range of an edit: the selection, or the whole sound.
struct Range {
    long long s, e; // inclusive; e = s - 1 when empty
};

// 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, so the low byte of a widened sample is 0
// and Narrow gives back the same value.
inline int Wide(int b) { return (b - 128) * 256; }
// The shift rounds downwards, not towards zero: -1 becomes 127 while 255 becomes 128. The input
// must already fit 16 bits, because 32768 would wrap round to 0; callers clamp first where a
// result can grow.
inline int Narrow(int v) { return static_cast<int8_t>(v >> 8) + 128; } // the high byte, signed, + 128
inline int Clamp(long long v, long long lo, long long hi) { return static_cast<int>(v < lo ? lo : (v > hi ? hi : v)); }

// ---- per-sample effects on the range ------------------------------------------------
template <typename Fn> void EachSample(Sound& x, Range r, Fn fn) {
    // The callback gets the sample, its frame counted from the start of the range, and its
    // channel. An empty range has e = s - 1, so the loop does not run.
    for (long long f = r.s; f <= r.e; ++f)
        for (int ch = 0; ch < x.channels; ++ch)
            x.At(f, ch) = fn(x.At(f, ch), f - r.s, ch);
}
// The same through the 16-bit widening of 8-bit samples.
template <typename Fn> void EachWidened(Sound& x, Range r, Fn fn) {
    EachSample(x, r, [&](int v, long long, int) { return x.bits == 8 ? Narrow(fn(Wide(v))) : fn(v); });
}

inline void Amplify(Sound& x, Range r, int p) {
    // L is the level from which a gain above 100 percent goes straight to full scale. For p = 200
    // it is 16383: a sample of 16383 becomes 32767, though the product would give 32766, and 16382
    // becomes 32764. At 100 percent or less L is 0 and nothing is limited. An 8-bit 192 widens to
    // 16384, passes L and ends as 255.
    const int L = p > 100 ? 3276700 / p : 0;
    EachWidened(x, r, [&](int v) {
        if (L && v >= L)
            return 32767;
        if (L && v <= -L)
            return -32768;
        return p * v / 100;
    });
}

inline void Invert(Sound& x, Range r) {
    // -32768 has no positive counterpart in 16 bits and takes 32767. In 8 bits both 0 and 1
    // therefore end as 255, while 255 becomes 1.
    EachWidened(x, r, [](int v) { return v == -32768 ? 32767 : -v; });
}

inline void Reverse(Sound& x, Range r) {
    // Frames are read from a copy, since the second half of the range would otherwise read frames
    // already overwritten. Only whole frames are swapped, so each channel keeps its own samples.
    Sound y = x;
    for (long long f = r.s; f <= r.e; ++f)
        for (int ch = 0; ch < x.channels; ++ch)
            x.At(f, ch) = y.At(r.e - (f - r.s), ch);
}

inline void DCOffset(Sound& x, Range r, int a) {
    // The offset counts in the sample's own units, so 8-bit samples are not widened here. The
    // limit is tested before adding: with a = -20 an 8-bit 21 becomes 1, and 20 or less becomes 0.
    EachSample(x, r, [&](int v, long long, int) {
        if (x.bits == 16)
            return a > 0 ? (v < 32767 - a ? v + a : 32767) : (a < 0 ? (v > -a - 32768 ? v + a : -32768) : v);
        return a > 0 ? (v < 255 - a ? v + a : 255) : (a < 0 ? (v > -a ? v + a : 0) : v);
    });
}

inline void Quantize(Sound& x, Range r, int q) {
    // q bits are kept, k are dropped, and h is half a step. Taking h off, cutting the low k bits
    // and adding h again puts the levels at odd multiples of h. With q = 8 in 16 bits, h is 128:
    // 1000 becomes 872, is cut to 768 and ends as 896. With q = 4 in 8 bits, 100 becomes 92, then
    // 80, then 88. The tests at both ends keep the subtraction and the addition inside the sample
    // range.
    EachSample(x, r, [&](int v, long long, int) {
        if (x.bits == 16) {
            const int k = 16 - q, h = 32768 >> q;
            const int t = (v < 0 && v + 32768 < h) ? -32768 : v - h;
            const int u = static_cast<int16_t>(static_cast<int16_t>(t >> k) << k);
            return u < 32767 - h ? u + h : 32767;
        }
        const int k = 8 - q, h = 128 >> q;
        const int t = v < h ? 0 : v - h;
        const int u = (t >> k) << k;
        return u < 255 - h ? u + h : 255;
    });
}

// The normalize peak P (0 when nothing is to be done).
inline int NormalizePeak(const Sound& x, Range r) {
    // The start values are replaced by the first sample; an empty range returns 0 before they are
    // used.
    int hi = INT32_MIN, lo = INT32_MAX;
    for (long long f = r.s; f <= r.e; ++f)
        for (int ch = 0; ch < x.channels; ++ch) {
            hi = std::max(hi, x.At(f, ch));
            lo = std::min(lo, x.At(f, ch));
        }
    if (r.e < r.s)
        return 0;
    // The extreme with less room to its limit wins, and a tie goes to hi. With lo = -20000 and hi
    // = 10000 the rooms are 12768 and 22767, so the peak is -20000.
    if (x.bits == 16)
        return (lo + 32768) < (32767 - hi) ? lo : hi;
    // The same choice in 8 bits, then scaled to 16. A positive peak is multiplied by 258, so 255
    // gives 127 * 258 = 32766, one of the values Normalize takes as full scale; 0 gives -32768.
    const int b = (255 - hi) > lo ? lo : hi;
    const int t = b - 128;
    return t > 0 ? t * 258 : t * 256;
}
inline bool Normalize(Sound& x, Range r) {
    const int P = NormalizePeak(x, r);
    if (P == 0 || P == 32766 || P == 32767 || P == -32768)
        return false;
    // The target has the sign of the peak, so the quotient keeps each sample's sign, and all
    // channels share one gain. With P = -20000 in 16 bits the target is -32760, and a sample of
    // 10000 becomes 16380. The product is formed in 64 bits because it can exceed an int.
    const int T = P > 0 ? (x.bits == 16 ? 32760 : 32767) : (x.bits == 16 ? -32760 : -32768);
    EachWidened(x, r, [&](int v) { return Clamp(static_cast<long long>(T) * v / P, -32768, 32767); });
    return true;
}

inline void RemoveNoise(Sound& x, Range r, int a) {
    int lo, hi;
    // The band of noise lies evenly around silence. The largest setting is treated apart because
    // -32767 and 128 - 127 = 1 would leave out the lowest sample value.
    if (x.bits == 16) {
        lo = a == 32767 ? -32768 : -a;
        hi = a;
    } else {
        lo = a == 127 ? 0 : 128 - a;
        hi = a == 127 ? 255 : 128 + a;
    }
    // A run must be longer than a tenth of a second: at 44,100 Hz 4,410 quiet frames stay and
    // 4,411 are silenced. Each channel is searched on its own, so one side of a stereo frame may
    // be silenced alone.
    const long long minimum = x.rate / 10;
    const int silence = x.bits == 8 ? 128 : 0;
    for (int ch = 0; ch < x.channels; ++ch) {
        long long start = -1;
        auto close = [&](long long last) {
            if (start >= 0 && last - start + 1 > minimum)
                for (long long f = start; f <= last; ++f)
                    x.At(f, ch) = silence;
            start = -1;
        };
        // Runs are found on the sound before any change.
        std::vector<std::pair<long long, long long>> runs;
        for (long long f = r.s; f <= r.e; ++f) {
            const int v = x.At(f, ch);
            if (v >= lo && v <= hi) {
                if (start < 0)
                    start = f;
            } else if (start >= 0) {
                if (f - 1 - start + 1 > minimum)
                    runs.push_back({start, f - 1});
                start = -1;
            }
        }
        // A run that reaches the end of the range has no louder sample behind it to close it, so
        // it is recorded here.
        if (start >= 0 && r.e - start + 1 > minimum)
            runs.push_back({start, r.e});
        start = -1;
        for (auto [a0, b0] : runs) {
            start = a0;
            close(b0);
        }
    }
}

// ---- fade, pan and curves ----------------------------------------------------------------
inline std::vector<float> ExpTable() {
    // Entries from 250 on stay exactly 0, where the formula would still give about 0.0067. That
    // lets a curve built from the table end on its exact level instead of just short of it.
    std::vector<float> e(256, 0.0f);
    for (int i = 0; i < 250; ++i)
        e[i] = static_cast<float>(std::exp(-0.02L * i));
    return e;
}
inline std::vector<float> Curve(int A, int B, int shape) {
    const std::vector<float> E = ExpTable();
    // The constant is a float widened to long double, so it is slightly below 0.01, and that
    // difference carries into the results.
    const long double c = 0.01f;
    std::vector<float> w(256);
    for (int i = 0; i <= 250; ++i) {
        long double v;
        // Both shapes run from A at 0 to B at 250 but bend opposite ways. From 100 to 0, shape 110
        // has fallen to about 0.37 at entry 50, while the other is still near 0.98. For a rise the
        // table is read from the other end, so 110 starts slowly and the other quickly. Levels are
        // percent, and the entries are gains around 1.
        if (shape == 110)
            v = A > B ? B * c + (A - B) * static_cast<long double>(E[i]) * c : A * c + (B - A) * static_cast<long double>(E[250 - i]) * c;
        else
            v = A > B ? B * c + (A - B) * (1 - static_cast<long double>(E[250 - i])) * c
                      : A * c + (B - A) * (1 - static_cast<long double>(E[i])) * c;
        w[i] = static_cast<float>(v);
    }
    return w;
}

// L holds the levels in percent at the start, at T1, at T2 and at the end; T1 and T2 are positions
// in percent of the range.
struct FadeSettings {
    int L[4];
    int T1, T2;
    int curve;
};

inline void Fade(Sound& x, Range r, const FadeSettings& fs) {
    const long long n = r.e - r.s + 1;
    if (n <= 0)
        return;
    const long double c = 0.01f;
    // The product is truncated, and the constant is slightly below 0.01: 1000 frames with T1 = 50
    // give 499, not 500, and T2 = 100 gives 999.
    const long long x1 = static_cast<long long>(static_cast<long double>(n) * fs.T1 * c);
    const long long x2 = static_cast<long long>(static_cast<long double>(n) * fs.T2 * c);
    struct Seg {
        long long a, b;
        int from, to;
    };
    std::vector<Seg> segs;
    // A segment is left out when its percentages or its frame counts show it to be empty. A range
    // of 5 frames with T1 = 10 gives x1 = 0, and without this test the division by the segment's
    // length below would fail.
    if (fs.T1 != 0 && x1 != 0)
        segs.push_back({0, x1, fs.L[0], fs.L[1]});
    if (fs.T1 != fs.T2 && x1 != x2)
        segs.push_back({x1, x2, fs.L[1], fs.L[2]});
    if (fs.T2 != 100 && x2 != n)
        segs.push_back({x2, n, fs.L[2], fs.L[3]});
    // Curve 109 uses the whole-percent level in integer arithmetic, the others use the gain from
    // the table. 8-bit samples are scaled around 128 and truncated before 128 is added back: 100
    // at 50 percent is -28 * 50 / 100 = -14 and becomes 114.
    auto apply = [&](long long k, int ch, long long level, float gain) {
        int& v = x.At(r.s + k, ch);
        if (x.bits == 16) {
            const long long out = fs.curve == 109 ? v * level / 100 : static_cast<long long>(static_cast<long double>(gain) * v);
            v = Clamp(out, -32768, 32767);
        } else {
            const long long t = fs.curve == 109 ? (v - 128) * level / 100
                                                : static_cast<long long>(static_cast<long double>(gain) * (v - 128));
            v = t >= 128 ? 255 : (t < -128 ? 0 : static_cast<int>(t + 128));
        }
    };
    for (const Seg& s : segs) {
        const long long m = s.b - s.a;
        const std::vector<float> w = Curve(s.from, s.to, fs.curve);
        // Spreads table entries 0 to 250 over the segment. With m = 1000 the step is 0.25, so
        // frame 999 reads entry 249; the end level itself belongs to the next segment or to the
        // frames behind the last one.
        const float step = 250.0f / static_cast<float>(m);
        for (long long i = 0; i < m; ++i)
            for (int ch = 0; ch < x.channels; ++ch)
                apply(s.a + i, ch, s.from + (s.to - s.from) * i / m, w[static_cast<int>(static_cast<long double>(i) * step)]);
    }
    // Frames behind the last segment take its end level.
    if (!segs.empty()) {
        // Needed even for T2 = 100: with 1000 frames the last segment ends at 999, and frame 999
        // is set here.
        const Seg& last = segs.back();
        const std::vector<float> w = Curve(last.from, last.to, fs.curve);
        for (long long k = last.b; k < n; ++k)
            for (int ch = 0; ch < x.channels; ++ch)
                apply(k, ch, last.to, w[250]);
    }
}

// p holds the start and end levels of the left channel, then of the right, so the sound must be
// stereo. Results are not clamped, which is why levels must not exceed 100 percent.
inline void Pan(Sound& x, Range r, const int p[4], int curve) {
    const long long n = r.e - r.s + 1;
    if (n <= 0)
        return;
    const float step = 250.0f / static_cast<float>(n);
    const std::vector<float> wl = Curve(p[0], p[1], curve), wr = Curve(p[2], p[3], curve);
    for (long long k = 0; k < n; ++k)
        for (int ch = 0; ch < 2; ++ch) {
            int& v = x.At(r.s + k, ch);
            // k stops at n - 1, so the end level is approached but not reached: from 0 to 100 over
            // 1000 frames, the last one gets 99.
            const long long level = p[2 * ch] + static_cast<long long>(p[2 * ch + 1] - p[2 * ch]) * k / n;
            const float g = (ch ? wr : wl)[static_cast<int>(static_cast<long double>(k) * step)];
            // In 8 bits the curves add 128 before truncating, but the linear case adds it
            // afterwards. A sample of 127 at half level becomes 127 with a gain of 0.5 but 128 in
            // the linear case.
            if (x.bits == 16)
                v = static_cast<int>(curve == 109 ? v * level / 100 : static_cast<long long>(static_cast<long double>(g) * v));
            else
                v = static_cast<int>(curve == 109 ? (v - 128) * level / 100 + 128
                                                  : static_cast<long long>(static_cast<long double>(g) * (v - 128) + 128));
        }
}

// ---- echo --------------------------------------------------------------------------------
inline std::vector<int> EchoLevels(int decay, int stop) {
    // Each level is the decay applied to the one before, and the list ends with the first level at
    // or below stop: decay 50 and stop 10 give 50, 25, 12, 6. A decay at or below stop gives a
    // single echo. The decay must be under 100 when it is above stop, or the level would not fall.
    std::vector<int> l{decay};
    for (int v = decay; v > stop && decay > 0;) {
        v = decay * v / 100;
        l.push_back(v);
    }
    return l;
}
inline void Echo(Sound& x, Range r, bool selection, int delay, int decay, int stop) {
    const std::vector<int> a = EchoLevels(decay, stop);
    const long long K = static_cast<long long>(a.size());
    const long long N = x.Frames();
    const long long g = static_cast<long long>(x.rate) * delay / 1000;
    // Room for the last echo of the last frame. The whole sound grows by g * K frames; with a
    // selection it grows only if the echoes run past the end, and then by one frame more than they
    // fill.
    const long long M = selection ? std::max(N, r.e + 2 + g * K) : N + g * K;
    // Echoes are taken from the copy, so an echo is not echoed again. They are added to x one by
    // one with a clamp after each, so the order of the loops matters once a sample reaches its
    // limit.
    const Sound src = x;
    x.s.resize(static_cast<size_t>(M * x.channels), x.bits == 8 ? 128 : 0);
    for (long long f = r.s; f <= r.e; ++f)
        for (long long k = 1; k <= K; ++k)
            for (int ch = 0; ch < x.channels; ++ch) {
                int& y = x.At(f + k * g, ch);
                const int xv = src.At(f, ch);
                if (x.bits == 16)
                    y = Clamp(a[k - 1] * xv / 100 + y, -32768, 32767);
                else
                    y = Clamp(a[k - 1] * (xv - 128) / 100 + (y - 128), -128, 127) + 128;
            }
}

// ---- pitch and speed ---------------------------------------------------------------------
using Frames = std::vector<std::vector<int>>; // one vector of samples per frame
inline Frames Take(const Sound& x, long long from, long long n) {
    Frames f;
    for (long long i = 0; i < n; ++i) {
        std::vector<int> fr;
        for (int ch = 0; ch < x.channels; ++ch)
            fr.push_back(x.At(from + i, ch));
        f.push_back(fr);
    }
    return f;
}
// Overwrites in place; the sound must already be long enough for the frames.
inline void Put(Sound& x, long long at, const Frames& f) {
    for (size_t i = 0; i < f.size(); ++i)
        for (int ch = 0; ch < x.channels; ++ch)
            x.At(at + static_cast<long long>(i), ch) = f[i][static_cast<size_t>(ch)];
}
// Junction frame i (1..X) of b becomes (i b + (X - i) a) / X, on 16-bit values.
inline void Junction(Frames& b, size_t at, const Frames& a, size_t aAt, long long X, int bits) {
    // The weight moves from a to b, and the last frame is b unchanged: with X = 40, a = 0 and b =
    // 400 the first frame is 10 and the last 400.
    for (long long i = 1; i <= X; ++i)
        for (size_t ch = 0; ch < b[at].size(); ++ch) {
            int& vb = b[at + static_cast<size_t>(i - 1)][ch];
            const int va0 = a[aAt + static_cast<size_t>(i - 1)][ch];
            const int B = bits == 8 ? Wide(vb) : vb;
            const int A = bits == 8 ? Wide(va0) : va0;
            const int out = static_cast<int>((i * B + (X - i) * A) / X);
            vb = bits == 8 ? Narrow(out) : out;
        }
}
// The walk that drops the last grain of every cycle of C; the frames removed.
inline long long Shrink(const Frames& in, long long G, long long X, long long C, int bits, Frames& out) {
    // Cuts the input into grains of G frames. With C = 3, grains 1 and 2 are copied and grain 3 is
    // dropped, but its first X frames are kept and blended into the start of grain 4. Grain 4 then
    // begins as the dropped one did, which continues grain 2 without a jump. A short last grain is
    // dropped too when its turn comes, and its real length is counted.
    long long removed = 0;
    Frames kept;
    long long j = 0;
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(G)) {
        const size_t len = std::min(static_cast<size_t>(G), in.size() - at);
        Frames grain(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + len));
        if (j == C - 1) {
            removed += static_cast<long long>(len);
            if (static_cast<long long>(len) >= X)
                kept = Frames(grain.begin(), grain.begin() + X);
        } else {
            if (j == 0 && static_cast<long long>(len) > X && at > 0)
                Junction(grain, 0, kept, 0, X, bits);
            out.insert(out.end(), grain.begin(), grain.end());
        }
        j = (j + 1) % C;
    }
    return removed;
}
// The walk that writes the last grain of every cycle of C twice.
inline void Stretch(const Frames& in, long long G, long long X, long long C, int bits, Frames& out) {
    long long j = 0;
    long long prevStart = -1; // where the grain written last starts in out
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(G)) {
        const size_t len = std::min(static_cast<size_t>(G), in.size() - at);
        Frames grain(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + len));
        // The grain written last is the repeat that closed the previous cycle. Its start is
        // blended from the start of the new grain, which is what followed the first copy in the
        // source, so the repeat joins on smoothly. The blend therefore has to wait until the next
        // grain is known. Only a full grain is repeated, so a short one at the end appears once.
        if (j == 0 && static_cast<long long>(len) > X && prevStart >= 0)
            Junction(out, static_cast<size_t>(prevStart), grain, 0, X, bits);
        prevStart = static_cast<long long>(out.size());
        out.insert(out.end(), grain.begin(), grain.end());
        if (j == C - 1 && static_cast<long long>(len) == G) {
            prevStart = static_cast<long long>(out.size());
            out.insert(out.end(), grain.begin(), grain.end());
        }
        j = (j + 1) % C;
    }
}

// Speed up or slow down (step v, 1..9 or -9..-1); the removed frames.
inline long long Speed(Sound& x, Range r, int v) {
    // At 44,100 Hz a grain is 367 frames and a junction 40.
    const long long G = x.rate / 120, X = x.rate * 10 / 11025;
    const long long n = r.e - r.s + 1;
    const Frames in = Take(x, r.s, n);
    Frames out;
    const long long N = x.Frames();
    Frames behind = Take(x, r.e + 1, N - r.e - 1);
    Frames before = Take(x, 0, r.s);
    long long removed = 0;
    if (v < 0) {
        // Step -9 gives C = 2, dropping every second grain, and step -1 gives C = 10, dropping
        // every tenth. Cues inside the range are scaled by (C - 1) / C: with a range from 1000 and
        // C = 2, a cue at 3000 moves to 2000. Cues behind it move by the frames really removed,
        // and the last frame of the new sound is the limit.
        const long long C = (v + 9) + 2;
        removed = Shrink(in, G, X, C, x.bits, out);
        for (long long& c : x.cues) {
            long long q = c;
            if (c > r.e)
                q = c - removed;
            else if (c >= r.s)
                q = r.s + (c - r.s) * (C - 1) / C;
            if (q >= N - removed)
                q = N - removed - 1;
            c = std::max(q, 0LL);
        }
    } else {
        const long long C = (9 - v) + 1;
        Stretch(in, G, X, C, x.bits, out);
        // Every full cycle of C grains adds one grain: 10000 frames with C = 9 and G = 367 hold 3
        // cycles of 3303 frames, so the sound grows by 1101.
        const long long D = G * (n / (C * G));
        for (long long& c : x.cues) {
            long long q = c;
            if (c > r.e)
                q = c + D;
            else if (c >= r.s)
                q = r.s + (c - r.s) * (C + 1) / C;
            if (q >= N + D)
                q = N + D - 1;
            c = std::max(q, 0LL);
        }
    }
    Frames all = before;
    all.insert(all.end(), out.begin(), out.end());
    all.insert(all.end(), behind.begin(), behind.end());
    x.s.assign(all.size() * static_cast<size_t>(x.channels), 0);
    Put(x, 0, all);
    return removed;
}

inline void Pitch(Sound& x, Range r, bool selection, int v) {
    const long long G = x.rate / 120, X = x.rate * 10 / 11025;
    const long long n = r.e - r.s + 1;
    const Frames in = Take(x, r.s, n);
    Frames t;
    Frames out;
    // Raising the pitch drops the last frame of each group of d, then stretches by grains to win
    // the length back. Step 9 keeps every second frame and writes each grain twice; step 1 keeps 9
    // frames of 10 and repeats every ninth grain. A short last group is kept whole.
    if (v > 0) {
        const long long a = 9 - v, d = a + 2;
        for (long long at = 0; at < n; at += d) {
            const long long len = std::min(d, n - at);
            for (long long i = 0; i < (len == d ? d - 1 : len); ++i)
                t.push_back(in[static_cast<size_t>(at + i)]);
        }
        Stretch(t, G, X, a + 1, x.bits, out);
    } else {
        // Lowering is the reverse: the last frame of each group of f is doubled, then grains are
        // dropped. Step -9 doubles every frame and drops every second grain.
        const long long a = v + 9, f = a + 1;
        for (long long at = 0; at < n; at += f) {
            const long long len = std::min(f, n - at);
            for (long long i = 0; i < len; ++i)
                t.push_back(in[static_cast<size_t>(at + i)]);
            if (len == f)
                t.push_back(in[static_cast<size_t>(at + f - 1)]);
        }
        Shrink(t, G, X, a + 2, x.bits, out);
    }
    // The length must not change, which is why no cue is moved here. Surplus frames are cut.
    // Missing ones come from the end of the original range for a selection, and otherwise from the
    // resampled frames t, with silence once those run out.
    if (static_cast<long long>(out.size()) > n)
        out.resize(static_cast<size_t>(n));
    const long long w = n - static_cast<long long>(out.size());
    if (w > 0) {
        if (selection) {
            for (long long i = 0; i < w; ++i)
                out.push_back(in[static_cast<size_t>(n - w + i)]);
        } else {
            const long long T = static_cast<long long>(t.size());
            const long long from = T > w ? T - w - 1 : 0;
            for (long long i = 0; i < w; ++i)
                out.push_back(from + i < T ? t[static_cast<size_t>(from + i)]
                                           : std::vector<int>(static_cast<size_t>(x.channels), x.bits == 8 ? 128 : 0));
        }
    }
    Put(x, r.s, out);
}

// ---- silence -------------------------------------------------------------------------------
inline bool SilentFrame(const Sound& x, long long f) {
    for (int ch = 0; ch < x.channels; ++ch)
        if (x.At(f, ch) != (x.bits == 8 ? 128 : 0))
            return false;
    return true;
}
// The sound segments (m, r) of [lo, hi].
inline std::vector<std::pair<long long, long long>> Segments(const Sound& x, long long lo, long long hi) {
    // Silence splits the sound only when it lasts longer than 10 ms; shorter gaps stay inside
    // their segment. m is the start of the open segment, or -1, and r the first frame of the
    // current silent run. A segment closed by silence includes that frame: at 8,000 Hz, sound in
    // 0..399 and 800..999 gives (0, 400) and (800, 999). A range wholly silent for longer than 10
    // ms gives no segment.
    const long long T = x.rate / 100;
    std::vector<std::pair<long long, long long>> seg;
    long long m = -1, r = 0, n = 0;
    for (long long f = lo; f <= hi; ++f) {
        if (SilentFrame(x, f)) {
            if (n == 0)
                r = f;
            ++n;
        } else {
            if (n > T) {
                if (m != -1)
                    seg.push_back({m, r});
                m = f;
            } else if (m == -1) {
                m = lo;
            }
            n = 0;
        }
    }
    if (n > T) {
        if (m != -1)
            seg.push_back({m, r});
    } else {
        seg.push_back({m == -1 ? lo : m, hi});
    }
    return seg;
}

inline void Trim(Sound& x, Range rg, bool selection, int mode, long long keep) {
    const Sound src = x;
    const auto seg = Segments(src, rg.s, rg.e);
    const long long N = src.Frames();
    Frames out = Take(src, 0, rg.s);
    std::vector<long long> newStart;
    // g is the first source frame not yet dealt with, so a segment starting behind g has silence
    // before it. Mode 301 keeps up to keep frames of each such gap; other modes drop the gap.
    long long g = rg.s;
    for (auto [m, r] : seg) {
        if (mode == 301 && m != g) {
            const Frames gap = Take(src, g, std::min(keep, m - g));
            out.insert(out.end(), gap.begin(), gap.end());
        }
        newStart.push_back(static_cast<long long>(out.size()));
        const Frames s = Take(src, m, r - m + 1);
        out.insert(out.end(), s.begin(), s.end());
        g = r + 1;
    }
    if (mode == 301 && g <= rg.e) {
        const Frames tail = Take(src, g, std::min(keep, rg.e - g + 1));
        out.insert(out.end(), tail.begin(), tail.end());
    }
    const long long rangeEnd = static_cast<long long>(out.size());
    if (selection) {
        const Frames b = Take(src, rg.e + 1, N - rg.e - 1);
        out.insert(out.end(), b.begin(), b.end());
    }
    const long long removed = (rg.e - rg.s + 1) - (rangeEnd - rg.s);
    const long long total = static_cast<long long>(out.size());
    for (long long& c : x.cues) {
        if (c < rg.s)
            continue;
        if (c > rg.e) {
            c -= removed;
            continue;
        }
        // A cue within a segment keeps its distance from the segment's start, and one in removed
        // silence goes to the start of the next segment. With segments (0, 400) and (800, 999) and
        // no silence kept, the second starts at 401, so a cue at 850 moves to 451 and one at 600
        // to 401. Behind the last segment the cue goes to the end of the range, held to the last
        // frame.
        long long to = std::min(rangeEnd, total ? total - 1 : 0);
        for (size_t i = 0; i < seg.size(); ++i) {
            if (c >= seg[i].first && c <= seg[i].second) {
                to = newStart[i] + (c - seg[i].first);
                break;
            }
            if (c < seg[i].first) {
                to = newStart[i];
                break;
            }
        }
        c = to;
    }
    x.s.assign(out.size() * static_cast<size_t>(x.channels), 0);
    Put(x, 0, out);
}

inline void InsertSilence(Sound& x, long long c, long long L) {
    const long long N = x.Frames();
    const int z = x.bits == 8 ? 128 : 0;
    // Goes in behind frame c, so a cue on c stays; an empty sound has no such frame and is filled
    // from 0.
    const long long at = N ? c + 1 : 0;
    x.s.insert(x.s.begin() + static_cast<long>(at * x.channels), static_cast<size_t>(L * x.channels), z);
    for (long long& q : x.cues)
        if (q > c)
            q += L;
}

// ---- edits ---------------------------------------------------------------------------------
inline void Delete(Sound& x, long long s, long long e) {
    // The range is inclusive. Deleting 100..199 moves a cue at 250 to 150 and one at 150 to 99,
    // the frame before the gap, or to 0 when the range starts the sound.
    x.s.erase(x.s.begin() + static_cast<long>(s * x.channels), x.s.begin() + static_cast<long>((e + 1) * x.channels));
    for (long long& c : x.cues)
        c = c > e ? c - (e - s + 1) : (c >= s ? (s ? s - 1 : 0) : c);
}
inline void Crop(Sound& x, long long s, long long e) {
    x.s = std::vector<int>(x.s.begin() + static_cast<long>(s * x.channels), x.s.begin() + static_cast<long>((e + 1) * x.channels));
    // Cues outside the kept range are not dropped but pulled to its nearest end.
    for (long long& c : x.cues)
        c = c < s ? 0 : (c > e ? e - s : c - s);
}
// Works like InsertSilence, with the clip behind frame c. The clip must have the sound's channel
// count, depth and interleaving.
inline void PasteInsert(Sound& x, long long c, const std::vector<int>& clip) {
    const long long at = x.Frames() ? c + 1 : 0;
    x.s.insert(x.s.begin() + static_cast<long>(at * x.channels), clip.begin(), clip.end());
    const long long P = static_cast<long long>(clip.size()) / x.channels;
    for (long long& q : x.cues)
        if (q > c)
            q += P;
}
inline void PasteOver(Sound& x, long long c, const std::vector<int>& clip) {
    // Overwriting starts on frame c itself, not behind it, and what would run past the end is cut,
    // so the length and the cues stay.
    const long long n = std::min<long long>(static_cast<long long>(clip.size()) / x.channels, x.Frames() - c);
    for (long long i = 0; i < n * x.channels; ++i)
        x.s[static_cast<size_t>(c * x.channels + i)] = clip[static_cast<size_t>(i)];
}
// The clip is repeated until the range is full, or cut when it is longer: with P = 3 the frames
// take 0, 1, 2, 0, 1 and so on. The clip must hold at least one frame.
inline void PasteReplace(Sound& x, long long s, long long e, const std::vector<int>& clip) {
    const long long P = static_cast<long long>(clip.size()) / x.channels;
    for (long long f = s; f <= e; ++f)
        for (int ch = 0; ch < x.channels; ++ch)
            x.At(f, ch) = clip[static_cast<size_t>(((f - s) % P) * x.channels + ch)];
}
inline void PasteMix(Sound& x, long long c, const std::vector<int>& clip, int d, int k) {
    const long long n = std::min<long long>(static_cast<long long>(clip.size()) / x.channels, x.Frames() - c);
    for (long long i = 0; i < n * x.channels; ++i) {
        int& v = x.s[static_cast<size_t>(c * x.channels + i)];
        const int a = x.bits == 8 ? Wide(v) : v;
        const int b = x.bits == 8 ? Wide(clip[static_cast<size_t>(i)]) : clip[static_cast<size_t>(i)];
        // d and k are percentages for the sound and the clip, divided once after adding. Two
        // samples of 20000 at 100 percent make 40000 and are limited to 32767.
        const int m = Clamp((d * a + k * b) / 100, -32768, 32767);
        v = x.bits == 8 ? Narrow(m) : m;
    }
}

// ---- conversion ------------------------------------------------------------------------------
inline Sound Resample(const Sound& x, int rate) {
    Sound y = x;
    y.rate = rate;
    const long long N = x.Frames();
    const long long M = static_cast<long long>(std::floor(static_cast<long double>(rate) * N / x.rate));
    y.s.assign(static_cast<size_t>(M * x.channels), 0);
    // The ratio is rounded to float before the position is worked out, so positions in a long
    // sound can drift from the exact ones. The test below holds any that reach the end to the last
    // frame.
    const float ratio = static_cast<float>(x.rate) / static_cast<float>(rate);
    for (long long k = 0; k < M; ++k) {
        const long double pos = static_cast<long double>(k) * ratio;
        long long A = static_cast<long long>(pos);
        float f = static_cast<float>(pos - A);
        if (A >= N) {
            A = N - 1;
            f = 0;
        }
        const long long B = A + 1 < N ? A + 1 : A;
        for (int ch = 0; ch < x.channels; ++ch) {
            // 8-bit samples are interpolated around 0, so truncation goes towards silence. Going
            // from 22,050 to 44,100 Hz, output frame 1 lies at 0.5 and is the mean of frames 0 and
            // 1.
            const int off = x.bits == 8 ? 128 : 0;
            const long double v = (1 - static_cast<long double>(f)) * (x.At(A, ch) - off) + static_cast<long double>(f) * (x.At(B, ch) - off);
            y.At(k, ch) = static_cast<int>(v) + off;
        }
    }
    for (long long& c : y.cues) {
        long long q = static_cast<long long>(std::floor(static_cast<long double>(c) * rate / x.rate));
        if (q >= M)
            q = M - 1;
        c = std::max(q, 0LL);
    }
    return y;
}
// Expects a sound of the other depth, as Convert ensures by comparing first.
inline Sound Bits(const Sound& x, int bits) {
    Sound y = x;
    y.bits = bits;
    for (int& v : y.s)
        v = bits == 16 ? Wide(v) : Narrow(v);
    return y;
}
inline Sound Channels(const Sound& x, int channels) {
    Sound y = x;
    y.channels = channels;
    y.s.clear();
    for (long long f = 0; f < x.Frames(); ++f) {
        if (channels == 2) {
            y.s.push_back(x.At(f, 0));
            y.s.push_back(x.At(f, 0));
        } else if (x.bits == 16) {
            // Each half is truncated before adding, so 3 and 5 give 1 + 2 = 3, not 4.
            y.s.push_back(x.At(f, 0) / 2 + x.At(f, 1) / 2);
        } else {
            y.s.push_back(Narrow(Wide(x.At(f, 0)) / 2 + Wide(x.At(f, 1)) / 2));
        }
    }
    return y;
}
// The steps round, so their order counts: the rate is changed at the old depth, and channels are
// joined last.
inline Sound Convert(const Sound& x, int rate, int bits, int channels) {
    Sound y = x;
    if (y.rate != rate)
        y = Resample(y, rate);
    if (y.bits != bits)
        y = Bits(y, bits);
    if (y.channels != channels)
        y = Channels(y, channels);
    return y;
}

// ---- two documents ---------------------------------------------------------------------------
inline Sound MixDocs(const Sound& a, const Sound& p, int la, int lp) {
    // Both sounds must share depth and channel count. Frames beyond the shorter one hold the
    // longer sound at its own level alone.
    Sound y = a;
    const long long m = std::min(a.Frames(), p.Frames()), M = std::max(a.Frames(), p.Frames());
    y.s.assign(static_cast<size_t>(M * a.channels), 0);
    y.cues.clear();
    const Sound& longer = a.Frames() >= p.Frames() ? a : p;
    const int own = a.Frames() >= p.Frames() ? la : lp;
    for (long long f = 0; f < M; ++f)
        for (int ch = 0; ch < a.channels; ++ch) {
            if (f < m) {
                const int x = a.At(f, ch), q = p.At(f, ch);
                // In 8 bits the offset 12800 = 128 * 100 is added before the division, so a small
                // negative sum rounds down: -50 gives 12750 / 100 = 127, not 128.
                y.At(f, ch) = a.bits == 16 ? Clamp((static_cast<long long>(la) * x + static_cast<long long>(lp) * q) / 100, -32768, 32767)
                                           : Clamp(((x - 128) * la + (q - 128) * lp + 12800) / 100, 0, 255);
            } else {
                const int x = longer.At(f, ch);
                y.At(f, ch) = a.bits == 16 ? Clamp(static_cast<long long>(x) * own / 100, -32768, 32767)
                                           : Clamp(((x - 128) * own + 12800) / 100, 0, 255);
            }
        }
    return y;
}
// Only channel 0 of each sound is read. The shorter side is filled up with silence, and the cues
// of a are kept.
inline Sound Merge(const Sound& a, const Sound& p, bool activeLeft) {
    Sound y = a;
    y.channels = 2;
    const long long M = std::max(a.Frames(), p.Frames());
    y.s.assign(static_cast<size_t>(M * 2), a.bits == 8 ? 128 : 0);
    const int ca = activeLeft ? 0 : 1;
    for (long long f = 0; f < M; ++f) {
        if (f < a.Frames())
            y.At(f, ca) = a.At(f, 0);
        if (f < p.Frames())
            y.At(f, 1 - ca) = p.At(f, 0);
    }
    return y;
}
inline Sound CrossFade(const Sound& a, const Sound& p, long long length, int curve) {
    const long long N1 = a.Frames(), N2 = p.Frames();
    // The overlap cannot exceed either sound. With 1000 and 600 frames and a length of 200, the
    // result has 1400 frames and the blend covers 800..999.
    const long long X = std::min({length, N1, N2});
    Sound y = a;
    y.cues.clear();
    y.s.assign(static_cast<size_t>((N1 + N2 - X) * a.channels), 0);
    for (long long f = 0; f < N1 - X; ++f)
        for (int ch = 0; ch < a.channels; ++ch)
            y.At(f, ch) = a.At(f, ch);
    for (long long f = X; f < N2; ++f)
        for (int ch = 0; ch < a.channels; ++ch)
            y.At(N1 + f - X, ch) = p.At(f, ch);
    const std::vector<float> E = ExpTable();
    std::vector<float> W(256);
    // Both tables fall from 1 to 0. The ending sound reads W forwards and the starting one
    // backwards. Halfway, curve 108 gives each a gain of about 0.08, the other about 0.92.
    for (int k = 0; k <= 250; ++k)
        W[k] = curve == 108 ? E[k] : 1.0f - E[250 - k];
    const float step = X > 0 ? 250.0f / static_cast<float>(X) : 0;
    const bool wide = a.bits == 16;
    for (long long n = 0; n < X; ++n)
        for (int ch = 0; ch < a.channels; ++ch) {
            const long double va = a.At(N1 - X + n, ch), vp = p.At(n, ch);
            const long double nn = static_cast<long double>(n);
            long long out;
            if (curve == 107) {
                out = wide ? static_cast<long long>(nn * vp / X + (X - nn) * va / X)
                           : static_cast<long long>(nn * (vp - 128) / X + (va - 128) * (X - nn) / X + 128);
            } else {
                const int i = static_cast<int>(nn * step);
                const long double ga = W[i], gp = W[250 - i];
                if (wide) {
                    const long double sa = va * ga, sp = vp * gp;
                    // With curve 109 the two gains can add up to about 1.84, so two samples of the
                    // same sign may pass the limit and are held there. Samples of opposite sign
                    // cannot, and for curve 108 the gains add up to no more than 1.
                    if (curve == 109 && va >= 1 && vp >= 1 && sa > 32767 - sp)
                        out = 32767;
                    else if (curve == 109 && va < 0 && vp < 0 && -32768 - sp > sa)
                        out = -32768;
                    else
                        out = static_cast<long long>(sa + sp);
                } else {
                    const long double sa = (va - 128) * ga, sp = (vp - 128) * gp;
                    if (curve == 109 && va >= 129 && vp >= 129 && sa > 127 - sp)
                        out = 255;
                    else if (curve == 109 && va < 128 && vp < 128 && -128 - sp > sa)
                        out = 0;
                    else
                        out = static_cast<long long>(sa + sp + 128);
                }
            }
            y.At(N1 - X + n, ch) = static_cast<int>(out);
        }
    return y;
}

} // namespace aeref
