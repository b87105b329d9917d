/*
 * Lets the application seek and ask for positions through the renderers, which pass the calls
 * upstream. Inside the graph everything is media time in 100 ns units: GraphSeeking converts from
 * and to the chosen m_timeFormat at its edge, and GraphPosition does the same with seconds. Both
 * end in SeekMediaTime for a move, and in MediaExtent and CurrentMediaPosition for queries. The
 * current position is not asked of the renderers; it is m_positionBase plus the stream time. The
 * graph's methods expect m_lock to be held by the caller.
 */
#include <cmath>

#include "platform/directshow/graph/FilterGraph.h"
#include "platform/directshow/graph/GraphHelpers.h"

namespace kn::dshow {

// The seeking interfaces of the graph's renderers (each referenced); they
// pass upstream to the filters that can seek. The renderers keep media
// time; the graph converts other formats itself.
std::vector<IMediaSeeking*> FilterGraph::RendererSeeking() {
    // The caller must release every pointer in the list, on early returns too; ReleaseAll does it
    // for the code below.
    std::vector<IMediaSeeking*> out;
    for (const Member& m : m_filters) {
        // The same test as in CountRenderers, but a renderer without IMediaSeeking is left out
        // here, so the list can be shorter than that count.
        if (!IsRenderer(m.filter) || !HasConnectedInput(m.filter))
            continue;
        IMediaSeeking* s = nullptr;
        if (SUCCEEDED(m.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s))) && s)
            out.push_back(s);
    }
    return out;
}

namespace {

void ReleaseAll(std::vector<IMediaSeeking*>& list) {
    for (IMediaSeeking* s : list)
        s->Release();
    list.clear();
}

} // namespace

// The renderers' largest duration and stop position (media time).
HRESULT FilterGraph::MediaExtent(LONGLONG* duration, LONGLONG* stop) {
    // Renderers that give no duration are passed over. With durations of 50 s and 60 s the result
    // is 60 s; when none answers, E_NOTIMPL is returned and the outputs stay untouched.
    std::vector<IMediaSeeking*> list = RendererSeeking();
    bool any = false;
    LONGLONG d = 0, st = 0;
    for (IMediaSeeking* s : list) {
        LONGLONG v = 0;
        if (SUCCEEDED(s->GetDuration(&v))) {
            // The first value is taken as it is, later ones only when larger.
            d = any ? std::max(d, v) : v;
            LONGLONG p = v;
            // A renderer that gives no stop position is taken to play to its end, so its duration
            // stands in.
            if (SUCCEEDED(s->GetStopPosition(&p)))
                st = any ? std::max(st, p) : p;
            else
                st = any ? std::max(st, v) : v;
            any = true;
        }
    }
    ReleaseAll(list);
    if (!any)
        return E_NOTIMPL;
    if (duration)
        *duration = d;
    if (stop)
        *stop = st;
    return S_OK;
}

// Always succeeds, also with no renderer that can seek. A base of 20 s and a stream time of 5 s
// give 25 s, or 22 s when the stop position is 22 s.
HRESULT FilterGraph::CurrentMediaPosition(LONGLONG* position) {
    LONGLONG now = m_positionBase + StreamTime();
    // Stream time is negative when the start time given to Run still lies ahead; the position then
    // rests at the base.
    if (now < m_positionBase)
        now = m_positionBase;
    LONGLONG stop = 0;
    // The clock runs on after the streams have ended, so the position is held at the stop. A base
    // already past the stop is not pulled back.
    if (SUCCEEDED(MediaExtent(nullptr, &stop)) && now > stop && m_positionBase <= stop)
        now = stop;
    *position = now;
    return S_OK;
}

// A value between media time and another format, through the first
// renderer whose upstream filter converts it.
HRESULT FilterGraph::ConvertVia(LONGLONG value, const GUID& from, const GUID& to, LONGLONG* out) {
    // Equal formats need no renderer, so media time works even when none of them can convert.
    if (IsEqualGUID(from, to)) {
        *out = value;
        return S_OK;
    }
    std::vector<IMediaSeeking*> list = RendererSeeking();
    HRESULT hr = VFW_E_NO_TIME_FORMAT;
    for (IMediaSeeking* s : list)
        if (s->ConvertTimeFormat(out, &to, value, &from) == S_OK) {
            hr = S_OK;
            break;
        }
    ReleaseAll(list);
    return hr;
}

HRESULT FilterGraph::ToMediaTime(LONGLONG value, const GUID& format, LONGLONG* out) {
    return ConvertVia(value, format, TIME_FORMAT_MEDIA_TIME, out);
}

