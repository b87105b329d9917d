// The clipboard's wave data (a complete RIFF WAVE file in a memory block,
// written and read through a memory file) and the edits that move frames
// to and from it: copy, cut, delete, crop and the five pastes.

#include "audioeditor/core/AEEditKit.h"
#include "platform/mm/Mmio.h"
#include "platform/user/Clipboard.h"
#include "platform/user/User.h"

// The edits work on the document named by AECurDoc: TakeActive turns its caret and selection into
// checked frame numbers, then the edit either builds a new buffer and swaps it in, or rewrites
// frames in place and keeps a copy of the old ones. Pastes into an existing document get their
// frames from TakeClipboard, which converts them when the format differs and keeps the clipboard
// open until the ClipSource closes. Copying fills AEClipboardBuffer first, and AEMakeClipboardWave
// builds the clipboard's block from that.
int AEClipboardBuffer = 0;
int AEPasteLevels[2] = {100, 100};
// Called by AEPasteMix when a dialog is asked for; returning 0 abandons the paste before the
// document is touched.
int (*AEPasteMixDialog)() = nullptr;

using aekit::Get16;
using aekit::Narrow;
using aekit::Put16;
using aekit::Widen;

namespace {

constexpr int kModule = 6013;
constexpr DWORD kScratch = 16384;

DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// The frames a paste takes: from a converted buffer or straight from the
// clipboard block.
struct ClipSource {
    int buffer = 0;        // converted frames (freed by the paste)
    const BYTE* bytes = nullptr;
    DWORD frames = 0;
    WORD align = 1;
    HGLOBAL block = nullptr;
    bool open = false;

    // Releases what the source holds on every way out of a paste. Pass it by reference, since a
    // copy would release the same things a second time.
    ~ClipSource() { Close(); }
    // Clears each field it lets go of, so calling it early and again from the destructor releases
    // nothing twice.
    void Close() {
        if (buffer)
            AEFreeBuffer(buffer);
        buffer = 0;
        if (block && bytes)
            GlobalUnlock(block);
        bytes = nullptr;
        block = nullptr;
        if (open)
            CloseClipboard();
        open = false;
    }
    // count frames from frame `from` into dst.
    bool Read(DWORD from, DWORD count, BYTE* dst) const {
        if (buffer) {
            aekit::Locked lock(buffer);
            return lock && AEReadAt(buffer, from, count, dst);
        }
        std::memcpy(dst, bytes + static_cast<size_t>(from) * align, static_cast<size_t>(count) * align);
        return true;
    }
    // Writes count frames from `from` into a buffer at `at`.
    bool WriteTo(int target, DWORD at, DWORD from, DWORD count) const {
        if (!count)
            return true;
        if (buffer)
            return AECopyFrames(target, at, buffer, from, count) != 0;
        aekit::Locked lock(target);
        return lock && AEWriteAt(target, at, count, bytes + static_cast<size_t>(from) * align);
    }
};

// Opens the clipboard and takes its wave data in the format of `format`
// (converted when it differs). False after the message.
bool TakeClipboard(const PCMWAVEFORMAT& format, int site, ClipSource& src) {
    if (!OpenClipboard(AEhwndFrame)) {
        AEMsg(2029, MB_ICONEXCLAMATION, kModule, site, 1, AEString(2031).c_str());
        return false;
    }
    // Set before anything below can fail, so that src.Close() gives the clipboard back.
    src.open = true;
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_WAVE));
    if (!block) {
        AEMessage(AEhInstance, 2029, 2031, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, site, 1);
        src.Close();
        return false;
    }
    AEClipInfo info{};
    int converted = 0;
    if (!AEReadClipboardWave(block, format.wf.nSamplesPerSec, format.wf.nChannels, format.wBitsPerSample, &info,
                             &converted)) {
        src.Close();
        return false;
    }
    src.frames = info.frames;
    src.align = format.wf.nBlockAlign;
    if (converted) {
        src.buffer = converted;
        src.frames = aekit::Frames(converted);
    } else {
        // The format already matches, so frames are read straight from the block. It stays locked
        // and the clipboard open until src.Close(), because the handle belongs to the clipboard
        // and may not be used after closing.
        src.block = block;
        src.bytes = static_cast<const BYTE*>(GlobalLock(block)) + info.offset;
    }
    return true;
}

