/*
 * Describes PCM as wave formats and turns stored audio into PCM through the Audio Compression
 * Manager. DecodedFormat settles which PCM a format becomes, and DecodeAll opens a codec stream to
 * that PCM and pushes the whole data through it in one call. PcmConverter works piece by piece
 * instead: Open comes first, then Convert for the pieces in order, because the codec stream and
 * the started_ flag carry over between calls.
 */
#include "platform/suite/z32video/Audio.h"

#include <algorithm>
#include <cstring>

namespace z32video {

WAVEFORMATEX PcmWave(const PcmFormat& f) {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = static_cast<WORD>(f.channels);
    w.nSamplesPerSec = static_cast<DWORD>(f.rate);
    w.wBitsPerSample = static_cast<WORD>(f.bits);
    w.nBlockAlign = static_cast<WORD>(f.BlockAlign());
    w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
    return w;
}

bool IsPcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM;
}

// Compressed formats pass on their ranges alone. PCM must also agree with itself: 2 channels of 16
// bits need a block of 4 bytes.
bool PlausibleWave(const WAVEFORMATEX& f) {
    if (f.nChannels < 1 || f.nChannels > 8 || f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 384000 ||
        f.nBlockAlign == 0)
        return false;
    if (IsPcm(f))
        return (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
                f.wBitsPerSample == 32) &&
               f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
    return true;
}

// PCM is answered without asking a codec. On failure pcm keeps its old values.
bool DecodedFormat(const WAVEFORMATEX& stored, PcmFormat& pcm) {
    if (IsPcm(stored)) {
        pcm.channels = stored.nChannels;
        pcm.bits = stored.wBitsPerSample;
        pcm.rate = static_cast<int>(stored.nSamplesPerSec);
        return true;
    }
    WAVEFORMATEX src = stored;
    // The copy holds just the fixed fields, so a size left here would send the codec reading past
    // the end of src.
    src.cbSize = 0;
    WAVEFORMATEX dst{};
    dst.wFormatTag = WAVE_FORMAT_PCM;
    // The flag fixes the tag alone; the codec picks rate, bits and channels.
    if (acmFormatSuggest(nullptr, &src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR ||
        dst.nChannels == 0 || dst.wBitsPerSample == 0)
        return false;
    pcm.channels = dst.nChannels;
    pcm.bits = dst.wBitsPerSample;
    pcm.rate = static_cast<int>(dst.nSamplesPerSec);
    return true;
}

// A codec error in the middle returns false, yet pcm keeps the pieces decoded so far and frames
// gets their count.
bool DecodeAll(const WAVEFORMATEX& stored, const BYTE* data, size_t bytes, std::vector<BYTE>* pcm,
               uint64_t* frames) {
    PcmFormat out;
    if (!DecodedFormat(stored, out))
        return false;
    WAVEFORMATEX src = stored;
    src.cbSize = 0;
    WAVEFORMATEX dst = PcmWave(out);
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR)
        return false;
    std::vector<BYTE> piece(1 << 20);
    uint64_t total = 0;
    size_t at = 0;
    DWORD flags = ACM_STREAMCONVERTF_START;
    bool ok = true;
    // Whole blocks go in while they fit; the last call ends the stream.
    const size_t step = std::max<size_t>(stored.nBlockAlign, 1) * 64;
    while (ok) {
        // With a block of 1024 bytes a step is 65536, so 150000 bytes go in as 65536, 65536 and
        // 18928, provided the codec takes each piece whole.
        const size_t n = std::min(step, bytes - at);
        const bool last = at + n >= bytes;
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = const_cast<BYTE*>(data + at);
        h.cbSrcLength = static_cast<DWORD>(n);
        h.pbDst = piece.data();
        h.cbDstLength = static_cast<DWORD>(piece.size());
        ok = acmStreamPrepareHeader(stream, &h, 0) == MMSYSERR_NOERROR &&
             acmStreamConvert(stream, &h, flags | (last ? ACM_STREAMCONVERTF_END : 0)) == MMSYSERR_NOERROR;
        acmStreamUnprepareHeader(stream, &h, 0);
        if (!ok)
            break;
        // The start flag belongs to the first piece; sent again it would reset the codec in
        // mid-stream.
        flags = 0;
        total += h.cbDstLengthUsed;
        if (pcm)
            pcm->insert(pcm->end(), piece.begin(), piece.begin() + h.cbDstLengthUsed);
        // Without this stop the same bytes could be offered again for ever.
        if (h.cbSrcLengthUsed == 0 && h.cbDstLengthUsed == 0)
            at = bytes; // a part block the codec cannot take
        else
            at += h.cbSrcLengthUsed;
        if (last || at >= bytes)
            break;
    }
    acmStreamClose(stream, 0);
    if (frames)
        *frames = total / static_cast<uint64_t>(out.BlockAlign());
    return ok;
}

PcmConverter::~PcmConverter() {
    if (stream_)
        acmStreamClose(stream_, 0);
}

// Equal formats leave stream_ null, which Same and Convert take to mean plain copying. Call it
// once for an object, as an earlier stream is not closed here.
bool PcmConverter::Open(const PcmFormat& from, const PcmFormat& to) {
    from_ = from;
    to_ = to;
    if (from.channels == to.channels && from.bits == to.bits && from.rate == to.rate)
        return true;
    WAVEFORMATEX src = PcmWave(from), dst = PcmWave(to);
    return acmStreamOpen(&stream_, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) ==
           MMSYSERR_NOERROR;
}

bool PcmConverter::Convert(const BYTE* in, size_t bytes, std::vector<BYTE>& out) {
    if (!stream_) {
        out.insert(out.end(), in, in + bytes);
        return true;
    }
    DWORD room = 0;
    if (acmStreamSize(stream_, static_cast<DWORD>(bytes), &room, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        return false;
    // Leaves four frames of slack above the size the codec estimates.
    std::vector<BYTE> piece(room + static_cast<size_t>(to_.BlockAlign()) * 4);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = const_cast<BYTE*>(in);
    h.cbSrcLength = static_cast<DWORD>(bytes);
    h.pbDst = piece.data();
    h.cbDstLength = static_cast<DWORD>(piece.size());
    const DWORD flags = started_ ? ACM_STREAMCONVERTF_BLOCKALIGN : (ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_BLOCKALIGN);
    started_ = true;
    const bool ok = acmStreamPrepareHeader(stream_, &h, 0) == MMSYSERR_NOERROR &&
                    acmStreamConvert(stream_, &h, flags) == MMSYSERR_NOERROR;
    acmStreamUnprepareHeader(stream_, &h, 0);
    if (ok)
        out.insert(out.end(), piece.begin(), piece.begin() + h.cbDstLengthUsed);
    return ok;
}

} // namespace z32video
