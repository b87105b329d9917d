// The Audio Compression Manager's functions: streams in the kernel's handle
// table, format suggestions and format-tag names.

#include "platform/mm/Acm.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/kernel/Handles.h"
#include "platform/mm/AcmConversion.h"

namespace {

using kn::acm::Conversion;
using kn::acm::PcmFormat;

constexpr DWORD kHeaderMark = 0x4D434148; // marks a header prepared by this layer

// An open stream as the handle table keeps it. The lock lets one call at a time use the
// conversion. Each call that uses it holds its own shared pointer, so closing the handle meanwhile
// does not destroy the conversion under it.
class AcmStream final : public kn::KernelObject {
public:
    explicit AcmStream(std::unique_ptr<Conversion> c) : conversion(std::move(c)) {}
    std::mutex lock;
    std::unique_ptr<Conversion> conversion;
};

// Null means that the handle names no open stream; the stream functions all answer that with
// MMSYSERR_INVALHANDLE.
std::shared_ptr<AcmStream> FindStream(HACMSTREAM has) {
    if (!has)
        return nullptr;
    return kn::LookupHandleAs<AcmStream>(reinterpret_cast<HANDLE>(has));
}

// Ties a prepared header to its stream. Only the low 32 bits of the handle fit the header's
// reserved field: 0x100000024 becomes 0x24.
DWORD StreamMark(HACMSTREAM has) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(has));
}

struct TagInfo {
    WORD tag;
    const char* name;
    DWORD formatSize; // bytes of the tag's largest format record
};

