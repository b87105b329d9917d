// The crossbar and TV tuner in front of an analog capture device.

#include "platform/directshow/capture/AnalogFront.h"

#include <vector>

#include "platform/com/TaskMemory.h"
#include "platform/directshow/capture/CaptureDialogs.h"
#include "platform/directshow/capture/TvChannels.h"

namespace kn::dshow {

using kn::devices::InputKind;
using kn::devices::VideoDevice;

// Puts the filters upstream of an analog capture pin, through which programs choose the input and
// the channel. AddAnalogFront adds a crossbar to the graph, connects it to the capture pin and, if
// the device has a tuner, connects a tuner filter to the crossbar's tuner input. The pins agree on
// nothing but a major type; the real switching happens when Route or put_Channel calls the
// VideoDevice that both filters share. Each filter has its own lock for the settings it keeps
// itself, such as the audio route or the country.
AnalogPin::AnalogPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, PIN_DIRECTION dir,
                     const GUID& majorType, const GUID* category)
    : CBasePin("Analog pin", filter, lock, phr, name, dir),
      PinCategorySet(category ? *category : GUID_NULL),
      m_major(majorType),
      m_hasCategory(category != nullptr) {}

STDMETHODIMP AnalogPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    // The property set is offered only by a pin built with a category; for other pins the stored
    // category is just GUID_NULL, and the query falls through to the base class.
    if (m_hasCategory && IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT AnalogPin::CheckMediaType(const CMediaType* pmt) {
    // Subtype and format block are ignored, so two pins agree as soon as their major types match.
    return IsEqualGUID(*pmt->Type(), m_major) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AnalogPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0)
        return E_INVALIDARG;
    // There is a single type, at position 0. Later positions answer with a success code that ends
    // the enumeration, while a negative one is an error.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    pMediaType->InitMediaType();
    pMediaType->SetType(&m_major);
    return S_OK;
}

