#include "capture/plugins/dshowcap/Crossbar.h"

#include <string>

#include "platform/kernel/Profile.h"

namespace dshowcap {

namespace {

constexpr const char* kIni = "dshowcapdev.ini";

ComPtr<IPin> AnalogVideoIn(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return nullptr;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK)
            return nullptr;
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        auto props = pin.As<IKsPropertySet>(IID_IKsPropertySet);
        GUID category{};
        DWORD got = 0;
        if (dir == PINDIR_INPUT && props &&
            props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &got) ==
                S_OK &&
            IsEqualGUID(category, PIN_CATEGORY_ANALOGVIDEOIN))
            return pin;
    }
}

bool HasPages(IUnknown* object) {
    if (!object)
        return false;
    ComPtr<ISpecifyPropertyPages> pages;
    if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid())) || !pages)
        return false;
    CAUUID cauuid{};
    if (FAILED(pages->GetPages(&cauuid)))
        return false;
    bool any = cauuid.cElems > 0;
    CoTaskMemFree(cauuid.pElems);
    return any;
}

ComPtr<IAMTVTuner> Tuner() {
    State& s = S();
    ComPtr<IAMTVTuner> tuner;
    if (s.builder && s.video)
        s.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, s.video.Get(), IID_IAMTVTuner, tuner.PutVoid());
    return tuner;
}

} // namespace

CrossbarRouter::CrossbarRouter(IPin* analogIn) { Find(analogIn, 0, {}); }

// False: the end of a chain (the pin is a connector).
bool CrossbarRouter::Find(IPin* start, long depth, std::vector<CROSSBARSTEP> chain) {
    ComPtr<IPin> out;
    if (start->ConnectedTo(out.Put()) != S_OK || !out)
        return false;
    PIN_INFO info{};
    out->QueryPinInfo(&info);
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    auto crossbar = owner.As<IAMCrossbar>(IID_IAMCrossbar);
    if (!crossbar)
        return false;
    long outputs = 0, inputs = 0;
    crossbar->get_PinCounts(&outputs, &inputs);
    long outIndex = -1, n = 0;
    std::vector<ComPtr<IPin>> inPins;
    ComPtr<IEnumPins> pins;
    owner->EnumPins(pins.Put());
    for (ComPtr<IPin> p; pins && pins->Next(1, p.Put(), nullptr) == S_OK;) {
        PIN_DIRECTION dir;
        p->QueryDirection(&dir);
        if (dir == PINDIR_OUTPUT) {
            if (p.Get() == out.Get())
                outIndex = n;
            ++n;
        } else {
            inPins.push_back(p);
        }
    }
    long outRelated = -1, outType = 0;
    crossbar->get_CrossbarPinInfo(FALSE, outIndex, &outRelated, &outType);
    for (long x = 0; x < inputs && x < static_cast<long>(inPins.size()); ++x) {
        long related = -1, type = 0;
        crossbar->get_CrossbarPinInfo(TRUE, x, &related, &type);
        if (type >= PhysConn_Audio_Tuner || crossbar->CanRoute(outIndex, x) != S_OK)
            continue;
        CROSSBARSTEP step{crossbar, x, outIndex, related, outRelated, type, outType, depth};
        std::vector<CROSSBARSTEP> longer = chain;
        longer.insert(longer.begin(), step);
        if (!Find(inPins[static_cast<size_t>(x)].Get(), depth + 1, longer))
            routes_.push_back(longer);
    }
    return true;
}

long CrossbarRouter::InputType(int n) const {
    return n >= 0 && n < InputCount() ? routes_[static_cast<size_t>(n)].front().inType : 0;
}

HRESULT CrossbarRouter::Route(int n) {
    if (n < 0 || n >= InputCount())
        return E_INVALIDARG;
    HRESULT hr = E_FAIL;
    for (const CROSSBARSTEP& s : routes_[static_cast<size_t>(n)]) {
        hr = s.crossbar->Route(s.videoOut, s.videoIn);
        if (s.audioIn != -1 && s.audioOut != -1)
            s.crossbar->Route(s.audioOut, s.audioIn);
    }
    current_ = n;
    return hr;
}