HRESULT FilterGraph::FromMediaTime(LONGLONG value, const GUID& format, LONGLONG* out) {
    return ConvertVia(value, TIME_FORMAT_MEDIA_TIME, format, out);
}

// Seeking flushes and restarts the streams: a running graph is paused
// around it and runs on with stream time 0 at the new position.
HRESULT FilterGraph::SeekMediaTime(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    // The low bits say how to position; the other flags, such as AM_SEEKING_ReturnTime, are looked
    // at separately at the end.
    DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    LONGLONG newCurrent = 0, newStop = 0;
    if (currentHow != AM_SEEKING_NoPositioning) {
        if (!current)
            return E_POINTER;
        newCurrent = *current;
        // For the current position, relative and incremental both mean an offset from now. At 30 s
        // an offset of -40 s gives -10 s, which is then raised to 0.
        if (currentHow == AM_SEEKING_RelativePositioning || currentHow == AM_SEEKING_IncrementalPositioning) {
            LONGLONG now = 0;
            CurrentMediaPosition(&now);
            newCurrent += now;
        }
        if (newCurrent < 0)
            newCurrent = 0;
    }
    // From here on the list holds references, so each way out has to release them.
    std::vector<IMediaSeeking*> list = RendererSeeking();
    if (list.empty())
        return E_NOTIMPL;
    if (stopHow != AM_SEEKING_NoPositioning) {
        if (!stop) {
            ReleaseAll(list);
            return E_POINTER;
        }
        newStop = *stop;
        if (stopHow == AM_SEEKING_RelativePositioning || stopHow == AM_SEEKING_IncrementalPositioning) {
            LONGLONG oldStop = 0;
            MediaExtent(nullptr, &oldStop);
            // An incremental stop counts from the new current position, a relative one from the
            // old stop. Seeking to 10 s with an increment of 5 s stops at 15 s; an old stop of 60
            // s with -5 s stops at 55 s. The current position must therefore be settled first.
            newStop += stopHow == AM_SEEKING_IncrementalPositioning ? newCurrent : oldStop;
        }
    }
    bool running = m_state == State_Running;
    if (running) {
        for (IBaseFilter* f : DownstreamFirst())
            f->Pause();
        // RunLocked returns at once for a running graph, so without this the filters would stay
        // paused after the seek.
        m_state = State_Paused;
    }
    HRESULT result = E_NOTIMPL;
    for (IMediaSeeking* s : list) {
        // Each renderer gets fresh copies, because SetPositions may write back through its
        // pointers and would change what the next one receives.
        LONGLONG c = newCurrent, st = newStop;
        // Offsets have already been resolved, so the renderers only ever see absolute positions or
        // none.
        HRESULT hr = s->SetPositions(currentHow != AM_SEEKING_NoPositioning ? &c : nullptr,
                                     currentHow != AM_SEEKING_NoPositioning ? AM_SEEKING_AbsolutePositioning
                                                                            : AM_SEEKING_NoPositioning,
                                     stopHow != AM_SEEKING_NoPositioning ? &st : nullptr,
                                     stopHow != AM_SEEKING_NoPositioning ? AM_SEEKING_AbsolutePositioning
                                                                         : AM_SEEKING_NoPositioning);
        // One renderer that accepts is enough for success; if none does, the last failure is
        // returned.
        if (SUCCEEDED(hr))
            result = S_OK;
        else if (FAILED(result))
            result = hr;
    }
    ReleaseAll(list);
    if (SUCCEEDED(result) && currentHow != AM_SEEKING_NoPositioning) {
        // Stream time starts from 0 at the new position, so the base moves there and the paused
        // time is cleared.
        m_positionBase = newCurrent;
        m_pausedAt = 0;
        // A position saved by an earlier Stop is now out of date; left set, the next pause from
        // stopped would seek again.
        m_reseek = false;
        // Renderers that had already finished will report again, and a new wait for completion
        // must not see the old code.
        ResetCompletion();
    }
    // A start time of now makes stream time 0 at this moment.
    if (running)
        RunLocked(ClockTime(), true);
    if (SUCCEEDED(result)) {
        // The resolved value goes back, so an offset comes out as the position it led to.
        if (current && (currentFlags & AM_SEEKING_ReturnTime))
            *current = newCurrent;
        if (stop && (stopFlags & AM_SEEKING_ReturnTime))
            *stop = newStop;
    }
    return result;
}

HRESULT GraphSeeking::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    std::vector<IMediaSeeking*> list = m_graph->RendererSeeking();
    DWORD caps = 0;
    bool any = false;
    for (IMediaSeeking* s : list) {
        DWORD c = 0;
        if (SUCCEEDED(s->GetCapabilities(&c))) {
            // Only what all answering renderers can do is reported: 0x7 and 0x3 give 0x3. Those
            // that fail to answer do not reduce the result.
            caps = any ? (caps & c) : c;
            any = true;
        }
    }
    ReleaseAll(list);
    *pCapabilities = caps;
    return any ? S_OK : E_NOTIMPL;
}

