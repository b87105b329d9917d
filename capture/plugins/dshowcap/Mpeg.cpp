// The MPEG build's own parts: the type sets of "CapMPTyp.ini", the encoder
// filter that takes the AVI multiplexer's place in the capture graph, the
// frame-size checks, the video format markers and the MPEG settings, audio
// and advanced dialogs.

#include "capture/plugins/dshowcap/Mpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/plugins/dshowcap/DShowCap.h"
#include "capture/plugins/dshowcap/MpegDialogs.h"
#include "capture/plugins/dshowcap/TypeSets.h"
#include "platform/directshow/filters/MpegEncoder.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Root.h"
#include "platform/suite/sepa/Sepa.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Resources.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/UpDown.h"

namespace dshowcap {

namespace {


// Keeps one MPEG encoder filter, its type sets and the parameter block made from the selected set,
// and puts that encoder where the AVI multiplexer stood in a finished capture graph. The state
// sits in a single object made at first use and dropped by ReleaseMpeg. EnsureEncoder fills it.
// CheckMpegCapture then fits the block to the capture size, SetMpegSoundFormat sets the audio pin
// from the same block, and PutEncoderInGraph rewires the graph. TakeEncoderOut removes the filters
// from the graph but keeps them for the next capture.
struct Mpeg {
    std::vector<MpegTypeSet> sets;
    int selected = 0;
    MPEGENCPARAMS current{};
    ComPtr<IBaseFilter> encoder;
    ComPtr<IBaseFilter> wrapper;
    bool loaded = false;
};
// Null until M() is first called. ReleaseMpeg and TakeEncoderOut test it directly, so that tearing
// down does not create the state they are meant to clear.
Mpeg* mpeg = nullptr;

Mpeg& M() {
    if (!mpeg)
        mpeg = new Mpeg;
    return *mpeg;
}

bool HalfD1Size(LONG w, LONG h) { return (w == 720 || w == 704) && (h == 480 || h == 576); }

// The capture size of the connected device, or 0 x 0.
void CaptureSize(LONG* w, LONG* h) {
    *w = *h = 0;
    State& s = S();
    if (!s.videoConfig)
        return;
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(s.videoConfig->GetFormat(&mt)) || !mt)
        return;
    if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // A negative biHeight marks a top-down picture, so -480 is reported as 480. The reference
        // points into the format block, so both values are read before DeleteMediaType frees it.
        const BITMAPINFOHEADER& bi = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        *w = bi.biWidth;
        *h = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
    }
    DeleteMediaType(mt);
}

std::string Text(UINT id) {
    // The zeroed buffer makes a string that cannot be loaded come back empty; longer texts are cut
    // at 511 characters.
    char text[512] = {};
    LoadStringA(Resources(), id, text, sizeof text);
    return text;
}

// The 1032 text: the current size, the set's name and its size.
void SizeMismatch(LONG w, LONG h, const MpegTypeSet& t) {
    State& s = S();
    // The resource text serves as the format string, so it must take two integers, a string and
    // two more integers, in this order.
    std::snprintf(s.errorText, sizeof s.errorText, Text(752).c_str(), static_cast<int>(w), static_cast<int>(h),
                  t.name, static_cast<int>(t.width), static_cast<int>(t.height));
}

// Needs an encoder in M(), so callers go through EnsureEncoder first. Only a return of exactly 0
// counts as accepted.
bool HandToEncoder(const MPEGENCPARAMS& block) {
    auto settings = M().encoder.As<IMpegEncoderSettings>(IID_IMpegEncoderSettings);
    return settings && settings->SetEncoderBlock(reinterpret_cast<const BYTE*>(&block)) == 0;
}

} // namespace

std::string TypeSetFile() { return kn::DataFolder() + "/quarro.dat/CapMPTyp.ini"; }

bool LoadTypeSets(std::vector<MpegTypeSet>* sets, int* selected) {
    return ReadTypeSets(TypeSetFile(), Text(713), sets, selected);
}

void SaveTypeSets(const std::vector<MpegTypeSet>& sets, int selected) { WriteTypeSets(TypeSetFile(), sets, selected); }

