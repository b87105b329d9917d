// Pitch and speed: frames dropped or repeated singly (pitch and length
// change together) and grains of about 8 ms dropped or repeated (the
// length changes alone), with a short linear cross-fade at every junction
// where a grain was dropped or repeated.

#include "audioeditor/core/AEEditKit.h"
#include "platform/user/User.h"

using aekit::Get16;
using aekit::Narrow;
using aekit::Put16;
using aekit::Widen;

namespace {

// A sample rate below this has no grain (R / 120 is 0).
constexpr DWORD kLowestRate = 120;

// At 44,100 frames a second a grain is 367 frames.
DWORD GrainOf(DWORD rate) {
    return rate / 120;
}
// 40 frames at 44,100, 10 at 11,025. This stays below the grain length, and at very low rates it
// is 0, which turns the fades into no-ops.
DWORD CrossFadeOf(DWORD rate) {
    return rate * 10 / 11025;
}

// True means the caller must stop, and the user has then been told. Letting such a rate through
// would make the grain 0 and CycleChunk divide by it.
bool RateRefused(const PCMWAVEFORMAT& f) {
    if (f.wf.nSamplesPerSec >= kLowestRate)
        return false;
    AEMsg(2140, MB_ICONEXCLAMATION, 6015, 1, 1);
    return true;
}

// index counts single channel samples, not frames, hence the doubling for 16 bits.
int Sample(const BYTE* frame, DWORD index, bool wide) {
    return wide ? Get16(frame + 2 * index) : Widen(frame[index]);
}
void SetSample(BYTE* frame, DWORD index, bool wide, int v) {
    if (wide)
        Put16(frame + 2 * index, v);
    else
        frame[index] = Narrow(v);
}

// Junction frame i (1 to X) becomes (i B + (X - i) A) / X: B the frames in
// place (changed), A those that would have continued the sound.
void CrossFade(BYTE* b, const BYTE* a, DWORD x, const PCMWAVEFORMAT& f) {
    const bool wide = f.wBitsPerSample == 16;
    const DWORD channels = f.wf.nChannels;
    for (DWORD j = 0; j < x; ++j) {
        // Starting at 1 makes the last faded frame equal B exactly, so there is no step into the
        // frames behind the fade. With X 40, i 10, B 800 and A 400 the result is 500.
        const int i = static_cast<int>(j + 1);
        for (DWORD ch = 0; ch < channels; ++ch) {
            const DWORD at = j * channels + ch;
            const int vb = Sample(b, at, wide);
            const int va = Sample(a, at, wide);
            SetSample(b, at, wide, (i * vb + (static_cast<int>(x) - i) * va) / static_cast<int>(x));
        }
    }
}

// Reads a range of a locked buffer sequentially in chunks of whole units
// (cycles of grains, or blocks of frames), so that no unit straddles two.
class Reader {
public:
    // data_ is sized from chunk_, which works because chunk_ is declared before it. The caller
    // passes a chunk that is a multiple of the unit it will Take, and keeps the buffer locked
    // meanwhile.
    Reader(int buffer, DWORD first, DWORD count, DWORD chunk, WORD align)
        : buffer_(buffer), next_(first), left_(count), chunk_(std::max<DWORD>(chunk, 1)), align_(align),
          data_(static_cast<size_t>(chunk_) * align) {}
    // The next `frames` frames (fewer at the end); null on a read failure.
    const BYTE* Take(DWORD frames, DWORD* got) {
        // A refill happens only when the chunk is used up, and it overwrites the area, so a
        // pointer from Take is good only until the next call.
        if (used_ == have_) {
            const DWORD t = std::min(chunk_, left_);
            if (t && !AEReadAt(buffer_, next_, t, data_.data())) {
                failed_ = true;
                return nullptr;
            }
            next_ += t;
            left_ -= t;
            have_ = t;
            used_ = 0;
        }
        *got = std::min(frames, have_ - used_);
        const BYTE* at = data_.data() + static_cast<size_t>(used_) * align_;
        used_ += *got;
        return at;
    }
    bool Failed() const { return failed_; }

private:
    int buffer_;
    DWORD next_, left_, chunk_;
    WORD align_;
    std::vector<BYTE> data_;
    DWORD have_ = 0, used_ = 0;
    bool failed_ = false;
};

// Writes frames to a locked buffer from a frame on, at most `limit` frames.
class Writer {
public:
    Writer(int buffer, DWORD first, DWORD limit, WORD align)
        : buffer_(buffer), at_(first), limit_(limit), align_(align) {
        area_.reserve(AE_TRANSFER_BYTES);
    }
    // Whatever is still gathered is written even when a walk was cancelled or failed. The Writer
    // must therefore be destroyed before the buffer is unlocked, and a damaged range restored only
    // after that.
    ~Writer() { Flush(); }
    void Put(const BYTE* frames, DWORD count) {
        // Frames past the limit are dropped without an error: at a limit of 1,000 with 900 taken,
        // a grain of 367 adds 100. written_ counts accepted frames, flushed or not, so the
        // subtraction cannot wrap.
        count = std::min(count, limit_ - written_);
        area_.insert(area_.end(), frames, frames + static_cast<size_t>(count) * align_);
        written_ += count;
        if (area_.size() + align_ > AE_TRANSFER_BYTES)
            Flush();
    }
    bool Flush() {
        const DWORD frames = static_cast<DWORD>(area_.size() / align_);
        // After one failure nothing more is written, but the area is still emptied, and every
        // later Flush reports the failure too.
        if (frames && !failed_) {
            if (!AEWriteAt(buffer_, at_, frames, area_.data()))
                failed_ = true;
            at_ += frames;
        }
        area_.clear();
        return !failed_;
    }
    DWORD Written() const { return written_; }
    bool Failed() const { return failed_; }

private:
    int buffer_;
    DWORD at_, limit_;
    WORD align_;
    std::vector<BYTE> area_;
    DWORD written_ = 0;
    bool failed_ = false;
};

// The chunk of a grain walk: whole cycles of C grains of G frames.
DWORD CycleChunk(const PCMWAVEFORMAT& f, DWORD g, DWORD c) {
    // With G 367 and C 4 the chunk is a multiple of 1,468 frames. At least one cycle is taken even
    // if it is larger than the transfer size, since the Reader allocates its own area.
    const DWORD cycles = AE_TRANSFER_BYTES / f.wf.nBlockAlign / g / c;
    return c * std::max<DWORD>(cycles, 1) * g;
}

// The speed-up walk: the last grain of every cycle of C is dropped and the
// grain behind it cross-faded with the dropped one's start. The frames
// dropped; -1 on failure or cancel.
long long ShrinkWalk(int source, DWORD first, DWORD n, const PCMWAVEFORMAT& f, DWORD c, Writer& out,
                     aekit::Progress* progress) {
    const DWORD g = GrainOf(f.wf.nSamplesPerSec);
    const DWORD x = CrossFadeOf(f.wf.nSamplesPerSec);
    const WORD align = f.wf.nBlockAlign;
    Reader in(source, first, n, CycleChunk(f, g, c), align);
    std::vector<BYTE> a(static_cast<size_t>(x) * align);
    std::vector<BYTE> grain(static_cast<size_t>(g) * align);
    long long removed = 0;
    DWORD j = 0;
    bool firstGrain = true;
    // With C 3, grains 0 1 2 3 4 5 come out as 0 1 3 4, and the start of 3 is faded from the start
    // of 2. The Reader hands out n frames in all, so done reaches n exactly.
    for (DWORD done = 0; done < n;) {
        DWORD len = 0;
        const BYTE* data = in.Take(g, &len);
        if (!data)
            return -1;
        if (j == c - 1) {
            // An incomplete grain at the end counts as well, so removed is what the input has and
            // the output lacks, as long as the Writer's limit is not reached.
            removed += len;
            // Only the sound's last grain can be shorter than the fade, and no junction follows
            // it, so a stale a is not used.
            if (len >= x)
                std::memcpy(a.data(), data, a.size());
        } else {
            std::memcpy(grain.data(), data, static_cast<size_t>(len) * align);
            // Position 0 follows a dropped grain except at the very first one, where a is still
            // empty. A final grain no longer than X stays unfaded, as the fade would run past its
            // end.
            if (j == 0 && len > x && !firstGrain)
                CrossFade(grain.data(), a.data(), x, f);
            out.Put(grain.data(), len);
        }
        firstGrain = false;
        j = (j + 1) % c;
        done += len;
        if (out.Failed())
            return -1;
        if (progress && progress->Step(done))
            return -1;
    }
    return out.Flush() ? removed : -1;
}

// The slow-down walk: the last grain of every cycle of C is written twice
// when it is whole, and the repeat is cross-faded into the grain behind
// it. The last grain written is held back until the next one is known, so
// every junction gets its fade wherever the output is written out.
bool StretchWalk(int source, DWORD first, DWORD n, const PCMWAVEFORMAT& f, DWORD c, Writer& out,
                 aekit::Progress* progress) {
    const DWORD g = GrainOf(f.wf.nSamplesPerSec);
    const DWORD x = CrossFadeOf(f.wf.nSamplesPerSec);
    const WORD align = f.wf.nBlockAlign;
    Reader in(source, first, n, CycleChunk(f, g, c), align);
    std::vector<BYTE> pending(static_cast<size_t>(g) * align);
    DWORD pendingLen = 0;
    bool havePending = false;
    DWORD j = 0;
    // Writes the grain held back and holds the new one. At a junction the held grain is the
    // repeat: its first X frames start as the grain behind it, which is how the sound would have
    // gone on after the first copy, and turn into the repeat.
    auto append = [&](const BYTE* data, DWORD len, bool junction) {
        if (havePending) {
            if (junction)
                CrossFade(pending.data(), data, x, f);
            out.Put(pending.data(), pendingLen);
        }
        std::memcpy(pending.data(), data, static_cast<size_t>(len) * align);
        pendingLen = len;
        havePending = true;
    };
    std::vector<BYTE> grain(static_cast<size_t>(g) * align);
    for (DWORD done = 0; done < n;) {
        DWORD len = 0;
        const BYTE* data = in.Take(g, &len);
        if (!data)
            return false;
        std::memcpy(grain.data(), data, static_cast<size_t>(len) * align);
        append(grain.data(), len, j == 0 && len > x && havePending);
        // An incomplete grain is not repeated, so the walk adds exactly G frames for every whole
        // cycle; AESlowDown sizes its buffer by the same count. With C 3, grains 0 to 5 come out
        // as 0 1 2 2 3 4 5 5.
        if (j == c - 1 && len == g)
            append(grain.data(), len, false);
        j = (j + 1) % c;
        done += len;
        if (out.Failed())
            return false;
        if (progress && progress->Step(done))
            return false;
    }
    // The last grain has nothing behind it to wait for and goes out without a fade.
    if (havePending)
        out.Put(pending.data(), pendingLen);
    return out.Flush();
}

// The stretch an effect works on: n frames from s on, out of N in the buffer. Without a selection
// it is the whole sound.
struct Range {
    int slot = 0;
    int buffer = 0;
    PCMWAVEFORMAT format{};
    bool selection = false;
    DWORD s = 0, n = 0, N = 0;
};

bool ActiveRange(Range& r) {
    r.slot = AECurDoc;
    AEDocSlot* d = AEDoc(r.slot);
    if (!d || !AEBuffer(d->buffer))
        return false;
    r.buffer = d->buffer;
    r.format = aekit::Format(d->buffer);
    r.N = aekit::Frames(d->buffer);
    r.selection = d->selStart >= 0;
    // The selection's ends can come in either order and both belong to it, hence the + 1 in the
    // count.
    const int lo = std::min(d->selStart, d->selEnd);
    const int hi = std::max(d->selStart, d->selEnd);
    r.s = r.selection ? static_cast<DWORD>(lo) : 0;
    r.n = r.selection ? static_cast<DWORD>(hi - lo + 1) : r.N;
    return true;
}

// Pitch passes 1: single frames dropped (the last of every block of d) or
// repeated (the last of every block of f once more).
bool DropFrames(int source, DWORD first, DWORD n, DWORD d, int target, const PCMWAVEFORMAT& fmt,
                aekit::Progress& progress, bool* cancelled) {
    const WORD align = fmt.wf.nBlockAlign;
    Reader in(source, first, n, d * std::max<DWORD>(AE_TRANSFER_BYTES / align / d, 1), align);
    // No real limit is needed here: T was allocated for exactly the frames this pass writes.
    Writer out(target, 0, 0xFFFFFFFFu, align);
    for (DWORD done = 0; done < n;) {
        DWORD len = 0;
        const BYTE* data = in.Take(d, &len);
        if (!data)
            return false;
        // An incomplete last block keeps all its frames, so n - n / d come out: 1,000 frames with
        // d 3 give 667, the size PitchChange gave T.
        out.Put(data, len == d ? d - 1 : len);
        done += len;
        if (out.Failed())
            return false;
        if (progress.Step(done)) {
            *cancelled = true;
            return false;
        }
    }
    return out.Flush();
}

bool RepeatFrames(int source, DWORD first, DWORD n, DWORD f, DWORD a, int target, const PCMWAVEFORMAT& fmt,
                  aekit::Progress& progress, bool* cancelled) {
    const WORD align = fmt.wf.nBlockAlign;
    // The chunk is a multiple of f, so a block is short only at the end of the range.
    Reader in(source, first, n, (a + 2) * std::max<DWORD>(AE_TRANSFER_BYTES / align / (a + 2) / f, 1) * f, align);
    Writer out(target, 0, 0xFFFFFFFFu, align);
    for (DWORD done = 0; done < n;) {
        DWORD len = 0;
        const BYTE* data = in.Take(f, &len);
        if (!data)
            return false;
        out.Put(data, len);
        // data still points into the Reader's chunk because no Take came between. Only whole
        // blocks repeat their last frame, which makes n + n / f frames.
        if (len == f)
            out.Put(data + static_cast<size_t>(f - 1) * align, 1);
        done += len;
        if (out.Failed())
            return false;
        if (progress.Step(done)) {
            *cancelled = true;
            return false;
        }
    }
    return out.Flush();
}

// Both pitch changes: pass 1 into T, pass 2 from T into the destination.
int PitchChange(int a, bool up) {
    AESetUndo(0);
    Range r;
    if (!ActiveRange(r) || RateRefused(r.format) || r.n == 0)
        return 0;
    // The two passes undo each other's length: dropping one frame in a + 2 leaves a + 1 parts, and
    // stretching every a + 1 grains to a + 2 restores them. Going down, one frame in a + 1 is
    // repeated and one grain in a + 2 dropped.
    const DWORD blockLen = up ? a + 2 : a + 1;
    const DWORD tFrames = up ? r.n - r.n / blockLen : r.n + r.n / blockLen;
    const int t = AEAllocBuffer(&r.format, tFrames, 0);
    if (!t)
        return 0;
    int source = r.buffer;
    int destination = 0;
    int kept = 0; // what the undo record keeps
    // A selection is copied out, read from the copy and overwritten in place, and the copy serves
    // undo. A whole sound is read from its own buffer and written to a new one, which replaces it
    // at the end.
    if (r.selection) {
        kept = aekit::CopyOut(r.buffer, r.s, r.n, 0);
        source = kept;
        destination = r.buffer;
    } else {
        kept = AEAllocBuffer(&r.format, r.n, 0);
        destination = kept;
    }
    if (!kept) {
        AEFreeBuffer(t);
        return 0;
    }
    const DWORD sourceFirst = r.selection ? 0 : r.s;
    const DWORD destFirst = r.selection ? r.s : 0;
    bool cancelled = false;
    bool ok;
    {
        // The locks and the progress display end with this block, before the second pass locks T
        // again.
        aekit::Locked ls(source), lt(t);
        aekit::Progress progress(4015, r.n);
        ok = ls && lt &&
             (up ? DropFrames(source, sourceFirst, r.n, blockLen, t, r.format, progress, &cancelled)
                 : RepeatFrames(source, sourceFirst, r.n, blockLen, a, t, r.format, progress, &cancelled));
    }
    if (ok) {
        aekit::Locked lt(t), ld(destination);
        ok = lt && ld;
        if (ok) {
            // Whole cycles rarely match the range exactly. 44,100 frames lowered with a 8 make a T
            // of 49,000, which shrinks to 44,229; the limit cuts the surplus of 129, so nothing
            // behind a selection is touched.
            Writer out(destination, destFirst, r.n, r.format.wf.nBlockAlign);
            ok = up ? StretchWalk(t, 0, tFrames, r.format, a + 1, out, nullptr)
                    : ShrinkWalk(t, 0, tFrames, r.format, a + 2, out, nullptr) >= 0;
            const DWORD written = out.Written();
            // Fewer frames than the range: a selection keeps its last
            // samples, a whole file takes them from T's end.
            if (ok && written < r.n && !r.selection) {
                // Raised with a 8, 44,100 frames make a T of 39,690, which stretches to 44,094 and
                // leaves w at 6.
                const DWORD w = r.n - written;
                const DWORD from = tFrames > w ? tFrames - w - 1 : 0;
                std::vector<BYTE> tail(static_cast<size_t>(w) * r.format.wf.nBlockAlign);
                const DWORD avail = std::min(w, tFrames - from);
                ok = AEReadAt(t, from, avail, tail.data()) && AEWriteAt(destination, written, avail, tail.data());
                // Should T hold fewer frames than are missing, silence fills the rest.
                if (ok && avail < w) {
                    std::memset(tail.data(), aekit::SilenceByte(r.format), tail.size());
                    ok = AEWriteAt(destination, written + avail, w - avail, tail.data()) != 0;
                }
            }
        }
    }
    AEFreeBuffer(t);
    // The second pass may have overwritten part of the selection, so it is put back from the copy
    // before the copy is freed.
    if (!ok) {
        if (r.selection)
            AECopyFrames(r.buffer, r.s, kept, 0, r.n);
        AEFreeBuffer(kept);
        return 0;
    }
    if (r.selection) {
        aekit::KeepCopy(r.slot, kept, 3008);
        // The length did not change, so only the selection's own frames are marked.
        AEMarkChanged(r.slot, static_cast<int>(r.s), static_cast<int>(r.s + r.n - 1));
    } else {
        aekit::SwapIn(r.slot, kept, 3008);
        AEMarkChanged(r.slot, -1, 0);
    }
    return 1;
}

} // namespace

