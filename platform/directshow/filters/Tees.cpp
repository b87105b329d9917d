// The two tees. The Infinite Pin Tee hands every sample of its input to
// each connected output ("Output1", "Output2", ...), with always one
// output free for the next connection. The Smart Tee has a "Capture" and a
// "Preview" output: the capture output gets every sample, the preview
// output a copy without time stamps (shown when it comes) when it has a
// buffer free, and nothing when it has not, so that a slow preview never
// holds the capture back. Both Smart Tee outputs take stream control.
//
// Outputs connect once the input is, with the input's type; a new input
// type must suit every connected output.

#include <memory>
#include <string>
#include <vector>

#include "platform/directshow/core/StreamControl.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

class TeeFilter;

class TeeInput final : public CBaseInputPin {
public:
    TeeInput(TeeFilter* filter, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

private:
    TeeFilter* m_tee;
};

class TeeOutput final : public CBaseOutputPin, public CBaseStreamControl {
public:
    TeeOutput(TeeFilter* filter, HRESULT* phr, const std::u16string& name, bool preview, bool controlled);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT Inactive() override;

    // One input sample: a copy goes out unless stream control or (for the
    // preview) a busy downstream says no.
    HRESULT Send(IMediaSample* sample);

private:
    TeeFilter* m_tee;
    bool m_preview;
    bool m_controlled;
};

class TeeFilter final : public CBaseFilter {
public:
    TeeFilter(LPUNKNOWN pUnk, bool smart)
        : CBaseFilter(smart ? "Smart Tee" : "Infinite Pin Tee", pUnk, &m_lock, smart ? CLSID_SmartTee : CLSID_InfTee),
          m_smart(smart) {
        HRESULT hr = S_OK;
        m_input = std::make_unique<TeeInput>(this, &hr);
        if (smart) {
            m_outputs.push_back(std::make_unique<TeeOutput>(this, &hr, u"Capture", false, true));
            m_outputs.push_back(std::make_unique<TeeOutput>(this, &hr, u"Preview", true, true));
        } else {
            AddFreeOutput();
        }
    }

    int GetPinCount() override {
        CAutoLock lock(&m_lock);
        return 1 + static_cast<int>(m_outputs.size());
    }
    CBasePin* GetPin(int n) override {
        CAutoLock lock(&m_lock);
        if (n == 0)
            return m_input.get();
        if (n > 0 && n <= static_cast<int>(m_outputs.size()))
            return m_outputs[static_cast<size_t>(n) - 1].get();
        return nullptr;
    }

    // The Infinite Pin Tee keeps one output free.
    void OutputConnected() {
        if (m_smart)
            return;
        CAutoLock lock(&m_lock);
        for (const auto& out : m_outputs)
            if (!out->IsConnected())
                return;
        AddFreeOutput();
    }

    std::vector<TeeOutput*> Outputs() {
        CAutoLock lock(&m_lock);
        std::vector<TeeOutput*> out;
        for (const auto& o : m_outputs)
            out.push_back(o.get());
        return out;
    }

    TeeInput* Input() { return m_input.get(); }
    CCritSec m_receive; // held while a sample goes out

private:
    void AddFreeOutput() {
        HRESULT hr = S_OK;
        std::u16string name = u"Output";
        for (char c : std::to_string(m_outputs.size() + 1))
            name += static_cast<char16_t>(c);
        m_outputs.push_back(std::make_unique<TeeOutput>(this, &hr, name, false, false));
        IncrementPinVersion();
    }

    CCritSec m_lock;
    bool m_smart;
    std::unique_ptr<TeeInput> m_input;
    std::vector<std::unique_ptr<TeeOutput>> m_outputs;
};

TeeInput::TeeInput(TeeFilter* filter, HRESULT* phr)
    : CBaseInputPin("Tee input", filter, filter->pStateLock(), phr, u"Input"), m_tee(filter) {}

HRESULT TeeInput::CheckMediaType(const CMediaType* mt) {
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected() && out->GetConnected()->QueryAccept(mt) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT TeeInput::BreakConnect() {
    // Outputs follow the input's type: they go with it.
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected()) {
            out->GetConnected()->Disconnect();
            out->Disconnect();
        }
    return CBaseInputPin::BreakConnect();
}

HRESULT TeeInput::Receive(IMediaSample* pSample) {
    CAutoLock lock(&m_tee->m_receive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected())
            out->Send(pSample);
    return S_OK;
}

HRESULT TeeInput::EndOfStream() {
    CAutoLock lock(&m_tee->m_receive);
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected())
            out->DeliverEndOfStream();
    return S_OK;
}