// Snapshot made by TakeActive: N is the frame count, c the caret, and s to e the selection in
// ascending order with both ends included, so it spans e - s + 1 frames.
struct Active {
    int slot = 0;
    AEDocSlot* d = nullptr;
    int buffer = 0;
    PCMWAVEFORMAT format{};
    DWORD N = 0;
    DWORD c = 0;
    bool selection = false;
    DWORD s = 0, e = 0;
};

bool TakeActive(Active& a) {
    a.slot = AECurDoc;
    a.d = AEDoc(a.slot);
    if (!a.d || !AEBuffer(a.d->buffer))
        return false;
    a.buffer = a.d->buffer;
    a.format = aekit::Format(a.buffer);
    a.N = aekit::Frames(a.buffer);
    a.c = static_cast<DWORD>(std::max(a.d->caret, 0));
    // A caret past the end falls back to the last frame, so N - c is at least 1 when the document
    // has frames; the in-place pastes size their work by it.
    if (a.N && a.c >= a.N)
        a.c = a.N - 1;
    a.selection = a.d->selStart >= 0;
    if (a.selection) {
        a.s = static_cast<DWORD>(std::min(a.d->selStart, a.d->selEnd));
        a.e = static_cast<DWORD>(std::max(a.d->selStart, a.d->selEnd));
    }
    return true;
}