HRESULT GraphSeeking::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    DWORD caps = 0;
    HRESULT hr = GetCapabilities(&caps);
    if (FAILED(hr))
        return hr;
    return CheckCapabilitiesAgainst(caps, pCapabilities);
}

HRESULT GraphSeeking::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    // Media time needs no renderer, as the graph itself works in it.
    if (IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME))
        return S_OK;
    CAutoLock lock(&m_graph->m_lock);
    std::vector<IMediaSeeking*> list = m_graph->RendererSeeking();
    HRESULT hr = S_FALSE;
    // One renderer that can handle the format is enough, because ConvertVia looks for the first
    // that converts.
    for (IMediaSeeking* s : list)
        if (s->IsFormatSupported(pFormat) == S_OK)
            hr = S_OK;
    ReleaseAll(list);
    return hr;
}

HRESULT GraphSeeking::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT GraphSeeking::GetTimeFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    *pFormat = m_graph->m_timeFormat;
    return S_OK;
}

HRESULT GraphSeeking::IsUsingTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    return IsEqualGUID(*pFormat, m_graph->m_timeFormat) ? S_OK : S_FALSE;
}

HRESULT GraphSeeking::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    // Compared with S_OK rather than tested for success, since an unsupported format gives
    // S_FALSE, which is a success code.
    if (IsFormatSupported(pFormat) != S_OK)
        return E_INVALIDARG;
    CAutoLock lock(&m_graph->m_lock);
    m_graph->m_timeFormat = *pFormat;
    return S_OK;
}

HRESULT GraphSeeking::GetDuration(LONGLONG* pDuration) {
    if (!pDuration)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG d = 0;
    HRESULT hr = m_graph->MediaExtent(&d, nullptr);
    if (FAILED(hr))
        return hr;
    // Fails with VFW_E_NO_TIME_FORMAT when no renderer converts to the chosen format, even though
    // the duration itself is known.
    return m_graph->FromMediaTime(d, m_graph->m_timeFormat, pDuration);
}

HRESULT GraphSeeking::GetStopPosition(LONGLONG* pStop) {
    if (!pStop)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG st = 0;
    HRESULT hr = m_graph->MediaExtent(nullptr, &st);
    if (FAILED(hr))
        return hr;
    return m_graph->FromMediaTime(st, m_graph->m_timeFormat, pStop);
}

HRESULT GraphSeeking::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG now = 0;
    m_graph->CurrentMediaPosition(&now);
    return m_graph->FromMediaTime(now, m_graph->m_timeFormat, pCurrent);
}

HRESULT GraphSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                        const GUID* pSourceFormat) {
    if (!pTarget)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    // A null format stands for the one set by SetTimeFormat.
    GUID source = pSourceFormat ? *pSourceFormat : m_graph->m_timeFormat;
    GUID target = pTargetFormat ? *pTargetFormat : m_graph->m_timeFormat;
    if (IsEqualGUID(source, target)) {
        *pTarget = Source;
        return S_OK;
    }
    // Two steps through media time, so the source and target formats may be converted by different
    // renderers.
    LONGLONG media = 0;
    HRESULT hr = m_graph->ToMediaTime(Source, source, &media);
    if (FAILED(hr))
        return hr;
    return m_graph->FromMediaTime(media, target, pTarget);
}

HRESULT GraphSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    CAutoLock lock(&m_graph->m_lock);
    const GUID format = m_graph->m_timeFormat;
    LONGLONG current = 0, stop = 0;
    // Pointers are required only for the sides that are being positioned.
    bool withCurrent = (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    bool withStop = (dwStopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    if ((withCurrent && !pCurrent) || (withStop && !pStop))
        return E_POINTER;
    // Relative moves in frames are moves of whole frames in media time too.
    if (withCurrent && FAILED(m_graph->ToMediaTime(*pCurrent, format, &current)))
        return VFW_E_NO_TIME_FORMAT;
    if (withStop && FAILED(m_graph->ToMediaTime(*pStop, format, &stop)))
        return VFW_E_NO_TIME_FORMAT;
    // A side that is not moved is passed as null. The flags go on unchanged, so offsets are added
    // in media time: at 25 frames a second an offset of 50 frames arrives as 2 s, or 20,000,000
    // units.
    HRESULT hr = m_graph->SeekMediaTime(withCurrent ? &current : nullptr, dwCurrentFlags, withStop ? &stop : nullptr,
                                        dwStopFlags);
    if (SUCCEEDED(hr)) {
        // SeekMediaTime has put the final position into the local variable; it is converted back
        // before the caller sees it.
        if (withCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime))
            m_graph->FromMediaTime(current, format, pCurrent);
        if (withStop && (dwStopFlags & AM_SEEKING_ReturnTime))
            m_graph->FromMediaTime(stop, format, pStop);
    }
    return hr;
}

