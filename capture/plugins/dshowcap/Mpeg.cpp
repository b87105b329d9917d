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
#include "capture/plugins/dshowcap/TypeSets.h"
#include "platform/directshow/filters/MpegEncoder.h"
#include "platform/gdi/DeviceContext.h"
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

const int kMonoKbps[10] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
const char* const kRates[5] = {"23.97", "24", "25", "29.97", "30"};

struct Mpeg {
    std::vector<MpegTypeSet> sets;
    int selected = 0;
    MPEGENCPARAMS current{};
    ComPtr<IBaseFilter> encoder;
    ComPtr<IBaseFilter> wrapper;
    bool loaded = false;
};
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
        const BITMAPINFOHEADER& bi = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        *w = bi.biWidth;
        *h = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
    }
    DeleteMediaType(mt);
}

std::string Text(UINT id) {
    char text[512] = {};
    LoadStringA(Resources(), id, text, sizeof text);
    return text;
}

// The 1032 text: the current size, the set's name and its size.
void SizeMismatch(LONG w, LONG h, const MpegTypeSet& t) {
    State& s = S();
    std::snprintf(s.errorText, sizeof s.errorText, Text(752).c_str(), static_cast<int>(w), static_cast<int>(h),
                  t.name, static_cast<int>(t.width), static_cast<int>(t.height));
}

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

void MarkVideoFormat(BITMAPINFOHEADER* h) {
    if (!h || S().sonyDv || !EnsureEncoder())
        return;
    const MPEGENCPARAMS& b = M().current;
    h->biClrImportant = 0xFFFFFFFF;
    h->biCompression = b.mpeg_type == 0 ? CAPBI_MPEG2 : CAPBI_MPEG1;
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
    if (t.fixedSize && (w != t.width || h != t.height)) {
        SizeMismatch(w, h, t);
        return Fail(CAPERR_MPEGSIZE);
    }
    if (m.current.hD1_mode && !HalfD1Size(w, h))
        m.current.hD1_mode = 0;
    if (!HandToEncoder(m.current))
        return Fail(CAPERR_FILTER);
    return true;
}

