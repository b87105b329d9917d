/*
 * Mixes timeline or single-item audio into 8-bit or 16-bit PCM blocks, with the host supplying
 * items, times, levels and file records. After zarInit has stored the entry table, a Begin call
 * makes an Instance; each Get call clears the mix, adds items through AddItem and lets Finish
 * write the output bytes. AddItem reads the item's file with the request's channels and rate, then
 * applies its level line. Instances keep their open files and buffers between calls, so the
 * returned data belongs to the instance and the End call must come last.
 */
#include "platform/suite/zrendera/ZRenderA.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mm/Acm.h"
#include "platform/suite/z32video/Z32Video.h"

namespace {

// A copy of the caller's table, filled in by zarInit; Begin refuses requests until g_ready is set.
DSAPIENTRYFORRENDER g_api;
bool g_ready = false;

// Returns 0 both when the table has no host entry and when the host itself answers 0, so callers
// treat the two alike.
int Host(void* context, int op, void* record, void* answer) {
    auto proc = reinterpret_cast<RENDERHOSTPROC>(g_api.pEntry[DSAPI_HOSTPROC]);
    return proc ? proc(op, record, answer, context) : 0;
}

bool Property(void* context, int item, int property, int argument, int* value) {
    DSQUERYPROP r{};
    r.nSize = 124;
    r.nProperty = property;
    r.nItem = item;
    r.nArgument = argument;
    *value = 0;
    // The host expects the address of a pointer to the result, so the value is reached through
    // this cell. It is zeroed first and reads 0 if the host writes nothing.
    int* cell = value;
    return Host(context, DSOP_PROPERTY, &r, &cell) != 0;
}

// Turns a sample number at the given rate into a timeline time; TimeSample goes the other way.
bool SampleTime(void* context, int sample, int rate, int* time) {
    DSQUERYTIME t{};
    t.nSize = 112;
    t.nSubOperation = DSTIME_OFSAMPLE;
    t.nSample = sample;
    t.nSampleRate = rate;
    *time = 0;
    int* cell = time;
    return Host(context, DSOP_TIME, &t, &cell) != 0;
}

bool TimeSample(void* context, int time, int rate, int* sample) {
    DSQUERYTIME t{};
    t.nSize = 112;
    t.nSubOperation = DSTIME_TOSAMPLE;
    t.nFirst = time;
    t.nSampleRate = rate;
    *sample = 0;
    int* cell = sample;
    return Host(context, DSOP_TIME, &t, &cell) != 0;
}

struct Reader {
    VIOFILEINFO info{};
    void* handle = nullptr;
    // True only once reading has begun, which means that both the read handle and the file record
    // must be released. ReaderOf frees the record itself when reading cannot begin, so the
    // destructor must then do nothing.
    bool ok = false;
    ~Reader() {
        if (ok) {
            zVideoReadAudioEnd(&info, handle);
            zVideoFreeFileInfo(&info);
        }
    }
};

// State of one request between Begin and End. project holds the item instead when the request is
// for a clip. The vectors are reused by each call, and out backs the pointer handed to the caller.
struct Instance {
    void* context = nullptr;
    int project = 0; // or the item
    bool clip = false;
    WAVEFORMATEX format{};
    std::map<int, std::unique_ptr<Reader>> readers; // by item
    std::vector<int32_t> mix;
    std::vector<BYTE> out;
    std::vector<int16_t> converted;
};

// Opens an item's file on first use and keeps the result, failures included, so an unreadable file
// is not tried again for each block. The map owns the Reader; the returned pointer stays valid as
// other items are added.
Reader* ReaderOf(Instance& in, int item) {
    auto f = in.readers.find(item);
    if (f != in.readers.end())
        return f->second.get();
    auto r = std::make_unique<Reader>();
    r->info.dwSize = sizeof r->info;
    // The host fills the file record the answer cell points at.
    DSQUERYPROP q{};
    q.nSize = 124;
    q.nProperty = DSPROP_FILE;
    q.nItem = item;
    VIOFILEINFO* cell = &r->info;
    if (Host(in.context, DSOP_PROPERTY, &q, &cell) && zVideoGetFileInfo(&r->info) > 0) {
        if (r->info.wHasAudio && zVideoReadAudioBegin(&r->info, &r->handle) > 0)
            r->ok = true;
        else
            zVideoFreeFileInfo(&r->info);
    }
    Reader* raw = r.get();
    in.readers[item] = std::move(r);
    return raw;
}

// n sample frames of a file from `first`, as 16-bit samples of the
// request's channels and rate; false when the read or conversion fails.
bool Read(Instance& in, Reader& r, int first, int n, std::vector<int16_t>& out) {
    const int channels = in.format.nChannels, rate = int(in.format.nSamplesPerSec);
    const int srcChannels = r.info.wChannels, srcBits = r.info.wBitsPerSample,
              srcRate = int(r.info.dwSamplesPerSec);
    // Filled with silence first, which is also what a negative source position returns.
    out.assign(size_t(n) * size_t(channels), 0);
    if (srcChannels <= 0 || srcRate <= 0 || (srcBits != 8 && srcBits != 16))
        return false;
    int srcFirst = first, srcCount = n;
    if (srcRate != rate) {
        // Converts the position and length to the source's rate. For a 48000 Hz request on a 44100
        // Hz file, first = 48000 becomes 44100 and n = 480 becomes 441 + 1 = 442; the extra frame
        // makes up for rounding down. The products are formed in long long because they pass the
        // int range within a minute or so of sound.
        srcFirst = int((long long)first * srcRate / rate);
        srcCount = int((long long)n * srcRate / rate) + 1;
    }
    if (srcFirst < 0) {
        return true;
    }
    void* data = nullptr;
    if (zVideoReadAudio(&r.info, srcFirst, srcCount, &data, r.handle) <= 0 || !data)
        return false;
    // As 16-bit samples of the source's channels.
    std::vector<int16_t> src(size_t(srcCount) * size_t(srcChannels));
    const BYTE* b = static_cast<const BYTE*>(data);
    // 16-bit data is little-endian. 8-bit PCM is unsigned around 128, so 128 becomes 0, 0 becomes
    // -32768 and 255 becomes 32512.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = srcBits == 16 ? int16_t(b[2 * i] | b[2 * i + 1] << 8) : int16_t((int(b[i]) - 128) << 8);
    // Only the rate is converted here; the channel count stays that of the source and is mapped
    // afterwards.
    if (srcRate != rate) {
        WAVEFORMATEX from{};
        from.wFormatTag = WAVE_FORMAT_PCM;
        from.nChannels = WORD(srcChannels);
        from.nSamplesPerSec = DWORD(srcRate);
        from.wBitsPerSample = 16;
        from.nBlockAlign = WORD(2 * srcChannels);
        from.nAvgBytesPerSec = from.nSamplesPerSec * from.nBlockAlign;
        WAVEFORMATEX to = from;
        to.nSamplesPerSec = DWORD(rate);
        to.nAvgBytesPerSec = to.nSamplesPerSec * to.nBlockAlign;
        HACMSTREAM stream = nullptr;
        if (acmStreamOpen(&stream, nullptr, &from, &to, nullptr, 0, 0, 0) != 0)
            return false;
        std::vector<int16_t> dst(size_t(n + 16) * size_t(srcChannels));
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = reinterpret_cast<LPBYTE>(src.data());
        h.cbSrcLength = DWORD(src.size() * 2);
        h.pbDst = reinterpret_cast<LPBYTE>(dst.data());
        h.cbDstLength = DWORD(dst.size() * 2);
        bool ok = acmStreamPrepareHeader(stream, &h, 0) == 0 && acmStreamConvert(stream, &h, 0) == 0;
        // Done before ok is tested, so a failed conversion does not leave the stream open.
        acmStreamUnprepareHeader(stream, &h, 0);
        acmStreamClose(stream, 0);
        if (!ok)
            return false;
        // The used length is in bytes, hence the halving. The first resize drops what the
        // converter did not write; the second brings the result to exactly n frames, padding a
        // short one with silence.
        dst.resize(std::min<size_t>(dst.size(), h.cbDstLengthUsed / 2));
        dst.resize(size_t(n) * size_t(srcChannels), 0);
        src.swap(dst);
    }
    // Maps channels frame by frame: mono goes to every output channel, a mono output takes the
    // mean of the first two source channels, and other layouts repeat the source channels in turn,
    // so stereo into four gives 0, 1, 0, 1.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            int v;
            if (srcChannels == channels)
                v = src[size_t(i) * size_t(channels) + size_t(c)];
            else if (srcChannels == 1)
                v = src[size_t(i)];
            else if (channels == 1)
                v = (src[size_t(i) * size_t(srcChannels)] + src[size_t(i) * size_t(srcChannels) + 1]) / 2;
            else
                v = src[size_t(i) * size_t(srcChannels) + size_t(c % srcChannels)];
            out[size_t(i) * size_t(channels) + size_t(c)] = int16_t(v);
        }
    return true;
}

