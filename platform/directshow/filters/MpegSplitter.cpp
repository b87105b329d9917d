// The MPEG-1 Stream Splitter: an MPEG-1 system stream, video elementary
// stream or audio elementary stream pulled from IAsyncReader and split by
// libavformat into the payload of its video and audio (pins "Video" and
// "Audio").
//
// Sample times: a video frame's time is its place in display order (the
// group of pictures it belongs to and its temporal reference) times the
// frame duration; an audio frame's time is the number of samples before
// it. Both are relative to the start of the segment a seek began.
//
// Seeking goes to the group of pictures whose I picture comes at or before
// the target frame and marks what comes before the target as preroll. The
// first seek reads the stream once to index its groups of pictures and
// audio frames. After a seek the stream is picked up again at the group of
// pictures with the time code the index gave (time codes of a stream are
// unique; where they are not, the stream is read from its start).

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/directshow/filters/AvioReader.h"
#include "platform/directshow/filters/MpegHeaders.h"
#include "platform/directshow/filters/PullSplitter.h"

namespace kn::dshow {

namespace {

constexpr LONG kVideoBuffers = 16;
constexpr LONG kVideoBufferSize = 1 << 20;
constexpr LONG kAudioBuffers = 32;
constexpr LONG kAudioBufferSize = 16384;
// Frames of layer III audio decoded before a seek target, for the bit reservoir.
constexpr int kLayer3Preroll = 10;

using int128 = __int128;

// One group of pictures as BuildIndex() saw it. Stream() picks an entry by iDisplay, seeks to
// seekPos and then waits for timeCode before it numbers pictures from gopBase.
struct GopEntry {
    LONGLONG seekPos;   // a byte position at or before the group's start
    uint32_t timeCode;
    int64_t gopBase;    // display index of the group's first frame
    int64_t iDisplay;   // display index of its I picture
};

// One entry for each audio packet that begins with a readable frame header; the packet may hold
// several frames. sampleOffset starts as a running count; in system streams BuildIndex() replaces
// it with a place worked out from pts, which is negative for sound ahead of video frame 0.
struct AudioEntry {
    LONGLONG seekPos;     // a byte position at or before the frame
    int64_t pts;          // 90 kHz time stamp (system streams), or AV_NOPTS_VALUE
    int64_t sampleOffset; // samples before the frame
    int samples;
};

// Counts the audio frames and samples in a packet that starts with a frame.
int SamplesIn(const uint8_t* p, size_t n, int* frames) {
    int samples = 0;
    *frames = 0;
    size_t at = 0;
    while (at + 4 <= n) {
        mpeg::AudioHeader h;
        // A packet that does not begin with a header gives 0 samples, and both callers leave such
        // a packet out. A last frame cut off by the end of the packet still counts in full.
        if (!mpeg::ParseAudioHeader(p + at, n - at, &h))
            break;
        samples += h.samplesPerFrame;
        ++*frames;
        at += static_cast<size_t>(h.frameBytes);
    }
    return samples;
}

// Probe() settles the format name, the pins, the rates and the origin. Stream() does the delivery
// through m_demux and, for a start other than 0, asks BuildIndex() for the groups and audio
// frames; Duration() uses the same index. Probe() and BuildIndex() open readers of their own, so
// neither reads through m_demux.
class MpegSplitter final : public PullSplitter {
public:
    explicit MpegSplitter(LPUNKNOWN pUnk)
        : PullSplitter("MPEG-1 Stream Splitter", pUnk, CLSID_MPEG1Splitter, false) {}
    // Stream() is a virtual of this class and reads through m_demux, neither of which is there any
    // more once the base destructor runs. Shutdown() therefore comes first and the demuxer is
    // released after it.
    ~MpegSplitter() override {
        Shutdown();
        m_demux.reset();
    }