// Does its work once: while the encoder exists, later calls return at once and leave the sets and
// the block untouched. After a failure the next call starts again and reads the sets from the file
// anew.
bool EnsureEncoder() {
    Mpeg& m = M();
    if (m.encoder)
        return true;
    if (!LoadTypeSets(&m.sets, &m.selected))
        return false;
    m.loaded = true;
    if (FAILED(CoCreateInstance(CLSID_MpegEncoderFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                m.encoder.PutVoid())) ||
        !m.encoder)
        return false;
    m.current = CurrentBlock(m.sets[static_cast<size_t>(m.selected)]);
    HandToEncoder(m.current);
    return true;
}

void ReleaseMpeg() {
    if (!mpeg)
        return;
    // What was taken is released once.
    mpeg->encoder.Reset();
    mpeg->wrapper.Reset();
    delete mpeg;
    mpeg = nullptr;
}

// Leaves the header alone when it is null, when sonyDv is set or when there is no encoder. The
// first call may itself create the encoder, since the markers come from the current block.
void MarkVideoFormat(BITMAPINFOHEADER* h) {
    if (!h || S().sonyDv || !EnsureEncoder())
        return;
    const MPEGENCPARAMS& b = M().current;
    h->biClrImportant = 0xFFFFFFFF;
    h->biCompression = b.mpeg_type == 0 ? CAPBI_MPEG2 : CAPBI_MPEG1;
    // The frame rate travels in biYPelsPerMeter as thousandths of a frame per second: code 4 gives
    // 29970, for 29.97. Code 3 and unlisted codes fall to 25000.
    switch (b.frame_rate_code) {
    case 1:
        h->biYPelsPerMeter = 23970;
        break;
    case 2:
        h->biYPelsPerMeter = 24000;
        break;
    case 4:
        h->biYPelsPerMeter = 29970;
        break;
    case 5:
        h->biYPelsPerMeter = 30000;
        break;
    default:
        h->biYPelsPerMeter = 25000;
        break;
    }
}

bool CheckMpegCapture() {
    State& s = S();
    if (s.tiDv || s.sonyDv || s.transportDv) {
        std::snprintf(s.errorText, sizeof s.errorText, "%s", Text(756).c_str());
        return Fail(CAPERR_MPEGSIZE);
    }
    if (!EnsureEncoder())
        return Fail(CAPERR_FILTER);
    Mpeg& m = M();
    const MpegTypeSet& t = m.sets[static_cast<size_t>(m.selected)];
    LONG w = 0, h = 0;
    CaptureSize(&w, &h);
    // Only a set with a fixed size ties the capture to its dimensions: a 352 x 288 set refuses a
    // 640 x 480 capture. With no readable capture format the size is 0 x 0, which such a set
    // refuses as well.
    if (t.fixedSize && (w != t.width || h != t.height)) {
        SizeMismatch(w, h, t);
        return Fail(CAPERR_MPEGSIZE);
    }
    // Half D1 holds only for a 720 or 704 wide picture that is 480 or 576 high. The flag is
    // cleared in the current block alone; the stored set keeps its own value.
    if (m.current.hD1_mode && !HalfD1Size(w, h))
        m.current.hD1_mode = 0;
    // The block is handed over again at each check, because hD1_mode may just have changed since
    // the encoder last received it.
    if (!HandToEncoder(m.current))
        return Fail(CAPERR_FILTER);
    return true;
}

// Reads the current block, so EnsureEncoder must have filled it before. Without audio capture or
// an audio configuration there is nothing to set, and the result is true.
bool SetMpegSoundFormat() {
    State& s = S();
    Mpeg& m = M();
    if (s.captureAudio && s.audioConfig) {
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = m.current.audio_mode == 0 ? 1 : 2;
        wf.nSamplesPerSec = static_cast<DWORD>(m.current.audio_frequency);
        wf.wBitsPerSample = 16;
        // Two bytes per 16-bit sample and channel: stereo at 48000 Hz gives a block of 4 bytes and
        // 192000 bytes per second.
        wf.nBlockAlign = static_cast<WORD>(wf.nChannels * 2);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        AM_MEDIA_TYPE* mt = nullptr;
        if (SUCCEEDED(s.audioConfig->GetFormat(&mt)) && mt) {
            // DeleteMediaType frees pbFormat with the COM task allocator, so the replacement has
            // to come from CoTaskMemAlloc, and the old block is freed before its pointer is
            // overwritten.
            BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof wf));
            std::memcpy(block, &wf, sizeof wf);
            CoTaskMemFree(mt->pbFormat);
            mt->pbFormat = block;
            mt->cbFormat = sizeof wf;
            mt->formattype = FORMAT_WaveFormatEx;
            HRESULT hr = s.audioConfig->SetFormat(mt);
            DeleteMediaType(mt);
            if (FAILED(hr))
                return Fail(CAPERR_AUDIOFORMAT);
        }
    }
    return true;
}