namespace {

// A filter's one property page (the filter's own IUnknown answers for it).
class OnePropertyPage : public ISpecifyPropertyPages {
public:
    explicit OnePropertyPage(const GUID& page) : m_page(page) {}
    STDMETHODIMP GetPages(CAUUID* pages) override {
        if (!pages)
            return E_POINTER;
        // The caller frees the array with CoTaskMemFree, so it has to come from the task allocator
        // and not from new.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        // Set before the failure return, so that a caller never sees a count of 1 with a null
        // array.
        pages->cElems = pages->pElems ? 1 : 0;
        if (!pages->pElems)
            return E_OUTOFMEMORY;
        pages->pElems[0] = m_page;
        return S_OK;
    }

protected:
    // Protected and not virtual: nobody can delete a filter through this base, whose lifetime
    // belongs to the filter's reference count.
    ~OnePropertyPage() = default;

private:
    GUID m_page;
};

// The crossbar's pins: outputs 0 video decoder and 1 audio decoder; for
// each device input i, input 2i its video connector and 2i + 1 its audio.
constexpr long kVideoOut = 0, kAudioOut = 1;

// The video route is not stored here but read from the device's current input; only the audio
// route is state of the filter.
class CrossbarFilter final : public CBaseFilter, public IAMCrossbar, public OnePropertyPage {
public:
    explicit CrossbarFilter(std::shared_ptr<VideoDevice> device)
        : CBaseFilter("Crossbar", nullptr, &m_lock, CLSID_KinoviaCrossbar),
          OnePropertyPage(CLSID_KinoviaCrossbarPage),
          m_device(std::move(device)) {
        HRESULT hr = S_OK;
        // The order of these two must match kVideoOut and kAudioOut, which index m_outputs
        // directly.
        m_outputs.push_back(std::make_unique<AnalogPin>(this, &m_lock, &hr, u"0: Video Decoder Out", PINDIR_OUTPUT,
                                                        MEDIATYPE_AnalogVideo));
        m_outputs.push_back(std::make_unique<AnalogPin>(this, &m_lock, &hr, u"1: Audio Decoder Out", PINDIR_OUTPUT,
                                                        MEDIATYPE_AnalogAudio));
        const auto inputs = m_device->Inputs();
        // Each device input adds two pins in a fixed order, video then audio. The second input (i
        // = 1) becomes pins 2 and 3, and the parity tests in CanRoute and get_CrossbarPinInfo rest
        // on this.
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string video = std::to_string(2 * i) + ": Video " + inputs[i].name;
            const std::string audio = std::to_string(2 * i + 1) + ": Audio " + inputs[i].name;
            m_inputs.push_back(std::make_unique<AnalogPin>(this, &m_lock, &hr, Utf16(video).c_str(), PINDIR_INPUT,
                                                           MEDIATYPE_AnalogVideo));
            m_inputs.push_back(std::make_unique<AnalogPin>(this, &m_lock, &hr, Utf16(audio).c_str(), PINDIR_INPUT,
                                                           MEDIATYPE_AnalogAudio));
            // Two entries for each device input, pushed in step with the pins so that one index
            // serves both m_types and m_inputs. The cast relies on InputKind having the crossbar's
            // connector numbers.
            m_types.push_back(static_cast<long>(inputs[i].kind));
            m_types.push_back(inputs[i].kind == InputKind::Tuner ? PhysConn_Audio_Tuner : PhysConn_Audio_Line);
        }
        // Sound starts on the connector that belongs to the selected video: current input 1 gives
        // audio pin 3. Without inputs there is no route, hence -1.
        m_audioRoute = m_inputs.empty() ? -1 : 2 * m_device->CurrentInput() + 1;
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IAMCrossbar))
            return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
        if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    int GetPinCount() override { return static_cast<int>(m_outputs.size() + m_inputs.size()); }
    // The filter numbers its pins through, outputs first: 0 and 1 are the outputs and 2 is input
    // 0. The IAMCrossbar methods instead count outputs and inputs separately, each from 0.
    CBasePin* GetPin(int n) override {
        if (n < 0 || n >= GetPinCount())
            return nullptr;
        if (n < static_cast<int>(m_outputs.size()))
            return m_outputs[n].get();
        return m_inputs[n - m_outputs.size()].get();
    }
    AnalogPin* Input(size_t n) { return m_inputs[n].get(); }
    AnalogPin* VideoOutput() { return m_outputs[kVideoOut].get(); }

    STDMETHODIMP get_PinCounts(long* outputs, long* inputs) override {
        if (!outputs || !inputs)
            return E_POINTER;
        *outputs = static_cast<long>(m_outputs.size());
        *inputs = static_cast<long>(m_inputs.size());
        return S_OK;
    }
    STDMETHODIMP CanRoute(long out, long in) override {
        if (!ValidOutput(out) || !ValidInput(in))
            return E_INVALIDARG;
        // Video goes to video and audio to audio. Output 0 with input 4 compares true with true
        // and fits; output 1 with input 4 compares false with true and gives S_FALSE, a valid
        // question with the answer no.
        return (out == kVideoOut) == (in % 2 == 0) ? S_OK : S_FALSE;
    }
    STDMETHODIMP Route(long out, long in) override {
        HRESULT hr = CanRoute(out, in);
        // S_FALSE counts as success in COM, so a mismatched pair must be turned into an error
        // here, or the caller would take the route as made.
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_INVALIDARG;
        CAutoLock lock(&m_lock);
        // An audio route is only remembered for get_IsRoutedTo; the device is not called. It also
        // stays as it is when the video route changes.
        if (out == kAudioOut) {
            m_audioRoute = in;
            return S_OK;
        }
        // Halving the pin number gives the device's input: video pin 4 selects input 2. Any errno
        // value from the device becomes E_FAIL.
        return m_device->SelectInput(static_cast<int>(in / 2)) == 0 ? S_OK : E_FAIL;
    }
    STDMETHODIMP get_IsRoutedTo(long out, long* in) override {
        if (!in)
            return E_POINTER;
        if (!ValidOutput(out))
            return E_INVALIDARG;
        // Video is answered from the device, so an input selected elsewhere shows up too: current
        // input 2 reads back as pin 4. Audio comes from the remembered route and can be -1.
        CAutoLock lock(&m_lock);
        *in = out == kVideoOut ? 2 * static_cast<long>(m_device->CurrentInput()) : m_audioRoute;
        return S_OK;
    }
    STDMETHODIMP get_CrossbarPinInfo(BOOL isInput, long index, long* related, long* type) override {
        if (!related || !type)
            return E_POINTER;
        if (isInput) {
            // The two pins of a connector differ only in the lowest bit, so flipping it finds the
            // partner: 4 gives 5 and 5 gives 4.
            if (!ValidInput(index))
                return E_INVALIDARG;
            *related = index ^ 1; // video and audio of one connector
            *type = m_types[index];
            return S_OK;
        }
        if (!ValidOutput(index))
            return E_INVALIDARG;
        *related = index == kVideoOut ? kAudioOut : kVideoOut;
        *type = index == kVideoOut ? PhysConn_Video_VideoDecoder : PhysConn_Audio_AudioDecoder;
        return S_OK;
    }