    HRESULT CheckInputType(const CMediaType* pmt) override;
    HRESULT Probe(IAsyncReader* reader, const CMediaType& type) override;
    HRESULT Duration(LONGLONG* duration) override;

private:
    void Stream() override;
    // The pin pointers are borrowed from the base class's outputs, and m_demux was opened for the
    // former format name, so all three are dropped together and the next Stream() opens afresh.
    void OutputsRemoved() override {
        m_video = m_audio = nullptr;
        m_demux.reset();
    }
    HRESULT BuildIndex();
    HRESULT Deliver(SplitterOutput* pin, const AVPacket* pkt, REFERENCE_TIME start, REFERENCE_TIME stop, bool sync,
                    bool preroll, bool discontinuity) {
        return DeliverData(pin, pkt->data, pkt->size, start, stop, sync, preroll, discontinuity);
    }

    SplitterOutput* m_video = nullptr;
    SplitterOutput* m_audio = nullptr;
    const char* m_formatName = "mpeg";
    bool m_system = false;

    // What the stream is.
    int m_audioRate = 44100;
    int m_audioLayer = 2;

    // The index, made at the first seek.
    std::mutex m_indexLock;
    bool m_indexed = false;
    bool m_indexFailed = false;
    std::vector<GopEntry> m_gops;
    std::vector<AudioEntry> m_audioFrames;
    bool m_uniqueTimeCodes = true;
    int64_t m_totalFrames = 0;
    int64_t m_totalSamples = 0;
    int64_t m_origin = AV_NOPTS_VALUE; // 90 kHz time of video frame 0 (system streams)

    std::unique_ptr<AvioReader> m_demux;
};

HRESULT MpegSplitter::CheckInputType(const CMediaType* pmt) {
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Stream))
        return S_FALSE;
    if (IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1System) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Video) ||
        IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Audio) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1VideoCD))
        return S_OK;
    return S_FALSE;
}

