// Save records: their options per format, the packed form that hosts keep,
// codec settings blocks and the save itself; with the helpers the formats'
// writers share.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Format.h"

namespace z32video {
namespace {

// Written low byte first, the number puts the letters Z, V, S, D at the start of the block in that
// order.
constexpr DWORD kPackMagic = 0x4453565A; // "ZVSD"
constexpr DWORD kPackVersion = 1;
// Five 32-bit fields: magic, version, total size, format identifier and record size. The record
// follows at 20, the length of the format's own block at 464 and that block at 468.
constexpr size_t kPackHeader = 20;
constexpr size_t kRecordImage = 444;

// The caller must set dwSize before any call. Null is tested first, so the size is read only from
// a record that is there.
bool ValidSave(const VIOSAVEINFO* info) {
    return info && info->dwSize == sizeof(VIOSAVEINFO);
}

// Gives null both for an index without a format and for a format that cannot save, so callers need
// one test. An index of 0xFFFFFFFF reaches FormatAt as -1.
Format* SavableAt(DWORD index) {
    Format* f = FormatAt(static_cast<int>(index));
    return f && f->CanSave() ? f : nullptr;
}

// The record's fields at their places in the 444-byte layout; pointers are
// not kept.
struct Image {
    BYTE* p;
    // Bytes are stored low first whatever the machine's own order: 0x0140 becomes 40 01.
    void W16(size_t at, WORD v) { p[at] = static_cast<BYTE>(v), p[at + 1] = static_cast<BYTE>(v >> 8); }
    void W32(size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = static_cast<BYTE>(v >> (8 * i));
    }
};
struct ImageReader {
    const BYTE* p;
    WORD R16(size_t at) const { return static_cast<WORD>(p[at] | (p[at + 1] << 8)); }
    DWORD R32(size_t at) const {
        // The top byte is widened to DWORD before the shift; as an int, a value of 128 or more
        // would be shifted into the sign bit.
        return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<DWORD>(p[at + 3]) << 24);
    }
};

// The offsets must stay in step with ReadRecord, as packed blocks are kept by hosts and read back
// later. Places that no line sets, such as 20 to 23 and 412 to 443, are zero rather than whatever
// the target held.
void WriteRecord(const VIOSAVEINFO& s, BYTE* out) {
    std::memset(out, 0, kRecordImage);
    Image w{out};
    w.W32(0, kRecordImage);
    w.W16(4, s.wHasVideo), w.W16(6, s.wHasAudio), w.W32(8, s.dwHostCaps), w.W32(12, s.dwHost12);
    w.W32(16, s.dwHost16), w.W32(24, s.dwStreams), w.W32(28, s.dwRate), w.W16(32, s.wWidth);
    w.W16(34, s.wHeight), w.W16(36, s.w36), w.W16(38, s.wReserved38), w.W32(40, s.dwFrames);
    w.W16(44, s.wBitCount), w.W16(46, s.wReserved46), w.W32(48, s.dwCompression), w.W32(52, s.dwAudioFrames);
    w.W16(56, s.wChannels), w.W16(58, s.wBitsPerSample), w.W32(60, s.dwSamplesPerSec);
    w.W16(64, s.wOutChannels), w.W16(66, s.wOutBitsPerSample), w.W32(68, s.dwOutSamplesPerSec);
    w.W32(72, s.dwFormatTag);
    // Copies 259 bytes, so the byte at 335 keeps its zero from the memset and ends the name even
    // when the field is full.
    std::memcpy(out + 76, s.szFileName, 259);
    w.W32(348, s.dwFormat), w.W32(352, s.dwReserved352), w.W32(360, s.dwReserved360);
    w.W32(368, s.dwDataRate), w.W32(372, s.dwMaxDataRate), w.W32(376, s.dwBytesWritten);
    w.W32(380, s.dwVideoSteps), w.W32(384, s.dwAudioSteps), w.W32(388, s.dwCompValue);
    w.W32(392, s.dwAudioGiven), w.W32(396, s.dwKeepPartial), w.W32(400, s.dwReserved400[0]);
    w.W32(404, s.dwReserved400[1]), w.W32(408, s.dwAddToLibrary);
}

// Fills only the stored fields. dwSize and the pointers in the record stay as they were, so the
// caller must have dealt with an old private block beforehand.
void ReadRecord(const BYTE* in, VIOSAVEINFO& s) {
    ImageReader r{in};
    s.wHasVideo = r.R16(4), s.wHasAudio = r.R16(6), s.dwHostCaps = r.R32(8), s.dwHost12 = r.R32(12);
    s.dwHost16 = r.R32(16), s.dwStreams = r.R32(24), s.dwRate = r.R32(28), s.wWidth = r.R16(32);
    s.wHeight = r.R16(34), s.w36 = r.R16(36), s.wReserved38 = r.R16(38), s.dwFrames = r.R32(40);
    s.wBitCount = r.R16(44), s.wReserved46 = r.R16(46), s.dwCompression = r.R32(48), s.dwAudioFrames = r.R32(52);
    s.wChannels = r.R16(56), s.wBitsPerSample = r.R16(58), s.dwSamplesPerSec = r.R32(60);
    s.wOutChannels = r.R16(64), s.wOutBitsPerSample = r.R16(66), s.dwOutSamplesPerSec = r.R32(68);
    s.dwFormatTag = r.R32(72);
    std::memcpy(s.szFileName, in + 76, 259);
    // The stored name may come without a terminator, so one is set after the 259 bytes.
    s.szFileName[259] = '\0';
    s.dwFormat = r.R32(348), s.dwReserved352 = r.R32(352), s.dwReserved360 = r.R32(360);
    s.dwDataRate = r.R32(368), s.dwMaxDataRate = r.R32(372), s.dwBytesWritten = r.R32(376);
    s.dwVideoSteps = r.R32(380), s.dwAudioSteps = r.R32(384), s.dwCompValue = r.R32(388);
    s.dwAudioGiven = r.R32(392), s.dwKeepPartial = r.R32(396), s.dwReserved400[0] = r.R32(400);
    s.dwReserved400[1] = r.R32(404), s.dwAddToLibrary = r.R32(408);
}

DWORD Le32(const BYTE* p) {
    return ImageReader{p}.R32(0);
}

} // namespace