namespace {

bool NamedMux(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info)))
        return false;
    // QueryFilterInfo adds a reference to the graph, which would keep the graph alive if it were
    // not released here.
    if (info.pGraph)
        info.pGraph->Release();
    return std::u16string(reinterpret_cast<const char16_t*>(info.achName)) == u"Mux";
}

// Depth first below the filter: the output pin that feeds the filter named
// "Mux", and that filter.
bool FindMuxFeed(IBaseFilter* filter, ComPtr<IPin>* feed, ComPtr<IBaseFilter>* mux, int depth = 0) {
    // The depth limit ends the recursion even if the connections form a loop.
    if (!filter || depth > 16)
        return false;
    for (int n = 0;; ++n) {
        ComPtr<IPin> out = PinOf(filter, PINDIR_OUTPUT, n);
        // Pins are numbered from 0, and the first number without a pin ends the search at this
        // filter. Unconnected pins are merely passed over.
        if (!out)
            return false;
        ComPtr<IPin> to;
        if (out->ConnectedTo(to.Put()) != S_OK || !to)
            continue;
        PIN_INFO info{};
        to->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted reference to the filter; Adopt takes it over without
        // adding another. If the query fails, the zeroed structure gives a null filter, which the
        // recursion rejects.
        ComPtr<IBaseFilter> next = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        if (next && NamedMux(next.Get())) {
            *feed = out;
            *mux = next;
            return true;
        }
        if (FindMuxFeed(next.Get(), feed, mux, depth + 1))
            return true;
    }
}

// Disconnect releases only the pin it is given, so both ends need a call. The far pin is fetched
// first, because it can't be found once the feed is disconnected.
void Unhook(IGraphBuilder* graph, IPin* feed) {
    ComPtr<IPin> to;
    if (feed->ConnectedTo(to.Put()) == S_OK && to)
        graph->Disconnect(to.Get());
    graph->Disconnect(feed);
}

} // namespace

bool PutEncoderInGraph() {
    State& s = S();
    Mpeg& m = M();
    IGraphBuilder* graph = s.graph.Get();
    // Common exit for failures: takes out whatever was added and drops the wrapper, so the next
    // attempt creates a new one. The encoder object is kept. A multiplexer already removed is not
    // put back.
    auto fail = [&] {
        if (m.encoder)
            graph->RemoveFilter(m.encoder.Get());
        if (m.wrapper)
            graph->RemoveFilter(m.wrapper.Get());
        m.wrapper.Reset();
        return Fail(CAPERR_RENDER);
    };
    // Both feeds are found before anything is disconnected, since the search follows live
    // connections to reach the multiplexer.
    ComPtr<IPin> videoFeed, audioFeed;
    ComPtr<IBaseFilter> mux, audioMux;
    if (!FindMuxFeed(s.video.Get(), &videoFeed, &mux))
        return fail();
    if (s.captureAudio && !FindMuxFeed(s.audio.Get(), &audioFeed, &audioMux))
        return fail();
    Unhook(graph, videoFeed.Get());
    if (audioFeed)
        Unhook(graph, audioFeed.Get());
    // What lies behind the multiplexer goes first, while the multiplexer is still in the graph to
    // lead there.
    RemoveDownstream(graph, mux.Get());
    graph->RemoveFilter(mux.Get());
    s.sink.Reset();
    s.muxConfig.Reset();
    s.mux.Reset();
    if (!EnsureEncoder())
        return fail();
    auto sink = m.encoder.As<IFileSinkFilter>(IID_IFileSinkFilter);
    std::u16string wide(s.file.begin(), s.file.end());
    // Both filters must be in the graph before their pins can be connected. ConnectDirect adds no
    // filters in between, so the two pins have to agree on a format themselves.
    if (!sink || FAILED(sink->SetFileName(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr)) ||
        FAILED(graph->AddFilter(m.encoder.Get(), u"MPEG Encoder")) ||
        FAILED(graph->ConnectDirect(videoFeed.Get(), PinOf(m.encoder.Get(), PINDIR_INPUT, 0).Get(), nullptr)))
        return fail();
    // Sound reaches the encoder's second input through the ACM wrapper, while video goes straight
    // to the first. A wrapper left from an earlier capture is used again.
    if (audioFeed) {
        if (!m.wrapper &&
            FAILED(CoCreateInstance(CLSID_ACMWrapper, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    m.wrapper.PutVoid())))
            return fail();
        if (FAILED(graph->AddFilter(m.wrapper.Get(), u"ACM Wrapper")) ||
            FAILED(graph->ConnectDirect(audioFeed.Get(), PinOf(m.wrapper.Get(), PINDIR_INPUT, 0).Get(), nullptr)) ||
            FAILED(graph->ConnectDirect(PinOf(m.wrapper.Get(), PINDIR_OUTPUT, 0).Get(),
                                        PinOf(m.encoder.Get(), PINDIR_INPUT, 1).Get(), nullptr)))
            return fail();
    }
    return true;
}

