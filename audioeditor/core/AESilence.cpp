// Silence: the scan for silent stretches (frames exactly at the silence
// value, longer than a hundredth of a second), find, trim, insert and
// silence the selection.

#include <cstdint>

#include "audioeditor/core/AEEditKit.h"
#include "platform/user/User.h"

AESilenceSettings AESilence = {100, 300, 0, 0};
// Pairs of frame positions filled by AEFindSilenceList: the first silent frame, then the frame
// where sound returns or the end of the range.
DWORD AESilenceList[2 * AE_MAX_SEGMENTS] = {};
int AESilenceCount = 0;

namespace {

int LayoutCode(const PCMWAVEFORMAT& f) {
    return (f.wBitsPerSample == 16 ? 2 : 0) + f.wf.nChannels; // 1 to 4
}

// A frame is silent when every byte of it is the silence value (128 for
// 8-bit samples, 0 for both bytes of a 16-bit one).
bool SilentFrame(const BYTE* frame, WORD align, uint32_t silence) {
    // A frame may have at most four bytes, which is 16-bit stereo. Shorter frames leave the
    // remaining bytes zero here and in the caller's silence value alike, so the whole words can be
    // compared.
    uint32_t v = 0;
    std::memcpy(&v, frame, align);
    return v == silence;
}

struct Selection {
    int slot = 0;
    int buffer = 0;
    bool selection = false;
    DWORD s = 0, e = 0, N = 0;
};

// Works on AECurDoc, so a caller with another slot has to switch that first. Both ends are
// inclusive and put in order; without a selection they span the whole buffer. An empty buffer
// gives s and e 0 as well, so N must be checked before the range is used.
bool ActiveSelection(Selection& r) {
    r.slot = AECurDoc;
    const AEDocSlot* d = AEDoc(r.slot);
    if (!d || !AEBuffer(d->buffer))
        return false;
    r.buffer = d->buffer;
    r.N = aekit::Frames(d->buffer);
    r.selection = d->selStart >= 0;
    if (r.selection) {
        r.s = static_cast<DWORD>(std::min(d->selStart, d->selEnd));
        r.e = static_cast<DWORD>(std::max(d->selStart, d->selEnd));
    } else {
        r.s = 0;
        r.e = r.N ? r.N - 1 : 0;
    }
    return true;
}

} // namespace

// Stores the sounding stretches, not the silent ones, as pairs of first and last frame, and
// returns their number or -1 on failure. The caller needs last >= first and room for 2 *
// AE_MAX_SEGMENTS values. At 8000 frames per second a run must exceed 80 frames to count. Sound at
// 0 to 999, silence at 1000 to 1199 and sound at 1200 to 1999 give (0, 1000) and (1200, 1999): a
// stretch closed by silence includes the first silent frame.
int AEScanSegments(int buffer, DWORD first, DWORD last, DWORD* segments, int module, int progressText) {
    const PCMWAVEFORMAT f = aekit::Format(buffer);
    const DWORD count = last - first + 1;
    const DWORD t = f.wf.nSamplesPerSec / 100;
    const DWORD chunk = aekit::Chunk(32760, f);
    const WORD align = f.wf.nBlockAlign;
    std::vector<BYTE> area(static_cast<size_t>(chunk) * align);
    aekit::Locked lock(buffer);
    if (!lock)
        return -1;
    aekit::Progress progress(progressText, count);
    uint32_t silence = 0;
    std::memset(&silence, aekit::SilenceByte(f), align);
    int stored = 0;
    bool full = false;
    auto store = [&](DWORD m, DWORD r) {
        // The list counts as full only when one more stretch arrives, so exactly AE_MAX_SEGMENTS
        // stretches still succeed.
        if (stored >= AE_MAX_SEGMENTS) {
            full = true;
            return;
        }
        segments[2 * stored] = m;
        segments[2 * stored + 1] = r;
        ++stored;
    };
    // m is the start of the open stretch, or -1 before any sound; r is the first frame of the
    // current silent run and n its length. All three live outside the chunk loop, so a run across
    // a chunk border is measured whole.
    long long m = -1;
    DWORD r = 0;
    DWORD n = 0;
    for (DWORD done = 0; done < count && !full;) {
        const DWORD piece = std::min(chunk, count - done);
        if (!AEReadAt(buffer, first + done, piece, area.data()))
            return -1;
        for (DWORD i = 0; i < piece && !full; ++i) {
            const DWORD frame = first + done + i;
            if (SilentFrame(area.data() + static_cast<size_t>(i) * align, align, silence)) {
                if (n == 0)
                    r = frame;
                ++n;
            } else {
                // Sound after a long run closes the open stretch and starts a new one. After a
                // short run the stretch simply goes on; if it is the first sound, the stretch
                // starts at first and takes the short silence in.
                if (n > t) {
                    if (m != -1)
                        store(static_cast<DWORD>(m), r);
                    m = frame;
                } else if (m == -1) {
                    m = first;
                }
                n = 0;
            }
        }
        done += piece;
        if (progress.Step(done))
            return -1;
    }
    if (!full) {
        // The range ended without a sounding frame to close the last stretch. A range that is
        // silent throughout and long enough stores nothing and gives 0.
        if (n > t) {
            if (m != -1)
                store(static_cast<DWORD>(m), r);
        } else {
            store(m == -1 ? first : static_cast<DWORD>(m), last);
        }
    }
    if (full) {
        progress.End();
        AEMsg(2032, MB_ICONEXCLAMATION, module, 4, LayoutCode(f), nullptr);
        return -1;
    }
    return stored;
}