private:
    static std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    bool ValidOutput(long n) const { return n >= 0 && n < static_cast<long>(m_outputs.size()); }
    bool ValidInput(long n) const { return n >= 0 && n < static_cast<long>(m_inputs.size()); }

    // Declared before the pins, which are given its address, so that it is destroyed after them.
    CCritSec m_lock;
    std::shared_ptr<VideoDevice> m_device;
    std::vector<std::unique_ptr<AnalogPin>> m_outputs, m_inputs;
    // The physical connector type of each input pin, indexed like m_inputs.
    std::vector<long> m_types;
    // The input pin number routed to the audio output, not a device input index; odd, or -1 when
    // there are no inputs.
    long m_audioRoute = -1;
};

// The TV tuner: country, input type and channel over the device's tuner.
class TvTunerFilter final : public CBaseFilter, public IAMTVTuner, public OnePropertyPage {
public:
    explicit TvTunerFilter(std::shared_ptr<VideoDevice> device)
        : CBaseFilter("TV Tuner", nullptr, &m_lock, CLSID_KinoviaTvTuner),
          OnePropertyPage(CLSID_KinoviaTvTunerPage),
          m_device(std::move(device)) {
        HRESULT hr = S_OK;
        m_out = std::make_unique<AnalogPin>(this, &m_lock, &hr, u"Analog Video", PINDIR_OUTPUT,
                                            MEDIATYPE_AnalogVideo);
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IAMTVTuner))
            return GetInterface(static_cast<IAMTVTuner*>(this), ppv);
        // IAMTVTuner extends IAMTuner, so one set of methods answers for both interfaces.
        if (IsEqualIID(riid, IID_IAMTuner))
            return GetInterface(static_cast<IAMTuner*>(this), ppv);
        if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_out.get() : nullptr; }
    AnalogPin* Output() { return m_out.get(); }

    // IAMTuner
    STDMETHODIMP put_Channel(long channel, long, long) override {
        CAutoLock lock(&m_lock);
        uint32_t kHz = 0;
        // The same channel number can mean another frequency, or none, depending on country and on
        // cable or antenna, so both go into the lookup. The subchannel arguments are ignored.
        if (!TvChannelFrequency(m_country, m_input, channel, &kHz))
            return E_INVALIDARG;
        if (m_device->SetFrequency(kHz) != 0)
            return E_FAIL;
        // Recorded only once the device has accepted the frequency, so after a failure get_Channel
        // still reports the last channel that was tuned.
        m_channel = channel;
        return S_OK;
    }
    STDMETHODIMP get_Channel(long* channel, long* video, long* audio) override {
        if (!channel || !video || !audio)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *channel = m_channel;
        *video = *audio = AMTUNER_SUBCHAN_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP ChannelMinMax(long* lowest, long* highest) override {
        if (!lowest || !highest)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        // The range follows the current country and input type, so callers should ask again after
        // changing either.
        return TvChannelRange(m_country, m_input, lowest, highest) ? S_OK : E_FAIL;
    }
    STDMETHODIMP put_CountryCode(long country) override {
        long lowest, highest;
        // The lookup serves only to learn whether the country has a table; the range itself is
        // thrown away. It asks for the antenna table even while cable is selected.
        if (!TvChannelRange(country, TvInput::Antenna, &lowest, &highest))
            return E_INVALIDARG; // no channel table for it
        CAutoLock lock(&m_lock);
        // Nothing is retuned here; the new country counts from the next put_Channel or range
        // query.
        m_country = country;
        return S_OK;
    }
    STDMETHODIMP get_CountryCode(long* country) override {
        if (!country)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *country = m_country;
        return S_OK;
    }
    STDMETHODIMP put_TuningSpace(long space) override {
        // Kept only to be read back; it plays no part in finding a frequency.
        m_space = space;
        return S_OK;
    }
    STDMETHODIMP get_TuningSpace(long* space) override {
        if (!space)
            return E_POINTER;
        *space = m_space;
        return S_OK;
    }
    STDMETHODIMP Logon(HANDLE) override { return S_OK; }
    STDMETHODIMP Logout() override { return S_OK; }
    STDMETHODIMP SignalPresent(long* strength) override {
        if (!strength)
            return E_POINTER;
        *strength = m_device->SignalPresent() ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
        return S_OK;
    }
    STDMETHODIMP put_Mode(AMTunerModeType mode) override { return mode == AMTUNER_MODE_TV ? S_OK : E_INVALIDARG; }
    STDMETHODIMP get_Mode(AMTunerModeType* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = AMTUNER_MODE_TV;
        return S_OK;
    }
    STDMETHODIMP GetAvailableModes(long* modes) override {
        if (!modes)
            return E_POINTER;
        *modes = AMTUNER_MODE_TV;
        return S_OK;
    }
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification*, long) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }

    // IAMTVTuner
    STDMETHODIMP get_AvailableTVFormats(long* standards) override {
        if (!standards)
            return E_POINTER;
        *standards = kNtscM | kNtscMJ;
        return S_OK;
    }
    STDMETHODIMP get_TVFormat(long* standard) override {
        if (!standard)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        *standard = m_country == 81 ? kNtscMJ : kNtscM;
        return S_OK;
    }
    STDMETHODIMP AutoTune(long channel, long* found) override {
        if (!found)
            return E_POINTER;
        // Tunes the one channel given and does not search onward. The lock is left to put_Channel.
        // A channel without a signal still returns S_OK, with found set to FALSE, so callers must
        // look at both.
        HRESULT hr = put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
        *found = SUCCEEDED(hr) && m_device->SignalPresent();
        return hr;
    }
    STDMETHODIMP StoreAutoTune() override { return S_OK; }
    STDMETHODIMP get_NumInputConnections(long* count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP put_InputType(long index, TunerInputType type) override {
        if (index != 0 || (type != TunerInputCable && type != TunerInputAntenna))
            return E_INVALIDARG;
        CAutoLock lock(&m_lock);
        // Like the country, this changes only the table used by later lookups, not the frequency
        // now tuned.
        m_input = type == TunerInputCable ? TvInput::Cable : TvInput::Antenna;
        return S_OK;
    }
    STDMETHODIMP get_InputType(long index, TunerInputType* type) override {
        if (!type)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        CAutoLock lock(&m_lock);
        *type = m_input == TvInput::Cable ? TunerInputCable : TunerInputAntenna;
        return S_OK;
    }
    STDMETHODIMP put_ConnectInput(long index) override { return index == 0 ? S_OK : E_INVALIDARG; }
    STDMETHODIMP get_ConnectInput(long* index) override {
        if (!index)
            return E_POINTER;
        *index = 0;
        return S_OK;
    }
    STDMETHODIMP get_VideoFrequency(long* hz) override {
        // The device counts in kHz and the interface in Hz, so 55250 becomes 55250000.
        if (!hz)
            return E_POINTER;
        *hz = static_cast<long>(m_device->Frequency()) * 1000;
        return S_OK;
    }
    STDMETHODIMP get_AudioFrequency(long* hz) override {
        // With the picture at 55250 kHz this gives 59750000 Hz. It is worked out from the picture
        // frequency, not asked of the device.
        if (!hz)
            return E_POINTER;
        // The sound carrier of NTSC is 4.5 MHz above the picture's.
        *hz = static_cast<long>(m_device->Frequency()) * 1000 + 4500000;
        return S_OK;
    }

private:
    static constexpr long kNtscM = 0x1, kNtscMJ = 0x2; // analog video standards

    CCritSec m_lock;
    std::shared_ptr<VideoDevice> m_device;
    std::unique_ptr<AnalogPin> m_out;
    long m_country = 1;
    TvInput m_input = TvInput::Antenna;
    // Stays 0 until a put_Channel succeeds, whatever frequency the device already has.
    long m_channel = 0;
    long m_space = 0;
};