// The position in this table is the index that acmFormatTagDetails takes and reports, so moving a
// row changes what callers see. The sizes also feed acmMetrics, so a new row with a larger record
// raises the size that callers allocate.
const TagInfo kTags[] = {
    {WAVE_FORMAT_PCM, "PCM", 16},
    {WAVE_FORMAT_ADPCM, "MS ADPCM", 50},
    {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM", 20},
    {WAVE_FORMAT_ALAW, "CCITT A-Law", 18},
    {WAVE_FORMAT_MULAW, "CCITT u-Law", 18},
    {WAVE_FORMAT_GSM610, "GSM 6.10", 20},
    {WAVE_FORMAT_MPEG, "MPEG Layer-1/2", 40},
    {WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3", 30},
};

void FillTagDetails(const TagInfo& info, DWORD index, ACMFORMATTAGDETAILS& details) {
    details.dwFormatTagIndex = index;
    details.dwFormatTag = info.tag;
    details.cbFormatSize = info.formatSize;
    details.fdwSupport =
        info.tag == WAVE_FORMAT_PCM ? ACMDRIVERDETAILS_SUPPORTF_CONVERTER : ACMDRIVERDETAILS_SUPPORTF_CODEC;
    details.cFormats = 1;
    // Clearing the whole field and copying at most one byte less than its size keeps the name
    // terminated, even if it had to be cut.
    std::memset(details.szFormatTag, 0, sizeof(details.szFormatTag));
    std::strncpy(details.szFormatTag, info.name, sizeof(details.szFormatTag) - 1);
}

// The conversion from source to destination, or null when there is none.
std::unique_ptr<Conversion> MakeConversion(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) {
    PcmFormat to;
    // The destination must be PCM whatever the source is, so compressed formats can be decoded but
    // not produced.
    if (!kn::acm::ReadPcmFormat(destination, to))
        return nullptr;
    if (source.wFormatTag == WAVE_FORMAT_PCM) {
        PcmFormat from;
        if (!kn::acm::ReadPcmFormat(source, from))
            return nullptr;
        return kn::acm::MakePcmConversion(from, to);
    }
    return kn::acm::MakeDecoder(source, to);
}

// Shared by prepare, unprepare and convert. A null buffer is accepted as long as its length is 0,
// which lets a caller pass a header with no input, for example to end a stream.
MMRESULT CheckHeader(const ACMSTREAMHEADER* pash) {
    if (!pash || pash->cbStruct < sizeof(ACMSTREAMHEADER))
        return MMSYSERR_INVALPARAM;
    if ((!pash->pbSrc && pash->cbSrcLength) || (!pash->pbDst && pash->cbDstLength))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                       LPWAVEFILTER pwfltr, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen) {
    (void)dwInstance;
    // Cleared before any check, so that every failure leaves the caller with a null handle.
    if (phas)
        *phas = nullptr;
    // There are no separate drivers to choose from, so only a null driver is accepted.
    if (had)
        return MMSYSERR_INVALHANDLE;
    if (!pwfxSrc || !pwfxDst)
        return MMSYSERR_INVALPARAM;
    if (fdwOpen & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME))
        return MMSYSERR_INVALFLAG;
    // A query opens nothing and may therefore leave out the place for the handle.
    if (!(fdwOpen & ACM_STREAMOPENF_QUERY) && !phas)
        return MMSYSERR_INVALPARAM;
    // Streams are synchronous and filter nothing.
    if (pwfltr || dwCallback || (fdwOpen & ACM_STREAMOPENF_ASYNC))
        return ACMERR_NOTPOSSIBLE;
    // Built for a query too, because whether it can be built is the answer. The query then drops
    // it and registers no handle.
    auto conversion = MakeConversion(*pwfxSrc, *pwfxDst);
    if (!conversion)
        return ACMERR_NOTPOSSIBLE;
    if (fdwOpen & ACM_STREAMOPENF_QUERY)
        return MMSYSERR_NOERROR;
    HANDLE handle = kn::RegisterHandle(std::make_shared<AcmStream>(std::move(conversion)));
    if (!handle)
        return MMSYSERR_NOMEM;
    *phas = reinterpret_cast<HACMSTREAM>(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose) {
    if (!FindStream(has))
        return MMSYSERR_INVALHANDLE;
    if (fdwClose != 0)
        return MMSYSERR_INVALFLAG;
    // Gives up the handle. Headers should be unprepared before this, since
    // acmStreamUnprepareHeader needs the open stream.
    kn::ReleaseHandle(reinterpret_cast<HANDLE>(has));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize) {
    auto stream = FindStream(has);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (!pdwOutputBytes)
        return MMSYSERR_INVALPARAM;
    // Keeps the estimate from running while another thread converts on the same stream.
    std::lock_guard<std::mutex> guard(stream->lock);
    switch (fdwSize) {
    case ACM_STREAMSIZEF_SOURCE:
        *pdwOutputBytes = stream->conversion->SourceToDestination(cbInput);
        return MMSYSERR_NOERROR;
    case ACM_STREAMSIZEF_DESTINATION:
        *pdwOutputBytes = stream->conversion->DestinationToSource(cbInput);
        return MMSYSERR_NOERROR;
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare) {
    if (!FindStream(has))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT result = CheckHeader(pash))
        return result;
    if (fdwPrepare != 0)
        return MMSYSERR_INVALFLAG;
    // Preparing only marks the header; the buffers are neither copied nor locked. The other status
    // bits stay, and preparing a second time just writes the marks again.
    pash->fdwStatus = (pash->fdwStatus & ~ACMSTREAMHEADER_STATUSF_DONE) | ACMSTREAMHEADER_STATUSF_PREPARED;
    pash->dwReservedDriver[0] = kHeaderMark;
    pash->dwReservedDriver[1] = StreamMark(has);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare) {
    if (!FindStream(has))
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT result = CheckHeader(pash))
        return result;
    if (fdwUnprepare != 0)
        return MMSYSERR_INVALFLAG;
    if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    // Both marks must fit. A header prepared for another stream fails on the second one with
    // MMSYSERR_INVALPARAM, whereas one that was never prepared is already turned away above with
    // ACMERR_UNPREPARED.
    if (pash->dwReservedDriver[0] != kHeaderMark || pash->dwReservedDriver[1] != StreamMark(has))
        return MMSYSERR_INVALPARAM;
    // The done bit is left alone, so the caller can still read it after unpreparing.
    pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    pash->dwReservedDriver[0] = 0;
    pash->dwReservedDriver[1] = 0;
    return MMSYSERR_NOERROR;
}

// Converts in the calling thread, so the header is finished on return. Buffers and lengths are
// read from the header at this point, not when it was prepared, so a caller may change the lengths
// between calls.
MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert) {
    auto stream = FindStream(has);
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (MMRESULT result = CheckHeader(pash))
        return result;
    if (fdwConvert & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
        return MMSYSERR_INVALFLAG;
    if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    if (pash->dwReservedDriver[0] != kHeaderMark || pash->dwReservedDriver[1] != StreamMark(has))
        return MMSYSERR_INVALPARAM;

    // Covers the restart as well as the conversion, so another thread's block cannot come between
    // the two.
    std::lock_guard<std::mutex> guard(stream->lock);
    pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    // The restart comes before this call's data is handed over, so it applies to this block and
    // not just to the next.
    if (fdwConvert & ACM_STREAMCONVERTF_START)
        stream->conversion->Start();
    kn::acm::ConvertRequest request;
    request.src = pash->pbSrc;
    request.srcLength = pash->pbSrc ? pash->cbSrcLength : 0;
    request.dst = pash->pbDst;
    request.dstLength = pash->pbDst ? pash->cbDstLength : 0;
    request.blockAlign = (fdwConvert & ACM_STREAMCONVERTF_BLOCKALIGN) != 0;
    request.end = (fdwConvert & ACM_STREAMCONVERTF_END) != 0;
    stream->conversion->Convert(request);
    // The conversion reports its progress through the request. Success does not mean that the
    // whole source was used: the caller must compare cbSrcLengthUsed with cbSrcLength and pass the
    // rest again.
    pash->cbSrcLengthUsed = request.srcUsed;
    pash->cbDstLengthUsed = request.dstUsed;
    pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst, DWORD cbwfxDst,
                          DWORD fdwSuggest) {
    if (had)
        return MMSYSERR_INVALHANDLE;
    if (!pwfxSrc || !pwfxDst || cbwfxDst < sizeof(PCMWAVEFORMAT))
        return MMSYSERR_INVALPARAM;
    if (fdwSuggest & ~ACM_FORMATSUGGESTF_TYPEMASK)
        return MMSYSERR_INVALFLAG;
    const WAVEFORMATEX source = *pwfxSrc;
    WAVEFORMATEX wanted{};
    // The caller's buffer may be a 16-byte PCMWAVEFORMAT without cbSize. Copying no more than its
    // size avoids reading past it, and the missing field stays 0.
    std::memcpy(&wanted, pwfxDst, cbwfxDst < sizeof(WAVEFORMATEX) ? cbwfxDst : sizeof(WAVEFORMATEX));
    // Suggestions are PCM only, so a demand for any other tag cannot be met.
    if ((fdwSuggest & ACM_FORMATSUGGESTF_WFORMATTAG) && wanted.wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;

    // A PCM source suggests itself, a compressed one 16-bit PCM of its own
    // rate and channels; the flags replace single fields.
    WAVEFORMATEX result{};
    result.wFormatTag = WAVE_FORMAT_PCM;
    result.nChannels = source.nChannels;
    result.nSamplesPerSec = source.nSamplesPerSec;
    result.wBitsPerSample = source.wFormatTag == WAVE_FORMAT_PCM ? source.wBitsPerSample : 16;
    if (fdwSuggest & ACM_FORMATSUGGESTF_NCHANNELS)
        result.nChannels = wanted.nChannels;
    if (fdwSuggest & ACM_FORMATSUGGESTF_NSAMPLESPERSEC)
        result.nSamplesPerSec = wanted.nSamplesPerSec;
    if (fdwSuggest & ACM_FORMATSUGGESTF_WBITSPERSAMPLE)
        result.wBitsPerSample = wanted.wBitsPerSample;
    // Derived last, after the flags have replaced their fields. For 44100 Hz, 2 channels and 16
    // bits the block is 2 * (16 / 8) = 4 bytes and the rate 44100 * 4 = 176400 bytes per second.
    result.nBlockAlign = static_cast<WORD>(result.nChannels * (result.wBitsPerSample / 8));
    result.nAvgBytesPerSec = result.nSamplesPerSec * result.nBlockAlign;
    // A trial run: the conversion is thrown away, but a format that acmStreamOpen could not reach
    // is not suggested.
    if (!MakeConversion(source, result))
        return ACMERR_NOTPOSSIBLE;

    // Written only on success. A buffer smaller than WAVEFORMATEX gets the shorter record, so 16
    // or 17 bytes of room receive 16.
    std::memcpy(pwfxDst, &result,
                cbwfxDst < sizeof(WAVEFORMATEX) ? sizeof(PCMWAVEFORMAT) : sizeof(WAVEFORMATEX));
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatTagDetails(HACMDRIVER had, LPACMFORMATTAGDETAILS paftd, DWORD fdwDetails) {
    if (had)
        return MMSYSERR_INVALHANDLE;
    if (!paftd || paftd->cbStruct < sizeof(ACMFORMATTAGDETAILS))
        return MMSYSERR_INVALPARAM;
    const DWORD count = sizeof(kTags) / sizeof(kTags[0]);
    switch (fdwDetails) {
    case ACM_FORMATTAGDETAILSF_INDEX:
        // Valid indexes run from 0 to count - 1, so a caller can list the tags by counting up
        // until this error.
        if (paftd->dwFormatTagIndex >= count)
            return MMSYSERR_INVALPARAM;
        FillTagDetails(kTags[paftd->dwFormatTagIndex], paftd->dwFormatTagIndex, *paftd);
        return MMSYSERR_NOERROR;
    case ACM_FORMATTAGDETAILSF_FORMATTAG:
        for (DWORD i = 0; i < count; ++i) {
            if (kTags[i].tag == paftd->dwFormatTag) {
                FillTagDetails(kTags[i], i, *paftd);
                return MMSYSERR_NOERROR;
            }
        }
        return ACMERR_NOTPOSSIBLE;
    case ACM_FORMATTAGDETAILSF_LARGESTSIZE: {
        const TagInfo* best = nullptr;
        DWORD bestIndex = 0;
        for (DWORD i = 0; i < count; ++i) {
            const bool match =
                paftd->dwFormatTag == WAVE_FORMAT_UNKNOWN || kTags[i].tag == paftd->dwFormatTag;
            // An unknown tag matches every row. The strict comparison keeps the first of equal
            // sizes; with the present table the search starts at PCM with 16, moves to MS ADPCM
            // with 50 and stays there, giving index 1.
            if (match && (!best || kTags[i].formatSize > best->formatSize)) {
                best = &kTags[i];
                bestIndex = i;
            }
        }
        // Reached when a specific tag was asked for and the table does not have it.
        if (!best)
            return ACMERR_NOTPOSSIBLE;
        FillTagDetails(*best, bestIndex, *paftd);
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

// Answers one metric, the largest format record in the table, for callers that allocate a buffer
// to fit any tag. It is a global value, so an object handle is refused.
MMRESULT acmMetrics(HACMOBJ hao, UINT uMetric, LPVOID pMetric) {
    if (hao)
        return MMSYSERR_INVALHANDLE;
    if (!pMetric)
        return MMSYSERR_INVALPARAM;
    if (uMetric != ACM_METRIC_MAX_SIZE_FORMAT)
        return MMSYSERR_NOTSUPPORTED;
    // Taken from the table, so it follows new rows by itself; at present it is 50.
    DWORD largest = 0;
    for (const TagInfo& info : kTags)
        largest = std::max(largest, info.formatSize);
    *static_cast<DWORD*>(pMetric) = largest;
    return MMSYSERR_NOERROR;
}