bool SetMpegSoundFormat() {
    State& s = S();
    Mpeg& m = M();
    if (s.captureAudio && s.audioConfig) {
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = m.current.audio_mode == 0 ? 1 : 2;
        wf.nSamplesPerSec = static_cast<DWORD>(m.current.audio_frequency);
        wf.wBitsPerSample = 16;
        wf.nBlockAlign = static_cast<WORD>(wf.nChannels * 2);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        AM_MEDIA_TYPE* mt = nullptr;
        if (SUCCEEDED(s.audioConfig->GetFormat(&mt)) && mt) {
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
    if (info.pGraph)
        info.pGraph->Release();
    return std::u16string(reinterpret_cast<const char16_t*>(info.achName)) == u"Mux";
}

// Depth first below the filter: the output pin that feeds the filter named
// "Mux", and that filter.
bool FindMuxFeed(IBaseFilter* filter, ComPtr<IPin>* feed, ComPtr<IBaseFilter>* mux, int depth = 0) {
    if (!filter || depth > 16)
        return false;
    for (int n = 0;; ++n) {
        ComPtr<IPin> out = PinOf(filter, PINDIR_OUTPUT, n);
        if (!out)
            return false;
        ComPtr<IPin> to;
        if (out->ConnectedTo(to.Put()) != S_OK || !to)
            continue;
        PIN_INFO info{};
        to->QueryPinInfo(&info);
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
    auto fail = [&] {
        if (m.encoder)
            graph->RemoveFilter(m.encoder.Get());
        if (m.wrapper)
            graph->RemoveFilter(m.wrapper.Get());
        m.wrapper.Reset();
        return Fail(CAPERR_RENDER);
    };
    ComPtr<IPin> videoFeed, audioFeed;
    ComPtr<IBaseFilter> mux, audioMux;
    if (!FindMuxFeed(s.video.Get(), &videoFeed, &mux))
        return fail();
    if (s.captureAudio && !FindMuxFeed(s.audio.Get(), &audioFeed, &audioMux))
        return fail();
    Unhook(graph, videoFeed.Get());
    if (audioFeed)
        Unhook(graph, audioFeed.Get());
    RemoveDownstream(graph, mux.Get());
    graph->RemoveFilter(mux.Get());
    s.sink.Reset();
    s.muxConfig.Reset();
    s.mux.Reset();
    if (!EnsureEncoder())
        return fail();
    auto sink = m.encoder.As<IFileSinkFilter>(IID_IFileSinkFilter);
    std::u16string wide(s.file.begin(), s.file.end());
    if (!sink || FAILED(sink->SetFileName(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr)) ||
        FAILED(graph->AddFilter(m.encoder.Get(), u"MPEG Encoder")) ||
        FAILED(graph->ConnectDirect(videoFeed.Get(), PinOf(m.encoder.Get(), PINDIR_INPUT, 0).Get(), nullptr)))
        return fail();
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
    if (code[0] || name[0])
        fnPutMPEGPrivateData(file, code, name);
}

// ---- the dialogs ----------------------------------------------------------------

namespace {

struct Working {
    std::vector<MpegTypeSet> sets;
    int set = 0;
    MPEGENCPARAMS block{};
    short iFrameOnly = 0, pFrames = 0, bFrames = 0;
    LONG captureW = 0, captureH = 0;
    bool filling = false;
    bool accepted = false;
};

struct AudioEdit {
    MPEGENCPARAMS block{};
    bool modifiable = false;
};

struct AdvancedEdit {
    MPEGENCPARAMS block{};
    short iFrameOnly = 0, pFrames = 0, bFrames = 0;
    bool modifiable = false;
};

int DlgInt(HWND d, int id, BOOL* ok) { return static_cast<int>(GetDlgItemInt(d, id, ok, TRUE)); }

void Message(HWND owner, const std::string& text, UINT captionId, UINT icon) {
    MessageBoxA(owner, text.c_str(), Text(captionId).c_str(), MB_OK | icon);
}

void FillBitrates(HWND d, int mode, int index) {
    HWND list = GetDlgItem(d, 257);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (int k : kMonoKbps) {
        std::string t = std::to_string(mode == 0 ? k : 2 * k);
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(index, 0, 9)), 0);
}

INT_PTR CALLBACK AudioProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* e = reinterpret_cast<AudioEdit*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        e = reinterpret_cast<AudioEdit*>(lParam);
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        HWND modes = GetDlgItem(d, 256);
        for (UINT id = 701; id <= 704; ++id)
            SendMessageA(modes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).c_str()));
        SendMessageA(modes, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(e->block.audio_mode, 0, 3)), 0);
        FillBitrates(d, e->block.audio_mode, e->block.audio_bitrate_index);
        HWND rates = GetDlgItem(d, 258);
        SendMessageA(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("44100"));
        SendMessageA(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("48000"));
        SendMessageA(rates, CB_SETCURSEL, e->block.audio_frequency == 48000 ? 1 : 0, 0);
        for (int id : {256, 257, 258})
            EnableWindow(GetDlgItem(d, id), e->modifiable);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 256:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                int mode = static_cast<int>(SendDlgItemMessageA(d, 256, CB_GETCURSEL, 0, 0));
                int index = static_cast<int>(SendDlgItemMessageA(d, 257, CB_GETCURSEL, 0, 0));
                if ((mode == 0) != (e->block.audio_mode == 0))
                    FillBitrates(d, mode, index);
                e->block.audio_mode = mode;
            }
            return TRUE;
        case IDOK:
            e->block.audio_mode = static_cast<int>(SendDlgItemMessageA(d, 256, CB_GETCURSEL, 0, 0));
            e->block.audio_bitrate_index = static_cast<int>(SendDlgItemMessageA(d, 257, CB_GETCURSEL, 0, 0));
            e->block.audio_frequency = SendDlgItemMessageA(d, 258, CB_GETCURSEL, 0, 0) == 1 ? 48000 : 44100;
            EndDialog(d, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(d, IDCANCEL);
            return TRUE;
        case 287:
            return TRUE;  // help, context 11
        }
        break;
    }
    return FALSE;
}

void SetRangeText(HWND d, int id, int low, int high, int fallback) {
    char text[128];
    std::snprintf(text, sizeof text, Text(709).c_str(), low, high, fallback);
    SetDlgItemTextA(d, id, text);
}