int AEFindSilenceList(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !AEBuffer(d->buffer) || !aekit::Frames(d->buffer))
        return -1;
    const int lo = d->selStart >= 0 ? std::min(d->selStart, d->selEnd) : 0;
    const int hi = d->selStart >= 0 ? std::max(d->selStart, d->selEnd) : static_cast<int>(aekit::Frames(d->buffer)) - 1;
    static DWORD segments[2 * AE_MAX_SEGMENTS + 2];
    const int k = AEScanSegments(d->buffer, static_cast<DWORD>(lo), static_cast<DWORD>(hi), segments, 6008, 4031);
    if (k < 0)
        return -1;
    // The silences are the gaps between the stretches. Putting lo in front and hi behind shifts
    // the pairing: lo, 0, 1000, 1200, 1999, hi is read as (lo, 0), (1000, 1200), (1999, hi).
    std::vector<DWORD> sequence{static_cast<DWORD>(lo)};
    for (int i = 0; i < 2 * k; ++i)
        sequence.push_back(segments[i]);
    sequence.push_back(static_cast<DWORD>(hi));
    size_t from = 0, to = sequence.size();
    // A stretch that touches an end of the range has no silence there, so that pair is dropped.
    // With lo 0 and hi 1999 the example keeps only (1000, 1200). With no stretch at all the single
    // pair (lo, hi) remains.
    if (k > 0 && segments[0] == static_cast<DWORD>(lo))
        from += 2;
    if (k > 0 && segments[2 * k - 1] == static_cast<DWORD>(hi))
        to -= 2;
    AESilenceCount = 0;
    for (size_t i = from; i + 1 < to && AESilenceCount < AE_MAX_SEGMENTS; i += 2) {
        AESilenceList[2 * AESilenceCount] = sequence[i];
        AESilenceList[2 * AESilenceCount + 1] = sequence[i + 1];
        ++AESilenceCount;
    }
    return AESilenceCount;
}

// Writes one prepared block of silence over and over. A failure or cancel leaves the part already
// written, so the caller has to restore or discard the buffer.
int AEWriteSilence(int buffer, DWORD first, DWORD count) {
    const PCMWAVEFORMAT f = aekit::Format(buffer);
    if (!AEBuffer(buffer))
        return 0;
    const DWORD chunk = aekit::Chunk(16380, f);
    std::vector<BYTE> area(static_cast<size_t>(chunk) * f.wf.nBlockAlign, aekit::SilenceByte(f));
    aekit::Locked lock(buffer);
    if (!lock)
        return 0;
    aekit::Progress progress(4018, count);
    for (DWORD done = 0; done < count;) {
        const DWORD t = std::min(chunk, count - done);
        if (!AEWriteAt(buffer, first + done, t, area.data()))
            return 0;
        done += t;
        if (progress.Step(done))
            return 0;
    }
    return 1;
}

