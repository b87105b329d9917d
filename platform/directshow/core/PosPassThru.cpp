/*
 * Answers position and seeking requests on a filter by passing them to the filter upstream of its
 * input pin. IMediaSeeking calls go through GetPeerSeeking, which looks up the connected pin
 * afresh for each call, and the IMediaPosition methods convert seconds and then use the
 * IMediaSeeking ones. The renderer variant also records the times of the samples it is given, and
 * GetMediaTime lets the current position come from those instead of from upstream. m_PositionLock
 * guards the recorded times.
 */
#include "platform/directshow/core/PosPassThru.h"

#include <cmath>

CMediaPosition::CMediaPosition(LPCTSTR pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk) {}

CMediaPosition::CMediaPosition(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

HRESULT CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IMediaPosition derives from IDispatch, so one pointer serves both requests.
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IDispatch))
        return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A null pin is reported through phr, but the object still exists; it must not be used, since
// GetPeerSeeking calls through m_pPin unchecked. No AddRef is made on the pin here.
CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CMediaPosition(pName, pUnk), m_pPin(pPin) {
    if (!pPin && phr)
        *phr = E_POINTER;
}

// Adds IMediaSeeking and leaves the rest to CMediaPosition, which in turn leaves what it does not
// know to CUnknown.
HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

// On success the caller owns a reference and must release it. An unconnected pin and a peer
// without IMediaSeeking both give E_NOTIMPL, so callers cannot tell them apart.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
    *ppMS = nullptr;
    IPin* peer = nullptr;
    HRESULT hr = m_pPin->ConnectedTo(&peer);
    if (FAILED(hr))
        return E_NOTIMPL;
    hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
    // The reference from ConnectedTo is no longer needed; the interface just obtained holds its
    // own.
    peer->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Each IMediaSeeking method: the same call on the upstream pin.
#define KN_FORWARD_SEEKING(call)                                                                             \
    IMediaSeeking* peer = nullptr;                                                                           \
    HRESULT hr = GetPeerSeeking(&peer);                                                                      \
    if (FAILED(hr))                                                                                          \
        return hr;                                                                                           \
    hr = peer->call;                                                                                         \
    peer->Release();                                                                                         \
    return hr;

// The macro forms the whole body, including its locals and the return, so nothing can follow it in
// these methods. The upstream result comes back unchanged, and the arguments are not checked here.
HRESULT CPosPassThru::GetCapabilities(DWORD* p) {
    KN_FORWARD_SEEKING(GetCapabilities(p))
}
HRESULT CPosPassThru::CheckCapabilities(DWORD* p) {
    KN_FORWARD_SEEKING(CheckCapabilities(p))
}
HRESULT CPosPassThru::IsFormatSupported(const GUID* p) {
    KN_FORWARD_SEEKING(IsFormatSupported(p))
}
HRESULT CPosPassThru::QueryPreferredFormat(GUID* p) {
    KN_FORWARD_SEEKING(QueryPreferredFormat(p))
}
HRESULT CPosPassThru::GetTimeFormat(GUID* p) {
    KN_FORWARD_SEEKING(GetTimeFormat(p))
}
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* p) {
    KN_FORWARD_SEEKING(IsUsingTimeFormat(p))
}
HRESULT CPosPassThru::SetTimeFormat(const GUID* p) {
    KN_FORWARD_SEEKING(SetTimeFormat(p))
}
HRESULT CPosPassThru::GetDuration(LONGLONG* p) {
    KN_FORWARD_SEEKING(GetDuration(p))
}
HRESULT CPosPassThru::GetStopPosition(LONGLONG* p) {
    KN_FORWARD_SEEKING(GetStopPosition(p))
}
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                        const GUID* pSourceFormat) {
    KN_FORWARD_SEEKING(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat))
}
// Both pointers go upstream as they are, so whatever the peer writes back through them reaches the
// caller.
HRESULT CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD CurrentFlags, LONGLONG* pStop, DWORD StopFlags) {
    KN_FORWARD_SEEKING(SetPositions(pCurrent, CurrentFlags, pStop, StopFlags))
}
HRESULT CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    KN_FORWARD_SEEKING(GetAvailable(pEarliest, pLatest))
}
HRESULT CPosPassThru::SetRate(double dRate) {
    KN_FORWARD_SEEKING(SetRate(dRate))
}
HRESULT CPosPassThru::GetRate(double* pdRate) {
    KN_FORWARD_SEEKING(GetRate(pdRate))
}
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) {
    KN_FORWARD_SEEKING(GetPreroll(p))
}

#undef KN_FORWARD_SEEKING

HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent)
        return E_POINTER;
    GUID format;
    // The recorded times are sample times, in media-time units, so they can answer only while that
    // format is in use. With another format, or with no recorded time, the question goes upstream.
    if (SUCCEEDED(GetTimeFormat(&format)) && IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME)) {
        LONGLONG start, end;
        if (SUCCEEDED(GetMediaTime(&start, &end))) {
            *pCurrent = start;
            return S_OK;
        }
    }
    IMediaSeeking* peer = nullptr;
    HRESULT hr = GetPeerSeeking(&peer);
    if (FAILED(hr))
        return hr;
    hr = peer->GetCurrentPosition(pCurrent);
    peer->Release();
    return hr;
}

// The stop position is taken from upstream, while the current one is replaced by the recorded
// start time if there is one. If the upstream call fails, nothing is replaced.
HRESULT CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    IMediaSeeking* peer = nullptr;
    HRESULT hr = GetPeerSeeking(&peer);
    if (FAILED(hr))
        return hr;
    hr = peer->GetPositions(pCurrent, pStop);
    peer->Release();
    if (SUCCEEDED(hr) && pCurrent) {
        LONGLONG start, end;
        if (SUCCEEDED(GetMediaTime(&start, &end)))
            *pCurrent = start;
    }
    return hr;
}