// Shared by cut and delete. With N = 1000 and 100 to 299 selected, frames 0 to 99 stay put and the
// 700 frames from 300 on land at 100, giving 800. The document's own buffer is only read until the
// new one is complete, so a failed copy leaves it as it was.
int RemoveSelection(int command) {
    Active a;
    if (!TakeActive(a) || !a.selection)
        return 0;
    AESetUndo(0);
    // Only a cut copies first, and a copy that fails stops it before any frame is removed.
    if (command == 2020 && !AECopyToClipboard())
        return 0;
    if (!AESaveUndoCues(a.slot, 0))
        return 0;
    aekit::WaitCursor wait;
    const DWORD length = a.e - a.s + 1;
    const int made = AEAllocBuffer(&a.format, a.N > length ? a.N - length : 0, 1);
    bool ok = made != 0;
    if (ok && a.s > 0)
        ok = AECopyFrames(made, 0, a.buffer, 0, a.s) != 0;
    if (ok && a.e + 1 < a.N)
        ok = AECopyFrames(made, a.s, a.buffer, a.e + 1, a.N - a.e - 1) != 0;
    if (!ok) {
        if (made)
            AEFreeBuffer(made);
        AESetUndo(0);
        return 0;
    }
    // With 100 to 299 removed, a cue at 300 moves up to 100, and one at 150 goes to 99, the frame
    // before the gap. A selection starting at 0 has no such frame, so its cues go to 0.
    aekit::MoveCues(a.slot, [&](long long p) -> long long {
        if (p > a.e)
            return p - length;
        if (p >= a.s)
            return a.s ? a.s - 1 : 0;
        return p;
    });
    aekit::SwapIn(a.slot, made, command);
    AEMarkChanged(a.slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

} // namespace

// Walks the chunks through a memory file and fills info only on success. Otherwise detail tells
// why: 2 no usable block, 3 no WAVE form, 4 no fmt chunk, 5 a short one, 6 not PCM, 7 no data
// chunk, 8 unsupported or inconsistent format, 9 a chunk running past its container.
int AEParseWaveBytes(const BYTE* data, size_t size, AEClipInfo* info, int* detail) {
    *detail = 0;
    if (!data || size > 0x7FFFFFFF) {
        *detail = 2;
        return 0;
    }
    MMIOINFO mi{};
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = reinterpret_cast<LPSTR>(const_cast<BYTE*>(data));
    mi.cchBuffer = static_cast<LONG>(size);
    HMMIO file = mmioOpen(nullptr, &mi, MMIO_READ);
    if (!file) {
        *detail = 2;
        return 0;
    }
    auto fail = [&](int code) {
        mmioClose(file, 0);
        *detail = code;
        return 0;
    };
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return fail(3);
    // Every chunk must lie inside the block.
    if (static_cast<unsigned long long>(riff.dwDataOffset) + riff.cksize > size)
        return fail(9);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return fail(4);
    // With the RIFF chunk inside the block, and fmt and data inside the RIFF chunk, the pastes can
    // index the frames without testing again. The sums are 64-bit so that a huge cksize cannot
    // wrap.
    if (static_cast<unsigned long long>(fmt.dwDataOffset) + fmt.cksize >
        static_cast<unsigned long long>(riff.dwDataOffset) + riff.cksize)
        return fail(9);
    BYTE raw[16];
    if (fmt.cksize < 16 || mmioRead(file, reinterpret_cast<LPSTR>(raw), 16) != 16)
        return fail(5);
    PCMWAVEFORMAT f{};
    f.wf.wFormatTag = Le16(raw);
    f.wf.nChannels = Le16(raw + 2);
    f.wf.nSamplesPerSec = Le32(raw + 4);
    f.wf.nAvgBytesPerSec = Le32(raw + 8);
    f.wf.nBlockAlign = Le16(raw + 12);
    f.wBitsPerSample = Le16(raw + 14);
    if (f.wf.wFormatTag != WAVE_FORMAT_PCM)
        return fail(6);
    // The derived fields must agree with the basic ones: 44100 Hz stereo at 16 bits needs a block
    // align of 4 and 176400 bytes per second. It also guarantees a nonzero nBlockAlign for the
    // division below.
    if ((f.wf.nChannels != 1 && f.wf.nChannels != 2) || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
        f.wf.nBlockAlign != f.wf.nChannels * f.wBitsPerSample / 8 || f.wf.nSamplesPerSec < 1 ||
        static_cast<unsigned long long>(f.wf.nAvgBytesPerSec) !=
            static_cast<unsigned long long>(f.wf.nSamplesPerSec) * f.wf.nBlockAlign)
        return fail(8);
    mmioAscend(file, &fmt, 0);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The search runs forward from the end of fmt, so data must follow it; chunks between are
    // passed over.
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return fail(7);
    if (static_cast<unsigned long long>(chunk.dwDataOffset) + chunk.cksize >
        static_cast<unsigned long long>(riff.dwDataOffset) + riff.cksize)
        return fail(9);
    mmioClose(file, 0);
    info->format = f;
    // A trailing part of a frame is dropped: 1003 bytes of 4-byte frames count as 250.
    info->frames = chunk.cksize / f.wf.nBlockAlign;
    info->offset = chunk.dwDataOffset;
    return 1;
}

// The block is locked only while it is parsed. info->offset is relative to its start, so it still
// holds when a caller locks the block again.
int AEParseClipboardWave(HGLOBAL block, AEClipInfo* info) {
    const BYTE* data = block ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr;
    int detail = 2;
    const int ok = data ? AEParseWaveBytes(data, GlobalSize(block), info, &detail) : 0;
    if (data)
        GlobalUnlock(block);
    if (!ok)
        AEMessage(AEhInstance, 2029, detail == 6 ? 2070 : 2069, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule,
                  10, detail);
    return ok;
}

// Succeeds in two ways: converted stays 0 when the block already has the wanted format, or names a
// new buffer the caller must free. Then info->frames is the converted count, while info->format
// and info->offset still describe the clipboard's data.
int AEReadClipboardWave(HGLOBAL block, DWORD rate, WORD channels, WORD bits, AEClipInfo* info, int* converted) {
    *converted = 0;
    if (!AEParseClipboardWave(block, info))
        return 0;
    const PCMWAVEFORMAT& f = info->format;
    if (f.wf.nSamplesPerSec == rate && f.wf.nChannels == channels && f.wBitsPerSample == bits)
        return 1;
    const int raw = AEAllocBuffer(&f, info->frames, 0);
    if (!raw)
        return 0;
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
    bool ok = data != nullptr;
    if (ok && info->frames) {
        aekit::Locked lock(raw);
        ok = lock && AEWriteAt(raw, 0, info->frames, data + info->offset);
    }
    if (data)
        GlobalUnlock(block);
    const int made = ok ? AEConvertBuffer(raw, channels, rate, bits) : 0;
    // AEConvertBuffer does not free its source and may return it unchanged, so raw is freed here
    // unless it is itself the result.
    if (made != raw)
        AEFreeBuffer(raw);
    if (!made)
        return 0;
    *converted = made;
    info->frames = aekit::Frames(made);
    return 1;
}

HGLOBAL AEMakeClipboardWave() {
    const AEBufferRec* b = AEBuffer(AEClipboardBuffer);
    if (!b)
        return nullptr;
    const PCMWAVEFORMAT format = b->format;
    const DWORD frames = b->frames;
    const ULONGLONG dataBytes = AEFrameBytes(frames, format);
    // The headers written below take 44 bytes and an odd data size one byte of padding, so 256 is
    // ample.
    const ULONGLONG size = dataBytes + 256;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!block) {
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 4, 4);
        return nullptr;
    }
    BYTE* data = static_cast<BYTE*>(GlobalLock(block));
    auto fail = [&](int code, HMMIO file) -> HGLOBAL {
        if (file)
            mmioClose(file, 0);
        GlobalUnlock(block);
        GlobalFree(block);
        AEMsg(2091, MB_ICONEXCLAMATION, kModule, 4, code);
        return nullptr;
    };
    MMIOINFO mi{};
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = reinterpret_cast<LPSTR>(data);
    mi.cchBuffer = static_cast<LONG>(size);
    mi.adwInfo[0] = 4096;
    HMMIO file = mmioOpen(nullptr, &mi, MMIO_READWRITE);
    if (!file)
        return fail(1, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(file, &riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return fail(3, file);
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioCreateChunk(file, &fmt, 0) != MMSYSERR_NOERROR ||
        mmioWrite(file, reinterpret_cast<const char*>(&format), sizeof format) != static_cast<LONG>(sizeof format) ||
        mmioAscend(file, &fmt, 0) != MMSYSERR_NOERROR)
        return fail(2, file);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(file, &chunk, 0) != MMSYSERR_NOERROR)
        return fail(2, file);
    {
        aekit::Locked lock(AEClipboardBuffer);
        if (!lock)
            return fail(2, file);
        std::vector<BYTE> scratch(kScratch);
        const DWORD perPiece = std::max<DWORD>(kScratch / format.wf.nBlockAlign, 1);
        for (DWORD done = 0; done < frames;) {
            const DWORD t = std::min(perPiece, frames - done);
            const LONG bytes = static_cast<LONG>(t * format.wf.nBlockAlign);
            if (!AEReadAt(AEClipboardBuffer, done, t, scratch.data()) ||
                mmioWrite(file, reinterpret_cast<const char*>(scratch.data()), bytes) != bytes)
                return fail(2, file);
            done += t;
        }
    }
    // Ascending writes a chunk's real size into the header, which was created with 0. data must be
    // finished before the RIFF chunk around it, whose size includes it.
    if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR || mmioAscend(file, &riff, 0) != MMSYSERR_NOERROR)
        return fail(2, file);
    mmioClose(file, 0);
    GlobalUnlock(block);
    return block;
}