// Adds one item's sound over n samples at the level line.
bool AddItem(Instance& in, int item, int clipTime, int n) {
    Reader* r = ReaderOf(in, item);
    if (!r || !r->ok)
        return true; // an item without readable sound is silent
    const int rate = int(in.format.nSamplesPerSec), channels = in.format.nChannels;
    int srcFirst = 0;
    // Clip time is turned into a sample number at the request's rate; Read does the step to the
    // file's own rate.
    if (!TimeSample(in.context, clipTime, rate, &srcFirst))
        return false;
    if (!Read(in, *r, srcFirst, n, in.converted))
        return false;
    // The level line from the clip time: millionths at the start and at the
    // next bend (or at the block's end).
    int micro0 = 0, bend = -1, microEnd = 0;
    if (!Property(in.context, item, ZAR_PROP_LEVEL_MICRO, clipTime, &micro0))
        return false;
    int blockEnd = 0;
    if (!SampleTime(in.context, srcFirst + n, rate, &blockEnd))
        return false;
    int i = 0;
    int runTime = clipTime;
    double level0 = micro0 / 1e6;
    // Each pass covers one straight piece of the level line, up to the next bend or the block's
    // end. With n = 1000, a bend 400 samples in and levels 1.0 and 0.5, the first pass fills
    // samples 0 to 399, and sample 200 gets 1.0 - 0.5 * 200 / 400 = 0.75. The next pass starts at
    // 400 with 0.5.
    while (i < n) {
        if (!Property(in.context, item, ZAR_PROP_NEXT_BEND, runTime, &bend))
            return false;
        int runEnd = n;
        int target = blockEnd;
        if (bend >= 0 && bend < blockEnd) {
            int s = 0;
            if (!TimeSample(in.context, bend, rate, &s))
                return false;
            // At least one sample is taken per pass; a bend that rounds to the current sample
            // would otherwise leave i unchanged and the loop would not end. The upper bound keeps
            // the run inside the block.
            runEnd = std::max(i + 1, std::min(n, s - srcFirst));
            target = bend;
        }
        if (!Property(in.context, item, ZAR_PROP_LEVEL_MICRO, target, &microEnd))
            return false;
        double level1 = microEnd / 1e6;
        int startSample = srcFirst + i;
        int targetSample = 0;
        if (!TimeSample(in.context, target, rate, &targetSample))
            return false;
        // At least 1, so that a target on the starting sample does not divide by zero.
        double span = std::max(1, targetSample - startSample);
        for (int k = i; k < runEnd; ++k) {
            double level = level0 + (level1 - level0) * double(k - i) / span;
            for (int c = 0; c < channels; ++c) {
                size_t at = size_t(k) * size_t(channels) + size_t(c);
                // Sums are kept in 32 bits without clamping, so loud tracks can still cancel each
                // other; Finish limits the total.
                in.mix[at] += int32_t(std::lround(in.converted[at] * level));
            }
        }
        i = runEnd;
        runTime = target;
        // The next piece begins with the level this one ended on, which keeps the line continuous
        // across the bend.
        level0 = level1;
        if (bend < 0 || bend >= blockEnd)
            break;
    }
    return true;
}