int AETrimSilenceRun(int slot) {
    const int keepSlot = AECurDoc;
    // ActiveSelection reads AECurDoc, so the slot is made current just for that call.
    AECurDoc = slot;
    Selection r;
    const bool have = ActiveSelection(r);
    AECurDoc = keepSlot;
    if (!have || r.N == 0)
        return 0;
    AESetUndo(0);
    if (!AESaveUndoCues(slot, 0))
        return 0;
    aekit::WaitCursor wait;
    // The copy serves three ends: the source of the in-place rewrite, the way back on failure and,
    // after success, the undo buffer.
    const int copy = AEDuplicateBuffer(r.buffer);
    if (!copy) {
        AESetUndo(0);
        return 0;
    }
    static DWORD segments[2 * AE_MAX_SEGMENTS + 2];
    const int k = AEScanSegments(copy, r.s, r.e, segments, 6012, 4020);
    if (k < 0) {
        AEFreeBuffer(copy);
        AESetUndo(0);
        return 0;
    }
    const bool shorten = AESilence.trimMode == 301;
    const DWORD keep = AESilence.keep;
    // w is where the next kept frame goes, g the first frame behind the last kept stretch. Reading
    // from the copy means that writing at w cannot spoil frames still to be read.
    DWORD w = r.s;
    DWORD g = r.s;
    bool ok = true;
    std::vector<DWORD> newStart(static_cast<size_t>(k));
    auto copyRun = [&](DWORD from, DWORD frames) {
        if (ok && frames)
            ok = AECopyFrames(r.buffer, w, copy, from, frames) != 0;
        w += frames;
    };
    for (int i = 0; i < k && ok; ++i) {
        const DWORD m = segments[2 * i];
        const DWORD end = segments[2 * i + 1];
        // With keep 50, the stretches (0, 1000) and (1200, 1999) leave a gap of 199 frames, of
        // which 50 stay. The second stretch then starts at 1001 + 50 = 1051. Without shortening,
        // the gap goes entirely.
        if (shorten && m != g)
            copyRun(g, std::min(keep, m - g));
        newStart[static_cast<size_t>(i)] = w;
        copyRun(m, end - m + 1);
        g = end + 1;
    }
    if (ok && shorten && g <= r.e)
        copyRun(g, std::min(keep, r.e - g + 1));
    const DWORD rangeEnd = w; // the first frame behind the kept range
    if (ok && r.selection && r.e + 1 < r.N)
        copyRun(r.e + 1, r.N - r.e - 1);
    if (!ok) {
        // The frame count has not been changed yet, so copying all N frames back restores the old
        // sound. AESetFrames must therefore stay behind this check.
        AECopyFrames(r.buffer, 0, copy, 0, r.N);
        AEFreeBuffer(copy);
        AESetUndo(0);
        return 0;
    }
    AESetFrames(r.buffer, w);
    const long long removed = static_cast<long long>(r.e - r.s + 1) - (rangeEnd - r.s);
    // Cues move with their sound. In the example 149 frames go: a cue at 1500 moves to 1351, one
    // in the gap at 1100 lands on the next stretch at 1051, and one behind the range moves back by
    // 149. Cues after the last stretch go to the end of the kept range, at most to the last frame.
    aekit::MoveCues(slot, [&](long long p) -> long long {
        if (p < r.s)
            return p;
        if (p > r.e)
            return p - removed;
        for (int i = 0; i < k; ++i) {
            const DWORD m = segments[2 * i];
            const DWORD end = segments[2 * i + 1];
            if (p >= m && p <= end)
                return newStart[static_cast<size_t>(i)] + (p - m);
            if (p < m)
                return newStart[static_cast<size_t>(i)];
        }
        return std::min<long long>(rangeEnd, w ? w - 1 : 0);
    });
    AEDocSlot* d = AEDoc(slot);
    AEUndo.buffer = copy;
    AEUndo.doc = slot;
    AEUndo.direction = 1;
    d->modified = 1;
    AESetUndo(2075);
    AEMarkChanged(slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

int AEInsertSilenceRun(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !AEBuffer(d->buffer) || AESilence.insert == 0)
        return 0;
    const DWORD L = AESilence.insert;
    const DWORD N = aekit::Frames(d->buffer);
    // Added in 64 bits, since a DWORD sum could wrap. The limit is the largest int, the type in
    // which selections and marked ranges are held.
    if (static_cast<unsigned long long>(N) + L > 0x7FFFFFFFull) {
        AEMsg(2004, MB_ICONEXCLAMATION, 6012, 5, 1);
        return 0;
    }
    AESetUndo(0);
    if (!AESaveUndoCues(slot, 0))
        return 0;
    aekit::WaitCursor wait;
    const PCMWAVEFORMAT f = aekit::Format(d->buffer);
    const int made = AEAllocBuffer(&f, N + L, 1);
    if (!made) {
        AESetUndo(0);
        return 0;
    }
    // The silence goes in behind the caret's frame. With 1000 frames, caret 200 and 50 to insert,
    // frames 0 to 200 stay, silence fills 201 to 250 and old frame 201 becomes 251. A cue on the
    // caret stays put. The old buffer is only read until SwapIn, so a failure just frees the new
    // one.
    const DWORD c = std::min<DWORD>(static_cast<DWORD>(std::max(d->caret, 0)), N ? N - 1 : 0);
    bool ok = true;
    if (N > 0) {
        ok = AECopyFrames(made, 0, d->buffer, 0, c + 1) != 0;
        if (ok && c + 1 < N)
            ok = AECopyFrames(made, c + 1 + L, d->buffer, c + 1, N - c - 1) != 0;
    }
    ok = ok && AEWriteSilence(made, N ? c + 1 : 0, L);
    if (!ok) {
        AEFreeBuffer(made);
        AESetUndo(0);
        return 0;
    }
    aekit::MoveCues(slot, [&](long long p) { return p > c ? p + L : p; });
    aekit::SwapIn(slot, made, 2080);
    AEMarkChanged(slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

int AESilenceSelection() {
    AESetUndo(0);
    Selection r;
    // Without a selection ActiveSelection gives the whole buffer, so the flag is tested to keep
    // that from being silenced.
    if (!ActiveSelection(r) || !r.selection)
        return 0;
    const DWORD n = r.e - r.s + 1;
    // Only the selected frames are copied. They are written back if silencing fails and handed to
    // the undo state if it succeeds.
    const int copy = aekit::CopyOut(r.buffer, r.s, n, 0);
    if (!copy)
        return 0;
    if (!AEWriteSilence(r.buffer, r.s, n)) {
        AECopyFrames(r.buffer, r.s, copy, 0, n);
        AEFreeBuffer(copy);
        return 0;
    }
    aekit::KeepCopy(r.slot, copy, 2060);
    AEMarkChanged(r.slot, static_cast<int>(r.s), static_cast<int>(r.e));
    return 1;
}