INT_PTR CALLBACK AdvancedProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* e = reinterpret_cast<AdvancedEdit*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        e = reinterpret_cast<AdvancedEdit*>(lParam);
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        const bool mpeg1 = e->block.mpeg_type == 1;
        SetDlgItemTextA(d, 259, Text(mpeg1 ? 714 : 715).c_str());
        HWND list = GetDlgItem(d, 260);
        for (UINT i = 0; i < 15; ++i)
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text((mpeg1 ? 716 : 733) + i).c_str()));
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(e->block.pixel_aspect_ratio - 1, 0, 14)), 0);
        SendDlgItemMessageA(d, 262, UDM_SETRANGE, 0, MAKELONG(4, 0));
        SendDlgItemMessageA(d, 264, UDM_SETRANGE, 0, MAKELONG(6, 0));
        SendDlgItemMessageA(d, 266, UDM_SETRANGE, 0, MAKELONG(25, 0));
        SetDlgItemInt(d, 261, static_cast<UINT>(e->pFrames), FALSE);
        SetDlgItemInt(d, 263, static_cast<UINT>(e->bFrames), FALSE);
        SetDlgItemInt(d, 265, 0, FALSE);
        EnableWindow(GetDlgItem(d, 265), FALSE);
        SetRangeText(d, 269, 0, 4, 3);
        SetRangeText(d, 270, 0, 6, 2);
        SetRangeText(d, 271, 0, 25, 0);
        for (int id : {267, 268, 285})
            ShowWindow(GetDlgItem(d, id), SW_HIDE);
        CheckDlgButton(d, 272, e->iFrameOnly ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(d, 261), !e->iFrameOnly);
        EnableWindow(GetDlgItem(d, 263), !e->iFrameOnly);
        if (!e->modifiable)
            for (int id : {260, 261, 263, 265, 267, 268, 272})
                EnableWindow(GetDlgItem(d, id), FALSE);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if ((id == 261 || id == 263 || id == 265) && HIWORD(wParam) == EN_CHANGE) {
            BOOL ok = FALSE;
            int v = DlgInt(d, id, &ok);
            if (!ok)
                return TRUE;
            const int high = id == 261 ? 4 : id == 263 ? 6 : 25;
            int clamped = std::clamp(v, 0, high);
            if (clamped != v)
                SetDlgItemInt(d, id, static_cast<UINT>(clamped), FALSE);
            if (id == 261)
                e->pFrames = static_cast<short>(clamped);
            else if (id == 263)
                e->bFrames = static_cast<short>(clamped);
            e->block.frames_in_subgroup = e->bFrames + 1;
            e->block.frames_in_group = (e->bFrames + 1) * (e->pFrames + 1);
            return TRUE;
        }
        switch (id) {
        case 260:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                e->block.pixel_aspect_ratio = static_cast<int>(SendDlgItemMessageA(d, 260, CB_GETCURSEL, 0, 0)) + 1;
            return TRUE;
        case 272: {
            e->iFrameOnly = static_cast<short>(IsDlgButtonChecked(d, 272) == BST_CHECKED);
            EnableWindow(GetDlgItem(d, 261), !e->iFrameOnly && e->modifiable);
            EnableWindow(GetDlgItem(d, 263), !e->iFrameOnly && e->modifiable);
            return TRUE;
        }
        case IDOK: {
            if (!e->iFrameOnly) {
                const struct {
                    int id, high;
                } fields[] = {{261, 4}, {263, 6}, {265, 25}};
                for (const auto& f : fields) {
                    BOOL ok = FALSE;
                    int v = DlgInt(d, f.id, &ok);
                    if (!ok || v < 0 || v > f.high) {
                        Message(d, Text(758), 759, MB_ICONWARNING);
                        SetFocus(GetDlgItem(d, f.id));
                        return TRUE;
                    }
                }
            }
            EndDialog(d, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(d, IDCANCEL);
            return TRUE;
        case 288:
            return TRUE;  // help, context 12
        }
        break;
    }
    }
    return FALSE;
}

bool HalfD1Allowed(const Working& w) {
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    if (!HalfD1Size(w.captureW, w.captureH))
        return false;
    return !t.fixedSize || HalfD1Size(t.width, t.height);
}

void FillSettings(HWND d, Working& w) {
    w.filling = true;
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    const bool modifiable = t.allowModify != 0;
    CheckRadioButton(d, 244, 245, w.block.mpeg_type == 1 ? 244 : 245);
    SendDlgItemMessageA(d, 246, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(w.block.frame_rate_code - 1, 0, 4)), 0);
    SetDlgItemInt(d, 247, static_cast<UINT>(w.block.bit_rate / 1024), FALSE);
    SetDlgItemInt(d, 251, static_cast<UINT>(w.block.me_performance), FALSE);
    const bool halfD1 = w.block.mpeg_type == 0 && HalfD1Allowed(w);
    CheckDlgButton(d, 250, halfD1 && w.block.hD1_mode ? BST_CHECKED : BST_UNCHECKED);
    for (int id : {244, 245, 246, 247, 249, 251, 252})
        EnableWindow(GetDlgItem(d, id), modifiable);
    EnableWindow(GetDlgItem(d, 250), modifiable && halfD1);
    w.filling = false;
}