// An output field that is set wins over the source field; 0, or 0xFFFFFFFF for the rate, means not
// set. With wOutChannels 0 and wChannels 2 the result is 2 channels. The range tests come after
// that choice: an output depth of 12 bits leaves the PcmFormat default and does not go back to the
// source's depth.
PcmFormat OutputAudio(const VIOSAVEINFO& info) {
    PcmFormat f;
    const int channels = info.wOutChannels ? info.wOutChannels : info.wChannels;
    const int bits = info.wOutBitsPerSample ? info.wOutBitsPerSample : info.wBitsPerSample;
    const DWORD rate = info.dwOutSamplesPerSec && info.dwOutSamplesPerSec != 0xFFFFFFFFu ? info.dwOutSamplesPerSec
                                                                                          : info.dwSamplesPerSec;
    if (channels >= 1 && channels <= 8)
        f.channels = channels;
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        f.bits = bits;
    if (rate >= 1000 && rate <= 384000)
        f.rate = static_cast<int>(rate);
    return f;
}

// The samples are not copied: the pointer handed back is the one the host gave. When the host
// answers neither message, the result is false with null samples and a count of 0.
bool PullAudio(LPVIOSAVEINFO info, VIOSAVEPROC proc, int first, int count, const BYTE** samples, int* given) {
    *samples = nullptr;
    *given = 0;
    void* format = nullptr;
    void* data = nullptr;
    // Cleared first, so that a number left from an earlier block is not taken for this one's.
    info->dwAudioGiven = 0;
    // Message 13 answers with the samples in out2 and their number in the
    // record; a host that knows only message 2 answers that one.
    if (proc(info, VIO_MSG_AUDIOBLOCK, first, count, nullptr, &format, &data) == 1 && data) {
        // With 1024 asked for, an answer of 600 gives 600 and one of 5000 is cut to 1024. A host
        // that leaves the field at 0 is taken to have delivered the full count.
        const int n = static_cast<int>(std::min<DWORD>(info->dwAudioGiven ? info->dwAudioGiven : count, count));
        *samples = static_cast<const BYTE*>(data);
        *given = n;
        return n > 0;
    }
    // Reset because the first call may have set them even though its answer was not accepted.
    format = nullptr;
    data = nullptr;
    if (proc(info, VIO_MSG_GETAUDIO, first, count, nullptr, &format, &data) == 1 && data) {
        *samples = static_cast<const BYTE*>(data);
        *given = count;
        return true;
    }
    return false;
}