HRESULT GraphSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    // Either pointer may be null. The stop position is not asked for once the current one has
    // failed.
    HRESULT hr = S_OK;
    if (pCurrent)
        hr = GetCurrentPosition(pCurrent);
    if (SUCCEEDED(hr) && pStop)
        hr = GetStopPosition(pStop);
    return hr;
}

HRESULT GraphSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    // The whole stream counts as available, from 0 to the duration.
    if (pEarliest)
        *pEarliest = 0;
    if (pLatest)
        return GetDuration(pLatest);
    return S_OK;
}

HRESULT GraphSeeking::SetRate(double dRate) {
    if (dRate == 1.0)
        return S_OK;
    CAutoLock lock(&m_graph->m_lock);
    std::vector<IMediaSeeking*> list = m_graph->RendererSeeking();
    HRESULT hr = E_NOTIMPL;
    for (IMediaSeeking* s : list)
        hr = s->SetRate(dRate);
    ReleaseAll(list);
    return hr;
}

HRESULT GraphSeeking::GetRate(double* pdRate) {
    if (!pdRate)
        return E_POINTER;
    *pdRate = 1.0;
    return S_OK;
}

HRESULT GraphSeeking::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

// ---- IMediaPosition: seconds ------------------------------------------------

HRESULT GraphPosition::get_Duration(REFTIME* plength) {
    // Independent of SetTimeFormat: media time is turned straight into seconds, so 15,000,000
    // units come out as 1.5. On failure the output is not written.
    if (!plength)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG d = 0;
    HRESULT hr = m_graph->MediaExtent(&d, nullptr);
    if (SUCCEEDED(hr))
        *plength = SecondsFromUnits(d);
    return hr;
}

HRESULT GraphPosition::put_CurrentPosition(REFTIME llTime) {
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG t = UnitsFromSeconds(llTime);
    // The null stop with no positioning asks for no change to the stop position.
    return m_graph->SeekMediaTime(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT GraphPosition::get_CurrentPosition(REFTIME* pllTime) {
    if (!pllTime)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG now = 0;
    // The result needs no check, as CurrentMediaPosition always succeeds.
    m_graph->CurrentMediaPosition(&now);
    *pllTime = SecondsFromUnits(now);
    return S_OK;
}

HRESULT GraphPosition::get_StopTime(REFTIME* pllTime) {
    if (!pllTime)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG st = 0;
    HRESULT hr = m_graph->MediaExtent(nullptr, &st);
    if (SUCCEEDED(hr))
        *pllTime = SecondsFromUnits(st);
    return hr;
}

HRESULT GraphPosition::put_StopTime(REFTIME llTime) {
    CAutoLock lock(&m_graph->m_lock);
    LONGLONG t = UnitsFromSeconds(llTime);
    return m_graph->SeekMediaTime(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
}

HRESULT GraphPosition::get_PrerollTime(REFTIME* pllTime) {
    if (!pllTime)
        return E_POINTER;
    *pllTime = 0;
    return S_OK;
}

HRESULT GraphPosition::put_PrerollTime(REFTIME) {
    return E_NOTIMPL;
}

HRESULT GraphPosition::put_Rate(double dRate) {
    // Shares the IMediaSeeking code, which does its own locking.
    return m_graph->m_seeking.SetRate(dRate);
}

HRESULT GraphPosition::get_Rate(double* pdRate) {
    return m_graph->m_seeking.GetRate(pdRate);
}

HRESULT GraphPosition::CanSeekForward(LONG* pCanSeekForward) {
    if (!pCanSeekForward)
        return E_POINTER;
    // Only this one capability is asked about. Anything but S_OK, including the failure of a graph
    // with no seekable renderer, becomes OAFALSE while the call itself succeeds.
    DWORD caps = AM_SEEKING_CanSeekForwards;
    *pCanSeekForward = m_graph->m_seeking.CheckCapabilities(&caps) == S_OK ? OATRUE : OAFALSE;
    return S_OK;
}

HRESULT GraphPosition::CanSeekBackward(LONG* pCanSeekBackward) {
    if (!pCanSeekBackward)
        return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekBackwards;
    *pCanSeekBackward = m_graph->m_seeking.CheckCapabilities(&caps) == S_OK ? OATRUE : OAFALSE;
    return S_OK;
}

} // namespace kn::dshow
