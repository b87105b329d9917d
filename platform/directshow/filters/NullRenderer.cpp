#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

// Takes any type and throws every sample away at its time.
class NullRenderer final : public CBaseRenderer {
public:
    NullRenderer(LPUNKNOWN pUnk, HRESULT* phr) : CBaseRenderer(CLSID_NullRenderer, "Null Renderer", pUnk, phr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

} // namespace

CUnknown* CreateNullRenderer(LPUNKNOWN pUnk, HRESULT* phr) {
    return new (std::nothrow) NullRenderer(pUnk, phr);
}

} // namespace kn::dshow