HRESULT MpegSplitter::Probe(IAsyncReader* reader, const CMediaType& type) {
    RemoveOutputs();
    const GUID& subtype = type.subtype;
    m_system = IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1System) || IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1VideoCD);
    m_formatName = m_system ? "mpeg" : IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1Video) ? "mpegvideo" : "mp3";
    AvioReader probe;
    if (!probe.Open(reader, m_formatName))
        return VFW_E_UNSUPPORTED_STREAM;
    AVFormatContext* ctx = probe.Context();
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (videoIndex < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            videoIndex = static_cast<int>(i);
        if (audioIndex < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO &&
            (par->codec_id == AV_CODEC_ID_MP1 || par->codec_id == AV_CODEC_ID_MP2 || par->codec_id == AV_CODEC_ID_MP3))
            audioIndex = static_cast<int>(i);
    }
    if (videoIndex < 0 && audioIndex < 0)
        return VFW_E_UNSUPPORTED_STREAM;

    CAutoLock lock(&m_lock);
    if (videoIndex >= 0) {
        // The sequence header: from the stream's extra data, else from its
        // first packet.
        std::vector<uint8_t> sequence;
        AVCodecParameters* par = ctx->streams[videoIndex]->codecpar;
        if (par->extradata && par->extradata_size > 0)
            sequence.assign(par->extradata, par->extradata + par->extradata_size);
        mpeg::SequenceHeader seq;
        bool parsed = !sequence.empty() && mpeg::ParseSequenceHeader(sequence.data(), sequence.size(), &seq);
        if (!parsed) {
            av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
            AVPacket* pkt = av_packet_alloc();
            for (int n = 0; pkt && n < 64 && av_read_frame(ctx, pkt) >= 0; ++n) {
                bool mine = pkt->stream_index == videoIndex;
                if (mine) {
                    for (int i = 0; i + 4 <= pkt->size && !parsed; ++i)
                        if (pkt->data[i] == 0 && pkt->data[i + 1] == 0 && pkt->data[i + 2] == 1 &&
                            pkt->data[i + 3] == 0xB3 &&
                            mpeg::ParseSequenceHeader(pkt->data + i, static_cast<size_t>(pkt->size - i), &seq)) {
                            sequence.assign(pkt->data + i, pkt->data + i + seq.bytes);
                            parsed = true;
                        }
                }
                av_packet_unref(pkt);
                if (mine)
                    break;
            }
            av_packet_free(&pkt);
        }
        if (!parsed || seq.width > kMaxVideoSide || seq.height > kMaxVideoSide)
            return VFW_E_UNSUPPORTED_STREAM;
        sequence.resize(seq.bytes);
        m_rateNum = seq.rateNum;
        m_rateDen = seq.rateDen;
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Video);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
        mt.SetFormatType(&FORMAT_MPEGVideo);
        mt.SetTemporalCompression(TRUE);
        mt.SetVariableSize();
        // The structure ends in a placeholder array for the header, so the size is counted from
        // that array's offset: a header with one matrix adds 76 bytes to it.
        ULONG size = static_cast<ULONG>(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + sequence.size());
        auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(mt.AllocFormatBuffer(size));
        if (!info)
            return E_OUTOFMEMORY;
        info->hdr.rcSource = {0, 0, seq.width, seq.height};
        info->hdr.rcTarget = info->hdr.rcSource;
        info->hdr.dwBitRate = static_cast<DWORD>(seq.bitrate);
        info->hdr.AvgTimePerFrame = FrameTime(1);
        info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->hdr.bmiHeader.biWidth = seq.width;
        info->hdr.bmiHeader.biHeight = seq.height;
        info->hdr.bmiHeader.biPlanes = 1;
        info->cbSequenceHeader = static_cast<DWORD>(sequence.size());
        std::memcpy(info->bSequenceHeader, sequence.data(), sequence.size());
        m_video = AddOutput(u"Video", mt, true, kVideoBuffers, kVideoBufferSize);
    }
    if (audioIndex >= 0) {
        AVCodecParameters* par = ctx->streams[audioIndex]->codecpar;
        int channels = par->ch_layout.nb_channels;
        if (par->sample_rate <= 0 || channels < 1 || channels > 2) {
            // The video pin may have been added already; a failed probe must not leave it behind.
            RemoveOutputs();
            return VFW_E_UNSUPPORTED_STREAM;
        }
        m_audioRate = par->sample_rate;
        m_audioLayer = par->codec_id == AV_CODEC_ID_MP1 ? 1 : par->codec_id == AV_CODEC_ID_MP2 ? 2 : 3;
        MPEG1WAVEFORMAT wf{};
        wf.wfx.wFormatTag = WAVE_FORMAT_MPEG;
        wf.wfx.nChannels = static_cast<WORD>(channels);
        wf.wfx.nSamplesPerSec = static_cast<DWORD>(par->sample_rate);
        wf.wfx.nAvgBytesPerSec = static_cast<DWORD>(par->bit_rate / 8);
        wf.wfx.nBlockAlign = 1;
        wf.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
        wf.fwHeadLayer = m_audioLayer == 1 ? ACM_MPEG_LAYER1 : m_audioLayer == 2 ? ACM_MPEG_LAYER2 : ACM_MPEG_LAYER3;
        wf.dwHeadBitrate = static_cast<DWORD>(par->bit_rate);
        wf.fwHeadMode = channels == 1 ? ACM_MPEG_SINGLECHANNEL : ACM_MPEG_STEREO;
        wf.wHeadEmphasis = 1;
        wf.fwHeadFlags = ACM_MPEG_ID_MPEG1;
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
        mt.SetFormatType(&FORMAT_WaveFormatEx);
        mt.SetVariableSize();
        mt.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(wf));
        m_audio = AddOutput(u"Audio", mt, false, kAudioBuffers, kAudioBufferSize);
    }
    // A system stream's times count from its first video frame (or its
    // first audio frame when it has no video).
    m_origin = AV_NOPTS_VALUE;
    if (m_system) {
        av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
        AVPacket* pkt = av_packet_alloc();
        int64_t audioPts = AV_NOPTS_VALUE;
        for (int n = 0; pkt && n < 500 && m_origin == AV_NOPTS_VALUE && av_read_frame(ctx, pkt) >= 0; ++n) {
            if (pkt->stream_index == videoIndex && pkt->pts != AV_NOPTS_VALUE) {
                mpeg::PictureInfo info = mpeg::InspectVideoPacket(pkt->data, static_cast<size_t>(pkt->size));
                // The picture coded first need not be the one shown first, so the origin is worked
                // back from the temporal reference: at 30000/1001 frames per second, a stamp of
                // 10800 on reference 2 gives 10800 - 2 * 90000 * 1001 / 30000 = 4794.
                if (info.picture)
                    m_origin = pkt->pts - static_cast<int64_t>(info.temporalReference) * 90000 * m_rateDen / m_rateNum;
            } else if (pkt->stream_index == audioIndex && audioPts == AV_NOPTS_VALUE) {
                audioPts = pkt->pts;
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        // With video but no stamped picture among the packets read, m_origin stays unset, and
        // BuildIndex() or Stream() then tries to take it from the picture numbered 0.
        if (videoIndex < 0)
            m_origin = audioPts;
    }
    {
        // The index belongs to the previous input. Clearing the flags is what matters: the totals
        // and m_uniqueTimeCodes keep their old values, but they are read only after BuildIndex()
        // succeeds.
        std::lock_guard<std::mutex> g(m_indexLock);
        m_indexed = false;
        m_indexFailed = false;
        m_gops.clear();
        m_audioFrames.clear();
    }
    return S_OK;
}

// ---- index ------------------------------------------------------------------

HRESULT MpegSplitter::BuildIndex() {
    // Held for the whole scan, so that a Duration() call and a seek arriving together read the
    // stream once and the later one finds the result.
    std::lock_guard<std::mutex> g(m_indexLock);
    if (m_indexed)
        return S_OK;
    if (m_indexFailed)
        return E_FAIL;
    // Set in advance so that each early return below leaves the failure on record, and the end of
    // a completed scan clears it. A stream that could not be scanned is not read through again
    // until Probe() resets the flag.
    m_indexFailed = true;
    IAsyncReader* reader = Reader();
    AvioReader scan;
    if (!reader || !scan.Open(reader, m_formatName))
        return E_FAIL;
    AVFormatContext* ctx = scan.Context();
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (videoIndex < 0 && m_video && par->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            videoIndex = static_cast<int>(i);
        if (audioIndex < 0 && m_audio && par->codec_type == AVMEDIA_TYPE_AUDIO)
            audioIndex = static_cast<int>(i);
    }
    av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
    std::vector<GopEntry> gops;
    std::vector<AudioEntry> frames;
    std::map<uint32_t, int> timeCodes;
    bool unique = true;
    int64_t gopBase = 0, gopFrames = 0, maxDisplay = -1, samples = 0;
    LONGLONG lastPos = 0;
    int64_t origin = AV_NOPTS_VALUE, firstAudioPts = AV_NOPTS_VALUE;
    bool waitingI = false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return E_OUTOFMEMORY;
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->pos >= 0)
            lastPos = pkt->pos;
        if (pkt->stream_index == videoIndex) {
            mpeg::PictureInfo info = mpeg::InspectVideoPacket(pkt->data, static_cast<size_t>(pkt->size));
            if (info.gop) {
                // Temporal references restart at 0 in each group, so the base moves on by the
                // length of the group before: after 15 frames based at 0, the next group is based
                // at 15.
                if (!gops.empty() || gopFrames > 0)
                    gopBase += gopFrames;
                gopFrames = 0;
                // Stream() recognises a group by its time code alone, so a single repeat makes the
                // codes useless for that and is noted for the whole stream.
                if (timeCodes.count(info.timeCode))
                    unique = false;
                timeCodes[info.timeCode] = static_cast<int>(gops.size());
                gops.push_back({lastPos, info.timeCode, gopBase, gopBase});
                waitingI = true;
            }
            if (info.picture) {
                int64_t display = gopBase + info.temporalReference;
                // The length of a group is its highest temporal reference plus 1, whatever the
                // coding order: references 2, 0, 1, 5, 3, 4 make 6 frames.
                gopFrames = std::max<int64_t>(gopFrames, info.temporalReference + 1);
                maxDisplay = std::max(maxDisplay, display);
                if (waitingI && !gops.empty()) {
                    gops.back().iDisplay = display;
                    waitingI = false;
                }
                if (display == 0 && origin == AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE)
                    origin = pkt->pts;
            }
        } else if (pkt->stream_index == audioIndex) {
            int n = 0;
            int count = SamplesIn(pkt->data, static_cast<size_t>(pkt->size), &n);
            if (m_system && pkt->pts != AV_NOPTS_VALUE && firstAudioPts == AV_NOPTS_VALUE)
                firstAudioPts = pkt->pts;
            if (count > 0) {
                frames.push_back({m_system ? lastPos : pkt->pos, pkt->pts, samples, count});
                samples += count;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // av_read_frame() ends the loop in the same way at the end of the stream and on an error, and
    // a failed read must not pass for a short stream. The lists are still local here, so the
    // members keep no partial index.
    if (scan.ReadFailed())
        return E_FAIL;
    // In a system stream audio is placed by its time stamps, counted from
    // the first video frame (or the first audio frame without video); a
    // frame without a time stamp follows the one before.
    if (m_system) {
        int64_t zero = m_origin != AV_NOPTS_VALUE ? m_origin : origin != AV_NOPTS_VALUE ? origin : firstAudioPts;
        int64_t next = 0;
        for (AudioEntry& f : frames) {
            // Ticks of 90 kHz become samples: a packet stamped 9000 after zero sits at 9000 *
            // 44100 / 90000 = 4410. Working from stamps keeps gaps between packets, which a
            // running count would close up.
            if (f.pts != AV_NOPTS_VALUE && zero != AV_NOPTS_VALUE)
                f.sampleOffset = (f.pts - zero) * m_audioRate / 90000;
            else
                f.sampleOffset = next;
            next = f.sampleOffset + f.samples;
        }
        // Stream() takes its zeroPts from m_origin, so both must measure from the same instant for
        // the index offsets to match.
        m_origin = zero;
    }
    m_gops = std::move(gops);
    m_audioFrames = std::move(frames);
    m_uniqueTimeCodes = unique;
    m_totalFrames = maxDisplay + 1;
    m_totalSamples = samples;
    m_indexed = true;
    m_indexFailed = false;
    return S_OK;
}

HRESULT MpegSplitter::Duration(LONGLONG* duration) {
    HRESULT hr = BuildIndex();
    if (FAILED(hr))
        return hr;
    LONGLONG d = 0;
    if (m_video)
        d = FrameTime(m_totalFrames);
    // The longer of the two streams decides. 441000 samples at 44100 Hz make 100000000 units, or
    // 10 seconds; the product is formed in 128 bits so that it cannot overflow.
    if (m_audio)
        d = std::max<LONGLONG>(d, static_cast<LONGLONG>(static_cast<int128>(m_totalSamples) * UNITS / m_audioRate));
    *duration = d;
    return S_OK;
}

// One run from the start position to the stop position, the end of the stream or a stop request.
// It seeks to a byte at or before what is wanted, lets video and audio each find their own
// starting point from there, and numbers pictures and samples onwards from it.
void MpegSplitter::Stream() {
    LONGLONG start = 0, stop = MAX_TIME;
    Positions(&start, &stop);
    SplitterOutput* video = m_video && m_video->IsConnected() ? m_video : nullptr;
    SplitterOutput* audio = m_audio && m_audio->IsConnected() ? m_audio : nullptr;
    if (!video && !audio)
        return;
    for (auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->DeliverNewSegment(start, stop, 1.0);

    if (!m_demux) {
        auto demux = std::make_unique<AvioReader>();
        if (!Reader() || !demux->Open(Reader(), m_formatName)) {
            NotifyEvent(EC_ERRORABORT, VFW_E_INVALID_FILE_FORMAT, 0);
            EndPin(video);
            EndPin(audio);
            return;
        }
        m_demux = std::move(demux);
    }
    AVFormatContext* ctx = m_demux->Context();
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (videoIndex < 0 && par->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            videoIndex = static_cast<int>(i);
        if (audioIndex < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO &&
            (par->codec_id == AV_CODEC_ID_MP1 || par->codec_id == AV_CODEC_ID_MP2 || par->codec_id == AV_CODEC_ID_MP3))
            audioIndex = static_cast<int>(i);
    }

    // Where reading begins, and how the streams are picked up there.
    const int64_t startFrame = video ? FrameAt(start) : 0;
    int64_t stopFrame = INT64_MAX;
    if (video && stop != MAX_TIME) {
        // stopFrame is the first frame not wanted, rounded up so that a frame under way at the
        // stop time is still included: at 25 frames per second a stop of 1000000 falls in frame 2,
        // which began at 800000, and gives 3.
        stopFrame = FrameAt(stop);
        if (FrameTime(stopFrame) < stop)
            ++stopFrame;
    }
    LONGLONG seekPos = 0;
    bool videoSynced = true;
    uint32_t syncTimeCode = 0;
    int64_t syncGopBase = 0;
    bool audioSynced = true;
    int64_t audioFirstFrame = 0; // index into m_audioFrames
    bool fromStart = start == 0;
    if (!fromStart && SUCCEEDED(BuildIndex())) {
        seekPos = LLONG_MAX;
        if (video && !m_gops.empty()) {
            size_t g = 0;
            for (size_t i = 0; i < m_gops.size(); ++i)
                if (m_gops[i].iDisplay <= startFrame)
                    g = i;
            if (m_uniqueTimeCodes) {
                seekPos = m_gops[g].seekPos;
                videoSynced = false;
                syncTimeCode = m_gops[g].timeCode;
                syncGopBase = m_gops[g].gopBase;
            } else {
                seekPos = 0; // counted from the start
            }
        }
        if (audio && !m_audioFrames.empty()) {
            int64_t startSample = static_cast<int64_t>(static_cast<int128>(start) * m_audioRate / UNITS);
            size_t a = 0;
            for (size_t i = 0; i < m_audioFrames.size(); ++i)
                if (m_audioFrames[i].sampleOffset <= startSample)
                    a = i;
            int back = m_audioLayer == 3 ? kLayer3Preroll : 0;
            // The test keeps the unsigned index from wrapping: entry 5 with 10 to go back becomes
            // 0.
            a = a > static_cast<size_t>(back) ? a - back : 0;
            audioFirstFrame = static_cast<int64_t>(a);
            // In a system stream both kinds of packet come from one read position, so the earlier
            // one is taken and each stream skips ahead to its own starting point.
            seekPos = std::min(seekPos, m_audioFrames[a].seekPos);
            audioSynced = false;
        }
        if (seekPos == LLONG_MAX)
            seekPos = 0;
    } else if (!fromStart) {
        // Without an index, reading begins at byte 0 with nothing to wait for, and what comes
        // before the start position goes out as preroll.
        seekPos = 0;
    }
    // Done for a start at 0 as well, because m_demux is kept between runs and may still stand
    // where an earlier one left it.
    if (av_seek_frame(ctx, -1, seekPos, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0) {
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        EndPin(video);
        EndPin(audio);
        return;
    }

    // Video: the display order of the pictures from their groups.
    int64_t gopBase = videoSynced ? 0 : syncGopBase;
    int64_t gopFrames = 0;
    bool firstGop = true;
    int64_t lastDisplay = -1;
    // Audio: the sample count, from the first frame read.
    int64_t audioSamples = 0;
    int64_t audioFrameNumber = audioFirstFrame;
    int64_t zeroPts = m_origin;
    bool audioFirst = true;
    bool delivered = false;
    bool discontinuity = true;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return;
    HRESULT failure = S_OK;
    for (;;) {
        if (StopRequested())
            break;
        if ((!video || video->m_ended) && (!audio || audio->m_ended))
            break;
        int r = av_read_frame(ctx, pkt);
        if (r < 0) {
            if (r != AVERROR_EOF || m_demux->ReadFailed())
                failure = m_demux->ReadFailed() ? E_FAIL : VFW_E_INVALID_FILE_FORMAT;
            EndPin(video);
            EndPin(audio);
            break;
        }
        HRESULT hr = S_OK;
        if (video && !video->m_ended && pkt->stream_index == videoIndex) {
            mpeg::PictureInfo info = mpeg::InspectVideoPacket(pkt->data, static_cast<size_t>(pkt->size));
            if (!videoSynced) {
                // The seek may land ahead of the chosen group, or further ahead still for the sake
                // of the audio, so video is dropped until the packet with that group's time code.
                if (!info.gop || info.timeCode != syncTimeCode) {
                    av_packet_unref(pkt);
                    continue;
                }
                videoSynced = true;
                firstGop = true;
            }
            if (info.gop) {
                // For the first group read, gopBase already holds the right base; adding a length
                // there would shift the numbering of what follows.
                if (!firstGop)
                    gopBase += gopFrames;
                firstGop = false;
                gopFrames = 0;
                // The stop is tested at group starts only, as pictures need not be coded in
                // display order. With groups of 15 and a stopFrame of 20, the group at 15 still
                // goes out whole and the pin ends at the one based at 30.
                if (gopBase >= stopFrame) {
                    EndPin(video);
                    av_packet_unref(pkt);
                    continue;
                }
            }
            int64_t display = lastDisplay + 1;
            if (info.picture) {
                display = gopBase + info.temporalReference;
                gopFrames = std::max<int64_t>(gopFrames, info.temporalReference + 1);
            }
            lastDisplay = display;
            if (m_system && zeroPts == AV_NOPTS_VALUE && display == 0 && pkt->pts != AV_NOPTS_VALUE)
                zeroPts = pkt->pts;
            // Times count from the start position, so preroll has negative ones: at 25 frames per
            // second and a start of 10000000, frame 24 begins at 9600000 - 10000000 = -400000.
            REFERENCE_TIME t0 = FrameTime(display) - start;
            REFERENCE_TIME t1 = FrameTime(display + 1) - start;
            hr = Deliver(video, pkt, t0, t1, info.type == 1, display < startFrame, discontinuity);
            delivered = true;
        } else if (audio && !audio->m_ended && pkt->stream_index == audioIndex) {
            int frames = 0;
            int count = SamplesIn(pkt->data, static_cast<size_t>(pkt->size), &frames);
            if (!audioSynced) {
                // The first frame wanted: in an elementary stream the one
                // the index found at the seek position; in a system stream
                // the first frame with a time stamp at or after it.
                if (m_system) {
                    if (pkt->pts == AV_NOPTS_VALUE || zeroPts == AV_NOPTS_VALUE) {
                        av_packet_unref(pkt);
                        continue;
                    }
                    int64_t placed = (pkt->pts - zeroPts) * m_audioRate / 90000;
                    // Dropped when it ends at or before the wanted offset. For an offset of 44100,
                    // a packet of 1152 samples at 42000 ends at 43152 and goes; one at 43000 ends
                    // at 44152 and is kept.
                    if (placed + count <= m_audioFrames[static_cast<size_t>(audioFirstFrame)].sampleOffset) {
                        av_packet_unref(pkt);
                        continue;
                    }
                    audioSamples = placed;
                } else {
                    audioSamples = m_audioFrames[static_cast<size_t>(audioFrameNumber)].sampleOffset;
                }
                audioSynced = true;
            } else if (audioFirst && m_system && pkt->pts != AV_NOPTS_VALUE && zeroPts != AV_NOPTS_VALUE) {
                // Sound may begin before or after video frame 0, so the count starts at the first
                // packet's distance from it. From then on samples are counted and stamps ignored,
                // which keeps the sample times contiguous.
                audioSamples = (pkt->pts - zeroPts) * m_audioRate / 90000;
            }
            audioFirst = false;
            if (count <= 0) {
                av_packet_unref(pkt);
                continue;
            }
            REFERENCE_TIME t0 = static_cast<REFERENCE_TIME>(static_cast<int128>(audioSamples) * UNITS / m_audioRate);
            REFERENCE_TIME t1 =
                static_cast<REFERENCE_TIME>(static_cast<int128>(audioSamples + count) * UNITS / m_audioRate);
            audioSamples += count;
            ++audioFrameNumber;
            // A packet that begins before the stop goes out whole; the first one at or past it
            // ends the pin.
            if (stop != MAX_TIME && t0 >= stop) {
                EndPin(audio);
            } else {
                hr = Deliver(audio, pkt, t0 - start, t1 - start, true, !fromStart && t1 <= start, discontinuity);
                delivered = true;
            }
        }
        av_packet_unref(pkt);
        if (hr != S_OK) {
            // Downstream is stopping or flushing (or failed): a command follows.
            break;
        }
        discontinuity = false;
    }
    av_packet_free(&pkt);
    // A read failure after something was delivered raises no event: the pins have been ended
    // above, and the run finishes as it does at the end of the stream.
    if (FAILED(failure) && !delivered)
        NotifyEvent(EC_ERRORABORT, failure, 0);
}

} // namespace

// Returns null when there is no memory, and leaves the HRESULT argument alone.
CUnknown* CreateMpegSplitter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegSplitter(pUnk);
}

} // namespace kn::dshow