// Takes the whole document when nothing is selected. The new copy is made before the old
// AEClipboardBuffer is freed, so a failed CopyOut keeps the old one.
int AECopyToClipboard() {
    Active a;
    if (!TakeActive(a))
        return 0;
    const DWORD from = a.selection ? a.s : 0;
    const DWORD n = a.selection ? a.e - a.s + 1 : a.N;
    // The size test comes first: a refused copy leaves the clipboard alone.
    if (AEFrameBytes(n, a.format) + 256 >= AE_CLIPBOARD_LIMIT) {
        AEMsg(2124, MB_ICONEXCLAMATION, kModule, 1, 1);
        return 0;
    }
    const int copy = aekit::CopyOut(a.buffer, from, n, 1);
    if (!copy)
        return 0;
    if (AEClipboardBuffer)
        AEFreeBuffer(AEClipboardBuffer);
    AEClipboardBuffer = copy;
    if (!OpenClipboard(AEhwndFrame))
        return 0;
    // Emptying makes the frame window the clipboard's owner, which has to come before
    // SetClipboardData.
    EmptyClipboard();
    HGLOBAL block = AEMakeClipboardWave();
    // From here the block belongs to the clipboard and must not be freed.
    if (block)
        SetClipboardData(CF_WAVE, block);
    CloseClipboard();
    return block ? 1 : 0;
}

