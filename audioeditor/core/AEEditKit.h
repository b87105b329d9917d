#pragma once
// Helpers the editing routines share: sample widening, locked buffers,
// work areas, progress runs with Escape and the cue moves.

#include <algorithm>
#include <cstring>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEProgress.h"

namespace aekit {

// 8-bit samples widen to 16 bits as (b - 128) x 256 and narrow back by
// taking the high byte and adding 128.
inline int Widen(BYTE b) {
    return (static_cast<int>(b) - 128) * 256;
}
inline BYTE Narrow(int v) {
    return static_cast<BYTE>(((v >> 8) & 0xFF) + 128);
}
inline SHORT Clamp16(long long v) {
    return static_cast<SHORT>(v >= 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline SHORT Get16(const BYTE* p) {
    return static_cast<SHORT>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8));
}
inline void Put16(BYTE* p, int v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline BYTE SilenceByte(const PCMWAVEFORMAT& f) {
    return f.wBitsPerSample == 8 ? 128 : 0;
}

// trunc(k x step) of a gain curve (step a 32-bit float): exact in double
// precision while k has at most 29 bits, in extended precision beyond.
inline int CurveIndex(long long k, float step) {
    if (k < (1ll << 29))
        return static_cast<int>(static_cast<double>(k) * static_cast<double>(step));
    return static_cast<int>(static_cast<long double>(k) * step);
}

// The chunk of the processing frame: 65,520 bytes of frames, halved for
// 8-bit and again for 8-bit stereo (they are widened into the work area).
inline DWORD EffectChunk(const PCMWAVEFORMAT& f) {
    DWORD h = AE_TRANSFER_BYTES / f.wf.nBlockAlign;
    if (f.wBitsPerSample == 8) {
        h /= 2;
        if (f.wf.nChannels == 2)
            h /= 2;
    }
    return std::max<DWORD>(h, 1);
}
inline DWORD Chunk(DWORD bytes, const PCMWAVEFORMAT& f) {
    return std::max<DWORD>(bytes / f.wf.nBlockAlign, 1);
}

// A buffer locked for the life of the object.
class Locked {
public:
    explicit Locked(int index) : index_(index), ok_(index && AELockBuffer(index)) {}
    ~Locked() {
        if (ok_)
            AEUnlockBuffer(index_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    explicit operator bool() const { return ok_; }
    void Release() {
        if (ok_)
            AEUnlockBuffer(index_);
        ok_ = false;
    }

private:
    int index_;
    bool ok_;
};

// A progress run over `units` with a text; Step answers true when the user
// asked to cancel.
class Progress {
public:
    Progress(int textId, LONGLONG units, bool staged = false) : staged_(staged) {
        AEProgressRequest request{};
        request.cancellable = 1;
        request.textId = static_cast<WORD>(textId);
        running_ = AEProgressBegin(AEhInstance, std::max<LONGLONG>(units, 1), &request) != 0;
    }
    ~Progress() { End(); }
    bool Step(LONGLONG done) { return running_ && AEProgressStep(AEhInstance, done) == 1; }
    void End() {
        if (running_)
            AEProgressEnd(AEhInstance);
        running_ = false;
    }

private:
    bool staged_;
    bool running_ = false;
};

// A staged progress: stages begin one after the other.
class Stages {
public:
    Stages(int textId, int count, const int* shares) {
        AEProgressRequest request{};
        request.cancellable = 1;
        request.textId = static_cast<WORD>(textId);
        AEProgressStages(AEhInstance, count, shares, &request);
    }
    ~Stages() { AEProgressStagesEnd(AEhInstance); }
};

// The wait cursor while an edit runs.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();

private:
    HCURSOR old_;
};

inline DWORD Frames(int buffer) {
    const AEBufferRec* b = AEBuffer(buffer);
    return b ? b->frames : 0;
}
inline PCMWAVEFORMAT Format(int buffer) {
    const AEBufferRec* b = AEBuffer(buffer);
    return b ? b->format : PCMWAVEFORMAT{};
}

// A new buffer of frames of a format, the first `count` frames copied from
// `source` at `from`; 0 on failure (freed).
int CopyOut(int source, DWORD from, DWORD count, int forceFile);

// Applies fn(position) -> new position to every cue of a slot.
template <typename Fn> void MoveCues(int slot, Fn fn) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    for (int i = 0; i < d->cueCount; ++i)
        d->cuePos[i] = static_cast<LONG>(fn(static_cast<long long>(d->cuePos[i])));
}

// The swap-kind end of an edit: the document gets `newBuffer`, the undo
// record keeps the old one.
void SwapIn(int slot, int newBuffer, int command);
// The range-kind end: the record keeps the copy of the changed frames.
void KeepCopy(int slot, int copy, int command);

} // namespace aekit