void StoreWorking(Working& w) {
    MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    if (!t.allowModify)
        return;
    t.block = w.block;
    t.iFrameOnly = w.iFrameOnly;
    t.pFrames = w.pFrames;
    t.bFrames = w.bFrames;
    if (t.fixedSize && !HalfD1Size(t.width, t.height))
        t.block.hD1_mode = 0;
}

void LoadWorking(Working& w) {
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    w.block = t.block;
    w.iFrameOnly = t.iFrameOnly;
    w.pFrames = t.pFrames;
    w.bFrames = t.bFrames;
}

void SetCaption(HWND d, const Working& w) {
    char text[256];
    std::snprintf(text, sizeof text, Text(712).c_str(), static_cast<int>(w.captureW), static_cast<int>(w.captureH));
    SetWindowTextA(d, text);
}

// A fixed-size set picked while the device has another size: the format
// pages are offered to change it.
void AdjustCaptureSize(HWND d, Working& w) {
    const MpegTypeSet& t = w.sets[static_cast<size_t>(w.set)];
    EnableWindow(d, FALSE);
    char text[1024];
    std::snprintf(text, sizeof text, Text(750).c_str(), static_cast<int>(w.captureW), static_cast<int>(w.captureH),
                  t.name, static_cast<int>(t.width), static_cast<int>(t.height), static_cast<int>(t.width),
                  static_cast<int>(t.height));
    Message(d, text, 751, MB_ICONINFORMATION);
    OpenFormatPages(d);
    CaptureSize(&w.captureW, &w.captureH);
    if (w.captureW != t.width || w.captureH != t.height) {
        std::snprintf(text, sizeof text, Text(752).c_str(), static_cast<int>(w.captureW),
                      static_cast<int>(w.captureH), t.name, static_cast<int>(t.width), static_cast<int>(t.height));
        Message(d, text, 751, MB_ICONEXCLAMATION);
    }
    EnableWindow(d, TRUE);
    SetCaption(d, w);
}