int AECutSelection() {
    return RemoveSelection(2020);
}

int AEDeleteSelection() {
    return RemoveSelection(2050);
}

int AECropToSelection() {
    Active a;
    if (!TakeActive(a) || !a.selection)
        return 0;
    AESetUndo(0);
    if (!AESaveUndoCues(a.slot, 0))
        return 0;
    aekit::WaitCursor wait;
    const DWORD n = a.e - a.s + 1;
    const int made = aekit::CopyOut(a.buffer, a.s, n, 0);
    if (!made) {
        AESetUndo(0);
        return 0;
    }
    // Cues outside the selection are pulled to its nearer end. With 100 to 299 kept, 50 becomes 0,
    // 150 becomes 50 and 900 becomes 199, the last frame left.
    aekit::MoveCues(a.slot, [&](long long p) -> long long {
        if (p < a.s)
            return 0;
        if (p > a.e)
            return a.e - a.s;
        return p - a.s;
    });
    aekit::SwapIn(a.slot, made, 2070);
    AEMarkChanged(a.slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

// Inserts behind the caret's frame. With N = 10, c = 3 and 5 clipboard frames, the new buffer
// holds old frames 0 to 3, the clip at 4 to 8 and old frames 4 to 9 at 9 to 14. An empty document
// takes the clip at 0.
int AEPasteInsert() {
    Active a;
    if (!TakeActive(a))
        return 0;
    AESetUndo(0);
    if (!AESaveUndoCues(a.slot, 0))
        return 0;
    aekit::WaitCursor wait;
    ClipSource clip;
    if (!TakeClipboard(a.format, 5, clip)) {
        AESetUndo(0);
        return 0;
    }
    const DWORD P = clip.frames;
    // Carets and selections are held as int, so a document may not grow past that range.
    if (static_cast<unsigned long long>(a.N) + P > 0x7FFFFFFFull) {
        AEMsg(2004, MB_ICONEXCLAMATION, kModule, 5, 2);
        AESetUndo(0);
        return 0;
    }
    const int made = AEAllocBuffer(&a.format, a.N + P, 1);
    bool ok = made != 0;
    if (ok && a.N > 0) {
        ok = AECopyFrames(made, 0, a.buffer, 0, a.c + 1) != 0;
        if (ok && a.c + 1 < a.N)
            ok = AECopyFrames(made, a.c + 1 + P, a.buffer, a.c + 1, a.N - a.c - 1) != 0;
    }
    ok = ok && clip.WriteTo(made, a.N ? a.c + 1 : 0, 0, P);
    clip.Close();
    if (!ok) {
        if (made)
            AEFreeBuffer(made);
        AESetUndo(0);
        return 0;
    }
    const DWORD c = a.c;
    // A cue on the caret's own frame stays, since the new frames come after it.
    aekit::MoveCues(a.slot, [&](long long p) { return p > c ? p + P : p; });
    aekit::SwapIn(a.slot, made, 2041);
    AEMarkChanged(a.slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}

// The length does not change: with N = 1000 and c = 900, a clip of 300 writes only 100 frames. The
// old frames are copied first so that a failed write can be put back. No frame shifts, so the cues
// stay.
int AEPasteOverwrite() {
    Active a;
    if (!TakeActive(a) || a.N == 0)
        return 0;
    AESetUndo(0);
    ClipSource clip;
    if (!TakeClipboard(a.format, 6, clip))
        return 0;
    const DWORD n = std::min(clip.frames, a.N - a.c);
    if (n == 0)
        return 0;
    const int copy = aekit::CopyOut(a.buffer, a.c, n, 1);
    if (!copy)
        return 0;
    if (!clip.WriteTo(a.buffer, a.c, 0, n)) {
        AECopyFrames(a.buffer, a.c, copy, 0, n);
        AEFreeBuffer(copy);
        return 0;
    }
    aekit::KeepCopy(a.slot, copy, 2042);
    AEMarkChanged(a.slot, static_cast<int>(a.c), static_cast<int>(a.c + n - 1));
    return 1;
}

// Fills the selection by repeating the clip from its start: 100 frames over a selection of 250 are
// written as 100, 100 and 50.
int AEPasteReplace() {
    Active a;
    if (!TakeActive(a) || a.N == 0 || !a.selection)
        return 0;
    ClipSource clip;
    // An empty clip must stop here, or the loop below would add 0 to its position forever.
    if (!TakeClipboard(a.format, 7, clip) || clip.frames == 0)
        return 0;
    AESetUndo(0);
    const DWORD n = a.e - a.s + 1;
    const int copy = aekit::CopyOut(a.buffer, a.s, n, 1);
    if (!copy)
        return 0;
    bool ok = true;
    for (DWORD at = 0; ok && at < n;) {
        const DWORD t = std::min(clip.frames, n - at);
        ok = clip.WriteTo(a.buffer, a.s + at, 0, t);
        at += t;
    }
    if (!ok) {
        AECopyFrames(a.buffer, a.s, copy, 0, n);
        AEFreeBuffer(copy);
        return 0;
    }
    aekit::KeepCopy(a.slot, copy, 2043);
    AEMarkChanged(a.slot, static_cast<int>(a.s), static_cast<int>(a.e));
    return 1;
}

// Levels are percentages, and the products are summed before the one division, which rounds toward
// zero. At 50 and 50, samples 20000 and 10000 give 15000; at 100 and 100, 20000 twice gives 40000,
// which Clamp16 has to bring into range.
void AEMixSamples(SHORT* destination, const SHORT* source, DWORD count, int documentLevel, int clipLevel) {
    for (DWORD i = 0; i < count; ++i) {
        const int v = (documentLevel * destination[i] + clipLevel * source[i]) / 100;
        destination[i] = aekit::Clamp16(v);
    }
}

// Mixes in place from the caret until the clip or the document ends. Cancelling is handled like a
// failure: the saved frames go back and 0 is returned.
int AEPasteMix(int withDialog) {
    Active a;
    if (!TakeActive(a) || a.N == 0)
        return 0;
    ClipSource clip;
    if (!TakeClipboard(a.format, 8, clip))
        return 0;
    if (withDialog && AEPasteMixDialog && !AEPasteMixDialog())
        return 0;
    AESetUndo(0);
    const DWORD n = std::min(clip.frames, a.N - a.c);
    if (n == 0)
        return 0;
    const int copy = aekit::CopyOut(a.buffer, a.c, n, 1);
    if (!copy)
        return 0;
    const DWORD chunk = aekit::Chunk(32760, a.format);
    const DWORD samples = a.format.wf.nChannels;
    const bool wide = a.format.wBitsPerSample == 16;
    std::vector<BYTE> doc(static_cast<size_t>(chunk) * a.format.wf.nBlockAlign);
    std::vector<BYTE> clipArea(doc.size());
    std::vector<SHORT> d16(static_cast<size_t>(chunk) * samples), c16(d16.size());
    bool ok = true;
    bool cancelled = false;
    {
        aekit::Locked lock(a.buffer);
        ok = lock ? true : false;
        aekit::Progress progress(4003, n);
        for (DWORD done = 0; ok && done < n;) {
            const DWORD t = std::min(chunk, n - done);
            ok = AEReadAt(a.buffer, a.c + done, t, doc.data()) && clip.Read(done, t, clipArea.data());
            for (DWORD i = 0; ok && i < t * samples; ++i) {
                // Samples of 8 bits are widened so that one mixing routine serves both widths,
                // then narrowed again before writing.
                d16[i] = static_cast<SHORT>(wide ? Get16(doc.data() + 2 * i) : Widen(doc[i]));
                c16[i] = static_cast<SHORT>(wide ? Get16(clipArea.data() + 2 * i) : Widen(clipArea[i]));
            }
            if (ok)
                AEMixSamples(d16.data(), c16.data(), t * samples, AEPasteLevels[0], AEPasteLevels[1]);
            for (DWORD i = 0; ok && i < t * samples; ++i) {
                if (wide)
                    Put16(doc.data() + 2 * i, d16[i]);
                else
                    doc[i] = Narrow(d16[i]);
            }
            ok = ok && AEWriteAt(a.buffer, a.c + done, t, doc.data());
            done += t;
            if (ok && progress.Step(done)) {
                cancelled = true;
                break;
            }
        }
    }
    if (!ok || cancelled) {
        // All n frames are restored, since any number of chunks may already be written.
        AECopyFrames(a.buffer, a.c, copy, 0, n);
        AEFreeBuffer(copy);
        return 0;
    }
    aekit::KeepCopy(a.slot, copy, 2044);
    AEMarkChanged(a.slot, static_cast<int>(a.c), static_cast<int>(a.c + n - 1));
    return 1;
}

// Keeps the clipboard's own format, so it parses the block itself instead of using TakeClipboard,
// and nothing is converted. The slot is taken before the buffer, and a failed copy gives back
// both.
int AEPasteAsNew() {
    if (AEDocCount >= AE_MAX_DOCS) {
        AEMsg(2024, MB_ICONEXCLAMATION, 6004, 9, 5);
        return 0;
    }
    aekit::WaitCursor wait;
    if (!OpenClipboard(AEhwndFrame))
        return 0;
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_WAVE));
    AEClipInfo info{};
    if (!block) {
        CloseClipboard();
        AEMessage(AEhInstance, 2029, 2031, AEhwndFrame, AECaption, MB_ICONEXCLAMATION, kModule, 9, 1);
        return 0;
    }
    if (!AEParseClipboardWave(block, &info)) {
        CloseClipboard();
        return 0;
    }
    const int slot = AENewDocSlot(1, 1, nullptr);
    if (!slot) {
        CloseClipboard();
        return 0;
    }
    const int buffer = AEAllocBuffer(&info.format, info.frames, 0);
    bool ok = buffer != 0;
    if (ok && info.frames) {
        const BYTE* data = static_cast<const BYTE*>(GlobalLock(block));
        aekit::Locked lock(buffer);
        ok = data && lock && AEWriteAt(buffer, 0, info.frames, data + info.offset);
        if (data)
            GlobalUnlock(block);
    }
    CloseClipboard();
    if (!ok) {
        if (buffer)
            AEFreeBuffer(buffer);
        AEFreeDocSlot(slot);
        return 0;
    }
    AEDocSlot* d = AEDoc(slot);
    d->buffer = buffer;
    d->modified = 1;
    d->selStart = -1;
    AECurDoc = slot;
    if (AEMakeDocWindow && !AEMakeDocWindow(slot)) {
        // d->buffer is set by now, so the document is discarded as a whole instead of piece by
        // piece.
        AEDiscardDoc(slot);
        return 0;
    }
    AEMarkChanged(slot, -1, 0);
    return 1;
}