HRESULT TeeInput::BeginFlush() {
    HRESULT hr = CBaseInputPin::BeginFlush();
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected())
            out->DeliverBeginFlush();
    return hr;
}

HRESULT TeeInput::EndFlush() {
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected())
            out->DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

HRESULT TeeInput::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    CBasePin::NewSegment(tStart, tStop, dRate);
    for (TeeOutput* out : m_tee->Outputs())
        if (out->IsConnected())
            out->DeliverNewSegment(tStart, tStop, dRate);
    return S_OK;
}

TeeOutput::TeeOutput(TeeFilter* filter, HRESULT* phr, const std::u16string& name, bool preview, bool controlled)
    : CBaseOutputPin("Tee output", filter, filter->pStateLock(), phr, name.c_str()), m_tee(filter),
      m_preview(preview), m_controlled(controlled) {}

HRESULT TeeOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (m_controlled && IsEqualIID(riid, IID_IAMStreamControl))
        return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT TeeOutput::CheckMediaType(const CMediaType* mt) {
    TeeInput* in = m_tee->Input();
    if (!in->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return *mt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TeeOutput::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition < 0)
        return E_INVALIDARG;
    TeeInput* in = m_tee->Input();
    if (!in->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = in->CurrentMediaType();
    return S_OK;
}

HRESULT TeeOutput::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr))
        m_tee->OutputConnected();
    return hr;
}

HRESULT TeeOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) {
    // Buffers of the input's size; the preview keeps few, the rest as many
    // as the input has.
    ALLOCATOR_PROPERTIES input{1, static_cast<LONG>(m_tee->Input()->CurrentMediaType().GetSampleSize()), 1, 0};
    IMemAllocator* upstream = nullptr;
    if (SUCCEEDED(m_tee->Input()->GetAllocator(&upstream)) && upstream) {
        ALLOCATOR_PROPERTIES p{};
        if (SUCCEEDED(upstream->GetProperties(&p)) && p.cbBuffer > 0)
            input = p;
        upstream->Release();
    }
    if (input.cbBuffer <= 0)
        return E_FAIL;
    return SizeAllocator(pAlloc, props, m_preview ? 1 : input.cBuffers, input.cbBuffer);
}

HRESULT TeeOutput::Active() {
    FollowFilter(this, State_Paused);
    return CBaseOutputPin::Active();
}

HRESULT TeeOutput::Run(REFERENCE_TIME tStart) {
    FollowFilter(this, State_Running, tStart);
    return CBaseOutputPin::Run(tStart);
}

HRESULT TeeOutput::Inactive() {
    NotifyFilterState(State_Stopped);
    return CBaseOutputPin::Inactive();
}

HRESULT TeeOutput::Send(IMediaSample* sample) {
    if (m_controlled && CheckStreamState(sample) == STREAM_DISCARDING)
        return S_OK;
    IMediaSample* out = nullptr;
    HRESULT hr = GetDeliveryBuffer(&out, nullptr, nullptr, m_preview ? AM_GBF_NOWAIT : 0);
    if (FAILED(hr))
        return m_preview ? S_OK : hr; // the preview is busy: this one is not shown
    hr = CopySample(sample, out);
    if (SUCCEEDED(hr)) {
        if (m_preview)
            out->SetTime(nullptr, nullptr);
        hr = Deliver(out);
    }
    out->Release();
    return hr;
}

} // namespace

CUnknown* CreateInfTee(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) TeeFilter(pUnk, false);
}

CUnknown* CreateSmartTee(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) TeeFilter(pUnk, true);
}

} // namespace kn::dshow