// Foretells the length from whole cycles alone. v + 11 and 10 - v are the cycle lengths and must
// stay positive, or the division fails. 44,100 frames at that rate become 39,696 for v -1 and
// 48,871 for v 1.
DWORD AESpeedLength(DWORD n, DWORD rate, int v) {
    const long long g = GrainOf(rate);
    if (g == 0 || v == 0)
        return n;
    if (v < 0)
        return static_cast<DWORD>(n - g * (n / (g * (v + 11))));
    return static_cast<DWORD>(n + g * (n / (g * (10 - v))));
}

int AESpeedUp(int a) {
    AESetUndo(0);
    Range r;
    if (!ActiveRange(r) || RateRefused(r.format))
        return 0;
    AEDocSlot* d = AEDoc(r.slot);
    // Kept for the undo record, because the caret may be reset below.
    const int caretBefore = d->caret;
    // The cues have to be saved before MoveCues shifts them; if that fails, the sound is still
    // untouched.
    if (!AESaveUndoCues(r.slot, 0))
        return 0;
    const DWORD c = static_cast<DWORD>(a) + 2;
    int fresh = 0;
    int source = r.buffer;
    int destination = 0;
    if (r.selection) {
        fresh = aekit::CopyOut(r.buffer, r.s, r.n, 0);
        source = fresh;
        destination = r.buffer;
    } else {
        fresh = AEAllocBuffer(&r.format, r.n, 0);
        destination = fresh;
    }
    if (!fresh) {
        AESetUndo(0);
        return 0;
    }
    const DWORD e = r.s + r.n - 1;
    long long removed = -1;
    bool ok = false;
    {
        aekit::Locked ls(source), ld(destination);
        if (ls && ld) {
            aekit::Progress progress(4014, r.n);
            Writer out(destination, r.selection ? r.s : 0, r.n, r.format.wf.nBlockAlign);
            // Reading starts at 0 in both cases, since a selection's copy begins with its first
            // frame.
            removed = ShrinkWalk(source, 0, r.n, r.format, c, out, &progress);
            ok = removed >= 0;
        }
        // The frames behind the selection move back by what was removed.
        if (ok && r.selection && removed > 0 && e + 1 < r.N) {
            const DWORD chunk = CycleChunk(r.format, GrainOf(r.format.wf.nSamplesPerSec), c);
            std::vector<BYTE> area(static_cast<size_t>(chunk) * r.format.wf.nBlockAlign);
            // The walk must run from front to back: each chunk lands on lower frames, which have
            // already been read, so nothing is overwritten before it has moved.
            for (DWORD from = e + 1; ok && from < r.N;) {
                const DWORD t = std::min(chunk, r.N - from);
                ok = AEReadAt(destination, from, t, area.data()) &&
                     AEWriteAt(destination, static_cast<DWORD>(from - removed), t, area.data());
                from += t;
            }
        }
    }
    if (!ok) {
        if (r.selection)
            AECopyFrames(r.buffer, r.s, fresh, 0, r.n);
        AEFreeBuffer(fresh);
        AESetUndo(0);
        return 0;
    }
    const DWORD newCount = aekit::Frames(destination) - static_cast<DWORD>(removed);
    AESetFrames(destination, newCount);
    AEEffects.speedRemoved = static_cast<DWORD>(removed);
    AEEffects.speedA = a;
    const int oldSelStart = d->selStart;
    const int oldSelEnd = d->selEnd;
    if (r.selection) {
        d->selStart = static_cast<int>(r.s);
        d->selEnd = static_cast<int>(e - removed);
    }
    // A caret that now lies behind the end goes to the start, not to the last frame.
    if (d->caret >= static_cast<long long>(newCount))
        d->caret = 0;
    // Cues behind the range move back by the frames removed; those inside are scaled by (C - 1) /
    // C. With C 4 and a range from 1,000, a cue at 1,400 goes to 1,300. The product is formed in
    // 64 bits, and results stay within the sound.
    aekit::MoveCues(r.slot, [&](long long p) {
        long long q = p;
        if (p > e)
            q = p - removed;
        else if (p >= r.s)
            q = r.s + static_cast<long long>(static_cast<unsigned long long>(p - r.s) * (c - 1) / c);
        if (q >= static_cast<long long>(newCount))
            q = static_cast<long long>(newCount) - 1;
        return std::max<long long>(q, 0);
    });
    // For a selection this is the copy of the old frames, for a whole sound the document's former
    // buffer, which the new one replaces next.
    AEUndo.buffer = source;
    if (!r.selection)
        d->buffer = destination;
    AEUndo.doc = r.slot;
    AEUndo.direction = 1;
    AEUndo.selStart = oldSelStart >= 0 ? static_cast<int>(r.s) : -1;
    AEUndo.selEnd = oldSelStart >= 0 ? static_cast<int>(e) : oldSelEnd;
    AEUndo.caret = caretBefore;
    d->modified = 1;
    AESetUndo(3009);
    AEMarkChanged(r.slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

int AESlowDown(int a) {
    AESetUndo(0);
    Range r;
    if (!ActiveRange(r) || RateRefused(r.format))
        return 0;
    AEDocSlot* d = AEDoc(r.slot);
    if (!AESaveUndoCues(r.slot, 0))
        return 0;
    const DWORD g = GrainOf(r.format.wf.nSamplesPerSec);
    const DWORD c = static_cast<DWORD>(a) + 1;
    // Must equal what StretchWalk adds, G for each whole cycle: 44,100 frames at that rate with a
    // 8 give 13 cycles and 4,771 frames.
    const long long D = static_cast<long long>(g) * (r.n / (c * g));
    // Frame counts are 32-bit, so a longer result is refused before anything is allocated.
    if (r.N + D > 0xFFFFFFFFll) {
        AEMsg(2004, MB_ICONEXCLAMATION, 6015, 2, 1);
        AESetUndo(0);
        return 0;
    }
    // The result does not fit in place, so it is built in a new buffer. The document's own is only
    // read, and a failure needs nothing but freeing the new one.
    const int fresh = AEAllocBuffer(&r.format, static_cast<DWORD>(r.N + D), 0);
    if (!fresh) {
        AESetUndo(0);
        return 0;
    }
    // Copies the frames in front of the selection; the walk then writes from r.s on.
    bool ok = !r.selection || r.s == 0 || AECopyFrames(fresh, 0, r.buffer, 0, r.s);
    DWORD written = 0;
    if (ok) {
        aekit::Locked ls(r.buffer), ld(fresh);
        ok = ls && ld;
        if (ok) {
            aekit::Progress progress(4014, r.n);
            Writer out(fresh, r.s, static_cast<DWORD>(r.n + D), r.format.wf.nBlockAlign);
            ok = StretchWalk(r.buffer, r.s, r.n, r.format, c, out, &progress);
            written = out.Written();
        }
    }
    const DWORD e = r.s + r.n - 1;
    // The frames behind the selection follow directly after the last one the walk wrote.
    if (ok && r.selection && e + 1 < r.N)
        ok = AECopyFrames(fresh, r.s + written, r.buffer, e + 1, r.N - e - 1) != 0;
    if (!ok) {
        AEFreeBuffer(fresh);
        AESetUndo(0);
        return 0;
    }
    AEEffects.speedA = a;
    const DWORD total = static_cast<DWORD>(r.N + D);
    // Inside the range positions grow by (C + 1) / C: with C 9 a cue 900 frames in ends up 1,000
    // frames in. Cues behind it move by the whole D.
    aekit::MoveCues(r.slot, [&](long long p) {
        long long q = p;
        if (p > e)
            q = p + D;
        else if (p >= r.s)
            q = r.s + static_cast<long long>(static_cast<unsigned long long>(p - r.s) * (c + 1) / c);
        if (q >= static_cast<long long>(total))
            q = static_cast<long long>(total) - 1;
        return std::max<long long>(q, 0);
    });
    AEUndo.caret = d->caret;
    AEUndo.selStart = d->selStart;
    AEUndo.selEnd = d->selEnd;
    aekit::SwapIn(r.slot, fresh, 3009);
    AEMarkChanged(r.slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

// A smaller a changes more: 0 drops every second frame and doubles the pitch, 8 raises it by 10 to
// 9.
int AEPitchUp(int a) {
    return PitchChange(a, true);
}

// With a 0 every frame is doubled and the pitch halves; with 8 it falls to nine tenths.
int AEPitchDown(int a) {
    return PitchChange(a, false);
}