// The temporary is placed in the target's own folder so that ReplaceWith can rename it within one
// file system. For process 42, "/v/a.avi" gives "/v/.~42.a.avi.tmp". The process number keeps two
// programs apart, but two saves to one path within a process share the name.
std::string TemporaryBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "/.~" + std::to_string(getpid()) + "." + name + ".tmp";
}

// rename puts the new file in place of an old one in a single step, so the path does not show a
// half-written file. On failure the temporary is deleted and the old file remains.
bool ReplaceWith(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace z32video

using namespace z32video;

// Readies the record for saving: settles on a format, lets go of a block that belongs to another
// one, then has the format fill in its options. A block made here is noted with its format, so
// that it can later be freed by the one that made it.
int zVideoGetSaveFileInfo(LPVIOSAVEINFO info) {
    if (!ValidSave(info))
        return Fail(3200, 501);
    // The mutex is recursive, so a format that calls back into the library on this thread does not
    // block itself.
    std::lock_guard<std::recursive_mutex> guard(LibraryLock());
    Format* f = SavableAt(info->dwFormat);
    if (!f) {
        // An index that cannot be used falls back to the first format that can save, and the
        // choice is written back for the host to see.
        for (int i = 0; i < FormatCount() && !f; ++i)
            f = SavableAt(static_cast<DWORD>(i));
        if (!f)
            return Fail(4029, 502);
        info->dwFormat = static_cast<DWORD>(f->index);
    }
    // A block attached for another format goes with that format.
    if (Format* owner = SaveBlockOwner(info); owner && owner != f) {
        // The address is taken before the free because the format may clear pPrivate, and
        // ForgetSaveBlock still needs to know which block went.
        const void* block = info->pPrivate;
        owner->FreeSaveOptionInfo(info);
        ForgetSaveBlock(block);
        info->pPrivate = nullptr;
    }
    const int result = f->GetSaveOptionInfo(info);
    if (result > 0)
        NoteSaveBlock(info, f);
    return result;
}

int zVideoFreeSaveFileInfo(LPVIOSAVEINFO info) {
    if (!ValidSave(info))
        return Fail(3200, 511);
    std::lock_guard<std::recursive_mutex> guard(LibraryLock());
    // The noted owner comes before dwFormat, since the host may have changed dwFormat after the
    // block was attached.
    Format* owner = SaveBlockOwner(info);
    if (!owner)
        owner = SavableAt(info->dwFormat);
    if (owner && info->pPrivate) {
        const void* block = info->pPrivate;
        owner->FreeSaveOptionInfo(info);
        ForgetSaveBlock(block);
        info->pPrivate = nullptr;
    }
    // These three are released by the library, not by the format. Clearing each pointer keeps a
    // second call from freeing the same memory again.
    for (void** p : {&info->pText101, &info->pText102, &info->pPreview}) {
        FreeLocked(*p);
        *p = nullptr;
    }
    return 1;
}

// Carries the properties of an opened file into a save record. Fields of a stream the file lacks
// are left as they were; dwStreams tells which count: 1 for video, 2 for audio, 3 for both.
int zVideoSetV2S(const VIOFILEINFO* file, LPVIOSAVEINFO info) {
    if (!file || !ValidSave(info))
        return Fail(3200, 521);
    info->wHasVideo = file->wHasVideo;
    info->wHasAudio = file->wHasAudio;
    info->dwStreams = (file->wHasVideo ? 1u : 0u) | (file->wHasAudio ? 2u : 0u);
    if (file->wHasVideo) {
        info->wWidth = file->wWidth;
        info->wHeight = file->wHeight;
        info->wBitCount = file->wBitCount;
        info->dwRate = file->dwRate;
        info->dwFrames = file->dwFrames;
        info->dwCompression = file->dwCompression;
    }
    if (file->wHasAudio) {
        info->dwAudioFrames = file->dwAudioFrames;
        // The output fields start equal to the source, so OutputAudio keeps the source's format
        // until the host changes them.
        info->wChannels = info->wOutChannels = file->wChannels;
        info->wBitsPerSample = info->wOutBitsPerSample = file->wBitsPerSample;
        info->dwSamplesPerSec = info->dwOutSamplesPerSec = file->dwSamplesPerSec;
        info->dwFormatTag = file->dwFormatTag;
    }
    return 1;
}

// Meant to be called twice: with a null target it only reports the size, then with a buffer of at
// least that size. For a format block of 100 bytes the total is 20 + 444 + 4 + 100 = 568.
int zVideoPackSaveData(LPVIOSAVEINFO info, void* target, int* size) {
    if (!ValidSave(info) || !size)
        return Fail(3200, 531);
    std::lock_guard<std::recursive_mutex> guard(LibraryLock());
    Format* f = SavableAt(info->dwFormat);
    if (!f)
        return Fail(3200, 532);
    int own = 0;
    if (f->PackSaveData(info, nullptr, &own) <= 0 || own < 0)
        return 0;
    const int total = static_cast<int>(kPackHeader + kRecordImage + 4) + own;
    if (!target) {
        *size = total;
        return 1;
    }
    if (*size < total)
        return Fail(3200, 533);
    BYTE* out = static_cast<BYTE*>(target);
    Image w{out};
    w.W32(0, kPackMagic), w.W32(4, kPackVersion), w.W32(8, static_cast<DWORD>(total));
    // The identifier is what finds the format again when unpacking; the index inside the record is
    // not relied on.
    w.W32(12, f->Identifier()), w.W32(16, kRecordImage);
    WriteRecord(*info, out + kPackHeader);
    w.W32(kPackHeader + kRecordImage, static_cast<DWORD>(own));
    // Tells the format how much room its block has.
    int written = own;
    if (own > 0 && f->PackSaveData(info, out + kPackHeader + kRecordImage + 4, &written) <= 0)
        return 0;
    *size = total;
    return 1;
}

int zVideoUnPackSaveData(LPVIOSAVEINFO info, const void* source, int nSize) {
    // 468 bytes is the smallest block, one with no format data. Testing this first lets the fields
    // below, the last of which ends at byte 467, be read.
    if (!ValidSave(info) || !source || nSize < static_cast<int>(kPackHeader + kRecordImage + 4))
        return Fail(3200, 541);
    const BYTE* in = static_cast<const BYTE*>(source);
    const DWORD total = Le32(in + 8);
    const DWORD own = Le32(in + kPackHeader + kRecordImage);
    if (Le32(in) != kPackMagic || Le32(in + 4) != kPackVersion || Le32(in + 16) != kRecordImage ||
        total > static_cast<DWORD>(nSize) || own > total - (kPackHeader + kRecordImage + 4))
        return Fail(4020, 542);
    std::lock_guard<std::recursive_mutex> guard(LibraryLock());
    const int index = zVideoGetFormatIndex(0, Le32(in + 12));
    Format* f = SavableAt(static_cast<DWORD>(index));
    if (!f)
        return Fail(4029, 543);
    // Unlike zVideoGetSaveFileInfo, this drops the old block even when the same format made it,
    // since the unpacked options replace it.
    if (Format* owner = SaveBlockOwner(info)) {
        const void* block = info->pPrivate;
        owner->FreeSaveOptionInfo(info);
        ForgetSaveBlock(block);
        info->pPrivate = nullptr;
    }
    ReadRecord(in + kPackHeader, *info);
    // ReadRecord has just put the stored index here. It is replaced by the index that the
    // identifier has now.
    info->dwFormat = static_cast<DWORD>(index);
    // A length of 0 means that the format stored nothing of its own, so it makes its options
    // afresh from the record just read.
    const int result = own ? f->UnPackSaveData(info, in + kPackHeader + kRecordImage + 4, static_cast<int>(own))
                           : f->GetSaveOptionInfo(info);
    if (result > 0)
        NoteSaveBlock(info, f);
    return result;
}

// Uses the same two calls as zVideoPackSaveData, but the block holds only the format's settings
// after 12 bytes: identifier, length and a zero. Settings of 40 bytes take 52.
int zVideoSetSettingsBufFromSaveData(LPVIOSAVEINFO info, void* buffer, int* size) {
    if (!ValidSave(info) || !size)
        return Fail(3200, 551);
    Format* f = SavableAt(info->dwFormat);
    if (!f)
        return Fail(3200, 552);
    int own = 0;
    if (f->SetSettingsBuf(info, nullptr, &own) <= 0 || own < 0)
        return 0;
    if (!buffer) {
        *size = 12 + own;
        return 1;
    }
    if (*size < 12 + own)
        return Fail(3200, 553);
    BYTE* out = static_cast<BYTE*>(buffer);
    Image w{out};
    w.W32(0, f->Identifier()), w.W32(4, static_cast<DWORD>(own)), w.W32(8, 0);
    int written = own;
    if (own > 0 && f->SetSettingsBuf(info, out + 12, &written) <= 0)
        return 0;
    *size = 12 + own;
    return 1;
}

// Both arguments must be whole blocks from zVideoSetSettingsBufFromSaveData, as their lengths are
// read from the blocks themselves. Different formats or a null give 2 and identical bytes give 1;
// only then is the format asked to judge.
int zVideoCompareVioSettings(const void* a, const void* b) {
    if (!a || !b)
        return 2;
    const BYTE* pa = static_cast<const BYTE*>(a);
    const BYTE* pb = static_cast<const BYTE*>(b);
    if (Le32(pa) != Le32(pb))
        return 2;
    const DWORD na = Le32(pa + 4), nb = Le32(pb + 4);
    if (na == nb && std::memcmp(pa + 12, pb + 12, na) == 0)
        return 1;
    Format* f = FormatAt(zVideoGetFormatIndex(0, Le32(pa)));
    if (!f)
        return 2;
    return f->CompareSettings(pa + 12, static_cast<int>(na), pb + 12, static_cast<int>(nb));
}

int zVideoSaveVideo(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    if (!ValidSave(info) || !proc)
        return Fail(3200, 561);
    // An unusable index is an error here, with no search for another format: the options in the
    // record were made for this one.
    Format* f = SavableAt(info->dwFormat);
    if (!f)
        return Fail(3200, 562);
    // The lock is not held: a host's callback may read files through the
    // library, also from a format's own threads.
    return f->SaveVideo(owner, info, proc);
}

int zVideoSaveAudio(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    if (!ValidSave(info) || !proc)
        return Fail(3200, 571);
    Format* f = SavableAt(info->dwFormat);
    if (!f)
        return Fail(3200, 572);
    return f->SaveAudio(owner, info, proc);
}