ComPtr<IUnknown> CrossbarRouter::Crossbar(int depth) const {
    for (const auto& route : routes_)
        for (const CROSSBARSTEP& s : route)
            if (s.depth == depth)
                return s.crossbar.As<IUnknown>(IID_IUnknown);
    return nullptr;
}

void BuildRouter() {
    State& s = S();
    DeleteRouter();
    ComPtr<IPin> analog = AnalogVideoIn(s.video.Get());
    if (analog)
        s.router = new CrossbarRouter(analog.Get());
}

void DeleteRouter() {
    State& s = S();
    delete s.router;
    s.router = nullptr;
}

ComPtr<IUnknown> FindTuner() { return Tuner().As<IUnknown>(IID_IUnknown); }

void CollectPagesAndRoute() {
    State& s = S();
    for (bool& p : s.pages)
        p = false;
    if (s.builder) {
        s.pages[0] = HasPages(s.video.Get());
        s.pages[1] = HasPages(s.videoConfig.Get());
        ComPtr<IAMStreamConfig> preview;
        s.builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, s.video.Get(), IID_IAMStreamConfig,
                                 preview.PutVoid());
        s.pages[2] = preview && preview.Get() != s.videoConfig.Get() && HasPages(preview.Get());
        if (s.router) {
            s.pages[3] = HasPages(s.router->Crossbar(0).Get());
            s.pages[4] = HasPages(s.router->Crossbar(1).Get());
        }
        s.pages[5] = HasPages(FindTuner().Get());
    }
    // The input is routed whether or not the device has a sound capture
    // device beside it; only the sound pages need one.
    if (s.audio) {
        s.pages[6] = HasPages(s.audio.Get());
        s.pages[7] = HasPages(s.audioConfig.Get());
    }
    LONG nec = static_cast<LONG>(GetPrivateProfileInt("MainSec", "NEC", 0, kIni));
    LONG source = nec ? static_cast<LONG>(GetPrivateProfileInt("MainSec", "SourceType", -1, kIni)) : -1;
    if (s.router && s.router->InputCount() > 0) {
        for (int i = 0; i < s.router->InputCount() && source == -1; ++i)
            if (s.router->InputType(i) == PhysConn_Video_Tuner)
                source = i;
    }
    if (source == -1)
        source = 0;
    if (source != -2) {
        if (s.router)
            s.router->Route(static_cast<int>(source));
        if (nec)
            WritePrivateProfileString("MainSec", "SourceType", "-2", kIni);
    }
    if (nec && s.router) {
        // Re-assert the first crossbar's output 0.
        auto crossbar = s.router->Crossbar(0).As<IAMCrossbar>(IID_IAMCrossbar);
        long routed = -1;
        if (crossbar && SUCCEEDED(crossbar->get_IsRoutedTo(0, &routed)) && routed >= 0)
            crossbar->Route(0, routed);
    }
#ifdef DSHOWCAP_MPEG
    s.pages[10] = true;
#endif
}

void ApplyTunerSettings() {
    LONG country = static_cast<LONG>(GetPrivateProfileInt("MainSec", "CountryCode", 81, kIni));
    LONG input = static_cast<LONG>(GetPrivateProfileInt("MainSec", "InputType", 0, kIni));
    LONG channel = static_cast<LONG>(GetPrivateProfileInt("MainSec", "Channel", 34, kIni));
    ComPtr<IAMTVTuner> tuner = Tuner();
    if (!tuner)
        return;
    tuner->put_CountryCode(country);
    tuner->put_InputType(0, input == 0 ? TunerInputAntenna : TunerInputCable);
    tuner->put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
}

void SaveTunerSettings() {
    ComPtr<IAMTVTuner> tuner = Tuner();
    if (!tuner)
        return;
    long country = 0, channel = 0, video = 0, audio = 0;
    TunerInputType input = TunerInputAntenna;
    tuner->get_CountryCode(&country);
    tuner->get_InputType(0, &input);
    tuner->get_Channel(&channel, &video, &audio);
    WritePrivateProfileString("MainSec", "CountryCode", std::to_string(country).c_str(), kIni);
    WritePrivateProfileString("MainSec", "InputType", input == TunerInputAntenna ? "0" : "1", kIni);
    WritePrivateProfileString("MainSec", "Channel", std::to_string(channel).c_str(), kIni);
}

} // namespace dshowcap
