/*
 * Moves sound, cues, texts and a preview picture between an editor document slot and the media
 * library reached through AEVideo. On loading, the sound is copied in chunks into an editor
 * buffer, while cues, texts and picture go into the slot. A save needs an order: AEFillSaveRecord
 * fills the record and notes the document's sample rate, AESetSaveSlot names the document, and
 * AERunSave then starts the library, which asks for its data message by message through
 * AESaveCallback. These steps share the single gSave, so only one save can run at a time. The
 * remaining functions read raw file headers to classify sound files and to check and scale preview
 * bitmaps.
 */
#include "audioeditor/core/AEFileIO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEProgress.h"
#include "audioeditor/core/AEVideoLib.h"
#include "platform/kernel/Files.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

// Shows the library's last error through the suite's message box.
void ShowLibraryError(int textId) {
    char details[C32_ERRTEXT_SIZE] = {0};
    int code = 0, module = 0, function = 0, place = 0;
    c32GetDLLErrorInfo(details, &code, nullptr, &module, &function, &place);
    std::string text = textId ? AEString(textId) : std::string();
    if (details[0]) {
        if (!text.empty())
            text += "\n\n";
        text += details;
    }
    C32MBREC request{};
    request.hwndOwner = AEhwndFrame;
    request.pszCaption = AECaption;
    request.uStyle = MB_ICONSTOP;
    request.pszText = text.c_str();
    request.dwCode = static_cast<DWORD>(code);
    request.dwReserved5 = 1;
    request.dwModule = static_cast<DWORD>(module);
    request.dwFunction = static_cast<DWORD>(function);
    request.dwPlace = static_cast<DWORD>(place);
    request.dwShowError = 1;
    // The global copy outlives this call but the local string does not, so its text pointer is
    // cleared rather than left dangling.
    AEMessageRequest = request;
    AEMessageRequest.pszText = nullptr;
    c32ShowMb(&request);
}

// Returns the new block still locked once, or null when allocation or locking fails, in which case
// nothing is left allocated. The caller owns the handle and must balance that lock if the block is
// to become movable again.
HGLOBAL LockedCopy(const void* data, size_t bytes) {
    HGLOBAL h = AEGlobalAlloc(GMEM_MOVEABLE, bytes);
    if (void* p = h ? GlobalLock(h) : nullptr) {
        std::memcpy(p, data, bytes);
        return h;
    }
    if (h)
        GlobalFree(h);
    return nullptr;
}

// What the save callback keeps between messages.
struct SaveState {
    int slot = 0;
    bool cancelled = false;
    bool failed = false;
    int framesDelivered = 0;
    void* videoReader = nullptr;
    bool videoOn = false;
    bool compressed = false;
    DWORD audioPos = 0;
    bool bufferLocked = false;
    std::vector<BYTE> audioBlock;
    // The callback hands out the address of this field, so it has to live here and not on the
    // callback's stack.
    WAVEFORMATEX waveFormat{};
    int cuePositionAt = 0; // the next cue of message 112
    int cueNameAt = 0;     // the next cue of message 113
    // Holds the converted cue position whose address message 112 gives out; the next message 112
    // overwrites it.
    LONG cueOut = 0;
    DWORD docFrames = 0;
    // Sample rate of the document's buffer, set by AEFillSaveRecord and used to convert cue
    // positions to the output rate.
    DWORD docRate = 0;
};
SaveState gSave;

} // namespace