using kn::dshow::SecondsFromUnits;
using kn::dshow::UnitsFromSeconds;

// The getters in seconds share this pattern: ask in units into a local, convert on success, and
// leave the caller's value untouched on failure.
HRESULT CPosPassThru::get_Duration(REFTIME* plength) {
    if (!plength)
        return E_POINTER;
    LONGLONG d = 0;
    HRESULT hr = GetDuration(&d);
    if (SUCCEEDED(hr))
        *plength = SecondsFromUnits(d);
    return hr;
}

HRESULT CPosPassThru::put_CurrentPosition(REFTIME llTime) {
    LONGLONG t = UnitsFromSeconds(llTime);
    // Only the current position moves; the null stop pointer goes with the flag that says not to
    // use it.
    return SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CPosPassThru::get_CurrentPosition(REFTIME* pllTime) {
    if (!pllTime)
        return E_POINTER;
    LONGLONG t = 0;
    HRESULT hr = GetCurrentPosition(&t);
    if (SUCCEEDED(hr))
        *pllTime = SecondsFromUnits(t);
    return hr;
}

HRESULT CPosPassThru::get_StopTime(REFTIME* pllTime) {
    if (!pllTime)
        return E_POINTER;
    LONGLONG t = 0;
    HRESULT hr = GetStopPosition(&t);
    if (SUCCEEDED(hr))
        *pllTime = SecondsFromUnits(t);
    return hr;
}

HRESULT CPosPassThru::put_StopTime(REFTIME llTime) {
    LONGLONG t = UnitsFromSeconds(llTime);
    // The mirror case of put_CurrentPosition: the stop position changes and playback stays where
    // it is.
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
}

HRESULT CPosPassThru::get_PrerollTime(REFTIME* pllTime) {
    if (!pllTime)
        return E_POINTER;
    LONGLONG t = 0;
    HRESULT hr = GetPreroll(&t);
    if (SUCCEEDED(hr))
        *pllTime = SecondsFromUnits(t);
    return hr;
}

// Preroll can be read through IMediaPosition but not set.
HRESULT CPosPassThru::put_PrerollTime(REFTIME) {
    return E_NOTIMPL;
}

HRESULT CPosPassThru::put_Rate(double dRate) {
    return SetRate(dRate);
}

HRESULT CPosPassThru::get_Rate(double* pdRate) {
    return GetRate(pdRate);
}

// The method itself succeeds even when the question cannot be answered: an unconnected pin gives
// OAFALSE with S_OK, and only a null pointer is an error.
HRESULT CPosPassThru::CanSeekForward(LONG* pCanSeekForward) {
    if (!pCanSeekForward)
        return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekForwards;
    // CheckCapabilities answers S_FALSE, also a success code, when a requested capability is
    // absent, so the test is for S_OK and not SUCCEEDED.
    HRESULT hr = CheckCapabilities(&caps);
    *pCanSeekForward = hr == S_OK ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) {
    if (!pCanSeekBackward)
        return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekBackwards;
    HRESULT hr = CheckCapabilities(&caps);
    *pCanSeekBackward = hr == S_OK ? OATRUE : OAFALSE;
    return S_OK;
}

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin) {}

HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* pMediaSample) {
    REFERENCE_TIME start = 0, end = 0;
    // A sample without times leaves the previously recorded position in place.
    if (FAILED(pMediaSample->GetTime(&start, &end)))
        return E_FAIL;
    return RegisterMediaTime(start, end);
}

HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime) {
    // Start and end change together under the lock, so GetMediaTime cannot return the start of one
    // sample with the end of another.
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = StartTime;
    m_EndMedia = EndTime;
    m_bReset = FALSE;
    return S_OK;
}

HRESULT CRendererPosPassThru::ResetMediaTime() {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = 0;
    m_EndMedia = 0;
    // The flag, not the zeros, marks that no time is recorded, because 0 is also a valid start
    // time.
    m_bReset = TRUE;
    return S_OK;
}

// Moves the position to the end of the last sample: after one from 400000 to 800000, the current
// position reads 800000 instead of stopping at 400000. With nothing recorded there is no end to
// move to.
HRESULT CRendererPosPassThru::EOS() {
    CAutoLock lock(&m_PositionLock);
    if (m_bReset)
        return S_OK;
    m_StartMedia = m_EndMedia;
    return S_OK;
}

HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) {
    CAutoLock lock(&m_PositionLock);
    // This failure is what makes GetCurrentPosition ask upstream before the first sample and after
    // a reset.
    if (m_bReset)
        return E_FAIL;
    *pStartTime = m_StartMedia;
    *pEndTime = m_EndMedia;
    return S_OK;
}

// A renderer gets the variant that reports its own sample times; other filters get the one that
// forwards. pAgg is the outer object for aggregation.
HRESULT CreatePosPassThru(LPUNKNOWN pAgg, BOOL bRenderer, IPin* pPin, IUnknown** ppPassThru) {
    if (!ppPassThru)
        return E_POINTER;
    *ppPassThru = nullptr;
    HRESULT hr = S_OK;
    CPosPassThru* pass = bRenderer ? new (std::nothrow) CRendererPosPassThru("Renderer position", pAgg, &hr, pPin)
                                   : new (std::nothrow) CPosPassThru("Position pass-through", pAgg, &hr, pPin);
    if (!pass)
        return E_OUTOFMEMORY;
    // The constructor reports a null pin through hr. No interface has been handed out yet, so the
    // object is deleted directly rather than released.
    if (FAILED(hr)) {
        delete pass;
        return hr;
    }
    // The caller holds the inner object's own IUnknown.
    return pass->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppPassThru));
}