INT_PTR CALLBACK SettingsProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* w = reinterpret_cast<Working*>(GetWindowLongPtrA(d, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        w = reinterpret_cast<Working*>(lParam);
        SetWindowLongPtrA(d, DWLP_USER, lParam);
        SetCaption(d, *w);
        SendDlgItemMessageA(d, 249, UDM_SETRANGE, 0, MAKELONG(8000, 401));
        SendDlgItemMessageA(d, 252, UDM_SETRANGE, 0, MAKELONG(15, 1));
        HWND sets = GetDlgItem(d, 255);
        for (const MpegTypeSet& t : w->sets)
            SendMessageA(sets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name));
        SendMessageA(sets, CB_SETCURSEL, static_cast<WPARAM>(w->set), 0);
        HWND rates = GetDlgItem(d, 246);
        for (const char* r : kRates)
            SendMessageA(rates, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
        FillSettings(d, *w);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(d, &ps);
        RECT r{};
        if (HWND place = GetDlgItem(d, 289)) {
            GetWindowRect(place, &r);
            MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
            if (HICON icon = LoadIconA(Resources(), MAKEINTRESOURCEA(683)))
                DrawIconEx(dc, r.left, r.top, icon, 64, 64, 0, nullptr, DI_NORMAL);
        }
        EndPaint(d, &ps);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!w || w->filling)
            break;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        switch (id) {
        case 244:
            w->block.mpeg_type = 1;
            w->block.hD1_mode = 0;
            CheckDlgButton(d, 250, BST_UNCHECKED);
            EnableWindow(GetDlgItem(d, 250), FALSE);
            return TRUE;
        case 245:
            w->block.mpeg_type = 0;
            EnableWindow(GetDlgItem(d, 250), HalfD1Allowed(*w));
            return TRUE;
        case 246:
            if (code == CBN_SELCHANGE)
                w->block.frame_rate_code = static_cast<int>(SendDlgItemMessageA(d, 246, CB_GETCURSEL, 0, 0)) + 1;
            return TRUE;
        case 247:
            if (code == EN_CHANGE) {
                BOOL ok = FALSE;
                long v = static_cast<long>(GetDlgItemInt(d, 247, &ok, FALSE)) * 1024;
                if (ok)
                    w->block.bit_rate = v <= 409600 ? 409600 : v >= 8190977 ? 8192000 : v;
            }
            return TRUE;
        case 251:
            if (code == EN_CHANGE) {
                BOOL ok = FALSE;
                int v = DlgInt(d, 251, &ok);
                if (ok) {
                    int clamped = std::clamp(v, 1, 15);
                    if (clamped != v)
                        SetDlgItemInt(d, 251, static_cast<UINT>(clamped), FALSE);
                    w->block.me_performance = clamped;
                }
            }
            return TRUE;
        case 250:
            if (IsDlgButtonChecked(d, 250) == BST_CHECKED) {
                if (!HalfD1Size(w->captureW, w->captureH)) {
                    char text[512];
                    std::snprintf(text, sizeof text, Text(754).c_str(), static_cast<int>(w->captureW),
                                  static_cast<int>(w->captureH));
                    Message(d, text, 755, MB_ICONERROR);
                    CheckDlgButton(d, 250, BST_UNCHECKED);
                    w->block.hD1_mode = 0;
                } else {
                    w->block.hD1_mode = 1;
                }
            } else {
                w->block.hD1_mode = 0;
            }
            return TRUE;
        case 255:
            if (code == CBN_SELCHANGE) {
                int pick = static_cast<int>(SendDlgItemMessageA(d, 255, CB_GETCURSEL, 0, 0));
                if (pick < 0 || pick >= static_cast<int>(w->sets.size()) || pick == w->set)
                    return TRUE;
                StoreWorking(*w);
                w->set = pick;
                const MpegTypeSet& t = w->sets[static_cast<size_t>(pick)];
                if (t.fixedSize && (t.width != w->captureW || t.height != w->captureH))
                    AdjustCaptureSize(d, *w);
                LoadWorking(*w);
                FillSettings(d, *w);
            }
            return TRUE;
        case 254: {
            AudioEdit e{w->block, w->sets[static_cast<size_t>(w->set)].allowModify != 0};
            if (DialogBoxParamA(Resources(), MAKEINTRESOURCEA(680), d, AudioProc, reinterpret_cast<LPARAM>(&e)) ==
                    IDOK &&
                e.modifiable)
                w->block = e.block;
            return TRUE;
        }
        case 248: {
            AdvancedEdit e{w->block, w->iFrameOnly, w->pFrames, w->bFrames,
                           w->sets[static_cast<size_t>(w->set)].allowModify != 0};
            if (DialogBoxParamA(Resources(), MAKEINTRESOURCEA(682), d, AdvancedProc, reinterpret_cast<LPARAM>(&e)) ==
                    IDOK &&
                e.modifiable) {
                w->block = e.block;
                w->iFrameOnly = e.iFrameOnly;
                w->pFrames = e.pFrames;
                w->bFrames = e.bFrames;
            }
            return TRUE;
        }
        case 253:
            return TRUE;  // help, context 10
        case IDOK: {
            BOOL ok = FALSE;
            UINT kbps = GetDlgItemInt(d, 247, &ok, FALSE);
            if (!ok || kbps <= 400 || kbps > 8000) {
                char text[256];
                std::snprintf(text, sizeof text, Text(757).c_str(), 400, 8000);
                Message(d, text, 759, MB_ICONWARNING);
                SetFocus(GetDlgItem(d, 247));
                return TRUE;
            }
            StoreWorking(*w);
            w->accepted = true;
            EndDialog(d, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

} // namespace

LONG MpegSettingsDialog() {
    State& s = S();
    if (!EnsureEncoder())
        return 1;  // no encoder: no dialog
    Mpeg& m = M();
    Working w;
    w.sets = m.sets;
    w.set = m.selected;
    LoadWorking(w);
    CaptureSize(&w.captureW, &w.captureH);
    if (DialogBoxParamA(Resources(), MAKEINTRESOURCEA(681), s.parent, SettingsProc, reinterpret_cast<LPARAM>(&w)) !=
            IDOK ||
        !w.accepted)
        return 1;
    for (size_t n = 0; n < m.sets.size(); ++n)
        if (w.sets[n].allowModify)
            m.sets[n] = w.sets[n];
    m.selected = w.set;
    m.current = CurrentBlock(m.sets[static_cast<size_t>(m.selected)]);
    SaveTypeSets(m.sets, m.selected);
    return HandToEncoder(m.current) ? 1 : 0;
}

} // namespace dshowcap