bool Finish(Instance& in, int n, unsigned char** data, bool reverse) {
    const int channels = in.format.nChannels, bits = in.format.wBitsPerSample;
    in.out.assign(size_t(n) * size_t(channels) * size_t(bits / 8), 0);
    for (int i = 0; i < n; ++i) {
        // Reversal swaps whole frames and keeps the channel order within each: with n = 4, output
        // frame 0 comes from mix frame 3.
        int from = reverse ? n - 1 - i : i;
        for (int c = 0; c < channels; ++c) {
            int32_t v = in.mix[size_t(from) * size_t(channels) + size_t(c)];
            // Limits the sum to the 16-bit range, so 40000 becomes 32767 instead of wrapping to a
            // negative value.
            v = std::max<int32_t>(-32768, std::min<int32_t>(32767, v));
            size_t at = size_t(i) * size_t(channels) + size_t(c);
            if (bits == 16) {
                in.out[2 * at] = BYTE(v & 0xFF);
                in.out[2 * at + 1] = BYTE((v >> 8) & 0xFF);
            } else {
                // Back to unsigned 8-bit: 0 becomes 128, -32768 becomes 0 and 32767 becomes 255.
                in.out[at] = BYTE((v >> 8) + 128);
            }
        }
    }
    *data = in.out.data();
    return true;
}