HRESULT ConnectPins(AnalogPin* out, IPin* in, const GUID& major) {
    CMediaType mt;
    mt.InitMediaType();
    // Only the major type is filled in, which is all that AnalogPin checks; the rest is left open
    // for the other pin.
    mt.SetType(&major);
    return out->Connect(in, &mt);
}

} // namespace

bool NeedsAnalogFront(const VideoDevice& device) {
    // A single input without a tuner leaves nothing to choose, so no crossbar is needed; a lone
    // tuner input still needs the front for its channels.
    return device.Inputs().size() > 1 || device.HasTuner();
}

HRESULT AddAnalogFront(IFilterGraph* graph, std::shared_ptr<VideoDevice> device, IPin* analogIn) {
    if (!graph || !device || !analogIn)
        return E_POINTER;
    auto* crossbar = new CrossbarFilter(device);
    // A new filter starts with a count of zero, so this reference keeps it alive through the calls
    // below, in which the graph may take and drop its own.
    crossbar->NonDelegatingAddRef();
    HRESULT hr = graph->AddFilter(crossbar, u"Kinovia Crossbar");
    // The crossbar is joined to the capture pin first; the tuner is tried only when that has
    // worked.
    if (SUCCEEDED(hr))
        hr = ConnectPins(crossbar->VideoOutput(), analogIn, MEDIATYPE_AnalogVideo);
    if (SUCCEEDED(hr) && device->HasTuner()) {
        const auto inputs = device->Inputs();
        size_t tunerInput = 0;
        // Finds the first input of tuner kind; its position, doubled, is the number of its video
        // pin on the crossbar.
        while (tunerInput < inputs.size() && inputs[tunerInput].kind != InputKind::Tuner)
            ++tunerInput;
        auto* tuner = new TvTunerFilter(device);
        tuner->NonDelegatingAddRef();
        hr = graph->AddFilter(tuner, u"Kinovia TV Tuner");
        if (SUCCEEDED(hr))
            hr = ConnectPins(tuner->Output(), crossbar->Input(2 * tunerInput), MEDIATYPE_AnalogVideo);
        // Runs on success and failure alike. The graph's own reference keeps an added filter
        // alive, while one that AddFilter refused is destroyed here.
        tuner->NonDelegatingRelease();
    }
    crossbar->NonDelegatingRelease();
    return hr;
}

} // namespace kn::dshow
