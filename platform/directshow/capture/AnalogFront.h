#pragma once
// The filters in front of an analog capture device's analog video input:
// a crossbar whose inputs are the device's connectors (tuner, composite,
// S-Video, each with its audio) and, for a device with a tuner, a TV tuner
// filter feeding the crossbar's tuner input. Routing a video input selects
// the device's input; tuning a channel sets the device's frequency from
// the channel tables.

#include <memory>

#include "platform/devices/video/VideoDevice.h"
#include "platform/directshow/capture/CaptureStream.h"

namespace kn::dshow {

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5602}
DEFINE_GUID(CLSID_KinoviaCrossbar, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56, 0x02);
// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5603}
DEFINE_GUID(CLSID_KinoviaTvTuner, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56, 0x03);

// True for a device whose inputs need a crossbar (more than one, or a tuner).
KN_EXPORT bool NeedsAnalogFront(const kn::devices::VideoDevice& device);

// Adds the crossbar (and tuner) for `device` to `graph` and connects the
// crossbar's video output to `analogIn`, the capture filter's analog video
// input pin.
KN_EXPORT HRESULT AddAnalogFront(IFilterGraph* graph, std::shared_ptr<kn::devices::VideoDevice> device,
                                 IPin* analogIn);

// A pin that carries no samples: the analog connections between a tuner,
// a crossbar and a capture filter. An input pin may have a category.
class KN_EXPORT AnalogPin final : public CBasePin, public PinCategorySet {
public:
    AnalogPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, PIN_DIRECTION dir,
              const GUID& majorType, const GUID* category = nullptr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

private:
    GUID m_major;
    bool m_hasCategory;
};

} // namespace kn::dshow