// Returns the number of a new buffer holding the file's sound, or 0 on an unsupported format, a
// failure or a cancel. On success the buffer is handed over unlocked and the caller owns it.
int AELoadAudio(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return 0;
    LPVIOFILEINFO info = &d->fileInfo;
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = info->wChannels;
    format.wBitsPerSample = info->wBitsPerSample;
    format.wf.nSamplesPerSec = info->dwSamplesPerSec;
    // Bytes in one frame across its channels: 16-bit stereo gives 2 * 16 / 8 = 4.
    format.wf.nBlockAlign = static_cast<WORD>(format.wf.nChannels * format.wBitsPerSample / 8);
    format.wf.nAvgBytesPerSec = format.wf.nBlockAlign * format.wf.nSamplesPerSec;
    // The editor holds 8- and 16-bit sound of one or two channels only.
    if ((format.wf.nChannels != 1 && format.wf.nChannels != 2) ||
        (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || format.wf.nSamplesPerSec == 0) {
        AEMsg(2128, MB_ICONSTOP, 6031, 4, 2);
        return 0;
    }
    // The count is kept apart from the info record, because the loop depends on it and it is
    // written back to the record after reading.
    const DWORD frames = info->dwAudioFrames;
    const int buffer = AEAllocBuffer(&format, frames, 0);
    if (!buffer)
        return 0;
    if (!AELockBuffer(buffer)) {
        AEFreeBuffer(buffer);
        return 0;
    }
    void* reader = nullptr;
    const int begun = AEVideo->ReadAudioBegin(info, &reader);
    // A negative result brings up the library's error text, while 0 ends the load without a
    // message.
    if (begun < 1) {
        AEFreeBuffer(buffer);
        if (begun < 0)
            ShowLibraryError(0);
        return 0;
    }
    AEProgressRequest request{};
    request.cancellable = 1;
    request.textId = 4030;
    AEProgressBegin(AEhInstance, frames, &request);
    // One second of sound per read, or the whole sound if it is shorter.
    DWORD chunk = std::min(frames, format.wf.nSamplesPerSec);
    DWORD done = 0;
    int result = buffer;
    while (done < frames) {
        const DWORD left = frames - done;
        // A tail of up to 20 frames is joined to the last full chunk instead of costing a read of
        // its own. At 44100 Hz with 88210 frames, the first read takes 44100 and the second takes
        // the remaining 44110. The sum is made in 64 bits so that a very high sample rate cannot
        // wrap it.
        if (left <= static_cast<ULONGLONG>(chunk) + 20)
            chunk = left;
        void* samples = nullptr;
        if (AEVideo->ReadAudio(info, static_cast<int>(done), static_cast<int>(chunk), &samples, reader) < 1 ||
            !samples) {
            // This exit does its own clean-up and shows a message; a failed write or a cancel
            // instead leaves the loop with result 0 and goes through the common ending below.
            AEVideo->ReadAudioEnd(info, reader);
            AEProgressEnd(AEhInstance);
            AEFreeBuffer(buffer);
            AEMsg(2005, MB_ICONSTOP, 6031, 4, 1);
            return 0;
        }
        if (!AEWriteNext(buffer, chunk, samples)) {
            result = 0;
            break;
        }
        done += chunk;
        chunk = std::min(chunk, frames - done);
        if (AEProgressStep(AEhInstance, done) == 1) {
            result = 0;
            break;
        }
    }
    AEVideo->ReadAudioEnd(info, reader);
    info->dwAudioFrames = frames;
    AEProgressEnd(AEhInstance);
    if (!result) {
        AEFreeBuffer(buffer);
        return 0;
    }
    AEUnlockBuffer(buffer);
    return buffer;
}

// Fills the slot's cues from a block made of 4 leading bytes and then 68-byte records, each a
// little-endian position followed by the name. Returns the number taken, which may be lower than
// count, or 0 if the input is unusable or the slot's arrays cannot grow.
int AETakeCueRecords(int slot, const BYTE* block, size_t bytes, int count) {
    AEDocSlot* d = AEDoc(slot);
    if (!d || !block || bytes < 4 || count <= 0)
        return 0;
    // Only whole records that are present count: 140 bytes give (140 - 4) / 68 = 2. The earlier
    // test for at least 4 bytes keeps this subtraction from wrapping.
    const size_t fit = (bytes - 4) / 68;
    const int n = static_cast<int>(std::min<size_t>({static_cast<size_t>(count), fit, AE_MAX_CUES}));
    // A nonzero answer means failure here, and the slot's cues are left as they were.
    if (!AEGrowCues(slot, n))
        return 0;
    for (int i = 0; i < n; ++i) {
        const BYTE* record = block + 4 + static_cast<size_t>(i) * 68;
        // The top byte is widened to DWORD before the shift, since shifting it as an int could run
        // into the sign bit.
        const DWORD position = record[0] | (record[1] << 8) | (record[2] << 16) | (static_cast<DWORD>(record[3]) << 24);
        // Positions are stored signed, so anything above 0x7FFFFFFF is capped instead of turning
        // negative.
        d->cuePos[i] = static_cast<LONG>(std::min<DWORD>(position, 0x7FFFFFFF));
        std::memcpy(d->cueNames[i], record + 4, AE_CUE_NAME - 1);
        d->cueNames[i][AE_CUE_NAME - 1] = 0;
    }
    // The count is set last, once the records it covers are filled.
    d->cueCount = n;
    return n;
}

void AEReadCues(LPVIOFILEINFO info, int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    d->cueCount = 0;
    // With no buffer the call answers with the number of cues; the second call below fills the
    // block and its answer is taken as a byte count.
    int n = AEVideo->GetMiscData(info, 111, nullptr, 0);
    if (n <= 0)
        return;
    // The count a file claims is capped before it sizes anything.
    n = std::min(n, AE_MAX_CUES);
    // Three cues need 3 * 68 + 4 = 208 bytes. The block is allocated 4 bytes larger than the size
    // given to the library.
    const size_t bytes = static_cast<size_t>(n) * 68 + 4;
    std::vector<BYTE> block(bytes + 4, 0);
    const int got = AEVideo->GetMiscData(info, 111, block.data(), static_cast<int>(bytes));
    if (got <= 0)
        return;
    // Passing the smaller of the two sizes keeps the parser inside what was both requested and
    // delivered.
    AETakeCueRecords(slot, block.data(), std::min<size_t>(static_cast<size_t>(got), bytes), n);
}

// Replaces the slot's title, text and preview with those of its file. What the file lacks ends up
// empty or null, so nothing of an earlier file stays behind.
void AEReadFileTexts(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    d->infoText[0] = d->infoTitle[0] = 0;
    if (AEVideo->GetMiscData(&d->fileInfo, 102, d->infoText, sizeof d->infoText - 1) <= 0)
        d->infoText[0] = 0;
    // The size passed to the library leaves out the last byte, so a terminator always fits here
    // even if the text fills the rest.
    d->infoText[sizeof d->infoText - 1] = 0;
    if (AEVideo->GetMiscData(&d->fileInfo, 101, d->infoTitle, sizeof d->infoTitle - 1) <= 0)
        d->infoTitle[0] = 0;
    d->infoTitle[sizeof d->infoTitle - 1] = 0;
    if (d->preview) {
        GlobalFree(d->preview);
        d->preview = nullptr;
    }
    LPBITMAPINFOHEADER picture = nullptr;
    if (AEVideo->GetPreview(&d->fileInfo, &picture) > 0 && picture) {
        // The library gives a pointer to a locked block. The slot keeps its handle instead,
        // unlocked, and owns it until the next call frees it.
        d->preview = GlobalHandle(picture);
        GlobalUnlock(d->preview);
    }
}

// Prepares the save record from the slot's file information, buffer, texts and preview. With keep
// at 0 the record is cleared first; otherwise fields not set here keep their values.
void AEFillSaveRecord(int slot, LPVIOSAVEINFO info, int keep) {
    AEDocSlot* d = AEDoc(slot);
    AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
    if (!d || !b || !info)
        return;
    if (!keep)
        std::memset(info, 0, sizeof *info);
    info->dwSize = sizeof *info;
    info->dwFormat = d->fileInfo.dwFormat;
    // This comes before the sound fields are set, so that the buffer's format and length win over
    // whatever the file's information supplies.
    if (d->fileInfoValid)
        AEVideo->SetV2S(&d->fileInfo, info);
    // The document's own sound, which may differ from its file's.
    info->wHasAudio = 1;
    info->dwFormatTag = WAVE_FORMAT_PCM;
    info->wChannels = info->wOutChannels = b->format.wf.nChannels;
    info->wBitsPerSample = info->wOutBitsPerSample = b->format.wBitsPerSample;
    info->dwSamplesPerSec = info->dwOutSamplesPerSec = b->format.wf.nSamplesPerSec;
    info->dwAudioFrames = b->frames;
    gSave.docFrames = b->frames;
    gSave.docRate = b->format.wf.nSamplesPerSec;
    auto textBlock = [](const char* text) -> void* {
        if (!text[0])
            return nullptr;
        HGLOBAL h = LockedCopy(text, std::strlen(text) + 2);
        return h ? GlobalLock(h) : nullptr; // the library frees it
    };
    info->pText101 = textBlock(d->infoTitle);
    info->pText102 = textBlock(d->infoText);
    if (d->preview) {
        if (void* p = GlobalLock(d->preview)) {
            // The record gets its own copy, so the document's preview stays with the slot whatever
            // becomes of the record's block.
            HGLOBAL copy = LockedCopy(p, GlobalSize(d->preview));
            GlobalUnlock(d->preview);
            info->pPreview = copy ? GlobalLock(copy) : nullptr;
        }
    }
}

void AESetSaveSlot(int slot) {
    gSave.slot = slot;
}

int AESaveWasCancelled() {
    return gSave.cancelled ? 1 : 0;
}

// Runs one save and returns 1 only if the library reports success and the callback noted neither a
// cancel nor a failure. The flags are cleared here as well as in message 5, so a save that ends
// before that message does not inherit old ones.
int AERunSave(LPVIOSAVEINFO info) {
    gSave.cancelled = false;
    gSave.failed = false;
    c32ResetDLLErrInfo();
    const int result = info->wHasVideo ? AEVideo->SaveVideo(AEhwndFrame, info, AESaveCallback)
                                       : AEVideo->SaveAudio(AEhwndFrame, info, AESaveCallback);
    // A cancel was the user's own choice, so it brings up no error message.
    if (result < 1 && !gSave.cancelled)
        ShowLibraryError(2103);
    return result >= 1 && !gSave.cancelled && !gSave.failed ? 1 : 0;
}

// Answers the library's requests during a save: 1 to go on, 0 to refuse or stop, -2 for a message
// not handled here. Results go out through out1 and out2 as pointers to storage that outlasts the
// call.
int CALLBACK AESaveCallback(LPVIOSAVEINFO info, int message, int index, int count, void*, void** out1,
                            void** out2) {
    // Sampled before the switch because message 5 clears the flag. After a cancel the answers are
    // 0, yet the switch still runs, so messages 6, 10 and 12 can close the progress display, the
    // video reader and the buffer lock.
    const bool cancelledBefore = gSave.cancelled;
    int answer = 1;
    AEDocSlot* d = AEDoc(gSave.slot);
    switch (message) {
    case 1: {
        LPBITMAPINFOHEADER header = nullptr;
        int key = 0;
        if (!cancelledBefore && gSave.videoOn && info->pSource &&
            AEVideo->ReadCompVideo(info->pSource, index, &header, &key, static_cast<int>(info->dwCompValue),
                                   gSave.videoReader) == 1 &&
            header) {
            if (out2)
                *out2 = header;
            ++gSave.framesDelivered;
        } else {
            gSave.failed = true;
            answer = 0;
        }
        break;
    }
    case 2:
        if (out2)
            *out2 = nullptr;
        if (out1)
            *out1 = &gSave.waveFormat;
        info->dwAudioGiven = 0;
        ++gSave.framesDelivered;
        break;
    case 3:
    case 101:
    case 102:
        answer = 0;
        break;
    case 4: {
        // Static because the library receives a pointer to it; the next message 4 overwrites the
        // name.
        static char name[AE_MAX_PATH];
        if (AECreateTempFile(name, 0, "AE32")) {
            if (out2)
                *out2 = name;
        } else {
            answer = 0;
        }
        break;
    }
    case 5: {
        gSave.cancelled = gSave.failed = false;
        gSave.framesDelivered = 0;
        gSave.videoReader = nullptr;
        gSave.compressed = true;
        AEProgressRequest request{};
        request.cancellable = 1;
        request.textId = 4006;
        const LONGLONG units = static_cast<LONGLONG>(info->dwVideoSteps) + info->dwAudioSteps;
        // The total is at least 1, so the progress display never starts with an empty range.
        AEProgressBegin(AEhInstance, std::max<LONGLONG>(units, 1), &request);
        break;
    }
    case 6:
        AEProgressStep(AEhInstance, static_cast<LONGLONG>(info->dwVideoSteps) + info->dwAudioSteps);
        AEProgressEnd(AEhInstance);
        break;
    case 7:
    case 8:
        break;
    // Opens the reader that message 1 draws frames from and message 10 closes.
    case 9: {
        int flags = 1;
        if (info->pSource)
            AEVideo->ReadVideoBegin(info->pSource, &flags, &gSave.videoReader, 0);
        gSave.videoOn = true;
        break;
    }
    case 10:
        if (gSave.videoOn && info->pSource)
            AEVideo->ReadVideoEnd(info->pSource, gSave.videoReader);
        gSave.videoOn = false;
        gSave.videoReader = nullptr;
        break;
    case 11: {
        AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
        // The buffer is locked once and stays locked until message 12. A repeated message 11 in
        // between succeeds without rewinding audioPos.
        if (!cancelledBefore && b && !gSave.bufferLocked && AELockBuffer(d->buffer)) {
            gSave.waveFormat = WAVEFORMATEX{};
            gSave.waveFormat.wFormatTag = WAVE_FORMAT_PCM;
            gSave.waveFormat.nChannels = b->format.wf.nChannels;
            gSave.waveFormat.nSamplesPerSec = b->format.wf.nSamplesPerSec;
            gSave.waveFormat.nAvgBytesPerSec = b->format.wf.nAvgBytesPerSec;
            gSave.waveFormat.nBlockAlign = b->format.wf.nBlockAlign;
            gSave.waveFormat.wBitsPerSample = b->format.wBitsPerSample;
            gSave.audioPos = 0;
            gSave.bufferLocked = true;
        } else if (!gSave.bufferLocked) {
            gSave.failed = true;
            answer = 0;
        }
        break;
    }
    case 12:
        if (gSave.bufferLocked && d)
            AEUnlockBuffer(d->buffer);
        gSave.bufferLocked = false;
        gSave.audioBlock.clear();
        // Clearing alone would keep the capacity, which can reach 64 MiB, so the memory is asked
        // to be given back too.
        gSave.audioBlock.shrink_to_fit();
        break;
    // Delivers the next count frames from audioPos. The block belongs to gSave, and its pointer
    // holds until a later message 13 has to grow it or message 12 drops it.
    case 13: {
        AEBufferRec* b = d ? AEBuffer(d->buffer) : nullptr;
        const DWORD blockAlign = b ? b->format.wf.nBlockAlign : 0;
        // A block of at most 64 MiB, grown for every larger count.
        if (!gSave.bufferLocked || !b || blockAlign == 0 || count <= 0 ||
            static_cast<ULONGLONG>(count) * blockAlign > (64ull << 20)) {
            gSave.failed = true;
            answer = 0;
            break;
        }
        const size_t bytes = (static_cast<size_t>(count) + 10) * blockAlign;
        if (gSave.audioBlock.size() < bytes)
            gSave.audioBlock.resize(bytes);
        const DWORD remaining = b->frames > gSave.audioPos ? b->frames - gSave.audioPos : 0;
        const DWORD given = std::min<DWORD>(remaining, static_cast<DWORD>(count));
        // Past the end of the sound the block is filled with silence, which is 0x80 for unsigned
        // 8-bit samples and 0 for 16-bit ones. With 10000 frames, audioPos 9600 and count 1000,
        // 400 frames are real and 600 are silence.
        if (given < static_cast<DWORD>(count))
            std::memset(gSave.audioBlock.data() + static_cast<size_t>(given) * blockAlign,
                        b->format.wBitsPerSample == 8 ? 0x80 : 0,
                        static_cast<size_t>(count - given) * blockAlign);
        // Seeking before each read ties the data to audioPos, whatever position the buffer was
        // left at.
        if (given > 0 && (!AESeekFrame(d->buffer, gSave.audioPos) ||
                          !AEReadNext(d->buffer, given, gSave.audioBlock.data()))) {
            gSave.failed = true;
            answer = 0;
            break;
        }
        if (out2)
            *out2 = gSave.audioBlock.data();
        if (out1)
            *out1 = &gSave.waveFormat;
        // The full count is reported, silence included, while audioPos moves on by the real frames
        // only and so cannot pass the end of the buffer.
        info->dwAudioGiven = static_cast<DWORD>(count);
        gSave.audioPos += given;
        break;
    }
    case 14:
        gSave.compressed = true;
        break;
    case 110:
        if (out2)
            *out2 = d ? &d->cueCount : nullptr;
        // Asking for the cue count starts both cue walks again from the first cue.
        gSave.cuePositionAt = gSave.cueNameAt = 0;
        answer = d ? 1 : 0;
        break;
    case 112:
        if (!d || d->cueCount <= 0) {
            answer = 0;
            break;
        }
        {
            const LONG position = d->cuePos[gSave.cuePositionAt];
            // Scales a position from the document's rate to the output's, in 64 bits because the
            // product soon exceeds 32. Position 44100 at 44100 Hz becomes 22050 at 22050 Hz; if
            // the output has 22050 frames, the clamp then moves it to the last one, 22049.
            const LONGLONG converted =
                gSave.docRate ? static_cast<LONGLONG>(position) * info->dwSamplesPerSec / gSave.docRate : position;
            const LONGLONG last = info->dwAudioFrames > 0 ? static_cast<LONGLONG>(info->dwAudioFrames) - 1 : 0;
            gSave.cueOut = static_cast<LONG>(std::clamp<LONGLONG>(converted, 0, last));
            if (out2)
                *out2 = &gSave.cueOut;
            // The request carries no cue number that is used here, so the walk is kept in gSave
            // and wraps to the first cue after the last.
            gSave.cuePositionAt = (gSave.cuePositionAt + 1) % d->cueCount;
        }
        break;
    case 113:
        if (!d || d->cueCount <= 0) {
            answer = 0;
            break;
        }
        if (out2)
            *out2 = d->cueNames[gSave.cueNameAt];
        // Names have a counter of their own, so the library may ask for positions and names in
        // turn or in separate passes.
        gSave.cueNameAt = (gSave.cueNameAt + 1) % d->cueCount;
        break;
    default:
        answer = -2;
        break;
    }
    // Any answer but -1 from the progress display counts as a cancel here. Unhandled messages do
    // not touch the display.
    if (answer != -2 && AEProgressStep(AEhInstance, gSave.framesDelivered) != -1)
        gSave.cancelled = true;
    if (cancelledBefore || gSave.cancelled)
        return 0;
    return answer;
}

// Returns 1 if the file is a RIFF wave whose format is not plain PCM or has more than 16 bits per
// sample. It gives 0 for other files, and also when no complete format chunk lies within the first
// 4096 bytes.
int AEWaveReducedOnRead(LPCSTR path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return 0;
    BYTE head[4096];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return 0;
    size_t at = 12;
    while (at + 8 <= n) {
        const DWORD size = head[at + 4] | (head[at + 5] << 8) | (head[at + 6] << 16) |
                           (static_cast<DWORD>(head[at + 7]) << 24);
        if (std::memcmp(head + at, "fmt ", 4) == 0) {
            if (size < 16 || at + 8 + 16 > n)
                return 0;
            const BYTE* fmt = head + at + 8;
            int tag = fmt[0] | (fmt[1] << 8);
            const int bits = fmt[14] | (fmt[15] << 8);
            // The extensible form names its real tag in its SubFormat.
            if (tag == WAVE_FORMAT_EXTENSIBLE && size >= 40 && at + 8 + 40 <= n)
                tag = fmt[24] | (fmt[25] << 8);
            return tag != WAVE_FORMAT_PCM || bits > 16 ? 1 : 0;
        }
        // A chunk larger than the bytes read would end the search anyway; leaving here also keeps
        // the addition below from overflowing.
        if (size > n)
            return 0;
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return 0;
}

int AEIsLayer3File(LPCSTR path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return 0;
    BYTE head[1000];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Tests the first two bytes for an MPEG-1 frame header with the layer bits at 01, which stand
    // for Layer III. 0xFB passes, since (0xFB >> 1) & 3 is 1, while 0xFD gives 2 and fails. A file
    // that begins with a tag gives 0.
    return n >= 2 && head[0] == 0xFF && head[1] > 0xF7 && ((head[1] >> 1) & 3) == 1 ? 1 : 0;
}

// Checks a bitmap without its file header: info header, colour table, then rows. Returns 0 if it
// is usable, 7 for a bad header, 8 for an unsupported format or size, 9 for a bad colour count and
// 10 if the data is too short.
int AECheckPreviewBitmap(const BYTE* packed, size_t bytes) {
    if (!packed || bytes < sizeof(BITMAPINFOHEADER))
        return 7;
    BITMAPINFOHEADER h;
    // Copied out because the bytes need not be aligned for the structure.
    std::memcpy(&h, packed, sizeof h);
    if (h.biSize < 40 || h.biSize > bytes)
        return 7;
    const int bits = h.biBitCount;
    // A negative height is allowed and means rows stored top down. The limits on both sides also
    // keep the size sums below far from overflow.
    if (h.biPlanes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24) ||
        h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32768 ||
        h.biHeight > 32768 || h.biHeight < -32768)
        return 8;
    const ULONGLONG maxColours = 1ull << bits;
    if (h.biClrUsed > maxColours && bits <= 8)
        return 9;
    if (bits > 8 && h.biClrUsed > 256)
        return 9;
    // At up to 8 bits, a count of 0 means a full table, such as 256 entries for 8 bits.
    const ULONGLONG colours = bits <= 8 ? (h.biClrUsed ? h.biClrUsed : maxColours) : h.biClrUsed;
    // Rows are padded to 4 bytes. At 160 x 120 and 24 bits, a row is (3840 + 31) / 32 * 4 = 480
    // bytes, so with a 40-byte header 40 + 480 * 120 = 57640 bytes are needed.
    const ULONGLONG stride = (static_cast<ULONGLONG>(h.biWidth) * bits + 31) / 32 * 4;
    const ULONGLONG rows = static_cast<ULONGLONG>(h.biHeight < 0 ? -static_cast<LONGLONG>(h.biHeight) : h.biHeight);
    const ULONGLONG needed = h.biSize + colours * 4 + stride * rows;
    if (needed > bytes)
        return 10;
    return 0;
}

// Loads a bitmap file as a preview and returns 1 with an unlocked global block that the caller
// owns. On failure it shows a message, returns 0 and leaves the handle null.
int AEReadPreviewFile(LPCSTR path, HGLOBAL* picture) {
    *picture = nullptr;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return AEMsg(2001, MB_ICONEXCLAMATION, 6023, 2, 4, path), 0;
    BYTE fileHeader[14];
    std::vector<BYTE> rest;
    bool ok = std::fread(fileHeader, 1, sizeof fileHeader, f) == sizeof fileHeader && fileHeader[0] == 'B' &&
              fileHeader[1] == 'M';
    if (ok) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 14, SEEK_SET);
        // A file outside these sizes leaves the vector empty, and the check below then rejects it
        // with code 7.
        if (size > 14 && size < (64l << 20)) {
            rest.resize(static_cast<size_t>(size - 14));
            // Shrinks to what was really read, so a short read is judged by its true length.
            rest.resize(std::fread(rest.data(), 1, rest.size(), f));
        }
    }
    std::fclose(f);
    if (!ok)
        return AEMsg(2113, MB_ICONEXCLAMATION, 6023, 2, 5, path), 0;
    if (const int code = AECheckPreviewBitmap(rest.data(), rest.size()))
        return AEMsg(2113, MB_ICONEXCLAMATION, 6023, 2, code, path), 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, rest.data(), sizeof h);
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Starts as the picture unchanged, which is what remains for 1- and 4-bit images, for an exact
    // 160 x 120 and when resampling fails.
    std::vector<BYTE> result = rest;
    if ((h.biBitCount == 8 || h.biBitCount == 16 || h.biBitCount == 24) && (h.biWidth != 160 || height != 120)) {
        // Scaled to fit 160 x 120 with its proportions kept.
        int w = 160, ht = 120;
        // Cross-multiplying compares the proportions without fractions. A 320 x 100 picture is
        // wider than 4:3 and becomes 160 x 50; a 100 x 200 one becomes 60 x 120. Smaller pictures
        // are enlarged. The lower bound of 1 matters for extreme shapes: 32768 x 1 would otherwise
        // get height 0.
        if (static_cast<LONGLONG>(h.biWidth) * 120 > static_cast<LONGLONG>(height) * 160)
            ht = std::max(1, static_cast<int>(static_cast<LONGLONG>(height) * 160 / h.biWidth));
        else
            w = std::max(1, static_cast<int>(static_cast<LONGLONG>(h.biWidth) * 120 / height));
        // An 8-bit result has room for 256 entries even if the file's table is shorter, and
        // biClrUsed is set to match further down.
        const size_t colours = h.biBitCount == 8 ? 256 : 0;
        const size_t head = h.biSize + colours * 4;
        const size_t stride = (static_cast<size_t>(w) * h.biBitCount + 31) / 32 * 4;
        std::vector<BYTE> scaled(head + stride * static_cast<size_t>(ht), 0);
        // The colour table as the file has it (fewer entries leave the rest black).
        const size_t have = h.biBitCount == 8 ? (h.biClrUsed ? h.biClrUsed : 256) : 0;
        std::memcpy(scaled.data(), rest.data(), h.biSize + std::min(have, colours) * 4);
        BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(scaled.data());
        const BYTE* srcBits = rest.data() + h.biSize + have * 4;
        const int mode = h.biBitCount == 8 ? 1 : h.biBitCount == 16 ? 2 : 3;
        if (vcResample(mode, srcBits, &h, scaled.data() + head, w, ht, 2)) {
            out->biWidth = w;
            // The sign is carried over so that the row order stays as in the source.
            out->biHeight = h.biHeight < 0 ? -ht : ht;
            out->biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(ht));
            out->biClrUsed = colours ? 256 : 0;
            result.swap(scaled);
        }
    }
    *picture = LockedCopy(result.data(), result.size());
    if (!*picture)
        return AEMsg(2004, MB_ICONEXCLAMATION, 6023, 2, 7), 0;
    // Undoes the lock that LockedCopy leaves on the block.
    GlobalUnlock(*picture);
    return 1;
}