bool Begin(void** ppInstance, const DSGA* request, bool clip) {
    if (!ppInstance)
        return false;
    *ppInstance = nullptr;
    if (!request || !request->pFormat || !g_ready)
        return false;
    const WAVEFORMATEX* f = request->pFormat;
    // Later code relies on these limits: bits / 8 is 1 or 2, and the rate is used as a divisor.
    if (f->wFormatTag != WAVE_FORMAT_PCM || (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) ||
        f->nChannels < 1 || f->nChannels > 8 || f->nSamplesPerSec == 0)
        return false;
    auto* in = new Instance;
    // The context is kept as a pointer and handed to the host on each call, so it has to outlive
    // the instance; the format is copied.
    in->context = request->pRequest;
    in->project = request->nProject;
    in->clip = clip;
    std::memcpy(&in->format, f, 18);
    *ppInstance = in;
    return true;
}

} // namespace

int zarInit(const DSAPIENTRYFORRENDER* api) {
    if (!api)
        return 0;
    g_api = *api;
    g_ready = true;
    return 1;
}

int zarUninit() {
    // Stops new instances only. The table is kept, so instances already open can still reach the
    // host.
    g_ready = false;
    return 1;
}

int zarGetAudioBegin(void** ppInstance, const DSGA* request) {
    return Begin(ppInstance, request, false) ? 1 : 0;
}

int zarGetAudio(void* pInstance, int nFirst, int nCount, unsigned char** ppData, int nReverse) {
    auto* in = static_cast<Instance*>(pInstance);
    // The cap is 16,777,216 frames; at 8 channels of 16 bits that is 268,435,456 bytes of output.
    // A null out pointer or a negative count fails before anything is written.
    if (!in || !ppData || nCount < 0 || nCount > (1 << 24))
        return 0;
    *ppData = nullptr;
    const int rate = int(in->format.nSamplesPerSec);
    in->mix.assign(size_t(nCount) * in->format.nChannels, 0);
    int time = 0;
    if (!SampleTime(in->context, nFirst, rate, &time))
        return 0;
    // One item per audio track is looked up at the time of the first frame and added to the common
    // mix over the whole block.
    for (int track = 1; track <= 8; ++track) {
        DSQUERYITEM q{};
        q.nSize = 100;
        q.nKind = DSITEM_AUDIO;
        q.nProject = in->project;
        q.nTime = time;
        q.nTrack = track;
        int item = 0;
        // Here the host gets the address of the item directly, not a pointer to a cell. An answer
        // of 0 fails the call, while a successful answer with item 0 is an empty track and is
        // skipped.
        if (!Host(in->context, DSOP_ITEM, &q, &item))
            return 0;
        if (!item)
            continue;
        int clipTime = 0;
        if (!Property(in->context, item, DSPROP_CLIPTIME, time, &clipTime) ||
            !AddItem(*in, item, clipTime, nCount))
            return 0;
    }
    return Finish(*in, nCount, ppData, nReverse != 0) ? 1 : 0;
}

int zarGetAudioEnd(void* pInstance) {
    // Deleting the instance closes its files through the readers' destructors and ends the life of
    // the last returned block. A null instance is accepted.
    delete static_cast<Instance*>(pInstance);
    return 1;
}

int zarGetClipAudioBegin(void** ppInstance, const DSGCA* request) {
    return Begin(ppInstance, request, true) ? 1 : 0;
}

int zarGetClipAudio(void* pInstance, int nFirst, int nCount, unsigned char** ppData) {
    auto* in = static_cast<Instance*>(pInstance);
    if (!in || !ppData || nCount < 0 || nCount > (1 << 24))
        return 0;
    *ppData = nullptr;
    in->mix.assign(size_t(nCount) * in->format.nChannels, 0);
    int time = 0, clipTime = 0;
    if (!SampleTime(in->context, nFirst, int(in->format.nSamplesPerSec), &time) ||
        !TimeSample(in->context, time, int(in->format.nSamplesPerSec), &clipTime))
        return 0;
    clipTime = time;
    // No tracks are searched: project holds the item itself, and its sound is the whole mix.
    if (!AddItem(*in, in->project, clipTime, nCount))
        return 0;
    return Finish(*in, nCount, ppData, false) ? 1 : 0;
}

int zarGetClipAudioEnd(void* pInstance) {
    delete static_cast<Instance*>(pInstance);
    return 1;
}