// Only graph membership ends here; the references in the state keep both filters alive for another
// PutEncoderInGraph.
void TakeEncoderOut() {
    if (!mpeg || !S().graph)
        return;
    if (mpeg->encoder)
        S().graph->RemoveFilter(mpeg->encoder.Get());
    if (mpeg->wrapper)
        S().graph->RemoveFilter(mpeg->wrapper.Get());
}

void WritePrivateData(const char* file, const char* timeCode, const char* reel) {
    const char* code = timeCode ? timeCode : "";
    const char* name = reel ? reel : "";
    // One non-empty text is enough to write, and the other then goes along as an empty string.
    // With both null or empty the file is left untouched.
    if (code[0] || name[0])
        fnPutMPEGPrivateData(file, code, name);
}

// ---- the dialogs ----------------------------------------------------------------

namespace {

// The values are matched to the layout's fields by position alone, so a change of field order in
// MpegDialogLayout must be repeated here; swapped numbers would still compile.
const MpegDialogLayout kLayout = {
    681, 680, 682,
    244, 245, 246, 247, 249, 250, 251, 252, 255,
    254, 248, 253, 289,
    683,
    712, 757, 759, 754, 755,
    750, 751, 752,
    701,
    710,
    256, 257, 258, 287,
    259, 260, 261, 262, 263, 264, 265, 266,
    269, 270, 271, 272, 267, 268, 285, 288,
    714, 715, 716, 733, 709, 758,
    false,
};

} // namespace

// Returns 0 only when the encoder refuses the new block. A missing encoder or a dialog that
// reports false gives 1, as success does.
LONG MpegSettingsDialog() {
    State& s = S();
    if (!EnsureEncoder())
        return 1;  // no encoder: no dialog
    Mpeg& m = M();
    MpegDialogHost host;
    host.resources = Resources();
    host.parent = s.parent;
    // The folder is looked up from this function's own address, which gives the module holding
    // this code rather than the program that loaded it.
    host.folder = kn::ModuleFolder(kn::ModuleFromAddress(reinterpret_cast<const void*>(&MpegSettingsDialog))) + "/";
    host.captureSize = CaptureSize;
    host.changeCaptureSize = OpenFormatPages;
    if (!RunMpegSettingsDialog(kLayout, host, &m.sets, &m.selected))
        return 1;
    // The block is built afresh from the chosen set, replacing one in which CheckMpegCapture may
    // have cleared hD1_mode. The sets are saved before the hand-over, so the choice is stored even
    // if the encoder refuses it.
    m.current = CurrentBlock(m.sets[static_cast<size_t>(m.selected)]);
    SaveTypeSets(m.sets, m.selected);
    return HandToEncoder(m.current) ? 1 : 0;
}

} // namespace dshowcap
